// Parsing of AVI files: the RIFF structure, the header list and the chunk tables of the streams.
#include "media/avi/avi_read.h"

#include <cstring>

#include "platform/byteorder.h"
#include "util/utilmalloc.h"
#include "util/zltfile.h"

namespace {

// More 'strl' lists than this are skipped, and chunks naming those stream numbers are then dropped
// by add_chunk.
constexpr uint32_t kMaxStreams = 64;
// parse fails the whole file when the 'hdrl' list is larger than this, since the list is read into
// one allocation.
constexpr uint32_t kMaxHeaderList = 1u << 24;  // bytes of 'hdrl' read into memory
constexpr uint32_t kMaxFormat = 1u << 20;      // bytes of one 'strf'
// 'strh' fields are read up to offset 44 plus 4 bytes, so a shorter header is ignored and leaves
// type 0.
constexpr uint32_t kStreamHeaderMin = 48;      // 'strh' up to dwSampleSize
constexpr uint32_t kListFlag = 0x1;            // idx1: the entry is a 'rec ' list
// read_index reads the index 4096 entries (64 KiB) at a time instead of in one allocation of its
// full size.
constexpr uint32_t kIndexBlock = 4096;         // idx1 entries read at a time

// A growing array from utilmalloc.
template <class T>
struct Table {
  T* items;
  uint32_t count, capacity;
  // Capacity starts at 64 and doubles; the push fails when the new array would pass UINT32_MAX / 2
  // bytes or utilmalloc fails, and the table then keeps its old contents. Example: the 65th
  // AviChunk of 16 bytes grows the table to 128 items, 2048 bytes.
  bool push(const T& v) {
    if (count == capacity) {
      const uint64_t grown = capacity ? uint64_t{capacity} * 2 : 64;
      if (grown * sizeof(T) > UINT32_MAX / 2) return false;
      T* bigger = static_cast<T*>(utilmalloc(static_cast<uint32_t>(grown * sizeof(T))));
      if (!bigger) return false;
      if (count) std::memcpy(bigger, items, count * sizeof(T));
      utilfree(items);
      items = bigger;
      capacity = static_cast<uint32_t>(grown);
    }
    items[count++] = v;
    return true;
  }
  // Leaves an empty table, so walk_movi can refill tables that read_index had partly built.
  void release() {
    utilfree(items);
    *this = Table{};
  }
};

struct Stream {
  AviStreamInfo info;
  uint8_t* format;
  Table<AviChunk> chunks;
  Table<AviPaletteChange> palette;
  // Built lazily by avi_read_stream, and freed only by avi_close.
  uint64_t* ends;  // for avi_read_stream: where each chunk's data ends in the stream's bytes
};

// The stream number and the two-letter kind of a chunk id such as "00dc"; false when the first two
// characters are not hexadecimal digits.
bool chunk_stream(uint32_t id, uint32_t* stream, uint32_t* kind) {
  // Byte 0 of the id is its first character, the same packing as avi_fourcc. Example: "01wb" gives
  // stream 1 and the kind "wb" in the upper 16 bits.
  uint32_t n = 0;
  for (int i = 0; i < 2; ++i) {
    const uint32_t c = (id >> (8 * i)) & 0xFF;
    uint32_t d;
    if (c >= '0' && c <= '9') {
      d = c - '0';
    } else if (c >= 'a' && c <= 'f') {
      d = c - 'a' + 10;
    } else if (c >= 'A' && c <= 'F') {
      d = c - 'A' + 10;
    } else {
      return false;
    }
    n = n * 16 + d;
  }
  *stream = n;
  *kind = id >> 16;
  return true;
}

// "pc" packed as the upper half of an id, for comparing with the kind that chunk_stream returns.
constexpr uint32_t kPaletteKind = 'p' | 'c' << 8;

}  // namespace

struct AviFile {
  ZLTFILE* f;
  uint64_t size;
  Stream streams[kMaxStreams];
  uint32_t stream_count;
  // Points at the list's type word, so its first chunk lies 4 bytes further on.
  uint64_t movi_base;  // position of the 'movi' type of the list (0: none)
  uint64_t movi_end;
  uint64_t index_at;   // data of 'idx1' (0: none)
  uint32_t index_size;
};

namespace {

// Adds a chunk found in the index or the walk to its stream.
bool add_chunk(AviFile* a, uint32_t id, uint64_t at, uint32_t size, uint32_t flags) {
  uint32_t n, kind;
  // Ids that are not stream chunks, or that name a stream past stream_count, are skipped without
  // failing.
  if (!chunk_stream(id, &n, &kind) || n >= a->stream_count) return true;  // not a stream's chunk
  Stream& s = a->streams[n];
  // A chunk outside the file is kept but flagged, so the chunk numbers of later frames do not
  // shift.
  if (at > a->size || size > a->size - at) flags |= AVI_CHUNK_UNREADABLE;
  if (s.info.type == avi_fourcc("vids") && kind == kPaletteKind) {
    // The change records how many video chunks come before it, which is the frame it applies from.
    return s.palette.push(AviPaletteChange{at, size, s.chunks.count});
  }
  return s.chunks.push(AviChunk{at, size, flags});
}

void clear_chunks(AviFile* a) {
  for (uint32_t i = 0; i < a->stream_count; ++i) {
    a->streams[i].chunks.release();
    a->streams[i].palette.release();
  }
}

// One 'strl' list (its content after the list type).
bool parse_stream_list(AviFile* a, const uint8_t* p, uint32_t n) {
  if (a->stream_count == kMaxStreams) return true;
  // The slot is taken before its content is checked, so a 'strl' without a usable 'strh' still
  // counts as a stream of type 0.
  Stream& s = a->streams[a->stream_count++];
  for (uint32_t pos = 0; n - pos >= 8;) {
    const uint32_t id = load_le32(p + pos), size = load_le32(p + pos + 4);
    const uint32_t at = pos + 8;
    if (size > n - at) break;
    // Offsets into 'strh': type 0, handler 4, scale 20, rate 24, start 28, length 32, sample size
    // 44.
    if (id == avi_fourcc("strh") && size >= kStreamHeaderMin) {
      const uint8_t* h = p + at;
      s.info.type = load_le32(h);
      s.info.handler = load_le32(h + 4);
      s.info.scale = load_le32(h + 20);
      s.info.rate = load_le32(h + 24);
      s.info.start = load_le32(h + 28);
      s.info.length = load_le32(h + 32);
      s.info.sample_size = load_le32(h + 44);
    } else if (id == avi_fourcc("strf") && size > 0 && size <= kMaxFormat && !s.format) {
      s.format = static_cast<uint8_t*>(utilmalloc(size));
      if (!s.format) return false;
      std::memcpy(s.format, p + at, size);
      s.info.format_size = size;
    }
    // RIFF chunks are padded to an even length; the check after it stops the loop if the sum
    // wraps.
    pos = at + size + (size & 1);
    if (pos < at) break;
  }
  return true;
}

// p is the 'hdrl' content after its type word; only 'LIST' chunks of type 'strl' are looked into.
bool parse_header_list(AviFile* a, const uint8_t* p, uint32_t n) {
  for (uint32_t pos = 0; n - pos >= 8;) {
    const uint32_t id = load_le32(p + pos), size = load_le32(p + pos + 4);
    const uint32_t at = pos + 8;
    if (size > n - at) break;
    if (id == avi_fourcc("LIST") && size >= 4 && load_le32(p + at) == avi_fourcc("strl")) {
      if (!parse_stream_list(a, p + at + 4, size - 4)) return false;
    }
    pos = at + size + (size & 1);
    // Stops once padding moves pos past the end of the list.
    if (pos < at || pos > n) break;
  }
  return true;
}

// The chunk tables from 'idx1'; false when the index is missing or none of it can be placed.
bool read_index(AviFile* a) {
  // Needs 'idx1' of at least one 16-byte entry and a 'movi' list to measure from.
  if (!a->index_at || !a->movi_base || a->index_size < 16) return false;
  const uint32_t entries = a->index_size / 16;
  // Where offsets count from: the 'movi' type (the usual form) or the file's start. The first entry
  // of a stream tells, by the id at the place it names.
  uint64_t base = UINT64_MAX;
  uint8_t e[16];
  // Only the first 64 entries are probed; 'rec ' lists and non-stream ids are skipped, and the
  // first usable entry decides. Example: offset 4 with "00dc" found at movi_base + 4 gives base =
  // movi_base. When the id is at neither place, the whole index is rejected.
  for (uint32_t i = 0; i < entries && i < 64 && base == UINT64_MAX; ++i) {
    if (!avi_read_at(a, a->index_at + uint64_t{i} * 16, e, 16)) return false;
    const uint32_t id = load_le32(e), offset = load_le32(e + 8);
    uint32_t n, kind;
    if ((load_le32(e + 4) & kListFlag) || !chunk_stream(id, &n, &kind)) continue;
    uint8_t found[4];
    if (avi_read_at(a, a->movi_base + offset, found, 4) && load_le32(found) == id) {
      base = a->movi_base;
    } else if (avi_read_at(a, offset, found, 4) && load_le32(found) == id) {
      base = 0;
    } else {
      return false;
    }
  }
  // None of the probed entries could be checked, so the base stays unknown.
  if (base == UINT64_MAX) return false;
  static_assert(kIndexBlock * 16 < UINT32_MAX, "index block");
  uint8_t* block = static_cast<uint8_t*>(utilmalloc(kIndexBlock * 16));
  if (!block) return false;
  bool ok = true;
  for (uint32_t first = 0; first < entries && ok; first += kIndexBlock) {
    const uint32_t count = entries - first < kIndexBlock ? entries - first : kIndexBlock;
    if (!avi_read_at(a, a->index_at + uint64_t{first} * 16, block, count * 16)) {
      ok = false;
      break;
    }
    for (uint32_t i = 0; i < count && ok; ++i) {
      const uint8_t* x = block + i * 16;
      const uint32_t flags = load_le32(x + 4);
      if (flags & kListFlag) continue;
      // The +8 skips the chunk's own id and size, so at names its first data byte; of the index
      // flags only the key bit is kept.
      ok = add_chunk(a, load_le32(x), base + load_le32(x + 8) + 8, load_le32(x + 12), flags & AVI_CHUNK_KEY);
    }
  }
  utilfree(block);
  // A failed read or push drops every table, so walk_movi starts from nothing.
  if (!ok) {
    clear_chunks(a);
    return false;
  }
  // An index that gives no stream a chunk counts as unusable, and parse falls back to the walk.
  for (uint32_t i = 0; i < a->stream_count; ++i) {
    if (a->streams[i].chunks.count) return true;
  }
  return false;
}

// The chunk tables from the 'movi' list itself. Each step moves forward by at least 8 bytes.
bool walk_movi(AviFile* a) {
  clear_chunks(a);
  // Skips the 'movi' type word to reach the first chunk.
  uint64_t pos = a->movi_base + 4;
  uint8_t h[12];
  while (pos + 8 <= a->movi_end) {
    if (!avi_read_at(a, pos, h, 8)) break;
    const uint32_t id = load_le32(h), size = load_le32(h + 4);
    // A 'rec ' list is entered, not skipped, so its chunks are added one by one.
    if (id == avi_fourcc("LIST") && size >= 4 && avi_read_at(a, pos + 8, h + 8, 4) &&
        load_le32(h + 8) == avi_fourcc("rec ")) {
      pos += 12;  // into the list: its chunks follow
      continue;
    }
    // Other ids, including other lists, go to add_chunk, which ignores any that do not name a
    // stream; then the step passes the data and its padding.
    if (!add_chunk(a, id, pos + 8, size, 0)) return false;
    pos += 8 + uint64_t{size} + (size & 1);
  }
  return true;
}

bool parse(AviFile* a) {
  uint8_t h[12];
  // The first 12 bytes must be "RIFF", a size and the form type "AVI ".
  if (!avi_read_at(a, 0, h, 12) || load_le32(h) != avi_fourcc("RIFF") || load_le32(h + 8) != avi_fourcc("AVI ")) {
    return false;
  }
  // End of the RIFF data: its declared size plus the 8-byte header, clipped to the file size.
  const uint64_t riff_end = 8 + uint64_t{load_le32(h + 4)} < a->size ? 8 + uint64_t{load_le32(h + 4)} : a->size;
  bool header = false;
  for (uint64_t pos = 12; pos + 8 <= riff_end;) {
    if (!avi_read_at(a, pos, h, 8)) break;
    const uint32_t id = load_le32(h), size = load_le32(h + 4);
    const uint64_t data = pos + 8, end = data + size;
    if (id == avi_fourcc("LIST") && size >= 4 && avi_read_at(a, data, h + 8, 4)) {
      const uint32_t list = load_le32(h + 8);
      // Only the first 'hdrl' is parsed, and it must lie wholly inside the file before it is
      // allocated.
      if (list == avi_fourcc("hdrl") && !header) {
        if (size > kMaxHeaderList || end > a->size) return false;
        uint8_t* p = static_cast<uint8_t*>(utilmalloc(size));
        if (!p) return false;
        // p + 4 skips the 'hdrl' type word.
        const bool ok = avi_read_at(a, data, p, size) && parse_header_list(a, p + 4, size - 4);
        utilfree(p);
        if (!ok) return false;
        header = true;
      } else if (list == avi_fourcc("movi") && !a->movi_base) {
        a->movi_base = data;
        a->movi_end = end < riff_end ? end : riff_end;
      }
    } else if (id == avi_fourcc("idx1") && !a->index_at) {
      a->index_at = data;
      const uint64_t room = data < a->size ? a->size - data : 0;
      // The index size is clipped to what the file holds, so entries read later stay inside it.
      a->index_size = static_cast<uint32_t>(size < room ? size : room);
    }
    // The size is added in 64 bits, so a large size ends the loop instead of wrapping.
    pos = end + (size & 1);
  }
  // A header list, a 'movi' list and at least one stream are all required.
  if (!header || !a->movi_base || a->stream_count == 0) return false;
  // The index is preferred, and the walk runs only when it is missing or unusable.
  return read_index(a) || walk_movi(a);
}

}  // namespace

AviFile* avi_open(const char* name) {
  if (!name) return nullptr;
  AviFile* a = static_cast<AviFile*>(utilmalloc(sizeof(AviFile)));
  if (!a) return nullptr;
  // Zeroing leaves every table empty, every pointer null and every position 0, the "none" values
  // that parse tests.
  std::memset(static_cast<void*>(a), 0, sizeof *a);
  a->f = ZLTFileOpen(1 << 16, name, ZLTFILE_READ);
  if (!a->f) {
    utilfree(a);
    return nullptr;
  }
  a->size = ZLTFileSize(a->f);
  if (!parse(a)) {
    // avi_close also frees what a failed parse built partway.
    avi_close(a);
    return nullptr;
  }
  // The tables are published only after parsing ends, so the pointers hold until avi_close;
  // growing them afterwards would leave the pointers stale.
  for (uint32_t i = 0; i < a->stream_count; ++i) {
    Stream& s = a->streams[i];
    s.info.format = s.format;
    s.info.chunks = s.chunks.items;
    s.info.chunk_count = s.chunks.count;
    s.info.palette_changes = s.palette.items;
    s.info.palette_change_count = s.palette.count;
  }
  return a;
}

void avi_close(AviFile* a) {
  if (!a) return;
  clear_chunks(a);
  for (uint32_t i = 0; i < a->stream_count; ++i) {
    utilfree(a->streams[i].format);
    utilfree(a->streams[i].ends);
  }
  if (a->f) ZLTFileClose(a->f);
  utilfree(a);
}

uint32_t avi_stream_count(const AviFile* a) { return a ? a->stream_count : 0; }

const AviStreamInfo* avi_stream(const AviFile* a, uint32_t i) {
  return a && i < a->stream_count ? &a->streams[i].info : nullptr;
}

int32_t avi_find_stream(const AviFile* a, uint32_t type, uint32_t nth) {
  for (uint32_t i = 0; a && i < a->stream_count; ++i) {
    // nth counts down only on streams of the type: nth 1 returns the second match.
    if (a->streams[i].info.type == type && nth-- == 0) return static_cast<int32_t>(i);
  }
  return -1;
}

uint64_t avi_file_size(const AviFile* a) { return a ? a->size : 0; }

bool avi_read_at(AviFile* a, uint64_t at, void* dest, uint32_t size) {
  // Comparing size with the room left after at avoids overflow; a zero size succeeds without a
  // seek.
  if (at > a->size || size > a->size - at) return false;
  if (size == 0) return true;
  ZLTFileSetPos(a->f, at);
  return ZLTFileGet(a->f, dest, size) == size;
}

uint32_t avi_read_stream(AviFile* a, uint32_t stream, uint64_t offset, uint8_t* dest, uint32_t count) {
  if (!a || stream >= a->stream_count) return 0;
  Stream& s = a->streams[stream];
  const uint32_t n = s.chunks.count;
  if (n == 0) return 0;
  // ends holds running totals of chunk sizes. Example: sizes 100, 50, 200 give 100, 150, 350.
  if (!s.ends) {
    if (uint64_t{n} * sizeof(uint64_t) > UINT32_MAX / 2) return 0;
    s.ends = static_cast<uint64_t*>(utilmalloc(static_cast<uint32_t>(n * sizeof(uint64_t))));
    if (!s.ends) return 0;
    uint64_t end = 0;
    for (uint32_t i = 0; i < n; ++i) s.ends[i] = end += s.chunks.items[i].size;
  }
  // The first chunk that ends after offset.
  uint32_t lo = 0, hi = n;
  while (lo < hi) {
    const uint32_t mid = lo + (hi - lo) / 2;
    // With the example ends, offset 120 finds chunk 1, the first whose end exceeds 120.
    if (s.ends[mid] > offset) hi = mid;
    else lo = mid + 1;
  }
  uint32_t done = 0;
  for (uint32_t i = lo; i < n && done < count; ++i) {
    const AviChunk& c = s.chunks.items[i];
    const uint64_t begin = s.ends[i] - c.size;
    // Offset within the chunk: 120 - 100 = 20, leaving 30 bytes of that chunk to take before
    // moving on.
    const uint64_t from = offset + done - begin;
    const uint64_t left = c.size - from;
    const uint32_t take = left < count - done ? static_cast<uint32_t>(left) : count - done;
    // Reading stops at the first unreadable chunk and returns only what came before it.
    if ((c.flags & AVI_CHUNK_UNREADABLE) || !avi_read_at(a, c.at + from, dest + done, take)) break;
    done += take;
  }
  return done;
}
