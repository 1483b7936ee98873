// What the pieces of "vexil convert" share while one conversion runs: the options, the progress bar,
// the library's messages gathered for the user, and the opening of the graphics input.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "media/message.h"
#include "tools/vexil/convert.h"

struct GFILE;

struct ConvertJob {
  const ConvertOptions* options = nullptr;
  ProgressBar* progress = nullptr;
  std::string input_name;    // what the graphics input was opened on (the input, or the joining list)
  std::string shown_name;    // the input as the user named it, for messages
  std::string member;        // the list member last opened ("Opening NAME..."), for messages
  std::string error;         // the first error the library reported (kind 2), or a damaged frame
  std::string error_member;  // member when error was reported (a palette analysis reads ahead)
  uint32_t frame = 0;        // output frame being read (1-based), 0 outside the frame loop
  bool damaged = false;      // a reader reported a crash or damage while a frame was read
  std::string join_list;     // the list file made to join several inputs, removed with the job

  ConvertJob() = default;
  ConvertJob(const ConvertJob&) = delete;
  ConvertJob& operator=(const ConvertJob&) = delete;
  ~ConvertJob();
};

// Installs job as the receiver of the library's messages (one conversion at a time per process); null
// removes it.
void ConvertSetJob(ConvertJob* job);
// The message callback handed to the library: errors kept in the job, warnings shown on stderr (a
// warning while a frame is read marks the frame as damaged), progress lines shown on the bar.
uint8_t VEXIL_API ConvertMessage(const char* text, int32_t kind);

// Opens the job's input through the graphics input with palette mode flags (0: 32-bit frames; n: 8-bit
// frames with palette mode n - 1) on a canvas of canvas_w x canvas_h (0: the scaled size). Null with a
// reason in job->error.
GFILE* ConvertOpenPictures(ConvertJob* job, uint32_t palette_flags, int32_t canvas_w, int32_t canvas_h);

// The reason for a failed frame read: the library's error, the damage warning, or a plain statement.
std::string ConvertFrameError(const ConvertJob& job, uint32_t frame);

#ifndef VEXIL_ENCODER_ONLY
// Closes a graphics input when its owner goes.
struct GFileCloser {
  void operator()(GFILE* g) const;
};
using GFilePtr = std::unique_ptr<GFILE, GFileCloser>;

// The job's pictures as a raw frame file of 8-bit frames at sizes that are multiples of 4 (the canvas
// grows with black at the right and bottom), for the encoder. Returns the frame rate code written, and
// the timing rate of the source in *timing_num / *timing_den. False with job->error.
bool ConvertPicturesToRawb(ConvertJob* job, const std::string& rawb_path, uint32_t* timing_num,
                           uint32_t* timing_den);
// The job's pictures and sound written to a flic, a still-image series, an AVI file or WAV tracks.
bool ConvertExport(ConvertJob* job, ConvertOutputKind kind);
#endif

// The extension of a name (from its last dot after its last slash) in upper case; "" without one.
std::string ConvertUpperExtension(const std::string& name);
