// The guarded reader sites of frame delivery: each call into a decoder that may fault on damaged data
// runs under the crash guard; the first fault at a site sends its warning (kind 4) once per process,
// every fault sends "Crash while reading input file..." (kind 0), and the caller recovers as the site
// prescribes (blank frame, advance, or keep the buffer).
#pragma once

#include <cstdint>

#include "media/guard/guard.h"
#include "media/input/gfile.h"

enum GFileSite : int32_t {
  GFILE_SITE_AVI_READ,
  GFILE_SITE_QUICKTIME_READ,
  GFILE_SITE_DIRECTSHOW_READ,
  GFILE_SITE_VEXILOR_SKIP,
  GFILE_SITE_VEXILOR_READ,
  GFILE_SITE_ZARN_SKIP,
  GFILE_SITE_ZARN_READ,
  GFILE_SITE_RLA_DECODE,
  GFILE_SITE_STILL_LOAD,
  GFILE_SITE_COUNT
};

// The warning a site sends on its first fault.
const char* gfile_site_warning(int32_t site);

// Reports a fault at a site: the site's warning the first time in the process, then the crash line.
void gfile_site_fault(const GFILE* g, int32_t site);

// Runs f under the guard; on a fault reports it for the site and returns false.
template <class F>
bool gfile_guarded(const GFILE* g, int32_t site, F&& f) {
  if (guard_run(f)) return true;
  gfile_site_fault(g, site);
  return false;
}

// For tests: every site warns again on its next fault.
void gfile_sites_rearm();
