// VexilMatchPalette on real movies: after matching, decoding writes the caller palette's indices for
// every movie index, in every caller palette layout, and matching the movie's own palette undoes it.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <numeric>
#include <random>

#include "runtime/movie.h"
#include "runtime/vexil.h"
#include "support/testkit.h"
#include "tools/vexil/encode_movie.h"
#include "tools/vexil/encode_palette.h"
#include "tools/vexil/rawb.h"
#include "tools/vexil/synth.h"

namespace {

constexpr uint32_t kW = 64, kH = 32, kFrames = 4;

// 256 colours that differ from each other at 6-bit precision, as storable 8-bit levels.
std::array<uint8_t, 768> distinct_palette() {
  std::array<uint8_t, 768> p;
  for (int i = 0; i < 256; ++i) {
    p[3 * i + 0] = EncodeLevel8(static_cast<uint8_t>(i & 63));
    p[3 * i + 1] = EncodeLevel8(static_cast<uint8_t>((i >> 6) * 21));
    p[3 * i + 2] = EncodeLevel8(static_cast<uint8_t>((i * 7) & 63));
  }
  return p;
}

// Frames that use every index: random pixels in some blocks, solid and two-colour blocks in others.
std::vector<std::vector<uint8_t>> make_frames() {
  std::mt19937 rng(21);
  std::vector<std::vector<uint8_t>> frames;
  std::vector<uint8_t> pic(kW * kH);
  for (uint32_t f = 0; f < kFrames; ++f) {
    for (uint32_t by = 0; by < kH / 4; ++by)
      for (uint32_t bx = 0; bx < kW / 4; ++bx) {
        const uint32_t kind = (bx + by + f) % 3;
        const uint8_t a = static_cast<uint8_t>(rng()), b = static_cast<uint8_t>(rng());
        for (uint32_t r = 0; r < 4; ++r)
          for (uint32_t c = 0; c < 4; ++c) {
            uint8_t v = kind == 0 ? a : kind == 1 ? ((r + c) % 2 ? a : b) : static_cast<uint8_t>(rng());
            pic[(4 * by + r) * kW + 4 * bx + c] = v;
          }
      }
    if (f == 0)
      for (uint32_t i = 0; i < 256; ++i) pic[i] = static_cast<uint8_t>(i);  // every index at least once
    frames.push_back(pic);
  }
  return frames;
}

// Caller palette entries (8-bit red, green, blue each) laid out as the layout bits say.
std::vector<uint8_t> lay_out(const std::vector<std::array<uint8_t, 3>>& rgb, uint32_t layout) {
  const bool words = layout & VEXIL_MATCH_WORDS;
  const int comps = layout & VEXIL_MATCH_4BYTE ? 4 : 3;
  const int start = (layout & VEXIL_MATCH_4BYTE) && (layout & VEXIL_MATCH_SKIP1) ? 1 : 0;
  const int unit = words ? 2 : 1;
  std::vector<uint8_t> out(rgb.size() * comps * unit, 0xEE);  // filler where no level belongs
  for (size_t i = 0; i < rgb.size(); ++i)
    for (int c = 0; c < 3; ++c) {
      const int slot = start + (layout & VEXIL_MATCH_BGR ? 2 - c : c);
      out[(i * comps + slot) * unit] = rgb[i][c];  // a word's high byte keeps the filler
    }
  return out;
}

class MatchPalette : public ::testing::Test {
 protected:
  void SetUp() override {
    palette_ = distinct_palette();
    frames_ = make_frames();
    RawbWriter w;
    ASSERT_TRUE(w.open(dir_.path("in.rawb"), kW, kH, 0));
    ASSERT_TRUE(w.put_palette(palette_.data()));
    for (const auto& f : frames_) ASSERT_TRUE(w.put_frame(f.data()));
    ASSERT_TRUE(w.finish());
    std::string error;
    ASSERT_TRUE(EncodeMovie(dir_.path("in.rawb"), dir_.path("m.vxl"), EncodeOptions(), nullptr, &error)) << error;
  }

  VexilMovie* open() {
    VexilMovie* m = VexilOpen(dir_.path("m.vxl").c_str(), VEXIL_PRELOAD, 0xFFFFFFFFu);
    if (m && !VexilSetOutputBuffer(m, 0, 0, kW, kH, picture_.data(), VEXIL_OUTPUT_8BIT)) {
      VexilClose(m);
      return nullptr;
    }
    return m;
  }

  // Decodes the current frame and checks every pixel: movie index i must come out as want(i).
  template <class Want>
  void decode_and_check(VexilMovie* m, uint32_t frame, Want want) {
    VexilDecodeFrame(m);
    for (size_t p = 0; p < picture_.size(); ++p) {
      const uint8_t i = frames_[frame][p];
      ASSERT_EQ(picture_[p], want(i)) << "frame " << frame << " pixel " << p << " movie index " << int(i);
    }
  }

  testkit::ScratchDir dir_;
  std::array<uint8_t, 768> palette_;
  std::vector<std::vector<uint8_t>> frames_;
  std::vector<uint8_t> picture_ = std::vector<uint8_t>(kW * kH);
};

TEST_F(MatchPalette, PermutedCallerPaletteInEveryLayout) {
  std::vector<uint8_t> perm(256);
  std::iota(perm.begin(), perm.end(), 0);
  std::shuffle(perm.begin(), perm.end(), std::mt19937(3));
  std::vector<std::array<uint8_t, 3>> caller(256);  // caller entry perm[i] holds movie colour i
  for (int i = 0; i < 256; ++i) caller[perm[i]] = {palette_[3 * i], palette_[3 * i + 1], palette_[3 * i + 2]};

  const uint32_t layouts[] = {0,
                              VEXIL_MATCH_BGR,
                              VEXIL_MATCH_4BYTE,
                              VEXIL_MATCH_4BYTE | VEXIL_MATCH_SKIP1 | VEXIL_MATCH_BGR,
                              VEXIL_MATCH_WORDS,
                              VEXIL_MATCH_WORDS | VEXIL_MATCH_4BYTE | VEXIL_MATCH_SKIP1};
  for (uint32_t layout : layouts) {
    SCOPED_TRACE("layout " + std::to_string(layout));
    VexilMovie* m = open();
    ASSERT_NE(m, nullptr);
    // Frame 0 with the movie's own indices, then matched for the rest of the pass and the next loop.
    decode_and_check(m, 0, [](uint8_t i) { return i; });
    VexilAdvanceFrame(m);
    const std::vector<uint8_t> colours = lay_out(caller, layout);
    VexilMatchPalette(m, colours.data(), 256, layout, 1000);
    EXPECT_EQ(0, memcmp(m->palette, palette_.data(), 768)) << "matching must not alter the movie palette";
    for (uint32_t s = 1; s < 2 * kFrames; ++s) {
      decode_and_check(m, s % kFrames, [&](uint8_t i) { return perm[i]; });
      VexilAdvanceFrame(m);
    }
    VexilClose(m);
  }
}

// Matching the movie's own palette (or no palette at all) after a permutation restores the movie's
// own indices; a reserved index keeps its place even when its colour sits elsewhere in the caller's.
TEST_F(MatchPalette, RestoringAndReserving) {
  std::vector<std::array<uint8_t, 3>> own(256), shifted(256);
  for (int i = 0; i < 256; ++i) {
    own[i] = {palette_[3 * i], palette_[3 * i + 1], palette_[3 * i + 2]};
    shifted[(i + 1) % 256] = own[i];  // caller entry i + 1 holds movie colour i
  }
  const std::vector<uint8_t> own_rgb = lay_out(own, 0), shifted_rgb = lay_out(shifted, 0);
  const auto identity = [](uint8_t i) { return i; };
  const auto shift = [](uint8_t i) { return static_cast<uint8_t>(i + 1); };

  struct Step {
    const char* name;
    const std::vector<uint8_t>* colours;  // null: none
    uint32_t count;
    std::function<uint8_t(uint8_t)> want;
  } steps[] = {
      {"shifted", &shifted_rgb, 256, shift},
      {"own palette", &own_rgb, 256, identity},
      {"shifted again", &shifted_rgb, 256, shift},
      {"no caller entries", nullptr, 0, identity},
  };
  VexilMovie* m = open();
  ASSERT_NE(m, nullptr);
  uint32_t frame = 0;
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    VexilMatchPalette(m, s.colours ? s.colours->data() : nullptr, s.count, 0, 1000);
    decode_and_check(m, frame, s.want);
    VexilAdvanceFrame(m);
    frame = (frame + 1) % kFrames;
  }

  // Reserved index 5: movie index 5 stays 5; movie index 4, whose exact colour is caller entry 5, must
  // go elsewhere and never to 5.
  VexilMatchPalette(m, shifted_rgb.data(), 256, 0, 5);
  VexilDecodeFrame(m);
  int index4 = -1;
  for (size_t p = 0; p < picture_.size(); ++p) {
    const uint8_t i = frames_[frame][p];
    if (i == 5) {
      ASSERT_EQ(picture_[p], 5) << "pixel " << p;
    } else if (i == 4) {
      ASSERT_NE(picture_[p], 5) << "pixel " << p;
      if (index4 < 0) index4 = picture_[p];
      ASSERT_EQ(picture_[p], index4) << "pixel " << p;
    } else {
      ASSERT_EQ(picture_[p], static_cast<uint8_t>(i + 1)) << "pixel " << p << " movie index " << int(i);
    }
  }
  VexilClose(m);
  VexilMatchPalette(nullptr, shifted_rgb.data(), 256, 0, 1000);  // ignored
}

}  // namespace

namespace {

// A map that sends many movie colours to one caller entry must keep the decoder's recent values in step
// with the encoder's: the sprite animation (repeats coded through the recent-value leaves) matched to 8
// and to 2 caller colours gives, at every pixel of every frame, the caller entry nearest to the movie
// colour that an unmatched decode shows there.
TEST(MatchPaletteManyToOne, EveryPixelTakesItsNearestCallerColour) {
  testkit::ScratchDir dir;
  constexpr uint32_t kW = 64, kH = 48, kFrames = 20;
  ASSERT_TRUE(synth_write_rawb(dir.path("a.rawb"), SYNTH_ANIMATION, kW, kH, kFrames, 4000, 7));
  std::string error;
  ASSERT_TRUE(EncodeMovie(dir.path("a.rawb"), dir.path("a.vxl"), EncodeOptions(), nullptr, &error)) << error;

  // The unmatched decode: indices and the palette in force at each frame.
  std::vector<std::vector<uint8_t>> indices, palettes;
  {
    VexilMovie* m = VexilOpen(dir.path("a.vxl").c_str(), VEXIL_PRELOAD, 0xFFFFFFFFu);
    ASSERT_NE(m, nullptr);
    std::vector<uint8_t> picture(kW * kH);
    ASSERT_EQ(VexilSetOutputBuffer(m, 0, 0, kW, kH, picture.data(), VEXIL_OUTPUT_8BIT), 1);
    for (uint32_t f = 0; f < kFrames; ++f) {
      VexilDecodeFrame(m);
      indices.push_back(picture);
      palettes.emplace_back(m->palette, m->palette + 768);
      VexilAdvanceFrame(m);
    }
    VexilClose(m);
  }

  for (uint32_t count : {8u, 2u}) {
    SCOPED_TRACE(std::to_string(count) + " caller colours");
    std::vector<uint8_t> caller;
    for (uint32_t j = 0; j < count; ++j)
      for (uint32_t c = 0; c < 3; ++c) caller.push_back(static_cast<uint8_t>((j * 255 / (count - 1) + c * 40 * j) & 0xFF));
    auto distance = [&](const std::vector<uint8_t>& pal, uint8_t i, uint32_t j) {
      int d = 0;
      for (int c = 0; c < 3; ++c) {
        const int e = pal[3 * i + c] - caller[3 * j + c];
        d += e * e;
      }
      return d;
    };
    VexilMovie* m = VexilOpen(dir.path("a.vxl").c_str(), VEXIL_PRELOAD, 0xFFFFFFFFu);
    ASSERT_NE(m, nullptr);
    std::vector<uint8_t> picture(kW * kH);
    ASSERT_EQ(VexilSetOutputBuffer(m, 0, 0, kW, kH, picture.data(), VEXIL_OUTPUT_8BIT), 1);
    uint32_t wrong = 0;
    for (uint32_t f = 0; f < kFrames; ++f) {
      // Matched again whenever the movie palette changes, as a player does.
      if (m->palette_changed || f == 0) VexilMatchPalette(m, caller.data(), count, 0, 1000);
      VexilDecodeFrame(m);
      for (size_t p = 0; p < picture.size(); ++p) {
        const uint8_t i = indices[f][p];
        ASSERT_LT(picture[p], count);
        int best = distance(palettes[f], i, 0);
        for (uint32_t j = 1; j < count; ++j) best = std::min(best, distance(palettes[f], i, j));
        if (distance(palettes[f], i, picture[p]) != best) ++wrong;
      }
      VexilAdvanceFrame(m);
    }
    EXPECT_EQ(wrong, 0u);
    VexilClose(m);
  }
}

}  // namespace
