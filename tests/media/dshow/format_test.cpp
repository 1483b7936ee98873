// The DirectShow readers' format checks and arithmetic: video-info blocks (sizes, heights, colour
// tables, masks), frames packed as bitmaps that the bitmap reader takes, sound formats, frame times,
// counts, rates and sound byte counts.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "media/dshow/format.h"
#include "media/vfw/dib.h"
#include "support/testkit.h"

namespace {

// A video-info block: rectangles, rates, time per frame, bitmap header, then extra bytes.
std::vector<uint8_t> video_info(int32_t w, int32_t h, int32_t bits, uint32_t compression, uint32_t image_size,
                                uint32_t used, int64_t time_per_frame, const std::vector<uint8_t>& extra = {}) {
  std::vector<uint8_t> b(40, 0);
  testkit::put_u32(&b, static_cast<uint32_t>(time_per_frame));
  testkit::put_u32(&b, static_cast<uint32_t>(static_cast<uint64_t>(time_per_frame) >> 32));
  testkit::put_u32(&b, 40);
  testkit::put_u32(&b, static_cast<uint32_t>(w));
  testkit::put_u32(&b, static_cast<uint32_t>(h));
  testkit::put_u16(&b, 1);
  testkit::put_u16(&b, static_cast<uint32_t>(bits));
  testkit::put_u32(&b, compression);
  testkit::put_u32(&b, image_size);
  testkit::put_u32(&b, 0);
  testkit::put_u32(&b, 0);
  testkit::put_u32(&b, used);
  testkit::put_u32(&b, 0);
  b.insert(b.end(), extra.begin(), extra.end());
  return b;
}

std::vector<uint8_t> masks(uint32_t r, uint32_t g, uint32_t b) {
  std::vector<uint8_t> m;
  testkit::put_u32(&m, r);
  testkit::put_u32(&m, g);
  testkit::put_u32(&m, b);
  return m;
}

TEST(DsFormat, VideoInfoBlocks) {
  struct Case {
    const char* name;
    std::vector<uint8_t> block;
    DsVideoSubtype subtype;
    bool ok;
    int64_t pitch;
  };
  const Case cases[] = {
      {"24-bit", video_info(5, 3, 24, 0, 48, 0, 666666), DS_RGB24, true, 16},
      {"24-bit top-down", video_info(5, -3, 24, 0, 48, 0, 0), DS_RGB24, true, 16},
      {"padded rows", video_info(5, 3, 24, 0, 3 * 64, 0, 0), DS_RGB24, true, 64},
      {"image size too small for a row", video_info(5, 3, 24, 0, 12, 0, 0), DS_RGB24, true, 16},
      {"32-bit", video_info(7, 2, 32, 0, 0, 0, 0), DS_RGB32, true, 28},
      {"5-6-5 with its masks", video_info(3, 2, 16, 3, 0, 0, 0, masks(0xF800, 0x07E0, 0x1F)), DS_RGB565, true, 8},
      {"5-6-5 without masks", video_info(3, 2, 16, 3, 0, 0, 0), DS_RGB565, false, 0},
      {"5-6-5 with 5-5-5 masks", video_info(3, 2, 16, 3, 0, 0, 0, masks(0x7C00, 0x3E0, 0x1F)), DS_RGB565, false, 0},
      {"5-5-5 plain", video_info(3, 2, 16, 0, 0, 0, 0), DS_RGB555, true, 8},
      {"bits not the subtype's", video_info(5, 3, 24, 0, 0, 0, 0), DS_RGB32, false, 0},
      {"width 0", video_info(0, 3, 24, 0, 0, 0, 0), DS_RGB24, false, 0},
      {"height 0", video_info(5, 0, 24, 0, 0, 0, 0), DS_RGB24, false, 0},
      {"negative width", video_info(-5, 3, 24, 0, 0, 0, 0), DS_RGB24, false, 0},
      {"side beyond the limit", video_info(5, -40000, 24, 0, 0, 0, 0), DS_RGB24, false, 0},
      {"compressed", video_info(5, 3, 24, 1, 0, 0, 0), DS_RGB24, false, 0},
      {"block cut short", std::vector<uint8_t>(87, 0), DS_RGB24, false, 0},
  };
  for (const Case& c : cases) {
    DsVideoFormat f;
    EXPECT_EQ(c.ok, ds_parse_video_format(c.block.data(), c.block.size(), c.subtype, &f)) << c.name;
    if (c.ok) {
      EXPECT_EQ(c.pitch, f.pitch) << c.name;
    }
  }
  DsVideoFormat f;
  ASSERT_TRUE(ds_parse_video_format(cases[0].block.data(), cases[0].block.size(), DS_RGB24, &f));
  EXPECT_EQ(666666, f.avg_time_per_frame);
  EXPECT_FALSE(ds_parse_video_format(nullptr, 100, DS_RGB24, &f));
}

TEST(DsFormat, ColourTables) {
  // Two entries present of the 256 an 8-bit frame may have: the rest is black.
  const std::vector<uint8_t> two = {1, 2, 3, 9, 4, 5, 6, 9};
  DsVideoFormat f;
  std::vector<uint8_t> b = video_info(4, 2, 8, 0, 0, 0, 0, two);
  ASSERT_TRUE(ds_parse_video_format(b.data(), b.size(), DS_RGB8, &f));
  EXPECT_EQ(256, f.table_entries);
  EXPECT_EQ((std::vector<uint8_t>{1, 2, 3, 0, 4, 5, 6, 0, 0, 0, 0, 0}), std::vector<uint8_t>(f.table, f.table + 12));
  // None at all: a grey ramp, for 4 bits 16 steps from black to white.
  b = video_info(4, 2, 4, 0, 0, 0, 0);
  ASSERT_TRUE(ds_parse_video_format(b.data(), b.size(), DS_RGB4, &f));
  EXPECT_EQ(16, f.table_entries);
  EXPECT_EQ(0, f.table[0]);
  EXPECT_EQ(17, f.table[4]);
  EXPECT_EQ(255, f.table[15 * 4 + 2]);
  // A count of entries beyond 2^bits is held to 2^bits.
  b = video_info(4, 2, 1, 0, 0, 1000, 0, std::vector<uint8_t>(16, 7));
  ASSERT_TRUE(ds_parse_video_format(b.data(), b.size(), DS_RGB1, &f));
  EXPECT_EQ(2, f.table_entries);
  EXPECT_EQ(0, f.table[8]);
}

TEST(DsFormat, PackedFramesAreBitmapsWithEveryRowInside) {
  for (int32_t height : {3, -3}) {
    std::vector<uint8_t> b = video_info(5, height, 24, 0, 3 * 20, 0, 0);  // rows 20 bytes apart in samples
    DsVideoFormat f;
    ASSERT_TRUE(ds_parse_video_format(b.data(), b.size(), DS_RGB24, &f));
    std::vector<uint8_t> sample(20 * 2 + 7);  // two rows and a bit: the third row is cut short
    for (size_t i = 0; i < sample.size(); ++i) sample[i] = static_cast<uint8_t>(i + 1);
    std::vector<uint8_t> packed(ds_packed_size(f) + 8, 0xEE);
    ASSERT_EQ(40u + 16 * 3, ds_packed_size(f));
    ds_pack_frame(f, sample.data(), sample.size(), packed.data());
    EXPECT_EQ(0xEE, packed[ds_packed_size(f)]);
    DibFrame d;
    ASSERT_TRUE(dib_parse(packed.data(), ds_packed_size(f), &d));
    EXPECT_EQ(height < 0, d.top_down);
    const uint8_t* rows = packed.data() + 40;
    EXPECT_EQ(1, rows[0]);
    EXPECT_EQ(21, rows[16]);        // the second row starts at the sample's pitch
    EXPECT_EQ(41, rows[32]);        // the third row has 7 bytes
    EXPECT_EQ(47, rows[38]);
    EXPECT_EQ(0, rows[39]);         // then zeros
    EXPECT_EQ(0, rows[47]);
  }
  // 5-6-5 frames carry their masks into the bitmap.
  std::vector<uint8_t> b = video_info(2, 1, 16, 3, 0, 0, 0, masks(0xF800, 0x07E0, 0x1F));
  DsVideoFormat f;
  ASSERT_TRUE(ds_parse_video_format(b.data(), b.size(), DS_RGB565, &f));
  std::vector<uint8_t> packed(ds_packed_size(f));
  const uint8_t px[4] = {0x1F, 0x00, 0x00, 0xF8};  // blue, red
  ds_pack_frame(f, px, sizeof px, packed.data());
  DibFrame d;
  ASSERT_TRUE(dib_parse(packed.data(), packed.size(), &d));
  EXPECT_TRUE(d.rgb565);
}

TEST(DsFormat, SoundFormats) {
  auto wave = [](uint32_t tag, uint32_t channels, uint32_t rate, uint32_t bits) {
    std::vector<uint8_t> w;
    testkit::put_u16(&w, tag);
    testkit::put_u16(&w, channels);
    testkit::put_u32(&w, rate);
    testkit::put_u32(&w, rate * channels * bits / 8);
    testkit::put_u16(&w, channels * bits / 8);
    testkit::put_u16(&w, bits);
    return w;
  };
  struct Case {
    const char* name;
    std::vector<uint8_t> block;
    bool ok;
  };
  const Case cases[] = {
      {"16-bit stereo", wave(1, 2, 44100, 16), true},   {"8-bit mono", wave(1, 1, 8000, 8), true},
      {"24-bit", wave(1, 2, 44100, 24), false},         {"three channels", wave(1, 3, 44100, 16), false},
      {"no rate", wave(1, 2, 0, 16), false},            {"float", wave(3, 2, 44100, 32), false},
      {"compressed", wave(2, 1, 22050, 4), false},      {"short", std::vector<uint8_t>(15, 1), false},
  };
  for (const Case& c : cases) {
    DsSoundFormat f;
    EXPECT_EQ(c.ok, ds_parse_sound_format(c.block.data(), c.block.size(), &f)) << c.name;
  }
  DsSoundFormat f;
  ASSERT_TRUE(ds_parse_sound_format(cases[0].block.data(), cases[0].block.size(), &f));
  EXPECT_EQ(4, f.block);
  // 1.5 s of 44.1 kHz 16-bit stereo.
  EXPECT_EQ(264600u, ds_sound_bytes(f, 15000000));
  // A duration that ends inside a block counts to the nearest whole block (a muxer's 100 ns rounding).
  EXPECT_EQ(0u, ds_sound_bytes(f, 1));
  EXPECT_EQ(264600u, ds_sound_bytes(f, 15000000 - 1));
  EXPECT_EQ(264600u, ds_sound_bytes(f, 15000000 + 1));
  EXPECT_EQ(0u, ds_sound_bytes(f, -5));
}

TEST(DsFormat, RatesCountsAndFrameTimes) {
  uint32_t num, den;
  ds_rate_from_frame_time(666666, &num, &den);  // 15 frames per second, as muxers round it
  EXPECT_EQ(5000000u, num);
  EXPECT_EQ(333333u, den);
  ds_rate_from_frame_time(400000, &num, &den);
  EXPECT_EQ(25u, num);
  EXPECT_EQ(1u, den);
  ds_rate_from_frame_time(0, &num, &den);
  EXPECT_EQ(30000u, num);
  EXPECT_EQ(1001u, den);
  ds_rate_from_frame_time(-1, &num, &den);
  EXPECT_EQ(30000u, num);
  EXPECT_EQ(20000000u, ds_frames_from_duration(INT64_C(10000000) * 20000000 / 25, 25, 1) );
  EXPECT_EQ(45u, ds_frames_from_duration(30000000, 15, 1));
  // Nine frames at the rounded 15 per second period: 6,000,000 units are 8.99999 periods.
  EXPECT_EQ(9u, ds_frames_from_duration(6000000, 10000000, 666667));
  EXPECT_EQ(1u, ds_frames_from_duration(0, 15, 1));
  EXPECT_EQ(1u, ds_frames_from_duration(10, 15, 1));
  EXPECT_EQ(1u, ds_frames_from_duration(30000000, 0, 1));
  // Frame n at 15/1 over 10 frames of 10/15 s: n × 666,666.67 rounded.
  EXPECT_EQ(0, ds_frame_time(0, 15, 1, 6666667, 10));
  EXPECT_EQ(666667, ds_frame_time(1, 15, 1, 6666667, 10));
  EXPECT_EQ(6000000, ds_frame_time(9, 15, 1, 6666667, 10));
  // When the duration's share is later than the rate's period, it wins.
  EXPECT_EQ(1000000, ds_frame_time(1, 15, 1, 10000000, 10));
  // No division by a zero rate or count.
  EXPECT_EQ(1000000, ds_frame_time(1, 0, 1, 10000000, 10));
  EXPECT_EQ(0, ds_frame_time(3, 0, 1, 10000000, 0));
}

TEST(DsFormat, StillPicturesAreToldByTheirFirstBytes) {
  struct Case {
    std::string head;
    bool still;
  };
  const Case cases[] = {
      {std::string("\x89PNG\r\n\x1a\n", 8), true},
      {std::string("\xff\xd8\xff\xe0", 4), true},
      {"GIF89a", true},
      {"GIF87a", true},
      {std::string("II*\0", 4), true},
      {std::string("MM\0*", 4), true},
      {std::string("\x89PNG\r\n", 6), false},  // too short to be sure
      {"RIFF\x10\0\0\0AVI ", false},
      {std::string("\x30\x26\xb2\x75\x8e\x66\xcf\x11", 8), false},  // an ASF header
      {"", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.still, ds_is_still_picture(reinterpret_cast<const uint8_t*>(c.head.data()), c.head.size()))
        << testing::PrintToString(c.head);
  }
}

}  // namespace
