// The decoder side of the vexil tool: a movie back to raw frames through the runtime's own stepping.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct VexilMovie;

struct DecodeOptions {
  bool preload = false;  // read the whole movie at the open instead of streaming through the ring
};

// A frame whose data was found damaged while decoding it.
struct DecodeDamage {
  uint32_t frame;  // 1-based
  uint32_t what;   // VEXIL_DAMAGE_* bits
};

struct DecodeReport {
  uint32_t width = 0, height = 0;  // stored size (interlaced and doubled movies are not stretched)
  uint32_t frames = 0;             // frames written: one pass, never the ring frame
  uint32_t frame_count = 0;        // frames of the movie, not counting the ring frame
  uint32_t palette_records = 0;    // palette records written (frame 0 and every change after it)
  int32_t rate_code = 0;           // as written into the raw frame file
  uint32_t sound_tracks = 0;       // WAV files written
  std::string truncation;          // DecodeTruncation of the movie; empty when the file is whole
  std::vector<DecodeDamage> damaged;  // frames written from damaged data, in order
};

// Decodes the movie in_path into the raw frame file out_path: frame_count frames in order at the
// stored height, a palette record before frame 0 and before every frame whose palette differs from the
// last one written. The runtime does the reading and decoding (8-bit, top-down); nothing waits for
// frame due times. Every sound track of the movie is written as a PCM WAV file named by
// DecodeTrackPath: the sound its frames carry during that pass, in the track's own format.
// A truncated movie gives the frames before the cut (report->truncation says where it is); frames
// decoded from damaged data are written as decoded and listed in report->damaged. Both still return
// true. An output that is the input file (by identity) is refused before anything is written. On
// failure (also a truncated movie without one whole frame) returns false with a one-line reason in
// *error (without the "vexil: " prefix) and removes the partly written output. report may be null.
bool DecodeMovie(const std::string& in_path, const std::string& out_path, const DecodeOptions& options,
                 DecodeReport* report, std::string* error);

// Where an open movie's file is cut: "truncated at frame N of M" (1-based) when the file ends inside
// frame N, "truncated in its ring frame" when only the ring frame is cut; empty for a whole file.
std::string DecodeTruncation(const VexilMovie* movie);
// What VEXIL_DAMAGE_* bits mean, as a phrase ("its video data runs out before the last block; ...").
std::string DecodeDamageText(uint32_t what);

// The raw frame file's rate code for a header frame period (ms when > 0, negated 10-microsecond units
// when < 0): the same period with the opposite sign convention; 0 when there is none or it cannot be
// expressed.
int32_t DecodeRateFromPeriod(int32_t frame_period);

// The WAV file of sound track k for the raw frame file out_path: out_path without its extension, then
// ".track<k>.wav" (OUT.rawb -> OUT.track0.wav).
std::string DecodeTrackPath(const std::string& out_path, uint32_t k);
