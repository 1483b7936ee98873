// VexilSetOutputBuffer: pictures that do not fit are refused, bindings are reused or replaced with
// their colour table and change map kept, and their memory is accounted.
#include <gtest/gtest.h>

#include <vector>

#include "frame_walk.h"
#include "runtime/output.h"
#include "runtime/vexil.h"

namespace {

using framewalk::tree_of;

struct Bound {
  std::vector<uint8_t> file;
  VexilMovie* m = nullptr;
  ~Bound() { VexilClose(m); }
  // A 16 x 8 movie whose one frame is solid colour 1, opened with the given display flags.
  void open(uint32_t open_flags = 0) {
    framewalk::HandMovie hm;
    hm.width = 16;
    hm.height = 8;
    hm.trees[3] = tree_of({3 | 63 << 2 | 1 << 8});
    hm.frames = {{}};
    file = framewalk::build_file(hm);
    m = VexilOpenMemory(file.data(), static_cast<uint32_t>(file.size()), open_flags, 0xFFFFFFFFu);
    ASSERT_NE(m, nullptr);
  }
};

TEST(OutputBuffer, RefusesPicturesThatDoNotFit) {
  struct Case {
    const char* name;
    uint32_t open_flags;
    int left, top, pitch, rows;
    uint32_t mode;
    int32_t want;
  } cases[] = {
      {"exact fit", 0, 0, 0, 16, 8, 0, 1},
      {"exact fit at an offset", 0, 4, 2, 20, 10, 0, 1},
      {"16-bit exact fit", 0, 1, 0, 34, 8, VEXIL_OUTPUT_565, 1},
      {"bottom-up exact fit", 0, 0, 3, 16, 11, VEXIL_OUTPUT_BOTTOM_UP, 1},
      {"pitch one byte short", 0, 0, 0, 15, 8, 0, 0},
      {"pitch short at an offset", 0, 1, 0, 16, 8, 0, 0},
      {"16-bit pitch short", 0, 0, 0, 31, 8, VEXIL_OUTPUT_555, 0},
      {"one row short", 0, 0, 1, 16, 8, 0, 0},
      {"doubled display needs twice the rows", VEXIL_Y_DOUBLE, 0, 0, 16, 15, 0, 0},
      {"interlaced display fits", VEXIL_Y_INTERLACE, 0, 0, 16, 16, 0, 1},
      {"negative left", 0, -1, 0, 32, 8, 0, 0},
      {"negative top", 0, 0, -1, 16, 16, VEXIL_OUTPUT_BOTTOM_UP, 0},
      {"negative pitch", 0, 0, 0, -16, 8, 0, 0},
      {"undefined format", 0, 0, 0, 64, 8, 0x40000000u, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bound b;
    b.open(c.open_flags);
    std::vector<uint8_t> earlier(16 * 16);
    ASSERT_EQ(VexilSetOutputBuffer(b.m, 0, 0, 16, 16, earlier.data(), 0), 1);
    std::vector<uint8_t> buf(64 * 64);
    EXPECT_EQ(VexilSetOutputBuffer(b.m, c.left, c.top, c.pitch, c.rows, buf.data(), c.mode), c.want);
    if (c.want) continue;
    // A refused call leaves nothing bound: decoding writes nowhere, not even into the earlier buffer.
    EXPECT_EQ(b.m->output, nullptr);
    framewalk::Walker walk(b.m);
    ASSERT_TRUE(walk.prepare_next());
    ASSERT_TRUE(walk.decode());
    EXPECT_EQ(earlier, std::vector<uint8_t>(16 * 16, 0));
  }
}

TEST(OutputBuffer, ReleaseAndAccounting) {
  Bound b;
  b.open();
  const uint32_t before = b.m->memory_used;
  std::vector<uint8_t> buf(16 * 8);
  ASSERT_EQ(VexilSetOutputBuffer(b.m, 0, 0, 16, 8, buf.data(), 0), 1);
  EXPECT_EQ(b.m->memory_used, before + b.m->output_size);
  EXPECT_GE(b.m->memory_peak, b.m->memory_used);
  EXPECT_EQ(VexilSetOutputBuffer(b.m, 0, 0, 0, 0, nullptr, 0), 1);
  EXPECT_EQ(b.m->output, nullptr);
  EXPECT_EQ(b.m->memory_used, before);
  EXPECT_EQ(VexilSetOutputBuffer(nullptr, 0, 0, 16, 8, buf.data(), 0), 0);
}

TEST(OutputBuffer, ReuseKeepsChangeMapAndColourTable) {
  Bound b;
  b.open();
  std::vector<uint16_t> wide(16 * 8);
  ASSERT_EQ(VexilSetOutputBuffer(b.m, 0, 0, 32, 8, wide.data(), VEXIL_OUTPUT_565), 1);
  b.m->palette[3] = 255;  // colour 1 red
  b.m->remap_pending = 1;
  framewalk::Walker walk(b.m);
  ASSERT_TRUE(walk.prepare_next());
  ASSERT_TRUE(walk.decode());
  EXPECT_EQ(wide[0], 0xF800);
  EXPECT_EQ(b.m->remap_pending, 1u);  // never cleared: every 16-bit decode rebuilds the table
  void* binding = b.m->output;
  const uint32_t used = b.m->memory_used;

  // A smaller (8-bit) binding fits in the 16-bit one: reused, map and table kept.
  std::vector<uint8_t> narrow(20 * 10, 0xEE);
  ASSERT_EQ(VexilSetOutputBuffer(b.m, 2, 1, 20, 10, narrow.data(), VEXIL_OUTPUT_BOTTOM_UP), 1);
  EXPECT_EQ(b.m->output, binding);
  EXPECT_EQ(b.m->memory_used, used);
  EXPECT_EQ(b.m->output_left, 2);
  EXPECT_EQ(b.m->output_top, 1);
  VexilOutput* out = static_cast<VexilOutput*>(b.m->output);
  EXPECT_EQ(out->map[0], 1);
  ASSERT_NE(b.m->colour_table, nullptr);
  EXPECT_EQ(b.m->colour_table[1], 0xF800);
  // Bottom-up: the top stored row lands in row buffer_height - top - 1.
  ASSERT_TRUE(walk.decode());
  EXPECT_EQ(narrow[8 * 20 + 2], 1);
  EXPECT_EQ(narrow[8 * 20 + 1], 0xEE);
  EXPECT_EQ(narrow[9 * 20 + 2], 0xEE);
  EXPECT_EQ(narrow[1 * 20 + 2], 1);
  EXPECT_EQ(narrow[0 * 20 + 2], 0xEE);
}

TEST(OutputBuffer, GrowingToSixteenBitsAddsTheColourTable) {
  Bound b;
  b.open();
  std::vector<uint8_t> narrow(16 * 8);
  ASSERT_EQ(VexilSetOutputBuffer(b.m, 0, 0, 16, 8, narrow.data(), 0), 1);
  EXPECT_EQ(b.m->colour_table, nullptr);
  const uint32_t small = b.m->output_size;
  std::vector<uint16_t> wide(16 * 8);
  ASSERT_EQ(VexilSetOutputBuffer(b.m, 0, 0, 32, 8, wide.data(), VEXIL_OUTPUT_555), 1);
  ASSERT_NE(b.m->colour_table, nullptr);
  EXPECT_EQ(b.m->output_size, small + 512);
  // No palette applied yet: the table stays black.
  b.m->palette[3] = 255;
  framewalk::Walker walk(b.m);
  ASSERT_TRUE(walk.prepare_next());
  ASSERT_TRUE(walk.decode());
  EXPECT_EQ(wide[0], 0);
  b.m->remap_pending = 1;
  ASSERT_TRUE(walk.decode());
  EXPECT_EQ(wide[0], 0x7C00);
}

}  // namespace
