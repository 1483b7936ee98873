// AVI output read back by a RIFF walk of the test's own: the headers, every frame as it was put, the
// sound bytes in order and in whole sample frames, palette changes, the pacing of the sound (15/1 and
// 30000/1001 frames per second), the order of the calls, and the old file kept until close.
#include <gtest/gtest.h>

#include <cstring>
#include <algorithm>

#include "media/output/avi_streams.h"
#include "media/output/output_testkit.h"
#include "media/output/riff_walk.h"
#include "media/support/media_testkit.h"
#include "support/testkit.h"

namespace {

using mediakit::Messages;
using outkit::CreateArgs;

// Writes frames with sound at 22050 Hz, 16-bit stereo, in the documented order; returns the sound put.
std::vector<uint8_t> write_movie(OGFILE* o, const std::vector<outkit::Frame>& frames, std::vector<uint32_t>* amounts) {
  // Before each frame, the function asks how many sound bytes are wanted, submits exactly that
  // much and checks that all of it is accepted. Only then is the frame put, so sound always
  // precedes the frame it belongs to.
  std::vector<uint8_t> sound;
  for (const outkit::Frame& f : frames) {
    const uint32_t amount = OGFilePutSoundAmount(o, 22050, 16, 2);
    if (amounts) amounts->push_back(amount);
    // Starting the ramp at the number of sample frames already produced keeps it continuous across
    // pieces, which check_ramp relies on.
    const std::vector<uint8_t> piece = outkit::stereo_ramp(static_cast<uint32_t>(sound.size() / 4), amount);
    EXPECT_EQ(static_cast<int32_t>(amount), OGFilePutSound(o, piece.data(), amount));
    sound.insert(sound.end(), piece.begin(), piece.end());
    outkit::put(o, f);
  }
  return sound;
}

// Every sample frame of 16-bit stereo sound holds a value and its complement, counting up from 0.
std::string check_ramp(const std::vector<uint8_t>& sound) {
  // A length that is not a multiple of 4 cannot be whole 16-bit stereo frames.
  if (sound.size() % 4) return "a partial sample frame";
  for (size_t i = 0; i < sound.size() / 4; ++i) {
    const uint16_t left = static_cast<uint16_t>(sound[4 * i] | sound[4 * i + 1] << 8);
    const uint16_t right = static_cast<uint16_t>(sound[4 * i + 2] | sound[4 * i + 3] << 8);
    // Both channels are little-endian and truncated to 16 bits; for example, i = 1 must hold
    // 0x0001 and 0xFFFE. The values wrap after 65536 frames.
    if (left != static_cast<uint16_t>(i) || right != static_cast<uint16_t>(~i)) return "sample frame " + std::to_string(i);
  }
  return "";
}

struct MovieCase {
  bool true_colour;
  int32_t width, height, pitch;
  int32_t rate_num, rate_den;
};

TEST(AviOutput, FramesAndSoundReadBackByARiffWalk) {
  outkit::UncompressedAvi plain;
  testkit::ScratchDir dir;
  // The second case has a pitch larger than its width, so rows carry padding that must not reach
  // the file.
  const MovieCase cases[] = {
      {false, 13, 7, 13, 15, 1}, {false, 21, 10, 32, 30000, 1001}, {true, 13, 7, 16, 15, 1}, {true, 64, 48, 64, 25, 1},
  };
  for (const MovieCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + (c.true_colour ? " 32-bit" : " 8-bit"));
    CreateArgs a;
    a.true_colour = c.true_colour;
    a.width = c.width;
    a.height = c.height;
    a.pitch = c.pitch;
    a.rate_num = c.rate_num;
    a.rate_den = c.rate_den;
    a.frame_count = 20;
    const std::string name = dir.path("movie.avi");
    OGFILE* o = outkit::create(name, a);
    ASSERT_NE(nullptr, o);
    EXPECT_EQ(name, o->description);
    std::vector<outkit::Frame> frames;
    for (uint32_t i = 0; i < a.frame_count; ++i) frames.push_back(outkit::make_frame(a, i));
    const std::vector<uint8_t> sound = write_movie(o, frames, nullptr);
    EXPECT_EQ(0u, o->error);
    const uint64_t size = OGFileClose(o);
    const std::vector<uint8_t> file = testkit::read_file(name);
    EXPECT_EQ(file.size(), size);

    const riffwalk::Avi avi = riffwalk::walk(file);
    ASSERT_EQ("", avi.error);
    const int32_t bits = c.true_colour ? 24 : 8;
    // DIB rows are padded to 4 bytes. At width 13, 8 bits gives (104 + 31) / 32 × 4 = 16, and 24
    // bits gives (312 + 31) / 32 × 4 = 40.
    const uint32_t row = ((static_cast<uint32_t>(c.width) * bits + 31) / 32) * 4;
    // Microseconds per frame are rounded to the nearest whole number: 15/1 gives 1000007 / 15 =
    // 66667, and 30000/1001 gives 1001015000 / 30000 = 33367.
    EXPECT_EQ(static_cast<uint32_t>((1000000ull * c.rate_den + c.rate_num / 2) / c.rate_num), avi.usec_per_frame);
    EXPECT_EQ(20u, avi.total_frames);
    EXPECT_EQ(2u, avi.stream_count);
    EXPECT_EQ(static_cast<uint32_t>(c.width), avi.width);
    EXPECT_EQ(static_cast<uint32_t>(c.height), avi.height);
    EXPECT_EQ(0x110u, avi.flags);  // an index; interleaved
    ASSERT_EQ(2u, avi.streams.size());
    const riffwalk::Stream& v = avi.streams[0];
    EXPECT_EQ("vids", v.type);
    EXPECT_EQ("DIB ", v.handler);
    EXPECT_EQ(static_cast<uint32_t>(c.rate_den), v.scale);
    EXPECT_EQ(static_cast<uint32_t>(c.rate_num), v.rate);
    EXPECT_EQ(20u, v.length);
    EXPECT_EQ(row * c.height, v.suggested);
    EXPECT_EQ(c.width, v.rect[2]);
    EXPECT_EQ(c.height, v.rect[3]);
    // The video format is a 40-byte bitmap header, followed in 8-bit mode by 256 four-byte palette
    // entries.
    ASSERT_EQ(c.true_colour ? 40u : 40u + 1024u, v.format.size());
    const uint8_t* h = v.format.data();
    // The header is checked field by field: size, width, height, planes, bit count, compression 0,
    // image size, and at offset 32 the colours used.
    EXPECT_EQ(40u, riffwalk::u32(h));
    EXPECT_EQ(static_cast<uint32_t>(c.width), riffwalk::u32(h + 4));
    EXPECT_EQ(static_cast<uint32_t>(c.height), riffwalk::u32(h + 8));
    EXPECT_EQ(1u, riffwalk::u16(h + 12));
    EXPECT_EQ(static_cast<uint32_t>(bits), riffwalk::u16(h + 14));
    EXPECT_EQ(0u, riffwalk::u32(h + 16));
    EXPECT_EQ(row * c.height, riffwalk::u32(h + 20));
    EXPECT_EQ(c.true_colour ? 0u : 256u, riffwalk::u32(h + 32));
    if (!c.true_colour) {
      for (int i = 0; i < 256; ++i) {
        const uint8_t* e = h + 40 + 4 * i;
        const uint8_t* rgb = frames[0].palette.data() + 3 * i;
        // Stored entries are in blue, green, red order with a zero fourth byte, while the frame's
        // palette holds red, green, blue triples.
        ASSERT_TRUE(e[0] == rgb[2] && e[1] == rgb[1] && e[2] == rgb[0] && e[3] == 0) << "entry " << i;
      }
    }
    const riffwalk::Stream& s = avi.streams[1];
    EXPECT_EQ("auds", s.type);
    // The audio rate is 88200 bytes per second for 22050 Hz 16-bit stereo in 4-byte blocks. The
    // initial frame count of 16540 is derived in the pacing test below.
    EXPECT_EQ(4u, s.scale);
    EXPECT_EQ(88200u, s.rate);
    EXPECT_EQ(4u, s.sample_size);
    EXPECT_EQ(16540u, s.initial_frames);
    EXPECT_EQ(sound.size() / 4, s.length);
    ASSERT_EQ(18u, s.format.size());
    // The 18-byte sound format must match byte for byte.
    const uint8_t wave[18] = {1, 0, 2, 0, 0x22, 0x56, 0, 0, 0x88, 0x58, 1, 0, 4, 0, 16, 0, 0, 0};
    EXPECT_EQ(0, std::memcmp(wave, s.format.data(), 18));

    const auto video = avi.of("00db");
    ASSERT_EQ(20u, video.size());
    for (size_t i = 0; i < video.size(); ++i) {
      // Each stored chunk must equal that frame's rows as dib_rows lays them out for this depth,
      // with row padding and without the pitch's extra bytes.
      EXPECT_EQ(frames[i].dib_rows(bits), video[i]->data) << "frame " << i;
      EXPECT_EQ(0x10u, video[i]->flags);  // key frame
    }
    // joined concatenates the data of every chunk with this id in file order.
    const std::vector<uint8_t> stored = avi.joined("01wb");
    EXPECT_EQ(sound, stored);
    EXPECT_EQ("", check_ramp(stored));
    // Only the output's own file is left.
    EXPECT_EQ(std::vector<std::string>{"movie.avi"}, outkit::list_dir(dir.path("")));
  }
}

// A sound chunk is expected before a frame only when a non-zero amount was asked for; an amount of
// zero must leave no empty 01wb chunk.
TEST(AviOutput, EachFrameFollowsTheSoundSubmittedBeforeIt) {
  outkit::UncompressedAvi plain;
  testkit::ScratchDir dir;
  CreateArgs a;
  a.frame_count = 12;
  OGFILE* o = outkit::create(dir.path("order.avi"), a);
  ASSERT_NE(nullptr, o);
  std::vector<outkit::Frame> frames;
  for (uint32_t i = 0; i < a.frame_count; ++i) frames.push_back(outkit::make_frame(a, i));
  std::vector<uint32_t> amounts;
  write_movie(o, frames, &amounts);
  OGFileClose(o);
  const riffwalk::Avi avi = riffwalk::walk(testkit::read_file(dir.path("order.avi")));
  ASSERT_EQ("", avi.error);
  std::vector<std::string> order, expected;
  for (const riffwalk::Chunk& c : avi.chunks) order.push_back(c.id);
  for (uint32_t amount : amounts) {
    if (amount) expected.push_back("01wb");
    expected.push_back("00db");
  }
  EXPECT_EQ(expected, order);
}

TEST(AviOutput, PaletteChangesBecomePaletteChunks) {
  outkit::UncompressedAvi plain;
  testkit::ScratchDir dir;
  CreateArgs a;
  a.frame_count = 5;
  OGFILE* o = outkit::create(dir.path("pal.avi"), a);
  ASSERT_NE(nullptr, o);
  // Frames 0, 1 share a palette; frame 2 changes entries 10 to 12; frame 3 keeps it; frame 4 changes all.
  std::vector<outkit::Frame> frames;
  for (uint32_t i = 0; i < 5; ++i) frames.push_back(outkit::make_frame(a, i));
  // Flipping bits in the first byte of entries 10–12 makes a three-entry change. Frame 3 then
  // copies frame 2's palette, so it must not produce another change chunk.
  for (int k = 10; k <= 12; ++k) frames[2].palette[3 * k] ^= 0x55;
  frames[3].palette = frames[2].palette;
  for (uint8_t& b : frames[4].palette) b = static_cast<uint8_t>(~b);
  for (const outkit::Frame& f : frames) outkit::put(o, f);
  EXPECT_EQ(0u, o->error);
  OGFileClose(o);
  const riffwalk::Avi avi = riffwalk::walk(testkit::read_file(dir.path("pal.avi")));
  ASSERT_EQ("", avi.error);
  std::vector<std::string> order;
  for (const riffwalk::Chunk& c : avi.chunks) order.push_back(c.id);
  EXPECT_EQ((std::vector<std::string>{"00db", "00db", "00pc", "00db", "00db", "00pc", "00db"}), order);
  EXPECT_EQ(0x10000u, avi.streams[0].flags);  // palette changes
  // Replaying the changes over the stream's table gives every frame's palette.
  std::vector<uint8_t> table(avi.streams[0].format.begin() + 40, avi.streams[0].format.end());
  size_t frame = 0;
  for (const riffwalk::Chunk& c : avi.chunks) {
    if (c.id == "00pc") {
      EXPECT_EQ(0x100u, c.flags);  // no time of its own
      // A count byte of 0 stands for all 256 entries.
      const uint32_t first = c.data[0], count = c.data[1] ? c.data[1] : 256;
      // Each change chunk has a 4-byte header plus 4 bytes per entry.
      ASSERT_EQ(4 + 4 * count, c.data.size());
      for (uint32_t k = 0; k < count; ++k) {
        const uint8_t* e = c.data.data() + 4 + 4 * k;  // red, green, blue, flags
        // Incoming entries are red, green, blue, while the table is blue, green, red, so e[2] goes
        // to byte 0.
        table[4 * (first + k)] = e[2];
        table[4 * (first + k) + 1] = e[1];
        table[4 * (first + k) + 2] = e[0];
      }
      continue;
    }
    for (int i = 0; i < 256; ++i) {
      const uint8_t* rgb = frames[frame].palette.data() + 3 * i;
      ASSERT_TRUE(table[4 * i] == rgb[2] && table[4 * i + 1] == rgb[1] && table[4 * i + 2] == rgb[0])
          << "frame " << frame << " entry " << i;
    }
    ++frame;
  }
  const auto changes = avi.of("00pc");
  ASSERT_EQ(2u, changes.size());
  EXPECT_EQ(10, changes[0]->data[0]);
  EXPECT_EQ(3, changes[0]->data[1]);
  EXPECT_EQ(0, changes[1]->data[0]);
  EXPECT_EQ(0, changes[1]->data[1]);  // all 256
}

TEST(AviSound, RunsThreeQuartersOfASecondAheadAt15FramesPerSecond) {
  outkit::UncompressedAvi plain;
  testkit::ScratchDir dir;
  CreateArgs a;
  a.frame_count = 30;
  OGFILE* o = outkit::create(dir.path("pace.avi"), a);
  ASSERT_NE(nullptr, o);
  std::vector<outkit::Frame> frames(30, outkit::make_frame(a, 0));
  std::vector<uint32_t> amounts;
  write_movie(o, frames, &amounts);
  // Initial frames: 22050 × 3 / 4 = 16537, rounded up to 16540; 4 bytes each. Then one frame's sound
  // (88200 / 15 = 5880 bytes) per frame, until the 30 frames' 176400 bytes are in.
  std::vector<uint32_t> expected = {66160};
  // After 66160 bytes, 18 amounts of 5880 bring the total to 172000, and a final 4400 reaches
  // 176400. That makes 20 non-zero amounts; the remaining 10 frames ask for nothing.
  for (uint32_t sum = 66160; sum < 176400; sum += expected.back()) expected.push_back(std::min(5880u, 176400 - sum));
  expected.resize(30, 0);
  EXPECT_EQ(expected, amounts);
  // Once the whole duration's sound is in, further requests return 0.
  EXPECT_EQ(0u, OGFilePutSoundAmount(o, 22050, 16, 2));
  OGFileClose(o);
  const riffwalk::Avi avi = riffwalk::walk(testkit::read_file(dir.path("pace.avi")));
  ASSERT_EQ("", avi.error);
  // 176400 bytes are 44100 sample frames, two seconds at 22050 Hz.
  EXPECT_EQ(176400u / 4, avi.streams[1].length);
}

TEST(AviSound, ComesInWholeSampleFramesAt30000Over1001) {
  outkit::UncompressedAvi plain;
  testkit::ScratchDir dir;
  CreateArgs a;
  a.frame_count = 300;
  a.rate_num = 30000;
  a.rate_den = 1001;
  a.width = 4;
  a.height = 2;
  OGFILE* o = outkit::create(dir.path("ntsc.avi"), a);
  ASSERT_NE(nullptr, o);
  std::vector<outkit::Frame> frames(300, outkit::make_frame(a, 0));
  std::vector<uint32_t> amounts;
  const std::vector<uint8_t> sound = write_movie(o, frames, &amounts);
  // Every amount is a whole number of 4-byte sample frames.
  for (size_t i = 0; i < amounts.size(); ++i) ASSERT_EQ(0u, amounts[i] % 4) << "amount " << i;
  // One frame's sound is 88200 × 1001 / 30000 = 2942.94 bytes: 735 or 736 sample frames.
  for (size_t i = 1; i < 200; ++i) ASSERT_TRUE(amounts[i] == 2940 || amounts[i] == 2944) << amounts[i];
  // 300 frames hold floor(300 × 1001 × 22050 / 30000) = 220720 sample frames.
  EXPECT_EQ(220720u * 4, sound.size());
  OGFileClose(o);
  const riffwalk::Avi avi = riffwalk::walk(testkit::read_file(dir.path("ntsc.avi")));
  ASSERT_EQ("", avi.error);
  EXPECT_EQ(220720u, avi.streams[1].length);
  const std::vector<uint8_t> stored = avi.joined("01wb");
  EXPECT_EQ("", check_ramp(stored));
  EXPECT_EQ(sound, stored);
}

TEST(AviSound, PartialSampleFramesWaitForTheNextSubmission) {
  outkit::UncompressedAvi plain;
  testkit::ScratchDir dir;
  CreateArgs a;
  a.frame_count = 10;
  OGFILE* o = outkit::create(dir.path("odd.avi"), a);
  ASSERT_NE(nullptr, o);
  ASSERT_GT(OGFilePutSoundAmount(o, 22050, 16, 2), 0u);
  const std::vector<uint8_t> sound = outkit::stereo_ramp(0, 4 * 5000);
  // Pieces of 1, 2, 3, 5, 7... bytes: each call stores the whole sample frames it completes.
  size_t at = 0, stored = 0;
  // Pieces grow as 1, 3, 7, 15 and so on. After 1 byte, 0 are stored; after 4 bytes, 4; after 11,
  // 8. The loop stops when the next piece would pass the 20000 bytes prepared.
  for (uint32_t piece = 1; at + piece <= sound.size(); piece = piece * 2 + 1) {
    stored += static_cast<size_t>(OGFilePutSound(o, sound.data() + at, piece));
    at += piece;
    EXPECT_EQ(at / 4 * 4, stored);
  }
  OGFileClose(o);
  const riffwalk::Avi avi = riffwalk::walk(testkit::read_file(dir.path("odd.avi")));
  ASSERT_EQ("", avi.error);
  const std::vector<uint8_t> joined = avi.joined("01wb");
  // The file holds exactly the bytes that were acknowledged; a trailing partial frame never
  // reaches it.
  EXPECT_EQ(std::vector<uint8_t>(sound.begin(), sound.begin() + static_cast<ptrdiff_t>(stored)), joined);
}

TEST(AviSound, FormatsThatCannotBeStoredAreRefusedOnce) {
  outkit::UncompressedAvi plain;
  testkit::ScratchDir dir;
  struct Case {
    int32_t rate, bits, channels;
  };
  // The refused formats are a zero or negative rate, zero bits, 12 or 24 bits, zero or three
  // channels, and a rate of 2 MHz.
  const Case cases[] = {{0, 16, 2},     {22050, 0, 2},  {22050, 12, 2}, {22050, 24, 2},
                        {22050, 16, 0}, {22050, 16, 3}, {2000000, 8, 1}, {-1, 16, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.rate) + " Hz " + std::to_string(c.bits) + " bits " + std::to_string(c.channels));
    Messages::clear();
    OGFILE* o = outkit::create(dir.path("bad.avi"));
    ASSERT_NE(nullptr, o);
    // After one refusal, even a valid format gets 0 and OGFilePutSound stores nothing, yet only
    // one error message is raised.
    EXPECT_EQ(0u, OGFilePutSoundAmount(o, c.rate, c.bits, c.channels));
    EXPECT_EQ(0u, OGFilePutSoundAmount(o, 22050, 16, 2));
    const uint8_t bytes[8] = {};
    EXPECT_EQ(0, OGFilePutSound(o, bytes, sizeof bytes));
    EXPECT_EQ(std::vector<std::string>{"Error creating the output sound track."}, Messages::of_kind(ZLT_MSG_ERROR));
    outkit::put(o, outkit::make_frame(CreateArgs(), 0));
    OGFileClose(o);
    const riffwalk::Avi avi = riffwalk::walk(testkit::read_file(dir.path("bad.avi")));
    ASSERT_EQ("", avi.error);
    // The movie keeps its video stream alone.
    EXPECT_EQ(1u, avi.stream_count);
  }
  // Every good format: 8 and 16 bits, mono and stereo.
  for (int32_t bits : {8, 16}) {
    for (int32_t channels : {1, 2}) {
      CreateArgs a;
      a.frame_count = 100;
      OGFILE* o = outkit::create(dir.path("good.avi"), a);
      ASSERT_NE(nullptr, o);
      const uint32_t amount = OGFilePutSoundAmount(o, 11025, bits, channels);
      // The initial lead is three quarters of a second, 11025 × 3 / 4 = 8268 sample frames,
      // rounded up to a multiple of 4 (still 8268) and then multiplied by bytes per frame, for
      // example 33072 for 16-bit stereo.
      EXPECT_EQ((11025u * 3 / 4 + 3) / 4 * 4 * static_cast<uint32_t>(bits / 8 * channels), amount);
      OGFileClose(o);
    }
  }
}

TEST(AviOutput, TheOldFileStaysUntilTheNewOneIsComplete) {
  testkit::ScratchDir dir;
  const std::string name = dir.path("movie.avi");
  const std::vector<uint8_t> old = {'o', 'l', 'd'};
  testkit::write_file(name, old);
  CreateArgs a;
  a.flags = 0;
  outkit::OverwriteRecorder yes(true);

  // The user cancels the compression dialog: nothing is created and the old file is as it was.
  static int choices = 0;
  const OGAviSystem cancel = {og_riff_create, [](void*, OGAviStream*, OGAviStream**) -> int32_t {
                                ++choices;
                                return 0;
                              }};
  // This system's choice callback returns 0, which makes create give up and must leave the old
  // file untouched.
  og_avi_set_system(&cancel);
  Messages::clear();
  EXPECT_EQ(nullptr, outkit::create(name, a));
  EXPECT_EQ(1, choices);
  EXPECT_EQ(std::vector<std::string>{"Error creating the output AVI file."}, Messages::of_kind(ZLT_MSG_ERROR));
  EXPECT_EQ(old, testkit::read_file(name));
  EXPECT_EQ(std::vector<std::string>{"movie.avi"}, outkit::list_dir(dir.path("")));

  // Accepted: the old file stays while the new one is written under another name, then gives way.
  outkit::UncompressedAvi plain;
  OGFILE* o = outkit::create(name, a);
  ASSERT_NE(nullptr, o);
  for (uint32_t i = 0; i < 3; ++i) outkit::put(o, outkit::make_frame(a, i));
  EXPECT_EQ(old, testkit::read_file(name));
  // While the new movie is being written, the old file and the new one sit side by side under
  // different names.
  EXPECT_EQ(2u, outkit::list_dir(dir.path("")).size());
  const uint64_t size = OGFileClose(o);
  // Closing replaces the old file, leaving a single movie.avi.
  EXPECT_EQ(std::vector<std::string>{"movie.avi"}, outkit::list_dir(dir.path("")));
  const std::vector<uint8_t> file = testkit::read_file(name);
  EXPECT_EQ(file.size(), size);
  const riffwalk::Avi avi = riffwalk::walk(file);
  ASSERT_EQ("", avi.error);
  EXPECT_EQ(3u, avi.total_frames);
}

// A movie closed before any frame or sound still parses, with one stream and no data chunks.
TEST(AviOutput, WithoutFramesIsStillAComplete) {
  outkit::UncompressedAvi plain;
  testkit::ScratchDir dir;
  OGFILE* o = outkit::create(dir.path("empty.avi"));
  ASSERT_NE(nullptr, o);
  OGFileClose(o);
  const riffwalk::Avi avi = riffwalk::walk(testkit::read_file(dir.path("empty.avi")));
  ASSERT_EQ("", avi.error);
  EXPECT_EQ(0u, avi.total_frames);
  EXPECT_EQ(1u, avi.stream_count);
  EXPECT_TRUE(avi.chunks.empty());
}

}  // namespace
