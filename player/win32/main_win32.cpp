// VexilPly.exe: program entry, the host-window handshake, the self-play block, and opening the files.
#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "player/command_line.h"
#include "runtime/vexil.h"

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

__attribute__((used)) volatile const char g_version_text[] = "*** Vexilor Version: 4.2b***";

const char kTitle[] = "VexilPlay";
const char kCopyright[] = "Copyright (c) 2026 The Vexilor developers";
constexpr UINT kHostQuery = 10019;        // "do you want a player?" sent to a Vexilor host
constexpr LRESULT kHostDeclines = 8995;   // the host's answer when it wants no handshake
constexpr ULONG_PTR kVersionReport = 4660;

HWND g_host = nullptr;

// Owner of every message box: the player window once it exists (not yet), else the host window.
HWND box_owner() { return g_host; }

void show_usage(void*, const char* caption, const char* text) {
  MessageBoxA(box_owner(), text, caption, MB_OK);
}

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

// The path of this program, or empty when it does not fit a name buffer.
std::string own_path() {
  char buffer[MAX_PATH + 1] = {};
  DWORD n = GetModuleFileNameA(nullptr, buffer, MAX_PATH + 1);
  if (n == 0 || n > PLAYER_NAME_LIMIT) return std::string();
  return std::string(buffer, n);
}

void pump_messages() {
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) continue;  // no player window yet to forget
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
}

// A movie with the file the player opened for it (offset forms only).
struct OpenedMovie {
  VexilMovie* movie = nullptr;
  PlatFile file = PLAT_INVALID_FILE;
  OpenedMovie() = default;
  OpenedMovie(const OpenedMovie&) = delete;
  OpenedMovie& operator=(const OpenedMovie&) = delete;
  ~OpenedMovie() {
    if (movie) VexilClose(movie);
    if (file != PLAT_INVALID_FILE) plat_file_close(file);
  }
};

bool open_movie(const PlayerFileName& name, const PlayerOptions& options, OpenedMovie* out) {
  uint32_t extra = static_cast<uint32_t>(options.extra_buffer);
  switch (name.kind) {
    case PLAYER_NAME_PATH:
      out->movie = VexilOpen(name.path.c_str(), options.open_flags, extra);
      break;
    case PLAYER_NAME_OWN_CLIP:
    case PLAYER_NAME_PATH_OFFSET: {
      std::string path = name.kind == PLAYER_NAME_OWN_CLIP ? own_path() : name.path;
      if (path.empty()) return false;
      out->file = plat_file_open_read(path.c_str());
      if (out->file == PLAT_INVALID_FILE) return false;
      if (plat_file_seek(out->file, name.offset, PLAT_SEEK_SET) != name.offset) return false;
      out->movie = VexilOpen(reinterpret_cast<const void*>(out->file), options.open_flags | VEXIL_FROM_HANDLE,
                             extra);
      break;
    }
    case PLAYER_NAME_TOO_LONG:
      return false;
  }
  return out->movie != nullptr;
}

// The playback routine: builds the options and file list, then opens each file in turn.
void play(HINSTANCE instance, const std::string& process_command_line) {
  PlayerSystem system;
  system.show_usage = show_usage;
  PlayerOptions options;
  options.host_window = reinterpret_cast<intptr_t>(g_host);
  std::string embedded = embedded_command_line();
  std::string list;
  if (!player_setup(embedded.data(), embedded.size(), resource_text(instance), process_command_line, system,
                    &options, &list)) {
    return;
  }
  std::string name;
  while (player_next_file_name(&list, &name)) {
    PlayerFileName file = player_interpret_name(name);
    OpenedMovie opened;
    if (!open_movie(file, options, &opened)) {
      MessageBoxA(box_owner(), player_open_error_text(file.shown).c_str(), kTitle, MB_OK | MB_ICONERROR);
      return;  // the rest of the list is not played
    }
    // Playback comes here; for now the movie is closed again at once.
  }
}

// Tells the host which player it ran: "VexilPlay - V4.2b  " and the copyright text.
void report_version() {
  std::string text = std::string(kTitle) + " - V" + "4.2b" + "  " + kCopyright;
  std::vector<char> data(text.size() + 16, '\0');
  std::memcpy(data.data(), text.data(), text.size());
  COPYDATASTRUCT copy = {};
  copy.dwData = kVersionReport;
  copy.cbData = static_cast<DWORD>(data.size());
  copy.lpData = data.data();
  SendMessageA(g_host, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&copy));
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR command_line, int) {
  std::string process_command_line = command_line ? command_line : "";
  g_host = reinterpret_cast<HWND>(player_remove_host_switch(&process_command_line));
  if (g_host && !IsWindow(g_host)) g_host = nullptr;  // a stale handle must not own message boxes
  if (g_host) {
    char title[31] = {};
    GetWindowTextA(g_host, title, sizeof title);
    if (std::strncmp(title, "Vexilor for Windows", 19) == 0 &&
        SendMessageA(g_host, kHostQuery, 0, 0) == kHostDeclines) {
      g_host = nullptr;
    }
  }
  pump_messages();
  play(instance, process_command_line);
  if (g_host && IsWindow(g_host)) report_version();
  return 0;
}
