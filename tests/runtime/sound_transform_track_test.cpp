// Transform-coded sound tracks in whole movies: each frame's blocks reach the track's ring in order and
// through its wrap, a stated size inside a block still places the whole block, a chunk marked empty
// places nothing, and VexilDecodeSoundChunk gives the same samples into caller memory.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "runtime/heap.h"
#include "runtime/movie.h"
#include "runtime/sound_driver.h"
#include "runtime/transform.h"
#include "transform_writer.h"
#include "runtime/vexil.h"
#include "support/testkit.h"

namespace {

using namespace transformtest;
using testkit::put_u32;

constexpr uint32_t kRate = 22050;
constexpr uint32_t kFrames = 20;
constexpr uint32_t kBlocksPerFrame = 2;
constexpr uint32_t kNothing = 0xFFFFFFFFu;  // a stated size that marks a chunk without sound

struct DecoderDeleter {
  void operator()(TransformDecoder* d) const { transform_destroy(nullptr, d); }
};
using DecoderPtr = std::unique_ptr<TransformDecoder, DecoderDeleter>;

// A driver that accepts every track and has played nothing; the test drains the rings itself.
VexilSoundDriver accepting_driver() {
  VexilSoundDriver d = {};
  d.service = [] {};
  d.open = [](VexilTrack*, uint32_t) -> int32_t { return 1; };
  d.close = [](VexilTrack*) {};
  d.played = [](VexilTrack*) -> uint32_t { return 0; };
  d.rewind = [](VexilTrack*) {};
  d.pause = [](VexilTrack*) {};
  d.resume = [](VexilTrack*) -> int32_t { return 1; };
  return d;
}

// Takes everything queued in the track's ring, as a device would, and appends it to out.
void drain(VexilTrack* t, std::vector<uint8_t>* out) {
  uint32_t n = t->queued;
  while (n--) {
    out->push_back(*t->play_pos++);
    if (t->play_pos == t->ring_end) t->play_pos = t->ring_base;
  }
  t->queued = 0;
}

struct TransformMovie {
  std::vector<uint8_t> file;
  std::vector<std::vector<uint8_t>> blocks;  // every block, frame by frame
  std::vector<uint32_t> stated;              // each frame's stated PCM size
};

// A 16x16 movie at 10 frames per second whose frames hold only a track-0 chunk of two stereo blocks,
// each with its own pair of tones. Frame 3 states a size that ends inside its first block; frame 5
// says it holds no sound.
TransformMovie make_movie(uint32_t cosine) {
  TransformMovie m;
  DecoderPtr probe(transform_create(nullptr, kRate, 2, cosine));
  const TransformInfo& in = *transform_info(probe.get());
  std::vector<std::vector<uint8_t>> chunks;
  for (uint32_t f = 0; f < kFrames; ++f) {
    std::vector<uint8_t> data;
    for (uint32_t b = 0; b < kBlocksPerFrame; ++b) {
      std::vector<Pass> passes(in.passes, silent_pass(in));
      const uint32_t i = f * kBlocksPerFrame + b;
      passes[0].q[4 + 5 * i] = 200;
      passes.back().q[in.transform_length - 9 - 3 * i] = -150;
      m.blocks.push_back(write_block(in, passes, i % 2 == 1));
      data.insert(data.end(), m.blocks.back().begin(), m.blocks.back().end());
    }
    m.stated.push_back(f == 3 ? in.block_bytes / 2 : f == 5 ? kNothing : kBlocksPerFrame * in.block_bytes);
    std::vector<uint8_t> chunk;
    put_u32(&chunk, static_cast<uint32_t>(8 + data.size()));
    put_u32(&chunk, m.stated.back());
    chunk.insert(chunk.end(), data.begin(), data.end());
    chunks.push_back(chunk);
  }
  const uint32_t variant = cosine ? VEXIL_TRACK_TRANSFORM_DCT : VEXIL_TRACK_TRANSFORM_DFT;
  const uint32_t format =
      kRate | variant | VEXIL_TRACK_STEREO | VEXIL_TRACK_16BIT | VEXIL_TRACK_PRESENT | VEXIL_TRACK_COMPRESSED;
  std::vector<uint8_t>& out = m.file;
  out = {'V', 'X', 'L', '2'};
  put_u32(&out, 16);
  put_u32(&out, 16);
  put_u32(&out, kFrames);
  put_u32(&out, static_cast<uint32_t>(-10000));  // 10 frames per second
  put_u32(&out, 0);
  for (int k = 0; k < 7; ++k) put_u32(&out, 0);
  put_u32(&out, 4);  // tree data: four absent trees
  for (int k = 0; k < 4; ++k) put_u32(&out, 16);
  put_u32(&out, format);
  for (int k = 1; k < 8; ++k) put_u32(&out, 0);
  for (const auto& c : chunks) put_u32(&out, static_cast<uint32_t>(c.size()));
  for (size_t f = 0; f < chunks.size(); ++f) out.push_back(2);  // a track-0 chunk, no palette
  out.insert(out.end(), 4, 0);
  for (const auto& c : chunks) out.insert(out.end(), c.begin(), c.end());
  return m;
}

// What the runtime should place for the movie's frames: every block of a frame until its stated size
// is reached, decoded one after another by a single decoder (the cross-fade joins them).
std::vector<uint8_t> expected_sound(const TransformMovie& m, uint32_t cosine) {
  DecoderPtr d(transform_create(nullptr, kRate, 2, cosine));
  std::vector<uint8_t> out;
  for (uint32_t f = 0; f < kFrames; ++f) {
    if (m.stated[f] == kNothing) continue;
    uint32_t produced = 0;
    for (uint32_t b = 0; b < kBlocksPerFrame && produced < m.stated[f]; ++b) {
      const std::vector<uint8_t>& block = m.blocks[f * kBlocksPerFrame + b];
      TransformBlock got{};
      EXPECT_TRUE(transform_decode(d.get(), block.data(), block.size(), &got));
      const uint8_t* p = reinterpret_cast<const uint8_t*>(got.pcm);
      out.insert(out.end(), p, p + got.bytes);
      produced += got.bytes;
    }
  }
  return out;
}

class SoundTransformTrack : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = vexil_sound_driver;
    vexil_sound_driver = accepting_driver();
  }
  void TearDown() override { vexil_sound_driver = saved_; }
  VexilMovie* open(const TransformMovie& m, uint32_t flags) {
    path_ = dir_.path("t.vxl");
    testkit::write_file(path_, m.file);
    return VexilOpen(path_.c_str(), flags | VEXIL_PRELOAD, 0xFFFFFFFFu);
  }

  testkit::ScratchDir dir_;
  std::string path_;
  VexilSoundDriver saved_;
};

TEST_F(SoundTransformTrack, FramesPlaceTheirBlocksInOrderThroughTheRing) {
  for (uint32_t cosine : {1u, 0u}) {
    SCOPED_TRACE(cosine ? "cosine variant" : "DFT variant");
    const TransformMovie m = make_movie(cosine);
    VexilMovie* movie = open(m, VEXIL_TRACK0);
    ASSERT_NE(movie, nullptr);
    ASSERT_EQ(movie->master_track, 0);
    VexilTrack* t = movie->track[0];
    std::vector<uint8_t> heard;
    for (uint32_t f = 0; f < kFrames; ++f) {
      VexilDecodeFrame(movie);
      drain(t, &heard);
      if (f + 1 < kFrames) VexilAdvanceFrame(movie);
    }
    const std::vector<uint8_t> want = expected_sound(m, cosine);
    EXPECT_GT(want.size(), t->pcm_size);  // the ring wrapped
    EXPECT_EQ(t->written_total, want.size());
    EXPECT_EQ(t->overflows, 0u);
    EXPECT_TRUE(heard == want) << heard.size() << " bytes heard, " << want.size() << " expected";
    VexilClose(movie);
  }
}

TEST_F(SoundTransformTrack, DecodeSoundChunkGivesTheSameSamples) {
  const TransformMovie m = make_movie(1);
  VexilMovie* movie = open(m, 0);
  ASSERT_NE(movie, nullptr);
  DecoderPtr d(transform_create(nullptr, kRate, 2, 1));
  const uint32_t block = transform_info(d.get())->block_bytes;
  std::vector<uint8_t> want;
  for (uint32_t b = 0; b < kBlocksPerFrame; ++b) {
    TransformBlock got{};
    ASSERT_TRUE(transform_decode(d.get(), m.blocks[b].data(), m.blocks[b].size(), &got));
    const uint8_t* p = reinterpret_cast<const uint8_t*>(got.pcm);
    want.insert(want.end(), p, p + got.bytes);
  }
  // The caller's memory must hold the stated size and one more block.
  std::vector<uint8_t> out((kBlocksPerFrame + 1) * block, 0xEE);
  EXPECT_EQ(VexilDecodeSoundChunkInto(movie, VEXIL_TRACK0, out.data(), static_cast<uint32_t>(out.size()) - 1), 0u);
  ASSERT_EQ(VexilDecodeSoundChunkInto(movie, VEXIL_TRACK0, out.data(), static_cast<uint32_t>(out.size())),
            want.size());
  EXPECT_EQ(0, memcmp(out.data(), want.data(), want.size()));
  VexilClose(movie);
}

// Transform decoders count in the movie's memory like every other block of it: a track's decoder
// (with the track record and ring) and the decoder VexilDecodeSoundChunk makes for a track.
TEST_F(SoundTransformTrack, DecodersCountInTheMovieMemory) {
  const TransformMovie m = make_movie(1);
  VexilMovie* plain = open(m, 0);
  ASSERT_NE(plain, nullptr);
  const uint32_t base = plain->memory_used;
  std::vector<uint8_t> out(64 * 1024);
  ASSERT_GT(VexilDecodeSoundChunkInto(plain, VEXIL_TRACK0, out.data(), static_cast<uint32_t>(out.size())), 0u);
  ASSERT_NE(plain->sound_decoders[0], nullptr);
  const uint64_t decoder = heap_block_size(plain->sound_decoders[0]);
  EXPECT_GT(decoder, 8000u);
  EXPECT_EQ(plain->memory_used, base + decoder);
  EXPECT_EQ(plain->memory_peak, plain->memory_used);
  VexilClose(plain);

  VexilMovie* played = open(m, VEXIL_TRACK0);
  ASSERT_NE(played, nullptr);
  const VexilTrack* t = played->track[0];
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(heap_block_size(t->transform), decoder);
  EXPECT_EQ(played->memory_used, base + sizeof(VexilTrack) + t->pcm_size + decoder);
  VexilClose(played);
}

}  // namespace
