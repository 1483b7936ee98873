// The overwrite question of the output writer, through a replaceable asker.
#include <atomic>

#include "media/output/writers.h"

namespace {

std::atomic<OGOverwriteFn> g_ask{nullptr};

}  // namespace

void og_set_overwrite(OGOverwriteFn ask) { g_ask.store(ask); }

bool og_may_write(const OGFILE* o, const char* name, uint32_t flags) {
  if (flags & OGFILE_OVERWRITE) return true;
  const OGOverwriteFn ask = g_ask.load();
  const uint8_t use_dialog = (flags & OGFILE_QUIET) ? 1 : 0;
  if ((ask ? ask : og_system_overwrite)(name, use_dialog)) return true;
  og_say(o, ZLT_MSG_REFUSE, "");
  return false;
}
