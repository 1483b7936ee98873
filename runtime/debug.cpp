// The runtime's debug switch (profile section "Vexilor", key "Debug") and its debug texts.
#include "runtime/debug.h"

#include <atomic>
#include <cstdio>
#include <string>

#include "platform/platform.h"

namespace {
// -1: not read yet; otherwise 0 or 1.
std::atomic<int> g_switch{-1};
// Optional replacement for the platform debug output; while it is null, texts go to
// plat_debug_out.
std::atomic<void (*)(const char*)> g_sink{nullptr};

void out(const char* text) {
  void (*sink)(const char*) = g_sink.load();
  if (sink)
    sink(text);
  else
    plat_debug_out(text);
}
}  // namespace

bool debug_enabled() {
  int s = g_switch.load();
  // The profile is read once, on first use; only a low byte of exactly 1 enables output, so 257
  // (0x101) turns it on and 2 leaves it off.
  if (s < 0) {
    s = (plat_profile_int("Vexilor", "Debug", 0) & 0xFF) == 1 ? 1 : 0;
    g_switch.store(s);
  }
  return s == 1;
}

void debug_text(const char* text) {
  if (debug_enabled()) out(text);
}

void debug_number(const char* prefix, int64_t value) {
  if (!debug_enabled()) return;
  std::string s = prefix;
  s += std::to_string(value);
  s += "\r\n";
  out(s.c_str());
}

void debug_line(const char* prefix, const char* text) {
  if (!debug_enabled()) return;
  std::string s = prefix;
  s += text;
  s += "\r\n";
  out(s.c_str());
}

// Makes the next debug_enabled call read the profile again.
void debug_reset() { g_switch.store(-1); }
void debug_set_sink(void (*sink)(const char*)) { g_sink.store(sink); }
// Applies the same low-byte rule as the profile value.
void debug_force(int value) { g_switch.store((value & 0xFF) == 1 ? 1 : 0); }
