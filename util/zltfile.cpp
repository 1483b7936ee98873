// The ZLTFile family: buffered byte and bit transfers over one OS file, turning the single buffer
// around between reading and writing on demand.
#include "util/zltfile.h"

#include <algorithm>
#include <cstring>

#include "platform/byteorder.h"
#include "util/utilmalloc.h"

namespace {

// kReading is 0, so the zeroed record from new_record starts out reading.
constexpr uint32_t kReading = 0;
constexpr uint32_t kWriting = 1;
// All ones marks an unknown cached_size, and also a base lost to a failed seek.
constexpr uint64_t kUnknown = ~static_cast<uint64_t>(0);

bool is_open(const ZLTFILE* h) { return h && h->os_handle != PLAT_INVALID_FILE; }

// Keeps the low five bits, with 0 standing for 32: 33 gives 1, 40 gives 8, 64 gives 32.
uint32_t reduce_count(uint32_t count) { return ((count - 1) & 31) + 1; }

// Writing: base is where the buffer will land and index counts the buffered bytes. Reading: the
// fill buffered bytes end at base and index is the next unread one; a partly read bit byte has
// already been taken, so it is counted back.
uint64_t current_pos(const ZLTFILE* h) {
  if (h->mode == kWriting) return h->base + h->index;
  return h->base - h->fill + h->index - (h->bit_count != 0 ? 1 : 0);
}

// One OS write; keeps base, the write-error flag and the size's high-water mark up to date.
uint32_t os_write(ZLTFILE* h, const void* src, uint32_t count) {
  uint32_t put = plat_file_write(h->os_handle, src, count);
  if (put < count) h->write_error = 1;
  h->base += put;
  if (h->cached_size != kUnknown && h->base > h->cached_size) h->cached_size = h->base;
  return put;
}

void os_seek(ZLTFILE* h, uint64_t target) {
  int64_t r = target > static_cast<uint64_t>(INT64_MAX) ? -1
                                                        : plat_file_seek(h->os_handle, static_cast<int64_t>(target), PLAT_SEEK_SET);
  h->base = r < 0 ? kUnknown : static_cast<uint64_t>(r);
}

// On a failed allocation capacity drops to 0, so later transfers go straight to the OS, as no
// remainder is below a fill of 0.
void ensure_buffer(ZLTFILE* h) {
  if (h->buffer || h->capacity == 0) return;
  h->buffer = static_cast<uint8_t*>(utilmalloc(h->capacity));
  if (!h->buffer) h->capacity = h->fill = h->index = 0;
}

// Writing -> reading: flush (pending bits padded), then the buffer counts as used up at the same position.
void turn_to_reading(ZLTFILE* h) {
  if (h->mode != kWriting) return;
  uint64_t pos = current_pos(h);
  ZLTFileFlush(h, 0);
  h->mode = kReading;
  // fill equal to index makes the reading position equal base, so ZLTFileSetPos finds nothing
  // buffered and seeks to pos.
  h->fill = h->index = h->capacity;
  ZLTFileSetPos(h, pos);
}

// Reading -> writing: drop the read-ahead (and any partly read byte) and seek the OS pointer back to the
// logical position.
void turn_to_writing(ZLTFILE* h) {
  if (h->mode != kReading) return;
  uint64_t pos = current_pos(h);
  h->index = 0;
  h->fill = h->capacity;
  // Bits are cleared first so the flush inside ZLTFileSetPos writes no padding byte; fill becomes
  // the capacity, the write limit.
  h->bit_count = 0;
  h->bit_byte = 0;
  h->mode = kWriting;
  ZLTFileSetPos(h, pos);
}

ZLTFILE* new_record(int32_t buffer_size, const char* name) {
  if (!name || std::strlen(name) > ZLTFILE_NAME_MAX) return nullptr;
  auto* h = static_cast<ZLTFILE*>(utilmalloc(sizeof(ZLTFILE)));
  if (!h) return nullptr;
  std::memset(h, 0, sizeof(*h));
  h->os_handle = PLAT_INVALID_FILE;
  std::strcpy(h->name, name);
  // A negative size counts by its magnitude: -4096 gives 4096 bytes.
  h->capacity = buffer_size < 0 ? 0u - static_cast<uint32_t>(buffer_size) : static_cast<uint32_t>(buffer_size);
  h->fill = h->index = h->capacity;
  h->cached_size = kUnknown;
  return h;
}

ZLTFILE* create_file(int32_t buffer_size, const char* name) {
  ZLTFILE* h = new_record(buffer_size, name);
  if (!h) return nullptr;
  h->os_handle = plat_file_create(name);
  if (h->os_handle == PLAT_INVALID_FILE) {
    utilfree(h);
    return nullptr;
  }
  // A new file starts writing with nothing buffered.
  h->mode = kWriting;
  h->index = 0;
  return h;
}

}  // namespace

extern "C" {

ZLTFILE* VEXIL_API ZLTFileOpen(int32_t buffer_size, const char* name, uint32_t mode) {
  if (!name || (mode != ZLTFILE_READ && mode != ZLTFILE_READWRITE)) return nullptr;
  ZLTFILE* h = new_record(buffer_size, name);
  if (!h) return nullptr;
  h->os_handle = mode == ZLTFILE_READ ? plat_file_open_read(name) : plat_file_open_update(name);
  if (h->os_handle == PLAT_INVALID_FILE) {
    utilfree(h);
    return nullptr;
  }
  return h;
}

ZLTFILE* VEXIL_API ZLTFileCreate(int32_t buffer_size, const char* name) { return create_file(buffer_size, name); }

// The platform layer creates files with read sharing already, so both creates open the same way.
ZLTFILE* VEXIL_API ZLTFileCreateWithRead(int32_t buffer_size, const char* name) {
  return create_file(buffer_size, name);
}

void VEXIL_API ZLTFileClose(ZLTFILE* h) {
  if (!h) return;
  if (is_open(h)) {
    // Buffered bytes and pending bits reach the OS before the handle closes.
    ZLTFileFlush(h, 0);
    plat_file_close(h->os_handle);
    h->os_handle = PLAT_INVALID_FILE;
  }
  utilfree(h->buffer);
  utilfree(h);
}

uint64_t VEXIL_API ZLTFileGetPos(ZLTFILE* h) { return is_open(h) ? current_pos(h) : 0; }

// Returns the position before the move; any move drops the pending bits.
uint64_t VEXIL_API ZLTFileSetPos(ZLTFILE* h, uint64_t position) {
  if (!is_open(h)) return 0;
  uint64_t now = current_pos(h);
  if (position == now) return now;
  // Buffered writes can reach past the known size, so the size is raised to the position being
  // left.
  if (h->cached_size != kUnknown && now > h->cached_size) h->cached_size = now;
  if (h->mode == kWriting) {
    ZLTFileFlush(h, 0);
    os_seek(h, position);
  } else if (h->index < h->fill && h->base - h->fill <= position && position < h->base) {
    h->index = static_cast<uint32_t>(position - (h->base - h->fill));
  } else {
    // Buffer used up; fill back at the capacity so the next small read refills it.
    h->fill = h->index = h->capacity;
    os_seek(h, position);
  }
  h->bit_count = 0;
  h->bit_byte = 0;
  return now;
}

uint64_t VEXIL_API ZLTFileSize(ZLTFILE* h) {
  if (!is_open(h)) return 0;
  if (h->cached_size == kUnknown) {
    // If the OS cannot tell the size, the current position is returned and nothing is cached.
    int64_t size = plat_file_size(h->os_handle);
    if (size >= 0) h->cached_size = static_cast<uint64_t>(size);
    else return current_pos(h);
  }
  // The maximum covers writes still waiting in the buffer.
  return std::max(h->cached_size, current_pos(h));
}

uint8_t VEXIL_API ZLTFileAtEnd(ZLTFILE* h) {
  if (!is_open(h)) return 1;
  uint64_t size = ZLTFileSize(h);
  return current_pos(h) >= size ? 1 : 0;
}

int32_t VEXIL_API ZLTFileIsInBuffer(ZLTFILE* h, uint64_t position) {
  if (!is_open(h) || h->mode != kReading) return 0;
  return h->index < h->fill && h->base - h->fill <= position && position < h->base ? 1 : 0;
}

uint64_t VEXIL_API ZLTFileBitPos(ZLTFILE* h) { return is_open(h) ? h->bit_count : 0; }

void VEXIL_API ZLTFileByteAlign(ZLTFILE* h) {
  if (!is_open(h)) return;
  // Writing sends the partial byte with its high bits zero; reading drops the byte's unread rest.
  if (h->mode == kWriting && h->bit_count != 0) {
    uint8_t b = static_cast<uint8_t>(h->bit_byte);
    ZLTFilePutNB(h, &b, 1);
  }
  h->bit_count = 0;
  h->bit_byte = 0;
}

void VEXIL_API ZLTFileAlign(ZLTFILE* h, uint32_t multiple) {
  if (!is_open(h)) return;
  ZLTFileByteAlign(h);
  if (multiple <= 1) return;
  uint64_t pos = current_pos(h);
  uint64_t rem = pos % multiple;
  if (rem == 0) return;
  // Position 10 with multiple 8 gives remainder 2 and target 16; a target that wraps past 2^64
  // moves nothing further.
  uint64_t target = pos + (multiple - rem);
  if (target < pos) return;
  uint64_t size = ZLTFileSize(h);
  if (target <= size) {
    ZLTFileSetPos(h, target);
    return;
  }
  ZLTFileSetPos(h, size);
  // Counted rather than compared with the position, so a file that refuses writes cannot loop forever.
  for (uint64_t n = target - size; n > 0; --n) {
    // Zeros go straight into the buffer when there is room and no pending bits, else through
    // ZLTFilePut, whose refusal ends the padding.
    if (h->mode == kWriting && h->bit_count == 0 && h->buffer && h->index < h->fill) {
      h->buffer[h->index++] = 0;
    } else {
      uint8_t zero = 0;
      if (ZLTFilePut(h, &zero, 1) == 0) return;
    }
  }
}

void VEXIL_API ZLTFileFlush(ZLTFILE* h, int32_t commit) {
  if (!is_open(h)) return;
  // Pending bits are padded to a byte and buffered before the buffer goes out.
  if (h->mode == kWriting && h->bit_count != 0) {
    uint8_t b = static_cast<uint8_t>(h->bit_byte);
    h->bit_count = 0;
    ZLTFilePutNB(h, &b, 1);
  }
  h->bit_count = 0;
  h->bit_byte = 0;
  if (h->mode != kWriting) return;
  if (h->index != 0) {
    os_write(h, h->buffer, h->index);
    h->index = 0;
  }
  if (commit) plat_file_flush(h->os_handle);
}

// Copies whole bytes with no bit shift and returns how many arrived; fewer than count means the
// end of the file or a failed read.
uint32_t VEXIL_API ZLTFileGetNB(ZLTFILE* h, void* dest, uint32_t count) {
  if (count == 0 || !is_open(h) || !dest) return 0;
  turn_to_reading(h);
  ensure_buffer(h);
  auto* out = static_cast<uint8_t*>(dest);
  uint32_t total = 0;
  for (;;) {
    if (h->index < h->fill) {
      uint32_t n = std::min(h->fill - h->index, count - total);
      std::memcpy(out + total, h->buffer + h->index, n);
      h->index += n;
      total += n;
    }
    uint32_t remaining = count - total;
    if (remaining == 0) return total;
    // A remainder below the last fill refills the buffer, a larger one is read into dest directly:
    // with capacity 4096 and 10 bytes left, 100 refills, while 10000 takes 10 then reads 9990. At
    // the end a refill gives fill 0, so the next pass reads 0 directly and returns.
    if (remaining < h->fill) {
      uint32_t got = plat_file_read(h->os_handle, h->buffer, h->capacity);
      h->fill = got;
      h->base += got;
      h->index = 0;
      continue;
    }
    uint32_t got = plat_file_read(h->os_handle, out + total, remaining);
    h->base += got;
    return total + got;
  }
}

uint32_t VEXIL_API ZLTFileGet(ZLTFILE* h, void* dest, uint32_t count) {
  if (count == 0 || !is_open(h) || !dest) return 0;
  turn_to_reading(h);
  uint32_t shift = h->bit_count;
  uint32_t previous = h->bit_byte;
  uint32_t got = ZLTFileGetNB(h, dest, count);
  // Each output byte joins the previous byte's unread high bits with the next byte's low bits:
  // with shift 3, bits 3..7 become bits 0..4 and the next byte's bits 0..2 become bits 5..7. The
  // last byte read becomes the partial byte.
  if (shift != 0 && got != 0) {
    auto* p = static_cast<uint8_t*>(dest);
    for (uint32_t i = 0; i < got; ++i) {
      uint32_t raw = p[i];
      p[i] = static_cast<uint8_t>(((previous & 0xFF) >> shift) | (raw << (8 - shift)));
      previous = raw;
    }
    h->bit_byte = previous;
  }
  return got;
}

namespace {
// The buffer fast path of the small reads: reading, no bits pending, value inside the unread bytes.
bool can_take(const ZLTFILE* h, uint32_t n) {
  return h && h->buffer && h->mode == kReading && h->bit_count == 0 && h->index < h->fill &&
         h->fill - h->index >= n;
}
bool can_place(const ZLTFILE* h, uint32_t n) {
  return h && h->buffer && h->mode == kWriting && h->bit_count == 0 && h->index < h->fill &&
         h->fill - h->index >= n;
}
}  // namespace

uint8_t VEXIL_API ZLTFileGet8(ZLTFILE* h) {
  if (can_take(h, 1)) return h->buffer[h->index++];
  // A short read leaves 0; the wider values are little-endian.
  uint8_t v = 0;
  ZLTFileGet(h, &v, 1);
  return v;
}

uint16_t VEXIL_API ZLTFileGet16(ZLTFILE* h) {
  uint8_t b[2] = {0, 0};
  if (can_take(h, 2)) {
    std::memcpy(b, h->buffer + h->index, 2);
    h->index += 2;
  } else {
    ZLTFileGet(h, b, 2);
  }
  return static_cast<uint16_t>(load_le16(b));
}

uint32_t VEXIL_API ZLTFileGet32(ZLTFILE* h) {
  uint8_t b[4] = {0, 0, 0, 0};
  if (can_take(h, 4)) {
    std::memcpy(b, h->buffer + h->index, 4);
    h->index += 4;
  } else {
    ZLTFileGet(h, b, 4);
  }
  return load_le32(b);
}

namespace {
uint32_t get_whole_bytes(ZLTFILE* h, uint32_t bits) {
  switch (bits) {
    case 32: return ZLTFileGet32(h);
    case 24: {
      uint8_t b[3] = {0, 0, 0};
      ZLTFileGet(h, b, 3);
      return load_le24(b);
    }
    case 16: return ZLTFileGet16(h);
    case 8: return ZLTFileGet8(h);
    // A count below 8 has no whole bytes and reads nothing.
    default: return 0;
  }
}

void put_whole_bytes(ZLTFILE* h, uint32_t value, uint32_t bits) {
  switch (bits) {
    case 32: ZLTFilePut32(h, value); break;
    case 24: {
      uint8_t b[3];
      store_le24(b, value);
      ZLTFilePut(h, b, 3);
      break;
    }
    case 16: ZLTFilePut16(h, static_cast<uint16_t>(value)); break;
    case 8: ZLTFilePut8(h, static_cast<uint8_t>(value)); break;
    default: break;
  }
}
}  // namespace

uint32_t VEXIL_API ZLTFileGetBits(ZLTFILE* h, uint32_t count) {
  if (count == 0 || !is_open(h)) return 0;
  turn_to_reading(h);
  count = reduce_count(count);
  // Whole bytes fill the low bits and the remaining r bits go above them: count 12 takes a byte
  // for bits 0..7 and four stream bits for bits 8..11.
  uint32_t whole = count & ~7u;
  if (whole == count) return get_whole_bytes(h, count);
  uint32_t result = get_whole_bytes(h, whole);
  uint32_t r = count - whole;
  uint32_t mask = (1u << r) - 1;
  // available counts the unread high bits of the partial byte, 0 when no byte is partly read.
  uint32_t available = h->bit_count != 0 ? 8 - h->bit_count : 0;
  uint32_t bits = (h->bit_byte & 0xFF) >> h->bit_count;
  uint32_t value;
  // Too few bits left, so a fresh byte supplies the rest: bit_count 5 (3 available) with r 4 takes
  // three old bits and one new one, leaving bit_count 1.
  if (available < r) {
    uint8_t fresh = 0;
    uint32_t old_count = h->bit_count;
    ZLTFileGetNB(h, &fresh, 1);
    h->bit_byte = fresh;
    value = (bits | (static_cast<uint32_t>(fresh) << available)) & mask;
    h->bit_count = (old_count + r) & 7;
  } else {
    value = bits & mask;
    h->bit_count += r;
    // A fully used byte ends the partial state; its byte was already counted when it was read.
    if (h->bit_count == 8) {
      h->bit_count = 0;
      h->bit_byte = 0;
    }
  }
  return result | (value << whole);
}

uint32_t VEXIL_API ZLTFilePutNB(ZLTFILE* h, const void* src, uint32_t count) {
  if (count == 0 || !is_open(h) || !src) return 0;
  // Allocating before the turn lets a failed allocation's zero capacity become the write limit.
  ensure_buffer(h);
  turn_to_writing(h);
  const auto* in = static_cast<const uint8_t*>(src);
  uint32_t total = 0;
  for (;;) {
    uint32_t remaining = count - total;
    // Bytes are buffered when the buffer already holds some or the rest fits below the limit:
    // capacity 4096, index 4000 and 200 bytes copy 96, write the buffer, then buffer 104. An empty
    // buffer with a larger request is written directly.
    if (h->index < h->fill && (h->index != 0 || remaining < h->fill)) {
      uint32_t n = std::min(h->fill - h->index, remaining);
      std::memcpy(h->buffer + h->index, in + total, n);
      h->index += n;
      total += n;
      remaining -= n;
    }
    if (remaining == 0) return total;
    if (h->index != 0) os_write(h, h->buffer, h->index);
    h->index = 0;
    if (remaining < h->fill) continue;
    return total + os_write(h, in + total, remaining);
  }
}

uint32_t VEXIL_API ZLTFilePut(ZLTFILE* h, const void* src, uint32_t count) {
  if (count == 0 || !is_open(h) || !src) return 0;
  ensure_buffer(h);
  turn_to_writing(h);
  if (h->bit_count == 0) return ZLTFilePutNB(h, src, count);
  const auto* in = static_cast<const uint8_t*>(src);
  uint32_t total = 0;
  for (uint32_t i = 0; i < count; ++i) {
    // Each byte is shifted above the pending bits, the low 8 go out and the high bits carry:
    // bit_count 3, pending 5 and byte 0xFF give 0x7FD, writing 0xFD and carrying 0x07.
    uint32_t combined = (static_cast<uint32_t>(in[i]) << h->bit_count) | (h->bit_byte & 0xFF);
    uint8_t out = static_cast<uint8_t>(combined);
    total += ZLTFilePutNB(h, &out, 1);
    h->bit_byte = (combined >> 8) & 0xFF;
  }
  return total;
}

uint8_t VEXIL_API ZLTFilePut8(ZLTFILE* h, uint8_t value) {
  // Stored little-endian; the value comes back unchanged.
  if (can_place(h, 1)) h->buffer[h->index++] = value;
  else ZLTFilePut(h, &value, 1);
  return value;
}

uint16_t VEXIL_API ZLTFilePut16(ZLTFILE* h, uint16_t value) {
  uint8_t b[2];
  store_le16(b, value);
  if (can_place(h, 2)) {
    std::memcpy(h->buffer + h->index, b, 2);
    h->index += 2;
  } else {
    ZLTFilePut(h, b, 2);
  }
  return value;
}

uint32_t VEXIL_API ZLTFilePut32(ZLTFILE* h, uint32_t value) {
  uint8_t b[4];
  store_le32(b, value);
  if (can_place(h, 4)) {
    std::memcpy(h->buffer + h->index, b, 4);
    h->index += 4;
  } else {
    ZLTFilePut(h, b, 4);
  }
  return value;
}

uint32_t VEXIL_API ZLTFilePutBits(ZLTFILE* h, uint32_t value, uint32_t count) {
  if (count == 0 || !is_open(h)) return value;
  ensure_buffer(h);
  turn_to_writing(h);
  count = reduce_count(count);
  uint32_t whole = count & ~7u;
  // Whole bytes go first through ZLTFilePut, shifted by any pending bits; the remaining r bits
  // follow.
  put_whole_bytes(h, value, whole);
  if (whole == count) return value;
  uint32_t r = count - whole;
  uint32_t rest = whole == 0 ? value : value >> whole;
  uint32_t pending = h->bit_count != 0 ? (h->bit_byte & 0xFF) : 0;
  uint32_t combined = pending | ((rest & ((1u << r) - 1)) << h->bit_count);
  uint32_t new_count = h->bit_count + r;
  // A full byte goes out and the rest carries: bit_count 6 plus 5 bits writes one byte and keeps
  // 3.
  if (new_count >= 8) {
    uint8_t out = static_cast<uint8_t>(combined);
    h->bit_count = 0;
    ZLTFilePutNB(h, &out, 1);
    h->bit_count = new_count & 7;
    h->bit_byte = (combined >> 8) & 0xFF;
  } else {
    h->bit_count = new_count;
    h->bit_byte = combined & 0xFF;
  }
  return value;
}

const char* VEXIL_API ZLTFileGetName(ZLTFILE* h, char* dest) {
  if (!is_open(h)) return nullptr;
  // dest must hold up to ZLTFILE_NAME_MAX characters plus the terminator; the returned pointer
  // lasts until close.
  if (dest) std::strcpy(dest, h->name);
  return h->name;
}

char* VEXIL_API ZLTFileGetLine(ZLTFILE* h, char* dest, uint32_t size) {
  if (!dest || size == 0) return dest;
  dest[0] = '\0';
  if (size < 2 || !is_open(h)) return dest;
  uint32_t n = 0;
  // Stops after a line feed or size - 1 characters, then strips trailing CR and LF: size 5 with
  // abc, CR, LF gives abc and leaves the LF, so the next call returns an empty line.
  while (n < size - 1 && !ZLTFileAtEnd(h)) {
    uint8_t c;
    if (can_take(h, 1)) {
      c = h->buffer[h->index++];
    } else if (ZLTFileGet(h, &c, 1) != 1) {
      break;
    }
    dest[n++] = static_cast<char>(c);
    if (c == '\n') break;
  }
  while (n > 0 && (dest[n - 1] == '\r' || dest[n - 1] == '\n')) --n;
  dest[n] = '\0';
  return dest;
}

uint64_t VEXIL_API zltfilesize(const char* name) {
  // A missing file gives 0, the same as an empty one.
  ZLTFILE* h = ZLTFileOpen(0, name, ZLTFILE_READ);
  if (!h) return 0;
  uint64_t size = ZLTFileSize(h);
  ZLTFileClose(h);
  return size;
}

void VEXIL_API LogString(const char* file_name, const char* text) {
  if (!file_name) return;
  ZLTFILE* h = ZLTFileOpen(1024, file_name, ZLTFILE_READWRITE);
  // Appends at the end, creating the file when it cannot be opened; no line break is added.
  if (h) ZLTFileSetPos(h, ZLTFileSize(h));
  else h = ZLTFileCreate(1024, file_name);
  if (!h) return;
  if (text) ZLTFilePutNB(h, text, static_cast<uint32_t>(std::strlen(text)));
  ZLTFileClose(h);
}

}  // extern "C"
