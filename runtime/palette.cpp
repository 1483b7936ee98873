// Palette chunks (keep, copy and set commands over the previous palette) and palette matching, which
// makes the decoder emit a caller palette's indices by rewriting the colour values held in the trees.
#include "runtime/palette.h"

#include <cstring>

#include "runtime/trees.h"

const uint8_t VEXIL_LEVEL_TABLE[64] = {
    0,   4,   8,   12,  16,  20,  24,  28,  32,  36,  40,  44,  48,  52,  56,  60,
    65,  69,  73,  77,  81,  85,  89,  93,  97,  101, 105, 109, 113, 117, 121, 125,
    130, 134, 138, 142, 146, 150, 154, 158, 162, 166, 170, 174, 178, 182, 186, 190,
    195, 199, 203, 207, 211, 215, 219, 223, 227, 231, 235, 239, 243, 247, 251, 255};

bool palette_apply_chunk(uint8_t palette[768], uint8_t snapshot[768], const uint8_t* chunk,
                         uint32_t chunk_size, int32_t palette_frame, int32_t current_frame) {
  // The snapshot is taken first so that keeps and copies read the palette from before the chunk,
  // even after this chunk has overwritten those entries.
  memcpy(snapshot, palette, 768);
  // Position 0 holds the length byte, so commands start at 1.
  uint32_t pos = 1;
  uint32_t entry = 0;
  while (entry < 256 && pos < chunk_size) {
    const uint32_t op = chunk[pos++];
    // With bit 7 set, the op keeps (op & 0x7F) + 1 entries unchanged from the snapshot. For
    // example, 0x83 keeps 4 entries.
    if (op & 0x80) {
      uint32_t run = (op & 0x7F) + 1;
      // The run is clamped so entry never passes 256.
      if (run > 256 - entry) run = 256 - entry;
      memcpy(palette + entry * 3, snapshot + entry * 3, run * 3);
      entry += run;
    } else if (op & 0x40) {
      if (pos >= chunk_size) break;
      const uint32_t src = chunk[pos++];
      uint32_t run = (op & 0x3F) + 1;
      if (run > 256 - entry) run = 256 - entry;
      for (uint32_t i = 0; i < run; ++i) {
        memcpy(palette + (entry + i) * 3, snapshot + ((src + i) & 0xFF) * 3, 3);
      }
      entry += run;
    } else {
      // A set command needs two more bytes; the op's own low 6 bits are the red level.
      if (pos + 2 > chunk_size) break;
      palette[entry * 3] = VEXIL_LEVEL_TABLE[op & 0x3F];
      palette[entry * 3 + 1] = VEXIL_LEVEL_TABLE[chunk[pos] & 0x3F];
      palette[entry * 3 + 2] = VEXIL_LEVEL_TABLE[chunk[pos + 1] & 0x3F];
      pos += 2;
      ++entry;
    }
  }
  return palette_frame != current_frame;
}

void palette_compute_map(const uint8_t movie_palette[768], const uint8_t* colours, uint32_t count,
                         uint32_t layout, uint32_t reserved_index, uint8_t map[256]) {
  if (count > 256) count = 256;
  if (!colours) count = 0;
  // This derives entry size and component byte offsets. For example, 4BYTE|SKIP1|BGR gives size 4
  // and red, green, blue at 3, 2, 1. Adding WORDS doubles these to 8 and 6, 4, 2.
  uint32_t size = layout & VEXIL_PAL_4BYTE ? 4 : 3;
  uint32_t start = (layout & VEXIL_PAL_4BYTE) && (layout & VEXIL_PAL_SKIP1) ? 1 : 0;
  uint32_t off_r = start + (layout & VEXIL_PAL_BGR ? 2 : 0);
  uint32_t off_g = start + 1;
  uint32_t off_b = start + (layout & VEXIL_PAL_BGR ? 0 : 2);
  if (layout & VEXIL_PAL_WORDS) {
    size *= 2;
    off_r *= 2;
    off_g *= 2;
    off_b *= 2;
  }
  for (uint32_t i = 0; i < 256; ++i) {
    // The reserved index and the empty-caller case both map to themselves.
    if (i == reserved_index || count == 0) {
      map[i] = uint8_t(i);
      continue;
    }
    const int R = movie_palette[i * 3], G = movie_palette[i * 3 + 1], B = movie_palette[i * 3 + 2];
    // The caller entry with the same number is tried first, or entry 0 when i >= count. It is kept
    // when all three components agree in their top 6 bits, which leaves matching palettes
    // unmapped.
    const uint32_t first = i < count ? i : 0;
    const uint8_t* e = colours + first * size;
    if (first != reserved_index && (R >> 2) == (e[off_r] >> 2) && (G >> 2) == (e[off_g] >> 2) &&
        (B >> 2) == (e[off_b] >> 2)) {
      map[i] = uint8_t(first);
      continue;
    }
    // The reserved caller entry is never chosen; it is the answer only when it is the sole entry.
    uint32_t best = 0xFFFFFFFFu;
    uint32_t answer = first;
    uint32_t j = first;
    // The search starts at first and wraps, and a strict < keeps the earliest of equal distances.
    // An exact match ends it. When every entry is reserved, answer stays first.
    for (uint32_t n = 0; n < count; ++n, j = j + 1 == count ? 0 : j + 1) {
      if (j == reserved_index) continue;
      const uint8_t* c = colours + j * size;
      const int dr = R - c[off_r], dg = G - c[off_g], db = B - c[off_b];
      // The largest distance is 3 x 255², which is 195075 and fits easily.
      const uint32_t d = uint32_t(dr * dr + dg * dg + db * db);
      if (d >= best) continue;
      answer = j;
      best = d;
      if (d == 0) break;
    }
    map[i] = uint8_t(answer);
  }
}

namespace {

// Maps both colour bytes of a 16-bit pair. For example, 0x0201 becomes map[1] | map[2] << 8.
uint32_t map_pair(const uint8_t map[256], uint32_t v) { return map[v & 0xFF] | map[v >> 8] << 8; }

bool is_solid(uint32_t v) { return (v & VEXIL_DESC_TYPE_MASK) == VEXIL_DESC_SOLID; }

}  // namespace

void palette_mark_used_colours(const void* tree_block, uint8_t used[256]) {
  const uint32_t* w = static_cast<const uint32_t*>(tree_block);
  // Leaves whose stored value equals the marker word are skipped.
  const uint32_t marker = w[VEXIL_TREE_MARKER_WORD];
  memset(used, 0, 256);
  for (unsigned k = 1; k < 4; ++k) {
    uint32_t first, count;
    trees_area(w, k, &first, &count);
    // Recent-value leaves hand out the pair (0, 0) until a symbol fills their slot.
    if (k < 3 && (w[VEXIL_TREE_PRESENT_WORD] & (1u << k))) used[0] = 1;
    for (uint32_t i = first; i < first + count; ++i) {
      const uint32_t v = w[i] & 0xFFFF;
      if (v == marker) continue;
      if (k < 3) {
        used[v & 0xFF] = 1;
        used[v >> 8] = 1;
      } else if (is_solid(v)) {
        used[v >> 8] = 1;
      }
    }
  }
}

void palette_rewrite_trees(void* tree_block, const uint8_t map[256]) {
  uint32_t* w = static_cast<uint32_t*>(tree_block);
  const uint32_t marker = w[VEXIL_TREE_MARKER_WORD];
  for (unsigned k = 1; k < 4; ++k) {
    uint32_t first, count;
    trees_area(w, k, &first, &count);
    for (uint32_t i = first; i < first + count; ++i) {
      const uint32_t v = w[i] & 0xFFFF;
      if (v == marker) continue;
      uint32_t out = v;
      if (k < 3) {
        out = map_pair(map, v);
      } else if (is_solid(v)) {
        out = (v & 0xFF) | map[v >> 8] << 8;
      }
      // The stored value stays in the low 16 bits and the mapping goes in the high 16. Because of
      // this, a later rewrite always starts from the original colours, not from an earlier
      // mapping.
      w[i] = v | out << 16;
    }
    // The reset pair repeats map[0] in both bytes. For example, map[0] = 7 gives 0x0707.
    if (k < 3) trees_set_reset(w, k, map[0] * 0x101u);
  }
}

bool palette_match_core(void* tree_block, const uint8_t movie_palette[768], const uint8_t* colours,
                        uint32_t count, uint32_t layout, uint32_t reserved_index,
                        uint8_t used_colours[256], uint8_t* used_colours_known,
                        uint8_t* match_active) {
  uint8_t map[256];
  palette_compute_map(movie_palette, colours, count, layout, reserved_index, map);
  // The used set is read from the stored halves, which rewriting never changes, so it is computed
  // only once.
  if (!*used_colours_known) {
    palette_mark_used_colours(tree_block, used_colours);
    *used_colours_known = 1;
  }
  bool changed = false;
  for (uint32_t j = 0; j < 256; ++j) {
    if (used_colours[j] && map[j] != j) changed = true;
  }
  // The rewrite is skipped when no used colour moves and no earlier rewrite is still in effect.
  if (!changed && !*match_active) return false;
  palette_rewrite_trees(tree_block, map);
  *match_active = changed ? 1 : 0;
  return true;
}
