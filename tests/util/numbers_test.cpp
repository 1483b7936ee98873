// Decimal text, grouped thousands, durations, fractions and frame periods.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "util/numbers.h"

// U32toa prints the bits as a signed 32-bit value, so 2147483648u comes out as "-2147483648" and
// 0xFFFFFFFF as "-1". The returned pointer sits on the terminating zero, ready for appending.
TEST(UtilNumbers, U32toaWritesSignedDecimalAndReturnsTheEnd) {
  struct Case {
    uint32_t value;
    const char* text;
  } cases[] = {{0, "0"}, {7, "7"}, {2147483647u, "2147483647"}, {2147483648u, "-2147483648"},
               {0xFFFFFFFFu, "-1"}, {1000000u, "1000000"}};
  for (const Case& c : cases) {
    char out[16];
    // Filling with 'X' first proves that U32toa writes its own terminator.
    std::memset(out, 'X', sizeof out);
    char* end = U32toa(out, c.value);
    EXPECT_STREQ(out, c.text);
    EXPECT_EQ(end, out + std::strlen(c.text));
    EXPECT_EQ(*end, '\0');
  }
}

// The number ends at the first non-digit. A sign must be followed directly by a digit, so "- 5"
// gives 0. "-1" wraps to 0xFFFFFFFF, and "99999999999" saturates at 0xFFFFFFFF.
TEST(UtilNumbers, AtoU32ReadsWhiteSpaceSignAndDigits) {
  struct Case {
    const char* text;
    uint32_t value;
  } cases[] = {
      {"123", 123},        {"  \t42xyz", 42},          {"+9", 9},
      {"-1", 0xFFFFFFFFu}, {"-2147483648", 0x80000000u}, {"4294967295", 0xFFFFFFFFu},
      {"99999999999", 0xFFFFFFFFu},                     {"abc", 0},
      {"", 0},             {"- 5", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(atoU32(c.text), c.value) << c.text;
  EXPECT_EQ(atoU32(nullptr), 0u);
}

// For 2^64-1 the full 20 digits come out in seven groups, so a 32-byte buffer holds the longest
// result.
TEST(UtilNumbers, CommaNumGroupsThreeDigitsFromTheRight) {
  struct Case {
    uint64_t value;
    const char* text;
  } cases[] = {{0, "0"},           {999, "999"},           {1000, "1,000"},
               {1234567, "1,234,567"}, {100000, "100,000"}, {18446744073709551615ull, "18,446,744,073,709,551,615"}};
  for (const Case& c : cases) {
    char out[32];
    EXPECT_EQ(CommaNum(out, c.value), out);
    EXPECT_STREQ(out, c.text);
  }
}

// Under 1000 ms the text is in milliseconds. Under a minute it is whole seconds only, truncated
// (1999 gives "1 second"). From a minute it is minutes and seconds, and from an hour it is hours
// and minutes. A unit is singular only for exactly 1. For 0xFFFFFFFF ms: 4294967 s is 71582 min,
// which is 1193 h and 2 min.
TEST(UtilNumbers, GetElapsedTimeChoosesUnitsAndPlurals) {
  struct Case {
    uint32_t ms;
    const char* text;
  } cases[] = {
      {0, "0 milliseconds"},          {1, "1 millisecond"},
      {999, "999 milliseconds"},      {1000, "1 second"},
      {1999, "1 second"},             {59999, "59 seconds"},
      {60000, "1 minute 0 seconds"},  {61000, "1 minute 1 second"},
      {125000, "2 minutes 5 seconds"}, {3600000, "1 hour 0 minutes"},
      {7260000, "2 hours 1 minute"},  {0xFFFFFFFFu, "1193 hours 2 minutes"},
  };
  for (const Case& c : cases) {
    char out[48];
    EXPECT_EQ(GetElapsedTime(out, c.ms), out);
    EXPECT_STREQ(out, c.text) << c.ms;
  }
}

// A decimal becomes digits over a power of ten, then both parts are reduced. "2.5;1.25" is 25/10
// divided by 125/100, giving 2500/1250 and then 2/1. ".5" is 5/10, giving 1/2. The consumed count
// is the returned pointer minus the text.
TEST(UtilNumbers, AtofrParsesDecimalsAndRatiosInLowestTerms) {
  struct Case {
    const char* text;
    int32_t n, d;
    size_t consumed;
  } cases[] = {
      {"29.97", 2997, 100, 5},
      {"30000;1001", 30000, 1001, 10},
      {"2.5;1.25", 2, 1, 8},
      {"-12", -12, 1, 3},
      {"25", 25, 1, 2},
      {".5", 1, 2, 2},
      {"15.000", 15, 1, 6},
      {"-2.5x", -5, 2, 4},
      {"6;", 6, 1, 1},        // ';' without a digit after it is not read
      {"6;.5", 6, 1, 1},
      {"5;0", 5, 1, 3},       // a zero divisor leaves the denominator at 1
      {"0;7", 0, 7, 3},
      {"x", 0, 1, 0},
      {"", 0, 1, 0},
      {"-", 0, 1, 1},
      {"99999999999", 2147483647, 1, 11},         // saturates, every digit read
      {"1.00000000000000001", 1, 1, 19},           // extra decimals add no precision
      {"2000000000;0.000000001", 2147483647, 1, 22},  // the quotient saturates
      {"776;66.0924491", 970000000, 82615561, 14},     // narrowed to 32 bits, then in lowest terms
  };
  for (const Case& c : cases) {
    // Presetting both outputs to 99 shows that atofr writes n and d even when nothing is read ("x"
    // gives 0/1).
    int32_t n = 99, d = 99;
    const char* end = atofr(c.text, &n, &d);
    EXPECT_EQ(n, c.n) << c.text;
    EXPECT_EQ(d, c.d) << c.text;
    EXPECT_EQ(static_cast<size_t>(end - c.text), c.consumed) << c.text;
  }
}

TEST(UtilNumbers, AtofrKeepsLargeRatiosWithinThirtyTwoBits) {
  int32_t n = 0, d = 0;
  atofr("1.23456789;9.87654321", &n, &d);
  ASSERT_GT(d, 0);
  EXPECT_NEAR(static_cast<double>(n) / d, 1.23456789 / 9.87654321, 1e-8);
  uint32_t a = static_cast<uint32_t>(n), b = static_cast<uint32_t>(d);
  // If a is unchanged after GCDNums, the gcd of n and d was 1.
  GCDNums(&a, &b);
  EXPECT_EQ(a, static_cast<uint32_t>(n)) << "already in lowest terms";
}

// Both values are divided by their gcd, so 48/18 with gcd 6 gives 8/3. A zero on either side
// leaves both values untouched.
TEST(UtilNumbers, GCDNumsReducesOnlyWhenBothAreNonzero) {
  struct Case {
    uint32_t a, b, ra, rb;
  } cases[] = {{2997, 100, 2997, 100}, {30000, 1000, 30, 1}, {0, 100, 0, 100}, {100, 0, 100, 0},
               {0xFFFFFFFFu, 0xFFFFFFFFu, 1, 1}, {48, 18, 8, 3}};
  for (const Case& c : cases) {
    uint32_t a = c.a, b = c.b;
    GCDNums(&a, &b);
    EXPECT_EQ(a, c.ra) << c.a << "/" << c.b;
    EXPECT_EQ(b, c.rb) << c.a << "/" << c.b;
  }
}

// A positive rate r gives 100000/r truncated, so 30 gives 3333. Results are never below 5, so
// 20001 gives 5 rather than 4. From -1 to -1500 a negative value is multiplied by 100 (-40 gives
// 4000). Below -1500 its magnitude is the period itself (-1501 gives 1501). INT32_MIN saturates to
// INT32_MAX.
TEST(UtilNumbers, MakeFrameRateConvertsTheThreeEncodings) {
  struct Case {
    int32_t rate, period;
  } cases[] = {
      {0, 0},         {30, 3333},      {1, 100000},     {100000, 5},     {20001, 5},
      {-40, 4000},    {-1, 100},       {-1500, 150000}, {-1501, 1501},   {-3336, 3336},
      {-2, 200},      {INT32_MIN, INT32_MAX},           {INT32_MAX, 5},
  };
  for (const Case& c : cases) EXPECT_EQ(MakeFrameRate(c.rate), c.period) << c.rate;
}
