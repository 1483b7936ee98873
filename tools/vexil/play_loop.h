// "vexil play": the playback loop, written against a small output interface so that the SDL window
// (play_main_sdl_posix.cpp) and a test's fake are interchangeable. It mirrors VexilPly's loop: each
// file's frames decoded, their changed rectangles shown, the palette applied, the frames timed by the
// runtime (by the sound position when a track plays), keys handled while waiting, looping and the
// summary at the end.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "tools/vexil/play_options.h"

// Key codes the loop acts on (VexilPly's).
constexpr uint8_t PLAY_KEY_ENTER = 13;      // step one frame while paused
constexpr uint8_t PLAY_KEY_ESCAPE = 27;     // quit
constexpr uint8_t PLAY_KEY_SPACE = 32;      // pause or resume
constexpr uint8_t PLAY_KEY_FULL_STOP = 46;  // next file
constexpr uint8_t PLAY_KEY_CLOSE = 241;     // the window was closed: quit
// Keys that arrive while this many are waiting are dropped.
constexpr int PLAY_KEY_QUEUE_SIZE = 64;

// The picture the loop decodes into: the output's frame memory.
struct PlayPicture {
  uint8_t* memory = nullptr;  // width x height bytes at pitch, top row first
  int32_t pitch = 0;
  int32_t width = 0, height = 0;
};

// Where the frames go and the keys come from. All calls come from the loop's thread.
class PlayOutput {
 public:
  virtual ~PlayOutput() = default;
  // Makes a w x h picture ready. An output whose picture already holds w x h keeps it (cleared to index
  // 0); otherwise it opens a new one. Returns false with a reason when it cannot.
  virtual bool open(int32_t w, int32_t h, PlayPicture* picture, std::string* error) = 0;
  // The 256 colours (red, green, blue) for the whole picture from the next present on.
  virtual void set_palette(const uint8_t* rgb) = 0;
  // Copies a changed rectangle of the picture towards the display.
  virtual void copy(int32_t x, int32_t y, int32_t w, int32_t h) = 0;
  // Shows what was copied since the last present.
  virtual void present() = 0;
  virtual void set_title(const std::string& title) = 0;
  // Handles the window's events and takes the oldest key code; false when none is waiting.
  virtual bool next_key(uint8_t* code) = 0;
  // For the summary: the display's colours and the way the picture reaches it.
  virtual uint32_t screen_colours() const = 0;
  virtual std::string description() const = 0;
};

// The window title while playing (with the frame number after it for --show-frame).
constexpr const char* PLAY_TITLE = "vexil play";
constexpr const char* PLAY_TITLE_FRAME = "vexil play - Frame: ";

// Plays the files of options on output, printing what went wrong to messages (one line each, starting
// "vexil: ") and, with --summary, the summary of the last file played to summary. Returns 0 when every
// file opened and played to its end or was left by a key, 1 when a file could not be opened or turned
// out damaged, 3 when no picture could be shown.
int play_run(const PlayOptions& options, PlayOutput* output, FILE* messages, FILE* summary);
