// Frame delivery: stepping between rates, placement on sentinel-filled canvases, progress lines,
// cancelling, rewinding, and the 32-bit row converters.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "media/deliver/convert.h"
#include "media/deliver/guarded_sites.h"
#include "media/filters/picture.h"
#include "media/support/media_testkit.h"
#include "support/testkit.h"

namespace {

using mediakit::Messages;
using mediakit::OpenArgs;

// Each test gets a fresh fixture, so counter starts at 0 and the message log is emptied before
// anything is opened.
struct DeliveryTest : ::testing::Test {
  testkit::ScratchDir dir;
  void SetUp() override { Messages::clear(); }
  // Writes a w × h raw file of numbered frames; the counter makes every file name distinct, so
  // several calls in one test never overwrite each other.
  std::string raw(uint32_t w, uint32_t h, uint32_t frames, int32_t rate_code = 0) {
    std::string path = dir.path("f" + std::to_string(counter++) + ".raw");
    testkit::write_file(path, mediakit::rawb_bytes(w, h, rate_code, mediakit::numbered_frames(w, h, frames)));
    return path;
  }
  int counter = 0;
};

// Input at 30/1 delivered at 15/1 keeps every second source frame: 100 frames give 50 outputs, and
// output k shows frame 2k.
TEST_F(DeliveryTest, HalvingTheRateShowsEverySecondFrame) {
  OpenArgs a;
  a.timing_num = 30;
  a.timing_den = 1;
  a.out_num = 15;
  a.out_den = 1;
  GFILE* g = mediakit::open(raw(2, 2, 100), a);
  ASSERT_NE(nullptr, g);
  ASSERT_EQ(50u, g->out_count);
  for (uint32_t k = 0; k < 50; ++k) {
    ASSERT_TRUE(mediakit::get(g));
    EXPECT_EQ(2 * k, mediakit::pixel32(g, 1, 1) & 0xff) << k;
    // at_end turns on only with the last delivery (k = 49), not earlier.
    EXPECT_EQ(k == 49, g->at_end != 0);
  }
  // The last output is frame 98, so 99 frames (0 to 98) have been read and frame 99 never is.
  EXPECT_EQ(99u, g->frames_read);
  GFileClose(g);
}

// A single still gets timing 15 here, so at 30/1 out it lasts 1 × 30 / 15 = 2 output frames.
TEST_F(DeliveryTest, AStillAtThirtyFramesGivesTwoEqualFrames) {
  OpenArgs a;
  a.out_num = 30;
  a.out_den = 1;
  GFILE* g = mediakit::open(raw(3, 3, 1), a);
  ASSERT_NE(nullptr, g);
  EXPECT_EQ(15u, g->timing_num);
  ASSERT_EQ(2u, g->out_count);
  ASSERT_TRUE(mediakit::get(g));
  // Copies the whole canvas (pitch × height bytes) so the second delivery can be compared byte for
  // byte.
  std::vector<uint8_t> first(g->output, g->output + g->output_pitch * g->canvas_height);
  ASSERT_TRUE(mediakit::get(g));
  EXPECT_EQ(first, std::vector<uint8_t>(g->output, g->output + g->output_pitch * g->canvas_height));
  // The repeat comes from the frame already read; no second source frame is read.
  EXPECT_EQ(1u, g->frames_read);
  EXPECT_EQ(1, g->at_end);
  GFileClose(g);
}

// Places a 7 × 5 picture (pixel value 100 + column + 10 × row through a grey palette) at (x, y) on a
// canvas; every canvas pixel must be the picture's or black, and after the first frame the pixels
// outside the visible area are never written again (a sentinel survives there).
TEST_F(DeliveryTest, PlacementOnTheCanvasLeavesTheBorderAlone) {
  // Values run from 100 to 146 and none is 0, so black on the canvas can only mean outside the
  // picture.
  std::vector<uint8_t> pixels(7 * 5);
  for (int y = 0; y < 5; ++y) {
    for (int x = 0; x < 7; ++x) pixels[y * 7 + x] = static_cast<uint8_t>(100 + x + 10 * y);
  }
  // Two equal frames, so a second get exists for the sentinel check; only the first carries the
  // grey palette.
  std::vector<mediakit::RawFrame> frames(2, mediakit::RawFrame{pixels, {}});
  frames[0].palette = mediakit::grey_palette();
  const std::string path = dir.path("p.raw");
  testkit::write_file(path, mediakit::rawb_bytes(7, 5, 0, frames));
  struct Case {
    int32_t x, y, canvas_w, canvas_h;
    bool eight_bit;
  } cases[] = {
      {-2, -3, 11, 9, false}, {3, 1, 6, 3, false}, {-10, 0, 9, 5, false}, {8, 6, 5, 5, false},
      {-1, -1, 3, 2, true},   {2, -2, 13, 7, true},
  };
  for (const Case& c : cases) {
    OpenArgs a;
    a.x = c.x;
    a.y = c.y;
    a.canvas_w = c.canvas_w;
    a.canvas_h = c.canvas_h;
    // Flag bit 1 selects one byte per canvas pixel, read back through pixel8.
    a.flags = c.eight_bit ? 1 : 0;
    GFILE* g = mediakit::open(path, a);
    ASSERT_NE(nullptr, g);
    ASSERT_TRUE(mediakit::get(g));
    auto want = [&](int32_t cx, int32_t cy) -> int {
      const int32_t px = cx + c.x, py = cy + c.y;
      return (px >= 0 && px < 7 && py >= 0 && py < 5) ? 100 + px + 10 * py : -1;
    };
    const int bytes = c.eight_bit ? 1 : 4;
    // Sentinel outside the picture.
    for (int32_t cy = 0; cy < c.canvas_h; ++cy) {
      for (int32_t cx = 0; cx < c.canvas_w; ++cx) {
        const int w = want(cx, cy);
        uint32_t v = c.eight_bit ? mediakit::pixel8(g, cx, cy) : mediakit::pixel32(g, cx, cy);
        // Through the grey palette the 32-bit canvas expects index × 0x010101, e.g. 100 gives
        // 0x646464; outside pixels expect 0.
        const uint32_t expect = w < 0 ? 0 : (c.eight_bit ? static_cast<uint32_t>(w) : static_cast<uint32_t>(w) * 0x010101u);
        EXPECT_EQ(expect, v) << c.x << "," << c.y << " at " << cx << "," << cy;
        // Overwrites every byte of each outside pixel with 0xAB, so any later write there shows
        // up.
        if (w < 0) std::memset(g->output + cy * g->output_pitch + cx * bytes, 0xAB, bytes);
      }
    }
    ASSERT_TRUE(mediakit::get(g));
    for (int32_t cy = 0; cy < c.canvas_h; ++cy) {
      for (int32_t cx = 0; cx < c.canvas_w; ++cx) {
        if (want(cx, cy) >= 0) continue;
        EXPECT_EQ(0xAB, g->output[cy * g->output_pitch + cx * bytes]) << c.x << "," << c.y << " at " << cx << "," << cy;
      }
    }
    // For every case, dest_x negated plus visible_w plus right must add up to the canvas width,
    // and the vertical fields to its height.
    EXPECT_EQ(c.canvas_w, -g->place.dest_x + g->place.visible_w + g->place.right);
    EXPECT_EQ(c.canvas_h, -g->place.dest_y + g->place.visible_h + g->place.bottom);
    GFileClose(g);
  }
}

TEST_F(DeliveryTest, ProgressLinesAndCancelling) {
  OpenArgs a;
  a.status = "Packing";
  a.start = 3;
  GFILE* g = mediakit::open(raw(1, 1, 6), a);
  ASSERT_NE(nullptr, g);
  // Cleared after open, so only progress lines from the gets below are counted.
  Messages::clear();
  ASSERT_TRUE(mediakit::get(g));
  ASSERT_TRUE(mediakit::get(g));
  // Frame numbers in the lines start at start = 3 and count from 1, while pixel values count from
  // 0, so "frame 3" shows value 2.
  std::vector<std::string> want = {"Packing frame 3 of 6...", "Packing frame 4 of 6..."};
  EXPECT_EQ(want, Messages::of_kind(ZLT_MSG_PROGRESS));
  EXPECT_EQ(3u, mediakit::pixel32(g, 0, 0) & 0xff);  // frames 3 and 4 (values 2 and 3)
  // A stop answer returns false and reads nothing; the next call goes on where it was.
  Messages::stop_at(1);
  EXPECT_FALSE(mediakit::get(g));
  // The refused call counted nothing: out_done still holds the two earlier deliveries.
  EXPECT_EQ(2u, g->out_done);
  ASSERT_TRUE(mediakit::get(g));
  EXPECT_EQ(4u, mediakit::pixel32(g, 0, 0) & 0xff);
  GFileClose(g);
}

// With start 2 and end 4, deliveries show values 1, 2 and 3; GFileReset returns 5 here, the value
// given as first.
TEST_F(DeliveryTest, ResetDeliversTheFirstSelectedFrameAgain) {
  OpenArgs a;
  a.start = 2;
  a.end = 4;
  a.first = 5;
  a.entries = 100;
  GFILE* g = mediakit::open(raw(2, 1, 6), a);
  ASSERT_NE(nullptr, g);
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(mediakit::get(g));
  EXPECT_EQ(3u, mediakit::pixel32(g, 1, 0) & 0xff);
  EXPECT_EQ(5, GFileReset(g));
  EXPECT_EQ(0, g->at_end);
  EXPECT_EQ(0u, mediakit::pixel32(g, 1, 0));  // the canvas is cleared
  ASSERT_TRUE(mediakit::get(g));
  EXPECT_EQ(1u, mediakit::pixel32(g, 1, 0) & 0xff);
  GFileClose(g);
  EXPECT_EQ(0, GFileReset(nullptr));
  GFileClose(nullptr);
}

// Each depth is checked on widths 1, 3 and 17 against a reference computed in the test.
TEST(RowTo32, EveryDepthOnOddWidthsWithoutWritingPastTheRow) {
  GFileRowContext c{};
  uint8_t palette[768];
  // Palette bytes are i × 7 cut to 8 bits, giving a table that is not a plain ramp.
  for (int i = 0; i < 768; ++i) palette[i] = static_cast<uint8_t>(i * 7);
  gfile_fill_lut(&c, palette);
  for (int32_t n : {1, 3, 17}) {
    // Four bytes per pixel covers the widest depth; byte i is i × 37 + 5.
    std::vector<uint8_t> src(static_cast<size_t>(n) * 4);
    for (size_t i = 0; i < src.size(); ++i) src[i] = static_cast<uint8_t>(i * 37 + 5);
    struct Case {
      int32_t bits;
      bool keep;
    } cases[] = {{8, false}, {16, false}, {24, false}, {32, false}, {32, true}};
    for (const Case& k : cases) {
      // Eight bytes of 0xEE past the row catch any write beyond n pixels.
      std::vector<uint8_t> dst(static_cast<size_t>(n) * 4 + 8, 0xEE);
      gfile_row_to32(k.bits, k.keep)(src.data(), dst.data(), n, &c);
      for (int32_t x = 0; x < n; ++x) {
        uint32_t want;
        const uint8_t* p = src.data();
        switch (k.bits) {
          case 8:
            want = static_cast<uint32_t>(palette[3 * p[x]]) << 16 | palette[3 * p[x] + 1] << 8 | palette[3 * p[x] + 2];
            break;
          case 16: {
            // Little-endian 5-5-5 words. At x = 0, p = {5, 42} gives v = 10757, fields 10, 16 and
            // 5, each widened by FilterWiden5.
            const uint32_t v = p[2 * x] | p[2 * x + 1] << 8;
            want = FilterWiden5((v >> 10) & 31) << 16 | FilterWiden5((v >> 5) & 31) << 8 | FilterWiden5(v & 31);
            break;
          }
          case 24:
            // 24-bit input stores blue first, so x = 0 expects 79 << 16 | 42 << 8 | 5.
            want = static_cast<uint32_t>(p[3 * x + 2]) << 16 | p[3 * x + 1] << 8 | p[3 * x];
            break;
          default:
            std::memcpy(&want, p + 4 * x, 4);
            // Without keep, the top byte of a 32-bit pixel is cleared.
            if (!k.keep) want &= 0xffffff;
        }
        uint32_t got;
        std::memcpy(&got, dst.data() + 4 * x, 4);
        EXPECT_EQ(want, got) << k.bits << " " << x;
      }
      for (size_t i = static_cast<size_t>(n) * 4; i < dst.size(); ++i) EXPECT_EQ(0xEE, dst[i]) << k.bits;
    }
  }
  // Depth 4 has no converter, so the lookup returns null.
  EXPECT_EQ(nullptr, gfile_row_to32(4, false));
}

TEST(GuardedSites, EachSiteWarnsOnceAndEveryFaultSaysSo) {
  // Rearmed before and after, so the warned-once state of one test does not reach another.
  gfile_sites_rearm();
  Messages::clear();
  GFILE g;
  // A zeroed GFILE whose only set field is the callback that records messages.
  std::memset(&g, 0, sizeof g);
  g.callback = mediakit::record_message;
  gfile_site_fault(&g, GFILE_SITE_ZARN_READ);
  gfile_site_fault(&g, GFILE_SITE_ZARN_READ);
  gfile_site_fault(&g, GFILE_SITE_ZARN_SKIP);
  std::vector<std::string> warnings = Messages::of_kind(ZLT_MSG_WARNING);
  // The repeated READ fault did not warn again; SKIP warned on its own first fault, so there are
  // two warnings.
  ASSERT_EQ(2u, warnings.size());
  EXPECT_EQ(
      "Crashed while reading this Zarn file (possibly corrupted)!!\n\nThe ZLT Video Tools will attempt to work around "
      "the crash.",
      warnings[0]);
  EXPECT_EQ(warnings[0], warnings[1]);
  // Every fault, repeats included, posts the progress line, so there are three.
  EXPECT_EQ(std::vector<std::string>(3, "Crash while reading input file..."), Messages::of_kind(ZLT_MSG_PROGRESS));
  gfile_sites_rearm();
}

}  // namespace
