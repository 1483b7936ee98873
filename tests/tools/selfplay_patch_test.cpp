// The self-play patcher: finding the block, writing and bounding the text, the file subcommand.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "support/testkit.h"
#include "tools/vexil/selfplay_patch.h"

namespace {

// An image of `before` filler bytes, a block whose field holds `field_fill`, and `after` filler bytes.
std::vector<uint8_t> image_with_block(size_t before, size_t after, uint8_t field_fill = 0) {
  // The block starts at offset `before`: an 8-byte head marker, a SELFPLAY_FIELD_SIZE field, then
  // an 8-byte tail marker, so the field always starts at before + 8.
  std::vector<uint8_t> b(before, 0xCC);
  const std::string head = "SELFPLAY", tail = "VEXILOR!";
  b.insert(b.end(), head.begin(), head.end());
  b.insert(b.end(), SELFPLAY_FIELD_SIZE, field_fill);
  b.insert(b.end(), tail.begin(), tail.end());
  b.insert(b.end(), after, 0xDD);
  return b;
}

std::string field_of(const std::vector<uint8_t>& b, size_t block_at) {
  // The explicit length keeps the field's zero bytes in the string, so comparisons see the whole
  // field and not just the text up to its first NUL.
  return std::string(reinterpret_cast<const char*>(&b[block_at + 8]), SELFPLAY_FIELD_SIZE);
}

TEST(SelfPlayPatch, WritesTerminatedTextAndZeroFillsTheField) {
  // The block sits at the very start, one byte in, and far into the image.
  for (size_t before : {size_t(0), size_t(1), size_t(4093)}) {
    for (size_t after : {size_t(0), size_t(7)}) {
      std::vector<uint8_t> image = image_with_block(before, after, 'z');  // stale earlier text
      std::vector<uint8_t> original = image;
      std::string error;
      ASSERT_TRUE(selfplay_patch_image(&image, ":4096 /L", &error)) << error;
      // ":4096 /L" is 8 characters, so every later field byte must be zero, with none of the 'z'
      // fill left.
      std::string expected = ":4096 /L" + std::string(SELFPLAY_FIELD_SIZE - 8, '\0');
      EXPECT_EQ(field_of(image, before), expected);
      // Nothing outside the field changed.
      for (size_t i = 0; i < image.size(); ++i) {
        // Only the bytes from before + 8 up to the end of the field may change.
        if (i < before + 8 || i >= before + 8 + SELFPLAY_FIELD_SIZE) {
          ASSERT_EQ(image[i], original[i]) << i;
        }
      }
    }
  }
}

TEST(SelfPlayPatch, RefusesTextThatDoesNotFitWithItsTerminator) {
  struct Case {
    size_t length;
    bool ok;
  } cases[] = {{0, true}, {207, true}, {208, false}, {5000, false}};
  for (const Case& c : cases) {
    std::vector<uint8_t> image = image_with_block(16, 16);
    std::vector<uint8_t> original = image;
    std::string error;
    EXPECT_EQ(selfplay_patch_image(&image, std::string(c.length, 'a'), &error), c.ok) << c.length;
    if (!c.ok) {
      EXPECT_EQ(image, original) << c.length;
      EXPECT_FALSE(error.empty());
    } else {
      // The byte right after the accepted text is its terminator, at block offset 16, plus 8 for
      // the head, plus the text length.
      EXPECT_EQ(image[16 + 8 + c.length], 0) << c.length;
    }
  }
}

TEST(SelfPlayPatch, NeedsExactlyOneCompleteBlock) {
  std::string error;
  std::vector<uint8_t> none(1000, 0);
  EXPECT_FALSE(selfplay_patch_image(&none, "x", &error));

  // Head marker without the tail marker 208 bytes later.
  std::vector<uint8_t> broken = image_with_block(10, 10);
  // This overwrites the first byte of the tail marker, so the head is found but its block is not
  // complete.
  broken[10 + 8 + SELFPLAY_FIELD_SIZE] = 'X';
  EXPECT_FALSE(selfplay_patch_image(&broken, "x", &error));

  // Cut short: the tail marker is missing its last byte.
  std::vector<uint8_t> short_image = image_with_block(3, 0);
  // With `after` at 0, dropping the last byte cuts the tail marker itself.
  short_image.pop_back();
  EXPECT_FALSE(selfplay_patch_image(&short_image, "x", &error));

  std::vector<uint8_t> two = image_with_block(5, 5);
  std::vector<uint8_t> second = image_with_block(0, 0);
  two.insert(two.end(), second.begin(), second.end());
  std::vector<uint8_t> before = two;
  // With two complete blocks the patcher refuses, and the image must stay byte for byte the same.
  EXPECT_FALSE(selfplay_patch_image(&two, "x", &error));
  EXPECT_EQ(two, before);

  // A stray "SELFPLAY" elsewhere does not confuse the search.
  std::vector<uint8_t> stray = image_with_block(40, 40);
  // The stray head at offset 4 lies in the filler with no tail behind it, so only the real block
  // at 40 qualifies.
  std::memcpy(stray.data() + 4, "SELFPLAY", 8);
  EXPECT_TRUE(selfplay_patch_image(&stray, "x", &error)) << error;
  EXPECT_EQ(stray[40 + 8], 'x');
}

TEST(SelfPlayPatch, SubcommandPatchesACopy) {
  testkit::ScratchDir dir;
  std::string in = dir.path("in.exe"), out = dir.path("out.exe");
  std::vector<uint8_t> image = image_with_block(100, 100);
  ASSERT_TRUE(testkit::write_file(in, image));

  std::string text = "/Q nosuchfile";
  std::vector<std::string> args = {"patch-selfplay", in, out, text};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(&a[0]);
  EXPECT_EQ(vexil_cmd_patch_selfplay(static_cast<int>(argv.size()), argv.data()), 0);
  std::vector<uint8_t> patched = testkit::read_file(out);
  ASSERT_EQ(patched.size(), image.size());
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&patched[108])), text);
  EXPECT_EQ(testkit::read_file(in), image);  // the input is left alone

  // After a string in args is reassigned its buffer may move, so argv is rebuilt from fresh
  // pointers.
  args[3] = std::string(208, 'L');
  argv.clear();
  for (std::string& a : args) argv.push_back(&a[0]);
  EXPECT_EQ(vexil_cmd_patch_selfplay(static_cast<int>(argv.size()), argv.data()), 1);
  // An argc of 2 passes only the subcommand name and the input, which is a usage error (exit 2),
  // unlike the text that is too long (exit 1).
  EXPECT_EQ(vexil_cmd_patch_selfplay(2, argv.data()), 2);

  std::string error;
  EXPECT_FALSE(selfplay_patch_file(dir.path("absent.exe"), out, "x", &error));
  EXPECT_FALSE(error.empty());
}

}  // namespace
