// Helpers of the flic tests: building and parsing flics, decoding them whole with our reader and with
// Pillow.
#include "flic_testkit.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "support/testkit.h"
#include "util/flic_read.h"

namespace flictest {

namespace {

// Reads n bytes starting at offset at as a little-endian number; for example, bytes 0x34 0x12 with
// n = 2 give 0x1234.
uint32_t load(const Bytes& b, size_t at, int n) {
  uint32_t v = 0;
  for (int i = n - 1; i >= 0; --i) v = v << 8 | b[at + i];
  return v;
}

}  // namespace

// Puts magic at offset 4, width at 8, height at 10, depth 8 at 12 and speed at 16, and leaves the
// frame count at offset 6 as 0.
Flic Flic::make(uint16_t magic, uint16_t width, uint16_t height, uint32_t speed) {
  Flic f;
  f.set16(4, magic);
  f.set16(8, width);
  f.set16(10, height);
  f.set16(12, 8);
  f.set32(16, speed);
  return f;
}

// Stores low byte first, which matches how load reads it back.
void Flic::set16(uint32_t at, uint32_t v) {
  header[at] = static_cast<uint8_t>(v);
  header[at + 1] = static_cast<uint8_t>(v >> 8);
}

void Flic::set32(uint32_t at, uint32_t v) {
  set16(at, v);
  set16(at + 2, v >> 16);
}

uint32_t Flic::get16(uint32_t at) const { return load(header, at, 2); }
uint32_t Flic::get32(uint32_t at) const { return load(header, at, 4); }

// Works on a copy so the method can stay const; for magic 0xAF12 the first-frame offset at 80 is
// set to 128, where the first frame is placed.
Bytes Flic::bytes() const {
  Flic copy = *this;
  if (get16(4) == 0xAF12) copy.set32(80, 128);
  Bytes out = copy.header;
  for (const Frame& f : frames) {
    Bytes body;
    for (const Chunk& c : f.chunks) {
      // A chunk's size counts its 6-byte header, so a chunk with 10 data bytes records 16.
      testkit::put_u32(&body, static_cast<uint32_t>(c.data.size() + 6));
      testkit::put_u16(&body, c.type);
      body.insert(body.end(), c.data.begin(), c.data.end());
    }
    // A frame header is 16 bytes: the size including the header, the type, the chunk count and 8
    // zero bytes; one 10-byte chunk gives a frame size of 32.
    testkit::put_u32(&out, static_cast<uint32_t>(body.size() + 16));
    testkit::put_u16(&out, f.type);
    testkit::put_u16(&out, static_cast<uint32_t>(f.chunks.size()));
    out.resize(out.size() + 8, 0);
    out.insert(out.end(), body.begin(), body.end());
  }
  uint32_t size = static_cast<uint32_t>(out.size());
  // The file size goes into the first four bytes only after every frame has been appended.
  for (int i = 0; i < 4; ++i) out[i] = static_cast<uint8_t>(size >> (8 * i));
  return out;
}

// Returns true for any file of at least 128 bytes, even when no whole frame follows.
bool parse(const Bytes& file, Flic* out) {
  if (file.size() < 128) return false;
  out->header.assign(file.begin(), file.begin() + 128);
  out->frames.clear();
  // For magic 0xAF12 frames start at the offset stored at 80; otherwise they start at 128.
  size_t pos = out->get16(4) == 0xAF12 ? out->get32(80) : 128;
  // Uses n <= count, so the frame after the counted ones (the ring frame) is read too.
  for (uint32_t n = 0; n <= out->get16(6) && pos + 16 <= file.size(); ++n) {
    uint32_t size = load(file, pos, 4);
    // A frame that is too small or runs past the file end stops the walk, and the frames already
    // read are kept.
    if (size < 16 || pos + size > file.size()) break;
    Frame f;
    f.type = static_cast<uint16_t>(load(file, pos + 4, 2));
    uint32_t chunks = load(file, pos + 6, 2);
    size_t at = pos + 16;
    // Chunks are limited to the frame's own size; a bad chunk ends the chunk list, but the frame
    // is still kept and pos moves on by the frame's full size.
    for (uint32_t c = 0; c < chunks && at + 6 <= pos + size; ++c) {
      uint32_t csize = load(file, at, 4);
      if (csize < 6 || at + csize > pos + size) break;
      f.chunks.push_back({static_cast<uint16_t>(load(file, at + 4, 2)),
                          Bytes(file.begin() + at + 6, file.begin() + at + csize)});
      at += csize;
    }
    out->frames.push_back(std::move(f));
    pos += size;
  }
  return true;
}

::testing::AssertionResult read_frames(const std::string& path, Decoded* out, int count) {
  ZLTFLIC* f = ZLTFlicOpen(path.c_str());
  if (!f) return ::testing::AssertionFailure() << "ZLTFlicOpen refused " << path;
  *out = Decoded{};
  out->width = f->width;
  out->height = f->height;
  // The buffer starts as 0xA5, so the reader has to clear the padding itself, and the 64 guard
  // bytes after it must stay 0xA5.
  const size_t size = static_cast<size_t>(f->stride) * f->padded_height;
  constexpr size_t kGuard = 64;
  Bytes buffer(size + kGuard, 0xA5);
  uint32_t n = count < 0 ? f->frame_count : static_cast<uint32_t>(count);
  ::testing::AssertionResult result = ::testing::AssertionSuccess();
  // Stops after the first failing frame, but that frame's image and palette are still recorded.
  for (uint32_t i = 0; i < n && result; ++i) {
    out->results.push_back(ZLTFlicGetNext(f, buffer.data()));
    Bytes image;
    for (uint32_t y = 0; y < f->padded_height; ++y) {
      const uint8_t* row = buffer.data() + static_cast<size_t>(y) * f->stride;
      if (y < f->height) image.insert(image.end(), row, row + f->width);
      // Visible rows are checked from width to stride; rows from height to padded_height are
      // checked whole.
      for (uint32_t x = y < f->height ? f->width : 0; x < f->stride; ++x)
        if (row[x] != 0) result = ::testing::AssertionFailure() << "padding written in frame " << i;
    }
    for (size_t g = size; g < buffer.size(); ++g)
      if (buffer[g] != 0xA5) result = ::testing::AssertionFailure() << "write past the buffer in frame " << i;
    out->images.push_back(std::move(image));
    Palette p;
    std::memcpy(p.data(), ZLTFlicGetPalette(f), p.size());
    out->palettes.push_back(p);
  }
  ZLTFlicClose(f);
  return result;
}

std::string pillow_missing() {
#ifdef _WIN32
  return "Pillow comparisons run natively only";
#else
  // The static makes the Python probe run once per process, and the cached reason is reused.
  static const std::string why = [] {
    if (std::system("/usr/bin/python3 -c 'import PIL.FliImagePlugin' >/dev/null 2>&1") != 0)
      return std::string("/usr/bin/python3 with Pillow (python3-pil) is not installed");
    return std::string();
  }();
  return why;
#endif
}

bool pillow_read(const std::string& path, uint32_t width, uint32_t height, Decoded* out) {
  testkit::ScratchDir dir;
  std::string target = dir.path("frames.bin");
  std::string script = std::string(VEXIL_SOURCE_DIR) + "/tests/util/flic_pillow.py";
  std::string command = "/usr/bin/python3 '" + script + "' '" + path + "' '" + target + "' 2>/dev/null";
  // On failure out is left as it was.
  if (std::system(command.c_str()) != 0) return false;
  Bytes all = testkit::read_file(target);
  const size_t frame = static_cast<size_t>(width) * height;
  *out = Decoded{};
  out->width = width;
  out->height = height;
  // Each record is width × height pixels followed by a 768-byte palette, so 4×2 gives records of
  // 776 bytes; a trailing partial record is ignored.
  for (size_t at = 0; at + frame + 768 <= all.size(); at += frame + 768) {
    out->images.emplace_back(all.begin() + at, all.begin() + at + frame);
    Palette p;
    std::memcpy(p.data(), all.data() + at + frame, p.size());
    out->palettes.push_back(p);
  }
  return true;
}

std::string fixture(const std::string& name) {
  const char* env = std::getenv("VEXIL_FIXTURES");
  // An empty VEXIL_FIXTURES counts as unset.
  return std::string(env && *env ? env : VEXIL_FIXTURES_DIR) + "/flic/" + name;
}

}  // namespace flictest
