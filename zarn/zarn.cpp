// The decoder's call layer: dispatch through the installed backend (the built-in one declines every
// open) and the process-wide platform-feature mask.
#include "zarn/zarn.h"

#include <atomic>
#include <new>

// Pairs the backend that opened the movie with that backend's own pointer, so every later call
// reaches the same backend even after ZarnSetBackend installs another.
struct ZarnMovie {
  const ZarnBackend* backend;
  void* own;
};

namespace {

void* decline_name(const char*) { return nullptr; }
void* decline_handle(PlatFile) { return nullptr; }

// Only the two open entries are set, and both return null, so wrap never makes a movie from it;
// every other call checks its entry for null before calling.
const ZarnBackend kDeclining = {decline_name, decline_handle, nullptr, nullptr, nullptr, nullptr,
                                nullptr,      nullptr,        nullptr, nullptr};

std::atomic<const ZarnBackend*> g_backend{&kDeclining};

// A null own yields null without allocating; if the wrapper cannot be allocated, the backend's
// close releases own so it is not leaked.
ZarnMovie* wrap(const ZarnBackend* backend, void* own) {
  if (!own) return nullptr;
  ZarnMovie* m = new (std::nothrow) ZarnMovie{backend, own};
  if (!m && backend->close) backend->close(own);
  return m;
}

// Bits are detected only on x86 builds; on other targets the mask starts at 0 and only
// ZarnControlPlatformFeatures can set bits.
uint32_t detect_features() {
  uint32_t mask = 0;
#if defined(__i386__) || defined(__x86_64__)
  __builtin_cpu_init();
  if (__builtin_cpu_supports("mmx")) mask |= ZARN_FEATURE_MMX;
  if (__builtin_cpu_supports("sse")) mask |= ZARN_FEATURE_SSE;
  if (__builtin_cpu_supports("sse2")) mask |= ZARN_FEATURE_SSE2;
#endif
  return mask;
}

std::atomic<uint32_t>& feature_mask() {
  // A function-local static is initialised once, on first use, so detection runs a single time
  // even when threads race to it.
  static std::atomic<uint32_t> mask{detect_features()};
  return mask;
}

}  // namespace

void ZarnSetBackend(const ZarnBackend* backend) { g_backend.store(backend ? backend : &kDeclining); }

ZarnMovie* ZarnOpen(const char* name) {
  const ZarnBackend* b = g_backend.load();
  return (name && b->open_name) ? wrap(b, b->open_name(name)) : nullptr;
}

ZarnMovie* ZarnOpenFromHandle(PlatFile file) {
  const ZarnBackend* b = g_backend.load();
  return (file != PLAT_INVALID_FILE && b->open_handle) ? wrap(b, b->open_handle(file)) : nullptr;
}

void ZarnGetInfo(ZarnMovie* movie, ZarnInfo* info) {
  if (!info) return;
  *info = ZarnInfo{};
  if (movie && movie->backend->info) movie->backend->info(movie->own, info);
}

bool ZarnDecodeFrame(ZarnMovie* movie) {
  return movie && movie->backend->decode && movie->backend->decode(movie->own);
}

bool ZarnCopyFrame(ZarnMovie* movie, uint8_t* dest, int32_t pitch, int32_t height, bool full) {
  return movie && dest && movie->backend->copy && movie->backend->copy(movie->own, dest, pitch, height, full);
}

void ZarnAdvance(ZarnMovie* movie) {
  if (movie && movie->backend->advance) movie->backend->advance(movie->own);
}

void ZarnGotoFirstFrame(ZarnMovie* movie) {
  if (movie && movie->backend->first_frame) movie->backend->first_frame(movie->own);
}

bool ZarnSoundOpen(ZarnMovie* movie, uint32_t track, ZarnSoundInfo* info) {
  if (!movie || !info || !movie->backend->sound_open) return false;
  *info = ZarnSoundInfo{};
  return movie->backend->sound_open(movie->own, track, info);
}

uint32_t ZarnSoundDecode(ZarnMovie* movie, void* dest, uint32_t capacity) {
  if (!movie || !dest || !movie->backend->sound_decode) return 0;
  return movie->backend->sound_decode(movie->own, dest, capacity);
}

void ZarnClose(ZarnMovie* movie) {
  if (!movie) return;
  if (movie->backend->close) movie->backend->close(movie->own);
  delete movie;
}

extern "C" uint32_t VEXIL_API ZarnControlPlatformFeatures(uint32_t set, uint32_t clear) {
  std::atomic<uint32_t>& mask = feature_mask();
  uint32_t old = mask.load();
  uint32_t now;
  // On a lost race compare_exchange_weak reloads old and the new mask is recomputed; clear wins
  // over set, e.g. mask 7, set 2, clear 2 gives 5.
  do {
    now = (old | set) & ~clear;
  } while (!mask.compare_exchange_weak(old, now));
  return now;
}
