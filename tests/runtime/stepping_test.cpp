// Tests of frame stepping: frame preparation and looping, the aligned read path and read-ahead ring,
// palette rules, due times, simulated read speed and statistics, over movies made by the encoder.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#ifndef _WIN32
#include <unistd.h>
#endif

#include "display/timer.h"
#include "platform/platform.h"
#include "runtime/movie.h"
#include "runtime/reading.h"
#include "runtime/vexil.h"
#include "support/fake_clock.h"
#include "support/testkit.h"
#include "tools/vexil/encode_movie.h"
#include "tools/vexil/rawb.h"

namespace {

using testkit::put_u32;

// ---- Movies ----

struct InFrame {
  std::vector<uint8_t> pixels;
  std::vector<uint8_t> palette;  // 768 exact 8-bit levels; empty: same as the previous frame
};

uint8_t level(uint32_t v6) { return static_cast<uint8_t>(4 * v6 + (v6 >> 4)); }

// A palette of exactly storable levels; entries with index % 4 == 0 are black when black_quarters.
std::vector<uint8_t> make_palette(uint32_t seed, bool black_quarters) {
  std::vector<uint8_t> p(768);
  for (uint32_t i = 0; i < 256; ++i)
    for (uint32_t c = 0; c < 3; ++c)
      p[i * 3 + c] = (black_quarters && i % 4 == 0) ? 0 : level((i * 7 + c * 13 + seed * 5 + 1) % 64 | 1);
  return p;
}

// Noise frames (large) with every third frame a repeat of the previous one (small).
std::vector<InFrame> noise_frames(uint32_t w, uint32_t h, uint32_t count, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<InFrame> frames;
  for (uint32_t i = 0; i < count; ++i) {
    InFrame f;
    if (i % 3 == 2) {
      f.pixels = frames.back().pixels;
    } else {
      f.pixels.resize(w * h);
      for (uint8_t& b : f.pixels) b = static_cast<uint8_t>(rng());
    }
    if (i == 0) f.palette = make_palette(1, false);
    frames.push_back(f);
  }
  return frames;
}

struct Encoded {
  std::string path;
  std::vector<uint8_t> file;
  uint32_t entries = 0;
  uint64_t data_start = 0;           // from the start of the file
  std::vector<uint32_t> sizes;       // masked
  std::vector<uint64_t> offsets;     // of each entry's data, from the start of the file
  std::vector<uint8_t> types;
};

Encoded encode(const testkit::ScratchDir& dir, const std::string& name, uint32_t w, uint32_t h,
               const std::vector<InFrame>& frames, bool ring, int32_t rate_code = 4000) {
  Encoded e;
  const std::string raw = dir.path(name + ".rawb");
  e.path = dir.path(name + ".vxl");
  RawbWriter out;
  EXPECT_TRUE(out.open(raw, w, h, rate_code));
  for (const InFrame& f : frames) {
    if (!f.palette.empty()) {
      EXPECT_TRUE(out.put_palette(f.palette.data()));
    }
    EXPECT_TRUE(out.put_frame(f.pixels.data()));
  }
  EXPECT_TRUE(out.finish());
  EncodeOptions opt;
  opt.ring = ring;
  std::string error;
  EXPECT_TRUE(EncodeMovie(raw, e.path, opt, nullptr, &error)) << error;
  e.file = testkit::read_file(e.path);
  auto u32 = [&](size_t at) {
    return static_cast<uint32_t>(e.file[at]) | e.file[at + 1] << 8 | e.file[at + 2] << 16 |
           static_cast<uint32_t>(e.file[at + 3]) << 24;
  };
  const uint32_t flags = u32(20);
  e.entries = u32(12) + (flags & 1);
  const uint32_t tree_data = u32(52);
  e.data_start = 104 + 5ull * e.entries + tree_data;
  uint64_t at = e.data_start;
  for (uint32_t i = 0; i < e.entries; ++i) {
    e.sizes.push_back(u32(104 + 4 * i) & ~3u);
    e.types.push_back(e.file[104 + 4 * e.entries + i]);
    e.offsets.push_back(at);
    at += e.sizes.back();
  }
  EXPECT_EQ(at, e.file.size());
  return e;
}

// The table entry a movie shows after `advances` calls of VexilAdvanceFrame.
uint32_t expected_entry(uint32_t frame_count, bool ring, uint32_t advances) {
  if (!ring) return advances % frame_count;
  if (advances <= frame_count) return advances;
  return 1 + (advances - frame_count - 1) % frame_count;
}

// Checks that the prepared frame is entry i of the file, byte for byte, with its chunk pointers.
void expect_frame(const VexilMovie* m, const Encoded& e, uint32_t i, const std::string& where) {
  ASSERT_EQ(m->current_frame, i) << where;
  ASSERT_EQ(m->read_failed, 0u) << where;
  ASSERT_EQ(m->frame_bytes, e.sizes[i]) << where;
  ASSERT_EQ(m->frame_start, m->frame_data) << where;
  ASSERT_EQ(memcmp(m->frame_start, e.file.data() + e.offsets[i], e.sizes[i]), 0) << where;
  const uint32_t palette_len = (e.types[i] & 1) ? 4u * e.file[e.offsets[i]] : 0;
  EXPECT_EQ(m->video_offset, palette_len) << where;  // the encoder writes no sound chunks
  EXPECT_EQ(m->video_data, m->frame_start + palette_len) << where;
}

// ---- File-read recording ----

struct FileRead {
  int64_t offset;
  uint32_t asked, got;
};
std::vector<FileRead> g_reads;
void record_read(PlatFile f, uint32_t asked, uint32_t got) {
  g_reads.push_back(FileRead{plat_file_tell(f) - static_cast<int64_t>(got), asked, got});
}
class ReadRecorder {
 public:
  ReadRecorder() {
    g_reads.clear();
    read_set_hook(record_read);
  }
  ~ReadRecorder() { read_set_hook(nullptr); }
};

// ---- A clock that moves by itself, for the busy waits of the simulated read speed ----

uint64_t g_auto_us = 0;
bool auto_frequency(uint64_t* f) {
  *f = 1000000;
  return true;
}
uint64_t auto_counter() { return g_auto_us += 50; }
uint32_t auto_ticks() { return static_cast<uint32_t>(g_auto_us / 1000); }
uint32_t auto_system() { return static_cast<uint32_t>(g_auto_us / 1000); }
const PlatClock kAutoClock = {auto_frequency, auto_counter, auto_ticks, auto_system};
class AutoClock {
 public:
  AutoClock() {
    g_auto_us = 1000000;
    plat_clock_set(&kAutoClock);
    timer_reset();
  }
  ~AutoClock() {
    plat_clock_set(nullptr);
    timer_reset();
  }
};

enum class Source { kFile, kFilePreload, kMemory, kMemoryChecked, kHandle };
const char* source_name(Source s) {
  switch (s) {
    case Source::kFile: return "file";
    case Source::kFilePreload: return "file preloaded";
    case Source::kMemory: return "memory";
    case Source::kMemoryChecked: return "memory checked";
    case Source::kHandle: return "handle";
  }
  return "?";
}

// Opens e from the given source; *handle receives a handle the test must close (or PLAT_INVALID_FILE).
VexilMovie* open_from(const Encoded& e, Source s, uint32_t extra, PlatFile* handle, uint32_t flags = 0) {
  *handle = PLAT_INVALID_FILE;
  switch (s) {
    case Source::kFile:
      return VexilOpen(e.path.c_str(), flags, extra);
    case Source::kFilePreload:
      return VexilOpen(e.path.c_str(), flags | VEXIL_PRELOAD, extra);
    case Source::kMemory:
      return VexilOpen(e.file.data(), flags | VEXIL_FROM_MEMORY, extra);
    case Source::kMemoryChecked:
      return VexilOpenMemory(e.file.data(), static_cast<uint32_t>(e.file.size()), flags, extra);
    case Source::kHandle:
      *handle = plat_file_open_read(e.path.c_str());
      return VexilOpen(reinterpret_cast<const void*>(*handle), flags | VEXIL_FROM_HANDLE, extra);
  }
  return nullptr;
}

// ---- Stepping and looping ----

TEST(Stepping, FramesAndLoopingFromEverySource) {
  testkit::FakeClock clock;
  testkit::ScratchDir dir;
  const uint32_t kFrames = 7;
  const std::vector<InFrame> frames = noise_frames(96, 64, kFrames, 3);
  for (bool ring : {false, true}) {
    const Encoded e = encode(dir, ring ? "ring" : "plain", 96, 64, frames, ring);
    ASSERT_EQ(e.entries, kFrames + (ring ? 1 : 0));
    // Ring sizes: the smallest, one that wraps often, and the default.
    for (Source s : {Source::kFile, Source::kFilePreload, Source::kMemory, Source::kMemoryChecked,
                     Source::kHandle}) {
      for (uint32_t extra : {0u, 12288u, 0xFFFFFFFFu}) {
        // How many blocks the caller reads ahead between frames.
        for (int waits : {0, 1, 3, 50}) {
          const std::string where = std::string(source_name(s)) + (ring ? " ring" : " plain") + " extra " +
                                    std::to_string(extra) + " waits " + std::to_string(waits);
          PlatFile h;
          VexilMovie* m = open_from(e, s, extra, &h);
          ASSERT_NE(m, nullptr) << where;
          const bool preloaded = s != Source::kFile && s != Source::kHandle;
          EXPECT_EQ(m->ahead_base == nullptr, preloaded) << where;
          for (uint32_t step = 0; step <= 3 * kFrames + 2; ++step) {
            expect_frame(m, e, expected_entry(kFrames, ring, step), where + " step " + std::to_string(step));
            if (HasFatalFailure()) break;
            EXPECT_EQ(VexilDecodeFrame(m), 0u);
            VexilAdvanceFrame(m);
            for (int w = 0; w < waits; ++w) {
              VexilShouldWait(m);
              clock.advance_ms(1);
            }
          }
          VexilClose(m);
          if (h != PLAT_INVALID_FILE) plat_file_close(h);
        }
      }
    }
  }
}

TEST(Stepping, NullMovieAndReadFailureDoNothing) {
  EXPECT_EQ(VexilDecodeFrame(nullptr), 0u);
  EXPECT_EQ(VexilShouldWait(nullptr), 0u);
  VexilAdvanceFrame(nullptr);
  VexilGetStatistics(nullptr, nullptr);
  VexilClose(nullptr);
}

// ---- The read path ----

// Every file read after the open's header reads ends on a 4096-byte boundary (or at the end of the file);
// only the first read after the open or after a reposition starts off a boundary, and straight reads
// are at most 16384 bytes.
void expect_aligned(const std::vector<FileRead>& reads, uint64_t file_size, const std::string& where) {
  for (size_t i = 0; i < reads.size(); ++i) {
    const FileRead& r = reads[i];
    SCOPED_TRACE(where + " read " + std::to_string(i) + " at " + std::to_string(r.offset));
    EXPECT_LE(r.asked, 16384u);
    if (r.got < r.asked) {
      EXPECT_EQ(static_cast<uint64_t>(r.offset) + r.got, file_size);  // only the end of the file is short
      continue;
    }
    EXPECT_EQ((r.offset + r.asked) % 4096, 0);
    if (r.offset % 4096 != 0) {
      EXPECT_EQ(r.asked, 4096 - r.offset % 4096);
    }
  }
}

TEST(ReadPath, AlignedBlocksAndNoRereadOfFrameZeroWithARingFrame) {
  testkit::FakeClock clock;
  testkit::ScratchDir dir;
  const uint32_t kFrames = 5;
  const std::vector<InFrame> frames = noise_frames(128, 96, kFrames, 9);
  for (bool ring : {false, true}) {
    const Encoded e = encode(dir, ring ? "ring" : "plain", 128, 96, frames, ring);
    ASSERT_NE(e.data_start % 4096, 0u);
    for (int waits : {0, 2, 40}) {
      const std::string where = std::string(ring ? "ring" : "plain") + " waits " + std::to_string(waits);
      ReadRecorder rec;
      VexilMovie* m = VexilOpen(e.path.c_str(), 0, 8192);
      ASSERT_NE(m, nullptr);
      ASSERT_NE(m->ahead_base, nullptr);
      // The open reads up to the first boundary, then frame 0.
      ASSERT_FALSE(g_reads.empty());
      EXPECT_EQ(static_cast<uint64_t>(g_reads[0].offset), e.data_start) << where;
      const size_t open_reads = g_reads.size();
      uint64_t lowest_after_open = UINT64_MAX;
      for (uint32_t step = 0; step < 2 * kFrames + 3; ++step) {
        VexilAdvanceFrame(m);
        for (int w = 0; w < waits; ++w) {
          VexilShouldWait(m);
          clock.advance_ms(1);
        }
      }
      for (size_t i = open_reads; i < g_reads.size(); ++i)
        lowest_after_open = std::min<uint64_t>(lowest_after_open, g_reads[i].offset);
      if (ring)
        EXPECT_EQ(lowest_after_open, e.offsets[1]) << where;  // looping goes to frame 1
      else
        EXPECT_EQ(lowest_after_open, e.data_start) << where;  // frame 0 is read again
      expect_aligned(g_reads, e.file.size(), where);
      EXPECT_EQ(m->read_failed, 0u);
      VexilClose(m);
    }
  }
}

// A hand-made movie of pattern frames of the given sizes and four absent trees.
uint64_t pattern_data_start(size_t entries) { return 104 + 5 * entries + 4; }
std::vector<uint8_t> pattern_movie(const std::vector<uint32_t>& sizes, uint32_t flags = 0) {
  std::vector<uint8_t> out = {'V', 'X', 'L', '2'};
  put_u32(&out, 64);
  put_u32(&out, 48);
  put_u32(&out, static_cast<uint32_t>(sizes.size()) - (flags & 1));
  put_u32(&out, 40);
  put_u32(&out, flags);
  for (int k = 0; k < 7; ++k) put_u32(&out, 0);
  put_u32(&out, 4);
  for (int k = 0; k < 4; ++k) put_u32(&out, 16);
  for (int k = 0; k < 8; ++k) put_u32(&out, 0);
  for (uint32_t s : sizes) put_u32(&out, s);
  for (size_t i = 0; i < sizes.size(); ++i) out.push_back(0);
  out.insert(out.end(), 4, 0);
  for (size_t i = 0; i < sizes.size(); ++i)
    for (uint32_t j = 0; j < sizes[i]; ++j) out.push_back(static_cast<uint8_t>(i * 31 + j * 7 + 3));
  return out;
}

TEST(ReadPath, FrameAfterPartialRingIsRingThenStraightThenTailBlock) {
  // The movie starts at file offset 1978 inside a larger file, so its frame data starts at 2096 and the
  // open's first read brings 2000 bytes into the ring. The 10000-byte frame 0 is then 2000 bytes from
  // the ring, 4096 bytes read straight and a 4096-byte block of which 3904 bytes are used.
  testkit::ScratchDir dir;
  testkit::FakeClock clock;
  const std::vector<uint32_t> sizes = {10000, 40000};
  std::vector<uint8_t> image(1978, 0xEE);
  const std::vector<uint8_t> movie = pattern_movie(sizes);
  image.insert(image.end(), movie.begin(), movie.end());
  const std::string path = dir.path("embedded.bin");
  ASSERT_TRUE(testkit::write_file(path, image));
  PlatFile f = plat_file_open_read(path.c_str());
  ASSERT_NE(f, PLAT_INVALID_FILE);
  ASSERT_EQ(plat_file_seek(f, 1978, PLAT_SEEK_SET), 1978);
  ReadRecorder rec;
  VexilMovie* m = VexilOpen(reinterpret_cast<const void*>(f), VEXIL_FROM_HANDLE, 8192);
  ASSERT_NE(m, nullptr);
  ASSERT_EQ(m->data_start, 2096u);
  ASSERT_EQ(g_reads.size(), 3u);
  EXPECT_EQ(g_reads[0].offset, 2096);
  EXPECT_EQ(g_reads[0].asked, 2000u);
  EXPECT_EQ(g_reads[1].offset, 4096);
  EXPECT_EQ(g_reads[1].asked, 4096u);
  EXPECT_EQ(g_reads[2].offset, 8192);
  EXPECT_EQ(g_reads[2].asked, 4096u);
  EXPECT_EQ(m->ahead_fill, 192u);
  EXPECT_EQ(m->stream_pos, 2096u + 10000);
  EXPECT_EQ(memcmp(m->frame_data, image.data() + 2096, 10000), 0);
  // Frame 1: 192 bytes from the ring, then 16384-byte straight reads, then the tail block.
  g_reads.clear();
  VexilAdvanceFrame(m);
  ASSERT_EQ(m->current_frame, 1u);
  EXPECT_EQ(memcmp(m->frame_data, image.data() + 2096 + 10000, 40000), 0);
  ASSERT_EQ(g_reads.size(), 4u);
  EXPECT_EQ(g_reads[0].asked, 16384u);
  EXPECT_EQ(g_reads[1].asked, 16384u);
  EXPECT_EQ(g_reads[2].asked, 4096u);
  EXPECT_EQ(g_reads[3].asked, 4096u);
  EXPECT_EQ(g_reads[3].got, image.size() - 12288 - 16384 * 2 - 4096);
  VexilClose(m);
  // The handle stays open and the movie never closed it.
  EXPECT_GE(plat_file_tell(f), 0);
  plat_file_close(f);
}

TEST(ReadPath, ReadAheadFillsOneBlockPerWaitAndWrapsTheRing) {
  testkit::FakeClock clock;
  const std::vector<uint32_t> sizes = {4000, 9000, 6000, 7000, 5000, 12000, 3000, 8000};
  const std::vector<uint8_t> image = pattern_movie(sizes);
  testkit::ScratchDir dir;
  const std::string path = dir.path("p.vxl");
  ASSERT_TRUE(testkit::write_file(path, image));
  VexilMovie* m = VexilOpen(path.c_str(), 0, 12288);
  ASSERT_NE(m, nullptr);
  ASSERT_EQ(m->ahead_size, 12288u);
  const uint32_t fill0 = m->ahead_fill;
  // Waiting: one block per call until the ring has less than a block free.
  uint32_t expect = fill0;
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(VexilShouldWait(m), 1u);
    if (12288 - expect >= 4096) expect += 4096;
    EXPECT_EQ(m->ahead_fill, expect) << i;
  }
  EXPECT_EQ(m->ahead_peak, expect);
  // Stepping through three loops with varying waits keeps every frame whole across ring wraps.
  uint64_t offset_of[8];
  uint64_t at = pattern_data_start(sizes.size());
  for (size_t i = 0; i < sizes.size(); ++i) offset_of[i] = at, at += sizes[i];
  for (uint32_t step = 1; step < 3 * sizes.size(); ++step) {
    VexilAdvanceFrame(m);
    const uint32_t i = step % sizes.size();
    ASSERT_EQ(m->current_frame, i);
    ASSERT_EQ(memcmp(m->frame_data, image.data() + offset_of[i], sizes[i]), 0) << step;
    for (uint32_t w = 0; w < step % 4; ++w) VexilShouldWait(m);
    EXPECT_LE(m->ahead_fill, m->ahead_size);
  }
  VexilClose(m);
}

TEST(ReadPath, FillBufferAtOpenReadsUntilTheRingIsFull) {
  testkit::FakeClock clock;
  const std::vector<uint8_t> image = pattern_movie({4000, 9000, 6000, 7000, 5000, 12000, 3000, 8000});
  testkit::ScratchDir dir;
  const std::string path = dir.path("p.vxl");
  ASSERT_TRUE(testkit::write_file(path, image));
  VexilMovie* m = VexilOpen(path.c_str(), VEXIL_FILL_BUFFER, 12288);
  ASSERT_NE(m, nullptr);
  EXPECT_GT(m->ahead_fill, 12288u - 4096);
  EXPECT_LE(m->ahead_fill, 12288u);
  VexilClose(m);
}

#ifndef _WIN32
TEST(ReadPath, FileEndingInsideAFrameSetsReadFailed) {
  testkit::FakeClock clock;
  const std::vector<uint32_t> sizes = {4000, 9000, 20000};
  const std::vector<uint8_t> image = pattern_movie(sizes);
  testkit::ScratchDir dir;
  const std::string path = dir.path("p.vxl");
  ASSERT_TRUE(testkit::write_file(path, image));
  VexilMovie* m = VexilOpen(path.c_str(), 0, 8192);
  ASSERT_NE(m, nullptr);
  // The file loses the middle of frame 2 after the open checked it.
  ASSERT_EQ(truncate(path.c_str(), pattern_data_start(3) + 4000 + 9000 + 5000), 0);
  VexilAdvanceFrame(m);
  EXPECT_EQ(m->read_failed, 0u);
  VexilAdvanceFrame(m);
  EXPECT_EQ(m->read_failed, 1u);
  EXPECT_EQ(m->current_frame, 2u);
  EXPECT_EQ(m->palette_changed, 0u);
  EXPECT_EQ(m->video_offset, 0u);
  EXPECT_EQ(m->video_data, m->frame_start);
  EXPECT_EQ(VexilDecodeFrame(m), 0u);
  EXPECT_EQ(VexilShouldWait(m), 0u);
  const uint32_t decoded = m->frames_decoded;
  for (int i = 0; i < 5; ++i) VexilAdvanceFrame(m);
  EXPECT_EQ(m->current_frame, 7u);
  EXPECT_EQ(m->frames_decoded, decoded);
  VexilClose(m);
}
#endif

// ---- Palette rules ----

TEST(PaletteRules, ChangedFlagsAcrossFramesAndLoops) {
  testkit::FakeClock clock;
  testkit::ScratchDir dir;
  // Frame 0: palette A (every fourth entry black); 1: same; 2: palette B; 3: same.
  const std::vector<uint8_t> a = make_palette(1, true), b = make_palette(2, false);
  std::vector<InFrame> frames = noise_frames(32, 16, 4, 5);
  frames[0].palette = a;
  frames[2].palette = b;
  struct Step {
    uint32_t frame;
    uint32_t changed;
    const std::vector<uint8_t>* palette;
  };
  for (bool ring : {false, true}) {
    const Encoded e = encode(dir, ring ? "ring" : "plain", 32, 16, frames, ring);
    ASSERT_EQ(e.types[0] & 1, 1);
    ASSERT_EQ(e.types[1] & 1, 0);
    ASSERT_EQ(e.types[2] & 1, 1);
    // The ring frame turns palette B back into A.
    const std::vector<Step> steps =
        ring ? std::vector<Step>{{0, 1, &a}, {1, 0, &a}, {2, 1, &b}, {3, 0, &b}, {4, 1, &a}, {1, 0, &a},
                                 {2, 1, &b}}
             : std::vector<Step>{{0, 1, &a}, {1, 0, &a}, {2, 1, &b}, {3, 0, &b}, {0, 1, &a}, {1, 0, &a},
                                 {2, 1, &b}};
    for (Source s : {Source::kFile, Source::kMemory}) {
      PlatFile h;
      VexilMovie* m = open_from(e, s, 8192, &h);
      ASSERT_NE(m, nullptr);
      EXPECT_EQ(m->palette_frame, -1);
      for (size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE(std::string(ring ? "ring " : "plain ") + source_name(s) + " step " + std::to_string(i));
        ASSERT_EQ(m->current_frame, steps[i].frame);
        EXPECT_EQ(m->palette_changed, steps[i].changed);
        // Back at frame 0 the palette starts black, so the black entries A keeps are black again.
        EXPECT_EQ(memcmp(m->palette, steps[i].palette->data(), 768), 0);
        if (steps[i].changed) {
          EXPECT_EQ(m->remap_pending, 1u);
        }
        VexilDecodeFrame(m);
        if (steps[i].changed) {
          EXPECT_EQ(m->palette_frame, static_cast<int32_t>(steps[i].frame));
        }
        VexilAdvanceFrame(m);
      }
      VexilClose(m);
    }
  }
}

TEST(PaletteRules, SameFrameTwiceIsChangedOnlyUntilDecoded) {
  testkit::FakeClock clock;
  testkit::ScratchDir dir;
  std::vector<InFrame> frames = noise_frames(16, 8, 1, 7);
  frames[0].palette = make_palette(4, true);
  const Encoded e = encode(dir, "one", 16, 8, frames, false);
  for (Source s : {Source::kFile, Source::kFilePreload}) {
    PlatFile h;
    VexilMovie* m = open_from(e, s, 8192, &h);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->palette_changed, 1u);
    // Not decoded yet: preparing frame 0 again still reports the change.
    VexilAdvanceFrame(m);
    EXPECT_EQ(m->current_frame, 0u);
    EXPECT_EQ(m->palette_changed, 1u);
    VexilDecodeFrame(m);
    EXPECT_EQ(m->palette_frame, 0);
    // Decoded: frame 0 comes round again with no other palette in between.
    for (int i = 0; i < 3; ++i) {
      VexilAdvanceFrame(m);
      EXPECT_EQ(m->current_frame, 0u);
      EXPECT_EQ(m->palette_changed, 0u);
      EXPECT_EQ(memcmp(m->palette, frames[0].palette.data(), 768), 0);
      VexilDecodeFrame(m);
    }
    VexilClose(m);
  }
}

// ---- Due times ----

TEST(DueTimes, StallDropsTheBacklog) {
  testkit::FakeClock clock;
  testkit::ScratchDir dir;
  const Encoded e = encode(dir, "m", 32, 16, noise_frames(32, 16, 6, 2), false, 4000);
  VexilMovie* m = VexilOpen(e.path.c_str(), 0, 8192);
  ASSERT_NE(m, nullptr);
  ASSERT_EQ(m->period_units, 4000u);
  EXPECT_EQ(VexilShouldWait(m), 1u);  // first frame: due one period from now
  clock.advance_ms(39);
  EXPECT_EQ(VexilShouldWait(m), 1u);
  clock.advance_ms(1);
  EXPECT_EQ(VexilShouldWait(m), 0u);
  EXPECT_EQ(VexilShouldWait(m), 0u);  // stays due until the next frame is prepared
  VexilDecodeFrame(m);
  VexilAdvanceFrame(m);
  EXPECT_EQ(VexilShouldWait(m), 1u);
  clock.advance_ms(200);  // a stall
  EXPECT_EQ(VexilShouldWait(m), 0u);  // due at once
  VexilDecodeFrame(m);
  VexilAdvanceFrame(m);
  EXPECT_EQ(VexilShouldWait(m), 1u);  // but the next one 40 ms later, not at once
  clock.advance_ms(39);
  EXPECT_EQ(VexilShouldWait(m), 1u);
  clock.advance_ms(1);
  EXPECT_EQ(VexilShouldWait(m), 0u);
  // Steady playback: each frame 40 ms after the previous one, even when the caller is a little late.
  VexilAdvanceFrame(m);
  clock.advance_ms(45);
  EXPECT_EQ(VexilShouldWait(m), 0u);
  VexilAdvanceFrame(m);
  clock.advance_ms(34);
  EXPECT_EQ(VexilShouldWait(m), 1u);
  clock.advance_ms(1);
  EXPECT_EQ(VexilShouldWait(m), 0u);
  VexilClose(m);
}

TEST(DueTimes, WithoutAPeriodOnlyTheFirstCallWaits) {
  testkit::FakeClock clock;
  testkit::ScratchDir dir;
  const Encoded e = encode(dir, "m", 32, 16, noise_frames(32, 16, 4, 2), false, 0);
  VexilMovie* m = VexilOpen(e.path.c_str(), 0, 8192);
  ASSERT_NE(m, nullptr);
  ASSERT_EQ(m->period_units, 0u);
  EXPECT_EQ(VexilShouldWait(m), 1u);
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(VexilShouldWait(m), 0u) << i;
    VexilAdvanceFrame(m);
  }
  VexilClose(m);
}

// ---- Simulated read speed ----

TEST(ReadSpeed, SimulatedSpeedSlowsEveryRead) {
  AutoClock clock;
  const std::vector<uint8_t> image = pattern_movie({4000, 9000, 6000, 7000, 5000, 12000, 3000, 8000});
  testkit::ScratchDir dir;
  const std::string path = dir.path("p.vxl");
  ASSERT_TRUE(testkit::write_file(path, image));
  VexilSetReadSpeed(100000);
  VexilMovie* m = VexilOpen(path.c_str(), VEXIL_SIMULATE_SPEED, 12288);
  ASSERT_NE(m, nullptr);
  ASSERT_EQ(m->read_speed, 100000u);
  // The open read 3948 + 4096 bytes: at least 39 + 40 ms.
  ASSERT_EQ(pattern_data_start(8), 148u);
  EXPECT_GE(m->read_time, 79u);
  // One read-ahead block of 4096 bytes takes at least 40 ms.
  const uint32_t before = m->readahead_time;
  VexilShouldWait(m);
  EXPECT_EQ(m->readahead_bytes, 4096u);
  EXPECT_GE(m->readahead_time - before, 40u);
  for (int i = 0; i < 5; ++i) VexilAdvanceFrame(m);
  VexilStatistics st;
  VexilGetStatistics(m, &st);
  EXPECT_GT(st.read_time, 0u);
  EXPECT_GT(st.device_speed, 80000u);
  EXPECT_LE(st.device_speed, 105000u);
  VexilClose(m);
  // Without the flag the process-wide speed is not used.
  m = VexilOpen(path.c_str(), 0, 12288);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->read_speed, 0u);
  EXPECT_LT(m->read_time, 5u);
  VexilClose(m);
  VexilSetReadSpeed(0);
}

// ---- Statistics ----

TEST(Statistics, FrameTimesAndRecordFields) {
  testkit::FakeClock clock;
  testkit::ScratchDir dir;
  const Encoded e = encode(dir, "m", 128, 64, noise_frames(128, 64, 6, 4), false, 4000);
  VexilMovie* m = VexilOpen(e.path.c_str(), 0, 8192);
  ASSERT_NE(m, nullptr);
  VexilStatistics st;
  VexilGetStatistics(m, &st);
  EXPECT_EQ(st.total_time, 0u);
  EXPECT_EQ(st.frames_decoded, 0u);
  EXPECT_EQ(st.slowest_time, 1000u);  // none measured
  EXPECT_EQ(st.second_time, 1000u);
  EXPECT_EQ(st.slowest_frame, 0u);
  EXPECT_EQ(st.period_units, 4000u);
  EXPECT_EQ(st.ring_size, 8192u);
  EXPECT_EQ(st.memory_peak, m->memory_peak);
  EXPECT_GE(st.memory_peak, sizeof(VexilMovie) + 8192 + 4096);
  uint64_t total = 0;
  for (uint32_t s : e.sizes) total += s;
  EXPECT_EQ(st.average_frame, total / e.entries);
  EXPECT_EQ(st.device_speed, 0u);  // no time spent on the fake clock

  // Frames taking 30, 50, 10 and 45 ms; statistics taken in the middle of the second frame.
  const uint32_t times[] = {30, 50, 10, 45};
  for (int i = 0; i < 4; ++i) {
    VexilDecodeFrame(m);
    if (i == 1) {
      clock.advance_ms(20);
      VexilGetStatistics(m, &st);
      EXPECT_EQ(st.slowest_time, 30u);
      EXPECT_EQ(st.slowest_frame, 1u);
      EXPECT_EQ(st.second_time, 20u);
      EXPECT_EQ(st.second_frame, 2u);
      clock.advance_ms(times[i] - 20);
    } else {
      clock.advance_ms(times[i]);
    }
    VexilAdvanceFrame(m);
    while (VexilShouldWait(m)) clock.advance_ms(1);
  }
  VexilGetStatistics(m, &st);
  EXPECT_EQ(st.frames_decoded, 4u);
  EXPECT_EQ(st.frames_skipped, 0u);
  EXPECT_EQ(st.slowest_time, 50u);
  EXPECT_EQ(st.slowest_frame, 2u);  // the frame that once was second moved up, not duplicated
  EXPECT_EQ(st.second_time, 45u);
  EXPECT_EQ(st.second_frame, 4u);
  EXPECT_EQ(st.video_time, 30u + 50 + 10 + 45);  // no changed rectangles: all video time, once
  EXPECT_EQ(st.blit_time, 0u);
  EXPECT_GE(st.total_time, 30u + 50 + 10 + 45);
  EXPECT_EQ(st.ring_peak, m->ahead_peak);
  EXPECT_GT(st.ring_peak, 0u);
  EXPECT_EQ(st.read_time, 0u);

  // A frame whose rectangles are asked for 6 ms after the decode and which ends 9 ms later.
  VexilDecodeFrame(m);
  clock.advance_ms(6);
  VexilNextChangedRect(m, 0);
  clock.advance_ms(4);
  VexilNextChangedRect(m, 0);  // only the first call of a frame counts
  clock.advance_ms(5);
  VexilAdvanceFrame(m);
  VexilGetStatistics(m, &st);
  EXPECT_EQ(st.video_time, 30u + 50 + 10 + 45 + 6);
  EXPECT_EQ(st.blit_time, 9u);
  VexilClose(m);

  // Preloaded: no ring.
  m = VexilOpen(e.path.c_str(), VEXIL_PRELOAD, 8192);
  ASSERT_NE(m, nullptr);
  VexilGetStatistics(m, &st);
  EXPECT_EQ(st.ring_size, 0u);
  EXPECT_EQ(st.ring_peak, 0u);
  VexilClose(m);
}

// Frames that take no measurable time are still the slowest and second slowest frames: whether a
// frame was measured follows from the frames decoded, not from a time above 0.
TEST(Statistics, FramesFasterThanAMillisecondAreMeasured) {
  testkit::FakeClock clock;
  testkit::ScratchDir dir;
  const Encoded e = encode(dir, "m", 64, 32, noise_frames(64, 32, 3, 9), false, 4000);
  VexilMovie* m = VexilOpen(e.path.c_str(), 0, 0);
  ASSERT_NE(m, nullptr);
  VexilStatistics st;
  VexilDecodeFrame(m);
  VexilGetStatistics(m, &st);  // one frame, still open: measured at 0 ms
  EXPECT_EQ(st.slowest_frame, 1u);
  EXPECT_EQ(st.slowest_time, 0u);
  EXPECT_EQ(st.second_frame, 0u);
  EXPECT_EQ(st.second_time, 1000u);  // no second frame yet
  VexilAdvanceFrame(m);
  VexilDecodeFrame(m);
  VexilAdvanceFrame(m);
  VexilGetStatistics(m, &st);
  EXPECT_EQ(st.frames_decoded, 2u);
  EXPECT_EQ(st.slowest_frame, 1u);
  EXPECT_EQ(st.slowest_time, 0u);
  EXPECT_EQ(st.second_frame, 2u);
  EXPECT_EQ(st.second_time, 0u);
  VexilClose(m);
}

}  // namespace
