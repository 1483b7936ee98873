// The sound readers over the system's media services (DirectShow, Video for Windows, QuickTime). None
// is part of this library yet: each declines, so such files fall through to the open's error.
#include <atomic>

#include "media/sound/sfile_source.h"

namespace {

std::atomic<bool> g_skip_directshow{false};

}  // namespace

void SFileSkipDirectShow(bool skip) { g_skip_directshow = skip; }

SFileTry sfile_try_directshow(SFILE*, const SFileRequest&, SFileOpened*) {
  if (g_skip_directshow) return SFileTry::not_mine;
  return SFileTry::not_mine;
}

SFileTry sfile_try_avi(SFILE*, const SFileRequest&, SFileOpened*) { return SFileTry::not_mine; }

SFileTry sfile_try_quicktime(SFILE*, const SFileRequest&, SFileOpened*) { return SFileTry::not_mine; }
