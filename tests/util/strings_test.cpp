// Trimming, quote removal and tokenising of the library's in-place strings.
#include <gtest/gtest.h>

#include <string>

#include "util/strings.h"

namespace {

// Runs f on a writable copy of text and returns the result.
template <typename F>
std::string apply(const std::string& text, F f) {
  // The copy gets an explicit terminator so the in-place function can shorten it. Reading back
  // through c_str() keeps only the text before the first zero written.
  std::string buffer = text;
  buffer.push_back('\0');
  f(&buffer[0]);
  return buffer.c_str();
}

}  // namespace

// Every byte up to 32 and every byte from 0x80 counts as blank. Trim and TrimAscii agree on all
// these inputs, and TrimL strips only the left end.
TEST(UtilStrings, TrimFamiliesTreatHighBytesAndControlsAsBlanks) {
  struct Case {
    const char* in;
    const char* trim;
    const char* trim_left;
  } cases[] = {
      {"\xA0" "a" "\xA0", "a", "a\xA0"},
      {"  a b  ", "a b", "a b  "},
      {"\t\r\nx\x1F", "x", "x\x1F"},
      {"\xFF\x80", "", ""},
      {"   ", "", ""},
      {"", "", ""},
      {"a", "a", "a"},
      {"!x!", "!x!", "!x!"},  // '!' (33) is not a blank
  };
  for (const Case& c : cases) {
    EXPECT_EQ(apply(c.in, Trim), c.trim) << c.in;
    EXPECT_EQ(apply(c.in, TrimAscii), c.trim) << c.in;
    EXPECT_EQ(apply(c.in, TrimL), c.trim_left) << c.in;
  }
}

// The text is trimmed first. One quote is then removed from each end only if at least two
// characters remain and both ends are '"', so three quotes leave one.
TEST(UtilStrings, RemoveQuotesNeedsQuotesAtBothEndsAfterTrimming) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"  \"my file\"  ", "my file"},
      {"\"\"", ""},
      {"\"", "\""},  // one character: not a pair
      {"\"a", "\"a"},
      {"a\"", "a\""},
      {"\"a\"b", "\"a\"b"},
      {"\"\"\"", "\""},
  };
  for (const Case& c : cases) EXPECT_EQ(apply(c.in, RemoveQuotes), c.out) << c.in;
}

// Both token tests use this case: the input line, the token expected, and what must remain in the
// line.
struct TokenCase {
  const char* line;
  const char* token;
  const char* rest;
};

// The token ends at a blank. If the next non-blank is a comma, the blanks and that one comma join
// the token. The rest is trimmed on the left only.
TEST(UtilStrings, GetAndRemoveFirstKeepsACommaAfterBlanksInTheToken) {
  TokenCase cases[] = {
      {"abc , def", "abc ,", "def"},
      {"abc, def", "abc,", "def"},
      {"  abc   def  ", "abc", "def  "},
      {"abc ,, def", "abc ,", ", def"},  // one comma only
      {"abc", "abc", ""},
      {"   ", "", ""},
      {"", "", ""},
      {"\"a b\" c", "\"a", "b\" c"},  // quotes mean nothing here
      {"a\xA0" "b", "a", "b"},        // a high byte separates tokens
  };
  for (const TokenCase& c : cases) {
    std::string line = c.line;
    // The token buffer is pre-filled with 'X' and sized to the line, so a missing terminator would
    // show in the comparison.
    std::string token(line.size() + 1, 'X');
    GetAndRemoveFirst(&token[0], &line[0]);
    EXPECT_STREQ(token.c_str(), c.token) << c.line;
    EXPECT_STREQ(line.c_str(), c.rest) << c.line;
  }
}

// A leading quote makes the token the trimmed text between the quotes, and the line resumes right
// after the closing quote. Without a closing quote the whole trimmed line is taken. Unlike
// GetAndRemoveFirst, both ends of the rest are trimmed here.
TEST(UtilStrings, GetAndRemoveFirstQuotedTakesTheQuotedTextAndTrimsBoth) {
  TokenCase cases[] = {
      {"  \"my file\"  next  ", "my file", "next"},
      {"\" padded \"rest", "padded", "rest"},
      {"\"a b\", c", "a b", ", c"},        // the line continues right after the closing quote
      {"\"unclosed text ", "\"unclosed text", ""},  // no closing quote: the whole line
      {"abc , def ", "abc ,", "def"},
      {"\"\" x", "", "x"},
      {"", "", ""},
  };
  for (const TokenCase& c : cases) {
    std::string line = c.line;
    std::string token(line.size() + 1, 'X');
    GetAndRemoveFirstQuoted(&token[0], &line[0]);
    EXPECT_STREQ(token.c_str(), c.token) << c.line;
    EXPECT_STREQ(line.c_str(), c.rest) << c.line;
  }
}

TEST(UtilStrings, FindcharFindsTheFirstOccurrence) {
  const char* s = "a.b.c";
  EXPECT_EQ(findchar(s, '.'), s + 1);
  EXPECT_EQ(findchar(s, 'a'), s);
  EXPECT_EQ(findchar(s, 'x'), nullptr);
  // Searching for '\0' finds the terminator itself, and a null string gives null.
  EXPECT_EQ(findchar(s, '\0'), s + 5);
  EXPECT_EQ(findchar(nullptr, 'a'), nullptr);
}
