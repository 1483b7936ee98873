// The usage message of the player: its caption and the SYNTAX text.
#include "player/command_line.h"
#include "player/version.h"

namespace {
// Every line starts with at least two spaces, and a tab splits each switch from its text; the
// first line's two leading spaces are the ones the empty-list message drops one of.
const char* const kSyntaxLines[] = {
    "  SYNTAX: VexilPly <Vexil1 Vexil2...> [/Switches]",
    "  Switches:",
    "    /P  \t- Preload the entire Vexilor animation.",
    "    /L##\t- Loop the animation (/L for infinite).",
    "    /F##\t- Use this frame rate (/F for fast).",
    "    /T##\t- Play the specified sound tracks.",
    "    /S  \t- Show the playback summary when finished.",
    "    /X##\t- Specifies the X coordinate of the playback.",
    "    /Y##\t- Specifies the Y coordinate of the playback.",
    "    /B  \t- Double-buffer (slower, but reduces tearing).",
    "    /M##\t- Simulate this read speed (in bytes/second).",
    "    /E##\t- Use this much extra memory for buffering.",
    "    /G  \t- Fill the extra memory buffer in VexilOpen.",
    "    /U##\t- Disable controls: 1=pause, 2=skip, 4=quit.",
    "    /N  \t- Never skip frames when falling behind.",
    "    /C  \t- Don't clear the buffer in between animations.",
    "    /O  \t- Play sound tracks only - no video.",
    "    /K  \t- Only show differences between frames.",
    "    /A##\t- Height scaling: 1=Interlace, 2=Double, 3=Force none.",
    "    /Z  \t- Use DirectSound for sound output.",
    "    /Q  \t- Show current frame number in caption.",
    "    /I# \t- Window style: 1=thin border, 2=thin, no caption, 3=no caption, 4=nothing.",
    "        \t    Add 100 for always-on-top.  Add 1000 to hide the cursor.",
    "    /J  \t- Don't pause the video when the focus is lost.",
    "    /R##\t- Remap options: 1=remap to current system palette, 2=don't remap at all.",
    "    /W##\t- Stretch to this width in pixels (slow!!)",
    "    /H##\t- Stretch to this height in pixels (slow!!)",
    "    /@  \t- Don't use MMX (even if supported by the CPU).",
    "    /D##\t- Display resolution: 1=640x400, 2=640x480, 3=800x600, 4=1024x768.",
    "    /V##\t- Video type: 1=320x240, 2=320x200, 3=Standard, 4=DIBSection.",
    "        \t    Add 128 for interlaced, 256 for smoothing, or 384 for no DirectDraw.",
};

// Lines are joined by CRLF with none after the last, so the text ends with the last line's own
// characters.
std::string join_lines() {
  std::string text;
  for (const char* line : kSyntaxLines) {
    // Checking for an empty text rather than an index puts the separator before every line but the
    // first.
    if (!text.empty()) text += "\r\n";
    text += line;
  }
  return text;
}
}  // namespace

const std::string& player_usage_caption() {
  // The macros are literals, so adjacent-literal concatenation builds one constant string; the
  // static is built on the first call and the reference stays valid for the program's life.
  static const std::string caption = PLAYER_TITLE "  V " PLAYER_VERSION " - " PLAYER_COPYRIGHT;
  return caption;
}

const std::string& player_syntax_text() {
  // Built once by join_lines on the first call; later calls return the same string, so every usage
  // message shares one text.
  static const std::string text = join_lines();
  return text;
}
