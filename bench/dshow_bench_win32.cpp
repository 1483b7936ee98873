// DirectShow input next to Video for Windows on the same AVI, in one run (under Wine): frames per second
// of the DirectShow video reader alone and of GFileGet through either row, and sound megabytes per
// second of the DirectShow sound reader next to AVIStreamRead.
// Usage: bench_dshow FILE.avi [REPEAT]
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "media/dshow/dshow.h"
#include "media/input/detect.h"
#include "media/input/gfile.h"
#include "media/vfw/avifile_win32.h"
#include "util/media_init.h"

namespace {

// Seconds on the steady clock; only differences between two calls are used.
double now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Prints a rate of count over seconds, or 0 when no time was measured.
void report(const char* what, double count, const char* unit, double seconds) {
  std::printf("%-44s %9.1f %s (%.0f in %.2f s)\n", what, seconds > 0 ? count / seconds : 0.0, unit, count, seconds);
}

// Counts frame_count frames per open without checking ds_video_next; if any open fails it returns
// 0, dropping earlier counts, and leaves *seconds as it was.
double reader_frames(const char* name, int repeat, double* seconds) {
  double frames = 0;
  const double start = now();
  for (int r = 0; r < repeat; ++r) {
    DsVideoReader* v = ds_video_open(name);
    if (!v) return 0;
    for (uint32_t i = 0; i < v->frame_count; ++i) {
      ds_video_next(v);
      ++frames;
    }
    ds_video_close(v);
  }
  *seconds = now() - start;
  return frames;
}

// Every frame through GFileGet as 32-bit output, with the DirectShow row on or off.
double gfile_frames(const char* name, bool directshow, int repeat, double* seconds, int32_t* type) {
  // Turning the DirectShow row off lets GFileOpen choose another reader; it is switched back on at
  // the end, but not on an early return.
  gfile_detect_enable(GFILE_ROW_DIRECTSHOW, directshow);
  double frames = 0;
  const double start = now();
  for (int r = 0; r < repeat; ++r) {
    GFILE* g = GFileOpen(name, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 256, 0, 0, 0, nullptr, nullptr, nullptr);
    if (!g) return 0;
    *type = g->type;
    for (uint32_t i = 0; i < g->out_count; ++i) {
      GFileGet(g, 0, 0, 0, 100, 1.0f, 0);
      ++frames;
    }
    GFileClose(g);
  }
  *seconds = now() - start;
  gfile_detect_enable(GFILE_ROW_DIRECTSHOW, true);
  return frames;
}

double ds_sound(const char* name, int repeat, double* seconds) {
  std::vector<uint8_t> buffer(16384);
  double bytes = 0;
  const double start = now();
  for (int r = 0; r < repeat; ++r) {
    DsSoundReader* s = ds_sound_open(name);
    if (!s) return 0;
    while (s->bytes_left > 0) bytes += ds_sound_read(s, buffer.data(), static_cast<uint32_t>(buffer.size()));
    ds_sound_close(s);
  }
  *seconds = now() - start;
  return bytes;
}

double vfw_sound(const char* name, int repeat, double* seconds) {
  // The library is set up before the function table is asked for; a null table gives 0 bytes.
  ZLTAVIInit();
  const AviFunctions* f = avi_functions();
  if (!f) return 0;
  std::vector<uint8_t> buffer(16384);
  double bytes = 0;
  const double start = now();
  for (int r = 0; r < repeat; ++r) {
    PAVISTREAM audio = nullptr;
    if (f->stream_open(&audio, name, streamtypeAUDIO, 0, OF_READ, nullptr) != 0 || !audio) return 0;
    // Positions are in samples; AVISTREAMREAD_CONVENIENT lets each read return as many samples as
    // fit in the buffer.
    LONG at = f->stream_start(audio);
    const LONG end = at + f->stream_length(audio);
    while (at < end) {
      LONG got_bytes = 0, got_samples = 0;
      // An error or a read of no samples ends the stream, so the loop cannot spin without moving
      // forward.
      if (f->stream_read(audio, at, AVISTREAMREAD_CONVENIENT, buffer.data(), static_cast<LONG>(buffer.size()),
                         &got_bytes, &got_samples) != 0 || got_samples <= 0)
        break;
      at += got_samples;
      bytes += got_bytes;
    }
    f->stream_release(audio);
  }
  *seconds = now() - start;
  return bytes;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: bench_dshow FILE.avi [REPEAT]\n");
    return 2;
  }
  const char* name = argv[1];
  // REPEAT defaults to 1; text that is not a number gives 0, so no pass runs and every rate prints
  // as 0.
  const int repeat = argc > 2 ? std::atoi(argv[2]) : 1;
  double s = 0;
  int32_t type = 0;
  double n = reader_frames(name, repeat, &s);
  report("DirectShow video reader", n, "frames/s", s);
  n = gfile_frames(name, true, repeat, &s, &type);
  report(type == GFILE_TYPE_DIRECTSHOW ? "GFileGet through DirectShow" : "GFileGet (DirectShow refused it)", n, "frames/s", s);
  n = gfile_frames(name, false, repeat, &s, &type);
  report(type == GFILE_TYPE_AVI ? "GFileGet through Video for Windows" : "GFileGet (not Video for Windows)", n, "frames/s", s);
  n = ds_sound(name, repeat, &s);
  // Bytes are scaled to megabytes before the rate is taken, so the figure prints in MB/s.
  report("DirectShow sound reader", n / 1e6, "MB/s", s);
  n = vfw_sound(name, repeat, &s);
  report("Video for Windows AVIStreamRead", n / 1e6, "MB/s", s);
  return 0;
}
