// AVI output read by exiftool, a reader that knows nothing of ours: frame rate, frame count, picture
// size, sample rate and sample count.
#include <gtest/gtest.h>

#include <unistd.h>

#include <map>
#include <sstream>
#include <string>

#include "media/kit/kit_tools.h"
#include "media/output/output_testkit.h"
#include "support/testkit.h"

namespace {

using outkit::CreateArgs;

// exiftool's tags of a file as "group:name" → value.
std::map<std::string, std::string> exif_tags(const std::string& path) {
  // The path is passed unquoted. -a keeps duplicate tags, -G1 prefixes each tag with its group in
  // brackets, and -s -s prints bare tag names; 2>&1 folds error text into the lines that the
  // filter below skips.
  const std::vector<uint8_t> out = kittest::capture("/usr/bin/exiftool -a -G1 -s -s " + path + " 2>&1");
  std::map<std::string, std::string> tags;
  std::istringstream lines(std::string(out.begin(), out.end()));
  for (std::string line; std::getline(lines, line);) {
    // "[RIFF] FrameRate: 29.97"
    const size_t close = line.find("] "), colon = line.find(": ");
    // Lines that are not of the form "[group] name: value" are ignored.
    if (line.empty() || line[0] != '[' || close == std::string::npos || colon == std::string::npos) continue;
    // For "[RIFF] FrameRate: 29.97", close is 5 and colon is 16, which gives key "RIFF:FrameRate"
    // and value "29.97". A later line with the same key replaces an earlier one.
    tags[line.substr(1, close - 1) + ":" + line.substr(close + 2, colon - close - 2)] = line.substr(colon + 2);
  }
  return tags;
}

TEST(AviExiftool, ReadsTheRatesCountsAndSizes) {
  if (access("/usr/bin/exiftool", X_OK) != 0) GTEST_SKIP() << "needs exiftool";
  outkit::UncompressedAvi plain;
  testkit::ScratchDir dir;
  struct Case {
    int32_t rate_num, rate_den;
    uint32_t frames;
    int32_t sample_rate, bits, channels;
    bool true_colour;
    const char* frame_rate;  // as exiftool prints it
    uint32_t samples;
  };
  // The expected sample counts are duration × rate: 45 / 15 × 22050 = 66150; 90 × 1001 / 30000 ×
  // 22050 = 66216.15, stored as 66216; 50 / 25 × 44100 = 88200.
  const Case cases[] = {
      {15, 1, 45, 22050, 16, 2, false, "15", 66150},
      {30000, 1001, 90, 22050, 16, 2, true, "29.97", 66216},
      {25, 1, 50, 44100, 8, 1, true, "25", 88200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.frame_rate);
    CreateArgs a;
    a.rate_num = c.rate_num;
    a.rate_den = c.rate_den;
    a.frame_count = c.frames;
    a.width = 40;
    a.height = 30;
    a.true_colour = c.true_colour;
    const std::string name = dir.path("e.avi");
    OGFILE* o = outkit::create(name, a);
    ASSERT_NE(nullptr, o);
    const outkit::Frame f = outkit::make_frame(a, 0);
    std::vector<uint8_t> silence;
    for (uint32_t i = 0; i < c.frames; ++i) {
      // Each frame is preceded by as much silence as the output asks for at that point, so the
      // sound length comes from the output's own pacing.
      silence.assign(OGFilePutSoundAmount(o, c.sample_rate, c.bits, c.channels), 0);
      OGFilePutSound(o, silence.data(), static_cast<uint32_t>(silence.size()));
      outkit::put(o, f);
    }
    OGFileClose(o);
    const auto tags = exif_tags(name);
    std::string all;
    for (const auto& t : tags) all += t.first + " = " + t.second + "\n";
    SCOPED_TRACE(all);
    // at() throws when exiftool omits a tag, which fails the test and names nothing; the
    // SCOPED_TRACE above lists every tag that was found.
    EXPECT_EQ(c.frame_rate, tags.at("RIFF:FrameRate"));
    EXPECT_EQ(c.frame_rate, tags.at("RIFF:VideoFrameRate"));
    EXPECT_EQ(std::to_string(c.frames), tags.at("RIFF:FrameCount"));
    EXPECT_EQ(std::to_string(c.frames), tags.at("RIFF:VideoFrameCount"));
    EXPECT_EQ("40", tags.at("RIFF:ImageWidth"));
    EXPECT_EQ("30", tags.at("RIFF:ImageHeight"));
    // File:BitDepth is 8 for palette video and 24 for true colour.
    EXPECT_EQ(c.true_colour ? "24" : "8", tags.at("File:BitDepth"));
    EXPECT_EQ(std::to_string(c.sample_rate), tags.at("RIFF:AudioSampleRate"));
    EXPECT_EQ(std::to_string(c.sample_rate), tags.at("RIFF:SampleRate"));
    EXPECT_EQ(std::to_string(c.samples), tags.at("RIFF:AudioSampleCount"));
    EXPECT_EQ(std::to_string(c.channels), tags.at("RIFF:NumChannels"));
    EXPECT_EQ(std::to_string(c.bits), tags.at("RIFF:BitsPerSample"));
    EXPECT_EQ("40x30", tags.at("Composite:ImageSize"));
  }
}

}  // namespace
