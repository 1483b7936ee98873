// The output writer's contract: the type from the extension and depth, the names of a series (digits
// by frame count, a '%' in the name, names too long for the record), a series without numbers taking
// one frame, the overwrite question about the name actually written, and the arguments refused.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "media/output/output_testkit.h"
#include "media/output/writers.h"
#include "media/support/media_testkit.h"
#include "support/testkit.h"
#include "util/zltfile.h"

namespace {

using mediakit::Messages;
using outkit::CreateArgs;

// Error texts are compared exactly against what the message callback recorded.
const char* const kUnsupported = "Unsupported output file type or color depth.";
const char* const kTooLong = "The output file name is too long.";

struct TypeCase {
  const char* name;
  bool true_colour;
  int32_t type;  // -1: refused as unsupported
  // The depth expected in o->bits; unused when type is -1.
  int32_t bits;
};

TEST(OutputTypes, ComeFromTheUpperCasedExtensionAndTheDepth) {
  // Installs an AVI system that creates a plain RIFF stream and accepts it as the video stream, so
  // the .avi cases need no codec choice.
  outkit::UncompressedAvi plain;
  const TypeCase cases[] = {
      {"clip", false, OGFILE_FLIC, 8},     {"clip", true, -1, 0},              {"clip.flc", false, OGFILE_FLIC, 8},
      {"clip.FLC", true, -1, 0},           {"shot.bmp", false, OGFILE_BMP, 8}, {"shot.BMP", true, OGFILE_BMP, 24},
      {"shot.Jpg", false, OGFILE_JPG, 8},  {"shot.jpg", true, OGFILE_JPG, 24}, {"shot.tga", false, OGFILE_TGA, 24},
      {"shot.tif", false, OGFILE_TIF, 8},  {"shot.png", true, OGFILE_PNG, 24}, {"shot.pcx", false, OGFILE_PCX, 8},
      {"shot.pcx", true, -1, 0},           {"shot.gif", false, OGFILE_GIF, 8}, {"shot.GIF", true, -1, 0},
      {"movie.avi", false, OGFILE_AVI, 8}, {"movie.Avi", true, OGFILE_AVI, 24}, {"shot.jpeg", false, -1, 0},
      {"shot.", false, -1, 0},
  };
  testkit::ScratchDir dir;
  for (const TypeCase& c : cases) {
    SCOPED_TRACE(std::string(c.name) + (c.true_colour ? " 32-bit" : " 8-bit"));
    // The low flag bit is tried both ways. With it set, a refused type still fails but records no
    // error message.
    for (uint32_t quiet : {0u, 1u}) {
      Messages::clear();
      CreateArgs a;
      a.true_colour = c.true_colour;
      a.flags = OGFILE_OVERWRITE | quiet;
      OGFILE* o = outkit::create(dir.path(c.name), a);
      if (c.type < 0) {
        EXPECT_EQ(nullptr, o);
        const auto errors = Messages::of_kind(ZLT_MSG_ERROR);
        if (quiet) {
          EXPECT_TRUE(errors.empty());
        } else {
          ASSERT_EQ(1u, errors.size());
          EXPECT_EQ(kUnsupported, errors[0]);
        }
        continue;
      }
      ASSERT_NE(nullptr, o);
      EXPECT_EQ(c.type, o->type);
      EXPECT_EQ(c.bits, o->bits);
      // true_colour is stored as 1 or 0, not as the caller's bool.
      EXPECT_EQ(c.true_colour ? 1u : 0u, o->true_colour);
      OGFileClose(o);
    }
  }
}

struct NameCase {
  // The series length. 0 and 1 give a name without numbers.
  uint32_t frame_count;
  const char* first;  // the file of number 0
  uint32_t n;
  const char* nth;    // the file of number n ("" when there is none)
};

// The digit count follows the frame count's own digits (10 gives 2, 1000 gives 4), up to five. It
// is a minimum width, so 123455 still prints all six digits and number 12 of 9 frames prints as
// 12.
TEST(SeriesNames, CarryAsManyDigitsAsTheFrameCountNeeds) {
  const NameCase cases[] = {
      {0, "shot.bmp", 1, ""},
      {1, "shot.bmp", 1, ""},
      {2, "shot0.bmp", 1, "shot1.bmp"},
      {9, "shot0.bmp", 12, "shot12.bmp"},
      {10, "shot00.bmp", 9, "shot09.bmp"},
      {250, "shot000.bmp", 249, "shot249.bmp"},
      {999, "shot000.bmp", 998, "shot998.bmp"},
      {1000, "shot0000.bmp", 999, "shot0999.bmp"},
      {10000, "shot00000.bmp", 9999, "shot09999.bmp"},
      {123456, "shot00000.bmp", 123455, "shot123455.bmp"},
  };
  for (const NameCase& c : cases) {
    SCOPED_TRACE(c.frame_count);
    OGFILE o{};
    o.frame_count = c.frame_count;
    const char* name = "shot.bmp";
    // name + 4 points at the '.', where the digits are inserted.
    ASSERT_TRUE(og_series_pattern(&o, name, name + 4));
    char out[OGFILE_NAME_SIZE];
    ASSERT_TRUE(og_series_name(&o, 0, out));
    EXPECT_STREQ(c.first, out);
    // An empty expected name means a series without numbers, so any number other than 0 is
    // refused.
    if (*c.nth) {
      ASSERT_TRUE(og_series_name(&o, c.n, out));
      EXPECT_STREQ(c.nth, out);
    } else {
      EXPECT_FALSE(og_series_name(&o, c.n, out));
    }
  }
  // The pattern keeps the caller's case and shows the number format in the record.
  OGFILE o{};
  o.frame_count = 250;
  // The end pointer sits 8 characters in, at the '.' after "Dir\Shot", so the backslash stays in
  // the directory part.
  ASSERT_TRUE(og_series_pattern(&o, "Dir\\Shot.Bmp", "Dir\\Shot.Bmp" + 8));
  EXPECT_STREQ("Dir\\Shot%03i.Bmp", o.name);
}

// A '%' in the caller's name must be written literally, not read as a format directive, whether or
// not the name gets numbers.
TEST(SeriesNames, TakePercentSignsAsTheyAre) {
  testkit::ScratchDir dir;
  for (uint32_t count : {1u, 12u}) {
    CreateArgs a;
    a.frame_count = count;
    OGFILE* o = outkit::create(dir.path("a%s%n%d.bmp"), a);
    ASSERT_NE(nullptr, o);
    outkit::put(o, outkit::make_frame(a, 0));
    EXPECT_EQ(0u, o->error);
    OGFileClose(o);
  }
  // With 12 frames two digits go before the extension, after the literal '%' characters.
  EXPECT_EQ((std::vector<std::string>{"a%s%n%d.bmp", "a%s%n%d00.bmp"}), outkit::list_dir(dir.path("")));
}

TEST(SeriesNames, TwoHundredAndFiftyFramesAndTheirDescription) {
  testkit::ScratchDir dir;
  CreateArgs a;
  a.frame_count = 250;
  a.width = 3;
  a.height = 2;
  OGFILE* o = outkit::create(dir.path("shot.bmp"), a);
  ASSERT_NE(nullptr, o);
  // The description stays empty until the first frame names a file.
  EXPECT_STREQ("", o->description);
  const outkit::Frame f = outkit::make_frame(a, 0);
  outkit::put(o, f);
  // After one frame, both the first name and the description hold the first file.
  EXPECT_STREQ("shot000.bmp", o->first_name);
  EXPECT_STREQ("shot000.bmp", o->description);
  uint64_t sum = zltfilesize(dir.path("shot000.bmp").c_str());
  for (int i = 1; i < 250; ++i) {
    outkit::put(o, f);
    // Pads the number to three digits to match the 250-frame pattern: 5 becomes "005" and 42
    // becomes "042".
    sum += zltfilesize(dir.path("shot" + std::string(i < 10 ? "00" : i < 100 ? "0" : "") + std::to_string(i) + ".bmp").c_str());
  }
  // After the last frame the description spans the first and last names.
  EXPECT_STREQ("shot000.bmp to shot249.bmp", o->description);
  EXPECT_EQ(0u, o->error);
  EXPECT_EQ(250u, outkit::list_dir(dir.path("")).size());
  // Close returns the total bytes of all 250 files.
  EXPECT_EQ(sum, OGFileClose(o));
}

// Counts 0 and 1 both give an unnumbered name. Any frame after the first would reuse that name, so
// it is refused.
TEST(SeriesNames, WithoutNumbersTakeOneFrameOnly) {
  testkit::ScratchDir dir;
  for (uint32_t count : {0u, 1u}) {
    CreateArgs a;
    a.frame_count = count;
    OGFILE* o = outkit::create(dir.path("one.bmp"), a);
    ASSERT_NE(nullptr, o);
    outkit::put(o, outkit::make_frame(a, 0));
    const std::vector<uint8_t> first = testkit::read_file(dir.path("one.bmp"));
    EXPECT_EQ(0u, o->error);
    outkit::put(o, outkit::make_frame(a, 1));
    outkit::put(o, outkit::make_frame(a, 2));
    // The later frames were refused instead of overwriting the first.
    EXPECT_EQ(1u, o->error);
    EXPECT_EQ(first, testkit::read_file(dir.path("one.bmp")));
    // Close reports only the first file's size.
    EXPECT_EQ(first.size(), OGFileClose(o));
  }
}

// Lengths are checked against every name the record must hold. 127 characters fit and 128 do not.
// With 10 frames the stored pattern adds "%02i" (4 characters), so 123 + 4 = 127 fits and 124
// fails. With 123456 frames the six-digit numbers make 122 + 6 = 128 fail. A name without an
// extension gains ".flc", so 123 fits and 124 fails.
TEST(Names, ThatDoNotFitTheRecordAreRefused) {
  outkit::UncompressedAvi plain;
  testkit::ScratchDir dir;
  const std::string base = dir.path("");
  // Keeps the subtraction in name() from underflowing for the shortest length used, 122.
  ASSERT_LT(base.size(), 100u);
  // name(n) is a path of exactly n characters ending in the extension.
  auto name = [&base](size_t n, const std::string& extension) {
    return base + std::string(n - base.size() - extension.size(), 'x') + extension;
  };
  struct Case {
    std::string name;
    uint32_t frame_count;
    bool fits;
  };
  const Case cases[] = {
      {name(127, ".bmp"), 1, true},  {name(128, ".bmp"), 1, false}, {name(123, ".bmp"), 10, true},
      {name(124, ".bmp"), 10, false}, {name(122, ".bmp"), 10000, true}, {name(122, ".bmp"), 123456, false},
      {name(123, ""), 3, true},       {name(124, ""), 3, false},     {name(127, ".flc"), 3, true},
      {name(127, ".avi"), 3, true},  {name(128, ".avi"), 3, false}, {name(400, ".avi"), 3, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.name.size()) + " characters, " + std::to_string(c.frame_count) + " frames");
    Messages::clear();
    CreateArgs a;
    a.frame_count = c.frame_count;
    OGFILE* o = outkit::create(c.name, a);
    EXPECT_EQ(c.fits, o != nullptr);
    if (o) {
      outkit::put(o, outkit::make_frame(a, 0));
      EXPECT_EQ(0u, o->error);
      EXPECT_GT(OGFileClose(o), 0u);
    } else {
      EXPECT_EQ(std::vector<std::string>{kTooLong}, Messages::of_kind(ZLT_MSG_ERROR));
    }
  }
}

// The overwrite hook must receive the final name: ".flc" added, or the first numbered file of a
// series, not the name passed in.
TEST(Overwrite, IsAskedAboutTheNameActuallyWritten) {
  outkit::UncompressedAvi plain;
  testkit::ScratchDir dir;
  struct Case {
    const char* name;
    uint32_t frame_count;
    const char* asked;
  };
  const Case cases[] = {
      {"clip", 3, "clip.flc"},           {"clip.flc", 3, "clip.flc"},   {"shot.bmp", 250, "shot000.bmp"},
      {"shot.bmp", 1, "shot.bmp"},       {"movie.avi", 3, "movie.avi"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (uint32_t quiet : {0u, 1u}) {
      // The recorder answers yes, so each create goes on past the question.
      outkit::OverwriteRecorder ask(true);
      CreateArgs a;
      a.frame_count = c.frame_count;
      a.flags = quiet;
      OGFILE* o = outkit::create(dir.path(c.name), a);
      ASSERT_NE(nullptr, o);
      OGFileClose(o);
      EXPECT_EQ(std::vector<std::string>{dir.path(c.asked)}, outkit::OverwriteRecorder::asked);
      // The low flag bit reaches the hook unchanged as its second argument.
      EXPECT_EQ(std::vector<int>{static_cast<int>(quiet)}, outkit::OverwriteRecorder::in_dialog);
    }
  }
  // With the overwrite flag nothing is asked.
  outkit::OverwriteRecorder ask(false);
  OGFILE* o = outkit::create(dir.path("clip"));
  ASSERT_NE(nullptr, o);
  OGFileClose(o);
  EXPECT_TRUE(outkit::OverwriteRecorder::asked.empty());
}

// A refused overwrite must fail before the existing file is opened for writing.
TEST(Overwrite, ARefusalFailsTheCreateAndLeavesTheFileAlone) {
  testkit::ScratchDir dir;
  for (const char* name : {"clip.flc", "shot.bmp", "movie.avi"}) {
    SCOPED_TRACE(name);
    const std::string path = dir.path(name);
    testkit::write_file(path, {1, 2, 3});
    outkit::OverwriteRecorder ask(false);
    Messages::clear();
    CreateArgs a;
    // Clearing the flags (overwrite included) makes create ask the hook.
    a.flags = 0;
    a.frame_count = 1;
    EXPECT_EQ(nullptr, outkit::create(path, a));
    ASSERT_EQ(1u, Messages::all().size());
    // A refusal is reported as its own kind with empty text, not as an error.
    EXPECT_EQ(ZLT_MSG_REFUSE, Messages::all()[0].kind);
    EXPECT_EQ("", Messages::all()[0].text);
    EXPECT_EQ((std::vector<uint8_t>{1, 2, 3}), testkit::read_file(path));
  }
}

// Each case breaks one argument: a zero width or height, a pitch narrower than the width, a zero
// rate, a negative or zero denominator, or a size the type refuses (8194 wide for a flic, 40000
// wide for a BMP). BMP refusals report the unsupported-type message.
TEST(Arguments, OutsideWhatCanBeWrittenAreRefused) {
  testkit::ScratchDir dir;
  struct Case {
    const char* name;
    int32_t width, height, pitch, rate_num, rate_den;
    const char* message;
  };
  const Case cases[] = {
      {"a.avi", 0, 7, 13, 15, 1, "Error creating the output AVI file."},
      {"a.avi", 13, 7, 12, 15, 1, "Error creating the output AVI file."},
      {"a.avi", 13, 7, 13, 0, 1, "Error creating the output AVI file."},
      {"a.avi", 13, 7, 13, 15, -1, "Error creating the output AVI file."},
      {"a.flc", 13, 0, 13, 15, 1, "Error creating the output flic."},
      {"a.flc", 13, 7, 13, 15, 0, "Error creating the output flic."},
      {"a.flc", 8194, 7, 8194, 15, 1, "Error creating the output flic."},
      {"a.bmp", 13, 7, 12, 15, 1, kUnsupported},
      {"a.bmp", 40000, 7, 40000, 15, 1, kUnsupported},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.width) + "x" + std::to_string(c.height));
    Messages::clear();
    CreateArgs a;
    a.width = c.width;
    a.height = c.height;
    a.pitch = c.pitch;
    a.rate_num = c.rate_num;
    a.rate_den = c.rate_den;
    EXPECT_EQ(nullptr, outkit::create(dir.path(c.name), a));
    EXPECT_EQ(std::vector<std::string>{c.message}, Messages::of_kind(ZLT_MSG_ERROR));
  }
  // No refused create may leave a file behind.
  EXPECT_TRUE(outkit::list_dir(dir.path("")).empty());
  // A series needs no rate; null handles and pixels are ignored; sound goes only to AVI files.
  CreateArgs a;
  // An image series has no frame period, so a zero rate is still accepted.
  a.rate_num = 0;
  OGFILE* o = outkit::create(dir.path("a.png"), a);
  ASSERT_NE(nullptr, o);
  // Null pixels write nothing, so the close below reports zero bytes.
  OGFilePut(o, nullptr, nullptr);
  // A PNG series takes no sound, so it reports a zero amount and accepts none.
  EXPECT_EQ(0u, OGFilePutSoundAmount(o, 22050, 16, 2));
  const uint8_t sound[4] = {};
  EXPECT_EQ(0, OGFilePutSound(o, sound, sizeof sound));
  EXPECT_EQ(0u, OGFileClose(o));
  // With a null name, create returns null.
  EXPECT_EQ(nullptr, OGFileCreate(nullptr, nullptr, 1, 15, 1, 4, 4, 4, nullptr, 0, 1));
  OGFilePut(nullptr, sound, nullptr);
  EXPECT_EQ(0u, OGFilePutSoundAmount(nullptr, 22050, 16, 2));
  EXPECT_EQ(0, OGFilePutSound(nullptr, sound, 4));
  EXPECT_EQ(0u, OGFileClose(nullptr));
}

}  // namespace
