// The detection table of the graphics input: which reader a file name goes to, tried in a fixed order.
#pragma once

#include <cstdint>

// The rows, in the order they are tried.
enum GFileRow : int32_t {
  GFILE_ROW_WAV = 1,  // RIFF/WAVE: straight to the sound-only row
  GFILE_ROW_FLIC,
  GFILE_ROW_VEXILOR,
  GFILE_ROW_ZARN,
  GFILE_ROW_PROGRAM,  // movie embedded in an .EXE or .SCR
  GFILE_ROW_RLA,
  GFILE_ROW_BMP,
  GFILE_ROW_PCX,
  GFILE_ROW_TGA,
  GFILE_ROW_GIF,
  GFILE_ROW_DIRECTSHOW,
  GFILE_ROW_AVI,
  GFILE_ROW_TIF,
  GFILE_ROW_JPEG,
  GFILE_ROW_QUICKTIME,
  GFILE_ROW_PNG,
  GFILE_ROW_SOUND,
  GFILE_ROW_RAW,
  GFILE_ROW_COUNT
};

// The default extension a row appends to a name without one ("" for rows that use the name as it is).
const char* gfile_row_extension(int32_t row);

// For tests: switches a row off (or on again); a row that is off refuses every file. Process-wide.
void gfile_detect_enable(int32_t row, bool on);
// For tests: called with the row and the name before each try; null removes it. Process-wide.
typedef void (*GFileDetectHook)(int32_t row, const char* name);
void gfile_detect_set_hook(GFileDetectHook hook);
