// Row readers of the frame filters against the plain pixel reader, and the widening of 5-bit levels.
#include <gtest/gtest.h>

#include <random>

#include "media/filters/test_pictures.h"

using filtertest::OwnedPicture;

// Columns 2 to 8 of a 13-pixel row are read, so the span starts and ends away from the row's
// edges, at each depth and in both row orders; the reader writes the span from out[0], column 2 +
// i landing in out[i].
TEST(FilterRows, EveryDepthMatchesThePixelReaderOnOddSpans) {
  std::mt19937 rng(7);
  for (int bits : {8, 16, 24, 32})
    for (bool bottom_up : {false, true}) {
      OwnedPicture pic(13, 3, bits, bottom_up);
      pic.fill_random(&rng);
      FilterRowReader read = FilterPickRowReader(bits);
      ASSERT_NE(read, nullptr);
      for (int32_t y = 0; y < 3; ++y) {
        uint32_t out[13 + 1];
        out[9] = 0xDEADBEEF;  // one past the span read below
        read(pic.view, FilterRow(pic.view, y), 2, 7, out);
        for (int32_t i = 0; i < 7; ++i)
          EXPECT_EQ(out[i], FilterReadPixel(pic.view, y, 2 + i)) << bits << " bits, row " << y << ", column " << 2 + i;
        EXPECT_EQ(out[9], 0xDEADBEEFu);
      }
    }
  // A depth with no row reader gives null, so a caller can refuse the picture before reading it.
  EXPECT_EQ(FilterPickRowReader(4), nullptr);
}

TEST(FilterRows, FiveBitLevelsWidenToTheFullRange) {
  OwnedPicture pic(3, 1, 16);
  // The words are little-endian: FF 7F makes 0x7FFF, which is 31 in each 5-bit field.
  const uint8_t words[] = {0xFF, 0x7F, 0x00, 0x00, 0x10, 0x42};  // white, black, 0x4210 = 16 in each field
  std::copy(words, words + 6, pic.row(0));
  EXPECT_EQ(FilterReadPixel(pic.view, 0, 0), 0x00FFFFFFu);
  EXPECT_EQ(FilterReadPixel(pic.view, 0, 1), 0u);
  // Widening copies a level's top bits into the freed low bits, so 31 becomes (31 << 3) | (31 >>
  // 2) = 255 and white reaches 0xFF rather than 0xF8.
  EXPECT_EQ(FilterReadPixel(pic.view, 0, 2), 0x00848484u);  // (16 << 3) | (16 >> 2)
}

// A 24-bit read drops the top byte (0x12 here), a 32-bit read keeps it, and an 8-bit read looks up
// palette entry 2 at bytes 6 to 8 as red, green and blue.
TEST(FilterRows, AlphaIsZeroBelowThirtyTwoBitsAndKeptAtThirtyTwo) {
  OwnedPicture p24(1, 1, 24), p32(1, 1, 32), p8(1, 1, 8);
  p24.set(0, 0, 0x12345678);
  p32.set(0, 0, 0x12345678);
  p8.set(0, 0, 2);
  p8.palette[6] = 0xAB;
  p8.palette[7] = 0xCD;
  p8.palette[8] = 0xEF;
  EXPECT_EQ(FilterReadPixel(p24.view, 0, 0), 0x00345678u);
  EXPECT_EQ(FilterReadPixel(p32.view, 0, 0), 0x12345678u);
  EXPECT_EQ(FilterReadPixel(p8.view, 0, 0), 0x00ABCDEFu);
}
