// Helpers of the output writer's tests.
#include "media/output/output_testkit.h"

#include <algorithm>
#include <filesystem>

#include "media/output/avi_streams.h"
#include "media/output/writers.h"
#include "media/support/media_testkit.h"

namespace outkit {

// A zero pitch stands for the width. The callback flag chooses whether messages are recorded. The
// last argument is 1 for 8-bit frames and 0 for true colour.
OGFILE* create(const std::string& name, const CreateArgs& a) {
  return OGFileCreate(a.parent, name.c_str(), a.frame_count, a.rate_num, a.rate_den, a.width, a.height,
                      a.pitch ? a.pitch : a.width, a.callback ? mediakit::record_message : nullptr, a.flags,
                      a.true_colour ? 0 : 1);
}

// Produces packed R,G,B triples row by row with the pitch padding dropped. 32-bit pixels are
// stored B,G,R,x, so they are reversed. 8-bit pixels index three-byte palette entries.
std::vector<uint8_t> Frame::rgb() const {
  std::vector<uint8_t> out;
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      if (true_colour) {
        const uint8_t* p = pixels.data() + 4 * (static_cast<size_t>(y) * pitch + x);
        out.insert(out.end(), {p[2], p[1], p[0]});
      } else {
        const uint8_t* c = palette.data() + 3 * pixels[static_cast<size_t>(y) * pitch + x];
        out.insert(out.end(), {c[0], c[1], c[2]});
      }
    }
  }
  return out;
}

std::vector<uint8_t> Frame::dib_rows(int32_t bits) const {
  // Rows are padded to a multiple of 4 bytes: 13 pixels at 24 bits take 39 bytes, and (312 + 31) /
  // 32 * 4 gives 40.
  const size_t row = ((static_cast<size_t>(width) * bits + 31) / 32) * 4;
  std::vector<uint8_t> out(row * height, 0);
  const std::vector<uint8_t> colours = rgb();
  for (int32_t y = 0; y < height; ++y) {
    // Rows are stored bottom-up, so y = 0 lands in the last row.
    uint8_t* dst = out.data() + row * (height - 1 - y);
    for (int32_t x = 0; x < width; ++x) {
      if (bits == 8) {
        dst[x] = pixels[static_cast<size_t>(y) * pitch + x];
      } else {
        const uint8_t* c = colours.data() + 3 * (static_cast<size_t>(y) * width + x);
        dst[3 * x] = c[2];
        dst[3 * x + 1] = c[1];
        dst[3 * x + 2] = c[0];
      }
    }
  }
  return out;
}

// Builds a deterministic frame: pitch padding filled with 0xEE, flat bands of one colour where (y
// / 2) % 3 == 0 (rows 0, 1, 6, 7 and so on), and elsewhere values from the position, the frame
// number n and a seed that changes per pixel.
Frame make_frame(const CreateArgs& a, uint32_t n, bool palette_step) {
  Frame f;
  f.width = a.width;
  f.height = a.height;
  f.pitch = a.pitch ? a.pitch : a.width;
  f.true_colour = a.true_colour;
  const size_t bytes = a.true_colour ? 4 : 1;
  f.pixels.assign(static_cast<size_t>(f.pitch) * f.height * bytes, 0xEE);
  uint32_t seed = 2463534242u ^ (n * 977u);
  for (int32_t y = 0; y < f.height; ++y) {
    for (int32_t x = 0; x < f.width; ++x) {
      seed ^= seed << 13, seed ^= seed >> 17, seed ^= seed << 5;
      const bool flat = (y / 2) % 3 == 0;
      uint8_t* p = f.pixels.data() + bytes * (static_cast<size_t>(y) * f.pitch + x);
      if (a.true_colour) {
        p[0] = flat ? 40 : static_cast<uint8_t>(x * 9 + n * 7 + (seed & 7));
        p[1] = flat ? 200 : static_cast<uint8_t>(y * 17 + n);
        p[2] = flat ? 90 : static_cast<uint8_t>(x * y + (seed >> 8 & 15));
        p[3] = 0;
      } else {
        // The % 251 keeps the non-flat indices below 251.
        p[0] = flat ? 7 : static_cast<uint8_t>((x * 5 + y * 3 + n + (seed & 3)) % 251);
      }
    }
  }
  if (!a.true_colour) {
    f.palette.resize(768);
    const uint32_t shift = palette_step ? n : 0;
    for (int i = 0; i < 256; ++i) {
      // The red channel shifts by 40 per frame when palette_step is set, so consecutive frames'
      // palettes differ.
      f.palette[3 * i] = static_cast<uint8_t>(i + shift * 40);
      f.palette[3 * i + 1] = static_cast<uint8_t>(255 - i);
      f.palette[3 * i + 2] = static_cast<uint8_t>(i * 37 + 11);
    }
  }
  return f;
}

// True-colour frames pass a null palette.
void put(OGFILE* o, const Frame& f) { OGFilePut(o, f.pixels.data(), f.true_colour ? nullptr : f.palette.data()); }

// These statics are shared by every recorder, so only one should be alive at a time. Its
// destructor removes the hook.
std::vector<std::string> OverwriteRecorder::asked;
std::vector<int> OverwriteRecorder::in_dialog;
bool OverwriteRecorder::answer = false;

namespace {
uint8_t record(const char* name, uint8_t use_dialog) {
  OverwriteRecorder::asked.push_back(name);
  OverwriteRecorder::in_dialog.push_back(use_dialog);
  // 1 allows the overwrite and 0 refuses it.
  return OverwriteRecorder::answer ? 1 : 0;
}
}  // namespace

OverwriteRecorder::OverwriteRecorder(bool a) {
  asked.clear();
  in_dialog.clear();
  answer = a;
  og_set_overwrite(record);
}

OverwriteRecorder::~OverwriteRecorder() { og_set_overwrite(nullptr); }

namespace {
int32_t accept_plain(void*, OGAviStream* plain, OGAviStream** video) {
  *video = plain;
  return 1;
}
const OGAviSystem kUncompressed = {og_riff_create, accept_plain};
}  // namespace

UncompressedAvi::UncompressedAvi() { og_avi_set_system(&kUncompressed); }
UncompressedAvi::~UncompressedAvi() { og_avi_set_system(nullptr); }

// Builds 4-byte stereo frames: a 16-bit little-endian left sample equal to the frame number, and a
// right sample equal to its complement. With first = 0, bytes 4 to 7 are 01 00 FE FF.
std::vector<uint8_t> stereo_ramp(uint32_t first, uint32_t bytes) {
  std::vector<uint8_t> out(bytes);
  for (uint32_t i = 0; i < bytes; ++i) {
    const uint32_t frame = first + i / 4;
    const uint16_t left = static_cast<uint16_t>(frame), right = static_cast<uint16_t>(~frame);
    const uint16_t v = (i % 4) < 2 ? left : right;
    out[i] = static_cast<uint8_t>(i % 2 ? v >> 8 : v);
  }
  return out;
}

// Returns the file names alone, sorted so comparisons don't depend on directory order.
std::vector<std::string> list_dir(const std::string& dir) {
  std::vector<std::string> out;
  for (const auto& e : std::filesystem::directory_iterator(dir)) out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace outkit
