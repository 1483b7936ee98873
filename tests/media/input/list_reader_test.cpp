// The list reader: sequence names, list-file lines with switches, comments, repeats and wrapping, and
// numbered sequences forwards, backwards and open-ended.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "media/input/list_reader.h"
#include "support/testkit.h"
#include "util/zltfile.h"

namespace {

// Entry is one result of list_next: the name with its start and end switches. operator== lets
// whole vectors be compared with EXPECT_EQ.
struct Entry {
  std::string name;
  int32_t start, end;
  bool operator==(const Entry& o) const { return name == o.name && start == o.start && end == o.end; }
};

// Lets gtest print mismatched entries readably.
std::ostream& operator<<(std::ostream& os, const Entry& e) {
  return os << e.name << " " << e.start << "-" << e.end;
}

// Entries until the reader reports the end (at most limit).
std::vector<Entry> drain(ListReader* r, size_t limit = 100) {
  std::vector<Entry> out;
  char name[LIST_LINE_SIZE];
  int32_t s, e;
  while (out.size() < limit && list_next(r, name, &s, &e)) out.push_back({name, s, e});
  return out;
}

// Each '?' takes one digit of n from the right, zero-padded. Any extra digits go into the leftmost
// mark, so "x?y?z" with 345 becomes "x34y5z".
TEST(ListSequenceName, DigitsFillTheMarksFromTheRight) {
  struct Case {
    const char* pattern;
    int64_t n;
    const char* want;
  } cases[] = {
      {"a???.tga", 8, "a008.tga"}, {"a???.tga", 1234, "a1234.tga"}, {"a?.tga", 12, "a12.tga"},
      {"?", 0, "0"},               {"x?y?z", 7, "x0y7z"},           {"x?y?z", 345, "x34y5z"},
  };
  for (const Case& c : cases) {
    char out[64];
    ASSERT_TRUE(list_sequence_name(c.pattern, c.n, out, sizeof out)) << c.pattern;
    EXPECT_STREQ(c.want, out) << c.pattern << " " << c.n;
  }
  // "a001.tga" with its NUL needs 9 bytes, more than the 8 given, so the call fails; a negative
  // number fails too.
  char small[8];
  EXPECT_FALSE(list_sequence_name("a???.tga", 1, small, sizeof small));
  EXPECT_FALSE(list_sequence_name("a?", -1, small, sizeof small));
}

// A name ending in "*8-10" is itself the sequence; without switches each entry's start and end are
// 0.
TEST(ListReader, OwnNameSequenceRunsItsRangeOnceThenEnds) {
  ListReader r;
  list_init(&r, LIST_RULES_PICTURES, nullptr, "a???.tga*8-10");
  std::vector<Entry> want = {{"a008.tga", 0, 0}, {"a009.tga", 0, 0}, {"a010.tga", 0, 0}};
  EXPECT_EQ(want, drain(&r));
  // Asking again starts over.
  EXPECT_EQ(want, drain(&r));

  // Numbers wider than the marks widen the name: 12 in "a?" gives "a12".
  list_init(&r, LIST_RULES_PICTURES, nullptr, "a?.tga*8-12");
  std::vector<Entry> got = drain(&r);
  ASSERT_EQ(5u, got.size());
  EXPECT_EQ("a8.tga", got[0].name);
  EXPECT_EQ("a12.tga", got[4].name);
}

// "/S" and "/E" count from 1 within the sequence: on 5..9, "/S2 /E3" picks 6 and 7. An end past
// the last number is clipped, and an end below the start runs backwards.
TEST(ListReader, SwitchesShiftClipAndReverseASequence) {
  struct Case {
    const char* line;
    std::vector<std::string> names;
  } cases[] = {
      {"f??.x*5-9 /S2 /E3", {"f06.x", "f07.x"}},    // frames 2-3 of a sequence starting at 5
      {"f??.x*5-7 /E9", {"f05.x", "f06.x", "f07.x"}},  // clipped at the last number
      {"f?.x /S4 /E2", {"f4.x", "f3.x", "f2.x"}},      // end below start: backwards
  };
  for (const Case& c : cases) {
    ListReader r;
    list_init(&r, LIST_RULES_PICTURES, nullptr, c.line);
    std::vector<std::string> got;
    for (const Entry& e : drain(&r)) got.push_back(e.name);
    EXPECT_EQ(c.names, got) << c.line;
  }
}

// s3 to s5 exist, s6 is missing and s7 exists; the walk stops at s6 and never reaches s7.
TEST(ListReader, OpenEndedSequenceStopsAtTheFirstMissingFile) {
  testkit::ScratchDir dir;
  for (int i = 3; i <= 5; ++i) testkit::write_file(dir.path("s" + std::to_string(i) + ".raw"), {1});
  testkit::write_file(dir.path("s7.raw"), {1});
  ListReader r;
  list_init(&r, LIST_RULES_PICTURES, nullptr, (dir.path("s?.raw") + "*3").c_str());
  std::vector<Entry> got = drain(&r);
  ASSERT_EQ(3u, got.size());
  EXPECT_EQ(dir.path("s5.raw"), got[2].name);
}

// This list covers a CRLF line, a blank line, a "#" comment, padding around a line, "/L3"
// repeating an entry three times, a sequence expanded in place, and a last line without a newline.
TEST(ListReader, ListFileLinesSwitchesCommentsRepeatsAndWrap) {
  testkit::ScratchDir dir;
  const std::string text =
      "one.tga\r\n"
      "\n"
      "# two.tga /L3\n"
      "  three.avi /S10 /E5  \n"
      "four.bmp /L3\n"
      "p?.gif*1-2\n"
      "last.png";
  std::string path = dir.path("x.lst");
  ASSERT_TRUE(testkit::write_file(path, std::vector<uint8_t>(text.begin(), text.end())));
  ZLTFILE* f = ZLTFileOpen(256, path.c_str(), ZLTFILE_READ);
  ASSERT_NE(nullptr, f);
  ListReader r;
  list_init(&r, LIST_RULES_PICTURES, f, nullptr);
  std::vector<Entry> want = {{"one.tga", 0, 0},  {"three.avi", 10, 5}, {"four.bmp", 0, 0}, {"four.bmp", 0, 0},
                             {"four.bmp", 0, 0}, {"p1.gif", 0, 0},     {"p2.gif", 0, 0},   {"last.png", 0, 0}};
  EXPECT_EQ(want, drain(&r));
  // The end rewound the file: the list reads again from the top.
  EXPECT_EQ(want, drain(&r));
  // A rewind in the middle of a repeat starts clean.
  drain(&r, 3);
  list_rewind(&r);
  EXPECT_EQ(want, drain(&r));
  ZLTFileClose(f);
}

// Under the sound rules the numbers give the range and count upward only: "9-7" yields nothing,
// and "/S100" on a plain name comes back as the start.
TEST(ListReader, SoundRulesTakeTheNumbersAsTheRangeAndCountUpOnly) {
  ListReader r;
  list_init(&r, LIST_RULES_SOUND, nullptr, "n?.wav*7-9");
  std::vector<Entry> got = drain(&r);
  ASSERT_EQ(3u, got.size());
  EXPECT_EQ("n7.wav", got[0].name);
  EXPECT_EQ("n9.wav", got[2].name);
  list_init(&r, LIST_RULES_SOUND, nullptr, "n?.wav*9-7");
  EXPECT_TRUE(drain(&r).empty());
  list_init(&r, LIST_RULES_SOUND, nullptr, "plain.wav /S100");
  std::vector<Entry> plain = drain(&r);
  ASSERT_EQ(1u, plain.size());
  EXPECT_EQ(100, plain[0].start);
  EXPECT_EQ(0, plain[0].end);
}

// The 3000-character line yields no entry at all, not even a cut-off piece; reading continues with
// the next line.
TEST(ListReader, OverlongLinesAreSkippedWhole) {
  testkit::ScratchDir dir;
  std::string text = std::string(3000, 'x') + "\nok.tga\n";
  std::string path = dir.path("long.lst");
  ASSERT_TRUE(testkit::write_file(path, std::vector<uint8_t>(text.begin(), text.end())));
  ZLTFILE* f = ZLTFileOpen(256, path.c_str(), ZLTFILE_READ);
  ListReader r;
  list_init(&r, LIST_RULES_PICTURES, f, nullptr);
  std::vector<Entry> want = {{"ok.tga", 0, 0}};
  EXPECT_EQ(want, drain(&r));
  ZLTFileClose(f);
}

}  // namespace
