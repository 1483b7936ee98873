// The graphics input: one handle (GFILE) over every kind of picture source (stills, numbered sequences,
// list files, raw frame files, RLA images, AVI, flics, Vexilor and Zarn movies, movies inside programs),
// opened by GFileOpen, read frame by frame with GFileGet, rewound by GFileReset, closed by GFileClose.
//
// Callers read the leading fields of the record (up to and including the placement) after a successful
// open and after each GFileGet; everything else belongs to the family. One thread at a time per handle;
// two handles may be read at the same time on different threads. Exported from zltutil.
#pragma once

#include <cstddef>
#include <cstdint>

#include "media/message.h"
#include "platform/callconv.h"

// Fixed name fields: a name must be shorter than this (terminator included in the size).
constexpr size_t GFILE_NAME_SIZE = 128;

// Type codes. Codes below GFILE_TYPE_STILL are still images.
enum : int32_t {
  GFILE_TYPE_BMP = 3,
  GFILE_TYPE_GIF = 4,
  GFILE_TYPE_TIF = 5,
  GFILE_TYPE_JPEG = 6,
  GFILE_TYPE_TGA = 7,
  GFILE_TYPE_PNG = 8,
  GFILE_TYPE_PCX = 9,
  GFILE_TYPE_STILL = 32,
  GFILE_TYPE_AVI = 32,
  GFILE_TYPE_QUICKTIME = 33,
  GFILE_TYPE_DIRECTSHOW = 34,
  GFILE_TYPE_FLIC = 128,
  GFILE_TYPE_VEXILOR = 129,
  GFILE_TYPE_RAW = 130,
  GFILE_TYPE_ZARN = 131,
  GFILE_TYPE_RLA = 132,
  GFILE_TYPE_LIST = 256,
  GFILE_TYPE_SOUND = 512,
};

// Open flags (GFileOpen argument 2) and the normalised flags of the record.
enum : uint32_t {
  GFILE_PALETTE_MASK = 7,        // 0: 32-bit output; n: 8-bit output with palette mode n - 1
  GFILE_KEEP_ALPHA = 0x100,
  GFILE_HALVE_HEIGHT = 0x200,
  GFILE_HALVE_WIDTH = 0x400,
  GFILE_FIELD_1 = 0x800,         // deinterlace keeping field 1
  GFILE_FIELD_2 = 0x1000,        // deinterlace keeping field 2
  GFILE_BLEND_FIELDS = 0x2000,
  GFILE_TRIANGLE = 0x4000,
  GFILE_BOX = 0x8000,
};

// Results of GFileBestPalette above which the palette source is finished.
constexpr uint32_t GFILE_PALETTE_END = 0x10000;

// Where the scaled picture lands on the canvas, per axis. The copy takes visible_w × visible_h pixels
// from picture column pic_x, row pic_y, to canvas column -dest_x, row -dest_y (dest_* are 0 or
// negative); right and bottom are the canvas columns and rows the picture leaves uncovered after it.
// For every axis |dest| + visible + uncovered equals the canvas size.
struct GFilePlacement {
  int32_t pic_x, pic_y;
  int32_t x, y;  // as requested
  int32_t visible_w, visible_h;
  int32_t right, bottom;
  int32_t dest_x, dest_y;
};

struct GFILE;
struct GFileReaderState;
struct FilterChain;

// What the reader of a type does for a handle (media/input/readers.h has the table of types).
struct GFileReaderOps {
  // Reads the next source frame into the handle's current picture (picture, picture_pitch,
  // picture_width, picture_height, bits, bytes_read) and, when the frame brings one, the source palette,
  // setting *palette_changed. False only when the caller's callback asked to stop (nothing was read).
  bool (*read)(GFILE* g, bool* palette_changed);
  // Back to the first frame of the source (the skip to the first selected frame runs on the next read).
  void (*reset)(GFILE* g);
  // Releases the reader state.
  void (*close)(GFILE* g);
};

struct GFILE {
  char file_name[GFILE_NAME_SIZE];     // the name opened, with any extension detection appended
  char display_name[GFILE_NAME_SIZE];  // what callers show for the type
  int32_t true_colour;                 // 1: 32-bit output
  int32_t keep_alpha;                  // 32-bit sources keep their top byte in 32-bit output
  int32_t type;
  int32_t canvas_width, canvas_height;  // every delivered frame's size
  int32_t source_width, source_height;  // as the file states them
  int32_t has_sound, has_alpha;
  uint32_t flags;                      // normalised open flags
  int32_t period;                      // output frame period, -(100000 × out_den / out_num)
  uint32_t out_num, out_den;           // output rate
  uint32_t timing_num, timing_den;     // rate at which source frames follow each other
  uint32_t file_num, file_den;         // the file's own rate
  uint32_t frame_count;                // source frames after the start/end selection
  uint32_t frames_read;                // source frames read so far
  uint32_t out_count;                  // output frames
  uint32_t out_done;                   // output frames delivered so far
  int32_t scaled_width, scaled_height;  // the size the picture is resampled to before placing
  int32_t width_arg, height_arg;        // as passed
  void* resampler[2];                   // unused: kept for the record's layout (the frame filters keep
  int32_t resample_kind;                // 0 cubic, 1 triangle, 2 box    their state in filter_chain)
  uint8_t* work[2];                     // unused, as resampler
  int32_t work_current;                 // unused, as resampler
  // The current source picture: its top row, the distance from a row to the one below (negative for
  // bottom-up storage), its size in pixels and bit depth (8, 16 = 5-5-5, 24 = blue, green, red, 32).
  const uint8_t* picture;
  ptrdiff_t picture_pitch;
  int32_t picture_width, picture_height;
  int32_t source_bits;                 // reported depth: 32 when the picture is scaled
  int32_t bits;                        // depth of the current picture
  int32_t detected_bits;               // the source's own depth (8, 16, 24 or 32)
  uint8_t* output;                     // canvas pixels, made on the first GFileGet
  int32_t output_pitch;                // bytes per canvas row
  uint32_t bytes_read;                 // of the current frame
  uint64_t file_size;
  uint32_t total_frames;               // source frames before the selection
  uint8_t palette[768];                // output palette, red, green, blue
  int32_t at_end;                      // the last output frame has been delivered
  GFilePlacement place;
  uint8_t source_palette[768];         // the current source frame's palette

  // ---- The family's own state from here on. ----
  uint8_t* remap;                      // 256 entries: source index -> output index
  uint16_t* colour_cache;              // 2^18 entries: index + 256 per 6-bit colour, 0 = empty
  ZLTMessageFn callback;
  uint32_t first_selected;             // index of the first selected source frame
  uint32_t palette_countdown;
  GFILE* palette_source;               // palette analysis input, made on demand
  uint32_t track_format[7];            // sound-track descriptors copied from the source
  const GFileReaderOps* ops;           // the reader of the type
  GFileReaderState* reader;            // its state
  // Palette range and analysis choices.
  int32_t first_index, entries, palette_mode, dither, interval, system_colours;
  int32_t first_index_open;            // first_index as given at open (restored by GFileReset)
  int32_t shift, shift_toggle;
  char palette_file[GFILE_NAME_SIZE];
  char status[GFILE_NAME_SIZE];
  int32_t deinterlace;                 // 1 (0x800) or 2 (0x1000) for the field kept, + 8 (0x2000) to blend
  // The arguments of GFileOpen kept for reopening the same input (palette analysis, list members).
  uint32_t open_flags;
  int32_t open_width_arg, open_height_arg;
  uint32_t halve;                      // GFILE_HALVE_WIDTH / _HEIGHT applied to the scaled size
  int32_t rate_args[4];
  int32_t canvas_arg_w, canvas_arg_h;
  int32_t start_arg, end_arg;
  // Progress of reading.
  int32_t started;                     // the skip to the first selected frame has been done
  int32_t source_at_end;               // frames_read reached frame_count
  int32_t palette_started;             // a palette has been computed since open or reset
  int32_t cancelled;                   // the callback asked to stop during the last call
  int32_t member_changed;              // lists: a new member delivered the current picture
  int32_t palette_preread;             // palette source: the current picture is read but not analysed
  FilterChain* filter_chain;           // the frame filters' resamplers and work buffers, made on demand
  // Buffers owned by the handle: the blank picture and the 8-bit or 32-bit picture of simple readers.
  uint8_t* blank;
  uint8_t* frame_buffer;
  uint32_t frame_buffer_size;
};

extern "C" {

// Opens an input (the 23 arguments of the graphics input; see media/input/gfile_open.cpp for each).
// Null on failure, after reporting "Error opening: %s" or "No files in the list file." (kind 2)
// through callback when there is one. The handle is the caller's until GFileClose.
GFILE* VEXIL_API GFileOpen(const char* name, uint32_t flags, int32_t timing_num, int32_t timing_den,
                           int32_t out_num, int32_t out_den, int32_t width, int32_t height, int32_t x,
                           int32_t y, int32_t canvas_width, int32_t canvas_height, int32_t start,
                           int32_t end, int32_t palette_interval, int32_t first_index, int32_t entries,
                           int32_t palette_shift, int32_t system_colours, int32_t dither,
                           const char* palette_file, const char* status, ZLTMessageFn callback);

// Back to the first selected frame; returns the first palette index given at open (0 for null).
int32_t VEXIL_API GFileReset(GFILE* g);

// Releases the handle and everything it made. Null is ignored.
void VEXIL_API GFileClose(GFILE* g);

// Delivers the next frame into g->output (and g->palette for 8-bit output). Returns 1, or 0 when the
// callback asked to stop or the palette source could not be opened (the handle stays usable). The
// filter arguments: median (nonzero: on), soften (low 16 bits horizontal, high 16 bits vertical, in
// 1/256 percent), levels (clipped to 128), brightness (percent), gamma (1.0: none), black threshold.
uint8_t VEXIL_API GFileGet(GFILE* g, int32_t median, int32_t soften, int32_t levels, int32_t brightness,
                           float gamma, int32_t black);

// Fills palette from the next window of frames of the palette source g (see media/deliver/palette.h).
uint32_t VEXIL_API GFileBestPalette(GFILE* g, uint8_t* palette, const uint8_t* previous, int32_t canvas_width,
                                    int32_t canvas_height, int32_t pitch, int32_t dest_x, int32_t dest_y,
                                    int32_t right, int32_t bottom, int32_t median, int32_t soften,
                                    int32_t levels, int32_t brightness, float gamma, int32_t black);

// Takes the graphics-input switches out of a command line (text is rewritten in place) and stores each
// value through its pointer; a null pointer leaves its switch in the text. Results in order: open flags,
// timing rate, output rate (numerator, denominator each), median, soften, levels, brightness, gamma,
// black threshold, width, height, x, y, canvas width, canvas height, start, end, palette interval,
// first palette index, palette entries, palette shift, system colours, dither, palette file name (at
// least as many bytes as text).
void VEXIL_API GFileCommandLine(char* text, int32_t* flags, int32_t* timing_num, int32_t* timing_den,
                                int32_t* out_num, int32_t* out_den, int32_t* median, int32_t* soften,
                                int32_t* levels, int32_t* brightness, float* gamma, int32_t* black,
                                int32_t* width, int32_t* height, int32_t* x, int32_t* y, int32_t* canvas_width,
                                int32_t* canvas_height, int32_t* start, int32_t* end, int32_t* interval,
                                int32_t* first_index, int32_t* entries, int32_t* shift,
                                int32_t* system_colours, int32_t* dither, char* palette_file);

}  // extern "C"
