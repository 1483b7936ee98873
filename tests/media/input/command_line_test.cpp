// GFileCommandLine: each switch into its result, the defaults, the rate and size encodings, and null
// results leaving their switches in the text.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "media/input/gfile.h"

namespace {

// Every field starts at -9 and the palette at "unset", so a test can tell a value the parser wrote
// from one it left alone; the Defaults test shows an untouched line still overwrites them with
// defaults.
struct Results {
  int32_t flags = -9, tn = -9, td = -9, on = -9, od = -9, median = -9, soften = -9, levels = -9, bright = -9;
  float gamma = -9;
  int32_t black = -9, width = -9, height = -9, x = -9, y = -9, cw = -9, ch = -9, start = -9, end = -9;
  int32_t interval = -9, first = -9, entries = -9, shift = -9, sys = -9, dither = -9;
  char palette[256] = "unset";
};

// The parser edits the text in place, so the line is copied into a writable buffer and the text
// left after parsing is returned.
std::string parse(const std::string& line, Results* r) {
  std::vector<char> text(line.begin(), line.end());
  // Appends the terminating NUL the parser stops at; the vector copy of the string has none.
  text.resize(line.size() + 1, '\0');
  GFileCommandLine(text.data(), &r->flags, &r->tn, &r->td, &r->on, &r->od, &r->median, &r->soften, &r->levels,
                   &r->bright, &r->gamma, &r->black, &r->width, &r->height, &r->x, &r->y, &r->cw, &r->ch, &r->start,
                   &r->end, &r->interval, &r->first, &r->entries, &r->shift, &r->sys, &r->dither, r->palette);
  // Building the string stops at the first NUL, so the result is the text as the parser left it.
  return text.data();
}

TEST(GFileCommandLine, Defaults) {
  Results r;
  EXPECT_EQ("in.avi out.flc", parse("in.avi out.flc", &r));
  EXPECT_EQ(0, r.flags);
  EXPECT_EQ(0, r.tn);
  EXPECT_EQ(0, r.td);
  EXPECT_EQ(100, r.bright);
  EXPECT_FLOAT_EQ(1.0f, r.gamma);
  EXPECT_EQ(0x10000, r.interval);
  EXPECT_EQ(256, r.entries);
  EXPECT_EQ(0, r.first);
  EXPECT_STREQ("", r.palette);
}

// One line carries every switch; afterwards only the plain words "a" and "b" may remain in the
// text.
TEST(GFileCommandLine, EverySwitch) {
  Results r;
  const std::string rest = parse(
      "a /S5 /E9 /X-3 /Y4 /W320 /H200 /(640 /)-1 /:256 /{10 /}20 /[120 /~1 /]2;3 /Z1203 /;9 /Q100 /I200 /U30 "
      "/F29.97 /A-40 /$6 /T1 /D1 /&\"my pal.bmp\" b",
      &r);
  // No '/' left means every switch, including the quoted palette name with its space, was taken
  // out.
  EXPECT_EQ(std::string::npos, rest.find('/')) << rest;
  EXPECT_EQ('a', rest.front());
  EXPECT_EQ('b', rest.back());
  EXPECT_EQ(5, r.start);
  EXPECT_EQ(9, r.end);
  EXPECT_EQ(-3, r.x);
  EXPECT_EQ(4, r.y);
  EXPECT_EQ(320, r.cw);
  EXPECT_EQ(200, r.ch);
  EXPECT_EQ(640, r.width);
  EXPECT_EQ(-1, r.height);
  EXPECT_EQ(256, r.soften);
  EXPECT_EQ(10, r.levels);
  EXPECT_EQ(20, r.black);
  EXPECT_EQ(120, r.bright);
  EXPECT_EQ(1, r.median);
  // "/]2;3" is a numerator;denominator pair, so gamma becomes 2/3.
  EXPECT_FLOAT_EQ(2.0f / 3.0f, r.gamma);
  // 1203: keep alpha, then 203: box resampling, then palette mode bits 3; ;9: field 1 and blending.
  EXPECT_EQ(static_cast<int32_t>(GFILE_KEEP_ALPHA | GFILE_BOX | 3 | GFILE_FIELD_1 | GFILE_BLEND_FIELDS), r.flags);
  // "/Q100" gives 100 entries and "/I200" asks for first 200; 200 + 100 passes 256, so first is
  // lowered to 256 - 100 = 156.
  EXPECT_EQ(100, r.entries);
  EXPECT_EQ(156, r.first);  // clipped so that first + entries <= 256
  EXPECT_EQ(30, r.interval);
  // "/F29.97" keeps the decimal rate as integers: 2997 over 100.
  EXPECT_EQ(2997, r.tn);
  EXPECT_EQ(100, r.td);
  EXPECT_EQ(25, r.on);  // -40: 40 milliseconds per frame
  EXPECT_EQ(1, r.od);
  EXPECT_EQ(6, r.shift);
  EXPECT_EQ(1, r.dither);
  EXPECT_EQ(1, r.sys);
  EXPECT_STREQ("my pal.bmp", r.palette);
}

// A negative "/(" scale n is stored as -(1000 * n + 1000), so 2 becomes -3000, 1.5 becomes -2500
// and 0.5 becomes -1500. A negative "/F" is a period: -3336 in 10-microsecond units is
// 100000/3336, reduced to 12500/417.
TEST(GFileCommandLine, SizeAndRateEncodings) {
  struct Case {
    const char* text;
    int32_t width, rate_num, rate_den;
  } cases[] = {
      {"/(-2 /F-3336", -3000, 12500, 417},    // twice as wide; a period in 10-microsecond units
      {"/(-3;2 /F-1500", -2500, 2, 3},        // 1.5 times; 1500 milliseconds per frame
      {"/(-1 /F30000;1001", -1, 30000, 1001},
      {"/(1;2 /F0", 0, 0, 1},                 // 1/2 pixel is 0
      {"/(-1;2 /F12.5", -1500, 25, 2},  // half as wide
  };
  // Each case gets fresh Results so no value carries over from the previous line.
  for (const Case& c : cases) {
    Results r;
    parse(c.text, &r);
    EXPECT_EQ(c.width, r.width) << c.text;
    EXPECT_EQ(c.rate_num, r.tn) << c.text;
    EXPECT_EQ(c.rate_den, r.td) << c.text;
  }
}

// A switch whose result pointer is null is left in the text; "/S3" has a target and is removed,
// "/Q16" has none and stays.
TEST(GFileCommandLine, ANullResultLeavesItsSwitch) {
  char text[] = "/S3 /Q16 /I2 name";
  int32_t start = 0, first = 0;
  GFileCommandLine(text, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                   nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &start, nullptr, nullptr, &first,
                   nullptr, nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(3, start);
  EXPECT_EQ(0, first);  // clipped against the 256 entries assumed when /Q is not read
  EXPECT_NE(nullptr, std::strstr(text, "/Q16"));
  EXPECT_EQ(nullptr, std::strstr(text, "/S3"));
  // A null text with every result null must just return; the test only checks that the call
  // survives.
  GFileCommandLine(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                   nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                   nullptr, nullptr, nullptr, nullptr, nullptr);
}

}  // namespace
