// The playback routine of VexilPly: the file list, each file's frame loop with keys, mouse and focus,
// looping, the built-in clip, cleanup and the summary.
#include <windows.h>
#include <shellapi.h>

#include <cstring>
#include <string>

#include "display/blitter.h"
#include "display/timer.h"
#include "platform/platform.h"
#include "runtime/movie.h"
#include "runtime/sound_driver.h"
#include "runtime/sound_seam.h"
#include "player/command_line.h"
#include "player/pacing.h"
#include "player/summary.h"
#include "player/version.h"
#include "player/win32/player_state.h"

namespace {

const char kGraphicsError[] = " Error opening graphics buffer.";
const char kCaptionFramePrefix[] = PLAYER_TITLE " - Frame: ";
const char kWebPage[] = "https://example.org/vexilor?from=varadidi&ver=" PLAYER_VERSION;
constexpr WORD kBuiltinClipId = 102;
constexpr uint32_t kBuiltinClipMs = 2200;  // the clip ends at the latest this long after its open
constexpr uint8_t kProgressColour = 9;

// The playback loop's own state (the window procedure never touches it).
struct Playback {
  std::string working_list;  // the file list as parsed; copied again for each pass of /L
  std::string list;          // names not yet played in this pass
  bool several = false;
  bool opened_any = false;
  bool builtin = false;
  uint32_t builtin_deadline = 0;
  uint32_t seen_clicks = 0;
  bool paused = false;
  bool step = false;
  bool done = false;
  uint32_t sound_on = 1;
  int32_t sleep_debt = 0;
  int32_t file_budget = 0;
  PlayerSummaryInput summary;
};

// Switches a movie's sound and timing on or off; zero when the sound device cannot be taken back.
uint32_t set_sound_running(VexilMovie* movie, uint32_t running) {
  return VexilSetSoundRunning(movie, static_cast<int32_t>(running)) != 0 ? 1 : 0;
}

void error_box(const std::string& text) {
  MessageBoxA(player_box_owner(), text.c_str(), PLAYER_TITLE, MB_OK | MB_ICONERROR);
}

// The built-in clip: a whole movie file compiled into the program as a resource.
bool builtin_clip(const void** data, uint32_t* size) {
  HRSRC found = FindResourceA(g_player.instance, MAKEINTRESOURCEA(kBuiltinClipId), MAKEINTRESOURCEA(10));
  if (!found) return false;
  HGLOBAL loaded = LoadResource(g_player.instance, found);
  *data = loaded ? LockResource(loaded) : nullptr;
  *size = SizeofResource(g_player.instance, found);
  return *data != nullptr && *size != 0;
}

// The path of this program, or empty when it does not fit a name buffer (255 characters).
std::string own_path() {
  char buffer[MAX_PATH + 1] = {};
  DWORD n = GetModuleFileNameA(nullptr, buffer, MAX_PATH + 1);
  if (n == 0 || n > 255) return std::string();
  return std::string(buffer, n);
}

// A movie with the file the player opened for it (the two offset forms only).
struct OpenedMovie {
  VexilMovie* movie = nullptr;
  PlatFile file = PLAT_INVALID_FILE;
  OpenedMovie() = default;
  OpenedMovie(const OpenedMovie&) = delete;
  OpenedMovie& operator=(const OpenedMovie&) = delete;
  ~OpenedMovie() { close(); }
  void close() {
    if (movie) VexilClose(movie);
    movie = nullptr;
    if (file != PLAT_INVALID_FILE) plat_file_close(file);
    file = PLAT_INVALID_FILE;
  }
};

bool open_movie(const PlayerFileName& name, const PlayerOptions& options, bool builtin, OpenedMovie* out) {
  const uint32_t extra = static_cast<uint32_t>(options.extra_buffer);
  if (builtin) {
    const void* data = nullptr;
    uint32_t size = 0;
    if (!builtin_clip(&data, &size)) return false;
    out->movie = VexilOpenMemory(data, size, options.open_flags | VEXIL_FROM_MEMORY, 0);
    return out->movie != nullptr;
  }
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

// Hands the movie's palette (or the system's, with /R1) to the screen, and remaps the movie's colours
// onto the screen palette when the screen cannot take all 256 or holds the system's colours (/R1);
// /R2 never remaps.
void apply_palette(VexilMovie* movie, VexilScreen* screen, const PlayerOptions& o) {
  uint8_t triples[768];
  const uint8_t* palette = movie->palette;
  if (o.remap_mode == 1) {
    PALETTEENTRY entries[256] = {};
    HDC dc = GetDC(nullptr);
    GetSystemPaletteEntries(dc, 0, 256, entries);
    ReleaseDC(nullptr, dc);
    for (int i = 0; i < 256; ++i) {
      triples[3 * i] = entries[i].peRed;
      triples[3 * i + 1] = entries[i].peGreen;
      triples[3 * i + 2] = entries[i].peBlue;
    }
    palette = triples;
  }
  VexilScreenSetPalette(screen, palette, VEXIL_PALETTE_LAYOUT_RGB);
  if (o.remap_mode != 2 && (screen->usable_colours < 256 || o.remap_mode == 1)) {
    VexilMatchPalette(movie, screen->palette_table, static_cast<uint32_t>(screen->palette_colours),
                      screen->palette_layout, 1000);
  }
}

// A palette for the sound-only progress bar: the system's default static colours at both ends, so that
// index 9 shows on true-colour displays too (there the screen starts with an all-black table).
void progress_palette(VexilScreen* screen) {
  PALETTEENTRY statics[20] = {};
  GetPaletteEntries(static_cast<HPALETTE>(GetStockObject(DEFAULT_PALETTE)), 0, 20, statics);
  uint8_t triples[768] = {};
  for (int i = 0; i < 20; ++i) {
    int index = i < 10 ? i : 236 + i;
    triples[3 * index] = statics[i].peRed;
    triples[3 * index + 1] = statics[i].peGreen;
    triples[3 * index + 2] = statics[i].peBlue;
  }
  VexilScreenSetPalette(screen, triples, VEXIL_PALETTE_LAYOUT_RGB);
}

void present(VexilMovie* movie, const PlayerOptions& o) {
  VexilScreen* s = g_player.screen;
  if (!s) return;
  if (o.sound_only) {
    const uint32_t n = player_progress_length(movie->current_frame, movie->frame_count, s->width);
    std::memset(s->frame_memory, kProgressColour, n);
    std::memset(s->frame_memory + n, 0, static_cast<size_t>(s->width) - n);
    VexilScreenBlit(s, nullptr, 0, 0, 0, 0, s->width, s->height);
    return;
  }
  HDC dc = GetDC(g_player.window);
  VexilScreenBeginBatch(s);
  while (VexilNextChangedRect(movie, s->rect_mode)) {
    if (VexilScreenBlit(s, dc, 0, 0, movie->changed_x, movie->changed_y, movie->changed_w, movie->changed_h) ==
        VEXIL_SCREEN_REDRAWN) {
      break;
    }
  }
  VexilScreenEndBatch(s);
  if (dc) ReleaseDC(g_player.window, dc);
}

bool window_active() {
  VexilScreen* s = g_player.screen;
  if (!s) return false;
  if (s->full_screen && s->activated) return true;
  return GetFocus() == static_cast<HWND>(s->window);
}

// One key of the queue.
void act_on_key(Playback& p, uint8_t code, VexilMovie* movie) {
  const uint32_t mask = g_player.options.control_mask;
  switch (code) {
    case PLAYER_KEY_ENTER:
      if (p.paused) p.step = true;
      break;
    case PLAYER_KEY_ESCAPE:
    case PLAYER_KEY_CLOSE:
      if (mask & PLAYER_NO_QUIT) break;
      p.list.clear();
      p.working_list.clear();
      p.done = true;
      break;
    case PLAYER_KEY_SPACE:
      if (mask & PLAYER_NO_PAUSE) break;
      set_sound_running(movie, p.paused ? 0xFF : 0);
      p.paused = !p.paused;
      break;
    case PLAYER_KEY_FULL_STOP:
      if (mask & PLAYER_NO_SKIP) break;
      p.done = true;
      break;
    default:
      break;
  }
}

// Waits until the frame is due, handling clicks, messages, keys and focus meanwhile.
void wait_for_frame(Playback& p, VexilMovie* movie, int32_t budget) {
  const PlayerOptions& o = g_player.options;
  p.step = false;
  bool waiting = false;
  do {
    if (g_player.left_clicks != p.seen_clicks) {
      p.seen_clicks = g_player.left_clicks;
      if (p.builtin) {
        ShellExecuteA(nullptr, "open", kWebPage, nullptr, nullptr, SW_SHOWNORMAL);
        p.done = true;
        return;
      }
    }
    player_pump_messages();
    uint8_t code = 0;
    if (g_player.key_count > 0) {
      player_pump_messages();
      if (player_take_key(&code)) act_on_key(p, code, movie);
      if (p.done) return;
    }
    const bool active = window_active();
    if ((active || o.ignore_focus) && !p.sound_on) {
      if (set_sound_running(movie, 1)) p.sound_on = 1;
    } else if (!(active || o.ignore_focus) && p.sound_on) {
      set_sound_running(movie, 0);
      p.sound_on = 0;
    }
    waiting = VexilShouldWait(movie) != 0;
    if (waiting && budget != 0) {
      p.sleep_debt += 1;
      budget -= 1;
    }
    if ((!o.ignore_focus && !active) || p.paused) {
      p.sleep_debt += 5;
      budget -= 5;
    }
    player_nap(&p.sleep_debt);
    if (p.builtin && static_cast<int32_t>(ZLTTimerRead() - p.builtin_deadline) > 0) {
      p.done = true;
      return;
    }
  } while (waiting || !p.sound_on || (p.paused && !p.step));
}

void frame_loop(Playback& p, VexilMovie* movie) {
  PlayerOptions& o = g_player.options;
  p.done = false;
  if (movie->frame_count == 0) return;  // nothing to show (and no last frame to stop at)
  const uint32_t last = movie->frame_count - 1;
  while (!p.done) {
    VexilScreen* s = g_player.screen;
    if (movie->palette_changed && !o.sound_only && s) apply_palette(movie, s, o);
    if (o.differences_only && s) player_clear_screen(s);
    VexilDecodeFrame(movie);
    const int32_t budget = p.file_budget;
    present(movie, o);
    if (o.frame_caption && g_player.window) {
      std::string caption = kCaptionFramePrefix + std::to_string(movie->current_frame + 1);
      SetWindowTextA(g_player.window, caption.c_str());
    }
    if (movie->current_frame != last) {
      VexilAdvanceFrame(movie);
    } else if (p.several) {
      p.done = true;
    } else if (--o.loop_count == 0) {
      p.done = true;
    } else {
      VexilAdvanceFrame(movie);
    }
    wait_for_frame(p, movie, budget);
  }
}

// Plays one file (or the built-in clip). Returns false when it cannot be opened.
bool play_file(Playback& p, const std::string& name) {
  PlayerState& g = g_player;
  PlayerOptions& o = g.options;
  VexilSetReadSpeed(o.read_speed);
  VexilSetFrameRate(o.frame_rate);
  PlayerFileName file = player_interpret_name(name);
  OpenedMovie opened;
  if (p.builtin) p.builtin_deadline = ZLTTimerRead() + kBuiltinClipMs;
  if (!open_movie(file, o, p.builtin, &opened)) {
    error_box(player_open_error_text(p.builtin ? std::string("(built-in clip)") : file.shown));
    return false;
  }
  VexilMovie* movie = opened.movie;
  g.movie = movie;
  p.opened_any = true;
  const int32_t period = movie->frame_period;
  p.file_budget = period >= 0 ? period : -period / 100;
  p.sleep_debt = 0;
  if (o.display_mode) VexilSetDisplayMode(o.display_mode);
  const int32_t w = o.sound_only ? 160 : static_cast<int32_t>(movie->width);
  const int32_t h = o.sound_only ? 1 : static_cast<int32_t>(movie->height);
  if (!player_open_window_and_screen(w, h)) {
    error_box(kGraphicsError);
    p.list.clear();
    p.working_list.clear();
    g.movie = nullptr;
    return true;  // the movie is closed with the file; the list was dropped
  }
  if (o.direct_sound) VexilSetSoundWindow(g.window);
  VexilScreen* s = g.screen;
  if (o.sound_only) {
    if (s->screen_colours > 256) progress_palette(s);
  } else {
    const int32_t x = (s->width - static_cast<int32_t>(movie->width)) / 2;
    const int32_t y = (s->height - static_cast<int32_t>(movie->height)) / 2;
    VexilSetOutputBuffer(movie, x, y, s->pitch, s->height, s->frame_memory,
                         s->bottom_up ? VEXIL_OUTPUT_BOTTOM_UP : 0);
  }
  frame_loop(p, movie);
  if (!p.builtin) {
    VexilGetStatistics(movie, &p.summary.stats);
    p.summary.peak_second_bytes = movie->peak_second_bytes;
    p.summary.peak_second_frame = movie->peak_second_frame;
    // The display as the user watched this file: the built-in clip switches the blitter to 1x later.
    p.summary.screen_description = player_screen_description(s);
    p.summary.screen_colours = s->screen_colours;
  }
  VexilSetOutputBuffer(movie, 0, 0, 0, 0, nullptr, 0);
  g.movie = nullptr;
  return true;
}

void enter_builtin_mode(Playback& p) {
  PlayerOptions& o = g_player.options;
  p.builtin = true;
  o.loop_count = 1;
  o.control_mask &= ~PLAYER_NO_QUIT;
  p.paused = false;
  o.stretch_width = 0;
  o.stretch_height = 0;
  o.frame_caption = false;
  p.list.clear();
  p.working_list.clear();
  if (VexilScreen* s = g_player.screen) {
    player_clear_screen(s);
    if (s->blitter) VexilBlitterSetMode(s->blitter, (s->blit_mode & ~0xFu) | VEXIL_BLIT_1X);
    s->out_width = s->width;
    s->out_height = s->height;
    s->stretched = 0;
  }
  o.keep_screen = true;
  o.open_flags = (o.open_flags & ~VEXIL_OVERRIDE_RATE) | VEXIL_Y_NONE;
}

void cleanup(const Playback& p) {
  PlayerState& g = g_player;
  player_close_window();
  VexilScreenClose(g.screen);
  g.screen = nullptr;
  player_unregister_class();
  VexilScreenFreeLibraries();
  if (g.options.display_mode) VexilSetDisplayMode(0);
  if (g.options.summary) {
    std::string text = player_summary_text(p.summary);
    if (!text.empty()) MessageBoxA(player_box_owner(), text.c_str(), PLAYER_SUMMARY_CAPTION, MB_OK);
  }
}

// /Z: the DirectSound driver with an object of its own; false leaves the waveOut driver to be chosen.
bool select_direct_sound(void*) { return VexilSelectDirectSound(nullptr) != 0; }

void show_usage(void*, const char* caption, const char* text) {
  MessageBoxA(player_box_owner(), text, caption, MB_OK);
}

}  // namespace

void player_play(const std::string& embedded, const std::string& resource_text,
                 const std::string& process_command_line) {
  PlayerState& g = g_player;
  PlayerSystem system;
  system.show_usage = show_usage;
  system.select_direct_sound = select_direct_sound;
  g.options = PlayerOptions();
  g.options.host_window = reinterpret_cast<intptr_t>(g.host);
  Playback p;
  if (!player_setup(embedded.data(), embedded.size(), resource_text, process_command_line, system, &g.options,
                    &p.working_list)) {
    return;
  }
  if (g.options.no_mmx) VexilUseMMX(0);
  blitter_set_sound_service(sound_service);  // long table rebuilds keep the sound flowing
  p.list = p.working_list;
  std::string name;
  bool have = player_next_file_name(&p.list, &name);
  p.several = !p.list.empty();
  p.summary.stats.frames_decoded = 0;
  for (;;) {
    if (have || p.builtin) {
      if (play_file(p, p.builtin ? std::string() : name)) {
        if (!p.builtin && p.several && p.list.empty()) {
          if (--g.options.loop_count != 0) p.list = p.working_list;
        }
        have = !p.builtin && player_next_file_name(&p.list, &name);
        if (have) continue;
      }
    }
    if (!p.builtin && p.opened_any) {
      enter_builtin_mode(p);
      continue;
    }
    break;
  }
  cleanup(p);
}
