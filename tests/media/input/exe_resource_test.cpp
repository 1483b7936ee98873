// The string-block walk that finds a movie's offset inside a program.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "media/input/exe_resource.h"
#include "support/testkit.h"

namespace {

// A string block of 16 entries from the given texts (missing ones empty).
std::vector<uint8_t> block(const std::vector<std::u16string>& texts) {
  std::vector<uint8_t> out;
  for (size_t i = 0; i < 16; ++i) {
    std::u16string t = i < texts.size() ? texts[i] : u"";
    testkit::put_u16(&out, static_cast<uint32_t>(t.size()));
    for (char16_t c : t) testkit::put_u16(&out, c);
  }
  return out;
}

TEST(ExeResource, FindsTheFirstColonWithDigits) {
  struct Case {
    std::vector<std::u16string> texts;
    bool found;
    uint64_t offset;
  } cases[] = {
      {{u"", u":123456 /L"}, true, 123456},
      {{u"a: b", u"x:9y"}, true, 9},
      {{u"~~~~", u"::42"}, true, 42},
      {{u"no colon", u"12:"}, false, 0},
      {{u":99999999999999999999999"}, true, UINT64_MAX},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> b = block(c.texts);
    uint64_t offset = 0;
    EXPECT_EQ(c.found, exe_string_block_offset(b.data(), b.size(), &offset));
    if (c.found) {
      EXPECT_EQ(c.offset, offset);
    }
  }
}

TEST(ExeResource, DamagedBlocksAreRefusedWithoutReadingPastThem) {
  std::vector<uint8_t> b = block({u"", u":77"});
  uint64_t offset = 0;
  // Cut anywhere before the entry with the offset ends: refused; the walk never reads past the size.
  for (size_t n = 0; n < 10; ++n) {
    std::vector<uint8_t> cut(b.begin(), b.begin() + n);
    EXPECT_FALSE(exe_string_block_offset(cut.data(), cut.size(), &offset)) << n;
  }
  // A count larger than the rest of the block.
  std::vector<uint8_t> huge = {0xff, 0x7f, ':', 0, '1', 0};
  EXPECT_FALSE(exe_string_block_offset(huge.data(), huge.size(), &offset));
}

TEST(ExeResource, ProgramNames) {
  EXPECT_TRUE(exe_is_program_name("a.exe"));
  EXPECT_TRUE(exe_is_program_name("C:\\x\\SAVER.SCR"));
  EXPECT_FALSE(exe_is_program_name("a.exe.vxl"));
  EXPECT_FALSE(exe_is_program_name("exe"));
  EXPECT_FALSE(exe_is_program_name(nullptr));
}

}  // namespace
