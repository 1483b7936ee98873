// "vexil play" on SDL: the window screen (display/sdl/screen_sdl.h) and SDL's events as the playback
// loop's output, and the SDL sound driver behind the runtime's driver table.
#include <SDL.h>

#include <cstdio>
#include <cstring>
#include <deque>

#include "display/sdl/screen_sdl.h"
#include "display/sdl/sound_sdl.h"
#include "tools/vexil/commands.h"
#include "tools/vexil/play_loop.h"

namespace {

// Every 2x choice sets VEXIL_SDL_SCALE2, and interlace or smooth add their own flag on top of it.
// Fullscreen is chosen separately and combines with any scale.
uint32_t screen_flags(const PlayOptions& o) {
  uint32_t f = o.fullscreen ? VEXIL_SDL_FULLSCREEN : 0;
  switch (o.scale) {
    case PLAY_SCALE_1X: break;
    case PLAY_SCALE_2X: f |= VEXIL_SDL_SCALE2; break;
    case PLAY_SCALE_2X_INTERLACE: f |= VEXIL_SDL_SCALE2 | VEXIL_SDL_INTERLACE; break;
    case PLAY_SCALE_2X_SMOOTH: f |= VEXIL_SDL_SCALE2 | VEXIL_SDL_SMOOTH; break;
  }
  return f;
}

// The key code of a key press, 0 for keys the loop does not use.
uint8_t key_code(const SDL_Keysym& k) {
  // Return and keypad Enter both map to the step key, and '.' on the main keys or the keypad both
  // map to the next-file key. Every other key gives 0, which next_key drops instead of queueing.
  switch (k.sym) {
    case SDLK_RETURN:
    case SDLK_KP_ENTER: return PLAY_KEY_ENTER;
    case SDLK_ESCAPE: return PLAY_KEY_ESCAPE;
    case SDLK_SPACE: return PLAY_KEY_SPACE;
    case SDLK_PERIOD:
    case SDLK_KP_PERIOD: return PLAY_KEY_FULL_STOP;
    default: return 0;
  }
}

// The loop's output on an SDL window. open creates the screen when it is first needed and keeps
// reusing it across files while it stays large enough. The destructor closes whatever screen is
// open.
class SdlOutput : public PlayOutput {
 public:
  explicit SdlOutput(const PlayOptions& o) : flags_(screen_flags(o)), x_(o.x), y_(o.y) {}
  ~SdlOutput() override { VexilSdlScreenClose(screen_); }
  SdlOutput(const SdlOutput&) = delete;
  SdlOutput& operator=(const SdlOutput&) = delete;

  bool open(int32_t w, int32_t h, PlayPicture* picture, std::string* error) override {
    // A picture that fits the open window keeps it, as VexilPly keeps its screen.
    if (!screen_ || screen_->width < w || screen_->height < h) {
      // A window that is too small in either side is replaced. For example, an open 320x200 window
      // and a 640x480 movie reopen at 640x480, while a 320x240 movie after a 640x480 one keeps the
      // larger window.
      VexilSdlScreenClose(screen_);
      screen_ = VexilSdlScreenOpen(w, h, flags_, x_, y_, PLAY_TITLE);
      if (!screen_) {
        *error = VexilSdlScreenError();
        return false;
      }
    }
    // The clear runs on both paths, so a reused window shows nothing left over from the previous
    // file. The picture takes the screen's own size, which can be larger than w x h.
    VexilSdlScreenClear(screen_);
    picture->memory = screen_->frame_memory;
    picture->pitch = screen_->pitch;
    picture->width = screen_->width;
    picture->height = screen_->height;
    return true;
  }
  void set_palette(const uint8_t* rgb) override { VexilSdlScreenSetPalette(screen_, rgb); }
  void copy(int32_t x, int32_t y, int32_t w, int32_t h) override { VexilSdlScreenCopy(screen_, x, y, w, h); }
  void present() override { VexilSdlScreenPresent(screen_); }
  void set_title(const std::string& title) override { VexilSdlScreenSetTitle(screen_, title.c_str()); }
  // Drains every pending SDL event before answering, so window events are handled even when no key
  // is waiting. Collected codes queue in arrival order, and each call returns one of them.
  bool next_key(uint8_t* code) override {
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
      uint8_t c = 0;
      if (e.type == SDL_KEYDOWN) {
        c = key_code(e.key.keysym);
      } else if (e.type == SDL_QUIT) {
        c = PLAY_KEY_CLOSE;
      } else if (e.type == SDL_WINDOWEVENT) {
        if (e.window.event == SDL_WINDOWEVENT_CLOSE) c = PLAY_KEY_CLOSE;
        // On expose or resize the current screen is redrawn and shown again, separately from the
        // loop's own presents.
        if (e.window.event == SDL_WINDOWEVENT_EXPOSED || e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
          VexilSdlScreenExpose(screen_);
          VexilSdlScreenPresent(screen_);
        }
      }
      // Unused keys (code 0) are skipped. Once 64 codes are waiting, further ones are dropped, a
      // window close among them.
      if (c && keys_.size() < PLAY_KEY_QUEUE_SIZE) keys_.push_back(c);
    }
    if (keys_.empty()) return false;
    *code = keys_.front();
    keys_.pop_front();
    return true;
  }
  // Returns 0 before any window has been opened.
  uint32_t screen_colours() const override { return screen_ ? screen_->screen_colours : 0; }
  std::string description() const override { return VexilSdlScreenDescription(screen_); }

 private:
  uint32_t flags_;
  int32_t x_, y_;
  VexilSdlScreen* screen_ = nullptr;
  std::deque<uint8_t> keys_;
};

}  // namespace

// Exit status is 2 for a bad command line and 3 when SDL video cannot start or only a
// memory-backed driver was picked. Otherwise it is play_run's result.
int vexil_play_main(int argc, char** argv) {
  PlayOptions options;
  bool help = false;
  std::string error;
  if (!play_parse_args(argc, argv, &options, &help, &error)) {
    std::fprintf(stderr, "vexil: %s\n%s", error.c_str(), play_usage_text());
    return 2;
  }
  if (help) {
    std::fputs(play_usage_text(), stdout);
    return 0;
  }
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    std::fprintf(stderr, "vexil: cannot reach the display: %s\n", SDL_GetError());
    return 3;
  }
  // Without a display SDL falls back to drawing into memory; playing there shows nothing, so it is
  // used only when asked for by name (SDL_VIDEODRIVER).
  const char* driver = SDL_GetCurrentVideoDriver();
  // "offscreen" and "dummy" are refused only when SDL picked them on its own. Naming one of them
  // in SDL_VIDEODRIVER lets playback run without a visible window.
  if (driver && (!std::strcmp(driver, "offscreen") || !std::strcmp(driver, "dummy")) && !SDL_getenv("SDL_VIDEODRIVER")) {
    std::fprintf(stderr, "vexil: no display to play on (is DISPLAY or WAYLAND_DISPLAY set?)\n");
    SDL_Quit();
    return 3;
  }
  // The SDL sound driver is selected only when at least one track bit is left after --tracks or
  // --mute.
  if (options.open_flags & VEXIL_ALL_TRACKS) VexilSelectSdlSound();
  int status = 0;
  {
    SdlOutput output(options);
    status = play_run(options, &output, stderr, stdout);
  }
  VexilSdlSoundQuit();
  SDL_Quit();
  return status;
}
