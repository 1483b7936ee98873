// The string side of the file names: extensions, backslashes, the path split and temporary names.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "util/filenames.h"

// The dot found is the last one after the last backslash or drive colon: "a.b.c" gives index 3 and
// "C:.x" index 2, while a dot before a separator, as in dir.x\name, gives none.
TEST(UtilFileNames, HasExtensionStopsAtDriveAndDirectorySeparators) {
  struct Case {
    const char* name;
    int dot;  // index of the dot found, -1 for none
  } cases[] = {
      {"name.txt", 4}, {"dir.x\\name", -1}, {"C:name", -1}, {"a.b.c", 3},
      {"C:.x", 2},     {"dir\\.hidden", 4}, {"", -1},       {"trailing.", 8},
  };
  for (const auto& c : cases) {
    const char* found = HasExtension(c.name);
    if (c.dot < 0) EXPECT_EQ(found, nullptr) << c.name;
    else EXPECT_EQ(found, c.name + c.dot) << c.name;
  }
  EXPECT_EQ(HasExtension(nullptr), nullptr);
}

// Spaces are trimmed at both ends, and a backslash is added unless the path already ends with one
// or with a drive colon; an empty or all-space path stays empty.
TEST(UtilFileNames, AddBackslashTrimsAndEndsWithASeparator) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {{"C:\\dir", "C:\\dir\\"}, {"C:\\dir\\", "C:\\dir\\"}, {"C:", "C:"},
               {"  dir  ", "dir\\"},     {"", ""},                   {"   ", ""}};
  for (const auto& c : cases) {
    char path[UTIL_PATH_SIZE];
    std::strcpy(path, c.in);
    AddBackslash(path);
    EXPECT_STREQ(path, c.out) << c.in;
  }
}

// Slash and backslash both end the directory, a UNC prefix stays in the directory, the last dot
// starts the extension, and a trailing dot is an extension of its own.
TEST(UtilFileNames, SplitPathGivesDriveDirectoryNameAndExtension) {
  struct Case {
    const char* path;
    const char* drive;
    const char* dir;
    const char* name;
    const char* ext;
  } cases[] = {
      {"C:\\dir\\sub\\file.txt", "C:", "\\dir\\sub\\", "file", ".txt"},
      {"C:\\dir\\*.*", "C:", "\\dir\\", "*", ".*"},
      {"file", "", "", "file", ""},
      {"a.b.c", "", "", "a.b", ".c"},
      {"C:", "C:", "", "", ""},
      {"dir.x\\name", "", "dir.x\\", "name", ""},
      {"\\\\server\\share\\f.v", "", "\\\\server\\share\\", "f", ".v"},
      {"d/e\\f.", "", "d/e\\", "f", "."},
      {"", "", "", "", ""},
  };
  for (const auto& c : cases) {
    char drive[8], dir[64], name[64], ext[64];
    util_split_path(c.path, drive, dir, name, ext, 64);
    EXPECT_STREQ(drive, c.drive) << c.path;
    EXPECT_STREQ(dir, c.dir) << c.path;
    EXPECT_STREQ(name, c.name) << c.path;
    EXPECT_STREQ(ext, c.ext) << c.path;
  }
}

TEST(UtilFileNames, SplitPathCutsPiecesToTheirBuffers) {
  char drive[4], dir[4], name[4], ext[4];
  util_split_path("C:\\longdir\\longname.longext", drive, dir, name, ext, 4);
  EXPECT_STREQ(drive, "C:");
  EXPECT_STREQ(dir, "\\lo");
  EXPECT_STREQ(name, "lon");
  EXPECT_STREQ(ext, ".lo");
}

// As the cases show, the eight name letters spell the number one hex digit each, lowest first, as
// 'A' plus the digit, and the prefix overwrites their start: 0x4321 gives BCDEAAAA, whose first
// two letters become ZT. A dot and three letters follow, the dot overwriting a ninth prefix
// character, and a null directory or prefix counts as empty.
TEST(UtilFileNames, GetTempNameSpellsTheNumberUnderThePrefix) {
  struct Case {
    const char* dir;
    const char* prefix;
    uint32_t number;
    const char* out;
  } cases[] = {
      {"C:\\T\\", "ZT", 0x4321, "C:\\T\\ZTDEAAAA.AAA"},
      {"", "", 0, "AAAAAAAA.AAA"},
      {"", "", 0xFEDCBA98u, "IJKLMNOP.AAA"},
      {"d\\", "PREFIX12", 0xFFFFFFFFu, "d\\PREFIX12.AAA"},
      {"", "TOOLONGPREFIX", 1, "TOOLONGP.EFI"},  // beyond 8 characters the dot and cut still apply
      {nullptr, nullptr, 1, "BAAAAAAA.AAA"},
  };
  for (const auto& c : cases) {
    char out[64];
    // Filling with 'X' first makes a missing terminator or a short write show up in the compared
    // string.
    std::memset(out, 'X', sizeof out);
    EXPECT_EQ(GetTempName(out, c.dir, c.prefix, c.number), out);
    EXPECT_STREQ(out, c.out);
  }
}
