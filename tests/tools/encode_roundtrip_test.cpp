// Whole-movie round trips: raw frames encoded by the vexil encoder and decoded by the plain reference
// decoder must give back every frame and palette exactly (palettes at their stored 6-bit precision).
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <random>

#include "support/testkit.h"
#include "tools/reference_decoder.h"
#include "tools/roundtrip_frames.h"
#include "tools/vexil/commands.h"
#include "tools/vexil/encode_container.h"
#include "tools/vexil/encode_movie.h"
#include "tools/vexil/encode_palette.h"
#include "tools/vexil/rawb.h"
#include "tools/vexil/wav.h"

namespace {

using roundtrip::Frame;
using roundtrip::Generator;
using roundtrip::stored;
using roundtrip::write_rawb;

// With storable set, each entry is a 6-bit level already expanded, so it survives encoding
// exactly. Otherwise entries are any byte, and the comparison falls back on stored().
std::array<uint8_t, 768> random_palette(std::mt19937& rng, bool storable) {
  std::array<uint8_t, 768> p;
  for (uint8_t& v : p) v = storable ? EncodeLevel8(static_cast<uint8_t>(rng() % 64)) : static_cast<uint8_t>(rng());
  return p;
}

// Every pixel random, a fresh palette now and then: mostly full blocks.
std::vector<Frame> noise(uint32_t w, uint32_t h, uint32_t frames, std::mt19937& rng) {
  std::vector<Frame> out;
  // The first palette is not storable, which tests rounding on frame 0. The frames with f mod 3 ==
  // 2 switch to a fresh storable palette, so 5 frames carry palette records on frames 0 and 2.
  auto pal = random_palette(rng, false);
  for (uint32_t f = 0; f < frames; ++f) {
    // Each Frame holds the pixels, the palette and whether a palette record goes with it. Only
    // frame 0 starts with one.
    Frame fr{std::vector<uint8_t>(w * h), pal, f == 0};
    for (uint8_t& p : fr.pixels) p = static_cast<uint8_t>(rng() % 256);
    if (f % 3 == 2) {
      fr.palette = pal = random_palette(rng, true);
      fr.palette_record = true;
    }
    out.push_back(fr);
  }
  return out;
}

// Flat background with stripes, a few moving sprites (solid, two-coloured and patterned), palette
// edits (entries cycled, single entries set) and one palette record that changes nothing.
std::vector<Frame> sprites(uint32_t w, uint32_t h, uint32_t frames, std::mt19937& rng) {
  std::vector<Frame> out;
  auto pal = random_palette(rng, true);
  std::vector<uint8_t> bg(w * h);
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) bg[y * w + x] = static_cast<uint8_t>(y / 8 % 2 ? 17 : (x / 16) % 3);
  struct Sprite { int x, y, dx, dy, w, h, kind; uint8_t c; };
  std::vector<Sprite> sp;
  // Four sprites, each 3 to 22 wide and 3 to 16 high. Steps are -3..3 across and -2..2 down, the
  // kinds are 0, 1, 2, 0 and the colours are 100, 110, 120, 130. Kind 1 alternates c and c+1 in a
  // checkerboard; kind 2 uses nine colours whose pattern shifts with f.
  for (int i = 0; i < 4; ++i)
    sp.push_back({static_cast<int>(rng() % w), static_cast<int>(rng() % h), static_cast<int>(rng() % 7) - 3,
                  static_cast<int>(rng() % 5) - 2, 3 + static_cast<int>(rng() % 20), 3 + static_cast<int>(rng() % 14),
                  i % 3, static_cast<uint8_t>(100 + 10 * i)});
  for (uint32_t f = 0; f < frames; ++f) {
    Frame fr{bg, pal, f == 0};
    for (Sprite& s : sp) {
      for (int y = 0; y < s.h; ++y)
        for (int x = 0; x < s.w; ++x) {
          int px = s.x + x, py = s.y + y;
          // Pixels off the picture are clipped, so sprites can drift partly or wholly outside it.
          if (px < 0 || py < 0 || px >= static_cast<int>(w) || py >= static_cast<int>(h)) continue;
          uint8_t c = s.c;
          if (s.kind == 1) c = static_cast<uint8_t>((x + y) % 2 ? s.c : s.c + 1);
          if (s.kind == 2) c = static_cast<uint8_t>(s.c + (x * 3 + y * 5 + static_cast<int>(f)) % 9);
          fr.pixels[py * w + px] = c;
        }
      s.x += s.dx;
      s.y += s.dy;
      // A sprite reverses direction only once it has gone entirely past an edge, so it spends some
      // frames out of view before it comes back.
      if (s.x < -s.w || s.x > static_cast<int>(w)) s.dx = -s.dx;
      if (s.y < -s.h || s.y > static_cast<int>(h)) s.dy = -s.dy;
    }
    // Entries 100..139 are bytes 300..419. The memmove shifts entries 101..139 down by one (117
    // bytes), and the memcpy puts the old entry 100 into slot 139, which rotates the range left by
    // one.
    if (f % 4 == 1) {  // cycle entries 100..139 by one
      std::array<uint8_t, 768> next = pal;
      memmove(next.data() + 300, pal.data() + 303, 117);
      memcpy(next.data() + 417, pal.data() + 300, 3);
      pal = next;
      fr.palette_record = true;
    } else if (f % 4 == 3) {
      // Only one entry's first component is set, to a random byte, and a record is sent even if
      // the stored level ends up unchanged.
      pal[3 * (rng() % 256)] = static_cast<uint8_t>(rng());  // possibly not storable
      fr.palette_record = true;
    } else if (f == 2) {
      // A frame with f == 2 is neither 1 nor 3 mod 4, so it gets a record with an identical
      // palette. The check near the end requires that no palette chunk is emitted for it.
      fr.palette_record = true;  // same palette again
    }
    fr.palette = pal;
    out.push_back(fr);
  }
  return out;
}

// Pictures built from 2x2 cells and doubled rows, so that VXL4's compact full-block modes apply,
// with a part of the picture changing in every frame.
std::vector<Frame> doubled_cells(uint32_t w, uint32_t h, uint32_t frames, std::mt19937& rng) {
  std::vector<Frame> out;
  // Each 2x2 cell is either one colour, or two 2-high columns a and b, chosen by the parity of its
  // 4x4 block. After frame 0, a cell is redrawn only when rng() mod 3 is zero, about one time in
  // three.
  auto pal = random_palette(rng, true);
  std::vector<uint8_t> pic(w * h);
  for (uint32_t f = 0; f < frames; ++f) {
    for (uint32_t y = 0; y < h; y += 2)
      for (uint32_t x = 0; x < w; x += 2) {
        if (f > 0 && rng() % 3) continue;
        bool cell = (x / 4 + y / 4) % 2 == 0;  // alternate 2x2 cells and 1x2 columns per block
        uint8_t a = static_cast<uint8_t>(rng()), b = cell ? a : static_cast<uint8_t>(rng());
        pic[y * w + x] = a;
        pic[y * w + x + 1] = b;
        pic[(y + 1) * w + x] = a;
        pic[(y + 1) * w + x + 1] = b;
      }
    out.push_back({pic, pal, f == 0});
  }
  return out;
}

// Few colours, changes in random blocks: solid, mono, skip and full mixed at random.
std::vector<Frame> patches(uint32_t w, uint32_t h, uint32_t frames, std::mt19937& rng) {
  std::vector<Frame> out;
  // The blocks use colours 0..5, drawn from a set of 1 to 4 choices that may repeat. One choice
  // gives a solid block, so solid, mono and full blocks all appear. After frame 0, each block is
  // redrawn with probability 1/4, which leaves the rest skippable.
  auto pal = random_palette(rng, false);
  std::vector<uint8_t> pic(w * h, 0);
  for (uint32_t f = 0; f < frames; ++f) {
    for (uint32_t by = 0; by < h / 4; ++by)
      for (uint32_t bx = 0; bx < w / 4; ++bx) {
        if (f > 0 && rng() % 4) continue;
        int colours = 1 + rng() % 4;
        uint8_t set[4] = {static_cast<uint8_t>(rng() % 6), static_cast<uint8_t>(rng() % 6),
                          static_cast<uint8_t>(rng() % 6), static_cast<uint8_t>(rng() % 6)};
        for (int r = 0; r < 4; ++r)
          for (int c = 0; c < 4; ++c) pic[(4 * by + r) * w + 4 * bx + c] = set[rng() % colours];
      }
    out.push_back({pic, pal, f == 0});
  }
  return out;
}

// One round-trip setup: the picture generator, the frame size and count, and whether to encode as
// VXL4 and with a ring frame.
struct Case {
  const char* name;
  Generator gen;
  uint32_t w, h, frames;
  bool vxl4, ring;
};

TEST(EncodeRoundTrip, FramesAndPalettesComeBackExactly) {
  // The sizes range from a single 4x4 block up to 640x480, and include one block row 1024 wide and
  // one block column 1024 tall. Both VXL2 and VXL4 are covered, with and without a ring, and the
  // last case has a single frame.
  const Case cases[] = {
      {"noise 4x4", noise, 4, 4, 5, true, false},
      {"noise 4x4 ring", noise, 4, 4, 5, false, true},
      {"noise 36x20", noise, 36, 20, 6, true, true},
      {"sprites 64x48 vxl2", sprites, 64, 48, 24, false, false},
      {"sprites 64x48 vxl4 ring", sprites, 64, 48, 24, true, true},
      {"sprites 320x200", sprites, 320, 200, 10, true, true},
      {"sprites 640x480", sprites, 640, 480, 4, true, false},
      {"doubled 32x32 vxl4", doubled_cells, 32, 32, 8, true, true},
      {"doubled 32x32 vxl2", doubled_cells, 32, 32, 8, false, false},
      {"patches 1024x8", patches, 1024, 8, 12, true, true},
      {"patches 8x1024", patches, 8, 1024, 5, false, true},
      {"one frame", patches, 16, 16, 1, true, true},
  };
  testkit::ScratchDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case is reseeded, so its frames do not depend on the order of the cases.
    std::mt19937 rng(1234);
    std::vector<Frame> frames = c.gen(c.w, c.h, c.frames, rng);
    const std::string in = dir.path("in.rawb"), out = dir.path("out.vxl");
    // The rate code 6667 in 10-microsecond units is why the header's period is expected to be
    // -6667.
    ASSERT_TRUE(write_rawb(in, c.w, c.h, 6667, frames));
    EncodeOptions opt;
    opt.vxl4 = c.vxl4;
    opt.ring = c.ring;
    EncodeReport report;
    std::string error;
    ASSERT_TRUE(EncodeMovie(in, out, opt, &report, &error)) << error;
    std::vector<uint8_t> file = testkit::read_file(out);
    EXPECT_EQ(file.size(), report.file_bytes);

    refdec::Movie m;
    ASSERT_TRUE(refdec::Decode(file, &m, &error)) << error;
    EXPECT_EQ(m.vxl4, c.vxl4);
    EXPECT_EQ(m.width, c.w);
    EXPECT_EQ(m.height, c.h);
    EXPECT_EQ(m.frame_count, c.frames);
    EXPECT_EQ(m.flags, c.ring ? VEXIL_HEADER_RING : 0u);
    EXPECT_EQ(m.frame_period, -6667);
    // With a ring, the decoder gives one picture more than there are frames.
    ASSERT_EQ(m.pictures.size(), c.frames + (c.ring ? 1 : 0));
    // For every one of the four trees, the cells the decoder needs must fit in the size the header
    // declares.
    for (int k = 0; k < 4; ++k) EXPECT_LE(m.cells_needed[k], m.tree_size[k]) << "tree " << k;
    for (size_t i = 0; i < m.pictures.size(); ++i) {
      // The ring frame, at index frames, must bring back frame 0's picture and palette.
      const Frame& want = frames[i < c.frames ? i : 0];
      EXPECT_EQ(m.pictures[i], want.pixels) << "frame " << i;
      EXPECT_EQ(m.palettes[i], stored(want.palette)) << "frame " << i;
      EXPECT_EQ(m.sizes[i] % 4, 0u) << "frame " << i;
      // Every frame's size is a multiple of 4 bytes, and the decoder leaves fewer than 4 bytes
      // unread. With sizes in whole words, a frame holds at most padding beyond what the decoder
      // reads.
      EXPECT_LT(m.unread_bytes[i], 4u) << "frame " << i;
      // A palette chunk exactly where the stored palette changed (always on frame 0).
      bool changed = i == 0 || m.palettes[i] != m.palettes[i - 1];
      // Bit 0 of the frame type marks a palette chunk.
      EXPECT_EQ((m.types[i] & 1) != 0, changed) << "frame " << i;
    }
  }
}

// Frame 0 must not depend on what the decoder's buffer held before, whatever it held.
TEST(EncodeRoundTrip, FirstFrameIgnoresTheStartingBuffer) {
  testkit::ScratchDir dir;
  std::mt19937 rng(5);
  std::vector<Frame> frames = patches(16, 8, 3, rng);
  // Three frames of 16x8 patches, encoded with the default options.
  ASSERT_TRUE(write_rawb(dir.path("in.rawb"), 16, 8, 0, frames));
  std::string error;
  ASSERT_TRUE(EncodeMovie(dir.path("in.rawb"), dir.path("out.vxl"), EncodeOptions(), nullptr, &error)) << error;
  std::vector<uint8_t> file = testkit::read_file(dir.path("out.vxl"));
  // The decoder's buffer is prefilled with 0, 0xCD or 0xFF. Frame 0 has to decode the same each
  // time, so none of its blocks may take pixels from the buffer.
  for (int fill : {0, 0xCD, 0xFF}) {
    refdec::Movie m;
    ASSERT_TRUE(refdec::Decode(file, &m, &error, static_cast<uint8_t>(fill))) << error;
    EXPECT_EQ(m.pictures[0], frames[0].pixels) << fill;
  }
}

// Judging by the cases: a positive rawb code counts 10-microsecond units and goes into the header
// negated; a negative code counts milliseconds and goes in as a positive number; 0 stays 0. An
// overriding period replaces the rawb's, even when it is 0, and the display flags pass straight
// into the header flags.
TEST(EncodeMovie, HeaderRateAndDisplayFlags) {
  struct Case {
    int32_t rawb_code;
    bool override_period;
    int32_t period;
    uint32_t display;
    int32_t want_period;
  } cases[] = {
      {4000, false, 0, 0, -4000},  // 10-microsecond units
      {-40, false, 0, VEXIL_HEADER_INTERLACE, 40},  // milliseconds
      {0, false, 0, VEXIL_HEADER_DOUBLE, 0},
      {-40, true, -6666, 0, -6666},
      {4000, true, 0, 0, 0},
  };
  testkit::ScratchDir dir;
  std::mt19937 rng(9);
  std::vector<Frame> frames = patches(8, 8, 2, rng);
  for (const Case& c : cases) {
    ASSERT_TRUE(write_rawb(dir.path("in.rawb"), 8, 8, c.rawb_code, frames));
    EncodeOptions opt;
    opt.override_period = c.override_period;
    opt.frame_period = c.period;
    opt.display_flags = c.display;
    std::string error;
    ASSERT_TRUE(EncodeMovie(dir.path("in.rawb"), dir.path("out.vxl"), opt, nullptr, &error)) << error;
    refdec::Movie m;
    ASSERT_TRUE(refdec::Decode(testkit::read_file(dir.path("out.vxl")), &m, &error)) << error;
    EXPECT_EQ(m.frame_period, c.want_period) << c.rawb_code;
    EXPECT_EQ(m.flags, c.display) << c.rawb_code;
  }
}

TEST(EncodePeriod, Conversions) {
  // p starts at 1 so that each successful call must overwrite it. 25 frames per second is 40 ms,
  // which is 4000 units of 10 microseconds, stored as -4000. Rates of -1 and 100001 are refused,
  // as is INT32_MIN as a rawb code, a value whose negation has no int32_t value.
  int32_t p = 1;
  EXPECT_TRUE(EncodePeriodFromRate(25, &p));
  EXPECT_EQ(p, -4000);
  EXPECT_TRUE(EncodePeriodFromRate(0, &p));
  EXPECT_EQ(p, 0);
  EXPECT_FALSE(EncodePeriodFromRate(-1, &p));
  EXPECT_FALSE(EncodePeriodFromRate(100001, &p));
  EXPECT_FALSE(EncodePeriodFromRawb(INT32_MIN, &p));
}

// Inputs the encoder must refuse: a one-line reason, and no output left behind.
TEST(EncodeMovie, RefusesBadInputAndLeavesNoOutput) {
  // Every refusal must give a one-line reason containing the expected words and leave out.vxl
  // empty or absent.
  testkit::ScratchDir dir;
  std::mt19937 rng(3);
  const std::string in = dir.path("in.rawb"), out = dir.path("out.vxl");
  struct Case {
    const char* name;
    std::function<void()> make;
    const char* reason;
  } cases[] = {
      {"width 6", [&] { ASSERT_TRUE(write_rawb(in, 6, 4, 0, {{std::vector<uint8_t>(24), {}, true}})); },
       "multiple of 4"},
      {"height 2", [&] { ASSERT_TRUE(write_rawb(in, 4, 2, 0, {{std::vector<uint8_t>(8), {}, true}})); },
       "multiple of 4"},
      {"no frames", [&] { ASSERT_TRUE(write_rawb(in, 4, 4, 0, {})); }, "no frames"},
      {"missing", [&] { testkit::write_file(in, {'X'}); }, "raw frame file"},
      {"cut short",
       [&] {
         // Removes the last 10 bytes of a valid three-frame file, so the last frame is incomplete.
         ASSERT_TRUE(write_rawb(in, 8, 8, 0, patches(8, 8, 3, rng)));
         std::vector<uint8_t> bytes = testkit::read_file(in);
         bytes.resize(bytes.size() - 10);
         testkit::write_file(in, bytes);
       },
       "cut short"},
  };
  for (const Case& c : cases) {
    c.make();
    std::string error;
    EXPECT_FALSE(EncodeMovie(in, out, EncodeOptions(), nullptr, &error)) << c.name;
    EXPECT_NE(error.find(c.reason), std::string::npos) << c.name << ": " << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << c.name;
    EXPECT_TRUE(testkit::read_file(out).empty()) << c.name;
  }
}

// An output that is one of the inputs (by identity, whatever the spelling) is refused before anything
// is written: the input survives byte for byte.
TEST(EncodeMovie, RefusesToWriteOverItsInputs) {
  // An 8000 Hz mono 8-bit sound of 2400 bytes at the unsigned midpoint 0x80 (0.3 s of silence) is
  // the second input the output must not overwrite.
  testkit::ScratchDir dir;
  std::mt19937 rng(4);
  const std::string in = dir.path("in.rawb"), wav = dir.path("s.wav");
  ASSERT_TRUE(write_rawb(in, 8, 8, 4000, patches(8, 8, 3, rng)));
  WavSound sound;
  sound.rate = 8000;
  sound.channels = 1;
  sound.bits = 8;
  sound.pcm.assign(2400, 0x80);
  std::string error;
  ASSERT_TRUE(WavWrite(wav, sound, &error)) << error;
  const std::vector<uint8_t> in_bytes = testkit::read_file(in), wav_bytes = testkit::read_file(wav);
  EncodeOptions opt;
  opt.sound = {wav};
  // The output path is the rawb itself, the rawb spelled again through ".", or the sound file.
  // Each is refused, and both inputs are then checked byte for byte.
  for (const std::string& out : {in, dir.path(".") + "/in.rawb", wav}) {
    EXPECT_FALSE(EncodeMovie(in, out, opt, nullptr, &error)) << out;
    EXPECT_NE(error.find("are the same file"), std::string::npos) << error;
    EXPECT_EQ(testkit::read_file(in), in_bytes) << out;
    EXPECT_EQ(testkit::read_file(wav), wav_bytes) << out;
  }
  // The same options with a distinct output succeed, so the refusals came from the path identity
  // alone.
  EXPECT_TRUE(EncodeMovie(in, dir.path("out.vxl"), opt, nullptr, &error)) << error;
}

// The exit code is 0 for success, 2 for bad switches or argument counts, and 1 for a missing
// input. The expected header flags are 1 for --ring, 2 for --interlace and 4 for --double. --rate
// 25 gives -4000, while the rawb's code 0 leaves the period at 0.
TEST(VexilEncodeMain, SwitchesAndExitCodes) {
  testkit::ScratchDir dir;
  std::mt19937 rng(11);
  const std::string in = dir.path("in.rawb"), out = dir.path("out.vxl");
  ASSERT_TRUE(write_rawb(in, 8, 8, 0, patches(8, 8, 2, rng)));
  struct Case {
    std::vector<std::string> args;
    int code;
    const char* magic;   // expected magic when the encode succeeds
    uint32_t flags;
    int32_t period;
  } cases[] = {
      {{in, out}, 0, "VXL4", 0, 0},
      {{"--vxl2", in, out, "--ring"}, 0, "VXL2", 1, 0},
      {{in, out, "--double", "--rate", "25"}, 0, "VXL4", 4, -4000},
      {{in, out, "--interlace"}, 0, "VXL4", 2, 0},
      {{in, out, "--vxl2", "--vxl4"}, 2, nullptr, 0, 0},
      {{in, out, "--interlace", "--double"}, 2, nullptr, 0, 0},
      {{in, out, "--rate"}, 2, nullptr, 0, 0},
      {{in, out, "--rate", "x"}, 2, nullptr, 0, 0},
      {{in, out, "--bogus"}, 2, nullptr, 0, 0},
      {{in}, 2, nullptr, 0, 0},
      {{in, out, "extra"}, 2, nullptr, 0, 0},
      {{dir.path("none.rawb"), out}, 1, nullptr, 0, 0},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"encode"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(&a[0]);
    // The output is removed before each run so that a file left by an earlier case cannot pass for
    // this one's.
    std::remove(out.c_str());
    EXPECT_EQ(vexil_encode_main(static_cast<int>(argv.size()), argv.data()), c.code) << args.size();
    if (!c.magic) continue;
    refdec::Movie m;
    std::string error;
    ASSERT_TRUE(refdec::Decode(testkit::read_file(out), &m, &error)) << error;
    // The fourth character of the expected magic says whether the movie must decode as VXL4.
    EXPECT_EQ(m.vxl4, c.magic[3] == '4');
    EXPECT_EQ(m.flags, c.flags);
    EXPECT_EQ(m.frame_period, c.period);
  }
}

}  // namespace
