// Changed rectangles: strips cut from the change map, the 5/4 area rule, the bounding mode, buffer
// coordinates, the queue of four with merging, and the empty rectangle of palette-only frames.
#include <gtest/gtest.h>

#include <vector>

#include "frame_walk.h"
#include "runtime/output.h"
#include "runtime/vexil.h"

// Found by argument-dependent lookup: VexilRect lives in the global namespace.
static bool operator==(const VexilRect& a, const VexilRect& b) {
  return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h;
}
static std::ostream& operator<<(std::ostream& os, const VexilRect& r) {
  return os << "(" << r.x << "," << r.y << " " << r.w << "x" << r.h << ")";
}

namespace {

using framewalk::tree_of;


// A movie of the given size, bound to a buffer at (left, top), with the iterator armed and the change
// map set to the given marked groups.
struct MapCase {
  std::vector<uint8_t> file, buf;
  VexilMovie* m = nullptr;
  ~MapCase() { VexilClose(m); }
  void setup(uint32_t w, uint32_t h, uint32_t open_flags, int left, int top, const std::vector<int>& groups,
             bool palette = false) {
    framewalk::HandMovie hm;
    hm.width = w;
    hm.height = h;
    hm.trees[3] = tree_of({2});
    hm.frames = {{}};
    file = framewalk::build_file(hm);
    m = VexilOpenMemory(file.data(), static_cast<uint32_t>(file.size()), open_flags, 0xFFFFFFFFu);
    ASSERT_NE(m, nullptr);
    const int pitch = left + static_cast<int>(w), rows = top + static_cast<int>(m->height);
    buf.assign(static_cast<size_t>(pitch) * rows, 0);
    ASSERT_EQ(VexilSetOutputBuffer(m, left, top, pitch, rows, buf.data(), 0), 1);
    VexilOutput* out = static_cast<VexilOutput*>(m->output);
    out->any_written = !groups.empty();
    m->palette_changed = palette;
    changed_rects_arm(m);
    for (int g : groups) out->map[g] = 1;
  }
  std::vector<VexilRect> all(int32_t mode) {
    std::vector<VexilRect> out;
    while (VexilNextChangedRect(m, mode) && out.size() < 100)
      out.push_back({m->changed_x, m->changed_y, m->changed_w, m->changed_h});
    return out;
  }
};

TEST(ChangedRects, Tables) {
  struct Case {
    const char* name;
    uint32_t w, h, open_flags;
    int left, top;
    int32_t mode;
    std::vector<int> groups;
    std::vector<VexilRect> want;
  } cases[] = {
      {"nothing", 320, 200, 0, 0, 0, 0, {}, {}},
      {"bounds of two groups", 320, 200, 0, 0, 0, 1, {0, 7}, {{0, 0, 192, 8}}},
      {"area rule splits", 320, 200, 0, 0, 0, 0, {0, 7}, {{0, 0, 64, 4}, {128, 4, 64, 4}}},
      {"full rows make one rectangle", 320, 200, 0, 0, 0, 0, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, {{0, 0, 320, 8}}},
      {"stacked strips grow", 320, 200, 0, 0, 0, 0, {0, 5}, {{0, 0, 64, 8}}},
      {"queue joins touching rectangles", 320, 200, 0, 0, 0, 0, {0, 2, 5}, {{0, 0, 64, 8}, {128, 0, 64, 4}}},
      {"side by side within 5/4", 320, 200, 0, 0, 0, 0, {0, 1}, {{0, 0, 128, 4}}},
      {"wrapped group, bounds", 72, 16, 0, 0, 0, 1, {1}, {{0, 0, 72, 8}}},
      {"wrapped group, split", 72, 16, 0, 0, 0, 0, {1}, {{64, 0, 8, 4}, {0, 4, 56, 4}}},
      {"doubled rows", 320, 200, VEXIL_Y_DOUBLE, 0, 0, 0, {7}, {{128, 8, 64, 8}}},
      {"interlaced rows", 320, 200, VEXIL_Y_INTERLACE, 0, 0, 1, {0, 5}, {{0, 0, 64, 16}}},
      {"offset, edges on multiples of 8", 320, 200, 0, 3, 5, 0, {1}, {{64, 5, 72, 4}}},
      {"offset, left edge kept at the frame", 320, 200, 0, 3, 5, 0, {0}, {{3, 5, 64, 4}}},
      {"offset, width not rounded past the frame", 320, 200, 0, 3, 5, 0, {4}, {{256, 5, 67, 4}}},
      {"more than four rectangles", 320, 200, 0, 0, 0, 0, {0, 2, 10, 12, 20, 22},
       {{0, 0, 64, 4}, {128, 0, 64, 4}, {0, 8, 64, 4}, {128, 8, 64, 4}, {0, 16, 64, 4}, {128, 16, 64, 4}}},
      {"last partial group", 36, 4, 0, 0, 0, 0, {0}, {{0, 0, 36, 4}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MapCase t;
    t.setup(c.w, c.h, c.open_flags, c.left, c.top, c.groups);
    EXPECT_EQ(t.all(c.mode), c.want);
  }
}

TEST(ChangedRects, PaletteOnlyFrameGivesOneEmptyRectangle) {
  for (bool palette : {false, true}) {
    MapCase t;
    t.setup(64, 64, 0, 8, 8, {}, palette);
    std::vector<VexilRect> want;
    if (palette) want.push_back({0, 0, 0, 0});
    EXPECT_EQ(t.all(0), want) << palette;
  }
}

TEST(ChangedRects, ModeTwoComputesNothingWhileArmed) {
  MapCase t;
  t.setup(320, 200, 0, 0, 0, {0, 7});
  EXPECT_EQ(VexilNextChangedRect(t.m, 2), 0);
  EXPECT_EQ(t.all(0), (std::vector<VexilRect>{{0, 0, 64, 4}, {128, 4, 64, 4}}));
  EXPECT_EQ(VexilNextChangedRect(t.m, 0), 0);
}

TEST(ChangedRects, QueuedRectanglesOutliveTheScan) {
  MapCase t;
  t.setup(320, 200, 0, 0, 0, {0, 2, 10, 12, 20, 22});
  ASSERT_EQ(VexilNextChangedRect(t.m, 0), 1);  // scans until four are queued
  std::vector<VexilRect> rest = t.all(0);       // the scan ends; what is queued still comes out
  EXPECT_EQ(rest.size(), 5u);
  // The next arm starts afresh.
  changed_rects_arm(t.m);
  static_cast<VexilOutput*>(t.m->output)->map[3] = 0;
  EXPECT_EQ(t.all(1).size(), 1u);
}

// After a real decode: skipped groups give no rectangle, written ones do.
TEST(ChangedRects, FollowTheDecodedChangeMap) {
  framewalk::HandMovie hm;
  hm.width = 320;
  hm.height = 16;  // 320 blocks, 20 groups
  const int skip128 = 2 | 59 << 2, solid = 3 | 0 << 2 | 5 << 8, skip_rest = 2 | 63 << 2;
  hm.trees[3] = tree_of({skip128, solid, skip_rest});
  treetest::BitWriter bw;
  bw.code(framewalk::code_of(hm.trees[3], skip128));
  bw.code(framewalk::code_of(hm.trees[3], solid));
  bw.code(framewalk::code_of(hm.trees[3], skip_rest));
  hm.frames = {bw.bytes};
  std::vector<uint8_t> file = framewalk::build_file(hm);
  VexilMovie* m = VexilOpenMemory(file.data(), static_cast<uint32_t>(file.size()), 0, 0xFFFFFFFFu);
  ASSERT_NE(m, nullptr);
  std::vector<uint8_t> buf(320 * 16, 0);
  // Stale marks from an earlier frame must be overwritten.
  ASSERT_EQ(VexilSetOutputBuffer(m, 0, 0, 320, 16, buf.data(), 0), 1);
  memset(static_cast<VexilOutput*>(m->output)->map, 1, 20);
  framewalk::Walker walk(m);
  ASSERT_TRUE(walk.prepare_next());
  ASSERT_TRUE(walk.decode());
  ASSERT_EQ(VexilNextChangedRect(m, 0), 1);
  // Block 128 is row 1, column 48: group 8 covers blocks 128..143, x 192..255 of row 1.
  EXPECT_EQ((VexilRect{m->changed_x, m->changed_y, m->changed_w, m->changed_h}), (VexilRect{192, 4, 64, 4}));
  EXPECT_EQ(VexilNextChangedRect(m, 0), 0);
  VexilClose(m);
}

}  // namespace
