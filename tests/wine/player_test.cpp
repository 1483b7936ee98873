// VexilPly.exe as a process: its message boxes for bad switches, empty lists and unopenable files.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "player/command_line.h"
#include "support/testkit.h"
#include "tools/vexil/selfplay_patch.h"
#include "tools/winbox/msgbox_win32.h"
#include "wine/player_process.h"

namespace {

using wine_test::player_exe;

// What the player showed: the first message box's caption and text, and how the process ended.
struct BoxResult {
  bool box_seen = false;
  std::string caption;
  std::string text;
  bool exited = false;
  DWORD exit_code = 0;
};

// Starts exe with args in directory dir, waits for its message box, reads and dismisses it with OK,
// then waits for the process to end. Never waits longer than the timeouts; a hung player is killed.
BoxResult run_until_box(const std::string& exe, const std::string& args, const std::string& dir) {
  BoxResult result;
  std::string command_line = "\"" + exe + "\"" + (args.empty() ? "" : " " + args);
  std::vector<char> buffer(command_line.begin(), command_line.end());
  buffer.push_back('\0');
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process = {};
  if (!CreateProcessA(exe.c_str(), buffer.data(), nullptr, nullptr, FALSE, 0, nullptr,
                      dir.empty() ? nullptr : dir.c_str(), &startup, &process)) {
    ADD_FAILURE() << "cannot start " << exe << ": error " << GetLastError();
    return result;
  }
  if (HWND box = msgbox_wait(process.dwProcessId, process.hProcess, 60000)) {
    result.box_seen = true;
    msgbox_read(box, &result.caption, &result.text);
    msgbox_answer(box, IDOK);
  }
  if (WaitForSingleObject(process.hProcess, 30000) == WAIT_OBJECT_0) {
    result.exited = true;
    GetExitCodeProcess(process.hProcess, &result.exit_code);
  } else {
    TerminateProcess(process.hProcess, 99);
    WaitForSingleObject(process.hProcess, 5000);
  }
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return result;
}

struct BoxCase {
  const char* embedded;  // written into a copy of the player; null runs the player as built
  std::string args;
  const char* caption;   // null: the usage caption
  std::string text;
};

TEST(PlayerProcess, ShowsTheRightMessageBoxAndExits) {
  const std::string two_spaces = player_syntax_text();
  const std::string one_space = two_spaces.substr(1);
  const BoxCase cases[] = {
      {nullptr, "movie /Y", nullptr, two_spaces},        // a switch left over
      {nullptr, "", nullptr, one_space},                 // no file names
      {nullptr, "/#0 /# /P", nullptr, one_space},        // host switches are removed first
      {"/Q nosuchfile", "", "VexilPlay", " Error opening file: nosuchfile.Vxl."},
      {":4096 /L", "/-L", "VexilPlay", " Error opening file: :4096."},
      {nullptr, "\"no such dir\\clip\" , b.vxl", "VexilPlay", " Error opening file: no such dir\\clip.Vxl."},
      {nullptr, "missing.dat|1024", "VexilPlay", " Error opening file: missing.dat."},
      {nullptr, std::string(300, 'n'), "VexilPlay",
       " Error opening file: " + std::string(300, 'n') + ".Vxl."},  // refused, not cut short
  };
  testkit::ScratchDir dir;
  const std::vector<uint8_t> original = testkit::read_file(player_exe());
  ASSERT_FALSE(original.empty()) << player_exe();
  int copies = 0;
  for (const BoxCase& c : cases) {
    std::string exe = player_exe();
    if (c.embedded) {
      std::vector<uint8_t> image = original;
      std::string error;
      ASSERT_TRUE(selfplay_patch_image(&image, c.embedded, &error)) << error;
      exe = dir.path("selfplay" + std::to_string(copies++) + ".exe");
      ASSERT_TRUE(testkit::write_file(exe, image));
    }
    SCOPED_TRACE(std::string("embedded \"") + (c.embedded ? c.embedded : "") + "\", arguments \"" + c.args + "\"");
    BoxResult r = run_until_box(exe, c.args, dir.path(""));
    ASSERT_TRUE(r.box_seen);
    EXPECT_EQ(r.caption, c.caption ? c.caption : player_usage_caption());
    EXPECT_EQ(r.text, c.text);
    EXPECT_TRUE(r.exited);
    EXPECT_EQ(r.exit_code, 0u);
  }
}

}  // namespace
