// Tests of VexilOpen and VexilClose: header checks, frame statistics, buffering, sources, damaged files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/byteorder.h"
#include "platform/platform.h"
#include "runtime/debug.h"
#include "runtime/movie.h"
#include "runtime/trees.h"
#include "runtime/vexil.h"
#include "support/testkit.h"

namespace {

using testkit::put_u32;

// One table entry plus its type byte and content. make_movie writes size_entry & ~3 bytes for it,
// taking them from `bytes` as far as it reaches and from pattern() after that. For example,
// Frame{1001, 0, {}} gives 1000 pattern bytes, and the flag bits are left in the table word.
struct Frame {
  uint32_t size_entry;         // the table entry (low two bits are flags)
  uint8_t type = 0;
  std::vector<uint8_t> bytes;  // empty: a pattern of the masked size
};

// Header fields that make_movie writes. When bit 0 of flags is set, the last entry of frames is
// the ring frame: it gets a table entry and data, but it is left out of the written frame count.
struct MovieSpec {
  const char* magic = "VXL2";
  uint32_t width = 64, height = 48;
  int32_t period = 40;
  uint32_t flags = 0;
  std::vector<Frame> frames;  // all table entries, the ring frame included
  uint32_t tree_size = 16;    // each of the four node areas
  uint32_t track_format0 = 0;
};

// The byte a pattern frame i holds at offset j.
uint8_t pattern(size_t i, size_t j) { return static_cast<uint8_t>(i * 37 + j + 1); }

// Header words that sit at fixed offsets, for damaging images.
constexpr size_t kWidth = 4, kHeight = 8, kFrameCount = 12, kFlags = 20, kTreeData = 52, kTreeSize = 56;
// Tree data: four absent trees (one 0 bit each), padded to 4 bytes.
constexpr uint32_t kTreeDataSize = 4;

// Lays out an image as follows. The magic and five header words (flags at offset 20), then seven
// zero words. The tree data size at 52 and four tree area sizes from 56. track_format0 at 72, then
// seven more zero words, which brings the header to 104 bytes. Then one size word per entry, one
// type byte per entry, four zero bytes of tree data, and finally each frame's masked bytes.
// header_and_tables() and the k* offsets rely on this layout.
std::vector<uint8_t> make_movie(const MovieSpec& s) {
  std::vector<uint8_t> out(s.magic, s.magic + 4);
  uint32_t ring = s.flags & 1;
  put_u32(&out, s.width);
  put_u32(&out, s.height);
  // With the ring bit, four entries are written as a count of 3. An empty frames list with the
  // ring bit would wrap; no test builds one.
  put_u32(&out, static_cast<uint32_t>(s.frames.size()) - ring);
  // A negative period (10-microsecond units) is stored as its two's-complement word.
  put_u32(&out, static_cast<uint32_t>(s.period));
  put_u32(&out, s.flags);
  for (int k = 0; k < 7; ++k) put_u32(&out, 0);
  put_u32(&out, kTreeDataSize);
  for (int k = 0; k < 4; ++k) put_u32(&out, s.tree_size);
  put_u32(&out, s.track_format0);
  for (int k = 1; k < 7; ++k) put_u32(&out, 0);
  put_u32(&out, 0);
  for (const Frame& f : s.frames) put_u32(&out, f.size_entry);
  for (const Frame& f : s.frames) out.push_back(f.type);
  out.insert(out.end(), kTreeDataSize, 0);
  for (size_t i = 0; i < s.frames.size(); ++i) {
    const Frame& f = s.frames[i];
    // The low two bits are flags, not length. For example, entry 503 writes 500 bytes, and the
    // next frame starts right after them.
    uint32_t n = f.size_entry & ~3u;
    for (uint32_t j = 0; j < n; ++j) out.push_back(j < f.bytes.size() ? f.bytes[j] : pattern(i, j));
  }
  return out;
}

// One pattern frame of type 0 for each size; the sizes may carry flag bits.
MovieSpec spec_of_sizes(const std::vector<uint32_t>& sizes, int32_t period = 40, uint32_t flags = 0) {
  MovieSpec s;
  s.period = period;
  s.flags = flags;
  for (uint32_t n : sizes) s.frames.push_back(Frame{n, 0, {}});
  return s;
}

// The 104-byte header, 4 size bytes and 1 type byte per entry, and the tree data. For example, 100
// entries give 104 + 500 + 4 = 608, and 3 entries give 123.
uint64_t header_and_tables(uint32_t entries) { return 104 + 5ull * entries + kTreeDataSize; }

#ifdef _WIN32
int open_files() { return 0; }
// A file opened for reading with shared read access cannot be deleted until it is closed.
bool released(const std::string& path, int) { return plat_file_delete(path.c_str()); }
#else
// Counts the entries of /proc/self/fd. Comparing the count taken before an open with the count
// after a close shows whether the runtime left a descriptor open.
int open_files() {
  int n = 0;
  for (auto& e : std::filesystem::directory_iterator("/proc/self/fd")) (void)e, ++n;
  return n;
}
bool released(const std::string&, int before) { return open_files() == before; }
#endif

// Everything the runtime's debug sink receives while a DebugCapture is alive, concatenated in
// order.
std::string g_debug;
void capture(const char* text) { g_debug += text; }

// Captures the debug texts with the switch forced on or off; restores both afterwards.
class DebugCapture {
 public:
  // The capture is cleared first, so each test's expectation covers only the texts produced inside
  // its scope.
  explicit DebugCapture(int value) {
    g_debug.clear();
    debug_set_sink(capture);
    debug_force(value);
  }
  ~DebugCapture() {
    debug_set_sink(nullptr);
    debug_force(0);
  }
};

// Fixture that writes images into a scratch directory. write() reuses the same name unless one is
// given, so each call replaces the previous file at that path.
class OpenTest : public ::testing::Test {
 protected:
  std::string write(const std::vector<uint8_t>& image, const char* name = "movie.vxl") {
    std::string p = dir_.path(name);
    EXPECT_TRUE(testkit::write_file(p, image));
    return p;
  }
  // Opens the image from a file; the test closes the movie.
  VexilMovie* open_file(const std::vector<uint8_t>& image, uint32_t flags = 0, uint32_t extra = 0xFFFFFFFF) {
    return VexilOpen(write(image).c_str(), flags, extra);
  }
  testkit::ScratchDir dir_;
};

// Null sources of all three kinds return null without writing any debug text, even with the switch
// forced on. VexilClose(nullptr) must return quietly.
TEST_F(OpenTest, NullSourceFails) {
  DebugCapture dbg(1);
  EXPECT_EQ(VexilOpen(nullptr, 0, 0), nullptr);
  EXPECT_EQ(VexilOpen(nullptr, VEXIL_FROM_MEMORY, 0), nullptr);
  EXPECT_EQ(VexilOpenMemory(nullptr, 100, 0, 0), nullptr);
  EXPECT_EQ(g_debug, "");
  VexilClose(nullptr);
}

// For each wrong magic, the three sources are checked in turn. A named file is refused with
// exactly two debug lines and is released. A caller's handle is refused but left open, so it can
// still be seeked and read. A memory image is refused.
TEST_F(OpenTest, BadMagicIsRefusedAndTheFileClosed) {
  for (const char* magic : {"VXL3", "VXL1", "vxl2", "VXL ", "\0\0\0\0"}) {
    SCOPED_TRACE(magic);
    MovieSpec s = spec_of_sizes({100, 100});
    s.magic = magic;
    std::vector<uint8_t> image = make_movie(s);
    std::string path = write(image);
    // Taken before the open so that released() can compare the descriptor count after the refusal.
    int before = open_files();
    {
      DebugCapture dbg(1);
      EXPECT_EQ(VexilOpen(path.c_str(), 0, 0xFFFFFFFF), nullptr);
      EXPECT_EQ(g_debug, "VexilOpen - file: " + path + "\r\nWasn't a Vexilor file\r\n");
    }
    EXPECT_TRUE(released(path, before));

    // From a handle: the handle stays open and where the caller can use it.
    write(image);
    PlatFile f = plat_file_open_read(path.c_str());
    ASSERT_NE(f, PLAT_INVALID_FILE);
    EXPECT_EQ(VexilOpen(reinterpret_cast<const void*>(f), VEXIL_FROM_HANDLE, 0), nullptr);
    uint8_t b = 0;
    // seek returns the new position and read the byte count. Reading back the first magic byte
    // shows that the handle still works after the refused open.
    EXPECT_EQ(plat_file_seek(f, 0, PLAT_SEEK_SET), 0);
    EXPECT_EQ(plat_file_read(f, &b, 1), 1u);
    EXPECT_EQ(b, static_cast<uint8_t>(magic[0]));
    plat_file_close(f);

    EXPECT_EQ(VexilOpenMemory(image.data(), static_cast<uint32_t>(image.size()), 0, 0), nullptr);
  }
  // Both accepted versions open.
  for (const char* magic : {"VXL2", "VXL4"}) {
    // These two magics are accepted, and the movie keeps the four magic bytes as read.
    MovieSpec s = spec_of_sizes({100, 100});
    s.magic = magic;
    VexilMovie* m = open_file(make_movie(s));
    ASSERT_NE(m, nullptr) << magic;
    EXPECT_EQ(memcmp(m->magic, magic, 4), 0);
    VexilClose(m);
  }
}

// Three encodings of the same rate. -4000 is taken as 10-microsecond units, 40 as milliseconds,
// which become 4000 units, and 0 means no timing, which gives 0 units. In every case frame_period
// keeps the header value as written.
TEST_F(OpenTest, PeriodEncodings) {
  struct Case {
    int32_t period;
    uint32_t units;
    uint32_t peak_frame;  // distinguishes the window length
  };
  // 30 frames, frame 20 the large one: a 25-frame window (25 fps) starting at 1..4 holds it at 4.
  std::vector<uint32_t> sizes(30, 100);
  sizes[20] = 4000;
  sizes[0] = 8000;
  // With timing, the windows starting at frames 1 and 2 both hold frame 20 and both sum to 6400.
  // The earlier one wins, and peak_second_frame reports one more than its start, so 2. Without
  // timing, the whole file counts and the result is 1.
  for (const Case& c : {Case{-4000, 4000, 2}, Case{40, 4000, 2}, Case{0, 0, 1}}) {
    SCOPED_TRACE(c.period);
    VexilMovie* m = open_file(make_movie(spec_of_sizes(sizes, c.period)));
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->period_units, c.units);
    EXPECT_EQ(m->frame_period, c.period);
    if (c.units) {
      EXPECT_EQ(m->peak_second_bytes, 24u * 100 + 4000);  // frames 1..25
    } else {
      EXPECT_EQ(m->peak_second_bytes, 8000u + 4000 + 28 * 100);  // the whole file
    }
    EXPECT_EQ(m->peak_second_frame, c.peak_frame);
    VexilClose(m);
  }
}

// Each case gives the window sum, one more than the window's first frame, the largest masked size,
// and the truncated mean over all frames. For example, {100..500} at two frames per second: frame
// 0 is never a start and the last frame never belongs to a window. That leaves windows {1,2}=500
// and {2,3}=700, so the peak is 700 and the reported frame is 3. The mean is 1500/5 = 300.
TEST_F(OpenTest, PeakOneSecondWindow) {
  struct Case {
    const char* name;
    int32_t period;  // 10-microsecond units when negative
    std::vector<uint32_t> sizes;
    uint32_t peak, peak_frame, largest, average;
  };
  const Case cases[] = {
      {"two-frame window", -50000, {100, 200, 300, 400, 500}, 700, 3, 500, 300},
      {"shorter than a second", -50000, {12, 20}, 32, 1, 20, 16},
      {"no candidate window", -50000, {12, 20, 32}, 0, 1, 32, 21},
      {"earliest of equal sums", -50000, {8, 100, 100, 100, 100, 4}, 200, 2, 100, 68},
      {"frame 0 not a start", -50000, {1000, 4, 4, 4, 4}, 8, 2, 1000, 203},
      {"last frame not in a window", -50000, {4, 4, 4, 4, 1000}, 8, 2, 1000, 203},
      {"one frame per second", 1000, {4, 8, 12, 4}, 12, 3, 12, 7},
      {"rate below one frame per second", 5000, {4, 8, 12, 4}, 12, 3, 12, 7},
  };
  // For example, {12,20,32} has more frames than one window holds. Its only window not starting at
  // 0 would contain the last frame, so the peak stays 0. {12,20} fits in one window, so its whole
  // sum of 32 counts. The mean of {12,20,32} is 64/3, truncated to 21.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VexilMovie* m = open_file(make_movie(spec_of_sizes(c.sizes, c.period)));
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->peak_second_bytes, c.peak);
    EXPECT_EQ(m->peak_second_frame, c.peak_frame);
    EXPECT_EQ(m->largest_frame, c.largest);
    EXPECT_EQ(m->average_frame, c.average);
    VexilClose(m);
  }
}

// Entries {100,200,300,900} with the ring bit: three frames are counted, but all four entries feed
// the statistics. The largest is 900, the mean is 1500/4 = 375, and the peak is 1500 because all
// four fit in one 25-frame window.
TEST_F(OpenTest, RingFrameAddsATableEntryThatCountsInTheStatistics) {
  MovieSpec s = spec_of_sizes({100, 200, 300, 900}, 40, VEXIL_HEADER_RING_FRAME);
  s.frames[3].type = 0x55;
  VexilMovie* m = open_file(make_movie(s));
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->frame_count, 3u);
  EXPECT_EQ(movie_table_entries(m), 4u);
  EXPECT_EQ(m->frame_sizes[3], 900u);
  EXPECT_EQ(m->frame_types[3], 0x55);
  EXPECT_EQ(m->largest_frame, 900u);
  EXPECT_EQ(m->average_frame, 375u);
  EXPECT_EQ(m->peak_second_bytes, 1500u);
  VexilClose(m);
}

// With preload, io_buffer holds the frames back to back at their masked sizes: 1000 + 2000 + 500 =
// 3500. So frame 1 starts at 1000, frame 2 at 3000, and the last byte is at 3499.
TEST_F(OpenTest, MaskedFrameSizesCountEverywhere) {
  VexilMovie* m = open_file(make_movie(spec_of_sizes({1001, 2002, 503})), VEXIL_PRELOAD);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->frame_bytes, 1000u);
  EXPECT_EQ(m->largest_frame, 2000u);
  EXPECT_EQ(m->io_size, 3500u);
  EXPECT_EQ(m->io_buffer[1000], pattern(1, 0));
  EXPECT_EQ(m->io_buffer[3000], pattern(2, 0));
  EXPECT_EQ(m->io_buffer[3499], pattern(2, 499));
  VexilClose(m);
}

// extra 0xFFFFFFFF selects the default sizing. Other values size the ring themselves, in multiples
// of 4096. For example, a peak second of 100000 rounds up to 25 blocks = 102400, and an extra of
// 10000 rounds up to 12288.
TEST_F(OpenTest, BufferingDecision) {
  struct Case {
    const char* name;
    std::vector<uint32_t> sizes;
    int32_t period;
    uint32_t flags, extra;
    bool preload;
    uint32_t ring;
  };
  const std::vector<uint32_t> big(100, 4000);  // 400000 bytes, peak second (25 fps) 100000
  // In the third case the peak second and a quarter of the 100000 bytes both come to 25000, which
  // rounds up to seven blocks, 28672.
  const Case cases[] = {
      {"default: peak second", big, 40, 0, 0xFFFFFFFF, false, 102400},
      {"default, no timing: 0x3000", big, 0, 0, 0xFFFFFFFF, false, 12288},
      {"default lowered to a quarter", std::vector<uint32_t>(100, 1000), 40, 0, 0xFFFFFFFF, false, 28672},
      {"extra_buffer 0: 8192", big, 40, 0, 0, false, 8192},
      {"extra_buffer rounded up", big, 40, 0, 10000, false, 12288},
      {"80% of the data: preload", std::vector<uint32_t>(10, 1000), 40, 0, 0xFFFFFFFF, true, 0},
      {"huge extra_buffer: preload", big, 40, 0, 0xFFFFFFFE, true, 0},
      {"asked to preload", big, 40, VEXIL_PRELOAD, 0xFFFFFFFF, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VexilMovie* m = open_file(make_movie(spec_of_sizes(c.sizes, c.period)), c.flags, c.extra);
    ASSERT_NE(m, nullptr);
    uint64_t total = 0;
    for (uint32_t s : c.sizes) total += s;
    EXPECT_EQ((m->runtime_flags & VEXIL_PRELOAD) != 0, c.preload);
    EXPECT_EQ(m->ahead_size, c.ring);
    // The bytes every open accounts for: the record, 5 table bytes per entry, 4 bytes of tree
    // data, the fixed tree part, and four 16-byte tree areas.
    const uint64_t fixed = sizeof(VexilMovie) + 5 * c.sizes.size() + 4 + VEXIL_TREE_FIXED_SIZE + 4 * 16;
    // Preloading holds all the data plus 8 bytes and closes the file. Streaming instead holds the
    // ring, 4096 more bytes, one largest-frame buffer and 8 bytes, and keeps the file open.
    if (c.preload) {
      EXPECT_EQ(m->ahead_base, nullptr);
      EXPECT_EQ(m->io_size, total);
      EXPECT_EQ(m->file, PLAT_INVALID_FILE);
      EXPECT_EQ(m->memory_used, fixed + total + 8);
    } else {
      EXPECT_EQ(m->io_size, m->largest_frame);
      EXPECT_NE(m->file, PLAT_INVALID_FILE);
      EXPECT_EQ(m->ahead_limit, m->ahead_base + c.ring);
      EXPECT_EQ(m->memory_used, fixed + c.ring + 4096 + m->largest_frame + 8);
    }
    // The tree scratch block (8192 bytes here) was held together with the tables and trees.
    EXPECT_EQ(m->memory_peak, std::max<uint64_t>(m->memory_used, fixed + 8192));
    VexilClose(m);
  }
}

// Frame 0 is 10000 bytes and 99 frames of 4000 follow. The image sits behind 100 filler bytes, and
// the open starts from a handle positioned at 100.
TEST_F(OpenTest, FirstFrameIsReadThroughTheRingOnAlignedBlocks) {
  std::vector<uint32_t> sizes(100, 4000);
  sizes[0] = 10000;
  std::vector<uint8_t> image = make_movie(spec_of_sizes(sizes));
  // From a handle positioned 100 bytes into a file: data offsets include the handle's position.
  std::vector<uint8_t> file(100 + image.size(), 0xEE);
  std::copy(image.begin(), image.end(), file.begin() + 100);
  std::string path = write(file);
  PlatFile f = plat_file_open_read(path.c_str());
  ASSERT_NE(f, PLAT_INVALID_FILE);
  ASSERT_EQ(plat_file_seek(f, 100, PLAT_SEEK_SET), 100);
  for (uint32_t flags : {0u, VEXIL_FILL_BUFFER}) {
    SCOPED_TRACE(flags);
    // Each open moves the handle, so the test seeks it back to 100 before the next one.
    ASSERT_EQ(plat_file_seek(f, 100, PLAT_SEEK_SET), 100);
    VexilMovie* m = VexilOpen(reinterpret_cast<const void*>(f), VEXIL_FROM_HANDLE | flags, 0);
    ASSERT_NE(m, nullptr);
    // 100 + 608 = 708, so after frame 0 stream_pos is 10708. The ring's fill then ends on a
    // 4096-byte boundary of the file.
    const uint64_t data_start = 100 + header_and_tables(100);
    EXPECT_EQ(m->data_start, data_start);
    EXPECT_EQ(m->stream_pos, data_start + 10000);
    EXPECT_EQ((m->stream_pos + m->ahead_fill) % 4096, 0u);
    EXPECT_EQ(m->read_failed, 0u);
    EXPECT_EQ(m->frame_data, m->io_buffer);
    EXPECT_EQ(m->frame_bytes, 10000u);
    bool same = true;
    for (uint32_t j = 0; j < 10000; ++j) same = same && m->io_buffer[j] == pattern(0, j);
    EXPECT_TRUE(same);
    // The ring holds the bytes that follow frame 0.
    if (m->ahead_fill) {
      EXPECT_EQ(*m->ahead_read, pattern(1, 0));
    }
    if (flags & VEXIL_FILL_BUFFER) {
      // VEXIL_FILL_BUFFER fills the ring to within one 4096-byte block of its size during the
      // open, and the peak records that fill.
      EXPECT_LT(m->ahead_size - m->ahead_fill, 4096u);
      EXPECT_EQ(m->ahead_peak, m->ahead_fill);
    }
    // Every byte read from the file so far, read-ahead during the open included.
    EXPECT_EQ(m->read_bytes, m->stream_pos + m->ahead_fill - data_start);
    EXPECT_EQ(m->readahead_bytes, 0u);
    VexilClose(m);
  }
  // After VexilClose the caller's handle is still valid: tell does not fail.
  EXPECT_GE(plat_file_tell(f), 0);
  plat_file_close(f);
}

// The frame has type palette + track 0 + track 2. Byte 0 = 2 gives an 8-byte palette chunk. The
// track 0 chunk at 8 has length 12 and ends at 20. The track 2 chunk at 20 has length 8 and ends
// at 28, where the video starts. Track 1's bit is clear, so its pointer stays null.
TEST_F(OpenTest, FrameZeroChunkPointers) {
  MovieSpec s = spec_of_sizes({40, 100});
  s.frames[0].type = 1 | 2 | 8;  // palette, track 0, track 2
  s.frames[0].bytes = {2, 0, 0, 0, 0, 0, 0, 0, 12, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 8, 0, 0, 0};
  VexilMovie* m = open_file(make_movie(s), VEXIL_PRELOAD);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->frame_start, m->io_buffer);
  EXPECT_EQ(m->sound_chunk[0], m->frame_start + 8);
  EXPECT_EQ(m->sound_chunk[1], nullptr);
  EXPECT_EQ(m->sound_chunk[2], m->frame_start + 20);
  EXPECT_EQ(m->video_offset, 28u);
  EXPECT_EQ(m->video_data, m->frame_start + 28);
  // Starting state: no palette frame yet, and next_due and master_track both -1.
  EXPECT_EQ(m->palette_frame, -1);
  EXPECT_EQ(m->current_frame, 0u);
  EXPECT_EQ(m->next_due, -1);
  EXPECT_EQ(m->master_track, -1);
  VexilClose(m);

  // A sound chunk running past its frame: no chunk after it, no video.
  s.frames[0].bytes[20] = 200;
  // Now the chunk at 20 claims 200 bytes in a 40-byte frame. It is dropped, and video_offset
  // equals the frame size, so the frame has no video.
  m = open_file(make_movie(s), VEXIL_PRELOAD);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->sound_chunk[2], nullptr);
  EXPECT_EQ(m->video_offset, 40u);
  VexilClose(m);
}

// Header bit 2 (interlace) or 4 (double) doubles the height from 48 to 96 and is recorded in
// runtime_flags. Both bits together still double the height, but neither mode is recorded. An open
// request of VEXIL_Y_NONE clears the bits and keeps 48. An interlace or double request replaces
// whichever header bit was set.
TEST_F(OpenTest, DisplayScaling) {
  struct Case {
    uint32_t header_flags, open_flags;
    uint32_t height, flags_bits, runtime_bits;
  };
  const Case cases[] = {
      {0, 0, 48, 0, 0},
      {2, 0, 96, 2, VEXIL_Y_INTERLACE},
      {4, 0, 96, 4, VEXIL_Y_DOUBLE},
      {6, 0, 96, 6, 0},
      {4, VEXIL_Y_NONE, 48, 0, 0},
      {6, VEXIL_Y_NONE, 48, 0, 0},
      {0, VEXIL_Y_INTERLACE, 96, 2, VEXIL_Y_INTERLACE},
      {4, VEXIL_Y_INTERLACE, 96, 2, VEXIL_Y_INTERLACE},
      {0, VEXIL_Y_DOUBLE, 96, 4, VEXIL_Y_DOUBLE},
      {2, VEXIL_Y_DOUBLE, 96, 4, VEXIL_Y_DOUBLE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.header_flags) + " " + std::to_string(c.open_flags));
    VexilMovie* m = open_file(make_movie(spec_of_sizes({100, 100}, 40, c.header_flags)), c.open_flags);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->height, c.height);
    EXPECT_EQ(m->flags & 6, c.flags_bits);
    EXPECT_EQ(m->runtime_flags & VEXIL_Y_NONE, c.runtime_bits);
    VexilClose(m);
  }
}

// NO_SKIP and the unknown top bit survive. The track and scaling requests do not appear in
// runtime_flags. PRELOAD appears unasked, because this 200-byte movie is buffered whole.
TEST_F(OpenTest, RuntimeFlagsDropTrackAndScalingRequests) {
  const uint32_t asked = VEXIL_NO_SKIP | VEXIL_ALL_TRACKS | VEXIL_Y_NONE | 0x80000000u;
  VexilMovie* m = open_file(make_movie(spec_of_sizes({100, 100})), asked);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->runtime_flags, VEXIL_NO_SKIP | 0x80000000u | VEXIL_PRELOAD);
  VexilClose(m);
}

// The set rate applies only to opens with VEXIL_OVERRIDE_RATE. 25 fps becomes -4000 and 30 becomes
// -100000/30 truncated, -3333. A negative setting is used as the period itself, and 0 means no
// timing.
TEST_F(OpenTest, FrameRateOverrideAndReadSpeed) {
  struct Case {
    int32_t set;
    int32_t period;
    uint32_t units;
  };
  std::vector<uint8_t> image = make_movie(spec_of_sizes({100, 100}, 40));
  for (const Case& c : {Case{25, -4000, 4000}, Case{30, -3333, 3333}, Case{-2000, -2000, 2000}, Case{0, 0, 0}}) {
    VexilSetFrameRate(c.set);
    VexilMovie* m = open_file(image, VEXIL_OVERRIDE_RATE);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->frame_period, c.period) << c.set;
    EXPECT_EQ(m->period_units, c.units) << c.set;
    VexilClose(m);
  }
  VexilMovie* m = open_file(image);  // no override asked
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->frame_period, 40);
  EXPECT_EQ(m->read_speed, 0u);
  VexilClose(m);
  // The rate and read speed are process-wide settings, so both are reset before later opens see
  // them.
  VexilSetFrameRate(0);

  VexilSetReadSpeed(1000000000);
  m = open_file(image, VEXIL_SIMULATE_SPEED);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->read_speed, 1000000000u);
  VexilClose(m);
  VexilSetReadSpeed(0);
}

TEST_F(OpenTest, MemorySources) {
  std::vector<uint8_t> image = make_movie(spec_of_sizes({100, 200, 300}));
  const uint64_t data_offset = header_and_tables(3);
  const uint64_t fixed = sizeof(VexilMovie) + 5 * 3 + 4 + VEXIL_TREE_FIXED_SIZE + 4 * 16;

  // Trusted image: used in place.
  VexilMovie* m = VexilOpen(image.data(), VEXIL_FROM_MEMORY, 0xFFFFFFFF);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->io_buffer, image.data() + data_offset);
  EXPECT_EQ(m->memory_used, fixed);
  EXPECT_NE(m->runtime_flags & VEXIL_PRELOAD, 0u);
  VexilClose(m);

  // Checked image with the bit reader's 8 spare bytes after the data: in place.
  std::vector<uint8_t> padded = image;
  padded.insert(padded.end(), 8, 0);
  m = VexilOpenMemory(padded.data(), static_cast<uint32_t>(padded.size()), 0, 0xFFFFFFFF);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->io_buffer, padded.data() + data_offset);
  VexilClose(m);

  // Checked image ending with the frame data: copied, so that nothing is read past its end.
  m = VexilOpenMemory(image.data(), static_cast<uint32_t>(image.size()), 0, 0xFFFFFFFF);
  ASSERT_NE(m, nullptr);
  EXPECT_NE(m->io_buffer, image.data() + data_offset);
  EXPECT_EQ(m->io_buffer[100], pattern(1, 0));
  EXPECT_EQ(m->memory_used, fixed + 600 + 8);
  VexilClose(m);

  // VexilOpenMemory refuses the caller-record and handle flags outright.
  EXPECT_EQ(VexilOpenMemory(image.data(), static_cast<uint32_t>(image.size()), VEXIL_CALLER_RECORD, 0), nullptr);
  EXPECT_EQ(VexilOpenMemory(image.data(), static_cast<uint32_t>(image.size()), VEXIL_FROM_HANDLE, 0), nullptr);
}

TEST_F(OpenTest, CallerRecord) {
  std::vector<uint8_t> image = make_movie(spec_of_sizes({100, 200, 300}));
  std::string path = write(image);
  // Rounded up to whole uint64_t so that the storage covers VexilRecordSize() bytes and is 8-byte
  // aligned.
  std::vector<uint64_t> storage(VexilRecordSize() / 8 + 1);
  auto* bytes = reinterpret_cast<uint8_t*>(storage.data());
  auto all_zero = [&] {
    for (size_t i = 0; i < VexilRecordSize(); ++i)
      if (bytes[i]) return false;
    return true;
  };

  // A file name in the storage.
  memcpy(bytes, path.c_str(), path.size() + 1);
  // The storage holds the file name on the way in and the record on the way out. The returned
  // pointer is the storage itself, and the 600-byte movie is preloaded into memory counted in
  // memory_used.
  VexilMovie* m = VexilOpen(bytes, VEXIL_CALLER_RECORD, 0xFFFFFFFF);
  ASSERT_EQ(reinterpret_cast<uint8_t*>(m), bytes);
  EXPECT_EQ(m->width, 64u);
  EXPECT_EQ(m->memory_used, sizeof(VexilMovie) + 5 * 3 + 4 + VEXIL_TREE_FIXED_SIZE + 64 + 600 + 8);
  VexilClose(m);  // clears, never frees (the sanitizer build would notice)
  EXPECT_EQ(m->width, 0u);
  EXPECT_EQ(m->io_buffer, nullptr);
  VexilClose(m);  // a second close of caller storage releases nothing either

  // A handle in the storage.
  PlatFile f = plat_file_open_read(path.c_str());
  ASSERT_NE(f, PLAT_INVALID_FILE);
  memcpy(bytes, &f, sizeof f);
  m = VexilOpen(bytes, VEXIL_CALLER_RECORD | VEXIL_FROM_HANDLE, 0xFFFFFFFF);
  ASSERT_EQ(reinterpret_cast<uint8_t*>(m), bytes);
  VexilClose(m);
  EXPECT_GE(plat_file_tell(f), 0);
  plat_file_close(f);

  // A failed open (a damaged file, a missing one) leaves the storage closed: all clear but for the
  // marks that make VexilClose on it release nothing and free nothing (the sanitizer build checks).
  std::vector<uint8_t> bad = image;
  // Makes the magic "VXL3", which the open refuses.
  bad[3] = '3';
  for (const std::string& name : {write(bad, "bad.vxl"), dir_.path("missing.vxl")}) {
    memcpy(bytes, name.c_str(), name.size() + 1);
    EXPECT_EQ(VexilOpen(bytes, VEXIL_CALLER_RECORD, 0xFFFFFFFF), nullptr);
    auto* closed = reinterpret_cast<VexilMovie*>(bytes);
    // After a failed open, only these two fields are nonzero. The test zeroes them to check the
    // rest with all_zero(), then puts them back so that the close sees the closed record.
    EXPECT_EQ(closed->runtime_flags, VEXIL_CALLER_RECORD) << name;
    EXPECT_EQ(closed->file, PLAT_INVALID_FILE) << name;
    closed->runtime_flags = 0;
    closed->file = 0;
    EXPECT_TRUE(all_zero()) << name;
    closed->runtime_flags = VEXIL_CALLER_RECORD;
    closed->file = PLAT_INVALID_FILE;
    VexilClose(closed);
    EXPECT_EQ(closed->runtime_flags, VEXIL_CALLER_RECORD) << name;
  }

  // Not combinable with a memory source.
  EXPECT_EQ(VexilOpen(bytes, VEXIL_CALLER_RECORD | VEXIL_FROM_MEMORY, 0), nullptr);
}

// Each text ends in "\r\n". The record address and a handle are printed in decimal. An invalid
// handle yields only the failure line, with no "file handle" line before it.
TEST_F(OpenTest, DebugTexts) {
  std::vector<uint8_t> image = make_movie(spec_of_sizes({100, 200, 300}));
  std::string path = write(image);
  {
    DebugCapture dbg(1);
    VexilMovie* m = VexilOpen(path.c_str(), 0, 0xFFFFFFFF);
    ASSERT_NE(m, nullptr);
    const std::string addr = std::to_string(reinterpret_cast<intptr_t>(m));
    EXPECT_EQ(g_debug, "VexilOpen - file: " + path + "\r\nVexilOpen returned: " + addr + "\r\n");
    g_debug.clear();
    VexilClose(m);
    EXPECT_EQ(g_debug, "VexilClose: " + addr + "\r\n");

    g_debug.clear();
    std::string missing = dir_.path("missing.vxl");
    EXPECT_EQ(VexilOpen(missing.c_str(), 0, 0), nullptr);
    EXPECT_EQ(g_debug, "VexilOpen - file: " + missing + "\r\nCouldn't open the Vexilor file\r\n");

    g_debug.clear();
    EXPECT_EQ(VexilOpen(reinterpret_cast<const void*>(PLAT_INVALID_FILE), VEXIL_FROM_HANDLE, 0), nullptr);
    EXPECT_EQ(g_debug, "Couldn't open the Vexilor file\r\n");

    g_debug.clear();
    PlatFile f = plat_file_open_read(path.c_str());
    ASSERT_NE(f, PLAT_INVALID_FILE);
    m = VexilOpen(reinterpret_cast<const void*>(f), VEXIL_FROM_HANDLE, 0);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(g_debug.rfind("VexilOpen - file handle: " + std::to_string(static_cast<int64_t>(f)) +
                                "\r\nVexilOpen returned: ",
                            0),
              0u);
    VexilClose(m);
    plat_file_close(f);
  }
  {
    // With the switch forced off, neither an open nor a close writes anything to the sink.
    DebugCapture dbg(0);
    VexilMovie* m = VexilOpen(path.c_str(), 0, 0xFFFFFFFF);
    VexilClose(m);
    EXPECT_EQ(g_debug, "");
  }
}

#ifndef _WIN32
// VEXIL_PROFILE names the profile file, and only Debug under [Vexilor] counts; [Other]'s Debug=1
// is ignored. Per the cases, "1" and "257" switch it on, and "2" and "0" leave it off.
// debug_reset() makes the next debug_enabled() read the profile again.
TEST_F(OpenTest, DebugSwitchComesFromTheProfileOnce) {
  struct Case {
    const char* value;
    bool on;
  };
  std::string ini = dir_.path("win.ini");
  for (const Case& c : {Case{"1", true}, Case{"257", true}, Case{"2", false}, Case{"0", false}}) {
    std::string text = std::string("[Other]\nDebug=1\n[Vexilor]\nDebug=") + c.value + "\n";
    ASSERT_TRUE(testkit::write_file(ini, std::vector<uint8_t>(text.begin(), text.end())));
    setenv("VEXIL_PROFILE", ini.c_str(), 1);
    debug_reset();
    EXPECT_EQ(debug_enabled(), c.on) << c.value;
    // Kept for the life of the process: a changed profile is not read again.
    const std::string off = "[Vexilor]\nDebug=0\n";
    ASSERT_TRUE(testkit::write_file(ini, std::vector<uint8_t>(off.begin(), off.end())));
    EXPECT_EQ(debug_enabled(), c.on) << c.value;
  }
  unsetenv("VEXIL_PROFILE");
  debug_force(0);
}
#endif

// Each damage must be refused three ways: from a file without and with preload, leaving no
// descriptor open, and from memory. The damages are patched onto a valid four-frame image of
// 100+200+300+400 bytes.
TEST_F(OpenTest, DamagedFilesFailCleanly) {
  const MovieSpec base_spec = spec_of_sizes({100, 200, 300, 400});
  struct Case {
    const char* name;
    std::function<void(std::vector<uint8_t>*)> damage;
  };
  auto set32 = [](std::vector<uint8_t>* v, size_t at, uint32_t x) { store_le32(v->data() + at, x); };
  const Case cases[] = {
      {"truncated header", [](std::vector<uint8_t>* v) { v->resize(60); }},
      {"width 0", [&](std::vector<uint8_t>* v) { set32(v, kWidth, 0); }},
      {"width not a multiple of 4", [&](std::vector<uint8_t>* v) { set32(v, kWidth, 66); }},
      {"height not a multiple of 4", [&](std::vector<uint8_t>* v) { set32(v, kHeight, 50); }},
      {"width absurd", [&](std::vector<uint8_t>* v) { set32(v, kWidth, 16388); }},
      {"height absurd", [&](std::vector<uint8_t>* v) { set32(v, kHeight, 0x80000000u); }},
      {"no frames, no ring frame", [&](std::vector<uint8_t>* v) { set32(v, kFrameCount, 0); }},
      {"tables beyond the file", [&](std::vector<uint8_t>* v) { set32(v, kFrameCount, 0x40000000); }},
      {"frame count wraps with the ring frame",
       [&](std::vector<uint8_t>* v) {
         set32(v, kFrameCount, 0xFFFFFFFF);
         set32(v, kFlags, 1);
       }},
      {"only the ring frame",
       [&](std::vector<uint8_t>* v) {
         set32(v, kFrameCount, 0);
         set32(v, kFlags, VEXIL_HEADER_RING_FRAME);
       }},
      {"frame size near 4 GB", [&](std::vector<uint8_t>* v) { set32(v, 104 + 12, 0xFFFFFFFC); }},
      {"sizes summing past 4 GB",
       [&](std::vector<uint8_t>* v) {
         // Four entries of 0x7FFFFFFC each are valid alone, but together they exceed 32 bits, so
         // the sum must be done without wrapping.
         for (int i = 0; i < 4; ++i) set32(v, 104 + 4 * i, 0x7FFFFFFC);
       }},
      {"tree data beyond the file", [&](std::vector<uint8_t>* v) { set32(v, kTreeData, 0x10000000); }},
      {"tree data one byte too long", [&](std::vector<uint8_t>* v) { set32(v, kTreeData, kTreeDataSize + 1001); }},
      {"tree size absurd", [&](std::vector<uint8_t>* v) { set32(v, kTreeSize + 8, 0x10000000); }},
      {"tree size just past the largest tree",
       [&](std::vector<uint8_t>* v) { set32(v, kTreeSize + 12, (2 * 65536 + 2 + 3) * 4 + 4); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> image = make_movie(base_spec);
    c.damage(&image);
    for (uint32_t flags : {0u, VEXIL_PRELOAD}) {
      std::string path = write(image);
      int before = open_files();
      EXPECT_EQ(VexilOpen(path.c_str(), flags, 0), nullptr);
      EXPECT_TRUE(released(path, before));
    }
    EXPECT_EQ(VexilOpenMemory(image.data(), static_cast<uint32_t>(image.size()), 0, 0xFFFFFFFF), nullptr);
  }
  // The largest tree area still accepted.
  std::vector<uint8_t> image = make_movie(base_spec);
  // A first tree area of 524308 bytes is accepted, while the case above refuses 4 bytes more in
  // the fourth area.
  set32(&image, kTreeSize, (2 * 65536 + 2 + 3) * 4);
  VexilMovie* m = VexilOpenMemory(image.data(), static_cast<uint32_t>(image.size()), 0, 0xFFFFFFFF);
  EXPECT_NE(m, nullptr);
  VexilClose(m);
}

// Frame data that ends early is a truncated file, not a damaged one: the open counts the frames
// before the cut (a frame size past the end of the file makes the cut there) and allocates no more
// than they need.
TEST_F(OpenTest, FrameDataShortOfTheTableOpensAsTruncated) {
  // Cutting the last byte leaves frame 3 incomplete, so 3 frames are intact. Entry 2 set to
  // 0x7FFFFFFC ends past the file, so only frames 0 and 1 count.
  auto set32 = [](std::vector<uint8_t>* v, size_t at, uint32_t x) { store_le32(v->data() + at, x); };
  struct Case {
    const char* name;
    std::function<void(std::vector<uint8_t>*)> damage;
    uint32_t intact;
  } cases[] = {
      {"file ends inside the last frame", [](std::vector<uint8_t>* v) { v->resize(v->size() - 1); }, 3},
      {"frame size beyond the data", [&](std::vector<uint8_t>* v) { set32(v, 104 + 8, 0x7FFFFFFC); }, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> image = make_movie(spec_of_sizes({100, 200, 300, 400}));
    c.damage(&image);
    for (uint32_t flags : {0u, VEXIL_PRELOAD}) {
      std::string path = write(image);
      int before = open_files();
      VexilMovie* m = VexilOpen(path.c_str(), flags, 0);
      ASSERT_NE(m, nullptr);
      EXPECT_EQ(VexilIntactFrames(m), c.intact);
      // Staying under 1 MB shows that no buffer was sized from the 0x7FFFFFFC entry.
      EXPECT_LT(m->memory_peak, 1u << 20);
      VexilClose(m);
      EXPECT_TRUE(released(path, before));
    }
    VexilMovie* m = VexilOpenMemory(image.data(), static_cast<uint32_t>(image.size()), 0, 0xFFFFFFFF);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(VexilIntactFrames(m), c.intact);
    VexilClose(m);
  }
}

}  // namespace
