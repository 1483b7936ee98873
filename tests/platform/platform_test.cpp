// The platform layer: files by name and by handle, the aligned heap, profile keys.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#ifndef _WIN32
#include <unistd.h>
#endif

#include "platform/platform.h"
#include "support/testkit.h"

// The file holds the nine bytes 1 to 9. Reading three leaves the position at 3. Seeking to 7
// leaves only bytes 8 and 9, so the 16-byte read returns 2 and buf[1] is 9. The last read returns
// 0 at the end of the file.
TEST(PlatformFiles, ReadSeekSizeAndHandlePosition) {
  testkit::ScratchDir dir;
  std::string name = dir.path("data.bin");
  ASSERT_TRUE(testkit::write_file(name, {1, 2, 3, 4, 5, 6, 7, 8, 9}));
  PlatFile f = plat_file_open_read(name.c_str());
  ASSERT_NE(f, PLAT_INVALID_FILE);
  EXPECT_EQ(plat_file_size(f), 9);
  uint8_t buf[16] = {};
  EXPECT_EQ(plat_file_read(f, buf, 3), 3u);
  EXPECT_EQ(buf[2], 3);
  EXPECT_EQ(plat_file_tell(f), 3);
  // The seek returns the new position counted from the start of the file.
  EXPECT_EQ(plat_file_seek(f, 7, PLAT_SEEK_SET), 7);
  EXPECT_EQ(plat_file_read(f, buf, 16), 2u);  // short read at the end
  EXPECT_EQ(buf[1], 9);
  EXPECT_EQ(plat_file_read(f, buf, 16), 0u);
  plat_file_close(f);
}

TEST(PlatformFiles, MissingFilesAndDirectoriesDoNotOpen) {
  testkit::ScratchDir dir;
  EXPECT_EQ(plat_file_open_read(dir.path("absent").c_str()), PLAT_INVALID_FILE);
  // A null name gives the invalid handle, and a read on the invalid handle returns zero bytes even
  // with a null buffer.
  EXPECT_EQ(plat_file_open_read(nullptr), PLAT_INVALID_FILE);
  EXPECT_EQ(plat_file_read(PLAT_INVALID_FILE, nullptr, 4), 0u);
}

TEST(PlatformFiles, CreateWriteAndDelete) {
  testkit::ScratchDir dir;
  std::string name = dir.path("out.bin");
  PlatFile f = plat_file_create(name.c_str());
  ASSERT_NE(f, PLAT_INVALID_FILE);
  EXPECT_EQ(plat_file_write(f, "abcdef", 6), 6u);
  // The contents are checked after the close through testkit::read_file, so the check does not
  // depend on this layer's read path.
  EXPECT_TRUE(plat_file_flush(f));
  plat_file_close(f);
  EXPECT_EQ(testkit::read_file(name), (std::vector<uint8_t>{'a', 'b', 'c', 'd', 'e', 'f'}));
  EXPECT_TRUE(plat_file_delete(name.c_str()));
  // Once the file is deleted, opening it by name fails.
  EXPECT_EQ(plat_file_open_read(name.c_str()), PLAT_INVALID_FILE);
}

// The same file under other spellings and links is the same; equal contents or a missing name are not.
TEST(PlatformFiles, SameFileByIdentityNotByName) {
  testkit::ScratchDir dir;
  const std::string a = dir.path("a.bin"), b = dir.path("b.bin");
  ASSERT_TRUE(testkit::write_file(a, {1, 2, 3}));
  ASSERT_TRUE(testkit::write_file(b, {1, 2, 3}));
  // The same file reached through a "." directory component, so the two names are spelled
  // differently.
  const std::string a_again = dir.path(".") + "/a.bin";
  EXPECT_TRUE(plat_file_same(a.c_str(), a.c_str()));
  EXPECT_TRUE(plat_file_same(a.c_str(), a_again.c_str()));
  EXPECT_FALSE(plat_file_same(a.c_str(), b.c_str()));
  EXPECT_FALSE(plat_file_same(a.c_str(), dir.path("missing").c_str()));
  // Two identical spellings of a name that does not exist are still not the same file.
  EXPECT_FALSE(plat_file_same(dir.path("missing").c_str(), dir.path("missing").c_str()));
  EXPECT_FALSE(plat_file_same(nullptr, a.c_str()));
#ifndef _WIN32
  const std::string link_name = dir.path("link.bin");
  // A hard link gives the file a second name. link() is POSIX, so this part is compiled only
  // outside Windows.
  ASSERT_EQ(link(a.c_str(), link_name.c_str()), 0);
  EXPECT_TRUE(plat_file_same(a.c_str(), link_name.c_str()));
#endif
}

TEST(PlatformHeap, BlocksAreAlignedTo32Bytes) {
  void* blocks[64];
  for (int i = 0; i < 64; ++i) {
    // The sizes run 1, 38, 75 and so on up to 2332, so alignment is checked across many request
    // sizes.
    blocks[i] = plat_heap_alloc(1 + i * 37);
    ASSERT_NE(blocks[i], nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(blocks[i]) % 32, 0u);
    // Every requested byte is written, so each block must really provide the size it was asked
    // for.
    memset(blocks[i], 0xAB, 1 + i * 37);
  }
  for (void* b : blocks) plat_heap_free(b);
  // Freeing null is expected to do nothing.
  plat_heap_free(nullptr);
}

#if !defined(_WIN32)
TEST(PlatformProfile, ReadsSectionsAndKeysFromTheProfileFile) {
  testkit::ScratchDir dir;
  std::string ini = dir.path("win.ini");
  // The key is stored as " debug = 1 " and read back as "Debug", so key case and surrounding
  // blanks must not matter. Debug=5 sits in another section and must not be picked up.
  const char* text = "[Other]\nDebug=5\n[Vexilor]\n debug = 1 \n[ZLT Video Tools]\nVexilQuickPlay=/L2 /S\n";
  ASSERT_TRUE(testkit::write_file(ini, std::vector<uint8_t>(text, text + strlen(text))));
  setenv("VEXIL_PROFILE", ini.c_str(), 1);
  EXPECT_EQ(plat_profile_int("Vexilor", "Debug", 0), 1);
  EXPECT_EQ(plat_profile_int("Vexilor", "Missing", 42), 42);
  char buf[8];
  // The result is the number of characters copied without the terminator: "/L2 /S" is 6, which
  // fits in 8.
  EXPECT_EQ(plat_profile_string("ZLT Video Tools", "VexilQuickPlay", "", buf, sizeof buf), 6u);
  EXPECT_STREQ(buf, "/L2 /S");
  // With a size of 4, only 3 characters fit before the terminator.
  EXPECT_EQ(plat_profile_string("ZLT Video Tools", "VexilQuickPlay", "", buf, 4), 3u);  // truncated
  EXPECT_STREQ(buf, "/L2");
  unsetenv("VEXIL_PROFILE");
  // Once the variable is unset, both lookups fall back to their defaults. "dflt" is 4 characters.
  EXPECT_EQ(plat_profile_int("Vexilor", "Debug", 0), 0);
  EXPECT_EQ(plat_profile_string("ZLT Video Tools", "VexilQuickPlay", "dflt", buf, sizeof buf), 4u);
}
#endif
