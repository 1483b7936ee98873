// The output file writer (OGFile family): frames a tool produces written to a flic, an AVI file with an
// optional PCM sound track, or a numbered series of still images, chosen by the name's extension.
// Exported from zltutil.
//
// One thread at a time per handle. The warn-once flags of the crash guards are process-wide.
#pragma once

#include <cstddef>
#include <cstdint>

#include "media/kit/kit.h"
#include "media/message.h"
#include "platform/callconv.h"
#include "util/flic_write.h"

// Sizes of the name fields, terminator included. Names that do not fit are refused at create.
constexpr size_t OGFILE_NAME_SIZE = 128;
constexpr size_t OGFILE_DESCRIPTION_SIZE = 256;

// Output types. Codes 1 to 15 are still-image series.
enum : int32_t {
  OGFILE_FLIC = 0,
  OGFILE_BMP = 1,
  OGFILE_JPG = 2,
  OGFILE_TGA = 3,
  OGFILE_TIF = 4,
  OGFILE_PCX = 5,
  OGFILE_GIF = 6,
  OGFILE_PNG = 7,
  OGFILE_AVI = 128,
};

// OGFileCreate flags.
enum : uint32_t {
  OGFILE_QUIET = 1,      // no message for an unsupported type; the overwrite question in a message box
  OGFILE_OVERWRITE = 2,  // replace existing files without asking
};

// Most digits a series number is written with.
constexpr int32_t OGFILE_MAX_DIGITS = 5;

struct OGAviState;

// The handle record, from OGFileCreate (utilmalloc, zeroed), freed by OGFileClose. Everything belongs
// to the family; callers may read the names and the description.
struct OGFILE {
  // Flic and AVI: the name written. Series: the name pattern, the caller's name with the number format
  // ("%03i") placed before the extension; the number is written at number_at by our own formatting.
  char name[OGFILE_NAME_SIZE];
  char first_name[OGFILE_NAME_SIZE];         // series: the first file's name and extension ("" at first)
  char description[OGFILE_DESCRIPTION_SIZE];  // what is being written, for the user
  uint32_t true_colour;                       // 1: frames of 0x00RRGGBB words; 0: 8-bit indices
  int32_t width, height;                      // pixels
  uint32_t frame_count;                       // frames the caller announced
  int32_t rate_num, rate_den;                 // frames per second as a fraction
  int32_t pitch;                              // row length of the caller's frames, in pixels
  uint32_t frames;                            // frames written; series: also the next file's number
  int32_t type;                               // OGFILE_FLIC .. OGFILE_AVI
  int32_t bits;                               // output bits per pixel: 8 or 24
  uint64_t total;                             // bytes written so far
  uint32_t error;                             // 1 once any write failed
  uint32_t avi_open;                          // 1 while the AVI file is open
  ZLTMessageFn callback;                      // or null
  uint8_t palette[768];                       // the last palette given (8-bit frames without one use it)

  ZLTOFLIC* flic;
  uint8_t* flic_frame;  // the frame packed to the flic's even width

  // Series.
  KitImage image;          // width × height at 8 or 24 bits, bottom-up
  int32_t image_pitch;     // negative: from the top row down
  uint8_t* image_top;      // the top row
  int32_t number_at;       // offset of the number format in name; -1: the files carry no number
  int32_t number_length;   // characters of the number format in name
  int32_t digits;          // digits of the numbers (1..OGFILE_MAX_DIGITS)
  uint32_t jpeg_quality;   // 1..100, from the profile

  OGAviState* avi;  // AVI output: file, streams, frame buffer and sound track
};

extern "C" {

// Creates the output and returns its handle, or null (with a kind-2 message when a callback exists,
// a kind-3 message without text when the user refused to overwrite).
//   parent: the window that owns the compression dialog of AVI output (an HWND, or null)
//   name: the output name; the type comes from its extension, upper-cased (".FLC" or none: flic, 8-bit
//     frames only; ".BMP", ".JPG", ".TGA", ".TIF", ".PCX", ".GIF", ".PNG": numbered stills, PCX and
//     GIF 8-bit only; ".AVI")
//   frame_count: frames that will be written (the digits of series numbers, the sound track's length)
//   rate_num / rate_den: frames per second (both above 0 for flic and AVI output)
//   width, height: frame size (1..32768; flics at most 8192); pitch: row length of the frames, pixels
//   callback: the message callback, or null; flags: OGFILE_QUIET, OGFILE_OVERWRITE
//   palette_bits: the palette mode bits the frames were read with (bits 0-2 nonzero: 8-bit frames with
//     a palette; 0: 32-bit frames)
// An AVI is written under a temporary name in the same directory and takes its name at OGFileClose, so
// an existing file stays as it was until then (and for good when the user cancels the codec dialog).
OGFILE* VEXIL_API OGFileCreate(void* parent, const char* name, uint32_t frame_count, int32_t rate_num,
                               int32_t rate_den, int32_t width, int32_t height, int32_t pitch,
                               ZLTMessageFn callback, uint32_t flags, uint32_t palette_bits);

// Writes one frame: 8-bit indices or 0x00RRGGBB words by the palette mode, rows top to bottom, pitch
// pixels apart; palette is 256 × (red, green, blue) for 8-bit frames. A failed write sets error.
void VEXIL_API OGFilePut(OGFILE* o, const void* pixels, const uint8_t* palette);

// The sound bytes to submit now, a whole number of sample frames (0 for outputs other than AVI). The
// first call creates the AVI's sound track with this format: 8 or 16 bits, 1 or 2 channels, 1 to
// 1,000,000 samples per second; later calls keep that format. Sound runs three quarters of a second
// ahead of the frames. Call order per frame: OGFilePutSoundAmount, OGFilePutSound with that many
// bytes, OGFilePut.
uint32_t VEXIL_API OGFilePutSoundAmount(OGFILE* o, int32_t samples_per_second, int32_t bits, int32_t channels);

// Appends PCM sound to the AVI's sound track; returns the bytes stored. Bytes past the last whole
// sample frame wait for the next call. Does nothing (0) for other outputs or without a sound track.
int32_t VEXIL_API OGFilePutSound(OGFILE* o, const void* data, uint32_t bytes);

// Finishes and closes the output and frees the handle; returns the output's size in bytes (series: the
// sum of the files written; 0 for an AVI that could not be completed, whose old file then stays).
uint64_t VEXIL_API OGFileClose(OGFILE* o);

}  // extern "C"
