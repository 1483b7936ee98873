// The output binding: where decoded blocks land in the caller's buffer, the change map and the 16-bit
// colour table. Created by VexilSetOutputBuffer, kept in VexilMovie::output, freed by VexilClose.
#pragma once

#include <cstddef>
#include <cstdint>

struct VexilMovie;

// Pixel formats of a binding.
constexpr uint32_t VEXIL_FORMAT_8 = 0;    // palette indices
constexpr uint32_t VEXIL_FORMAT_555 = 1;  // 16-bit, red in bits 10-14
constexpr uint32_t VEXIL_FORMAT_565 = 2;  // 16-bit, red in bits 11-15

// Header of the binding block; the change map follows it, and a binding made for 16-bit output ends
// with 256 16-bit colours. All steps are in bytes and negative for bottom-up buffers.
struct VexilOutput {
  uint32_t size;            // bytes of the whole block
  uint32_t map_bytes;       // change-map bytes (groups plus 32 spare)
  uint8_t* first;           // first output pixel of the frame (top-left stored pixel)
  uint32_t blocks_per_row;  // width / 4
  uint32_t block_rows;      // stored height / 4
  intptr_t row_step;        // from one stored row of a block to the next
  intptr_t dup_step;        // doubled display: from a row to its copy below; 0 otherwise
  intptr_t block_step;      // to the next block of a block row (4 pixels)
  intptr_t block_row_step;  // to the next block row (4 stored rows)
  uint32_t bytes_per_pixel; // 1 or 2
  uint32_t vxl4;            // full blocks carry the VXL4 mode prefix
  uint32_t doubled;         // every stored row goes to two output rows
  uint32_t format;          // VEXIL_FORMAT_*
  // Change-map scan (changed_rects.cpp): next block to look at, end of the marked run being cut into
  // strips, and whether the last decode wrote any block.
  uint32_t scan_block;
  uint32_t scan_run_end;
  uint32_t any_written;
  uint8_t* map;        // one byte per group of 16 blocks
  uint16_t* colours;   // 256 16-bit colours, or null when the block has none
};

// Change-map bytes for a movie: width x stored height / 256 plus 32 spare.
uint32_t output_map_bytes(const VexilMovie* movie);
// Rows of the picture as stored in the file (the header height, not doubled for display).
uint32_t output_stored_height(const VexilMovie* movie);
// Rebuilds the colour table of a 16-bit binding from the movie palette in the binding's format.
void output_build_colours(VexilOutput* out, const uint8_t palette[768]);
