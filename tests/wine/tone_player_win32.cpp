// A small Windows program for the sound recording test: plays a sine tone through the waveOut or the
// DirectSound driver, feeding a track's PCM ring the way the runtime's decoder does.
//
// Usage: tone_player (waveout|dsound) [milliseconds=1000] [hertz=1000]
// Exit codes: 0 played, 1 bad arguments, 2 the driver refused the track (no sound device), 3 the driver
// could not be selected, 4 the played position went back or never reached the end.
#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "display/sound_common.h"
#include "display/timer.h"
#include "runtime/movie.h"
#include "runtime/sound_driver.h"

namespace {

constexpr uint32_t kRate = 22050;  // 16-bit stereo: four bytes per sample frame

LRESULT CALLBACK window_proc(HWND w, UINT m, WPARAM wp, LPARAM lp) { return DefWindowProcA(w, m, wp, lp); }

// A top-level window of this module for DirectSound to cooperate with.
HWND make_window() {
  WNDCLASSA c = {};
  c.lpfnWndProc = window_proc;
  c.hInstance = GetModuleHandleA(nullptr);
  c.lpszClassName = "VexilTonePlayer";
  RegisterClassA(&c);
  return CreateWindowA("VexilTonePlayer", "tone", WS_OVERLAPPEDWINDOW, 0, 0, 64, 64, nullptr, nullptr,
                       c.hInstance, nullptr);
}

struct ToneSource {
  double phase = 0;
  double step;
  explicit ToneSource(double hertz) : step(2 * 3.14159265358979323846 * hertz / kRate) {}
  // Writes n sample frames at the track's write position, wrapping at the ring end.
  void put(VexilTrack* t, uint32_t frames) {
    for (uint32_t i = 0; i < frames; ++i) {
      int16_t v = static_cast<int16_t>(std::lround(16000 * std::sin(phase)));
      phase += step;
      for (int ch = 0; ch < 2; ++ch) {
        t->write_pos[0] = static_cast<uint8_t>(v & 0xFF);
        t->write_pos[1] = static_cast<uint8_t>((v >> 8) & 0xFF);
        t->write_pos += 2;
        if (t->write_pos >= t->ring_end) t->write_pos = t->ring_base;
      }
    }
    vexil_track_queue_add(t, frames * 4);
  }
};

void pump() {
  MSG m;
  while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 1;
  bool dsound = std::strcmp(argv[1], "dsound") == 0;
  if (!dsound && std::strcmp(argv[1], "waveout") != 0) return 1;
  uint32_t ms = argc > 2 ? static_cast<uint32_t>(std::atoi(argv[2])) : 1000;
  double hertz = argc > 3 ? std::atof(argv[3]) : 1000.0;

  HWND window = make_window();
  if (dsound) {
    if (!VexilSelectDirectSound(nullptr)) return 3;
    VexilSetSoundWindow(window);
  } else if (!VexilSelectWaveOut()) {
    return 3;
  }

  // The track as VexilOpen sets it up: a ring of two frames plus a second, filled with silence.
  const uint32_t bytes_per_second = kRate * 4;
  std::vector<uint8_t> ring((bytes_per_second + 8191) & ~4095u, 0);
  VexilTrack track;
  std::memset(&track, 0, sizeof(track));
  track.ring_base = ring.data();
  track.ring_end = ring.data() + ring.size();
  track.play_pos = track.write_pos = track.ring_base;
  track.bytes_per_second = bytes_per_second;
  track.pcm_size = static_cast<uint32_t>(ring.size());
  track.play_rate = kRate;
  track.is_16bit = 1;
  track.is_stereo = 1;

  if (!vexil_sound_driver.open(&track, 0)) {
    std::printf("refused\n");
    return 2;
  }

  const uint32_t total = static_cast<uint32_t>(static_cast<uint64_t>(bytes_per_second) * ms / 1000) & ~3u;
  ToneSource tone(hertz);
  uint32_t produced = 0, last_played = 0;
  bool went_back = false;
  uint32_t start = ZLTTimerRead();
  // Feed the ring a little ahead of what has been heard, as the runtime's placement does frame by frame.
  while (true) {
    uint32_t played = vexil_sound_driver.played(&track);
    if (played < last_played) went_back = true;
    last_played = played;
    if (produced >= total && played >= total) break;
    if (ZLTTimerRead() - start > ms + 5000) break;
    uint32_t ahead = produced - std::min(produced, played);
    uint32_t room = track.pcm_size - vexil_track_queued(&track);
    if (produced < total && ahead < bytes_per_second / 2 && room > 4096) {
      uint32_t n = std::min<uint32_t>({total - produced, 4096, room - 4096});
      tone.put(&track, n / 4);
      produced += n / 4 * 4;
    }
    vexil_sound_driver.service();
    pump();
    Sleep(5);
  }
  // Let the device play out what it still holds.
  Sleep(300);
  vexil_sound_driver.close(&track);
  std::printf("%s played %u of %u bytes in %u ms\n", argv[1], last_played, total, ZLTTimerRead() - start);
  DestroyWindow(window);
  return went_back || last_played < total ? 4 : 0;
}
