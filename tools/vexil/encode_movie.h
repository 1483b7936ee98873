// The encoder proper: reads a raw frame file twice (statistics, then coding) and writes a Vexilor movie
// with four code trees built from the frames, palette chunks where the palette changed, and an optional
// ring frame.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/vexil/encode_blocks.h"
#include "tools/vexil/encode_sound.h"

class ProgressBar;

struct EncodeOptions {
  bool vxl4 = true;               // "VXL4" with the compact full-block modes, else "VXL2"
  bool ring = false;              // add the frame that turns the last picture back into frame 0's
  bool override_period = false;   // store frame_period instead of the input's rate
  int32_t frame_period = 0;       // header form: > 0 ms, < 0 minus 10-microsecond units, 0 no timing
  uint32_t display_flags = 0;     // VEXIL_HEADER_INTERLACE or VEXIL_HEADER_DOUBLE
  ProgressBar* progress = nullptr;  // where the passes show how far they are, or null
  std::vector<std::string> sound;  // sound files (anything the sound input reads), one track each (at most 7)
  SoundCoding sound_coding = SoundCoding::raw;
  int32_t sound_quality = -1;     // the writer's quality (delta: 0..99, transform: 100..299); -1 the default
  uint32_t sound_lead_units = kEncodeSoundLeadUnits;  // how far frame 0's sound runs ahead (10 us units)
  uint32_t sound_start_ms = 0;    // where in each sound file the movie's sound starts
  bool sound_pad = true;          // a sound that ends before the movie is followed by silence to its end
};

struct EncodeReport {
  uint32_t frames = 0;            // frames of the movie, not counting the ring frame
  uint32_t palette_chunks = 0;    // frames (ring frame included) that carry a palette chunk
  uint32_t rounded_levels = 0;    // 8-bit palette levels of the input that had to be rounded
  uint32_t rounded_palettes = 0;  // input palettes in which some level was rounded
  int32_t frame_period = 0;       // as stored
  uint64_t file_bytes = 0;
  uint32_t tree_data_size = 0;
  EncodeBlockCounts blocks;       // summed over all stored frames
  uint32_t sound_tracks = 0;
  uint64_t sound_cut_bytes = 0;   // PCM bytes of the sound files beyond the last frame, not stored
  uint32_t sound_not_transformed = 0;  // tracks asked for the transform coding that are 8-bit or below
                                       // 16000 Hz, stored with the differential coding instead
};

// Encodes raw frame file in_path into the movie out_path. Each sound file becomes a track whose frames
// carry their share of its samples, frame 0 also the lead (a movie with sound needs a frame rate);
// sound past the last frame is cut, and a shorter sound is padded with silence to the movie's end
// (without sound_pad, frames after the end of the sound carry no chunk and play unpaced). An out_path
// that is the input or one of the sound files (the same file by identity) is refused before anything
// is written. On failure returns false with a one-line reason in *error (without the "vexil: " prefix)
// and removes the partly written output.
// Not reentrant: the code-tree builder's working memory is process-wide.
bool EncodeMovie(const std::string& in_path, const std::string& out_path, const EncodeOptions& options,
                 EncodeReport* report, std::string* error);
