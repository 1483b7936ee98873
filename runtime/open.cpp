// Opening a movie: header, frame tables, trees, frame statistics, buffering decision, first frame.
#include <atomic>
#include <cstring>

#include "display/timer.h"
#include "runtime/debug.h"
#include "runtime/heap.h"
#include "runtime/movie.h"
#include "runtime/reading.h"
#include "runtime/sound_seam.h"
#include "runtime/stepping.h"
#include "runtime/trees.h"

namespace {

std::atomic<int32_t> g_frame_rate{0};
std::atomic<uint32_t> g_read_speed{0};

// Header limits. No stored 16-bit tree needs more than 2 x 65536 + 2 cells plus the three spare
// recent-value cells; pictures beyond 16384 pixels a side are refused as damaged.
constexpr uint32_t kMaxTreeSize = (2 * 65536 + 2 + 3) * 4;
constexpr uint32_t kMaxSide = 16384;
constexpr uint64_t kUnknownSize = UINT64_MAX;

const char kMsgOpen[] = "Couldn't open the Vexilor file\r\n";
const char kMsgRecord[] = "Couldn't allocate Vexil structure\r\n";
const char kMsgMagic[] = "Wasn't a Vexilor file\r\n";
const char kMsgTables[] = "Couldn't allocate track table\r\n";
const char kMsgScratch[] = "Couldn't allocate input buffer\r\n";
const char kMsgIo[] = "Couldn't allocate I/O buffer\r\n";

// Where the open reads from: a file (its position is the read position) or a memory image.
struct Source {
  PlatFile file = PLAT_INVALID_FILE;
  bool owns_file = false;        // the open opened the file by name and closes it
  const uint8_t* mem = nullptr;
  uint64_t pos = 0;              // memory read position
  uint64_t base = 0;             // file offset of the movie's first byte (a handle's initial position)
  uint64_t size = kUnknownSize;  // bytes of movie from the base offset; kUnknownSize when not known

  // Reads up to n bytes; returns the count delivered.
  uint32_t read(void* dst, uint32_t n) {
    if (mem) {
      uint64_t left = size == kUnknownSize ? n : (pos < size ? size - pos : 0);
      uint32_t got = left < n ? static_cast<uint32_t>(left) : n;
      if (got == 0) return 0;
      memcpy(dst, mem + pos, got);
      pos += got;
      return got;
    }
    return plat_file_read(file, dst, n);
  }
  bool read_all(void* dst, uint64_t n) {
    uint8_t* d = static_cast<uint8_t*>(dst);
    while (n > 0) {
      uint32_t want = n > 0x40000000u ? 0x40000000u : static_cast<uint32_t>(n);
      uint32_t got = read(d, want);
      if (got != want) return false;
      d += got;
      n -= got;
    }
    return true;
  }
};

// Period in 10-microsecond units: p > 0 milliseconds, p <= 0 negated units.
uint32_t period_to_units(int32_t p) {
  int64_t units = p > 0 ? static_cast<int64_t>(p) * 100 : -static_cast<int64_t>(p);
  return units > 0xFFFFFFFF ? 0xFFFFFFFFu : static_cast<uint32_t>(units);
}

uint32_t clamp32(uint64_t v) { return v > 0xFFFFFFFF ? 0xFFFFFFFFu : static_cast<uint32_t>(v); }

// Header fields that would make the movie unreadable or ask for absurd memory. size is the number of
// bytes from the start of the header to the end of the source, or kUnknownSize for a trusted image. A
// movie needs one ordinary frame: one made of the ring frame alone would have no last frame to end on.
bool header_sane(const VexilMovie* m, uint64_t size) {
  if (m->width == 0 || m->height == 0 || m->width % 4 || m->height % 4) return false;
  if (m->width > kMaxSide || m->height > kMaxSide) return false;
  if (m->frame_count == 0 || m->frame_count == 0xFFFFFFFFu) return false;
  for (uint32_t s : m->tree_size)
    if (s > kMaxTreeSize) return false;
  const uint64_t n = movie_table_entries(m);
  if (size != kUnknownSize && VEXIL_HEADER_SIZE + 5 * n + m->tree_data_size > size) return false;
  return true;
}

// Frame statistics over the masked sizes: largest frame, average, and the peak one-second window.
// Candidate windows of fps frames start at frames 1 .. n - fps (n = entries - 1): the window at frame 0
// is not one, nor any window reaching the last entry. The earliest of equal sums wins.
void frame_statistics(VexilMovie* m, uint32_t entries, uint32_t fps) {
  uint64_t total = 0;
  uint32_t largest = 0;
  for (uint32_t i = 0; i < entries; ++i) {
    uint32_t s = movie_frame_size(m, i);
    total += s;
    if (s > largest) largest = s;
  }
  m->largest_frame = largest;
  m->data_bytes = total;
  m->average_frame = static_cast<uint32_t>(total / entries);
  const uint64_t n = entries - 1;
  if (n < fps) {
    m->peak_second_bytes = clamp32(total);
    m->peak_second_frame = 1;
    return;
  }
  m->peak_second_bytes = 0;
  m->peak_second_frame = 1;
  if (n - fps < 1) return;
  uint64_t sum = 0;
  for (uint32_t i = 1; i <= fps; ++i) sum += movie_frame_size(m, i);
  uint64_t best = sum;
  uint64_t best_start = 1;
  for (uint64_t start = 2; start <= n - fps; ++start) {
    sum += movie_frame_size(m, static_cast<uint32_t>(start + fps - 1));
    sum -= movie_frame_size(m, static_cast<uint32_t>(start - 1));
    if (sum > best) {
      best = sum;
      best_start = start;
    }
  }
  m->peak_second_bytes = clamp32(best);
  m->peak_second_frame = static_cast<uint32_t>(best_start + 1);
}

// Ends a failed open: releases what was made, the record unless the caller supplied it (caller
// storage is left closed, so that VexilClose on it releases nothing), closes the file unless it came
// from a handle or memory.
VexilMovie* fail(VexilMovie* m, bool caller, const char* message) {
  if (message) debug_text(message);
  movie_release(m);
  movie_clear(m, caller);
  if (!caller) heap_free(nullptr, m);
  return nullptr;
}

// Resolving the source: the file or image the open reads, its base offset and size. Caller storage
// that held the source is consumed here. Returns false (with the debug message) when the file cannot
// be opened or the handle is invalid.
bool resolve_source(const void* source, uint32_t flags, uint64_t image_size, Source* src) {
  const bool caller = (flags & VEXIL_CALLER_RECORD) != 0;
  if (flags & VEXIL_FROM_MEMORY) {
    src->mem = static_cast<const uint8_t*>(source);
    src->size = image_size;
    return true;
  }
  if (flags & VEXIL_FROM_HANDLE) {
    PlatFile f;
    if (caller)
      memcpy(&f, source, sizeof f);
    else
      f = static_cast<PlatFile>(reinterpret_cast<intptr_t>(source));
    int64_t pos = -1;
    if (f != PLAT_INVALID_FILE) {
      debug_number("VexilOpen - file handle: ", static_cast<int64_t>(f));
      pos = plat_file_tell(f);
    }
    if (pos < 0) {
      debug_text(kMsgOpen);
      return false;
    }
    src->file = f;
    src->base = static_cast<uint64_t>(pos);
    const int64_t size = plat_file_size(f);
    if (size >= 0) src->size = static_cast<uint64_t>(size) > src->base ? static_cast<uint64_t>(size) - src->base : 0;
    return true;
  }
  const char* name = static_cast<const char*>(source);
  debug_line("VexilOpen - file: ", name);
  src->file = plat_file_open_read(name);
  if (src->file == PLAT_INVALID_FILE) {
    debug_text(kMsgOpen);
    return false;
  }
  src->owns_file = true;
  const int64_t size = plat_file_size(src->file);
  if (size >= 0) src->size = static_cast<uint64_t>(size);
  return true;
}

// Validating: reads the header, the frame tables and the tree data, builds the trees and counts the
// frames wholly present in the source. Returns the debug message of a failure through *why (null for
// failures without one) and false.
bool read_and_validate(VexilMovie* m, Source* src, uint32_t flags, uint32_t* header_units, const char** why) {
  *why = kMsgMagic;
  uint8_t head[VEXIL_HEADER_SIZE] = {};
  if (src->read(head, VEXIL_HEADER_SIZE) != VEXIL_HEADER_SIZE) return false;
  if (memcmp(head, "VXL2", 4) != 0 && memcmp(head, "VXL4", 4) != 0) return false;
  memcpy(m->magic, head, 4);
  uint32_t words[26];
  for (int i = 1; i < 26; ++i) words[i] = load_le32(head + 4 * i);
  m->width = words[1];
  m->height = words[2];
  m->frame_count = words[3];
  m->frame_period = static_cast<int32_t>(words[4]);
  m->flags = words[5];
  for (int k = 0; k < 7; ++k) m->track_extra[k] = words[6 + k];
  m->tree_data_size = words[13];
  for (int k = 0; k < 4; ++k) m->tree_size[k] = words[14 + k];
  for (int k = 0; k < 7; ++k) m->track_format[k] = words[18 + k];
  m->reserved = words[25];
  if (!header_sane(m, src->size)) return false;
  const uint32_t entries = movie_table_entries(m);

  // Frame period and the frames per second of the data-rate window.
  *header_units = period_to_units(m->frame_period);
  if (flags & VEXIL_OVERRIDE_RATE) m->frame_period = g_frame_rate.load();
  m->period_units = period_to_units(m->frame_period);
  uint32_t fps = 100000;
  if (m->period_units != 0) {
    fps = 100000 / m->period_units;
    if (fps < 1) fps = 1;
  }

  // Frame tables: one block, the type bytes first, the size words after them (4-byte aligned).
  uint8_t* tables = static_cast<uint8_t*>(heap_alloc(m, 5ull * entries + 4));
  *why = kMsgTables;
  if (!tables) return false;
  m->frame_types = tables;
  m->frame_sizes = reinterpret_cast<uint32_t*>(tables + ((entries + 3ull) & ~3ull));
  *why = kMsgMagic;
  if (!src->read_all(m->frame_sizes, 4ull * entries) || !src->read_all(m->frame_types, entries)) return false;
  for (uint32_t i = 0; i < entries; ++i)
    m->frame_sizes[i] = load_le32(reinterpret_cast<const uint8_t*>(&m->frame_sizes[i]));
  m->data_start += 5ull * entries;

  // Trees, built from the stored tree data with the head of a scratch block as work space.
  uint64_t tree_block = VEXIL_TREE_FIXED_SIZE;
  for (uint32_t s : m->tree_size) tree_block += s;
  m->trees = static_cast<uint8_t*>(heap_alloc(m, tree_block));
  *why = nullptr;
  if (!m->trees) return false;
  uint64_t scratch_bytes = (static_cast<uint64_t>(m->tree_data_size) + 4096 + 3) & ~3ull;
  if (scratch_bytes < 8192) scratch_bytes = 8192;
  uint8_t* scratch = static_cast<uint8_t*>(heap_alloc(m, scratch_bytes));
  *why = kMsgScratch;
  if (!scratch) return false;
  memset(scratch + 4096 + m->tree_data_size, 0, scratch_bytes - 4096 - m->tree_data_size);
  const bool built = src->read_all(scratch + 4096, m->tree_data_size) &&
                     trees_build(scratch + 4096, m->tree_data_size, m->tree_size, m->trees, scratch);
  heap_free(m, scratch);
  *why = nullptr;
  if (!built) return false;
  m->data_start += m->tree_data_size + VEXIL_HEADER_SIZE;

  // Frame statistics over the whole table; the frame data is at most 4 GB. A source that ends inside
  // the frame data still opens: the frames before the cut play.
  frame_statistics(m, entries, fps);
  *why = kMsgMagic;
  if (m->data_bytes > 0xFFFFFFF0u) return false;
  m->intact_frames = entries;
  if (src->size != kUnknownSize) {
    const uint64_t present = src->size - (m->data_start - src->base);
    uint64_t end = 0;
    for (uint32_t i = 0; i < entries; ++i) {
      end += movie_frame_size(m, i);
      if (end > present) {
        m->intact_frames = i;
        break;
      }
    }
  }
  return true;
}

// The frame data the movie can use: the bytes of its intact frames, and the largest of them.
void intact_data(const VexilMovie* m, uint64_t* bytes, uint32_t* largest) {
  if (m->intact_frames == movie_table_entries(m)) {
    *bytes = m->data_bytes;
    *largest = m->largest_frame;
    return;
  }
  *bytes = 0;
  *largest = 0;
  for (uint32_t i = 0; i < m->intact_frames; ++i) {
    const uint32_t s = movie_frame_size(m, i);
    *bytes += s;
    if (s > *largest) *largest = s;
  }
}

// Deciding the buffering: preload (VEXIL_PRELOAD added to *flags; returns 0) or the size R of a
// read-ahead ring for total bytes of frame data.
uint64_t decide_buffering(const VexilMovie* m, uint32_t* flags, uint32_t extra_buffer, uint64_t total) {
  if (*flags & VEXIL_PRELOAD) return 0;
  uint64_t e = extra_buffer;
  if (extra_buffer == 0xFFFFFFFFu) {
    e = m->period_units == 0 ? 0x3000 : m->peak_second_bytes;
    if (total / 4 < e) e = total / 4;
    if (e < 0x3000) e = 0x3000;
  }
  uint64_t ring = (e + 4095) & ~4095ull;
  if (ring < 8192) ring = 8192;
  if (ring >= 4 * total / 5) {
    *flags |= VEXIL_PRELOAD;
    return 0;
  }
  return ring;
}

// Allocates the buffers the buffering decision asks for and reads what the open reads: all usable
// frame data when preloading (the file is then closed unless it came from a handle), else the partial
// block up to the next 4096-byte boundary and frame 0. Adds VEXIL_PRELOAD to *flags when chosen.
// Returns false with the debug message (or null) in *why.
bool load_frame_data(VexilMovie* m, Source* src, uint32_t* flags, uint32_t extra_buffer, const char** why) {
  uint64_t usable = 0;
  uint32_t largest = 0;
  intact_data(m, &usable, &largest);
  const uint64_t ring = decide_buffering(m, flags, extra_buffer, usable);
  *why = nullptr;
  if (*flags & VEXIL_PRELOAD) {
    m->io_size = static_cast<uint32_t>(usable);
  } else {
    m->io_size = largest;
    m->ahead_base = static_cast<uint8_t*>(heap_alloc(m, ring + 4096));
    if (!m->ahead_base) return false;
    m->ahead_size = static_cast<uint32_t>(ring);
    m->ahead_read = m->ahead_write = m->ahead_base;
    m->ahead_limit = m->ahead_base + ring;
  }
  // From memory the frame data is used in place, unless a checked image ends less than the bit
  // reader's 8 spare bytes after the usable data; then it is copied.
  const uint64_t data_offset = m->data_start - src->base;
  const bool in_place = src->mem && (src->size == kUnknownSize || src->size - data_offset - usable >= 8);
  if (in_place) {
    m->io_buffer = const_cast<uint8_t*>(src->mem) + data_offset;
  } else {
    m->io_buffer = static_cast<uint8_t*>(heap_alloc(m, static_cast<uint64_t>(m->io_size) + 8));
    *why = kMsgIo;
    if (!m->io_buffer) return false;
    m->owns_io = 1;
    memset(m->io_buffer + m->io_size, 0, 8);
  }
  if (*flags & VEXIL_PRELOAD) {
    if (!in_place) {
      src->pos = data_offset;
      *why = kMsgMagic;
      if (!src->read_all(m->io_buffer, usable)) return false;
    }
    if (m->owns_file) plat_file_close(m->file);
    m->owns_file = 0;
    m->file = PLAT_INVALID_FILE;
  } else {
    m->stream_pos = m->data_start;
    read_align(m);
    if (m->intact_frames > 0) read_data(m, m->io_buffer, movie_frame_size(m, 0));
  }
  m->frame_data = m->io_buffer;
  return true;
}

// Display scaling: a forced choice of the open flags replaces header bits 1-2; either bit doubles the
// height and adds its flag to runtime_flags.
void apply_display_scaling(VexilMovie* m, uint32_t flags) {
  switch (flags & VEXIL_Y_NONE) {
    case VEXIL_Y_INTERLACE:
      m->flags = (m->flags | VEXIL_HEADER_INTERLACED) & ~VEXIL_HEADER_DOUBLED;
      break;
    case VEXIL_Y_DOUBLE:
      m->flags = (m->flags | VEXIL_HEADER_DOUBLED) & ~VEXIL_HEADER_INTERLACED;
      break;
    case VEXIL_Y_NONE:
      m->flags &= ~(VEXIL_HEADER_INTERLACED | VEXIL_HEADER_DOUBLED);
      break;
  }
  const uint32_t scaling = m->flags & (VEXIL_HEADER_INTERLACED | VEXIL_HEADER_DOUBLED);
  if (scaling == VEXIL_HEADER_INTERLACED) m->runtime_flags |= VEXIL_Y_INTERLACE;
  if (scaling == VEXIL_HEADER_DOUBLED) m->runtime_flags |= VEXIL_Y_DOUBLE;
  if (scaling) m->height *= 2;
}

// The open itself. image_size is the size of a memory image to check against, kUnknownSize to trust it.
VexilMovie* open_movie(const void* source, uint32_t flags, uint32_t extra_buffer, uint64_t image_size) {
  if (!source) return nullptr;
  debug_enabled();
  const uint32_t start = ZLTTimerRead();
  const bool caller = (flags & VEXIL_CALLER_RECORD) != 0;
  const bool from_memory = (flags & VEXIL_FROM_MEMORY) != 0;
  if (caller && (from_memory || reinterpret_cast<uintptr_t>(source) % alignof(VexilMovie) != 0))
    return nullptr;
  if (from_memory) flags |= VEXIL_PRELOAD;

  Source src;
  if (!resolve_source(source, flags, image_size, &src)) {
    if (caller) movie_clear(static_cast<VexilMovie*>(const_cast<void*>(source)), true);
    return nullptr;
  }

  // The record.
  VexilMovie* m = caller ? static_cast<VexilMovie*>(const_cast<void*>(source))
                         : static_cast<VexilMovie*>(heap_alloc(nullptr, sizeof(VexilMovie)));
  if (!m) {
    debug_text(kMsgRecord);
    if (src.owns_file) plat_file_close(src.file);
    return nullptr;
  }
  memset(m, 0, sizeof *m);
  m->memory_used = m->memory_peak = sizeof(VexilMovie);
  m->file = src.file;
  m->owns_file = src.owns_file;
  m->data_start = src.base;
  m->palette_frame = -1;
  m->master_track = -1;
  m->next_due = -1;
  m->open_start = start;
  m->runtime_flags = flags & (VEXIL_FROM_MEMORY | VEXIL_FROM_HANDLE | VEXIL_CALLER_RECORD);
  if (flags & VEXIL_SIMULATE_SPEED) m->read_speed = g_read_speed.load();

  uint32_t header_units = 0;
  const char* why = nullptr;
  if (!read_and_validate(m, &src, flags, &header_units, &why)) return fail(m, caller, why);
  if (!load_frame_data(m, &src, &flags, extra_buffer, &why)) return fail(m, caller, why);

  prepare_frame(m);
  m->master_track = -1;
  m->runtime_flags = flags & VEXIL_KEPT_FLAGS;
  sound_open_tracks(m, flags, header_units);

  m->next_due = -1;
  if (flags & VEXIL_FILL_BUFFER)
    while (read_ahead(m) > 0) {
    }

  apply_display_scaling(m, flags);

  // Open statistics: read-ahead during the open counts as foreground reading.
  m->open_time = ZLTTimerRead() - start;
  m->read_bytes += m->readahead_bytes;
  m->readahead_bytes = 0;
  m->read_time += m->readahead_time;
  m->readahead_time = 0;
  m->open_read_time = m->read_time;

  debug_number("VexilOpen returned: ", static_cast<int64_t>(reinterpret_cast<intptr_t>(m)));
  return m;
}

}  // namespace

VexilMovie* VexilOpen(const void* source, uint32_t flags, uint32_t extra_buffer) {
  return open_movie(source, flags, extra_buffer, kUnknownSize);
}

VexilMovie* VexilOpenMemory(const void* data, uint32_t size, uint32_t flags, uint32_t extra_buffer) {
  if (!data || (flags & (VEXIL_FROM_HANDLE | VEXIL_CALLER_RECORD))) return nullptr;
  return open_movie(data, flags | VEXIL_FROM_MEMORY, extra_buffer, size);
}

uint32_t VexilRecordSize() { return sizeof(VexilMovie); }

void VexilSetFrameRate(int32_t rate) { g_frame_rate.store(rate > 0 ? -(100000 / rate) : rate); }

void VexilSetReadSpeed(uint32_t bytes_per_second) { g_read_speed.store(bytes_per_second); }
