// GIF header: the logical screen, the colour tables, and a walk over the blocks that finds the first
// image and tells whether a second one follows. The pixels come from the system (gif_deliver places
// them).
#include <cstring>

#include "media/kit/formats.h"
#include "util/byteorder.h"

namespace {

bool read_table(KitReader& in, int bits, uint8_t (*palette)[4]) {
  uint8_t rgb[256 * 3];
  const int count = 1 << bits;
  if (!in.read_all(rgb, static_cast<size_t>(count) * 3)) return false;
  for (int i = 0; i < count; ++i) {
    palette[i][0] = rgb[3 * i + 2];
    palette[i][1] = rgb[3 * i + 1];
    palette[i][2] = rgb[3 * i];
    palette[i][3] = 0;
  }
  return true;
}

// Skips data sub-blocks up to the empty one that ends them; false when the file ends first.
bool skip_sub_blocks(KitReader& in) {
  for (;;) {
    const int n = in.byte();
    if (n < 0) return false;
    if (n == 0) return true;
    if (!in.skip(static_cast<uint64_t>(n))) return false;
  }
}

}  // namespace

int gif_parse(KitReader& in, GifHeader* h) {
  std::memset(h, 0, sizeof *h);
  uint8_t hd[13];
  if (!in.seek(0) || !in.read_all(hd, sizeof hd)) return KIT_BAD_DATA;
  if (std::memcmp(hd, "GIF87a", 6) != 0 && std::memcmp(hd, "GIF89a", 6) != 0) return KIT_BAD_DATA;
  int64_t width = load_le16(hd + 6), height = load_le16(hd + 8);
  uint8_t global[256][4] = {};
  int global_bits = 0;
  if (hd[10] & 0x80) {
    global_bits = (hd[10] & 7) + 1;
    if (!read_table(in, global_bits, global)) return KIT_BAD_DATA;
  }
  h->background = hd[11];
  h->transparent = -1;

  int images = 0;
  int transparent = -1;  // from the latest graphic control block
  while (images < 2) {
    const int kind = in.byte();
    if (kind == 0x3B || kind < 0) break;  // the trailer, or a file cut short after its images
    if (kind == 0x21) {
      const int label = in.byte();
      if (label < 0) break;
      if (label == 0xF9 && images == 0) {
        // Graphic control: size 4, flags, delay, transparent index.
        uint8_t gc[5];
        if (!in.read_all(gc, sizeof gc)) break;
        transparent = gc[0] == 4 && (gc[1] & 1) ? gc[4] : -1;
      }
      if (!skip_sub_blocks(in)) break;
      continue;
    }
    if (kind != 0x2C) break;  // anything else ends what can be read
    uint8_t d[9];
    if (!in.read_all(d, sizeof d)) break;
    int table_bits = 0;
    uint8_t local[256][4] = {};
    if (d[8] & 0x80) {
      table_bits = (d[8] & 7) + 1;
      if (!read_table(in, table_bits, local)) break;
    }
    if (images == 0) {
      h->left = load_le16(d);
      h->top = load_le16(d + 2);
      h->image_width = load_le16(d + 4);
      h->image_height = load_le16(d + 6);
      h->interlaced = d[8] & 0x40;
      h->transparent = transparent;
      if (table_bits) {
        std::memcpy(h->palette, local, sizeof local);
        h->colors = 1 << table_bits;
        h->info.bits = table_bits;
      } else if (global_bits) {
        std::memcpy(h->palette, global, sizeof global);
        h->colors = 1 << global_bits;
        h->info.bits = global_bits;
      } else {
        for (int i = 0; i < 256; ++i) h->palette[i][0] = h->palette[i][1] = h->palette[i][2] = static_cast<uint8_t>(i);
        h->colors = 256;
        h->info.bits = 8;
      }
    }
    ++images;
    // The LZW code size, then the coded pixels.
    if (in.byte() < 0 || !skip_sub_blocks(in)) break;
  }
  if (images == 0) return KIT_BAD_DATA;
  if (h->image_width < 1 || h->image_height < 1) return KIT_BAD_DATA;
  // A screen too small for its first image is grown to hold it.
  if (width < h->left + h->image_width) width = h->left + h->image_width;
  if (height < h->top + h->image_height) height = h->top + h->image_height;
  if (!kit_side_ok(width) || !kit_side_ok(height)) return KIT_BAD_DATA;
  h->info.width = static_cast<int32_t>(width);
  h->info.height = static_cast<int32_t>(height);
  h->info.single_image = images == 1;
  return KIT_OK;
}

int gif_deliver(const GifHeader& h, const uint8_t* indices, KitSink* sink) {
  const int32_t w = h.info.width, ht = h.info.height;
  int result = sink->begin(w, ht, true);
  if (result != KIT_OK) return result;
  sink->palette(h.palette, h.colors);
  KitBuffer<uint8_t> row = kit_row_buffer(w, 1);
  if (!row) return KIT_NO_MEMORY;
  for (int32_t y = 0; y < ht; ++y) {
    std::memset(row.get(), h.background, static_cast<size_t>(w));
    const int32_t iy = y - h.top;
    if (iy >= 0 && iy < h.image_height) {
      std::memcpy(row.get() + h.left, indices + static_cast<size_t>(iy) * h.image_width,
                  static_cast<size_t>(h.image_width));
    }
    sink->put_indices(y, row.get());
  }
  return KIT_OK;
}
