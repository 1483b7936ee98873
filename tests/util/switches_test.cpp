// Reading slash switches out of a command line: flags, text, numbers, fractions and cancellation.
#include <gtest/gtest.h>

#include <string>

#include "util/switches.h"

namespace {

// A writable line with room to spare.
struct Line {
  explicit Line(const std::string& text) : buffer(text) { buffer.resize(text.size() + 1, '\0'); }
  char* data() { return &buffer[0]; }
  std::string text() const { return buffer.c_str(); }
  std::string buffer;
};

}  // namespace

TEST(UtilSwitches, GetSwitchTakesTheFlagFormOnly) {
  struct Case {
    const char* line;
    char letter;
    uint8_t found;
    const char* rest;
  } cases[] = {
      {"/V/W", 'V', 1, "/W"},
      {"/Vx", 'V', 0, "/Vx"},
      {"/vx /v", 'V', 1, "/vx "},   // lower case in the line matches; the first flag form is taken
      {"a /V", 'V', 1, "a "},
      {"/V.", 'V', 1, "."},         // punctuation below '0'
      {"/V0", 'V', 0, "/V0"},
      {"/V\xE9", 'V', 1, "\xE9"},   // bytes from 0x80 read as negative
      {"/V\x01", 'V', 1, "\x01"},
      {"/", 'V', 0, "/"},
      {"", 'V', 0, ""},
      {"/W /V", 'V', 1, "/W "},
  };
  for (const auto& c : cases) {
    Line line(c.line);
    EXPECT_EQ(GetSwitch(line.data(), c.letter), c.found) << c.line;
    EXPECT_EQ(line.text(), c.rest) << c.line;
  }
}

TEST(UtilSwitches, GetSwitchStrTakesQuotedAndPlainValues) {
  struct Case {
    const char* line;
    uint8_t found;
    const char* value;
    const char* rest;
  } cases[] = {
      {"/Ofoo bar", 1, "foo", " bar"},
      {"/O\"my file\" bar", 1, "my file", " bar"},
      {"/O x /Oy", 1, "y", "/O x "},        // "/O " is not a value: skipped
      {"/Oa/P", 1, "a", "/P"},              // a plain value ends at a slash
      {"/O\"a/b c\"d", 1, "a/b c", "d"},    // a quoted one does not
      {"/O\"unclosed rest", 1, "unclosed rest", ""},
      {"/O\"", 1, "", ""},
      {"/O/P", 1, "", "/P"},                // a slash is not a blank: an empty plain value
      {"/Oab\xA0" "cd", 1, "ab", "\xA0" "cd"},  // a high byte ends the value
      {"/O", 0, "default", "/O"},
      {"/O\xA0x", 0, "default", "/O\xA0x"},
      {"none", 0, "default", "none"},
  };
  for (const auto& c : cases) {
    Line line(c.line);
    std::string value(64, 'X');
    EXPECT_EQ(GetSwitchStr(line.data(), 'O', &value[0], "default"), c.found) << c.line;
    EXPECT_STREQ(value.c_str(), c.value) << c.line;
    EXPECT_EQ(line.text(), c.rest) << c.line;
  }
  Line line("x");
  char value[4] = "abc";
  EXPECT_EQ(GetSwitchStr(line.data(), 'O', value, nullptr), 0);
  EXPECT_STREQ(value, "");
}

TEST(UtilSwitches, GetSwitchNumReadsSignedDecimals) {
  struct Case {
    const char* line;
    int32_t value;
    const char* rest;
  } cases[] = {
      {"/N-5", -5, ""},
      {"/N.5", 77, "/N.5"},
      {"/N- 5", 77, "/N- 5"},
      {"/N12abc", 12, "abc"},
      {"/Nx /n30 b", 30, "/Nx  b"},
      {"/N007", 7, ""},
      {"/N2147483647", 2147483647, ""},
      {"/N99999999999999999999999 z", 2147483647, " z"},  // saturated, all digits cut
      {"/N-99999999999 z", INT32_MIN, " z"},
      {"a/N1/N2", 1, "a/N2"},
  };
  for (const auto& c : cases) {
    Line line(c.line);
    EXPECT_EQ(GetSwitchNum(line.data(), 'N', 77), c.value) << c.line;
    EXPECT_EQ(line.text(), c.rest) << c.line;
  }
}

TEST(UtilSwitches, GetSwitchFractionalCutsWhatAtofrRead) {
  struct Case {
    const char* line;
    int32_t n, d;
    const char* rest;
  } cases[] = {
      {"/R29.97", 2997, 100, ""},
      {"/R30000;1001 in.avi", 30000, 1001, " in.avi"},
      {"/R-15", -15, 1, ""},
      {"/R25;x", 25, 1, ";x"},
      {"/R.5", 7, 3, "/R.5"},  // the switch needs a digit or a minus and a digit
      {"none", 7, 3, "none"},
  };
  for (const auto& c : cases) {
    Line line(c.line);
    int32_t n = 0, d = 0;
    GetSwitchFractional(line.data(), 'R', &n, &d, 7, 3);
    EXPECT_EQ(n, c.n) << c.line;
    EXPECT_EQ(d, c.d) << c.line;
    EXPECT_EQ(line.text(), c.rest) << c.line;
  }
}

TEST(UtilSwitches, RemoveMinusSwitchesCancelsEarlierOccurrences) {
  struct Case {
    const char* line;
    const char* rest;
  } cases[] = {
      {"/O\"a b\" /-O", " "},
      {"a /Ox /-", "a /Ox "},                 // a line ending in /- is cut there
      {"/Ox /P /ox /-O /Oy", " /P   /Oy"},    // earlier ones of the letter only, either case
      {"/Ox/Py /-o", "/Py "},
      {"/O\"a /-O b\"", " b\""},              // a quoted value never reaches past the /-O
      {"/-O", ""},
      {"/A1 /-A /A2 /-A", "   "},
      {"/Oab\xA0" "cd /-O", "\xA0" "cd "},    // a high byte ends a plain value
      {"no switches", "no switches"},
  };
  for (const auto& c : cases) {
    Line line(c.line);
    RemoveMinusSwitches(line.data());
    EXPECT_EQ(line.text(), c.rest) << c.line;
  }
}

TEST(UtilSwitches, NullLinesGiveTheDefaults) {
  char value[8] = "x";
  EXPECT_EQ(GetSwitch(nullptr, 'A'), 0);
  EXPECT_EQ(GetSwitchStr(nullptr, 'A', value, "d"), 0);
  EXPECT_STREQ(value, "d");
  EXPECT_EQ(GetSwitchNum(nullptr, 'A', 5), 5);
  int32_t n = 0, d = 0;
  GetSwitchFractional(nullptr, 'A', &n, &d, 2, 3);
  EXPECT_EQ(n, 2);
  EXPECT_EQ(d, 3);
  RemoveMinusSwitches(nullptr);
}
