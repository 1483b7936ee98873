// Flic output read back by our flic reader: the width rounded up to even (the extra column repeats
// the last pixel) and rows taken at the caller's pitch, the palette of each frame, the frame period.
#include <gtest/gtest.h>

#include <cstring>

#include "media/output/output_testkit.h"
#include "media/support/media_testkit.h"
#include "support/testkit.h"
#include "util/flic_read.h"

namespace {

using outkit::CreateArgs;

// Each case pairs a width with a pitch: equal to the width, wider than it, or (at width 1, pitch
// 4) much wider, so rows must be taken at the pitch rather than packed. Odd widths (13, 15, 1)
// also exercise the padding column.
TEST(FlicOutput, KeepsEveryPixelAtAnyWidthAndPitch) {
  testkit::ScratchDir dir;
  struct Case {
    int32_t width, pitch;
  };
  for (const Case& c : {Case{13, 13}, Case{13, 20}, Case{14, 14}, Case{15, 16}, Case{1, 4}, Case{64, 64}}) {
    SCOPED_TRACE(std::to_string(c.width) + " wide at pitch " + std::to_string(c.pitch));
    CreateArgs a;
    a.width = c.width;
    a.pitch = c.pitch;
    a.height = 9;
    a.frame_count = 4;
    a.rate_num = 30000;
    a.rate_den = 1001;
    const std::string name = dir.path("clip" + std::to_string(c.width) + "_" + std::to_string(c.pitch));
    OGFILE* o = outkit::create(name, a);
    ASSERT_NE(nullptr, o);
    EXPECT_EQ(name + ".flc", o->name);
    EXPECT_EQ(name + ".flc", o->description);
    std::vector<outkit::Frame> frames;
    uint64_t total = 128;  // the header
    for (uint32_t i = 0; i < 4; ++i) {
      // palette_step is true, so each frame's palette differs from the last and the per-frame
      // palette check below can catch a palette that was written only once.
      frames.push_back(outkit::make_frame(a, i, true));
      outkit::put(o, frames.back());
      EXPECT_GT(o->total, total);  // the file's size so far, written or still buffered
      total = o->total;
    }
    EXPECT_EQ(0u, o->error);
    const uint64_t size = OGFileClose(o);
    EXPECT_EQ(zltfilesize((name + ".flc").c_str()), size);

    ZLTFLIC* f = ZLTFlicOpen((name + ".flc").c_str());
    ASSERT_NE(nullptr, f);
    // Rounds up to even: 13 becomes 14, 14 stays 14, and 1 becomes 2.
    const uint32_t even = static_cast<uint32_t>((c.width + 1) & ~1);
    EXPECT_EQ(even, f->width);
    EXPECT_EQ(9u, f->height);
    EXPECT_EQ(4u, f->frame_count);
    // 1001/30000 s is 33.367 ms, or 3336.67 units of 10 us, kept here as the whole 3336.
    EXPECT_EQ(-3336, f->frame_rate);  // 1001/30000 s in 10 us units
    // The reader writes whole padded rows, so the buffer is sized by its stride and padded height,
    // not by the caller's pitch.
    std::vector<uint8_t> buffer(static_cast<size_t>(f->stride) * f->padded_height);
    for (const outkit::Frame& frame : frames) {
      ASSERT_NE(0, ZLTFlicGetNext(f, buffer.data()));
      // 768 bytes is 256 three-byte palette entries.
      EXPECT_EQ(0, std::memcmp(frame.palette.data(), f->palette, 768));
      for (int32_t y = 0; y < 9; ++y) {
        const uint8_t* got = buffer.data() + static_cast<size_t>(y) * f->stride;
        const uint8_t* want = frame.pixels.data() + static_cast<size_t>(y) * c.pitch;
        ASSERT_EQ(0, std::memcmp(got, want, static_cast<size_t>(c.width))) << "row " << y;
        // Only odd widths have the extra column. Its byte must equal the last real pixel of that
        // row.
        if (even != static_cast<uint32_t>(c.width)) EXPECT_EQ(want[c.width - 1], got[c.width]) << "row " << y;
      }
    }
    ZLTFlicClose(f);
  }
}

TEST(FlicOutput, ThirtyTwoBitFramesAreNotAFlic) {
  testkit::ScratchDir dir;
  mediakit::Messages::clear();
  CreateArgs a;
  a.true_colour = true;
  EXPECT_EQ(nullptr, outkit::create(dir.path("clip.flc"), a));
  EXPECT_EQ(std::vector<std::string>{"Unsupported output file type or color depth."},
            mediakit::Messages::of_kind(ZLT_MSG_ERROR));
  EXPECT_TRUE(outkit::list_dir(dir.path("")).empty());
}

}  // namespace
