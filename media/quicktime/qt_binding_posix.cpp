// The QuickTime platform on systems without QuickTime for Windows: it never starts.
#include "media/quicktime/qt_platform.h"

namespace {

int g_attempts = 0;

int32_t unavailable() {
  ++g_attempts;
  return -1;
}

int32_t nothing() { return 0; }

const QTPlatform kAbsent = [] {
  QTPlatform p = {};
  p.initialize = unavailable;
  p.terminate = nothing;
  return p;
}();

}  // namespace

const QTPlatform* qt_platform_binding() { return &kAbsent; }

int qt_binding_attempts() { return g_attempts; }
