// Getting frame data off the disk: foreground reads, the read-ahead ring, repositioning, simulated speed.
#include "runtime/reading.h"

#include <atomic>
#include <cstring>

#include "display/timer.h"
#include "runtime/movie.h"
#include "runtime/sound_seam.h"

namespace {

constexpr uint32_t kBlock = 4096;
// Straight reads into the destination are capped at this many bytes per file read.
constexpr uint32_t kLargestStraightRead = 16384;

std::atomic<ReadHook> g_hook{nullptr};

uint32_t file_read(PlatFile f, void* dst, uint32_t n) {
  const uint32_t got = plat_file_read(f, dst, n);
  // The hook sees each read after it completes, with the bytes asked and got.
  if (ReadHook hook = g_hook.load()) hook(f, n, got);
  return got;
}

// The ring's limit when no wrap is pending: base + R.
uint8_t* ring_home(const VexilMovie* m) { return m->ahead_base + m->ahead_size; }

void ring_empty(VexilMovie* m) {
  m->ahead_read = m->ahead_write = m->ahead_base;
  m->ahead_limit = ring_home(m);
  m->ahead_fill = 0;
}

// Takes n bytes (at most ahead_fill) off the front of the ring, copying them to dst unless it is null.
void ring_take(VexilMovie* m, uint8_t* dst, uint32_t n) {
  // Each pass copies the bytes that lie contiguously below ahead_limit. The limit can sit past
  // base + R when read-ahead used the spare block.
  while (n > 0 && m->ahead_fill > 0) {
    uint32_t c = static_cast<uint32_t>(m->ahead_limit - m->ahead_read);
    if (c > n) c = n;
    if (c > m->ahead_fill) c = m->ahead_fill;
    if (dst) {
      memcpy(dst, m->ahead_read, c);
      dst += c;
    }
    n -= c;
    m->ahead_read += c;
    m->stream_pos += c;
    m->ahead_fill -= c;
    if (m->ahead_read == m->ahead_limit) {
      m->ahead_read = m->ahead_base;
      m->ahead_limit = ring_home(m);
      // Once the ring is drained, writing restarts at base.
      if (m->ahead_fill == 0) m->ahead_write = m->ahead_base;
    }
  }
}

}  // namespace

void read_set_hook(ReadHook hook) { g_hook.store(hook); }

void read_simulate_speed(const VexilMovie* m, uint32_t start, uint64_t bytes) {
  if (!m->read_speed || !bytes) return;
  // The wait is in milliseconds, with read_speed in bytes per second. For example, 8192 bytes at
  // 4096 gives 2000 ms. The uint32 difference stays correct across clock wraparound.
  const uint64_t due = bytes * 1000 / m->read_speed;
  while (static_cast<uint32_t>(ZLTTimerRead() - start) < due) {
  }
}

uint32_t read_data(VexilMovie* m, uint8_t* dst, uint32_t n) {
  const uint32_t start = ZLTTimerRead();
  uint64_t from_file = 0;
  if (!m->ahead_base) {
    const uint32_t got = file_read(m->file, dst, n);
    from_file = got;
    m->stream_pos += got;
    if (got < n) m->read_failed = 1;
  } else {
    while (n > 0) {
      // This is measured before ring_take, which lowers ahead_fill.
      const uint32_t before = m->ahead_fill < n ? m->ahead_fill : n;
      ring_take(m, dst, n);
      dst += before;
      n -= before;
      sound_service();
      if (n == 0) break;
      // Whole blocks straight into the destination.
      bool failed = false;
      // Whole blocks go straight into dst, and the remainder goes through the ring. For example, n
      // = 10000 reads 8192 directly and leaves 1808 for the tail; n = 40000 reads 16384 per pass.
      while (n > kBlock) {
        uint32_t want = n & ~(kBlock - 1);
        if (want > kLargestStraightRead) want = kLargestStraightRead;
        const uint32_t got = file_read(m->file, dst, want);
        from_file += got;
        dst += got;
        n -= got;
        m->stream_pos += got;
        sound_service();
        // A short read stops everything, because dst would otherwise be left with a gap.
        if (got < want && n > 0) {
          m->read_failed = 1;
          failed = true;
          break;
        }
      }
      if (failed || n == 0) break;
      // The tail: one aligned block (or what is left of the file) into the ring.
      const uint32_t want = (n + kBlock - 1) & ~(kBlock - 1);
      const uint32_t got = file_read(m->file, m->ahead_base, want);
      from_file += got;
      m->ahead_read = m->ahead_base;
      m->ahead_write = m->ahead_base + got;
      m->ahead_limit = ring_home(m);
      m->ahead_fill = got;
      // Fewer bytes than n means the file ended before the requested data.
      if (got < n) {
        m->read_failed = 1;
        break;
      }
    }
  }
  m->read_bytes += from_file;
  read_simulate_speed(m, start, from_file);
  m->read_time += ZLTTimerRead() - start;
  return static_cast<uint32_t>(from_file);
}

uint32_t read_ahead(VexilMovie* m) {
  // No read-ahead happens without a ring or once the last frame has been reached.
  if (!m->ahead_base || m->current_frame >= m->frame_count) return 0;
  // A whole free block is required, so fill never exceeds the ring size.
  if (m->ahead_size - m->ahead_fill < kBlock) return 0;
  const uint32_t start = ZLTTimerRead();
  // The spare block past base + R lets this read start anywhere below the limit.
  const uint32_t got = file_read(m->file, m->ahead_write, kBlock);
  m->ahead_write += got;
  m->ahead_fill += got;
  // A write that passes the limit records the real end of the data as the limit, so ring_take
  // wraps there, and the next block goes to base.
  if (m->ahead_write >= m->ahead_limit) {
    m->ahead_limit = m->ahead_write;
    m->ahead_write = m->ahead_base;
  }
  if (m->ahead_fill > m->ahead_peak) m->ahead_peak = m->ahead_fill;
  m->readahead_bytes += got;
  read_simulate_speed(m, start, got);
  m->readahead_time += ZLTTimerRead() - start;
  return got;
}

void read_align(VexilMovie* m) {
  // For example, stream_pos 10000 leaves partial 1808, so 2288 bytes are read to reach 12288.
  // stream_pos is not advanced, because these bytes still lie ahead of it.
  const uint32_t partial = static_cast<uint32_t>(m->stream_pos % kBlock);
  if (!m->ahead_base || partial == 0) return;
  const uint32_t start = ZLTTimerRead();
  ring_empty(m);
  const uint32_t got = file_read(m->file, m->ahead_base, kBlock - partial);
  m->ahead_write = m->ahead_base + got;
  m->ahead_fill = got;
  m->read_bytes += got;
  read_simulate_speed(m, start, got);
  m->read_time += ZLTTimerRead() - start;
}

void read_reposition(VexilMovie* m, uint64_t target) {
  // A target the ring already covers is reached by discarding bytes; a null dst makes ring_take
  // only advance stream_pos.
  if (m->ahead_base && target >= m->stream_pos && target - m->stream_pos <= m->ahead_fill) {
    ring_take(m, nullptr, static_cast<uint32_t>(target - m->stream_pos));
    return;
  }
  if (m->ahead_base) ring_empty(m);
  // Offsets above INT64_MAX cannot be passed to the seek, so they count as a failed seek.
  if (target > static_cast<uint64_t>(INT64_MAX) ||
      plat_file_seek(m->file, static_cast<int64_t>(target), PLAT_SEEK_SET) < 0) {
    m->read_failed = 1;
    return;
  }
  // stream_pos is set before read_align, so the alignment is measured from target.
  m->stream_pos = target;
  read_align(m);
}
