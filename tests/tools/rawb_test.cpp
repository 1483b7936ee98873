// Raw frame files: what the writer puts down the reader gets back; damaged files fail with a reason.
#include <gtest/gtest.h>

#include "support/testkit.h"
#include "tools/vexil/rawb.h"
#include "tools/vexil/synth.h"

TEST(Rawb, WrittenFramesAndPalettesReadBack) {
  testkit::ScratchDir dir;
  std::string path = dir.path("a.rawb");
  uint8_t pal[768];
  for (int i = 0; i < 768; ++i) pal[i] = static_cast<uint8_t>(i * 7);
  // Each frame is 8 x 4 bytes: the first all 3s, the second all 9s.
  std::vector<uint8_t> f1(8 * 4, 3), f2(8 * 4, 9);
  {
    RawbWriter w;
    // The rate code is stored signed, and -40 must read back unchanged.
    ASSERT_TRUE(w.open(path, 8, 4, -40));
    ASSERT_TRUE(w.put_palette(pal));
    ASSERT_TRUE(w.put_frame(f1.data()));
    ASSERT_TRUE(w.put_frame(f2.data()));
    ASSERT_TRUE(w.finish());
  }
  RawbReader r;
  ASSERT_TRUE(r.open(path)) << r.error();
  EXPECT_EQ(r.header().frame_count, 2u);
  EXPECT_EQ(r.header().rate_code, -40);
  bool changed;
  ASSERT_TRUE(r.next(&changed));
  // The first frame, written after put_palette, reports changed. The second, with no new palette,
  // does not.
  EXPECT_TRUE(changed);
  EXPECT_EQ(r.pixels(), f1);
  EXPECT_EQ(r.palette()[767], pal[767]);
  ASSERT_TRUE(r.next(&changed));
  EXPECT_FALSE(changed);
  EXPECT_EQ(r.pixels(), f2);
  EXPECT_FALSE(r.next(&changed));
  // rewind starts again from the first frame, so the next read gives f1.
  ASSERT_TRUE(r.rewind());
  ASSERT_TRUE(r.next(&changed));
  EXPECT_EQ(r.pixels(), f1);
}

TEST(Rawb, AnyOtherTagKeepsThePreviousPixels) {
  testkit::ScratchDir dir;
  std::vector<uint8_t> bytes = {'R', 'A', 'W', 'B'};
  // The header fields here are frame count 2, width 4, height 4 and rate 100, as in the header
  // helper below. Tag 1 is then followed by 16 pixels of 5.
  for (uint32_t v : {2u, 4u, 4u, 100u, 1u}) testkit::put_u32(&bytes, v);
  bytes.insert(bytes.end(), 16, 5);
  // The second record is only a tag with no pixels, so the reader keeps the first frame's pixels.
  testkit::put_u32(&bytes, 7);  // keep
  ASSERT_TRUE(testkit::write_file(dir.path("k.rawb"), bytes));
  RawbReader r;
  ASSERT_TRUE(r.open(dir.path("k.rawb")));
  bool changed;
  ASSERT_TRUE(r.next(&changed));
  ASSERT_TRUE(r.next(&changed));
  EXPECT_EQ(r.pixels(), std::vector<uint8_t>(16, 5));
}

TEST(Rawb, DamagedFilesFailWithAReason) {
  testkit::ScratchDir dir;
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    bool opens;
  };
  auto header = [](uint32_t n, uint32_t w, uint32_t h) {
    std::vector<uint8_t> b = {'R', 'A', 'W', 'B'};
    // Every helper header uses rate 4000 after count, width and height.
    for (uint32_t v : {n, w, h, 4000u}) testkit::put_u32(&b, v);
    return b;
  };
  std::vector<uint8_t> cut = header(1, 4, 4);
  testkit::put_u32(&cut, 1);
  // Tag 1 promises 4 x 4 = 16 pixels, but only 10 follow.
  cut.insert(cut.end(), 10, 0);  // 16 pixels promised
  const Case cases[] = {
      {"bad magic", {'R', 'A', 'W', 'C', 0, 0, 0, 0}, false},
      {"short header", {'R', 'A', 'W', 'B', 1, 0}, false},
      {"zero width", header(1, 0, 4), false},
      {"huge height", header(1, 4, 1u << 20), false},
      {"no records", header(1, 4, 4), true},
      {"cut pixels", cut, true},
  };
  for (const Case& c : cases) {
    std::string path = dir.path("x.rawb");
    ASSERT_TRUE(testkit::write_file(path, c.bytes));
    RawbReader r;
    bool opened = r.open(path);
    EXPECT_EQ(opened, c.opens) << c.name;
    bool changed;
    if (opened) {
      EXPECT_FALSE(r.next(&changed)) << c.name;
    }
    // Every case leaves an error text, whether it fails at open or at the first next.
    EXPECT_FALSE(r.error().empty()) << c.name;
  }
}

TEST(Synth, SameArgumentsGiveTheSameFrames) {
  testkit::ScratchDir dir;
  for (SynthKind kind : {SYNTH_NOISE, SYNTH_ANIMATION, SYNTH_STILL}) {
    ASSERT_TRUE(synth_write_rawb(dir.path("a.rawb"), kind, 64, 48, 50, 4000, 7));
    ASSERT_TRUE(synth_write_rawb(dir.path("b.rawb"), kind, 64, 48, 50, 4000, 7));
    // Two writes with the same arguments must be byte-identical for all three kinds.
    EXPECT_EQ(testkit::read_file(dir.path("a.rawb")), testkit::read_file(dir.path("b.rawb")));
    RawbReader r;
    ASSERT_TRUE(r.open(dir.path("a.rawb")));
    int frames = 0;
    bool changed;
    while (r.next(&changed)) ++frames;
    EXPECT_EQ(frames, 50);
    EXPECT_TRUE(r.error().empty());
  }
}
