// libFuzzer target: arbitrary bytes as an AVI file, parsed, every frame of its first video stream
// decoded (up to 64) and checked as a packed bitmap, and every sound stream read through.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "fuzz/media_fuzz_file.h"
#include "media/avi/avi_read.h"
#include "media/avi/avi_video.h"
#include "media/vfw/dib.h"
#include "platform/byteorder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string name = media_fuzz::write("fuzz.avi", data, size);
  AviFile* file = avi_open(name.c_str());
  if (!file) return 0;
  const int32_t vids = avi_find_stream(file, avi_fourcc("vids"), 0);
  const AviStreamInfo* info = vids >= 0 ? avi_stream(file, static_cast<uint32_t>(vids)) : nullptr;
  // Keep pictures small enough for many runs a second.
  const bool small = info && info->format && info->format_size >= 12 &&
                     int64_t{static_cast<int32_t>(load_le32(info->format + 4))} *
                             std::abs(int64_t{static_cast<int32_t>(load_le32(info->format + 8))}) <= (1 << 20);
  AviVideo* video = small ? avi_video_open(file, static_cast<uint32_t>(vids)) : nullptr;
  const uint32_t frames = avi_video_frames(video);
  for (uint32_t i = 0; i < frames && i < 64; ++i) {
    // Forward, then one step back now and then, so that run-length frames are decoded again.
    const uint32_t at = (i % 5 == 4) ? i / 2 : i;
    size_t bytes = 0;
    const uint8_t* dib = avi_video_frame(video, at, &bytes);
    DibFrame f;
    if (dib && !dib_parse(dib, bytes, &f)) std::abort();
  }
  avi_video_close(video);
  std::vector<uint8_t> buffer(4096);
  for (uint32_t s = 0; s < avi_stream_count(file); ++s) {
    uint64_t at = 0;
    for (int n = 0; n < 256; ++n) {
      const uint32_t got = avi_read_stream(file, s, at, buffer.data(), static_cast<uint32_t>(buffer.size()));
      if (got == 0) break;
      at += got;
    }
  }
  avi_close(file);
  return 0;
}
