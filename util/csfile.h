// The compressed sound writer ("CSFile"): any sound the sound input reads, turned into the sound chunks
// of the video format (raw PCM, the differential coding with optional lossy masking, or the transform
// coding), with leading silence, a length, looping and repeating. Exported from zltutil.
#pragma once

#include <cstdint>

#include "media/message.h"
#include "platform/callconv.h"

struct SFILE;
struct ZLTFILE;
struct HUFF;
struct TransformEncoder;

// The writer record, from CSFileOpen, freed by CSFileClose. Callers may read the fields up to the
// totals; the rest belongs to the family. One thread at a time per record.
struct CSFILE {
  SFILE* source;              // delivers PCM in the output format
  TransformEncoder* encoder;  // with the transform coding, else null
  uint32_t level;             // quality mod 100: 0..9 lossless, higher is smaller
  uint32_t raw;               // 1: chunks carry raw PCM
  uint32_t silence;           // 0x80808080 for 8-bit output, 0 for 16-bit
  uint32_t lead_left, lead;   // bytes of leading silence still to emit, and as configured
  uint32_t remaining, length;  // bytes of the length still to take, and as configured
  uint32_t delta_mask;        // AND-mask of each delta (low 8 or 16 bits)
  uint32_t error_bound;       // largest error a masked delta may cause
  uint32_t loop;              // restart the source when it ends before the length
  uint32_t repeat;            // after the length, start again with the lead-in
  ZLTFILE* output;            // where chunks go (the caller's)
  HUFF* trees[4];             // byte trees of the differential coding
  uint32_t last_fetched, last_written;    // PCM bytes taken and chunk bytes written by the last CSFilePut
  uint32_t total_fetched, total_written;  // running totals
  // Family state.
  uint32_t cosine;            // the transform coding's variant: 1 per-channel cosine, 0 interleaved Fourier
  uint32_t block;             // bytes per output sample frame
  uint32_t bits, channels, rate;  // output format
  uint64_t asked, covered;    // transform coding: PCM bytes asked for and covered by blocks in all
  uint8_t* pcm;               // scratch for one chunk's PCM
  uint32_t pcm_size;
  uint64_t cycle_bytes;       // PCM taken from the source since it last started (0: an empty cycle)
  uint32_t failed;            // a chunk could not be coded (code trees too deep, no memory)
};

extern "C" {

// Opens name through the sound input (start, end, track, raw format and offset, callback as SFileOpen;
// rate, bits and channels choose the output format, 0 the source's) for chunks of quality: quality mod
// 100 is the level (0..9 lossless), quality / 100 of 1 or more asks for the transform coding where the
// output is 16-bit at 16000 Hz or more (below 200 the per-channel cosine variant, from 200 the
// interleaved Fourier one). A raw format reads the source at its own rate and format, and (when 4 or
// more) writes raw PCM chunks. lead_ms of silence come first; length_ms (0: the whole source) is the
// length, padded with silence; loop restarts a source that ends early, repeat starts over (lead-in
// included) after the length. Null when the record cannot be made or the source cannot be opened.
CSFILE* VEXIL_API CSFileOpen(const char* name, uint32_t quality, int32_t loop, int32_t repeat, uint32_t lead_ms,
                             uint32_t length_ms, uint32_t rate, uint32_t bits, uint32_t channels, int32_t start,
                             int32_t end, uint32_t track, uint32_t raw_format, uint32_t raw_offset,
                             ZLTMessageFn callback);
// Sets where chunks are written; the file stays the caller's.
void VEXIL_API CSFileSetOutput(CSFILE* cs, ZLTFILE* output);
// Writes one chunk holding up to bytes bytes of PCM (whole sample frames) at the output's position, or
// nothing once the length is used up (unless repeating). With the transform coding the chunk holds
// whole blocks: as many as bring the PCM covered in all up to the PCM asked for in all, so a chunk may
// cover more than asked and the next one less, or nothing. last_written says what was written.
void VEXIL_API CSFilePut(CSFILE* cs, uint32_t bytes);
// Closes the source and frees the record; the output file is the caller's. Null is ignored.
void VEXIL_API CSFileClose(CSFILE* cs);
// Reads /L (the quality, default 104) and /P (a flag for the calling tool, stored as 0 or 1) when their
// pointers are given, then the sound input's switches (SFileCommandLine). Returns what
// SFileCommandLine returns: the number of sound-input switches found in the line.
int32_t VEXIL_API CSFileCommandline(char* line, int32_t* quality, int32_t* p_flag, int32_t* rate, int32_t* bits,
                                    int32_t* channels, int32_t* start, int32_t* end, int32_t* track,
                                    int32_t* raw_format, int32_t* raw_offset);

}  // extern "C"

// What CSFileOpen takes, plus a choice for our own tools.
struct CSFileSettings {
  const char* name = nullptr;
  uint32_t quality = 0;
  int32_t loop = 0, repeat = 0;
  uint32_t lead_ms = 0, length_ms = 0;
  uint32_t rate = 0, bits = 0, channels = 0;
  int32_t start = 0, end = 0;
  uint32_t track = 0, raw_format = 0, raw_offset = 0;
  ZLTMessageFn callback = nullptr;
  bool raw_chunks = false;  // chunks carry raw PCM whatever the source
};

// CSFileOpen with the settings.
CSFILE* csfile_open(const CSFileSettings& settings);

// Makes the length at least bytes (cut to whole sample frames and to 32 bits), so a source that ends
// sooner is followed by silence up to it. Only before the first chunk; a longer length is kept.
void csfile_pad_to(CSFILE* cs, uint64_t bytes);

// The sound-track descriptor of the video format for the chunks this writer writes: rate, channels,
// bits, present, compressed, and the transform variant.
uint32_t csfile_track_format(const CSFILE* cs);
