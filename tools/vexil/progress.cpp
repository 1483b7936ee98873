// The progress bar of the vexil tool: one line on standard error redrawn with a carriage return.
#include "tools/vexil/progress.h"

#include <chrono>
#include <cstdio>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace {

// Uses the steady clock, so elapsed times never go backwards when the wall clock is changed.
uint64_t now_ms() {
  using namespace std::chrono;
  return static_cast<uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// Below an hour the form is m:ss, so 125 s gives "2:05". From an hour on it is h:mm:ss, so 3725 s
// gives "1:02:05".
std::string clock_text(uint64_t seconds) {
  char text[32];
  if (seconds >= 3600)
    std::snprintf(text, sizeof text, "%u:%02u:%02u", unsigned(seconds / 3600), unsigned(seconds / 60 % 60),
                  unsigned(seconds % 60));
  else
    std::snprintf(text, sizeof text, "%u:%02u", unsigned(seconds / 60), unsigned(seconds % 60));
  return text;
}

}  // namespace

std::string ProgressLine(const std::string& phase, uint64_t done, uint64_t total, uint64_t elapsed_ms) {
  std::string line = "vexil: " + phase;
  char text[96];
  // done is clamped to total so the bar never fills more than its 24 cells. For example, 5 of 20
  // fills 5*24/20 = 6 cells.
  if (total) {
    if (done > total) done = total;
    constexpr int kCells = 24;
    const int full = static_cast<int>(done * kCells / total);
    line += " [" + std::string(full, '#') + std::string(kCells - full, '.') + "]";
    std::snprintf(text, sizeof text, " frame %llu of %llu", static_cast<unsigned long long>(done),
                  static_cast<unsigned long long>(total));
  } else {
    std::snprintf(text, sizeof text, " frame %llu", static_cast<unsigned long long>(done));
  }
  line += text;
  // Needs elapsed time and at least one finished step. For example, 50 frames in 2000 ms give 25.0
  // fps. With 200 in total, the 150 left take 6 s, shown as "0:06 left".
  if (elapsed_ms > 0 && done > 0) {
    const double fps = double(done) * 1000.0 / double(elapsed_ms);
    std::snprintf(text, sizeof text, ", %.1f fps", fps);
    line += text;
    if (total && done < total)
      line += ", " + clock_text(static_cast<uint64_t>(double(total - done) / fps + 0.5)) + " left";
  }
  return line;
}

bool ProgressWanted(bool quiet) {
  if (quiet) return false;
#ifdef _WIN32
  return _isatty(_fileno(stderr)) != 0;
#else
  return isatty(fileno(stderr)) != 0;
#endif
}

void ProgressBar::start(const std::string& phase, uint64_t total) {
  finish();
  phase_ = phase;
  total_ = total;
  start_ms_ = now_ms();
  last_draw_ms_ = 0;
  draw(0, true);
}

// Reaching total forces a draw, so the last step is shown even inside the 100 ms throttle.
void ProgressBar::update(uint64_t done) { draw(done, total_ != 0 && done >= total_); }

void ProgressBar::draw(uint64_t done, bool force) {
  if (!enabled_) return;
  const uint64_t now = now_ms();
  // The first draw of a line is never throttled, because open_ is still false.
  if (!force && open_ && now - last_draw_ms_ < 100) return;
  last_draw_ms_ = now;
  const std::string line = ProgressLine(phase_, done, total_, now - start_ms_);
  // Pad over the rest of a longer earlier line.
  const size_t pad = last_width_ > line.size() ? last_width_ - line.size() : 0;
  std::fprintf(stderr, "\r%s%*s", line.c_str(), static_cast<int>(pad), "");
  std::fflush(stderr);
  last_width_ = line.size();
  open_ = true;
}

void ProgressBar::note(const std::string& text) {
  if (!enabled_) return;
  const uint64_t now = now_ms();
  // A note shares the bar's 100 ms throttle but is never forced.
  if (open_ && now - last_draw_ms_ < 100) return;
  last_draw_ms_ = now;
  std::string line = "vexil: " + text;
  if (line.size() > 78) line.resize(78);
  const size_t pad = last_width_ > line.size() ? last_width_ - line.size() : 0;
  std::fprintf(stderr, "\r%s%*s", line.c_str(), static_cast<int>(pad), "");
  std::fflush(stderr);
  last_width_ = line.size();
  open_ = true;
}

void ProgressBar::finish() {
  // Only a line still open gets its newline. Repeated calls, including the ones from start and the
  // destructor, print nothing more.
  if (!enabled_ || !open_) return;
  std::fputc('\n', stderr);
  open_ = false;
  last_width_ = 0;
}
