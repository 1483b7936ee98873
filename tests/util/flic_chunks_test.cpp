// The flic chunk decoders on hand-built chunks: what no fixture holds (odd widths with the SS2
// last-pixel word, line skips, runs and copies past the row end, LC lines at or past the height, palette
// packets past entry 255, short chunks and which of them are damage, and chunk order), on a canvas
// whose padding and surroundings must stay untouched.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "support/testkit.h"
#include "util/flic_chunks.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A chunk is a 32-bit size that counts its own 6-byte header, then a 16-bit type, then the data.
Bytes chunk(uint16_t type, const Bytes& data) {
  Bytes out;
  testkit::put_u32(&out, static_cast<uint32_t>(data.size() + 6));
  testkit::put_u16(&out, type);
  out.insert(out.end(), data.begin(), data.end());
  return out;
}

Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// Fills row padding, guard rows and palette guards; any such byte that differs after decoding was
// written by the decoder.
constexpr uint8_t kPadding = 0xEE;

// Decodes data into a width x height picture first filled with fill, on a canvas with 3 bytes of row
// padding and guard rows above and below; fails the test if anything outside the picture changes.
struct Decoding {
  Bytes image;
  Bytes palette;
  bool palette_changed = false;
  bool damaged = false;
};

// The canvas has width + 3 bytes per row and height + 2 rows. The picture starts at row 1, so the
// first and last rows are guards and columns width to width + 2 are padding. For width 5 and
// height 2 the canvas is 8 x 4 = 32 bytes, and the picture's 10 bytes are collected row by row
// into image.
Decoding decode(uint32_t width, uint32_t height, uint8_t fill, const Bytes& data, uint32_t chunks) {
  const size_t stride = width + 3;
  Bytes canvas((height + 2) * stride, kPadding);
  for (uint32_t y = 0; y < height; ++y) std::memset(&canvas[(y + 1) * stride], fill, width);
  Decoding d;
  // The palette gets 3 guard bytes before and after its 768 components, and the decoder is handed
  // a pointer past the first three.
  d.palette.assign(768 + 6, kPadding);
  FlicCanvas c{canvas.data() + stride, stride, width, height};
  // In these cases the result is kept as palette_changed, and damaged reports whether the data ran
  // out early.
  d.palette_changed =
      flic_decode_frame(data.data(), static_cast<uint32_t>(data.size()), chunks, c, d.palette.data() + 3, &d.damaged);
  for (size_t i = 0; i < canvas.size(); ++i) {
    size_t y = i / stride, x = i % stride;
    bool inside = y >= 1 && y <= height && x < width;
    if (inside)
      d.image.push_back(canvas[i]);
    else
      EXPECT_EQ(canvas[i], kPadding) << "outside the picture at row " << y - 1 << " column " << x;
  }
  for (size_t i : {0, 1, 2, 771, 772, 773}) EXPECT_EQ(d.palette[i], kPadding) << "outside the palette";
  // Only the 768 components between the guards are returned.
  d.palette = Bytes(d.palette.begin() + 3, d.palette.begin() + 771);
  return d;
}

struct PictureCase {
  const char* what;
  uint32_t width, height;
  uint8_t fill;
  Bytes data;
  uint32_t chunks;
  Bytes expected;  // width x height, rows top-down
  bool damaged = false;  // the data ran out before the decoders were done
};

const uint8_t F = 0x11;  // the fill of the picture before decoding

// Each case gives the picture size, its bytes before decoding, the frame data, the chunk count
// from the frame header and the rows expected afterwards. As the case names show, types 7, 12, 15,
// 16 and 13 are the SS2, LC, BYTE_RUN, FLI_COPY and BLACK chunks. None holds a palette chunk, so
// palette_changed must stay false in all of them.
TEST(FlicChunks, Pictures) {
  const PictureCase cases[] = {
      {"SS2 odd width: the last-pixel word, then a copy of two words", 5, 2, F,
       chunk(7, {1, 0, 0x42, 0x80, 1, 0, 0, 2, 1, 2, 3, 4}), 1,
       {1, 2, 3, 4, 0x42, F, F, F, F, F}},
      {"SS2 last-pixel word followed by a packet count of 0 finishes the line", 5, 2, F,
       chunk(7, {2, 0, 0x42, 0x80, 0, 0, 1, 0, 0, 0xFF, 9, 8}), 1,
       {F, F, F, F, 0x42, 9, 8, F, F, F}},
      {"SS2 word run past the row end of an odd width", 5, 1, F, chunk(7, {1, 0, 1, 0, 2, 0xFD, 7, 8}), 1,
       {F, F, 7, 8, 7}},
      {"SS2 word copy past the row end", 5, 1, F, chunk(7, {1, 0, 1, 0, 4, 2, 1, 2, 3, 4}), 1, {F, F, F, F, 1}},
      {"SS2 skip word 0xFFFE moves down two rows without counting them", 2, 4, F,
       chunk(7, {1, 0, 0xFE, 0xFF, 1, 0, 0, 0xFF, 9, 9}), 1, {F, F, F, F, 9, 9, F, F}},
      {"SS2 skip past the height ends the chunk", 2, 2, F, chunk(7, {1, 0, 0xF0, 0xFF, 1, 0, 0, 0xFF, 9, 9}), 1,
       {F, F, F, F}},
      {"SS2 line count 0 processes one line", 2, 2, F, chunk(7, {0, 0, 1, 0, 0, 0xFF, 9, 8, 1, 0, 0, 0xFF, 7, 7}), 1,
       {9, 8, F, F}},
      {"SS2 column skip beyond the width", 4, 1, F, chunk(7, {1, 0, 2, 0, 200, 1, 5, 5, 0, 1, 6, 6}), 1,
       {F, F, F, F}},
      {"LC first line at the height", 2, 2, F, chunk(12, {2, 0, 1, 0, 1, 0, 0xFE, 5}), 1, {F, F, F, F}},
      {"LC first line far past the height", 2, 2, F, chunk(12, {0xFF, 0xFF, 1, 0, 1, 0, 0xFE, 5}), 1, {F, F, F, F}},
      {"LC lines running past the height", 2, 2, F, chunk(12, {1, 0, 3, 0, 1, 0, 0xFE, 5, 1, 0, 0xFE, 6, 1, 0, 0xFE, 7}),
       1, {F, F, 5, 5}},
      {"LC run past the row end", 4, 1, F, chunk(12, {0, 0, 1, 0, 1, 2, 0xFB, 3}), 1, {F, F, 3, 3}},
      {"LC copy past the row end; the next line reads on after the whole copy", 4, 2, F,
       chunk(12, {0, 0, 2, 0, 1, 3, 3, 1, 2, 3, 1, 0, 2, 4, 5}), 1, {F, F, F, 1, 4, 5, F, F}},
      {"LC line count 0 changes nothing", 2, 1, F, chunk(12, {0, 0, 0, 0, 1, 0, 0xFE, 5}), 1, {F, F}},
      {"BYTE_RUN run past the row end does not spill into the next row", 3, 2, F,
       chunk(15, {0, 5, 1, 0, 0xFD, 4, 5, 6}), 1, {1, 1, 1, 4, 5, 6}},
      {"BYTE_RUN literal past the row end; the next row reads on after it", 3, 2, F,
       chunk(15, {0, 0xFC, 1, 2, 3, 4, 0, 3, 9}), 1, {1, 2, 3, 9, 9, 9}},
      {"BYTE_RUN cut short keeps what it decoded", 3, 2, F, chunk(15, {0, 3, 2, 0, 0xFE, 7}), 1, {2, 2, 2, 7, F, F}, true},
      {"FLI_COPY cut short keeps what it copied", 4, 2, F, chunk(16, {1, 2, 3, 4, 5, 6}), 1, {1, 2, 3, 4, 5, 6, F, F}, true},
      {"BLACK clears the picture only", 3, 2, F, chunk(13, {}), 1, {0, 0, 0, 0, 0, 0}},
      {"chunks apply in order", 2, 1, F, cat({chunk(16, {1, 2}), chunk(13, {}), chunk(15, {0, 0xFE, 3, 0})}), 3, {3, 0}},
      {"only as many chunks as the frame header says", 2, 1, F, cat({chunk(16, {1, 2}), chunk(13, {})}), 1, {1, 2}},
      {"a chunk size below 6 ends the frame", 2, 1, F, cat({Bytes{5, 0, 0, 0, 13, 0}, chunk(16, {1, 2})}), 2, {F, F}, true},
      {"a chunk reads only inside itself", 3, 1, F, cat({chunk(15, {0, 0xFD, 1}), chunk(18, {4, 5, 6})}), 2,
       {1, F, F}, true},
      {"a chunk running past the frame data is decoded as far as it goes", 3, 1, F,
       Bytes{20, 0, 0, 0, 16, 0, 7, 8}, 1, {7, 8, F}, true},
      {"a chunk header cut short ends the frame", 2, 1, F, Bytes{8, 0, 0, 0, 16}, 1, {F, F}, true},
      {"unknown chunk types are skipped", 2, 1, F, cat({chunk(18, {9, 9, 9}), chunk(16, {1, 2})}), 2, {1, 2}},
  };
  for (const PictureCase& c : cases) {
    SCOPED_TRACE(c.what);
    Decoding d = decode(c.width, c.height, c.fill, c.data, c.chunks);
    EXPECT_EQ(d.image, c.expected);
    EXPECT_EQ(d.damaged, c.damaged);
    EXPECT_FALSE(d.palette_changed);
  }
}

struct PaletteCase {
  const char* what;
  Bytes data;
  std::vector<std::pair<int, Bytes>> expected;  // (entry, its components); every other entry stays at 0x55
};

// Types 4 and 11 are the COLOR_256 and COLOR_64 chunks, as the case names show. A COLOR_64
// component widens as (v << 2) | (v >> 4): 16 gives 64 | 1 = 65, 1 gives 4 and 32 gives 128 | 2 =
// 130.
TEST(FlicChunks, Palettes) {
  const PaletteCase cases[] = {
      {"COLOR_256 packet running past entry 255 is clipped", chunk(4, {1, 0, 254, 3, 1, 2, 3, 4, 5, 6, 7, 8, 9}),
       {{254, {1, 2, 3}}, {255, {4, 5, 6}}}},
      {"COLOR_256 packet starting past entry 255 writes nothing",
       chunk(4, {2, 0, 255, 1, 1, 2, 3, 200, 1, 4, 5, 6}), {{255, {1, 2, 3}}}},
      {"COLOR_64 components widen so that 63 gives 255", chunk(11, {1, 0, 10, 2, 0, 16, 63, 0x7F, 1, 32}),
       {{10, {0, 65, 255}}, {11, {255, 4, 130}}}},
      {"a count of 0 means 256 entries", chunk(4, [] {
         // One packet whose count of 0 is followed by 768 components, each entry e holding e in
         // all three.
         Bytes d{1, 0, 0, 0};
         for (int i = 0; i < 768; ++i) d.push_back(static_cast<uint8_t>(i / 3));
         return d;
       }()),
       [] {
         std::vector<std::pair<int, Bytes>> all;
         for (int e = 0; e < 256; ++e) all.push_back({e, Bytes(3, static_cast<uint8_t>(e))});
         return all;
       }()},
      {"a packet running past the chunk is not copied", chunk(4, {2, 0, 0, 1, 1, 2, 3, 0, 2, 4, 5, 6}), {{0, {1, 2, 3}}}},
      {"a packet count of 0 does nothing", chunk(4, {0, 0, 0, 1, 1, 2, 3}), {}},
  };
  for (const PaletteCase& c : cases) {
    SCOPED_TRACE(c.what);
    // A 1 x 1 picture on a 4-byte row: no palette case draws, so the canvas must come back as all
    // padding.
    const size_t stride = 4;
    Bytes canvas(stride, kPadding);
    FlicCanvas cv{canvas.data(), stride, 1, 1};
    // Starting every entry at 0x55 shows exactly which entries were written.
    Bytes palette(768 + 6, 0x55);
    // True is expected in every case, even where no entry is written.
    EXPECT_TRUE(flic_decode_frame(c.data.data(), static_cast<uint32_t>(c.data.size()), 1, cv, palette.data() + 3));
    Bytes expected(768, 0x55);
    for (const auto& [entry, rgb] : c.expected) std::memcpy(&expected[entry * 3], rgb.data(), 3);
    EXPECT_EQ(Bytes(palette.begin() + 3, palette.begin() + 771), expected);
    for (size_t i : {0, 1, 2, 771, 772, 773}) EXPECT_EQ(palette[i], 0x55);
    EXPECT_EQ(canvas, Bytes(stride, kPadding));
  }
}

}  // namespace
