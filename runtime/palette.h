// Palette chunks (keep, copy and set commands over the previous palette) and palette matching, which
// makes the decoder emit a caller palette's indices by rewriting the colour values held in the trees.
#pragma once

#include <cstdint>

// 6-bit colour level v to 8-bit level: 4v + (v >> 4), the 6 bits followed by their own top 2 bits.
extern const uint8_t VEXIL_LEVEL_TABLE[64];

// Applies one palette chunk to palette (256 entries of red, green, blue). chunk[0] is the chunk's
// length field (not used); commands follow from chunk[1] until 256 entries are produced. Keeps and
// copies read snapshot (768 bytes), which receives the palette as it was before the chunk. Runs stop at
// entry 255, copy sources wrap within the 256 entries, levels use their low 6 bits. A chunk that ends
// before 256 entries (chunk_size bytes) leaves the remaining entries as they were.
// Returns the new palette_changed: true when palette_frame differs from current_frame (the caller must
// then also set remap_pending), false when the caller already has this frame's palette.
bool palette_apply_chunk(uint8_t palette[768], uint8_t snapshot[768], const uint8_t* chunk,
                         uint32_t chunk_size, int32_t palette_frame, int32_t current_frame);

// Layout bits of a caller palette for matching.
constexpr uint32_t VEXIL_PAL_WORDS = 1;    // every component is a 16-bit word; its low byte counts
constexpr uint32_t VEXIL_PAL_BGR = 2;      // blue, green, red instead of red, green, blue
constexpr uint32_t VEXIL_PAL_4BYTE = 4;    // entries of 4 components instead of 3
constexpr uint32_t VEXIL_PAL_SKIP1 = 8;    // with VEXIL_PAL_4BYTE: components start at the second slot

// Computes map[i], the caller index to emit for movie index i, from the movie palette (768 bytes) and
// count caller entries in colours laid out as layout says (only the first 256 are used). Movie index
// reserved_index maps to itself and no other movie index maps to caller entry reserved_index (unless it
// is the caller's only entry); above 255 nothing is reserved. With no caller entries (count 0 or
// colours null) the map is the identity.
void palette_compute_map(const uint8_t movie_palette[768], const uint8_t* colours, uint32_t count,
                         uint32_t layout, uint32_t reserved_index, uint8_t map[256]);

// Marks in used (256 bytes, 0 or 1) every colour held by a leaf of tree 1 or tree 2 (both bytes), colour
// 0 when either of them is present (the pair its recent-value slots start with), and every fill colour
// of a solid-block descriptor of tree 3, from the stored values of a built tree block.
void palette_mark_used_colours(const void* tree_block, uint8_t used[256]);

// Rewrites the handed-out values of the leaves from their stored values through map: both bytes for
// trees 1 and 2, the fill colour of solid-block descriptors for tree 3; sets the reset value of trees 1
// and 2 to the pair (map[0], map[0]). Recent-value cells are leaves like the others: they keep the
// stored value of their slot and now hand out its new mapping.
void palette_rewrite_trees(void* tree_block, const uint8_t map[256]);

// Descriptor type of tree 3 symbols whose high byte is a fill colour (type in the low two bits).
constexpr uint32_t VEXIL_DESC_TYPE_MASK = 3;
constexpr uint32_t VEXIL_DESC_SOLID = 3;

// Core of VexilMatchPalette over explicit arguments; the public wrapper on a VexilMovie passes the
// movie's tree block, palette and the fields used_colours, used_colours_known and match_active.
// Computes the map, fills used_colours the first time (setting *used_colours_known), and rewrites the
// trees when a used colour changes or an earlier match left them changed, updating *match_active.
// Returns whether the trees were rewritten.
bool palette_match_core(void* tree_block, const uint8_t movie_palette[768], const uint8_t* colours,
                        uint32_t count, uint32_t layout, uint32_t reserved_index,
                        uint8_t used_colours[256], uint8_t* used_colours_known,
                        uint8_t* match_active);
