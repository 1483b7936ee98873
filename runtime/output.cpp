// VexilSetOutputBuffer: checks the caller's buffer against the picture and fills the output binding.
#include "runtime/output.h"

#include <cstring>

#include "runtime/heap.h"
#include "runtime/movie.h"

namespace {

// 256 colours of two bytes each; this is the size of the colour table at the end of a binding.
constexpr uint32_t kColourBytes = 512;

// Bytes of the binding block: header, change map rounded to 8 bytes, colour table when wanted.
uint32_t binding_bytes(uint32_t map_bytes, bool colours) {
  // Header and map are each rounded up to a multiple of 8, so the map starts 8-aligned. For
  // example, map_bytes 282 becomes 288, and the colour table, when present, fills the last 512
  // bytes.
  return static_cast<uint32_t>((sizeof(VexilOutput) + 7) / 8 * 8) + (map_bytes + 7) / 8 * 8 +
         (colours ? kColourBytes : 0);
}

// Clears colour_table along with output, so the movie keeps no pointer into the freed block.
void release(VexilMovie* m) {
  heap_free(m, m->output);
  m->output = nullptr;
  m->output_size = 0;
  m->colour_table = nullptr;
}

}  // namespace

uint32_t output_stored_height(const VexilMovie* movie) {
  // Interlaced and doubled movies store half the display rows. For example, header height 240
  // gives 120 stored rows.
  return (movie->flags & (VEXIL_HEADER_INTERLACED | VEXIL_HEADER_DOUBLED)) ? movie->height / 2
                                                                            : movie->height;
}

uint32_t output_map_bytes(const VexilMovie* movie) {
  // One map byte covers 16 blocks of 4x4, that is 256 pixels. For example, 320 x 200 stored gives
  // 64000 / 256 = 250, plus 32 = 282. The 64-bit product keeps width x height from overflowing.
  return static_cast<uint32_t>(uint64_t(movie->width) * output_stored_height(movie) / 256) + 32;
}

void output_build_colours(VexilOutput* out, const uint8_t palette[768]) {
  // An 8-bit binding without a colour table is left alone.
  if (!out->colours) return;
  const bool six = out->format == VEXIL_FORMAT_565;
  for (int i = 0; i < 256; ++i) {
    // Components keep their top 5 bits, and green keeps 6 for 565. For example, (255, 128, 0)
    // gives 0x7E00 in 555 (31<<10 | 16<<5) and 0xFC00 in 565 (31<<11 | 32<<5).
    const uint32_t r = palette[3 * i] >> 3, b = palette[3 * i + 2] >> 3;
    const uint32_t g = palette[3 * i + 1] >> (six ? 2 : 3);
    out->colours[i] = static_cast<uint16_t>(six ? r << 11 | g << 5 | b : r << 10 | g << 5 | b);
  }
}

int32_t VexilSetOutputBuffer(VexilMovie* movie, int32_t left, int32_t top, int32_t pitch,
                             int32_t buffer_height, void* buffer, uint32_t mode) {
  if (!movie) return 0;
  // A null buffer unbinds the output and counts as success.
  if (!buffer) {
    release(movie);
    return 1;
  }
  const uint32_t fmt_bits = mode & VEXIL_OUTPUT_FORMAT_MASK;
  uint32_t format;
  // Any unknown format bits give format 3, which the fits test below rejects.
  if (fmt_bits == VEXIL_OUTPUT_8BIT) format = VEXIL_FORMAT_8;
  else if (fmt_bits == VEXIL_OUTPUT_555) format = VEXIL_FORMAT_555;
  else if (fmt_bits == VEXIL_OUTPUT_565) format = VEXIL_FORMAT_565;
  else format = 3;
  const uint32_t bpp = format == VEXIL_FORMAT_8 ? 1 : 2;
  // The picture must lie inside the buffer: columns left .. left + width - 1 within the pitch, display
  // rows top .. top + height - 1 within buffer_height.
  const bool fits = format != 3 && left >= 0 && top >= 0 && pitch > 0 && buffer_height > 0 &&
                    (int64_t(left) + movie->width) * bpp <= pitch &&
                    int64_t(top) + movie->height <= buffer_height && movie->width > 0;
  // A rejected buffer also drops the previous binding, so the movie is left without output.
  if (!fits) {
    release(movie);
    return 0;
  }

  const uint32_t map_bytes = output_map_bytes(movie);
  const bool want_colours = bpp == 2;
  VexilOutput* out = static_cast<VexilOutput*>(movie->output);
  // A new block is needed when there is none, when the present one is too small for the wanted
  // layout, or when the map size changed.
  if (!out || out->size < binding_bytes(map_bytes, want_colours) || out->map_bytes != map_bytes) {
    // A binding that already has colours keeps a table even for 8-bit output, so colours built
    // earlier survive the switch.
    const bool colours = want_colours || (out && out->colours);
    const uint32_t size = binding_bytes(map_bytes, colours);
    VexilOutput* fresh = static_cast<VexilOutput*>(heap_alloc(movie, size));
    if (!fresh) {
      release(movie);
      return 0;
    }
    // Zeroing clears the change map and the scan fields of the new binding.
    memset(fresh, 0, size);
    fresh->size = size;
    fresh->map_bytes = map_bytes;
    fresh->map = reinterpret_cast<uint8_t*>(fresh) + (sizeof(VexilOutput) + 7) / 8 * 8;
    fresh->colours = colours ? reinterpret_cast<uint16_t*>(reinterpret_cast<uint8_t*>(fresh) + size - kColourBytes)
                             : nullptr;
    // The old colours must be copied before release frees the old block.
    if (out && out->colours && fresh->colours) memcpy(fresh->colours, out->colours, kColourBytes);
    release(movie);
    movie->output = fresh;
    movie->output_size = size;
    out = fresh;
  }
  movie->colour_table = out->colours;

  const bool bottom_up = (mode & VEXIL_OUTPUT_BOTTOM_UP) != 0;
  const bool interlaced = (movie->runtime_flags & VEXIL_Y_NONE) == VEXIL_Y_INTERLACE;
  const bool doubled = (movie->runtime_flags & VEXIL_Y_NONE) == VEXIL_Y_DOUBLE;
  const intptr_t line = bottom_up ? -intptr_t(pitch) : intptr_t(pitch);
  // For bottom-up buffers the picture's first row is buffer row buffer_height - top - 1, and lines
  // step by -pitch. For example, height 480 and top 10 give row 469.
  const int64_t y = bottom_up ? int64_t(buffer_height) - top - 1 : top;
  movie->output_left = left;
  movie->output_top = top;
  out->first = static_cast<uint8_t*>(buffer) + y * pitch + int64_t(left) * bpp;
  out->blocks_per_row = movie->width / 4;
  out->block_rows = output_stored_height(movie) / 4;
  // Interlaced and doubled output places stored rows on every other buffer line. A doubled binding
  // also writes each row one line further on through dup_step.
  out->row_step = (interlaced || doubled) ? 2 * line : line;
  out->dup_step = doubled ? line : 0;
  out->block_step = 4 * intptr_t(bpp);
  // A block row spans 4 stored rows, each row_step apart.
  out->block_row_step = 4 * out->row_step;
  out->bytes_per_pixel = bpp;
  out->vxl4 = memcmp(movie->magic, "VXL4", 4) == 0;
  out->doubled = doubled;
  out->format = format;
  // The change-map scan restarts from block 0 for the new binding.
  out->scan_block = out->scan_run_end = 0;
  return 1;
}
