// Decoding the frames of an AVI video stream into packed bitmaps.
#include "media/avi/avi_video.h"

#include <cstring>

#include "media/avi/avi_rle.h"
#include "media/vfw/dib.h"
#include "platform/byteorder.h"
#include "util/utilmalloc.h"

namespace {

// rgb and bitfields frames are copied straight into the rows; rle8 and rle4 go through
// avi_rle_decode into an 8-bit picture.
enum class Kind { rgb, bitfields, rle8, rle4 };

// Size of the bitmap header written at the start of dib, and the smallest format accepted.
constexpr uint32_t kHeader = 40;
// A palette change holds a 4-byte head and at most 256 entries of 4 bytes.
constexpr uint32_t kPaletteChangeMax = 4 + 256 * 4;

// Sets kind and returns whether the bit depth suits it; compression 1 with 4 bits sets rle4 but is
// refused, since only "mrle" allows RLE4 there.
bool kind_of(uint32_t compression, uint32_t bits, Kind* kind) {
  if (compression == 0 || compression == avi_fourcc("DIB ") || compression == avi_fourcc("RGB ") ||
      compression == avi_fourcc("RAW ")) {
    *kind = Kind::rgb;
    return bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
  }
  if (compression == 3) {
    *kind = Kind::bitfields;
    return bits == 16 || bits == 32;
  }
  if (compression == 1 || compression == avi_fourcc("RLE8") || compression == avi_fourcc("mrle")) {
    *kind = bits == 4 ? Kind::rle4 : Kind::rle8;
    return bits == 8 || (bits == 4 && compression == avi_fourcc("mrle"));
  }
  if (compression == 2 || compression == avi_fourcc("RLE4")) {
    *kind = Kind::rle4;
    return bits == 4;
  }
  return false;
}

}  // namespace

struct AviVideo {
  AviFile* file;
  const AviStreamInfo* s;
  Kind kind;
  int32_t width, height;  // height positive
  uint32_t frames;
  uint8_t* dib;  // header, table or masks, rows
  // Layout of dib: header at 0, table or masks at table_at (40), rows at rows_at; dib_size ends
  // after picture.
  size_t dib_size, table_at, rows_at, row_bytes, picture;
  uint32_t colours;  // colour-table entries (0 above 8 bits)
  // The format's own table, restored when an earlier frame needs the palette from before some
  // changes.
  uint8_t base_table[1024];
  uint8_t* chunk;  // run-length data of the frame being decoded
  // chunk_max caps a run-length chunk at twice the picture plus 64 KiB.
  uint32_t chunk_capacity, chunk_max;
  int64_t decoded;  // the chunk whose picture the rows hold; -1: the rows are blank
  // Number of palette changes the table now holds, in order.
  uint32_t palette_applied;
};

AviVideo* avi_video_open(AviFile* file, uint32_t stream) {
  const AviStreamInfo* s = avi_stream(file, stream);
  if (!s || s->type != avi_fourcc("vids") || !s->format || s->format_size < kHeader) return nullptr;
  const uint8_t* f = s->format;
  const uint32_t header = load_le32(f);
  if (header < kHeader || header > s->format_size) return nullptr;
  const int32_t width = static_cast<int32_t>(load_le32(f + 4)), height = static_cast<int32_t>(load_le32(f + 8));
  const uint32_t bits = load_le16(f + 14), compression = load_le32(f + 16), used = load_le32(f + 32);
  Kind kind;
  if (!kind_of(compression, bits, &kind)) return nullptr;
  const bool rle = kind == Kind::rle8 || kind == Kind::rle4;
  // A negative height is top-down, which run-length frames may not use.
  if (width <= 0 || width > DIB_MAX_SIDE || height == 0 || height < -DIB_MAX_SIDE || height > DIB_MAX_SIDE ||
      (rle && height < 0)) {
    return nullptr;
  }
  const uint32_t out_bits = rle ? 8 : bits;
  const uint64_t rows = height < 0 ? uint64_t(-int64_t{height}) : uint64_t(height);
  // Rows rounded up to 4 bytes: width 10 at 8 bits gives (80 + 31) / 32 * 4 = 12.
  const uint64_t row_bytes = (uint64_t(width) * out_bits + 31) / 32 * 4;
  if (row_bytes * rows > AVI_MAX_PICTURE) return nullptr;
  uint32_t colours = 0, table = 0;
  uint8_t masks[12] = {};
  if (kind == Kind::bitfields) {
    if (s->format_size < kHeader + 12) return nullptr;
    std::memcpy(masks, f + kHeader, 12);
    const uint32_t r = load_le32(masks), g = load_le32(masks + 4), b = load_le32(masks + 8);
    const bool known = (bits == 16 && ((r == 0xF800 && g == 0x07E0 && b == 0x1F) || (r == 0x7C00 && g == 0x03E0 && b == 0x1F))) ||
                       (bits == 32 && r == 0xFF0000 && g == 0xFF00 && b == 0xFF);
    if (!known) return nullptr;
    table = 12;
  } else if (bits <= 8) {
    const uint32_t most = 1u << bits;
    // A zero or too-large used count means the full table: 4 bits give 16 entries, 64 bytes.
    colours = (used == 0 || used > most) ? most : used;
    table = colours * 4;
  }
  AviVideo* v = static_cast<AviVideo*>(utilmalloc(sizeof(AviVideo)));
  if (!v) return nullptr;
  std::memset(static_cast<void*>(v), 0, sizeof *v);
  v->file = file;
  v->s = s;
  v->kind = kind;
  v->width = width;
  v->height = static_cast<int32_t>(rows);
  // length limits the frames only when it is nonzero and smaller than the chunk count.
  v->frames = s->length && s->length < s->chunk_count ? s->length : s->chunk_count;
  v->row_bytes = static_cast<size_t>(row_bytes);
  v->picture = static_cast<size_t>(row_bytes * rows);
  v->colours = colours;
  v->table_at = kHeader;
  v->rows_at = kHeader + table;
  v->dib_size = v->rows_at + v->picture;
  v->chunk_max = static_cast<uint32_t>(v->picture * 2 + 65536);
  v->decoded = -1;
  // The table entries the format holds; the rest stay black.
  const uint32_t present = (s->format_size - header) / 4;
  std::memcpy(v->base_table, f + header, size_t{colours < present ? colours : present} * 4);
  // A stream without frames leaves dib null, and the open fails.
  v->dib = v->frames ? static_cast<uint8_t*>(utilmalloc(static_cast<uint32_t>(v->dib_size))) : nullptr;
  if (!v->dib) {
    avi_video_close(v);
    return nullptr;
  }
  std::memset(v->dib, 0, v->dib_size);
  uint8_t* h = v->dib;
  store_le32(h, kHeader);
  store_le32(h + 4, static_cast<uint32_t>(width));
  // Run-length pictures are stored bottom-up with a positive height; others keep the format's
  // sign.
  store_le32(h + 8, static_cast<uint32_t>(rle ? v->height : height));
  store_le16(h + 12, 1);
  store_le16(h + 14, out_bits);
  store_le32(h + 16, kind == Kind::bitfields ? 3 : 0);
  store_le32(h + 20, static_cast<uint32_t>(v->picture));
  store_le32(h + 32, colours);
  if (kind == Kind::bitfields) std::memcpy(h + kHeader, masks, 12);
  // For bitfields colours is 0, so this copies nothing and the masks stay.
  std::memcpy(h + kHeader, v->base_table, colours * 4);
  return v;
}

void avi_video_close(AviVideo* v) {
  if (!v) return;
  utilfree(v->dib);
  utilfree(v->chunk);
  utilfree(v);
}

uint32_t avi_video_frames(const AviVideo* v) { return v ? v->frames : 0; }

uint32_t avi_video_chunk_size(const AviVideo* v, uint32_t i) {
  return v && i < v->frames ? v->s->chunks[i].size : 0;
}

namespace {

// Brings the colour table to what it is at frame i: the format's table with the palette changes
// before that frame applied in order.
void apply_palette(AviVideo* v, uint32_t i) {
  if (!v->colours) return;
  uint32_t target = 0;
  while (target < v->s->palette_change_count && v->s->palette_changes[target].frame <= i) ++target;
  uint8_t* table = v->dib + v->table_at;
  // Changes cannot be undone one by one, so going back restarts from the base table.
  if (v->palette_applied > target) {
    std::memcpy(table, v->base_table, v->colours * 4);
    v->palette_applied = 0;
  }
  uint8_t p[kPaletteChangeMax];
  for (; v->palette_applied < target; ++v->palette_applied) {
    const AviPaletteChange& c = v->s->palette_changes[v->palette_applied];
    const uint32_t size = c.size < kPaletteChangeMax ? c.size : kPaletteChangeMax;
    if (size < 4 || !avi_read_at(v->file, c.at, p, size)) continue;
    // Head: first index, count (0 means 256), two bytes more; each entry's first three bytes go
    // into the table reversed and the fourth becomes 0.
    const uint32_t first = p[0], count = p[1] ? p[1] : 256;
    // Entries beyond the change's bytes or the table's end are dropped.
    for (uint32_t k = 0; k < count && 4 + 4 * k + 4 <= size && first + k < v->colours; ++k) {
      uint8_t* e = table + 4 * (first + k);
      e[0] = p[4 + 4 * k + 2];
      e[1] = p[4 + 4 * k + 1];
      e[2] = p[4 + 4 * k];
      e[3] = 0;
    }
  }
}

// The frame's data could not be had: the rows go blank and nothing is delivered.
const uint8_t* fail(AviVideo* v) {
  std::memset(v->dib + v->rows_at, 0, v->picture);
  v->decoded = -1;
  return nullptr;
}

const uint8_t* uncompressed(AviVideo* v, uint32_t i) {
  // The last chunk with data up to i; the rows already hold it when it is the one decoded.
  const int64_t floor = v->decoded <= int64_t{i} ? v->decoded : -1;
  int64_t j = i;
  while (j > floor && v->s->chunks[j].size == 0) --j;
  // The search reached the chunk the rows already hold; e.g. decoded 3 with chunks 4 and 5 empty
  // gives frame 5 without a read.
  if (j == floor && floor >= 0) return v->dib;
  // No data chunk at or before i: the blank rows are delivered, not null.
  if (j < 0) {
    fail(v);
    return v->dib;
  }
  const AviChunk& c = v->s->chunks[j];
  // The chunk must hold a whole picture; any bytes beyond it are ignored.
  if ((c.flags & AVI_CHUNK_UNREADABLE) || c.size < v->picture ||
      !avi_read_at(v->file, c.at, v->dib + v->rows_at, static_cast<uint32_t>(v->picture))) {
    return fail(v);
  }
  v->decoded = j;
  return v->dib;
}

// Chunk 0 always counts as a key, so a walked file without key flags decodes from the start.
bool is_key(const AviVideo* v, uint32_t j) { return j == 0 || (v->s->chunks[j].flags & AVI_CHUNK_KEY); }

const uint8_t* run_length(AviVideo* v, uint32_t i) {
  uint32_t key = i;
  while (key > 0 && !is_key(v, key)) --key;
  int64_t start;
  // Decoding continues from the rows when they hold a chunk from key - 1 to i: key 10, decoded 9,
  // i 12 starts at 10; otherwise it blanks them and starts at the key.
  if (v->decoded >= int64_t{key} - 1 && v->decoded <= int64_t{i}) {
    start = v->decoded + 1;
  } else {
    fail(v);
    start = key;
  }
  for (int64_t j = start; j <= int64_t{i}; ++j) {
    const AviChunk& c = v->s->chunks[j];
    if (c.size > 0) {
      if ((c.flags & AVI_CHUNK_UNREADABLE) || c.size > v->chunk_max) return fail(v);
      // The buffer only grows; smaller chunks reuse it.
      if (c.size > v->chunk_capacity) {
        utilfree(v->chunk);
        v->chunk = static_cast<uint8_t*>(utilmalloc(c.size));
        v->chunk_capacity = v->chunk ? c.size : 0;
        if (!v->chunk) return fail(v);
      }
      if (!avi_read_at(v->file, c.at, v->chunk, c.size)) return fail(v);
      avi_rle_decode(v->chunk, c.size, v->kind == Kind::rle4 ? 4 : 8, v->dib + v->rows_at, v->row_bytes, v->width,
                     v->height);
    }
    // An empty chunk repeats the picture before it, yet still counts as decoded.
    v->decoded = j;
  }
  return v->dib;
}

}  // namespace

// The palette is brought to frame i first; the result points into v's dib (dib_size bytes) and is
// overwritten by the next call.
const uint8_t* avi_video_frame(AviVideo* v, uint32_t i, size_t* size) {
  if (!v || i >= v->frames) return nullptr;
  apply_palette(v, i);
  const uint8_t* dib = (v->kind == Kind::rle8 || v->kind == Kind::rle4) ? run_length(v, i) : uncompressed(v, i);
  if (size) *size = dib ? v->dib_size : 0;
  return dib;
}
