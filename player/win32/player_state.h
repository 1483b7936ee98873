// The player's process-wide state, shared by its window procedure and its playback routine. Everything
// here lives on the program's one thread.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

#include "display/screen.h"
#include "player/options.h"
#include "player/summary.h"
#include "runtime/vexil.h"

// Key codes the window procedure queues for the playback loop.
constexpr uint8_t PLAYER_KEY_ENTER = 13;
constexpr uint8_t PLAYER_KEY_ESCAPE = 27;
constexpr uint8_t PLAYER_KEY_SPACE = 32;
constexpr uint8_t PLAYER_KEY_FULL_STOP = 46;
constexpr uint8_t PLAYER_KEY_SHIFT_TAB = 137;
constexpr uint8_t PLAYER_KEY_CLOSE = 241;  // WM_CLOSE and Alt+F4
constexpr int PLAYER_KEY_QUEUE_SIZE = 64;

// The activation notice the screen code sends to the player window for full-screen screens.
constexpr UINT PLAYER_MSG_SCREEN_ACTIVATE = 23160;

struct PlayerState {
  HINSTANCE instance = nullptr;
  HWND host = nullptr;             // from /#, or null
  HWND window = nullptr;           // the one player window, created for the first file
  bool class_registered = false;
  char class_name[10] = {};        // "ZLTDW" and four letters from the instance handle
  HCURSOR class_cursor = nullptr;  // the arrow, or cursor 101 with /I1000 and more
  HICON icon = nullptr;
  int client_left = 0, client_top = 0;  // client origin relative to the window's outer corner
  int extra_width = 0, extra_height = 0;  // outer size minus client size
  VexilScreen* screen = nullptr;
  VexilMovie* movie = nullptr;
  uint8_t keys[PLAYER_KEY_QUEUE_SIZE] = {};
  int key_count = 0;
  uint32_t left_clicks = 0;
  PlayerOptions options;
};

extern PlayerState g_player;

// The message-box owner: the player window if it exists, else the host window.
HWND player_box_owner();

// Takes the oldest queued key code; false when none is queued.
bool player_take_key(uint8_t* code);

// Creates the window on the first call, (re)opens the screen for a w x h picture and places the window.
// Returns false after cleaning up when the window or screen cannot be made.
bool player_open_window_and_screen(int32_t w, int32_t h);

// Clears the screen's frame memory to index 0 and draws it whole.
void player_clear_screen(VexilScreen* screen);

// Destroys the window (dispatching until WM_QUIT), the icon, and unregisters the class.
void player_close_window();

// Unregisters the window class if it was registered.
void player_unregister_class();

// Dispatches every waiting message; a WM_QUIT makes the player forget its window once it is destroyed.
void player_pump_messages();

// The playback routine: parses the working command line and plays the list, then the built-in clip.
// embedded is the self-play block's command line field.
void player_play(const std::string& embedded, const std::string& resource_text,
                 const std::string& process_command_line);
