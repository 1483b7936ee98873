// VexilPly.exe: program entry, the self-play block, and the handshake with a host window.
#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "player/command_line.h"
#include "player/version.h"
#include "player/win32/player_state.h"

namespace {

// The self-play block: tools that build self-playing programs find "SELFPLAY", check "VEXILOR!" 208
// bytes after its end and write the embedded command line between the two markers. One record so
// the markers stay adjacent; volatile so the zeros are read from the image, not folded at build time.
struct SelfPlayBlock {
  char marker[8];
  char command_line[PLAYER_EMBEDDED_SIZE];
  char end_marker[8];
};

__attribute__((used)) volatile SelfPlayBlock g_self_play = {
    {'S', 'E', 'L', 'F', 'P', 'L', 'A', 'Y'}, {0}, {'V', 'E', 'X', 'I', 'L', 'O', 'R', '!'}};

__attribute__((used)) volatile const char g_version_text[] = "*** Vexilor Version: " PLAYER_VERSION "***";

constexpr UINT kHostQuery = 10019;        // "do you want a player?" sent to a Vexilor host
constexpr LRESULT kHostDeclines = 8995;   // the host's answer when it wants no handshake
constexpr ULONG_PTR kVersionReport = 4660;

std::string embedded_command_line() {
  std::string field(PLAYER_EMBEDDED_SIZE, '\0');
  for (size_t i = 0; i < PLAYER_EMBEDDED_SIZE; ++i) field[i] = g_self_play.command_line[i];
  return field;
}

// String resource 1. One character more than the limit is loaded, so that a text over the limit
// (no "~" within it) is seen and refused by the assembly.
std::string resource_text(HINSTANCE instance) {
  char buffer[PLAYER_RESOURCE_LIMIT + 2] = {};
  int n = LoadStringA(instance, 1, buffer, sizeof buffer);
  return std::string(buffer, n > 0 ? static_cast<size_t>(n) : 0);
}

// Tells the host which player it ran: "VexilPlay - V4.2b  " and the copyright text.
void report_version(HWND host) {
  const std::string text = PLAYER_TITLE " - V" PLAYER_VERSION "  " PLAYER_COPYRIGHT;
  std::vector<char> data(text.size() + 16, '\0');
  std::memcpy(data.data(), text.data(), text.size());
  COPYDATASTRUCT copy = {};
  copy.dwData = kVersionReport;
  copy.cbData = static_cast<DWORD>(data.size());
  copy.lpData = data.data();
  SendMessageA(host, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&copy));
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR command_line, int) {
  PlayerState& g = g_player;
  g.class_cursor = LoadCursor(nullptr, IDC_ARROW);
  g.instance = instance;
  std::string process_command_line = command_line ? command_line : "";
  g.host = reinterpret_cast<HWND>(player_remove_host_switch(&process_command_line));
  if (g.host && !IsWindow(g.host)) g.host = nullptr;  // a stale handle must not own message boxes
  if (g.host) {
    char title[31] = {};
    GetWindowTextA(g.host, title, sizeof title);
    if (std::strncmp(title, "Vexilor for Windows", 19) == 0 &&
        SendMessageA(g.host, kHostQuery, 0, 0) == kHostDeclines) {
      g.host = nullptr;
    }
  }
  player_pump_messages();
  player_play(embedded_command_line(), resource_text(instance), process_command_line);
  if (g.host && IsWindow(g.host)) report_version(g.host);
  return 0;
}
