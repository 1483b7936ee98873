// Sound tracks through a fake driver whose played position the test sets: opening, placement (overflow
// cut, restart padding once, re-anchoring), sound-timed waiting, late frames and VEXIL_NO_SKIP,
// pause and resume, rewinding at frame 0, and VexilDecodeSoundChunk.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/byteorder.h"
#include "runtime/movie.h"
#include "runtime/sound_driver.h"
#include "runtime/vexil.h"
#include "support/fake_clock.h"
#include "support/testkit.h"
#include "tools/vexil/encode_movie.h"
#include "tools/vexil/synth.h"
#include "tools/vexil/wav.h"

namespace {

// The fake device: it "plays" whatever the test says and takes nothing from the rings by itself.
struct FakeDevice {
  uint32_t played = 0;
  int opens = 0, closes = 0, rewinds = 0, pauses = 0, resumes = 0, services = 0;
  bool refuse_open = false, refuse_resume = false;
};
FakeDevice g_dev;

VexilSoundDriver fake_table() {
  VexilSoundDriver d = {};
  d.service = [] { ++g_dev.services; };
  d.open = [](VexilTrack*, uint32_t) -> int32_t {
    ++g_dev.opens;
    return g_dev.refuse_open ? 0 : 1;
  };
  d.close = [](VexilTrack*) { ++g_dev.closes; };
  d.played = [](VexilTrack*) { return g_dev.played; };
  d.rewind = [](VexilTrack*) {
    ++g_dev.rewinds;
    g_dev.played = 0;
  };
  d.pause = [](VexilTrack*) { ++g_dev.pauses; };
  d.resume = [](VexilTrack*) -> int32_t {
    ++g_dev.resumes;
    return g_dev.refuse_resume ? 0 : 1;
  };
  return d;
}

// 8-bit mono sound whose byte i is (i * 7) & 0xFF, so positions can be checked.
WavSound ramp(uint32_t rate, uint32_t bytes) {
  WavSound s;
  s.rate = rate;
  s.channels = 1;
  s.bits = 8;
  for (uint32_t i = 0; i < bytes; ++i) s.pcm.push_back(static_cast<uint8_t>(i * 7));
  return s;
}

class SoundTracks : public ::testing::Test {
 protected:
  void SetUp() override {
    g_dev = FakeDevice();
    saved_ = vexil_sound_driver;
    vexil_sound_driver = fake_table();
  }
  void TearDown() override {
    VexilClose(movie_);
    vexil_sound_driver = saved_;
  }
  // A 20-frame movie at 10 frames per second (frame period 10000 units) with one 8000 Hz track of
  // sound_bytes bytes: 800 bytes per frame, each frame carrying its own share (no lead).
  void make(uint32_t sound_bytes, SoundCoding coding = SoundCoding::raw, uint32_t frames = 20) {
    const std::string raw = dir_.path("a.rawb"), wav = dir_.path("a.wav");
    path_ = dir_.path("a.vxl");
    ASSERT_TRUE(synth_write_rawb(raw, SYNTH_ANIMATION, 16, 16, frames, 10000, 3));
    sound_ = ramp(8000, sound_bytes);
    std::string error;
    ASSERT_TRUE(WavWrite(wav, sound_, &error)) << error;
    EncodeOptions opt;
    opt.sound = {wav};
    opt.sound_coding = coding;
    opt.sound_lead_units = 0;
    opt.sound_pad = false;  // sounds shorter than the frames stay short (files of other writers may be so)
    ASSERT_TRUE(EncodeMovie(raw, path_, opt, nullptr, &error)) << error;
  }
  void open(uint32_t flags = 0) {
    movie_ = VexilOpen(path_.c_str(), VEXIL_TRACK0 | VEXIL_PRELOAD | flags, 0xFFFFFFFFu);
    ASSERT_NE(movie_, nullptr);
    ASSERT_EQ(movie_->master_track, 0);
    t_ = movie_->track[0];
  }
  // Decodes the current frame, then advances.
  uint32_t step() {
    const uint32_t late = VexilDecodeFrame(movie_);
    VexilAdvanceFrame(movie_);
    return late;
  }
  uint32_t expected_end() const { return t_->expect_base + t_->expect_fx / 1024; }

  testkit::ScratchDir dir_;
  testkit::FakeClock clock_;
  std::string path_;
  WavSound sound_;
  VexilSoundDriver saved_{};
  VexilMovie* movie_ = nullptr;
  VexilTrack* t_ = nullptr;
};

TEST_F(SoundTracks, OpenSetsUpTheRingAndAmounts) {
  make(16000);
  open();
  EXPECT_EQ(g_dev.opens, 1);
  EXPECT_EQ(t_->bytes_per_second, 8000u);
  EXPECT_EQ(t_->frame_bytes_fx, 800u * 1024);
  EXPECT_EQ(t_->late_fx, 8000u * 512);
  EXPECT_EQ(t_->pcm_size, 12288u);     // (1600 + 8000) rounded up to 4096
  EXPECT_EQ(t_->start_amount, 8800u);  // one frame plus one second
  EXPECT_EQ(t_->play_rate, 8000u);
  EXPECT_TRUE(movie_->runtime_flags & VEXIL_TRACK0);
  VexilClose(movie_);
  movie_ = nullptr;
  EXPECT_EQ(g_dev.closes, 1);
}

TEST_F(SoundTracks, TracksAreRefusedWithoutADriverOrWhenTheDriverRefuses) {
  make(16000);
#if defined(_WIN32)
  const int first = 1;  // with no table installed the open selects the real waveOut driver here
#else
  const int first = 0;
#endif
  for (int refusal = first; refusal < 2; ++refusal) {
    if (refusal == 0) vexil_sound_driver = VexilSoundDriver{};  // the portable build installs none
    else g_dev.refuse_open = true;
    VexilMovie* m = VexilOpen(path_.c_str(), VEXIL_TRACK0 | VEXIL_PRELOAD, 0xFFFFFFFFu);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->master_track, -1);
    EXPECT_EQ(m->track[0], nullptr);
    EXPECT_FALSE(m->runtime_flags & VEXIL_TRACK0);
    VexilClose(m);
    vexil_sound_driver = fake_table();
  }
}

TEST_F(SoundTracks, EachFramePlacesItsShareAndMovesTheDueSoundPosition) {
  for (SoundCoding coding : {SoundCoding::raw, SoundCoding::delta}) {
    make(16000, coding);
    open();
    step();
    step();
    EXPECT_EQ(t_->written_total, 1600u);
    EXPECT_EQ(t_->queued, 1600u);
    EXPECT_EQ(expected_end(), 1600u);
    EXPECT_EQ(0, memcmp(t_->ring_base, sound_.pcm.data(), 1600));
    VexilClose(movie_);
    movie_ = nullptr;
  }
}

TEST_F(SoundTracks, AChunkLargerThanTheFreeRingIsCut) {
  make(16000);
  open();
  t_->queued = t_->pcm_size - 100;  // the driver took nothing
  step();
  EXPECT_EQ(t_->overflows, 1u);
  EXPECT_EQ(t_->written_total, 100u);
  EXPECT_EQ(t_->queued, t_->pcm_size);
}

TEST_F(SoundTracks, ARestartPadsWithSilenceOnceAndMovesTheDuePosition) {
  make(16000);
  open();
  step();  // 800 bytes written
  const uint32_t base = t_->expect_base;
  t_->restart = 1;
  step();
  const uint32_t pad = t_->start_amount - 800;
  EXPECT_EQ(t_->pads, 1u);
  EXPECT_EQ(movie_->sound_restarts, 1u);
  EXPECT_EQ(t_->written_total, 800u + pad + 800u);
  EXPECT_EQ(t_->expect_base, base + pad);
  // Silence sits between the two frames' sound.
  EXPECT_EQ(t_->ring_base[800], 0x80);
  EXPECT_EQ(t_->ring_base[800 + pad - 1], 0x80);
  EXPECT_EQ(0, memcmp(t_->ring_base + 800 + pad, sound_.pcm.data() + 800, 800));
  // The next placement only clears the latch, even if the driver reported again meanwhile.
  t_->restart = 1;
  step();
  EXPECT_EQ(t_->pads, 1u);
  EXPECT_EQ(t_->restart, 0u);
  EXPECT_EQ(t_->restart_seen, 0u);
  // A later restart pads again.
  t_->queued = 0;
  t_->restart = 1;
  step();
  EXPECT_EQ(t_->pads, 2u);
}

TEST_F(SoundTracks, ARestartBeforeAnySoundWasWrittenDoesNotPad) {
  make(16000);
  open();
  t_->restart = 1;
  step();
  EXPECT_EQ(t_->pads, 0u);
  EXPECT_EQ(t_->written_total, 800u);
}

TEST_F(SoundTracks, SoundShorterThanTheFramesReanchorsTheDuePosition) {
  make(2000);  // frames 0, 1 carry 800 bytes, frame 2 carries 400, later frames none
  open();
  for (int i = 0; i < 3; ++i) step();
  EXPECT_EQ(t_->written_total, 2000u);
  EXPECT_EQ(expected_end(), 2000u);  // frame 2's end (2400) was cut back to what was written
  EXPECT_EQ(t_->expect_fx, 0u);
  EXPECT_EQ(t_->late_fx, 8000u * 512);
  step();  // no chunk: nothing placed, and lateness is not judged
  EXPECT_EQ(t_->no_data, 1u);
  EXPECT_EQ(expected_end(), 2000u);
}

TEST_F(SoundTracks, ShouldWaitUntilTheSoundHasPlayedToTheFramesEnd) {
  make(16000);
  open();
  VexilDecodeFrame(movie_);
  VexilAdvanceFrame(movie_);
  // Frame 0's sound ends at 800: wait while fewer than 792 bytes were played.
  const struct {
    uint32_t played;
    uint32_t wait;
  } cases[] = {{0, 1}, {700, 1}, {791, 1}, {792, 0}};
  for (const auto& c : cases) {
    movie_->sound_waiting = 1;
    g_dev.played = c.played;
    EXPECT_EQ(VexilShouldWait(movie_), c.wait) << c.played;
    EXPECT_EQ(movie_->sound_waiting, c.wait) << c.played;
  }
  // Once due, it stays due until the next frame is decoded.
  g_dev.played = 0;
  EXPECT_EQ(VexilShouldWait(movie_), 0u);
}

TEST_F(SoundTracks, LateFramesAreSkippedUnlessNoSkip) {
  for (uint32_t flags : {0u, VEXIL_NO_SKIP}) {
    make(16000);
    open(flags);
    std::vector<uint8_t> picture(16 * 16, 0x55);
    ASSERT_EQ(VexilSetOutputBuffer(movie_, 0, 0, 16, 16, picture.data(), VEXIL_OUTPUT_8BIT), 1);
    step();
    // Frame 1's sound ends at 1600; half a second (4000 bytes) past it the video is late.
    g_dev.played = 1600 + 3999;
    EXPECT_EQ(step(), 0u);
    EXPECT_EQ(movie_->frames_skipped, 0u);
    std::fill(picture.begin(), picture.end(), 0x55);
    g_dev.played = 2400 + 4000;
    EXPECT_EQ(step(), 1u) << flags;
    EXPECT_EQ(movie_->sound_waiting, 0u);
    const bool untouched = std::all_of(picture.begin(), picture.end(), [](uint8_t v) { return v == 0x55; });
    EXPECT_EQ(movie_->frames_skipped, flags ? 0u : 1u);
    EXPECT_EQ(untouched, flags == 0) << flags;
    VexilClose(movie_);
    movie_ = nullptr;
  }
}

TEST_F(SoundTracks, PauseDropsTheQueueAndResumeRebuildsTheCushion) {
  make(16000);
  open();
  step();
  step();  // 1600 written and queued, now on frame 2
  EXPECT_EQ(VexilSetSoundRunning(movie_, 0), 1);
  EXPECT_EQ(VexilSetSoundRunning(movie_, 0), 1);  // twice: nothing more
  EXPECT_EQ(g_dev.pauses, 1);
  EXPECT_EQ(t_->queued, 0u);
  EXPECT_EQ(t_->written_total, 0u);
  EXPECT_EQ(t_->play_pos, t_->write_pos);
  EXPECT_EQ(VexilDecodeFrame(movie_), 0u);  // paused: no placement, never late
  EXPECT_EQ(t_->written_total, 0u);
  EXPECT_EQ(VexilShouldWait(movie_), 0u);

  // Resuming on the frame of the pause with a positive value replays what was queued.
  g_dev.played = 1234;
  const uint8_t* write = t_->write_pos;
  EXPECT_EQ(VexilSetSoundRunning(movie_, 1), 1);
  EXPECT_EQ(g_dev.resumes, 1);
  EXPECT_EQ(movie_->sound_paused, 0u);
  EXPECT_EQ(t_->queued, t_->start_amount);
  EXPECT_EQ(t_->written_total, t_->start_amount);
  EXPECT_EQ(t_->expect_base, 1234u);
  EXPECT_EQ(t_->expect_fx, 0u);
  EXPECT_EQ(t_->late_fx, 8000u * 512);
  const uint32_t back = (static_cast<uint32_t>(write - t_->ring_base) + t_->pcm_size - t_->start_amount) % t_->pcm_size;
  EXPECT_EQ(t_->play_pos, t_->ring_base + back);
  EXPECT_EQ(t_->ring_base[1599], sound_.pcm[1599]);
  EXPECT_EQ(VexilSetSoundRunning(movie_, 1), 1);  // resuming while running: nothing more
  EXPECT_EQ(g_dev.resumes, 1);

  // Resuming after the movie moved on gives a cushion of silence.
  EXPECT_EQ(VexilSetSoundRunning(movie_, 0), 1);
  VexilAdvanceFrame(movie_);
  EXPECT_EQ(VexilSetSoundRunning(movie_, 1), 1);
  EXPECT_EQ(t_->ring_base[1599], 0x80);
}

TEST_F(SoundTracks, AResumeTheDriverRefusesLeavesTheSoundPaused) {
  make(16000);
  open();
  step();
  ASSERT_EQ(VexilSetSoundRunning(movie_, 0), 1);
  g_dev.refuse_resume = true;
  EXPECT_EQ(VexilSetSoundRunning(movie_, 1), 0);
  EXPECT_EQ(movie_->sound_paused, 1u);
  g_dev.refuse_resume = false;
  EXPECT_EQ(VexilSetSoundRunning(movie_, 1), 1);
  EXPECT_EQ(movie_->sound_paused, 0u);
}

TEST_F(SoundTracks, LoopingToFrameZeroRewindsTheTracks) {
  make(4000, SoundCoding::raw, 4);
  open();
  for (int i = 0; i < 4; ++i) step();  // frames 0..3, then back at frame 0
  EXPECT_EQ(movie_->current_frame, 0u);
  EXPECT_EQ(g_dev.rewinds, 1);
  EXPECT_EQ(t_->written_total, 0u);
  EXPECT_EQ(t_->queued, 0u);
  EXPECT_EQ(t_->play_pos, t_->write_pos);
  EXPECT_EQ(expected_end(), 0u);
  step();
  EXPECT_EQ(t_->written_total, 800u);
  EXPECT_EQ(expected_end(), 800u);
}

TEST_F(SoundTracks, DecodeSoundChunkGivesEachFramesShare) {
  for (SoundCoding coding : {SoundCoding::raw, SoundCoding::delta}) {
    make(2000, coding);
    movie_ = VexilOpen(path_.c_str(), VEXIL_PRELOAD, 0xFFFFFFFFu);  // no track opened
    ASSERT_NE(movie_, nullptr);
    std::vector<uint8_t> got;
    for (int f = 0; f < 4; ++f) {
      uint8_t buf[1000];
      const uint32_t n = VexilDecodeSoundChunkInto(movie_, VEXIL_TRACK0 | (VEXIL_TRACK0 << 3), buf, sizeof buf);
      got.insert(got.end(), buf, buf + n);
      EXPECT_EQ(VexilDecodeSoundChunk(movie_, VEXIL_TRACK0 << 1, buf), 0u);  // no such track
      VexilAdvanceFrame(movie_);
    }
    EXPECT_EQ(got, sound_.pcm);
    uint8_t small[10];
    VexilAdvanceFrame(movie_);  // frame 5: no chunk
    EXPECT_EQ(VexilDecodeSoundChunkInto(movie_, VEXIL_TRACK0, small, sizeof small), 0u);
    EXPECT_EQ(VexilDecodeSoundChunk(nullptr, VEXIL_TRACK0, small), 0u);
    VexilClose(movie_);
    movie_ = nullptr;
  }
}

// ---- Hand-made movies: 4x4 frames that carry only a track-0 chunk (or nothing) ----

// The file image of a movie of one frame per chunk (an empty chunk: no chunk in that frame), frame
// period `period` as stored, track 0 described by `format`; no trees, no video data.
std::vector<uint8_t> sound_movie(uint32_t format, int32_t period, const std::vector<std::vector<uint8_t>>& chunks) {
  std::vector<uint8_t> out = {'V', 'X', 'L', '2'};
  const uint32_t words[] = {4, 4, static_cast<uint32_t>(chunks.size()), static_cast<uint32_t>(period), 0};
  for (uint32_t w : words) testkit::put_u32(&out, w);
  for (int k = 0; k < 7; ++k) testkit::put_u32(&out, 0);
  testkit::put_u32(&out, 4);  // tree data: four absent trees
  for (int k = 0; k < 4; ++k) testkit::put_u32(&out, 16);
  testkit::put_u32(&out, format);
  for (int k = 1; k < 8; ++k) testkit::put_u32(&out, 0);
  for (const auto& c : chunks) testkit::put_u32(&out, static_cast<uint32_t>((c.size() + 3) & ~size_t(3)));
  for (const auto& c : chunks) out.push_back(c.empty() ? 0 : 2);
  out.insert(out.end(), 4, 0);
  for (const auto& c : chunks) {
    out.insert(out.end(), c.begin(), c.end());
    out.resize(out.size() + ((4 - c.size() % 4) % 4), 0);
  }
  return out;
}

// A raw chunk holding pcm.
std::vector<uint8_t> raw_chunk(const std::vector<uint8_t>& pcm) {
  std::vector<uint8_t> c;
  testkit::put_u32(&c, static_cast<uint32_t>(4 + pcm.size()));
  c.insert(c.end(), pcm.begin(), pcm.end());
  return c;
}

// A compressed chunk stating `stated` PCM bytes over the differential stream `data`.
std::vector<uint8_t> coded_chunk(uint32_t stated, const std::vector<uint8_t>& data) {
  std::vector<uint8_t> c;
  testkit::put_u32(&c, static_cast<uint32_t>(8 + data.size()));
  testkit::put_u32(&c, stated);
  c.insert(c.end(), data.begin(), data.end());
  return c;
}

constexpr uint32_t kStereo16 = VEXIL_TRACK_PRESENT | VEXIL_TRACK_STEREO | VEXIL_TRACK_16BIT;

class HandMadeSound : public SoundTracks {
 protected:
  void open_image(const std::vector<uint8_t>& image, uint32_t flags = VEXIL_TRACK0) {
    image_ = image;
    movie_ = VexilOpenMemory(image_.data(), static_cast<uint32_t>(image_.size()), flags, 0xFFFFFFFFu);
    ASSERT_NE(movie_, nullptr);
    t_ = movie_->track[0];
  }
  std::vector<uint8_t> image_;
};

// At 1 frame per second a 96 kHz 16-bit stereo track carries 384 000 bytes a frame, more than the
// 256 000-byte step the due position rolls by: every step it holds is rolled, so a device playing in
// time never finds a frame late, and each frame is due exactly one frame's sound later.
TEST_F(HandMadeSound, DuePositionKeepsPaceAboveOneRollStepPerFrame) {
  constexpr uint32_t kFrames = 60, kPerFrame = 384000;
  // Stated sizes over streams that hold nothing: the runtime places silence of the stated length.
  const std::vector<std::vector<uint8_t>> chunks(kFrames, coded_chunk(kPerFrame, {0, 0, 0, 0}));
  open_image(sound_movie(96000 | kStereo16 | VEXIL_TRACK_COMPRESSED, 1000, chunks));
  ASSERT_NE(t_, nullptr);
  EXPECT_EQ(t_->frame_bytes_fx, kPerFrame * 1024);
  for (uint32_t f = 0; f < kFrames; ++f) {
    t_->queued = 0;  // the device took everything
    g_dev.played = f * kPerFrame;
    EXPECT_EQ(VexilDecodeFrame(movie_), 0u) << "frame " << f;
    EXPECT_EQ(uint64_t(t_->expect_base) + t_->expect_fx / 1024, uint64_t(f + 1) * kPerFrame) << "frame " << f;
    VexilAdvanceFrame(movie_);
  }
  EXPECT_EQ(movie_->frames_skipped, 0u);
}

// Tracks whose amounts cannot be held are refused at the open (the movie still opens without them);
// the largest ordinary one is kept.
TEST_F(HandMadeSound, TracksWithAmountsBeyondTheirFieldsAreRefused) {
  const struct {
    const char* name;
    uint32_t format;
    int32_t period;
    bool opened;
  } cases[] = {
      {"96 kHz 16-bit stereo at 1 frame per second", 96000 | kStereo16, 1000, true},
      {"192 kHz 16-bit stereo at 25 frames per second", 192000 | kStereo16, 40, true},
      // 16 MB a second over 3 hours a frame: the per-frame amount passes 64 bits before the division
      // and used to wrap to almost nothing, with a 16 MB ring.
      {"16 MB a second, 3 hours a frame", 4000000 | kStereo16, -1125899907, false},
      // 8.8 MB a second: half a second of it in 1024ths passes 32 bits.
      {"8.8 MB a second at 25 frames per second", 2200000 | kStereo16, 40, false},
      {"the largest rate at 1 frame per second", VEXIL_TRACK_RATE_MASK | kStereo16, 1000, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    open_image(sound_movie(c.format, c.period, {raw_chunk(std::vector<uint8_t>(16, 0))}));
    EXPECT_EQ(t_ != nullptr, c.opened);
    EXPECT_EQ(movie_->master_track, c.opened ? 0 : -1);
    VexilClose(movie_);
    movie_ = nullptr;
  }
}

// A chunk one byte short of whole sample frames loses that partial frame, in the ring and through
// VexilDecodeSoundChunk alike: the next chunk starts on a sample frame and keeps its channels.
TEST_F(HandMadeSound, ChunksEndingInsideASampleFrameLoseThePartialFrame) {
  // 8000 Hz 16-bit stereo at 10 frames per second: 3200 bytes a frame, 4 bytes a sample frame.
  std::vector<uint8_t> pcm(3 * 3200);
  for (size_t i = 0; i < pcm.size(); ++i) pcm[i] = static_cast<uint8_t>(i * 7 + i / 251);
  const std::vector<uint8_t> a(pcm.begin(), pcm.begin() + 3200), b(pcm.begin() + 3200, pcm.begin() + 6399),
      c(pcm.begin() + 6400, pcm.end());
  open_image(sound_movie(8000 | kStereo16, 100, {raw_chunk(a), raw_chunk(b), raw_chunk(c), {}}));
  for (int f = 0; f < 3; ++f) step();  // (the fourth frame keeps the movie from looping and rewinding)
  EXPECT_EQ(t_->written_total, 3200u + 3196u + 3200u);
  EXPECT_EQ(0, memcmp(t_->ring_base, pcm.data(), 3200 + 3196));
  EXPECT_EQ(0, memcmp(t_->ring_base + 6396, c.data(), c.size())) << "the third chunk starts on a sample frame";
  VexilClose(movie_);

  // The same movie read chunk by chunk, raw and with stated sizes one byte short.
  open_image(sound_movie(8000 | kStereo16, 100, {raw_chunk(a), raw_chunk(b)}), 0);
  std::vector<uint8_t> got(4000);
  EXPECT_EQ(VexilDecodeSoundChunkInto(movie_, VEXIL_TRACK0, got.data(), 4000), 3200u);
  VexilAdvanceFrame(movie_);
  EXPECT_EQ(VexilDecodeSoundChunkInto(movie_, VEXIL_TRACK0, got.data(), 4000), 3196u);
  VexilClose(movie_);
  open_image(sound_movie(8000 | kStereo16 | VEXIL_TRACK_COMPRESSED, 100, {coded_chunk(3199, {0, 0, 0, 0})}), 0);
  EXPECT_EQ(VexilDecodeSoundChunkInto(movie_, VEXIL_TRACK0, got.data(), 4000), 3196u);
}

// Damage in a frame's chunks is reported for that frame: a chunk longer than its frame, and a coded
// stream that runs out before its stated size (when placed and when decoded into caller memory).
TEST_F(HandMadeSound, DamagedChunksAreReportedPerFrame) {
  // An 8-bit mono stream: data follows, mono, 8-bit, one leaf tree, and then the data ends long
  // before the 1000 bytes it states.
  const std::vector<uint8_t> short_stream = {0x01};
  std::vector<uint8_t> too_long = raw_chunk(std::vector<uint8_t>(16, 0x80));
  store_le32(too_long.data(), 400);
  const std::vector<std::vector<uint8_t>> chunks = {coded_chunk(1000, {0, 0, 0, 0}), coded_chunk(1000, short_stream),
                                                    too_long, coded_chunk(1000, {0, 0, 0, 0})};
  const uint32_t format = 8000 | VEXIL_TRACK_PRESENT | VEXIL_TRACK_COMPRESSED;
  for (uint32_t flags : {VEXIL_TRACK0, 0u}) {
    SCOPED_TRACE(flags ? "placed" : "decoded into memory");
    open_image(sound_movie(format, 100, chunks), flags);
    const uint32_t want[] = {0, VEXIL_DAMAGE_SOUND, VEXIL_DAMAGE_CHUNKS, 0};
    std::vector<uint8_t> buf(2000);
    for (uint32_t f = 0; f < 4; ++f) {
      VexilDecodeFrame(movie_);
      if (!flags) VexilDecodeSoundChunkInto(movie_, VEXIL_TRACK0, buf.data(), 2000);
      EXPECT_EQ(VexilFrameDamage(movie_), want[f]) << "frame " << f;
      VexilAdvanceFrame(movie_);
    }
    VexilClose(movie_);
    movie_ = nullptr;
  }
  EXPECT_EQ(VexilFrameDamage(nullptr), 0u);
}

}  // namespace
