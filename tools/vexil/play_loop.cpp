// "vexil play": the playback loop over the files, frames, keys and waits, and the summary.
#include "tools/vexil/play_loop.h"

#include <cstring>

#include "display/blitter.h"
#include "display/timer.h"
#include "platform/platform.h"
#include "player/pacing.h"
#include "player/summary.h"
#include "runtime/movie.h"
#include "runtime/sound_driver.h"
#include "runtime/sound_seam.h"
#include "tools/vexil/decode_movie.h"

namespace {

// The sound-only progress bar: index 9 on black, in the colour VexilPly's bar has on Windows.
constexpr uint8_t kProgressColour = 9;
constexpr uint8_t kProgressRgb[3] = {166, 202, 240};

// How long a file's first frame waits at most for its sound to start.
constexpr uint32_t kSoundStartLimitMs = 500;

// Microseconds from a high-resolution counter, for the time the blitter and the presenting take.
class Stopwatch {
 public:
  Stopwatch() : start_(plat_clock()->counter()) {}
  uint64_t microseconds() const {
    uint64_t frequency = 0;
    if (!plat_clock()->counter_frequency(&frequency) || frequency == 0) return 0;
    return (plat_clock()->counter() - start_) * 1000000 / frequency;
  }

 private:
  uint64_t start_;
};

struct Playback {
  Playback(const PlayOptions& o, PlayOutput* out, FILE* m) : options(o), output(out), messages(m) {}
  const PlayOptions& options;
  PlayOutput* output;
  FILE* messages;
  int32_t loop_count = 1;
  bool several = false;
  bool quit = false;
  bool paused = false;
  bool step = false;
  bool done = false;
  bool sound_on = true;
  int32_t sleep_debt = 0;
  int32_t file_budget = 0;
  int status = 0;
  PlayPicture picture;
  uint64_t copy_us = 0, present_us = 0;  // the last file's
  PlayerSummaryInput summary;
};

void message(const Playback& p, const std::string& text) {
  if (p.messages) std::fprintf(p.messages, "vexil: %s\n", text.c_str());
}

// Switches the movie's sound and timing on or off; false when the sound device cannot be taken back.
bool set_sound_running(VexilMovie* movie, int32_t running) { return VexilSetSoundRunning(movie, running) != 0; }

void act_on_key(Playback& p, uint8_t code, VexilMovie* movie) {
  switch (code) {
    case PLAY_KEY_ENTER:
      if (p.paused) p.step = true;
      break;
    case PLAY_KEY_ESCAPE:
    case PLAY_KEY_CLOSE:
      p.quit = true;
      p.done = true;
      break;
    case PLAY_KEY_SPACE:
      // Resuming passes 255: the sound still queued at the pause is played again when the picture has
      // not moved on meanwhile.
      if (!set_sound_running(movie, p.paused ? 0xFF : 0)) p.sound_on = false;
      p.paused = !p.paused;
      break;
    case PLAY_KEY_FULL_STOP:
      p.done = true;
      break;
    default:
      break;
  }
}

// Waits until the frame is due, handling keys meanwhile; sleeps at most 10 ms at a time and carries
// oversleeping over as a debt, as VexilPly does.
void wait_for_frame(Playback& p, VexilMovie* movie, int32_t budget) {
  p.step = false;
  bool waiting = false;
  do {
    uint8_t code = 0;
    if (p.output->next_key(&code)) act_on_key(p, code, movie);
    if (p.done) return;
    // A sound device that could not be taken back at a resume is tried again on every pass.
    if (!p.sound_on && !p.paused && set_sound_running(movie, 1)) p.sound_on = true;
    waiting = VexilShouldWait(movie) != 0;
    if (waiting && budget != 0) {
      p.sleep_debt += 1;
      budget -= 1;
    }
    if (p.paused || !p.sound_on) {
      p.sleep_debt += 5;
      budget -= 5;
    }
    player_nap(&p.sleep_debt);
  } while (waiting || !p.sound_on || (p.paused && !p.step));
}

void show_progress(Playback& p, const VexilMovie* movie) {
  const PlayPicture& pic = p.picture;
  const uint32_t n = player_progress_length(movie->current_frame, movie->frame_count, pic.width);
  std::memset(pic.memory, kProgressColour, n);
  std::memset(pic.memory + n, 0, static_cast<size_t>(pic.width) - n);
  p.output->copy(0, 0, pic.width, pic.height);
}

// A timed file's first frame (also after each loop) waits until its sound is heard: the sound device
// takes a while to start, and the frame should not run ahead of its sound by that time. Later frames are
// timed by the runtime from the sound's position.
void hold_for_sound(VexilMovie* movie) {
  if (movie->current_frame != 0 || movie->master_track < 0 || movie->period_units == 0 || movie->sound_paused ||
      !vexil_sound_driver.played)
    return;
  VexilTrack* t = movie->track[movie->master_track];
  const uint32_t start = ZLTTimerRead();
  while (vexil_sound_driver.played(t) == 0 && ZLTTimerRead() - start < kSoundStartLimitMs) plat_sleep(1);
}

void show_frame(Playback& p, VexilMovie* movie) {
  Stopwatch copying;
  if (p.options.sound_only) {
    show_progress(p, movie);
  } else {
    while (VexilNextChangedRect(movie, VEXIL_RECTS_MERGED))
      p.output->copy(movie->changed_x, movie->changed_y, movie->changed_w, movie->changed_h);
  }
  p.copy_us += copying.microseconds();
  hold_for_sound(movie);
  Stopwatch presenting;
  p.output->present();
  p.present_us += presenting.microseconds();
}

// Returns false when the file turned out damaged.
bool frame_loop(Playback& p, VexilMovie* movie, const std::string& name) {
  const uint32_t last = movie->frame_count - 1;
  p.done = false;
  while (!p.done) {
    if (movie->palette_changed && !p.options.sound_only) p.output->set_palette(movie->palette);
    VexilDecodeFrame(movie);
    if (movie->read_failed) {
      // The runtime stops decoding for good after a short read; the rest of the file cannot be shown. A
      // file cut before it was opened played its whole frames up to the cut.
      const std::string cut = DecodeTruncation(movie);
      message(p, name + (cut.empty() ? ": the movie ends early (damaged or cut short)" : ": " + cut) +
                     "; stopped at frame " + std::to_string(movie->current_frame + 1));
      p.status = 1;
      return false;
    }
    const int32_t budget = p.file_budget;
    show_frame(p, movie);
    if (p.options.frame_caption) p.output->set_title(PLAY_TITLE_FRAME + std::to_string(movie->current_frame + 1));
    if (movie->current_frame != last) {
      VexilAdvanceFrame(movie);
    } else if (p.several) {
      p.done = true;
    } else if (p.loop_count != -1 && --p.loop_count == 0) {
      p.done = true;
    } else {
      VexilAdvanceFrame(movie);
    }
    wait_for_frame(p, movie, budget);
  }
  return true;
}

// Sound tracks the file has and the options asked for but that could not be opened.
void note_missing_tracks(const Playback& p, const VexilMovie* movie, const std::string& name) {
  for (int k = 0; k < 7; ++k) {
    if (vexil_track_present(movie->track_format[k]) && (p.options.open_flags & (VEXIL_TRACK0 << k)) && !movie->track[k])
      message(p, name + ": note: sound track " + std::to_string(k) + " cannot be played (no sound device)");
  }
}

// Plays one file. Returns false when nothing more is to be played (no picture could be made); sets
// *played when the file opened and was not cut short by damage.
bool play_file(Playback& p, const std::string& name, bool* played) {
  const PlayOptions& o = p.options;
  VexilSetReadSpeed(0);
  VexilSetFrameRate(o.frame_rate);
  VexilMovie* movie = VexilOpen(name.c_str(), o.open_flags, 0xFFFFFFFFu);
  if (!movie) {
    message(p, name + ": cannot open (missing, not a Vexilor movie, or damaged)");
    p.status = 1;
    return true;
  }
  note_missing_tracks(p, movie, name);
  const int32_t period = movie->frame_period;
  p.file_budget = period >= 0 ? period : -period / 100;
  p.sleep_debt = 0;
  const int32_t w = o.sound_only ? 160 : static_cast<int32_t>(movie->width);
  const int32_t h = o.sound_only ? 1 : static_cast<int32_t>(movie->height);
  std::string error;
  if (!p.output->open(w, h, &p.picture, &error)) {
    message(p, "cannot show " + name + ": " + error);
    VexilClose(movie);
    p.status = 3;
    return false;
  }
  if (o.sound_only) {
    uint8_t rgb[768] = {};
    std::memcpy(rgb + 3 * kProgressColour, kProgressRgb, 3);
    p.output->set_palette(rgb);
  } else {
    const int32_t x = (p.picture.width - w) / 2;
    const int32_t y = (p.picture.height - h) / 2;
    VexilSetOutputBuffer(movie, x, y, p.picture.pitch, p.picture.height, p.picture.memory, VEXIL_OUTPUT_8BIT);
  }
  p.output->set_title(PLAY_TITLE);
  p.copy_us = p.present_us = 0;
  *played = frame_loop(p, movie, name);
  VexilGetStatistics(movie, &p.summary.stats);
  p.summary.peak_second_bytes = movie->peak_second_bytes;
  p.summary.peak_second_frame = movie->peak_second_frame;
  VexilSetOutputBuffer(movie, 0, 0, 0, 0, nullptr, 0);
  VexilClose(movie);
  return true;
}

void print_summary(const Playback& p, FILE* out) {
  std::string text = player_summary_text(p.summary);
  if (text.empty() || !out) return;
  // The box's line breaks (CR LF, and CR LF LF between groups) as plain line feeds.
  std::string plain;
  for (char c : text)
    if (c != '\r') plain += c;
  const uint32_t total = p.summary.stats.total_time ? p.summary.stats.total_time : 1;
  auto percent = [total](uint64_t us) { return player_rate_text(static_cast<uint32_t>(us / 10), total); };
  std::fprintf(out, " %s\n  Of the blitting, percentage spent in the blitter: %s\n"
               "  Of the blitting, percentage spent presenting: %s\n",
               plain.c_str(), percent(p.copy_us).c_str(), percent(p.present_us).c_str());
}

}  // namespace

int play_run(const PlayOptions& options, PlayOutput* output, FILE* messages, FILE* summary) {
  Playback p(options, output, messages);
  p.loop_count = options.loop_count;
  p.several = options.files.size() > 1;
  p.summary.stats.frames_decoded = 0;
  // Long table rebuilds of the blitter keep the sound flowing.
  blitter_set_sound_service(sound_service);
  bool go_on = true;
  while (go_on && !p.quit) {
    bool played_any = false;
    for (const std::string& name : options.files) {
      bool played = false;
      if (!play_file(p, name, &played)) {
        go_on = false;
        break;
      }
      played_any |= played;
      if (p.quit) break;
    }
    // One file loops inside its frame loop; a list repeats as a whole, unless none of it could be played.
    if (!p.several || !played_any || (p.loop_count != -1 && --p.loop_count == 0)) break;
  }
  blitter_set_sound_service(nullptr);
  p.summary.screen_colours = output->screen_colours();
  p.summary.screen_description = output->description();
  if (options.summary) print_summary(p, summary);
  return p.status;
}
