// The guarded reader sites: their warnings and the process-wide warn-once flags.
#include "media/deliver/guarded_sites.h"

#include <atomic>

#include "media/input/readers.h"

namespace {

// Appended to every site's warning.
#define WORKAROUND "!!\n\nThe ZLT Video Tools will attempt to work around the crash."
// One warning per site, in the order of GFileSite.
const char* const kWarnings[GFILE_SITE_COUNT] = {
    "Windows crashed while reading this AVI file (possibly corrupted)" WORKAROUND,
    "QuickTime crashed while reading this file (possibly corrupted)" WORKAROUND,
    "DirectShow crashed while reading this file (possibly corrupted)" WORKAROUND,
    "Crashed while reading this Vexilor file (possibly corrupted)" WORKAROUND,
    "Crashed while reading this Vexilor file (possibly corrupted)" WORKAROUND,
    "Crashed while reading this Zarn file (possibly corrupted)" WORKAROUND,
    "Crashed while reading this Zarn file (possibly corrupted)" WORKAROUND,
    "Crashed while reading this RLA file (possibly corrupted)" WORKAROUND,
    "Crashed while reading this file (possibly corrupted)" WORKAROUND,
};
#undef WORKAROUND

// Set while the site has not warned yet.
std::atomic<bool> g_armed[GFILE_SITE_COUNT] = {true, true, true, true, true, true, true, true, true};

}  // namespace

// A site outside the table gets an empty string.
const char* gfile_site_warning(int32_t site) {
  return (site >= 0 && site < GFILE_SITE_COUNT) ? kWarnings[site] : "";
}

void gfile_site_fault(const GFILE* g, int32_t site) {
  // exchange(false) returns true to exactly one caller per site, even across threads, so each
  // warning goes out once per process until rearmed.
  if (site >= 0 && site < GFILE_SITE_COUNT && g_armed[site].exchange(false)) {
    gfile_say(g, ZLT_MSG_WARNING, "%s", kWarnings[site]);
  }
  // This line is sent on every fault, including for a site outside the table.
  gfile_say(g, ZLT_MSG_PROGRESS, "Crash while reading input file...");
}

// Stores true at every site, so each warns on its next fault.
void gfile_sites_rearm() {
  for (std::atomic<bool>& armed : g_armed) armed.store(true);
}
