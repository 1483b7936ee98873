// End-to-end round trips through the real runtime: raw frames encoded by the vexil encoder, decoded by
// "vexil decode" (the runtime's stepping and block decoder) and by looping the runtime directly, must give
// back every frame and palette (palettes at their stored 6-bit precision) and agree with the reference
// decoder, also across the loop and through the ring frame.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <random>

#include "platform/byteorder.h"
#include "runtime/movie.h"
#include "runtime/vexil.h"
#include "support/testkit.h"
#include "tools/reference_decoder.h"
#include "tools/roundtrip_frames.h"
#include "tools/vexil/commands.h"
#include "tools/vexil/decode_movie.h"
#include "tools/vexil/encode_container.h"
#include "tools/vexil/encode_movie.h"
#include "tools/vexil/encode_palette.h"
#include "tools/vexil/rawb.h"

namespace {

using roundtrip::Frame;
using roundtrip::Generator;
using roundtrip::stored;
using roundtrip::write_rawb;

std::array<uint8_t, 768> random_palette(std::mt19937& rng) {
  std::array<uint8_t, 768> p;
  for (uint8_t& v : p) v = static_cast<uint8_t>(rng());  // mostly not storable: the encoder rounds
  return p;
}

// Every pixel random in every frame (full blocks everywhere); a new palette every third frame. Pixels
// take 251 values so that even a large frame holds fewer pixel pairs than one code tree can take.
std::vector<Frame> noise(uint32_t w, uint32_t h, uint32_t frames, std::mt19937& rng) {
  std::vector<Frame> out;
  auto pal = random_palette(rng);
  for (uint32_t f = 0; f < frames; ++f) {
    Frame fr{std::vector<uint8_t>(size_t(w) * h), pal, f == 0};
    for (uint8_t& p : fr.pixels) p = static_cast<uint8_t>(rng() % 251);
    if (f % 3 == 2) {
      fr.palette = pal = random_palette(rng);
      fr.palette_record = true;
    }
    out.push_back(fr);
  }
  return out;
}

// Moving sprites (solid, checked, patterned) over a striped background; palette entries cycled, single
// levels changed by less than one stored step (no stored change), and a record repeating the palette.
std::vector<Frame> sprites(uint32_t w, uint32_t h, uint32_t frames, std::mt19937& rng) {
  std::vector<Frame> out;
  auto pal = random_palette(rng);
  std::vector<uint8_t> bg(size_t(w) * h);
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) bg[y * w + x] = static_cast<uint8_t>(y / 8 % 2 ? 17 : (x / 16) % 3);
  struct Sprite { int x, y, dx, dy, w, h, kind; uint8_t c; };
  std::vector<Sprite> sp;
  for (int i = 0; i < 5; ++i)
    sp.push_back({int(rng() % w), int(rng() % h), int(rng() % 9) - 4, int(rng() % 7) - 3,
                  2 + int(rng() % (w / 2 + 1)), 2 + int(rng() % (h / 2 + 1)), i % 3, uint8_t(90 + 20 * i)});
  for (uint32_t f = 0; f < frames; ++f) {
    Frame fr{bg, pal, f == 0};
    for (Sprite& s : sp) {
      for (int y = 0; y < s.h; ++y)
        for (int x = 0; x < s.w; ++x) {
          int px = s.x + x, py = s.y + y;
          if (px < 0 || py < 0 || px >= int(w) || py >= int(h)) continue;
          uint8_t c = s.c;
          if (s.kind == 1) c = uint8_t((x + y) % 2 ? s.c : s.c + 1);
          if (s.kind == 2) c = uint8_t(s.c + (x * 3 + y * 5 + int(f)) % 11);
          fr.pixels[size_t(py) * w + px] = c;
        }
      s.x += s.dx;
      s.y += s.dy;
      if (s.x < -s.w || s.x > int(w)) s.dx = -s.dx;
      if (s.y < -s.h || s.y > int(h)) s.dy = -s.dy;
    }
    if (f % 5 == 1) {  // cycle entries 90..179 by one
      std::array<uint8_t, 768> next = pal;
      memmove(next.data() + 270, pal.data() + 273, 267);
      memcpy(next.data() + 537, pal.data() + 270, 3);
      pal = next;
      fr.palette_record = true;
    } else if (f % 5 == 3) {
      uint8_t& v = pal[rng() % 768];
      v = static_cast<uint8_t>(v ^ 1);  // at most a rounding difference
      fr.palette_record = true;
    } else if (f == 2) {
      fr.palette_record = true;  // the same palette again
    }
    fr.palette = pal;
    out.push_back(fr);
  }
  return out;
}

// One picture that never changes, with a single palette record.
std::vector<Frame> still(uint32_t w, uint32_t h, uint32_t frames, std::mt19937& rng) {
  auto pal = random_palette(rng);
  std::vector<uint8_t> pic(size_t(w) * h);
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) pic[y * w + x] = static_cast<uint8_t>((x / 4 * 7 + y / 4 * 13) % 23 + (x % 3));
  std::vector<Frame> out;
  for (uint32_t f = 0; f < frames; ++f) out.push_back({pic, pal, f == 0});
  return out;
}

// Random blocks of one to four colours, some blocks changing per frame: solid, two-colour, skip and
// full blocks mixed; a few palette records that change one entry.
std::vector<Frame> patches(uint32_t w, uint32_t h, uint32_t frames, std::mt19937& rng) {
  std::vector<Frame> out;
  auto pal = random_palette(rng);
  std::vector<uint8_t> pic(size_t(w) * h, 0);
  for (uint32_t f = 0; f < frames; ++f) {
    for (uint32_t by = 0; by < h / 4; ++by)
      for (uint32_t bx = 0; bx < w / 4; ++bx) {
        if (f > 0 && rng() % 3) continue;
        int colours = 1 + rng() % 4;
        uint8_t set[4] = {uint8_t(rng() % 8), uint8_t(rng() % 8), uint8_t(rng()), uint8_t(rng())};
        for (int r = 0; r < 4; ++r)
          for (int c = 0; c < 4; ++c) pic[(4 * by + r) * w + 4 * bx + c] = set[rng() % colours];
      }
    Frame fr{pic, pal, f == 0};
    if (f % 4 == 3) {
      pal[3 * (rng() % 8)] = static_cast<uint8_t>(rng());
      fr.palette = pal;
      fr.palette_record = true;
    }
    out.push_back(fr);
  }
  return out;
}

// Index of the stored frame shown at loop step s (0-based) of a movie of n frames: without a ring frame
// 0, 1, ..., n-1, 0, 1, ...; with one 0, 1, ..., n-1, ring (index n), 1, ..., n-1, ring, 1, ...
uint32_t frame_at_step(uint32_t s, uint32_t n, bool ring) {
  if (!ring) return s % n;
  return s == 0 ? 0 : (s - 1) % n + 1;
}

struct Case {
  const char* name;
  Generator gen;
  uint32_t w, h, frames;
  bool vxl4, ring;
  uint32_t display;  // VEXIL_HEADER_INTERLACE, VEXIL_HEADER_DOUBLE or 0
  bool preload;
};

const Case kCases[] = {
    {"noise 4x4 vxl4", noise, 4, 4, 7, true, false, 0, false},
    {"noise 4x4 vxl2 ring", noise, 4, 4, 7, false, true, 0, true},
    {"noise 68x36 ring", noise, 68, 36, 6, true, true, 0, false},
    {"noise 1024x768", noise, 1024, 768, 2, true, false, 0, false},
    {"sprites 64x48 vxl2", sprites, 64, 48, 23, false, false, 0, false},
    {"sprites 64x48 vxl4 ring preload", sprites, 64, 48, 23, true, true, 0, true},
    {"sprites 320x200 ring", sprites, 320, 200, 12, true, true, 0, false},
    {"sprites 160x120 double", sprites, 160, 120, 9, true, false, VEXIL_HEADER_DOUBLE, false},
    {"sprites 160x120 interlace vxl2 ring", sprites, 160, 120, 9, false, true, VEXIL_HEADER_INTERLACE, true},
    {"sprites 1024x768 vxl2", sprites, 1024, 768, 3, false, true, 0, false},
    {"still 64x64", still, 64, 64, 10, true, false, 0, false},
    {"still 640x480 ring preload", still, 640, 480, 4, false, true, 0, true},
    {"patches 1024x8 ring", patches, 1024, 8, 13, true, true, 0, false},
    {"patches 8x1024 vxl2", patches, 8, 1024, 6, false, false, 0, true},
    {"patches 32x32 double vxl2", patches, 32, 32, 8, false, false, VEXIL_HEADER_DOUBLE, true},
    {"one frame ring", patches, 16, 16, 1, true, true, 0, false},
    {"one frame", noise, 8, 4, 1, false, false, VEXIL_HEADER_INTERLACE, false},
};

// One encoded case: the input frames, the movie file and its reference decoding.
struct Encoded {
  std::vector<Frame> frames;
  std::string movie_path;
  refdec::Movie ref;
  bool ref_ok = false;
};

void encode_case(const Case& c, const testkit::ScratchDir& dir, Encoded* e) {
  std::mt19937 rng(77);
  e->frames = c.gen(c.w, c.h, c.frames, rng);
  const std::string in = dir.path("in.rawb");
  e->movie_path = dir.path("movie.vxl");
  ASSERT_TRUE(write_rawb(in, c.w, c.h, 4000, e->frames));
  EncodeOptions opt;
  opt.vxl4 = c.vxl4;
  opt.ring = c.ring;
  opt.display_flags = c.display;
  std::string error;
  ASSERT_TRUE(EncodeMovie(in, e->movie_path, opt, nullptr, &error)) << error;
  e->ref_ok = refdec::Decode(testkit::read_file(e->movie_path), &e->ref, &error);
  ASSERT_TRUE(e->ref_ok) << error;
  ASSERT_EQ(e->ref.pictures.size(), c.frames + (c.ring ? 1u : 0u));
}

TEST(RuntimeRoundTrip, DecodeGivesBackTheInputFramesAndPalettes) {
  testkit::ScratchDir dir;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Encoded e;
    encode_case(c, dir, &e);
    if (HasFatalFailure()) return;

    const std::string out = dir.path("out.rawb");
    DecodeOptions opt;
    opt.preload = c.preload;
    DecodeReport report;
    std::string error;
    ASSERT_TRUE(DecodeMovie(e.movie_path, out, opt, &report, &error)) << error;
    EXPECT_EQ(report.frames, c.frames);
    EXPECT_EQ(report.width, c.w);
    EXPECT_EQ(report.height, c.h);

    RawbReader back;
    ASSERT_TRUE(back.open(out)) << back.error();
    EXPECT_EQ(back.header().frame_count, c.frames);
    EXPECT_EQ(back.header().width, c.w);
    EXPECT_EQ(back.header().height, c.h);  // the stored height, also for interlaced and doubled movies
    EXPECT_EQ(back.header().rate_code, 4000);
    std::array<uint8_t, 768> shown{};
    uint32_t records = 0;
    for (uint32_t i = 0; i < c.frames; ++i) {
      bool record = false;
      ASSERT_TRUE(back.next(&record)) << "frame " << i << ": " << back.error();
      const std::array<uint8_t, 768> want = stored(e.frames[i].palette);
      // A record on frame 0 and exactly where the stored palette changed.
      EXPECT_EQ(record, i == 0 || want != shown) << "frame " << i;
      records += record;
      memcpy(shown.data(), back.palette(), 768);
      EXPECT_EQ(shown, want) << "frame " << i;
      EXPECT_TRUE(back.pixels() == e.frames[i].pixels) << "frame " << i;
    }
    bool record = false;
    EXPECT_FALSE(back.next(&record)) << "the ring frame must not be written";
    EXPECT_EQ(report.palette_records, records);
  }
}

// Two loops through the runtime's own stepping (frame 0 comes round again, or the ring frame stands in
// for it), compared with the input and with the reference decoder frame by frame.
TEST(RuntimeRoundTrip, TwoLoopsMatchTheReferenceDecoder) {
  testkit::ScratchDir dir;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Encoded e;
    encode_case(c, dir, &e);
    if (HasFatalFailure()) return;

    VexilMovie* m = VexilOpen(e.movie_path.c_str(), VEXIL_Y_NONE | (c.preload ? VEXIL_PRELOAD : 0), 0xFFFFFFFFu);
    ASSERT_NE(m, nullptr);
    std::vector<uint8_t> picture(size_t(c.w) * c.h, 0xCD);
    ASSERT_EQ(VexilSetOutputBuffer(m, 0, 0, int32_t(c.w), int32_t(c.h), picture.data(), VEXIL_OUTPUT_8BIT), 1);
    const uint32_t per_loop = c.frames + (c.ring ? 1 : 0);
    std::array<uint8_t, 768> shown{};
    for (uint32_t s = 0; s < 2 * per_loop + 1; ++s) {
      const uint32_t k = frame_at_step(s, c.frames, c.ring);
      SCOPED_TRACE("step " + std::to_string(s) + ", stored frame " + std::to_string(k));
      ASSERT_EQ(m->current_frame, k);
      const bool told = m->palette_changed != 0;
      VexilDecodeFrame(m);
      ASSERT_EQ(m->read_failed, 0u);
      // The ring frame shows frame 0 again.
      const Frame& input = e.frames[k < c.frames ? k : 0];
      std::array<uint8_t, 768> pal;
      memcpy(pal.data(), m->palette, 768);
      EXPECT_TRUE(picture == input.pixels);
      EXPECT_EQ(pal, stored(input.palette));
      if (e.ref_ok) {
        EXPECT_TRUE(picture == e.ref.pictures[k]);
        EXPECT_EQ(pal, e.ref.palettes[k]);
      }
      // A caller that loads the palette only when told must always show the right colours.
      if (s == 0 || pal != shown) {
        EXPECT_TRUE(told);
      }
      if (told) shown = pal;
      VexilAdvanceFrame(m);
    }
    VexilStatistics st;
    VexilGetStatistics(m, &st);
    EXPECT_EQ(st.frames_decoded, 2 * per_loop + 1);
    EXPECT_EQ(st.frames_skipped, 0u);
    VexilClose(m);
  }
}

// A movie opened with its own display scaling: doubled rows repeat every stored row, interlaced rows
// fill only every second display row and leave the others alone.
TEST(RuntimeRoundTrip, DisplayScalingFromTheHeader) {
  testkit::ScratchDir dir;
  for (const Case& c : kCases) {
    if (!c.display) continue;
    SCOPED_TRACE(c.name);
    Encoded e;
    encode_case(c, dir, &e);
    if (HasFatalFailure()) return;
    VexilMovie* m = VexilOpen(e.movie_path.c_str(), 0, 0xFFFFFFFFu);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->height, 2 * c.h);
    const uint8_t kSentinel = 0xA5;
    std::vector<uint8_t> picture(size_t(c.w) * 2 * c.h, kSentinel);
    ASSERT_EQ(VexilSetOutputBuffer(m, 0, 0, int32_t(c.w), int32_t(2 * c.h), picture.data(), VEXIL_OUTPUT_8BIT), 1);
    for (uint32_t i = 0; i < c.frames; ++i) {
      VexilDecodeFrame(m);
      const std::vector<uint8_t>& want = e.frames[i].pixels;
      for (uint32_t y = 0; y < 2 * c.h; ++y) {
        const uint8_t* row = picture.data() + size_t(y) * c.w;
        std::vector<uint8_t> got(row, row + c.w);
        std::vector<uint8_t> expect(want.begin() + size_t(y / 2) * c.w, want.begin() + size_t(y / 2 + 1) * c.w);
        if (c.display == VEXIL_HEADER_INTERLACE && y % 2) expect.assign(c.w, kSentinel);
        ASSERT_TRUE(got == expect) << "frame " << i << " display row " << y;
      }
      VexilAdvanceFrame(m);
    }
    VexilClose(m);
  }
}

// The byte offsets and masked sizes of a movie's table entries.
struct Layout {
  std::vector<size_t> offsets;
  std::vector<uint32_t> sizes;
};
Layout layout_of(const std::vector<uint8_t>& f) {
  Layout l;
  const uint32_t entries = load_le32(f.data() + 12) + (load_le32(f.data() + 20) & 1);
  size_t at = 104 + 5 * size_t(entries) + load_le32(f.data() + 52);
  for (uint32_t i = 0; i < entries; ++i) {
    l.offsets.push_back(at);
    l.sizes.push_back(load_le32(f.data() + 104 + 4 * i) & ~3u);
    at += l.sizes.back();
  }
  return l;
}

// Runs "vexil decode ARGS"; returns the exit code and what it wrote on stderr.
int run_decode(std::vector<std::string> args, std::string* err) {
  args.insert(args.begin(), "decode");
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(&a[0]);
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  const int code = vexil_decode_main(int(argv.size()), argv.data());
  testing::internal::GetCapturedStdout();
  *err = testing::internal::GetCapturedStderr();
  return code;
}

// Damaged, truncated and missing inputs, and outputs that would overwrite the input: a reason on
// stderr and the exit code. Truncated and damaged movies still give their frames.
TEST(VexilDecodeMain, FailuresWarningsAndExitCodes) {
  testkit::ScratchDir dir;
  std::mt19937 rng(5);
  const std::string raw = dir.path("in.rawb"), movie = dir.path("movie.vxl"), out = dir.path("out.rawb");
  ASSERT_TRUE(write_rawb(raw, 64, 64, 0, noise(64, 64, 4, rng)));
  std::string error;
  ASSERT_TRUE(EncodeMovie(raw, movie, EncodeOptions(), nullptr, &error)) << error;
  const std::vector<uint8_t> good = testkit::read_file(movie);
  const Layout layout = layout_of(good);
  ASSERT_EQ(layout.sizes.size(), 4u);

  const std::string cut = dir.path("cut.vxl"), text = dir.path("text.vxl"), damaged = dir.path("damaged.vxl");
  std::vector<uint8_t> cut_bytes(good.begin(), good.begin() + layout.offsets[3] + 100);  // inside frame 4
  ASSERT_TRUE(testkit::write_file(cut, cut_bytes));
  ASSERT_TRUE(testkit::write_file(text, {'h', 'e', 'l', 'l', 'o'}));
  // Frame 3 loses the last 8 bytes of its video data (its table entry follows), so its bit stream runs
  // out; the frames after it are intact.
  std::vector<uint8_t> damaged_bytes = good;
  const size_t end3 = layout.offsets[2] + layout.sizes[2];
  damaged_bytes.erase(damaged_bytes.begin() + end3 - 8, damaged_bytes.begin() + end3);
  store_le32(damaged_bytes.data() + 104 + 4 * 2, layout.sizes[2] - 8);
  ASSERT_TRUE(testkit::write_file(damaged, damaged_bytes));
  const std::string movie_again = dir.path(".") + "/movie.vxl";

  struct Case {
    std::vector<std::string> args;
    int code;
    uint32_t frames;     // frames in the output (0: no output is left)
    const char* reason;  // part of what stderr says
  } cases[] = {
      {{movie, out}, 0, 4, nullptr},
      {{"--preload", movie, out}, 0, 4, nullptr},
      {{cut, out}, 1, 3, "cut.vxl is truncated at frame 4 of 4; 3 of its 4 frames were decoded"},
      {{cut, out, "--preload"}, 1, 3, "truncated at frame 4 of 4"},
      {{damaged, out}, 1, 4, "damaged.vxl: frame 3 is damaged: its video data runs out before the last block"},
      {{text, out}, 1, 0, "not a readable"},
      {{dir.path("none.vxl"), out}, 1, 0, "cannot open"},
      {{movie, dir.path("no/such/dir/out.rawb")}, 1, 0, "cannot create"},
      {{movie, movie}, 1, 0, "are the same file"},
      {{movie, movie_again}, 1, 0, "are the same file"},
      {{movie}, 2, 0, nullptr},
      {{movie, out, "extra"}, 2, 0, nullptr},
      {{movie, out, "--bogus"}, 2, 0, nullptr},
  };
  for (const Case& c : cases) {
    const std::string where = c.args[0] + (c.args.size() > 1 ? " " + c.args[1] : "");
    std::remove(out.c_str());
    std::string err;
    EXPECT_EQ(run_decode(c.args, &err), c.code) << where << "\n" << err;
    if (c.reason) {
      EXPECT_NE(err.find(c.reason), std::string::npos) << where << "\n" << err;
    }
    EXPECT_EQ(testkit::read_file(movie), good) << where << ": the movie must never be written";
    if (c.args[1] != out) continue;
    RawbReader r;
    EXPECT_EQ(r.open(out), c.frames > 0) << where;
    if (c.frames > 0) {
      EXPECT_EQ(r.header().frame_count, c.frames) << where;
    }
  }

  // The damaged frame does not disturb the frames around it.
  std::vector<std::vector<uint8_t>> want, got;
  for (const std::string& m : {movie, damaged}) {
    std::vector<std::vector<uint8_t>>& frames = m == movie ? want : got;
    VexilMovie* v = VexilOpen(m.c_str(), 0, 0xFFFFFFFFu);
    ASSERT_NE(v, nullptr);
    std::vector<uint8_t> picture(64 * 64);
    ASSERT_EQ(VexilSetOutputBuffer(v, 0, 0, 64, 64, picture.data(), VEXIL_OUTPUT_8BIT), 1);
    for (int i = 0; i < 4; ++i) {
      VexilDecodeFrame(v);
      EXPECT_EQ(VexilFrameDamage(v), m == damaged && i == 2 ? VEXIL_DAMAGE_VIDEO : 0u) << m << " frame " << i;
      frames.push_back(picture);
      VexilAdvanceFrame(v);
    }
    VexilClose(v);
  }
  EXPECT_EQ(got[0], want[0]);
  EXPECT_EQ(got[1], want[1]);
  EXPECT_EQ(got[3], want[3]);
}

TEST(DecodeRate, OppositeSignConvention) {
  EXPECT_EQ(DecodeRateFromPeriod(-4000), 4000);  // 10-microsecond units
  EXPECT_EQ(DecodeRateFromPeriod(40), -40);      // milliseconds
  EXPECT_EQ(DecodeRateFromPeriod(0), 0);
  EXPECT_EQ(DecodeRateFromPeriod(INT32_MIN), 0);
}

}  // namespace
