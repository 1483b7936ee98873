// The flic reader: opening (extensions, refusals, frame rates, first-frame offset, geometry), the
// fixtures against Pillow or pinned hashes, stepping past the last frame, moving to frames, and damaged
// files (hand-made, the malformed fixtures and the fuzzer's regressions).
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "flic_testkit.h"
#include "support/testkit.h"
#include "util/flic_read.h"

namespace {

namespace fs = std::filesystem;
using flictest::Bytes;
using flictest::Chunk;
using flictest::Decoded;
using flictest::Flic;
using flictest::Frame;

// The magic numbers of the FLI and FLC headers, which sit at byte 4 of the file.
constexpr uint16_t kFLI = 0xAF11, kFLC = 0xAF12;

// A frame that copies a whole width x height picture of one value.
Frame copy_frame(uint32_t width, uint32_t height, uint8_t value) {
  // Frame type 0xF1FA with one chunk of type 16 carrying width x height bytes of value.
  return Frame{0xF1FA, {Chunk{16, Bytes(static_cast<size_t>(width) * height, value)}}};
}

// A small FLC with one frame per value (the last one the ring frame when ring is set) and a palette
// chunk setting entry 5 in the first frame.
Flic small_flc(const std::vector<uint8_t>& values, bool ring, uint32_t width = 4, uint32_t height = 2) {
  // After the frames, a type-4 palette chunk setting entry 5 to 10, 20, 30 is appended to frame 0.
  // The frame count written at header offset 6 leaves out the last frame when ring is set.
  Flic f = Flic::make(kFLC, width, height);
  for (uint8_t v : values) f.frames.push_back(copy_frame(width, height, v));
  f.frames[0].chunks.push_back(Chunk{4, {1, 0, 5, 1, 10, 20, 30}});
  f.set16(6, static_cast<uint32_t>(values.size() - (ring ? 1 : 0)));
  return f;
}

bool write(const std::string& path, const Flic& f) { return testkit::write_file(path, f.bytes()); }

// The reader gives back the name it opened; only the file-name part is compared.
std::string name_of(ZLTFLIC* f) {
  const char* n = ZLTFlicGetName(f, nullptr);
  return n ? fs::path(n).filename().string() : "";
}

// The reader's frame buffer with a guard after it.
struct Buffer {
  // Sized as stride times padded height, the buffer the tests hand the reader, followed by 64
  // guard bytes of 0xA5 that must stay unchanged.
  explicit Buffer(const ZLTFLIC* f) : size(static_cast<size_t>(f->stride) * f->padded_height), bytes(size + 64, 0xA5) {}
  uint8_t* data() { return bytes.data(); }
  bool guard_intact() const {
    for (size_t i = size; i < bytes.size(); ++i)
      if (bytes[i] != 0xA5) return false;
    return true;
  }
  size_t size;
  Bytes bytes;
};

Bytes flat(uint32_t width, uint32_t height, uint8_t v) { return Bytes(static_cast<size_t>(width) * height, v); }

// Chains FNV-1a 64 over each frame's image and then its palette, in frame order, so the pinned
// value depends on every byte and on their order.
uint64_t hash_frames(const Decoded& d) {
  uint64_t h = testkit::fnv1a64(nullptr, 0);
  for (size_t i = 0; i < d.images.size(); ++i) {
    h = testkit::fnv1a64(d.images[i].data(), d.images[i].size(), h);
    h = testkit::fnv1a64(d.palettes[i].data(), d.palettes[i].size(), h);
  }
  return h;
}

}  // namespace

TEST(ZLTFlicOpen, TriesFlcThenFliWhenTheNameHasNoExtension) {
  testkit::ScratchDir dir;
  ASSERT_TRUE(write(dir.path("anim.fli"), small_flc({1}, false)));
  ZLTFLIC* f = ZLTFlicOpen(dir.path("anim").c_str());
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(name_of(f), "anim.fli");
  char copy[260] = {};
  // With a buffer, GetName copies the name into it and returns that buffer.
  EXPECT_STREQ(ZLTFlicGetName(f, copy), copy);
  ZLTFlicClose(f);

  ASSERT_TRUE(write(dir.path("anim.flc"), small_flc({1}, false)));
  f = ZLTFlicOpen(dir.path("anim").c_str());
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(name_of(f), "anim.flc");
  ZLTFlicClose(f);

  ASSERT_TRUE(write(dir.path("anim.dat"), small_flc({1}, false)));
  f = ZLTFlicOpen(dir.path("anim.dat").c_str());
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(name_of(f), "anim.dat");
  ZLTFlicClose(f);
  EXPECT_EQ(ZLTFlicOpen(dir.path("other.dat").c_str()), nullptr);
  EXPECT_EQ(ZLTFlicOpen(dir.path("other").c_str()), nullptr);
  EXPECT_EQ(ZLTFlicOpen(nullptr), nullptr);
  EXPECT_EQ(ZLTFlicOpen(dir.path(std::string(300, 'x')).c_str()), nullptr);
  // A null record or buffer is refused everywhere.
  uint8_t buffer[16];
  EXPECT_EQ(ZLTFlicGetNext(nullptr, buffer), 0);
  EXPECT_EQ(ZLTFlicGoto(nullptr, 1, buffer), 0);
  EXPECT_EQ(ZLTFlicGetPalette(nullptr), nullptr);
  EXPECT_EQ(ZLTFlicGetName(nullptr, nullptr), nullptr);
  ZLTFlicClose(nullptr);
  f = ZLTFlicOpen(dir.path("anim").c_str());
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(ZLTFlicGetNext(f, nullptr), 0);
  EXPECT_EQ(ZLTFlicGoto(f, 1, nullptr), 0);
  // The calls refused for a null buffer must decode nothing, so frames_decoded stays 0.
  EXPECT_EQ(f->frames_decoded, 0u);
  ZLTFlicClose(f);
}

TEST(ZLTFlicOpen, RefusesWhatItCannotRead) {
  struct Case {
    const char* what;
    uint16_t magic, width, height, depth;
  };
  // Each case changes one header field: FLC needs depth 8 and both sides from 1 to 8192, FLI both
  // sides from 1 to 8192, and any other magic is refused.
  const Case cases[] = {
      {"foreign magic", 0xAF13, 4, 2, 8},      {"FLC depth 16", kFLC, 4, 2, 16},
      {"FLC width 0", kFLC, 0, 2, 8},          {"FLC width 8193", kFLC, 8193, 2, 8},
      {"FLC height 8193", kFLC, 4, 8193, 8},   {"FLI width 0", kFLI, 0, 2, 8},
      {"FLI height 0", kFLI, 4, 0, 8},         {"FLI width 8193", kFLI, 8193, 2, 8},
      {"FLI height 65535", kFLI, 4, 65535, 8},
  };
  testkit::ScratchDir dir;
  const std::string path = dir.path("x.flc");
  for (const Case& c : cases) {
    Flic f = Flic::make(c.magic, c.width, c.height);
    f.set16(12, c.depth);
    ASSERT_TRUE(write(path, f));
    EXPECT_EQ(ZLTFlicOpen(path.c_str()), nullptr) << c.what;
  }
  Bytes header = Flic::make(kFLC, 4, 2).bytes();
  // 127 bytes is one short of the 128-byte header.
  header.resize(127);
  ASSERT_TRUE(testkit::write_file(path, header));
  EXPECT_EQ(ZLTFlicOpen(path.c_str()), nullptr) << "short header";
  // The FLI header's depth is not checked; 8192 x 8192 is the largest size of either kind.
  Flic fli = Flic::make(kFLI, 8192, 8192);
  fli.set16(12, 0);
  ASSERT_TRUE(write(path, fli));
  ZLTFLIC* f = ZLTFlicOpen(path.c_str());
  ASSERT_NE(f, nullptr);
  // 8192 is already a multiple of 4, so the stride equals the width.
  EXPECT_EQ(f->stride, 8192u);
  ZLTFlicClose(f);
}

TEST(ZLTFlicOpen, FrameRates) {
  struct Case {
    uint16_t magic;
    uint32_t speed;
    int32_t exact;
    int32_t rate;
  };
  // Every expected frame_rate is negative. FLC scales the speed by 100, so speed 40 gives -4000;
  // FLI scales it by 100000 / 70, so speed 5 gives 7142, negated. Speed 0 and FLC speeds above
  // 30000 fall back to -20000. For FLC, -4004 with speed 40 and -20050 with speed 0 from offset 26
  // are taken, while -3900, a positive value and INT32_MIN are not; FLI never takes it. 42950 *
  // 100000 / 70 is 61357142, expected in full, and the all-ones speed gives -INT32_MAX.
  const Case cases[] = {
      {kFLC, 0, 0, -20000},          {kFLC, 40, -4004, -4004},     {kFLC, 40, -3900, -4000},
      {kFLC, 40, 4004, -4000},       {kFLC, 40, INT32_MIN, -4000}, {kFLC, 30000, 0, -3000000},
      {kFLC, 30001, 0, -20000},      {kFLC, 0, -20050, -20050},    {kFLI, 5, 0, -7142},
      {kFLI, 70, -4004, -100000},    {kFLI, 0, 0, -20000},
      // 42950 x 100000 wraps in 32 bits.
      {kFLI, 42950, 0, -61357142},   {kFLI, 0xFFFFFFFF, 0, -INT32_MAX},
  };
  testkit::ScratchDir dir;
  const std::string path = dir.path("x.flc");
  for (const Case& c : cases) {
    Flic f = Flic::make(c.magic, 4, 2, c.speed);
    // The exact rate is stored at header offset 26.
    f.set32(26, static_cast<uint32_t>(c.exact));
    ASSERT_TRUE(write(path, f));
    ZLTFLIC* r = ZLTFlicOpen(path.c_str());
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->frame_rate, c.rate) << std::hex << c.magic << std::dec << " speed " << c.speed << " exact " << c.exact;
    ZLTFlicClose(r);
  }
}

TEST(ZLTFlicOpen, FirstFrameOffset) {
  // The frame sits 32 bytes after the header; offset 80 says where, or is ignored when it cannot be right.
  Flic f = small_flc({7}, false);
  // The plain file: a 128-byte header with the frames straight after it.
  Bytes laid = f.bytes();
  Bytes gapped(laid.begin(), laid.begin() + 128);
  // Inserts 32 bytes of 0xFF between header and frames, so the first frame starts at 160.
  gapped.resize(160, 0xFF);
  gapped.insert(gapped.end(), laid.begin() + 128, laid.end());
  const uint32_t length = static_cast<uint32_t>(gapped.size());
  struct Case {
    uint16_t magic;
    uint32_t stored, used;
  };
  // For FLC a stored 160 is used, while 0, 127 (inside the header), the file length and 0xFFFFFFFF
  // fall back to 128; FLI uses 128 whatever is stored.
  const Case cases[] = {{kFLC, 160, 160},    {kFLC, 0, 128},      {kFLC, 127, 128},        {kFLC, length, 128},
                        {kFLC, 0xFFFFFFFF, 128}, {kFLI, 160, 128}};
  testkit::ScratchDir dir;
  const std::string path = dir.path("x.flc");
  for (const Case& c : cases) {
    Bytes file = gapped;
    file[4] = static_cast<uint8_t>(c.magic);
    for (int i = 0; i < 4; ++i) file[80 + i] = static_cast<uint8_t>(c.stored >> (8 * i));
    ASSERT_TRUE(testkit::write_file(path, file));
    ZLTFLIC* r = ZLTFlicOpen(path.c_str());
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->first_frame_offset, c.used) << c.stored;
    ZLTFlicClose(r);
  }
  Decoded d;
  ASSERT_TRUE(testkit::write_file(path, gapped));
  // With 160 stored, the reader must step over the 32 filler bytes and decode the single frame of
  // value 7.
  for (int i = 0; i < 4; ++i) gapped[80 + i] = static_cast<uint8_t>(160 >> (8 * i));
  ASSERT_TRUE(testkit::write_file(path, gapped));
  ASSERT_TRUE(flictest::read_frames(path, &d));
  EXPECT_EQ(d.images, std::vector<Bytes>{flat(4, 2, 7)});
}

TEST(ZLTFlicOpen, GeometryAndPadding) {
  struct Case {
    uint16_t width, height;
    uint32_t stride, padded_height;
  };
  // Stride rounds the width up to a multiple of 4 and padded_height does the same to the height:
  // 321 gives 324, 5 x 6 gives 8 x 8, 1 x 1 gives 4 x 4, and 200 stays 200.
  const Case cases[] = {{321, 200, 324, 200}, {5, 6, 8, 8}, {4, 1, 4, 4}, {1, 1, 4, 4}};
  testkit::ScratchDir dir;
  const std::string path = dir.path("x.flc");
  for (const Case& c : cases) {
    Flic f = small_flc({9, 3}, false, c.width, c.height);
    ASSERT_TRUE(write(path, f));
    ZLTFLIC* r = ZLTFlicOpen(path.c_str());
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->width, c.width);
    EXPECT_EQ(r->height, c.height);
    EXPECT_EQ(r->stride, c.stride);
    EXPECT_EQ(r->padded_height, c.padded_height);
    EXPECT_EQ(r->frame_count, 2u);
    EXPECT_EQ(r->frames_decoded, 0u);
    // Before any frame the palette is all zero.
    EXPECT_EQ(Bytes(r->palette, r->palette + 768), Bytes(768, 0));
    ZLTFlicClose(r);
    // The padding stays 0 and nothing is written past the buffer (checked by read_frames).
    Decoded d;
    ASSERT_TRUE(flictest::read_frames(path, &d));
    EXPECT_EQ(d.images[1], flat(c.width, c.height, 3));
  }
}

TEST(ZLTFlicFixtures, FramesAndPalettesMatchPillow) {
  struct Case {
    const char* name;
    uint32_t frames;
    bool six_bit;  // Pillow widens 6-bit components as v << 2, the reader as (v << 2) | (v >> 4)
  };
  // Only a.fli carries 6-bit palette components.
  const Case cases[] = {{"a.fli", 384, true}, {"hopper.fli", 1, false}, {"hopper_palette_chunk_second.fli", 1, false}};
  const std::string missing = flictest::pillow_missing();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = flictest::fixture(c.name);
    if (!fs::exists(path)) GTEST_SKIP() << path << " is absent";
    Decoded ours, pillow;
    ASSERT_TRUE(flictest::read_frames(path, &ours));
    ASSERT_EQ(ours.images.size(), c.frames);
    // Without Pillow the frame count is still checked, and the skip is reported after the loop.
    if (!missing.empty()) continue;
    ASSERT_TRUE(flictest::pillow_read(path, ours.width, ours.height, &pillow));
    ASSERT_EQ(pillow.images.size(), c.frames);
    for (uint32_t i = 0; i < c.frames; ++i) ASSERT_EQ(ours.images[i], pillow.images[i]) << "frame " << i;
    // Pillow keeps the palette of frame 0.
    flictest::Palette first = ours.palettes[0];
    // Clearing the low two bits removes the v >> 4 part, leaving the v << 2 that Pillow gives.
    if (c.six_bit)
      for (uint8_t& v : first) v &= 0xFC;
    EXPECT_EQ(first, pillow.palettes[0]);
  }
  if (!missing.empty()) GTEST_SKIP() << missing;
}

// Pillow reads 2422.flc only without its prefix chunk and its postage stamps: compare through a copy
// without them, which must decode as the original does.
TEST(ZLTFlicFixtures, FlcWithPrefixAndPostageStampMatchesPillow) {
  const std::string path = flictest::fixture("2422.flc");
  if (!fs::exists(path)) GTEST_SKIP() << path << " is absent";
  Decoded ours, stripped_ours, pillow;
  ASSERT_TRUE(flictest::read_frames(path, &ours));
  ASSERT_EQ(ours.images.size(), 27u);
  EXPECT_EQ(ours.width, 320u);
  EXPECT_EQ(ours.height, 200u);

  Flic f;
  ASSERT_TRUE(flictest::parse(testkit::read_file(path), &f));
  // The parse holds 28 frames, one more than the 27 the reader gives.
  ASSERT_EQ(f.frames.size(), 28u);
  // Type 18 chunks are erased from the back so the indices still to be checked stay valid.
  for (Frame& frame : f.frames)
    for (size_t i = frame.chunks.size(); i-- > 0;)
      if (frame.chunks[i].type == 18) frame.chunks.erase(frame.chunks.begin() + static_cast<long>(i));
  testkit::ScratchDir dir;
  const std::string copy = dir.path("stripped.flc");
  ASSERT_TRUE(write(copy, f));
  ASSERT_TRUE(flictest::read_frames(copy, &stripped_ours));
  // The copy without type 18 chunks must decode exactly as the original, images and palettes
  // alike.
  EXPECT_EQ(stripped_ours.images, ours.images);
  EXPECT_EQ(stripped_ours.palettes, ours.palettes);

  const std::string missing = flictest::pillow_missing();
  if (!missing.empty()) GTEST_SKIP() << missing;
  ASSERT_TRUE(flictest::pillow_read(copy, 320, 200, &pillow));
  ASSERT_EQ(pillow.images.size(), 27u);
  for (size_t i = 0; i < 27; ++i) ASSERT_EQ(ours.images[i], pillow.images[i]) << "frame " << i;
  EXPECT_EQ(ours.palettes[0], pillow.palettes[0]);
}

// Pillow refuses serenity.fli; its frames (a caption, then a second line of text under it) were checked
// by eye and are pinned here.
TEST(ZLTFlicFixtures, SerenityFramesPinned) {
  const std::string path = flictest::fixture("serenity.fli");
  if (!fs::exists(path)) GTEST_SKIP() << path << " is absent";
  Decoded d;
  ASSERT_TRUE(flictest::read_frames(path, &d));
  ASSERT_EQ(d.images.size(), 2u);
  // In these tests a result of 2 goes with frames whose decoding included a palette chunk and 1
  // with frames that had none.
  EXPECT_EQ(d.results, (std::vector<int>{2, 1}));
  EXPECT_EQ(hash_frames(d), 0x770a35da0068e215ull) << std::hex << hash_frames(d);
}

TEST(ZLTFlicStepping, AfterTheLastFrameStartsOverFromBlackWithoutTheRingFrame) {
  // Frame 0 changes one pixel only, so a second pass shows whether the buffer was cleared first.
  Flic f = Flic::make(kFLC, 4, 2);
  // Frame 0 holds an LC chunk that sets pixel 1 to 5, plus the palette chunk; a frame count of 2
  // leaves the third frame out.
  f.frames.push_back(Frame{0xF1FA, {Chunk{12, {0, 0, 1, 0, 1, 1, 0xFF, 5}}, Chunk{4, {1, 0, 5, 1, 10, 20, 30}}}});
  f.frames.push_back(copy_frame(4, 2, 7));
  f.frames.push_back(copy_frame(4, 2, 9));  // the ring frame, never read
  f.set16(6, 2);
  testkit::ScratchDir dir;
  const std::string path = dir.path("x.flc");
  ASSERT_TRUE(write(path, f));
  Decoded d;
  // Five reads over two frames wrap twice; because frame 1 leaves 7 in every pixel, the third and
  // fifth images match the first only if the buffer is cleared to 0 before frame 0 is decoded
  // again.
  ASSERT_TRUE(flictest::read_frames(path, &d, 5));
  Bytes first = flat(4, 2, 0);
  first[1] = 5;
  EXPECT_EQ(d.images, (std::vector<Bytes>{first, flat(4, 2, 7), first, flat(4, 2, 7), first}));
  EXPECT_EQ(d.results, (std::vector<int>{2, 1, 2, 1, 2}));
  // Entry 5's first component is at index 15 and still holds 10 on the fifth read.
  EXPECT_EQ(d.palettes[4][15], 10);
}

TEST(ZLTFlicStepping, GotoReplaysFromTheStart) {
  testkit::ScratchDir dir;
  const std::string path = dir.path("x.flc");
  ASSERT_TRUE(write(path, small_flc({1, 2, 3, 4, 5, 9}, true)));
  ZLTFLIC* f = ZLTFlicOpen(path.c_str());
  ASSERT_NE(f, nullptr);
  Buffer b(f);
  // Checks the first pixel and the last pixel of row 1, at stride + 3 for width 4.
  auto image_is = [&](uint8_t v) { return b.bytes[0] == v && b.bytes[f->stride + 3] == v; };
  // Five reads leave frame 5 (value 5) in the buffer; the ring frame of value 9 is never shown.
  for (int i = 0; i < 5; ++i) ZLTFlicGetNext(f, b.data());
  EXPECT_EQ(ZLTFlicGoto(f, 3, b.data()), 2);  // frames 1..3 replayed, the palette chunk among them
  EXPECT_EQ(f->frames_decoded, 3u);
  EXPECT_TRUE(image_is(3));
  EXPECT_EQ(ZLTFlicGoto(f, 4, b.data()), 1);  // one step ahead
  EXPECT_TRUE(image_is(4));
  // Going to the current frame replays from frame 1, passing the palette chunk again, hence 2.
  EXPECT_EQ(ZLTFlicGoto(f, 4, b.data()), 2);  // the current frame is replayed
  EXPECT_TRUE(image_is(4));
  // 1000 is clamped to 5, one frame ahead of 4, so it steps once and gives 1.
  EXPECT_EQ(ZLTFlicGoto(f, 1000, b.data()), 1);  // clamped to the frame count
  EXPECT_EQ(f->frames_decoded, 5u);
  EXPECT_TRUE(image_is(5));
  // Filling with 0x77 shows that going to frame 0 writes nothing into the buffer.
  std::memset(b.data(), 0x77, b.size);
  EXPECT_EQ(ZLTFlicGoto(f, 0, b.data()), 1);  // nothing decoded
  EXPECT_EQ(f->frames_decoded, 0u);
  EXPECT_TRUE(image_is(0x77));
  // The next read after frame 0 is frame 1 again, palette chunk included.
  EXPECT_EQ(ZLTFlicGetNext(f, b.data()), 2);
  EXPECT_TRUE(image_is(1));
  EXPECT_TRUE(b.guard_intact());
  ZLTFlicClose(f);
}

TEST(ZLTFlicDamaged, ShortOrUndersizedFrameHeaderEndsThePass) {
  testkit::ScratchDir dir;
  const std::string path = dir.path("x.flc");
  // Five frames announced, three present: a cut frame header, then a header with size 8.
  for (bool cut : {true, false}) {
    SCOPED_TRACE(cut ? "cut header" : "size 8");
    Bytes file = small_flc({1, 2, 3}, false).bytes();
    // Byte 6 is the low byte of the frame count; 5 announces two frames more than the file holds.
    file[6] = 5;
    if (cut) {
      // A frame header claiming 40 bytes of which only its first 6 are present.
      file.insert(file.end(), {40, 0, 0, 0, 0xFA, 0xF1});
    } else {
      // A complete 16-byte frame header whose size field of 8 is below the header's own size,
      // followed by a well-formed frame taken from another file past its 128-byte header, which
      // must not be decoded.
      file.insert(file.end(), {8, 0, 0, 0, 0xFA, 0xF1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
      Bytes more = small_flc({4}, false).bytes();
      file.insert(file.end(), more.begin() + 128, more.end());
    }
    ASSERT_TRUE(testkit::write_file(path, file));
    ZLTFLIC* f = ZLTFlicOpen(path.c_str());
    ASSERT_NE(f, nullptr);
    Buffer b(f);
    for (int v = 1; v <= 3; ++v) {
      // Frames 1 to 3 copy values 1 to 3 over the whole buffer.
      ZLTFlicGetNext(f, b.data());
      EXPECT_EQ(b.bytes[0], v);
    }
    EXPECT_EQ(ZLTFlicGetNext(f, b.data()), 1);  // no frame here: the buffer stays, the pass ends
    EXPECT_EQ(b.bytes[0], 3);
    EXPECT_EQ(ZLTFlicGetNext(f, b.data()), 2);  // frame 0 again
    EXPECT_EQ(b.bytes[0], 1);
    // Frame 4 lies past the damage.
    EXPECT_EQ(ZLTFlicGoto(f, 4, b.data()), 0);  // cannot be reached; gives up instead of wrapping forever
    EXPECT_EQ(ZLTFlicGoto(f, 2, b.data()), 2);
    EXPECT_EQ(b.bytes[0], 2);
    EXPECT_TRUE(b.guard_intact());
    ZLTFlicClose(f);
  }
}

TEST(ZLTFlicDamaged, FrameDataShorterThanItsHeaderSaysIsDecodedAsFarAsItGoes) {
  testkit::ScratchDir dir;
  const std::string path = dir.path("x.flc");
  // 0 keeps the header's own size; 0x7FFFFFF0 replaces it with one far past the end of the file.
  for (uint32_t claimed : {0u, 0x7FFFFFF0u}) {
    Bytes file = small_flc({1, 2}, false).bytes();
    file.resize(file.size() - 3);  // the last frame loses its last three pixels
    if (claimed) {
      // The last frame is a 16-byte frame header, a 6-byte chunk header and 8 pixels, 3 of them
      // cut, so its header starts 16 + 6 + 8 - 3 = 27 bytes before the end.
      size_t last = file.size() - (6 + 8 - 3) - 16;
      for (int i = 0; i < 4; ++i) file[last + i] = static_cast<uint8_t>(claimed >> (8 * i));
    }
    ASSERT_TRUE(testkit::write_file(path, file));
    Decoded d;
    ASSERT_TRUE(flictest::read_frames(path, &d));
    // The five remaining pixels of frame 2 are copied and the last three keep frame 1's value.
    EXPECT_EQ(d.images[1], (Bytes{2, 2, 2, 2, 2, 1, 1, 1})) << claimed;
  }
}

TEST(ZLTFlicDamaged, MalformedFixturesAndFuzzerRegressions) {
  std::vector<fs::path> files;
  const fs::path malformed = flictest::fixture("malformed");
  const fs::path regressions = fs::path(VEXIL_SOURCE_DIR) / "fuzz" / "regressions";
  for (const fs::path& dir : {malformed, regressions}) {
    if (!fs::is_directory(dir)) continue;
    // Every file among the malformed fixtures is taken, but from the regressions only names
    // starting with "flic-".
    for (const auto& e : fs::directory_iterator(dir))
      if (dir == malformed || e.path().filename().string().rfind("flic-", 0) == 0) files.push_back(e.path());
  }
  if (files.empty()) GTEST_SKIP() << "no malformed flics found";
  int opened = 0;
  for (const fs::path& p : files) {
    SCOPED_TRACE(p.string());
    ZLTFLIC* f = ZLTFlicOpen(p.string().c_str());
    if (p.filename() == "fli_overflow.fli") {
      EXPECT_EQ(f, nullptr);  // an FLC of depth 0
    }
    if (!f) continue;
    ++opened;
    Buffer b(f);
    // Every read must give a nonzero result, also past the end where the pass starts over; the
    // gotos then go to the last and the middle frame, and the guard after the buffer must stay
    // intact throughout.
    for (uint32_t i = 0; i < f->frame_count + 2; ++i) ASSERT_NE(ZLTFlicGetNext(f, b.data()), 0);
    ZLTFlicGoto(f, f->frame_count, b.data());
    ZLTFlicGoto(f, f->frame_count / 2, b.data());
    EXPECT_TRUE(b.guard_intact());
    ZLTFlicClose(f);
  }
  // At least three of the damaged files must still open.
  EXPECT_GE(opened, 3);
}
