// The decoder side of the vexil tool: a movie back to raw frames through the runtime's own stepping.
#include "tools/vexil/decode_movie.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "runtime/movie.h"
#include "runtime/vexil.h"
#include "tools/vexil/rawb.h"

namespace {

// Closes the movie however the decode ends.
struct MovieCloser {
  VexilMovie* movie;
  ~MovieCloser() { VexilClose(movie); }
};

bool fail(std::string* error, const std::string& why) {
  if (error) *error = why;
  return false;
}

}  // namespace

int32_t DecodeRateFromPeriod(int32_t frame_period) {
  if (frame_period == INT32_MIN) return 0;
  return -frame_period;
}

bool DecodeMovie(const std::string& in_path, const std::string& out_path, const DecodeOptions& options,
                 DecodeReport* report, std::string* error) {
  DecodeReport local;
  DecodeReport& rep = report ? *report : local;
  rep = DecodeReport();

  // The runtime gives no reason for a failed open; tell a missing file from a damaged one.
  if (FILE* probe = fopen(in_path.c_str(), "rb")) {
    fclose(probe);
  } else {
    return fail(error, "cannot open " + in_path);
  }
  const uint32_t flags = VEXIL_Y_NONE | (options.preload ? VEXIL_PRELOAD : 0);
  VexilMovie* movie = VexilOpen(in_path.c_str(), flags, 0xFFFFFFFFu);
  if (!movie) return fail(error, in_path + " is not a readable Vexilor movie");
  MovieCloser closer{movie};

  rep.width = movie->width;
  rep.height = movie->height;
  rep.rate_code = DecodeRateFromPeriod(movie->frame_period);
  if (movie->width > RAWB_MAX_SIDE || movie->height > RAWB_MAX_SIDE)
    return fail(error, in_path + ": frame size is too large for a raw frame file");
  if (movie->frame_count == 0) return fail(error, in_path + " has no frames");

  std::vector<uint8_t> picture(static_cast<size_t>(movie->width) * movie->height, 0);
  if (!VexilSetOutputBuffer(movie, 0, 0, static_cast<int32_t>(movie->width), static_cast<int32_t>(movie->height),
                            picture.data(), VEXIL_OUTPUT_8BIT))
    return fail(error, in_path + ": the runtime refused the output buffer");

  bool written = false;
  {
    RawbWriter out;
    if (!out.open(out_path, movie->width, movie->height, rep.rate_code))
      return fail(error, "cannot create " + out_path);
    uint8_t last_palette[768];
    bool ok = true;
    std::string why;
    for (uint32_t i = 0; i < movie->frame_count && ok; ++i) {
      if (i > 0) VexilAdvanceFrame(movie);
      if (!movie->read_failed) VexilDecodeFrame(movie);
      if (movie->read_failed) {
        why = in_path + ": the file ends inside frame " + std::to_string(i + 1) + " of " +
              std::to_string(movie->frame_count);
        ok = false;
        break;
      }
      if (i == 0 || memcmp(last_palette, movie->palette, 768) != 0) {
        memcpy(last_palette, movie->palette, 768);
        ok = out.put_palette(last_palette);
        ++rep.palette_records;
      }
      ok = ok && out.put_frame(picture.data());
      if (!ok && why.empty()) why = "cannot write " + out_path;
      if (ok) ++rep.frames;
    }
    ok = out.finish() && ok;
    if (!ok && why.empty()) why = "cannot write " + out_path;
    written = ok;
    if (!ok) fail(error, why);
  }
  // Leave nothing behind the caller could mistake for a decoded movie.
  if (!written) std::remove(out_path.c_str());
  return written;
}
