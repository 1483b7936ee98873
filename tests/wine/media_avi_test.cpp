// AVI input through Video for Windows: hand-assembled files of every depth and colour-table size,
// run-length coded frames, sound streams, and files made by GStreamer's muxer, each frame compared with
// what the file holds.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "media/input/detect.h"
#include "media/sound/sfile.h"
#include "media/support/media_testkit.h"
#include "support/testkit.h"
#include "wine/avi_writer.h"
#include "wine/player_process.h"

namespace {

using avi_test::AviVideo;
using mediakit::OpenArgs;

// Index of pixel (x, y) of frame i for a table of colours entries.
uint8_t index_at(int32_t x, int32_t y, int32_t i, uint32_t colours) {
  return static_cast<uint8_t>((x + 3 * y + i) % colours);
}

AviVideo paletted(uint16_t bits, uint32_t clr_used, uint32_t frames) {
  AviVideo v;
  v.bits = bits;
  v.clr_used = clr_used;
  const uint32_t colours = clr_used ? clr_used : (1u << bits);
  for (uint32_t c = 0; c < colours; ++c) v.palette.push_back((c * 37 % 256) << 16 | (255 - c) << 8 | (c * 11 % 256));
  for (uint32_t i = 0; i < frames; ++i) {
    std::vector<uint8_t> f(static_cast<size_t>(v.width) * v.height);
    for (int32_t y = 0; y < v.height; ++y) {
      for (int32_t x = 0; x < v.width; ++x) f[y * v.width + x] = index_at(x, y, i, colours);
    }
    v.frames.push_back(f);
  }
  return v;
}

// DirectShow takes .avi files ahead of Video for Windows when it can play them: these tests switch its
// row off to reach the Video for Windows reader.
struct AviInput : ::testing::Test {
  testkit::ScratchDir dir;
  void SetUp() override {
    mediakit::Messages::clear();
    gfile_detect_enable(GFILE_ROW_DIRECTSHOW, false);
  }
  void TearDown() override { gfile_detect_enable(GFILE_ROW_DIRECTSHOW, true); }
  std::string write(const AviVideo& v, const std::string& name) {
    const std::string path = dir.path(name);
    testkit::write_file(path, avi_test::build_avi(v));
    return path;
  }
};

TEST_F(AviInput, PalettedFramesOfEveryTableSize) {
  struct Case {
    const char* name;
    uint16_t bits;
    uint32_t clr_used;
    bool rle8;
  } cases[] = {{"full8", 8, 0, false}, {"short8", 8, 16, false}, {"four", 4, 0, false}, {"short4", 4, 5, false},
               {"one", 1, 0, false},   {"rle8", 8, 0, true},     {"rle8short", 8, 20, true}};
  for (const Case& c : cases) {
    AviVideo v = paletted(c.bits, c.clr_used, 3);
    v.rle8 = c.rle8;
    const std::string path = write(v, std::string(c.name) + ".avi");
    GFILE* g = mediakit::open(path);
    ASSERT_NE(nullptr, g) << c.name;
    EXPECT_EQ(GFILE_TYPE_AVI, g->type) << c.name;
    EXPECT_STREQ("AVI", g->display_name);
    EXPECT_EQ(8, g->source_width);
    EXPECT_EQ(6, g->source_height);
    EXPECT_EQ(8, g->detected_bits) << c.name;
    EXPECT_EQ(3u, g->out_count);
    EXPECT_EQ(15u, g->file_num);
    EXPECT_EQ(0, g->has_sound);
    for (int32_t i = 0; i < 3; ++i) {
      ASSERT_TRUE(mediakit::get(g)) << c.name;
      const uint32_t colours = static_cast<uint32_t>(v.palette.size());
      int wrong = 0;
      for (int32_t y = 0; y < 6; ++y) {
        for (int32_t x = 0; x < 8; ++x) wrong += mediakit::pixel32(g, x, y) != v.palette[index_at(x, y, i, colours)];
      }
      EXPECT_EQ(0, wrong) << c.name << " frame " << i;
    }
    GFileClose(g);
  }
}

TEST_F(AviInput, TrueColourFramesSoundAndSelection) {
  AviVideo v;
  v.bits = 24;
  v.rate = 30000;
  v.scale = 1001;
  v.sound_rate = 22050;
  v.sound_bytes_per_frame = 1470;
  for (int i = 0; i < 5; ++i) {
    std::vector<uint8_t> f(static_cast<size_t>(v.width) * v.height * 3);
    for (size_t k = 0; k < f.size(); ++k) f[k] = static_cast<uint8_t>(k * 5 + i * 40);
    v.frames.push_back(f);
  }
  OpenArgs a;
  a.start = 3;
  GFILE* g = mediakit::open(write(v, "rgb.avi"), a);
  ASSERT_NE(nullptr, g);
  EXPECT_EQ(24, g->detected_bits);
  EXPECT_EQ(1, g->has_sound);
  EXPECT_EQ(30000u, g->file_num);
  EXPECT_EQ(1001u, g->file_den);
  EXPECT_EQ(3u, g->out_count);
  for (int i = 2; i < 5; ++i) {
    ASSERT_TRUE(mediakit::get(g));
    const uint8_t* p = &v.frames[i][(2 * v.width + 5) * 3];  // pixel (5, 2)
    EXPECT_EQ(static_cast<uint32_t>(p[2]) << 16 | p[1] << 8 | p[0], mediakit::pixel32(g, 5, 2)) << i;
    EXPECT_EQ(8u * 6 * 3 + 1470, g->bytes_read);
  }
  GFileClose(g);
}

// With DirectShow skipped, the sound input reads an AVI's PCM stream itself: every chunk in order, and
// a cut by video frames at the video's rate (frame 2 at 15 per second: from 66 ms for 67 ms of 44,100
// bytes a second; frames 1 to 3 run past the sound's end, which ends the cut).
TEST_F(AviInput, SoundThroughTheSoundInput) {
  AviVideo v = paletted(8, 0, 5);
  v.sound_rate = 22050;
  v.sound_bytes_per_frame = 1470;  // frame i's chunk holds 1470 bytes of the value i
  const std::string path = write(v, "sound.avi");
  std::vector<uint8_t> all;
  for (int i = 0; i < 5; ++i) all.insert(all.end(), 1470, static_cast<uint8_t>(i));
  SFileSkipDirectShow(true);
  struct Case {
    int32_t start, end;  // video frames (1-based) as the sound input takes them: negative
    size_t from, bytes;
  } cases[] = {{0, 0, 0, all.size()}, {-2, -2, 2910, 2954}, {-1, -3, 0, all.size()}};
  for (const Case& c : cases) {
    SFILE* s = SFileOpen(path.c_str(), 0, 0, 0, c.start, c.end, 0, 0, 0, 0, nullptr);
    ASSERT_NE(nullptr, s) << c.start;
    EXPECT_EQ(static_cast<uint32_t>(SFILE_KIND_AVI), s->kind);
    EXPECT_EQ(22050u, s->src_rate);
    EXPECT_EQ(16u, s->src_bits);
    EXPECT_EQ(1u, s->src_channels);
    std::vector<uint8_t> got(16384);
    got.resize(SFileGet(s, got.data(), static_cast<uint32_t>(got.size())));
    EXPECT_EQ(std::vector<uint8_t>(all.begin() + c.from, all.begin() + c.from + c.bytes), got) << c.start;
    SFileClose(s);
  }
  SFileSkipDirectShow(false);
}

#ifdef VEXIL_GST_AVI_DIR
// Files made by GStreamer's avimux (the build makes them): every frame as the file's own chunks hold it.
TEST_F(AviInput, FilesFromGStreamer) {
  for (const char* name : {"bgr.avi", "bgrx.avi", "bgr_sound.avi"}) {
    const std::string path = wine_test::windows_path(std::string(VEXIL_GST_AVI_DIR) + "/" + name);
    std::vector<uint8_t> bytes = testkit::read_file(path);
    ASSERT_FALSE(bytes.empty()) << path;
    avi_test::AviChunks chunks;
    avi_test::walk(bytes.data(), bytes.size(), false, &chunks);
    ASSERT_GE(chunks.format.size(), 40u);
    const int32_t w = static_cast<int32_t>(avi_test::get32(&chunks.format[4]));
    const int32_t h = static_cast<int32_t>(avi_test::get32(&chunks.format[8]));
    const int32_t bits = chunks.format[14];
    GFILE* g = mediakit::open(path);
    ASSERT_NE(nullptr, g) << name;
    EXPECT_EQ(w, g->source_width);
    EXPECT_EQ(h < 0 ? -h : h, g->source_height);
    EXPECT_EQ(std::string(name) == "bgr_sound.avi", g->has_sound != 0) << name;
    ASSERT_EQ(chunks.frames.size(), g->out_count) << name;
    const size_t stride = ((static_cast<size_t>(w) * bits + 31) / 32) * 4;
    for (size_t i = 0; i < chunks.frames.size(); ++i) {
      ASSERT_TRUE(mediakit::get(g));
      int wrong = 0;
      for (int32_t y = 0; y < g->source_height; ++y) {
        const int32_t stored = h > 0 ? g->source_height - 1 - y : y;
        const uint8_t* row = chunks.frames[i].data() + stride * stored;
        for (int32_t x = 0; x < w; ++x) {
          uint32_t want;
          if (bits == 8) {
            want = row[x] * 0x010101u;  // grey
          } else {
            const uint8_t* p = row + x * (bits / 8);
            want = static_cast<uint32_t>(p[2]) << 16 | p[1] << 8 | p[0];
          }
          wrong += mediakit::pixel32(g, x, y) != want;
        }
      }
      EXPECT_EQ(0, wrong) << name << " frame " << i;
    }
    GFileClose(g);
  }
}
#endif

TEST_F(AviInput, AFileOfTwoGigabytesWarnsOnceAndOpens) {
  const std::string path = write(paletted(8, 0, 2), "big.avi");
  // Grown to past 2 GB with a hole after the movie (the data beyond the RIFF list is never read).
  HANDLE f = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(INVALID_HANDLE_VALUE, f);
  LARGE_INTEGER size;
  size.QuadPart = (1ll << 31) + 4096;
  ASSERT_TRUE(SetFilePointerEx(f, size, nullptr, FILE_BEGIN));
  ASSERT_TRUE(SetEndOfFile(f));
  CloseHandle(f);
  GFILE* g = mediakit::open(path);
  ASSERT_NE(nullptr, g);
  EXPECT_EQ(static_cast<uint64_t>(size.QuadPart), g->file_size);
  std::vector<std::string> warnings = mediakit::Messages::of_kind(ZLT_MSG_WARNING);
  ASSERT_EQ(1u, warnings.size());
  EXPECT_EQ(0u, warnings[0].find("This AVI file is larger than 2 GB.\n\nYou need to install DirectShow"));
  EXPECT_TRUE(mediakit::get(g));
  GFileClose(g);
}

TEST_F(AviInput, DamagedFilesAreRefusedOrGiveBlankFrames) {
  AviVideo v = paletted(8, 0, 2);
  std::vector<uint8_t> good = avi_test::build_avi(v);
  for (size_t cut : {size_t{12}, size_t{200}, good.size() - 40}) {
    const std::string path = dir.path("cut" + std::to_string(cut) + ".avi");
    testkit::write_file(path, std::vector<uint8_t>(good.begin(), good.begin() + cut));
    GFILE* g = mediakit::open(path);
    if (g) {
      for (uint32_t i = 0; i < g->out_count; ++i) EXPECT_TRUE(mediakit::get(g));
    }
    GFileClose(g);
  }
}

}  // namespace
