// Sound tracks of the encoder: each frame's share of the sound, and the track writers (any sound the
// library's sound input reads, written as raw, differential or transform-coded chunks).
#pragma once

#include <cstdint>
#include <string>

struct CSFILE;

enum class SoundCoding { raw, delta, transform };

// Quality numbers of the compressed sound writer: the level (quality mod 100, 0..9 lossless) and, from
// 100 up, the transform coding (100..199 the per-channel cosine variant, 200..299 the interleaved one).
constexpr uint32_t kEncodeDeltaQuality = 0;        // lossless differential coding
constexpr uint32_t kEncodeTransformQuality = 104;  // the library's default quality

// How far the sound runs ahead of the picture in the file by default: frame 0 carries its own share
// and this much more, so that the player has a cushion queued before the picture starts and the sound
// device never runs dry between frames. Playback times the frames by the sound's position, so the lead
// costs no synchronisation.
constexpr uint32_t kEncodeSoundLeadUnits = 100000;  // one second in 10-microsecond units

// The byte range [*begin, *end) of a sound of total_bytes (rate sample frames per second of frame_bytes
// each) that frame `frame` of a `frames`-frame movie carries, for a frame period of period_units
// 10-microsecond units (non-zero) and a lead of lead_units. Sound sample frame s plays at s / rate
// seconds; frame 0 carries the samples that start before the end of frame 0 plus the lead, every later
// frame the samples that start within its own span moved by the lead. Sound past the end of the last
// frame is not stored. Empty for frames past the sound or the movie.
void EncodeSoundShare(uint32_t rate, uint32_t frame_bytes, uint64_t total_bytes, uint32_t period_units,
                      uint32_t lead_units, uint32_t frames, uint32_t frame, uint32_t* begin, uint32_t* end);

// The bytes of sound that play while a `frames`-frame movie of period_units plays: every sample frame
// starting before its end. A shorter sound is padded with silence up to it, so that every frame carries
// sound and playback, which times the frames by the sound's position, keeps its pace to the end.
uint64_t EncodeSoundMovieBytes(uint32_t rate, uint32_t frame_bytes, uint32_t period_units, uint32_t frames);

// Opens path (anything the sound input reads by name: WAV files, movie sound tracks, lists) in its
// own sample format, from start_ms on, as a track writer: raw PCM chunks, or the differential or transform coding at quality. Null with a
// one-line reason in *error. The caller closes it with CSFileClose.
CSFILE* EncodeSoundOpen(const std::string& path, SoundCoding coding, uint32_t quality, uint32_t start_ms,
                        std::string* error);
