// The player's command line: assembling the working text, cancelling and parsing switches into
// PlayerOptions, and taking file names from what is left.
//
// Everything here is portable; the system-dependent parts (string resource 1, the process command
// line, the profile value, DirectSound selection, message boxes) come in as text or through
// PlayerSystem. All functions run on the player's one thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "player/options.h"

// The embedded command line inside the program image: 208 bytes, NUL-terminated.
constexpr size_t PLAYER_EMBEDDED_SIZE = 208;
// The longest text of string resource 1 (before its first "~") that is used.
constexpr size_t PLAYER_RESOURCE_LIMIT = 511;
// The longest quick-play profile value that is used.
constexpr size_t PLAYER_QUICK_PLAY_LIMIT = 255;
// The longest file name that is opened, without its terminating NUL (MAX_PATH - 1).
constexpr size_t PLAYER_NAME_LIMIT = 259;

// The system services the parser calls. Any member may be null; see each for the fallback.
struct PlayerSystem {
  void* context = nullptr;
  // The quick-play value (key "VexilQuickPlay", section "ZLT Video Tools"). Null: read it through
  // plat_profile_string. Longer values are refused (the parse fails with the usage message).
  std::string (*quick_play_value)(void* context) = nullptr;
  // Selects the DirectSound driver (/Z) and returns whether it is usable. Null: not usable.
  bool (*select_direct_sound)(void* context) = nullptr;
  // Shows the usage message: OK button, no icon. Null: nothing is shown.
  void (*show_usage)(void* context, const char* caption, const char* text) = nullptr;
};

// Cuts the host-window switch out of the process command line: first /#N (N signed decimal), then a
// bare /#. Returns the handle value, 0 when there is none (or when N does not fit a pointer).
intptr_t player_remove_host_switch(std::string* command_line);

// Joins the embedded command line (embedded_size bytes, up to its NUL), the text of string resource 1
// up to its first "~", and the process command line (host switch already removed). Returns false
// when the embedded field has no NUL or the resource text is over PLAYER_RESOURCE_LIMIT.
bool player_assemble_command_line(const char* embedded, size_t embedded_size,
                                  const std::string& resource_text,
                                  const std::string& process_command_line, std::string* out);

// Applies the cancellation switches /-x: each cuts every earlier /x switch with its argument.
void player_cancel_switches(std::string* text);

// Trims the text, expands quick play /!, cuts every recognised switch out of the text and stores its
// effect in options. Returns false after showing the usage message (two leading spaces) when a slash
// is left or a switch value does not fit 32 bits.
bool player_parse_switches(std::string* text, PlayerOptions* options, const PlayerSystem& system);

// The whole start-up: assemble, cancel, parse, then check the file list. On success the list (trimmed)
// is in file_list. On failure the usage message has been shown: two leading spaces for a bad switch or
// over-long input, one for an empty list.
bool player_setup(const char* embedded, size_t embedded_size, const std::string& resource_text,
                  const std::string& process_command_line, const PlayerSystem& system,
                  PlayerOptions* options, std::string* file_list);

// Takes the next name from the list and removes it with its separators. Returns false when the list
// holds no more names.
bool player_next_file_name(std::string* list, std::string* name);

enum PlayerNameKind {
  PLAYER_NAME_PATH,         // a file; the default extension is already appended
  PLAYER_NAME_OWN_CLIP,     // ":offset": a clip inside the player's own executable
  PLAYER_NAME_PATH_OFFSET,  // "path|offset": a clip inside another file
  PLAYER_NAME_TOO_LONG,     // refused: the name to open is over PLAYER_NAME_LIMIT characters
};

struct PlayerFileName {
  PlayerNameKind kind = PLAYER_NAME_PATH;
  std::string path;     // the file to open; empty for PLAYER_NAME_OWN_CLIP
  std::string shown;    // the name for the error message
  int64_t offset = 0;   // byte offset of the clip for the two offset forms
};

// Interprets one name of the list.
PlayerFileName player_interpret_name(const std::string& name);

// The usage message: the caption, and the SYNTAX text with its two leading spaces (the empty-list
// message is this text less its first character).
const std::string& player_usage_caption();
const std::string& player_syntax_text();

// The error text for a file that cannot be opened: " Error opening file: " + shown + ".".
std::string player_open_error_text(const std::string& shown);
