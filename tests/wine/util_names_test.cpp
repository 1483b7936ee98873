// The file-name functions on Windows paths: expansion, directory tests with their current-directory
// bookkeeping, path pieces, drive letters, and the copy-data message.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "util/filenames.h"
#include "util/user_checks.h"

namespace {

// GetCurrentDirectoryA returns the length without the terminator, so the string holds exactly the
// path; tests compare it with saved_ to see that a call put the current directory back.
std::string current_dir() {
  char buffer[MAX_PATH];
  DWORD n = GetCurrentDirectoryA(sizeof buffer, buffer);
  return std::string(buffer, n);
}

// A fresh directory under the temporary directory, with one file in it; removed at the end.
class NamesTest : public ::testing::Test {
 protected:
  // The directory name carries the process id so that separate test processes each get their own
  // directory; the current directory is saved last so that TearDown can restore it.
  void SetUp() override {
    char temp[MAX_PATH];
    GetTempPathA(sizeof temp, temp);
    // Long names expand to the same spelling as GetFullPathName gives back.
    char full[MAX_PATH];
    GetLongPathNameA(temp, full, sizeof full);
    dir_ = std::string(full) + "vx_names_" + std::to_string(GetCurrentProcessId());
    CreateDirectoryA(dir_.c_str(), nullptr);
    file_ = dir_ + "\\movie.vxl";
    // CREATE_ALWAYS leaves an empty movie.vxl even if an older run left one behind; only its
    // existence as a file matters to the tests.
    HANDLE h = CreateFileA(file_.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    CloseHandle(h);
    saved_ = current_dir();
  }
  void TearDown() override {
    // The current directory is restored first because several tests make dir_ current, and the
    // file is deleted before the directory because RemoveDirectoryA only removes an empty
    // directory.
    SetCurrentDirectoryA(saved_.c_str());
    DeleteFileA(file_.c_str());
    RemoveDirectoryA(dir_.c_str());
  }
  std::string dir_, file_, saved_;
};

}  // namespace

// Each case is resolved against dir_ as the current directory: "movie.vxl" gains the directory,
// ".\a\..\movie.vxl" collapses to the same name, "sub/x.flc" has its slash turned into a
// backslash, and a drive root such as "C:\" stays as it is.
TEST_F(NamesTest, ExpandFileNameMakesRelativeNamesAbsolute) {
  ASSERT_TRUE(SetCurrentDirectoryA(dir_.c_str()));
  struct Case {
    std::string in, out;
  } cases[] = {
      {"movie.vxl", dir_ + "\\movie.vxl"},
      {".\\a\\..\\movie.vxl", dir_ + "\\movie.vxl"},
      {"sub/x.flc", dir_ + "\\sub\\x.flc"},
      {dir_.substr(0, 2) + "\\", dir_.substr(0, 2) + "\\"},
  };
  for (const auto& c : cases) {
    char name[UTIL_PATH_SIZE];
    std::strcpy(name, c.in.c_str());
    ExpandFileName(name);
    EXPECT_STREQ(name, c.out.c_str()) << c.in;
  }
  // A result that would not fit the path size leaves the name alone.
  std::string deep(240, 'd');
  char name[UTIL_PATH_SIZE];
  std::strcpy(name, deep.c_str());
  ExpandFileName(name);
  EXPECT_STREQ(name, deep.c_str());
}

// Blanks around the path and a trailing backslash are trimmed, except on a drive root, which keeps
// its backslash; a file or a missing path gives 0 and keeps its spelling; after every call the
// current directory must be saved_ again.
TEST_F(NamesTest, IsDirectoryCanonicalisesThePathAndRestoresTheCurrentDirectory) {
  std::string drive = dir_.substr(0, 2);
  struct Case {
    std::string in, out;
    uint8_t result;
  } cases[] = {
      {"  " + dir_ + "\\  ", dir_, 1},
      {dir_, dir_, 1},
      {drive + "\\", drive + "\\", 1},
      {file_, file_, 0},
      {dir_ + "\\missing", dir_ + "\\missing", 0},
  };
  for (const auto& c : cases) {
    char path[UTIL_PATH_SIZE];
    std::strcpy(path, c.in.c_str());
    EXPECT_EQ(IsDirectory(path, 0), c.result) << c.in;
    EXPECT_STREQ(path, c.out.c_str()) << c.in;
    EXPECT_EQ(current_dir(), saved_) << c.in;
  }
}

// With the second argument 1, a directory that passes the test stays current; TearDown restores
// saved_ afterwards.
TEST_F(NamesTest, IsDirectoryWithStayLeavesTheDirectoryCurrent) {
  char path[UTIL_PATH_SIZE];
  std::strcpy(path, dir_.c_str());
  EXPECT_EQ(IsDirectory(path, 1), 1);
  EXPECT_EQ(current_dir(), dir_);
  std::strcpy(path, file_.c_str());
  EXPECT_EQ(IsDirectory(path, 1), 0);
  EXPECT_EQ(current_dir(), dir_);  // a failed test changes nothing
}

// The four flags pick drive, folder, name and extension; for example only the name flag on file_
// gives "movie", and the folder piece keeps its leading and trailing backslashes.
TEST_F(NamesTest, GetFilePiecesGivesTheAskedPieces) {
  std::string drive = dir_.substr(0, 2);
  std::string folder = dir_.substr(2) + "\\";
  struct Case {
    std::string in;
    uint8_t d, p, n, e;
    std::string out;
  } cases[] = {
      {file_, 1, 1, 1, 1, file_},
      {file_, 1, 0, 0, 0, drive},
      {file_, 0, 1, 0, 0, folder},
      {file_, 0, 0, 1, 0, "movie"},
      {file_, 0, 0, 0, 1, ".vxl"},
      {file_, 1, 1, 1, 0, dir_ + "\\movie"},
      {dir_, 1, 1, 1, 1, dir_ + "\\"},  // a directory: no name or extension
      {"", 1, 1, 1, 1, ""},
  };
  for (const auto& c : cases) {
    char path[UTIL_PATH_SIZE];
    std::strcpy(path, c.in.c_str());
    GetFilePieces(path, c.d, c.p, c.n, c.e);
    EXPECT_STREQ(path, c.out.c_str()) << c.in << " " << int(c.d) << int(c.p) << int(c.n) << int(c.e);
    EXPECT_EQ(current_dir(), saved_);
  }
}

// A relative name takes the drive of the current directory, and a lower-case "c:" comes back as
// 'C'.
TEST_F(NamesTest, GetDriveGivesTheUpperCaseDriveLetter) {
  ASSERT_TRUE(SetCurrentDirectoryA(dir_.c_str()));
  char path[UTIL_PATH_SIZE] = "movie.vxl";
  EXPECT_EQ(GetDrive(path), toupper(static_cast<unsigned char>(dir_[0])));
  std::strcpy(path, "c:\\x");
  EXPECT_EQ(GetDrive(path), 'C');
}

namespace {

struct Received {
  WPARAM wparam = 0;
  ULONG_PTR identifier = 0;
  std::string data;
};

// The window's user data points at a Received; the handler copies cbData bytes, which need no
// terminator, and returns 4321 so the test can see that CopyData hands back the receiver's answer.
LRESULT CALLBACK receiver_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_COPYDATA) {
    auto* received = reinterpret_cast<Received*>(GetWindowLongPtrA(window, GWLP_USERDATA));
    auto* record = reinterpret_cast<COPYDATASTRUCT*>(lparam);
    received->wparam = wparam;
    received->identifier = record->dwData;
    received->data.assign(static_cast<const char*>(record->lpData), record->cbData);
    return 4321;
  }
  return DefWindowProcA(window, message, wparam, lparam);
}

}  // namespace

TEST(UtilCopyData, SendsTheRecordAndReturnsTheAnswer) {
  WNDCLASSA wc = {};
  wc.lpfnWndProc = receiver_proc;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.lpszClassName = "VxCopyDataReceiver";
  RegisterClassA(&wc);
  // HWND_MESSAGE makes a message-only window that is never shown but still receives sent messages.
  HWND window = CreateWindowA(wc.lpszClassName, "", 0, 0, 0, 10, 10, HWND_MESSAGE, nullptr,
                              wc.hInstance, nullptr);
  ASSERT_NE(window, nullptr);
  Received received;
  SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&received));
  const char text[] = "version 1.0";
  // sizeof text - 1 leaves out the terminator; 77 should arrive as wparam and 0x1234 as dwData.
  EXPECT_EQ(CopyData(window, 77, 0x1234, sizeof text - 1, text), 4321);
  EXPECT_EQ(received.wparam, 77u);
  EXPECT_EQ(received.identifier, 0x1234u);
  EXPECT_EQ(received.data, "version 1.0");
  DestroyWindow(window);
}
