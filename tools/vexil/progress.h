// The progress bar of the vexil tool on standard error: frame n of N, frames per second and time left,
// redrawn in place on a terminal; silent when standard error is not a terminal or when switched off.
#pragma once

#include <cstdint>
#include <string>

class ProgressBar {
 public:
  // enabled: draw at all (the caller decides: a terminal and no --quiet; see ProgressWanted).
  explicit ProgressBar(bool enabled) : enabled_(enabled) {}
  ~ProgressBar() { finish(); }
  ProgressBar(const ProgressBar&) = delete;
  ProgressBar& operator=(const ProgressBar&) = delete;

  // Starts a new phase ("reading", "coding") of total steps (0: unknown, shown without a bar).
  void start(const std::string& phase, uint64_t total);
  // Step done of the current phase (1-based); redraws at most about ten times a second and on the last.
  void update(uint64_t done);
  // A status line of the library (palette analysis, opening a list member) shown in place of the bar.
  void note(const std::string& text);
  // Ends the line of the current phase.
  void finish();

  bool enabled() const { return enabled_; }

 private:
  void draw(uint64_t done, bool force);
  bool enabled_;
  bool open_ = false;   // a line is on screen without its newline
  std::string phase_;
  uint64_t total_ = 0;
  uint64_t last_draw_ms_ = 0;
  uint64_t start_ms_ = 0;
  size_t last_width_ = 0;
};

// The line one bar draws, for tests: phase, done of total, the elapsed milliseconds. The bar is 24 cells
// wide; frames per second and time left appear once a step has taken measurable time.
std::string ProgressLine(const std::string& phase, uint64_t done, uint64_t total, uint64_t elapsed_ms);

// Whether a progress bar should be drawn: standard error is a terminal and quiet is false.
bool ProgressWanted(bool quiet);
