// QuickTime availability for the process: starting the platform and the idle window once, remembering a
// failure, and ending it all with ZLTQTShutdown.
#include <atomic>

#include "media/quicktime/qt_idle.h"
#include "media/quicktime/quicktime.h"

namespace {

std::atomic<const QTPlatform*> g_platform{nullptr};
int32_t g_state = 0;  // 0 not tried, 1 ready, 2 failed

}  // namespace

const QTPlatform* qt_platform() {
  const QTPlatform* p = g_platform.load();
  return p ? p : qt_platform_binding();
}

void qt_platform_set(const QTPlatform* platform) { g_platform.store(platform); }

int32_t qt_availability() { return g_state; }

bool qt_ready() {
  if (g_state == 1) return true;
  if (g_state == 2) return false;
  const QTPlatform* p = qt_platform();
  if (p->initialize() != 0) {
    g_state = 2;
    return false;
  }
  if (p->enter_movies() != 0) {
    p->terminate();
    g_state = 2;
    return false;
  }
  // QuickTime works without its idle window; only the two platform steps decide availability.
  qt_idle_create();
  g_state = 1;
  return true;
}

extern "C" int32_t VEXIL_API ZLTQTShutdown() {
  int32_t result = 0;
  if (g_state == 1) {
    const QTPlatform* p = qt_platform();
    qt_idle_destroy();
    p->exit_movies();
    result = p->terminate();
  }
  g_state = 0;
  return result;
}
