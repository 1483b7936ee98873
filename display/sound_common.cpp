// The sound output drivers without their devices: ring hand-over, waveOut group timing and buffers, the
// DirectSound streaming service, the played positions and the busy counter.
#include "display/sound_common.h"

#include <algorithm>
#include <cstring>

#include "display/timer.h"
#include "runtime/debug.h"
#include "runtime/sound_driver.h"

namespace {

// ---- Driver-owned words of VexilTrack ----
//
// driver_word: the next track of the same driver. driver_words[0]: the waveOut device (0 when closed);
// driver_words[1]: the device buffer size. driver_scratch: per driver, in this order.
enum DsSlot {
  DS_BUFFER,       // the secondary sound buffer
  DS_UNUSED,
  DS_WRITE,        // where the next data goes in the sound buffer
  DS_STOPPED,      // 1 while the sound buffer is not playing
  DS_TOTAL,        // bytes copied into the sound buffer since open or rewind
  DS_FREE,         // bytes of the sound buffer that may be overwritten
  DS_LAST_PLAY,    // last play cursor
  DS_END_DATA,     // where the real data ends, SOUND_NO_END when no silence is pending
  DS_END_SILENCE,  // where the silence after the data ends
  DS_LAST_POS,     // last position reported
  DS_LAST_TIME,    // time of that position
  DS_HIGHEST,      // highest position reported
  DS_FLAGS,        // sound-buffer description flags asked for
};
enum WaveSlot {
  WAVE_HEARD,     // bytes heard before the current group
  WAVE_BUFFER_A,  // device buffer A: header, then data
  WAVE_BUFFER_B,  // device buffer B, the same
  WAVE_START,     // group start time, 0 when none
  WAVE_DURATION,  // group duration in milliseconds
  WAVE_BYTES,     // bytes written since the group started
  WAVE_FLAGS,     // the runtime open flags, handed to the device as its instance value
  WAVE_HIGHEST,   // highest position reported
};

uint32_t get32(const VexilTrack* t, int slot) { return static_cast<uint32_t>(t->driver_scratch[slot]); }
void set32(VexilTrack* t, int slot, uint32_t v) { t->driver_scratch[slot] = v; }
void* get_ptr(const VexilTrack* t, int slot) { return reinterpret_cast<void*>(t->driver_scratch[slot]); }
void set_ptr(VexilTrack* t, int slot, void* p) { t->driver_scratch[slot] = reinterpret_cast<uintptr_t>(p); }
VexilTrack* next_of(const VexilTrack* t) { return reinterpret_cast<VexilTrack*>(t->driver_word); }
void set_next(VexilTrack* t, VexilTrack* n) { t->driver_word = reinterpret_cast<uintptr_t>(n); }
uint32_t buffer_size_of(const VexilTrack* t) { return static_cast<uint32_t>(t->driver_words[1]); }

void unlink(VexilTrack** head, VexilTrack* t) {
  for (VexilTrack** p = head; *p; p = reinterpret_cast<VexilTrack**>(&(*p)->driver_word)) {
    if (*p == t) {
      *p = next_of(t);
      set_next(t, nullptr);
      return;
    }
  }
}

bool in_list(VexilTrack* head, const VexilTrack* t) {
  for (VexilTrack* p = head; p; p = next_of(p))
    if (p == t) return true;
  return false;
}

// The runtime reads and clears restart on its own thread; the DirectSound service sets it on the timer's.
void mark_restart(VexilTrack* t) { __atomic_store_n(&t->restart, 1u, __ATOMIC_SEQ_CST); }

int64_t signed_pointer(const void* p) { return static_cast<int64_t>(reinterpret_cast<intptr_t>(p)); }

// Copies n ring bytes into out, or fills it with silence beyond what the ring holds.
void copy_or_silence(VexilTrack* t, uint8_t* out, uint32_t n, uint32_t* real_left) {
  uint32_t real = std::min(n, *real_left);
  if (real) sound_take_from_ring(t, out, real);
  if (n > real) std::memset(out + real, sound_silence_byte(t), n - real);
  *real_left -= real;
}

}  // namespace

// ---- Shared helpers ----

uint32_t sound_device_buffer_size(uint32_t bytes_per_second, uint32_t divisor) {
  uint64_t v = static_cast<uint64_t>(bytes_per_second / divisor) + 4095;
  return static_cast<uint32_t>(std::min<uint64_t>(v, 0xFFFFFFFFu) & ~static_cast<uint64_t>(4095));
}

uint8_t sound_silence_byte(const VexilTrack* t) { return t->is_16bit ? 0 : 0x80; }

void sound_take_from_ring(VexilTrack* t, uint8_t* out, uint32_t n) {
  uint32_t left = n;
  while (left) {
    if (t->play_pos >= t->ring_end || t->play_pos < t->ring_base) t->play_pos = t->ring_base;
    uint32_t chunk = std::min<uint32_t>(left, static_cast<uint32_t>(t->ring_end - t->play_pos));
    std::memcpy(out, t->play_pos, chunk);
    out += chunk;
    t->play_pos += chunk;
    left -= chunk;
    if (t->play_pos == t->ring_end) t->play_pos = t->ring_base;
  }
  vexil_track_queue_take(t, n);
}

// ---- waveOut group timing ----

void sound_group_add(SoundGroupTiming* g, uint32_t now, uint32_t n, uint32_t bytes_per_second) {
  // 0 marks "no group", so a group starting at clock 0 is taken to start at 1.
  uint32_t start = now ? now : 1;
  if (g->start == 0) {
    g->start = start;
    g->bytes = n;
  } else if (static_cast<int32_t>(now - g->duration - g->start) > 0) {
    g->heard += g->bytes;  // the earlier group has finished
    g->start = start;
    g->bytes = n;
  } else {
    g->bytes += n;
  }
  g->duration = bytes_per_second
                    ? static_cast<uint32_t>(static_cast<uint64_t>(g->bytes) * 1000 / bytes_per_second)
                    : 0;
}

uint32_t sound_group_played(const SoundGroupTiming* g, uint32_t now) {
  if (g->start == 0) return 0;
  int32_t elapsed = static_cast<int32_t>(now - g->start);
  if (elapsed < 0) elapsed = 0;
  uint32_t e = static_cast<uint32_t>(elapsed);
  uint32_t part = e < g->duration
                      ? static_cast<uint32_t>(static_cast<uint64_t>(g->bytes) * e / g->duration)
                      : g->bytes;
  return g->heard + part;
}

// ---- DirectSound streaming arithmetic ----

bool sound_cursors_settled(const uint32_t play[3], const uint32_t write[3]) {
  return play[2] - play[0] < 1024 && write[2] - write[0] < 1024;
}

bool sound_stream_check_dry(SoundStreamState* s, uint32_t play) {
  if (s->end_data != SOUND_NO_END && play >= s->end_data) {
    bool silence_wraps = s->end_silence <= s->end_data;
    if (silence_wraps || play < s->end_silence) return true;
  }
  uint32_t moved = play >= s->last_play ? play - s->last_play : play + s->size - s->last_play;
  s->free += moved;
  s->last_play = play;
  return s->free >= s->size;
}

uint32_t sound_played_position(SoundPlayedState* p, int64_t raw, uint32_t total_written, uint32_t now,
                               uint32_t bytes_per_second) {
  if (raw < 0) raw = 0;
  if (raw > total_written) raw = total_written;
  uint32_t played = static_cast<uint32_t>(raw);
  if (played == p->last && played != 0) {
    int32_t since = static_cast<int32_t>(now - p->last_time);
    uint64_t extra = since > 0 ? static_cast<uint64_t>(since) * bytes_per_second / 1000 : 0;
    played = static_cast<uint32_t>(std::min<uint64_t>(static_cast<uint64_t>(p->last) + extra, total_written));
  } else {
    p->last = played;
    p->last_time = now;
  }
  if (played > p->highest) p->highest = played;
  return p->highest;
}

// ---- The busy counter ----

bool SoundBusy::try_enter() {
  if (count_.fetch_add(1) + 1 == 1) return true;
  count_.fetch_sub(1);
  return false;
}

void SoundBusy::enter(void (*sleep_ms)(uint32_t)) {
  for (;;) {
    int32_t expected = 0;
    if (count_.compare_exchange_strong(expected, 1)) return;
    if (sleep_ms) sleep_ms(1);
  }
}

void SoundBusy::leave() { count_.fetch_sub(1); }

// ---- waveOut driver ----

namespace {

const SoundWaveDevice* g_wave = nullptr;
VexilTrack* g_wave_tracks = nullptr;

uint32_t wave_header_slot() { return (g_wave->header_size + 31) & ~31u; }
void* wave_header(const VexilTrack* t, int slot) { return get_ptr(t, slot); }
uint8_t* wave_data(const VexilTrack* t, int slot) {
  return static_cast<uint8_t*>(get_ptr(t, slot)) + wave_header_slot();
}
uintptr_t wave_device(const VexilTrack* t) { return t->driver_words[0]; }

// Waits up to limit_ms for both buffers to be reported done.
void wave_await_both(const VexilTrack* t, uint32_t limit_ms) {
  uint32_t start = ZLTTimerRead();
  while (!(g_wave->is_done(wave_header(t, WAVE_BUFFER_A)) && g_wave->is_done(wave_header(t, WAVE_BUFFER_B)))) {
    if (ZLTTimerRead() - start >= limit_ms) return;
    g_wave->sleep(1);
  }
}

// Gives the device up: reset, wait for both buffers, unprepare them, close.
void wave_device_close(VexilTrack* t) {
  uintptr_t dev = wave_device(t);
  if (!dev) return;
  g_wave->reset(dev);
  wave_await_both(t, SOUND_WAVE_TEST_LIMIT_MS);
  g_wave->unprepare(dev, wave_header(t, WAVE_BUFFER_A));
  g_wave->unprepare(dev, wave_header(t, WAVE_BUFFER_B));
  g_wave->close(dev);
  t->driver_words[0] = 0;
}

// Opens the device and proves it plays with a 4-byte test write.
bool wave_device_open(VexilTrack* t) {
  debug_text("Using standard waveOut\r\n");
  uintptr_t dev = 0;
  uint32_t err = g_wave->open(t, get32(t, WAVE_FLAGS), &dev);
  if (err != 0 || dev == 0) {
    debug_number("WaveOut open failed - error #: ", static_cast<int32_t>(err));
    return false;
  }
  t->driver_words[0] = dev;
  uint32_t size = buffer_size_of(t);
  void* a = wave_header(t, WAVE_BUFFER_A);
  void* b = wave_header(t, WAVE_BUFFER_B);
  g_wave->prepare(dev, a, wave_data(t, WAVE_BUFFER_A), size);
  g_wave->prepare(dev, b, wave_data(t, WAVE_BUFFER_B), size);
  g_wave->set_done(b, true);
  std::memset(wave_data(t, WAVE_BUFFER_A), sound_silence_byte(t), size);
  g_wave->set_done(a, false);
  g_wave->write(dev, a, 4);
  uint32_t start = ZLTTimerRead();
  while (!g_wave->is_done(a)) {
    if (ZLTTimerRead() - start >= SOUND_WAVE_TEST_LIMIT_MS) {
      g_wave->set_done(a, true);
      wave_device_close(t);
      return false;
    }
    g_wave->sleep(1);
  }
  return true;
}

void wave_free_buffers(VexilTrack* t) {
  plat_heap_free(get_ptr(t, WAVE_BUFFER_A));
  set_ptr(t, WAVE_BUFFER_A, nullptr);
  set_ptr(t, WAVE_BUFFER_B, nullptr);
}

SoundGroupTiming wave_group(const VexilTrack* t) {
  return {get32(t, WAVE_HEARD), get32(t, WAVE_START), get32(t, WAVE_DURATION), get32(t, WAVE_BYTES)};
}
void wave_set_group(VexilTrack* t, const SoundGroupTiming& g) {
  set32(t, WAVE_HEARD, g.heard);
  set32(t, WAVE_START, g.start);
  set32(t, WAVE_DURATION, g.duration);
  set32(t, WAVE_BYTES, g.bytes);
}

void wave_service_track(VexilTrack* t) {
  uintptr_t dev = wave_device(t);
  if (!dev) return;
  void* a = wave_header(t, WAVE_BUFFER_A);
  void* b = wave_header(t, WAVE_BUFFER_B);
  bool a_done = g_wave->is_done(a);
  bool b_done = g_wave->is_done(b);
  if (a_done && b_done) mark_restart(t);  // the device ran dry
  uint32_t queued = vexil_track_queued(t);
  if (queued <= 3 || !(a_done || b_done)) return;
  int slot = a_done ? WAVE_BUFFER_A : WAVE_BUFFER_B;
  void* h = a_done ? a : b;
  uint32_t size = buffer_size_of(t);
  uint32_t n = std::min(queued, size);
  uint8_t* data = wave_data(t, slot);
  sound_take_from_ring(t, data, n);
  if (n < size) std::memset(data + n, sound_silence_byte(t), size - n);
  g_wave->set_done(h, false);
  g_wave->write(dev, h, n);
  SoundGroupTiming g = wave_group(t);
  sound_group_add(&g, ZLTTimerRead(), n, t->bytes_per_second);
  wave_set_group(t, g);
}

}  // namespace

void sound_wave_set_device(const SoundWaveDevice* device) {
  g_wave = device;
  g_wave_tracks = nullptr;
}

void sound_wave_service() {
  if (!g_wave) return;
  for (VexilTrack* t = g_wave_tracks; t; t = next_of(t)) wave_service_track(t);
}

int32_t sound_wave_open(VexilTrack* t, uint32_t runtime_flags) {
  if (!g_wave || !t || g_wave->header_size > 64) return 0;
  uint32_t size = sound_device_buffer_size(t->bytes_per_second, 4);
  if (size == 0) return 0;
  t->driver_words[0] = 0;
  t->driver_words[1] = size;
  std::memset(t->driver_scratch, 0, sizeof(t->driver_scratch));
  set32(t, WAVE_FLAGS, runtime_flags);
  uint32_t slot = wave_header_slot();
  uint8_t* block = static_cast<uint8_t*>(plat_heap_alloc(2 * static_cast<size_t>(size) + 2 * slot));
  if (!block) return 0;
  std::memset(block, 0, 2 * slot);
  set_ptr(t, WAVE_BUFFER_A, block);
  set_ptr(t, WAVE_BUFFER_B, block + size + slot);
  std::memset(block + size + slot, 0, slot);
  if (!wave_device_open(t)) {
    wave_free_buffers(t);
    return 0;
  }
  set_next(t, g_wave_tracks);
  g_wave_tracks = t;
  return 1;
}

void sound_wave_close(VexilTrack* t) {
  if (!g_wave || !t) return;
  wave_device_close(t);
  wave_free_buffers(t);
  unlink(&g_wave_tracks, t);
}

uint32_t sound_wave_played(VexilTrack* t) {
  if (!g_wave || !t) return 0;
  sound_wave_service();
  SoundGroupTiming g = wave_group(t);
  uint32_t played = sound_group_played(&g, ZLTTimerRead());
  // The group arithmetic rounds; the position handed out still never goes back.
  if (played < get32(t, WAVE_HIGHEST)) return get32(t, WAVE_HIGHEST);
  set32(t, WAVE_HIGHEST, played);
  return played;
}

void sound_wave_rewind(VexilTrack* t) {
  if (!g_wave || !t) return;
  if (wave_device(t)) g_wave->reset(wave_device(t));
  wave_set_group(t, SoundGroupTiming{0, 0, 0, 0});
  set32(t, WAVE_HIGHEST, 0);
}

void sound_wave_pause(VexilTrack* t) {
  if (!g_wave || !t) return;
  wave_device_close(t);
}

int32_t sound_wave_resume(VexilTrack* t) {
  if (!g_wave || !t || !get_ptr(t, WAVE_BUFFER_A)) return 0;
  if (wave_device(t)) return 1;
  return wave_device_open(t) ? 1 : 0;
}

void sound_wave_volume_pan(VexilTrack*, int32_t, int32_t) {}

// ---- DirectSound driver ----

namespace {

struct DsState {
  const SoundDsDevice* dev = nullptr;
  void* object = nullptr;
  bool created = false;          // the driver created the object (and releases it)
  void* window = nullptr;        // the cooperation window
  bool primary_pending = false;  // the primary buffer's format must still be set
  void* primary = nullptr;
  int32_t buffers = 0;           // existing sound buffers
  VexilTrack* tracks = nullptr;
  bool timer = false;
  bool next_set = false;
  uint32_t next_service = 0;  // the service does not run again before this time
};

DsState g_ds;
SoundBusy g_busy;

// Holds the busy counter for one driver call.
struct BusyHold {
  BusyHold() { g_busy.enter(g_ds.dev ? g_ds.dev->sleep : nullptr); }
  ~BusyHold() { g_busy.leave(); }
  BusyHold(const BusyHold&) = delete;
  BusyHold& operator=(const BusyHold&) = delete;
};

void ds_cooperate(void* window) {
  int32_t hr = g_ds.dev->set_cooperative(g_ds.object, window);
  if (hr < 0) debug_number("Unable to set cooperative level - Error #: ", hr);
  debug_number("DirectSound using HWND: ", signed_pointer(window));
}

void ds_release_object() {
  if (g_ds.primary) {
    g_ds.dev->release(g_ds.primary);
    g_ds.primary = nullptr;
  }
  if (g_ds.object && g_ds.created) {
    g_ds.dev->release(g_ds.object);
    g_ds.object = nullptr;
    g_ds.created = false;
  }
}

// Creates the DirectSound object unless one exists.
bool ds_ensure_object() {
  if (g_ds.object) return true;
  void* object = nullptr;
  int32_t hr = g_ds.dev->create(&object);
  if (hr < 0 || !object) {
    debug_number("Unable to create DirectSound object - error #: ", hr);
    return false;
  }
  g_ds.object = object;
  g_ds.created = true;
  g_ds.primary_pending = true;
  ds_cooperate(g_ds.window ? g_ds.window : g_ds.dev->find_window());
  return true;
}

bool ds_create_buffer(VexilTrack* t) {
  uint32_t flags = get32(t, DS_FLAGS);
  void* buffer = nullptr;
  int32_t hr = g_ds.dev->create_buffer(g_ds.object, t, flags, buffer_size_of(t), &buffer);
  if (hr < 0 || !buffer) {
    buffer = nullptr;
    hr = g_ds.dev->create_buffer(g_ds.object, t, flags & ~SOUND_DS_GLOBALFOCUS, buffer_size_of(t), &buffer);
    if (hr < 0 || !buffer) {
      debug_number("Unable to create sound buffer - Error #: ", hr);
      return false;
    }
  }
  debug_number("Created sound buffer #:", signed_pointer(buffer));
  g_ds.buffers++;
  set_ptr(t, DS_BUFFER, buffer);
  set32(t, DS_STOPPED, 1);
  set32(t, DS_END_DATA, SOUND_NO_END);
  set32(t, DS_LAST_POS, 0);
  set32(t, DS_HIGHEST, 0);
  return true;
}

void ds_release_object_if_unused() {
  if (g_ds.buffers == 0 && g_ds.created) ds_release_object();
}

SoundStreamState ds_stream(const VexilTrack* t) {
  return {buffer_size_of(t), get32(t, DS_FREE), get32(t, DS_LAST_PLAY), get32(t, DS_END_DATA),
          get32(t, DS_END_SILENCE)};
}
void ds_set_stream(VexilTrack* t, const SoundStreamState& s) {
  set32(t, DS_FREE, s.free);
  set32(t, DS_LAST_PLAY, s.last_play);
  set32(t, DS_END_DATA, s.end_data);
  set32(t, DS_END_SILENCE, s.end_silence);
}

// Reads play and write cursors three times until the readings agree. False when the device refuses.
bool ds_read_cursors(void* buffer, uint32_t* play_out) {
  uint32_t play[3], write[3];
  // A device whose cursors never settle is taken at its last reading after this many rounds.
  for (int round = 0; round < 64; ++round) {
    for (int i = 0; i < 3; ++i)
      if (g_ds.dev->get_position(buffer, &play[i], &write[i]) < 0) return false;
    if (sound_cursors_settled(play, write)) break;
  }
  *play_out = play[2];
  return true;
}

void ds_mark_stopped(VexilTrack* t, SoundStreamState* s) {
  set32(t, DS_STOPPED, 1);
  s->free = s->size;
  set32(t, DS_WRITE, 0);
  s->end_data = SOUND_NO_END;
}

// Locks n bytes at the write position and fills them: up to real bytes from the ring first, then
// silence. Returns false (nothing written) when the lock fails; else the bytes locked and the ring bytes
// placed (less than asked only when the device locked less).
bool ds_fill(VexilTrack* t, void* buffer, uint32_t n, uint32_t real, uint32_t* locked, uint32_t* placed) {
  void *p1 = nullptr, *p2 = nullptr;
  uint32_t n1 = 0, n2 = 0;
  if (g_ds.dev->lock(buffer, get32(t, DS_WRITE), n, &p1, &n1, &p2, &n2) < 0) return false;
  if (!p1) n1 = 0;
  if (!p2) n2 = 0;
  n1 = std::min(n1, n);
  n2 = std::min(n2, n - n1);
  uint32_t left = real;
  if (n1) copy_or_silence(t, static_cast<uint8_t*>(p1), n1, &left);
  if (n2) copy_or_silence(t, static_cast<uint8_t*>(p2), n2, &left);
  g_ds.dev->unlock(buffer, p1, n1, p2, n2);
  *locked = n1 + n2;
  *placed = real - left;
  return true;
}

void ds_service_track(VexilTrack* t) {
  void* buffer = get_ptr(t, DS_BUFFER);
  SoundStreamState s = ds_stream(t);
  if (s.size == 0) return;
  if (get32(t, DS_STOPPED)) {
    ds_mark_stopped(t, &s);
  } else {
    uint32_t play = 0;
    if (!ds_read_cursors(buffer, &play)) return;
    if (play >= s.size) play %= s.size;
    if (sound_stream_check_dry(&s, play)) {
      mark_restart(t);
      g_ds.dev->stop(buffer);
      g_ds.dev->set_position(buffer, 0);
      ds_mark_stopped(t, &s);
    }
  }

  bool attempted = false;
  uint32_t write = get32(t, DS_WRITE);
  bool stopped = get32(t, DS_STOPPED) != 0;
  if (s.free > s.size / 4 && s.end_data == SOUND_NO_END) {
    uint32_t queued = vexil_track_queued(t);
    if (queued >= 4) {
      uint32_t n = std::min(s.free, queued) & ~3u;
      attempted = true;
      uint32_t locked = 0, placed = 0;
      if (ds_fill(t, buffer, n, n, &locked, &placed)) {
        set32(t, DS_WRITE, (write + placed) % s.size);
        set32(t, DS_TOTAL, get32(t, DS_TOTAL) + placed);
        s.free -= placed;
      }
    } else if (!stopped && static_cast<uint64_t>(s.free) * 5 > static_cast<uint64_t>(s.size) * 4) {
      // Fewer than a fifth left to play and nothing coming: end the data with a quarter buffer of
      // silence, after which the service stops the buffer.
      uint32_t n = ((s.size / 4) & ~3u) + queued;
      uint32_t locked = 0, placed = 0;
      if (ds_fill(t, buffer, n, queued, &locked, &placed)) {
        s.end_data = (write + placed) % s.size;
        s.end_silence = static_cast<uint32_t>((static_cast<uint64_t>(write) + locked) % s.size);
        set32(t, DS_WRITE, s.end_data);
        set32(t, DS_TOTAL, get32(t, DS_TOTAL) + placed);
        s.free -= placed;
        mark_restart(t);
      }
    }
  }
  ds_set_stream(t, s);

  if (stopped && attempted) {
    if (g_ds.primary_pending) {
      g_ds.primary_pending = false;
      void* primary = nullptr;
      if (g_ds.dev->start_primary(g_ds.object, t, &primary) >= 0 && primary) {
        if (g_ds.primary) g_ds.dev->release(g_ds.primary);
        g_ds.primary = primary;
      }
    }
    set32(t, DS_STOPPED, 0);
    g_ds.dev->play(buffer);
    set32(t, DS_LAST_PLAY, 0);
  }
}

void ds_timer_callback() { sound_ds_service(); }

}  // namespace

void sound_ds_set_device(const SoundDsDevice* device, void* object) {
  g_ds.dev = device;
  g_ds.object = object;
  g_ds.created = false;
  g_ds.primary_pending = false;
}

void sound_ds_reset() {
  if (g_ds.timer && g_ds.dev) g_ds.dev->timer_stop();
  g_ds = DsState();
}

void sound_ds_set_window(void* window) {
  g_ds.window = window;
  if (!g_ds.dev) return;
  BusyHold hold;
  if (g_ds.object) ds_cooperate(window);
}

SoundBusy& sound_ds_busy() { return g_busy; }

void sound_ds_service() {
  if (!g_ds.dev) return;
  if (!g_busy.try_enter()) return;
  uint32_t now = ZLTTimerRead();
  if (g_ds.next_set && static_cast<int32_t>(now - g_ds.next_service) < 0) {
    g_busy.leave();
    return;
  }
  g_ds.next_set = true;
  g_ds.next_service = now + SOUND_DS_SERVICE_SPACING_MS;
  for (VexilTrack* t = g_ds.tracks; t; t = next_of(t))
    if (get_ptr(t, DS_BUFFER)) ds_service_track(t);
  g_busy.leave();
}

int32_t sound_ds_open(VexilTrack* t, uint32_t runtime_flags) {
  if (!g_ds.dev || !t) return 0;
  uint32_t size = sound_device_buffer_size(t->bytes_per_second, 2);
  if (size == 0) return 0;
  bool first = false;
  {
    BusyHold hold;
    t->driver_words[0] = 0;
    t->driver_words[1] = size;
    std::memset(t->driver_scratch, 0, sizeof(t->driver_scratch));
    debug_text("Using DirectSound\n\r\n");
    if (!ds_ensure_object()) return 0;
    debug_number("Using lpDS: ", signed_pointer(g_ds.object));
    uint32_t flags = SOUND_DS_GLOBALFOCUS | SOUND_DS_GETCURRENTPOSITION2;
    if (runtime_flags & SOUND_OPEN_PAN) flags |= SOUND_DS_CTRLPAN;
    if (runtime_flags & SOUND_OPEN_VOLUME) flags |= SOUND_DS_CTRLVOLUME;
    set32(t, DS_FLAGS, flags);
    set32(t, DS_TOTAL, 0);
    if (!ds_create_buffer(t)) {
      ds_release_object_if_unused();
      return 0;
    }
    first = g_ds.tracks == nullptr;
    set_next(t, g_ds.tracks);
    g_ds.tracks = t;
  }
  if (first && !g_ds.timer) g_ds.timer = g_ds.dev->timer_start(ds_timer_callback);
  return 1;
}

void sound_ds_close(VexilTrack* t) {
  if (!g_ds.dev || !t) return;
  BusyHold hold;
  if (!in_list(g_ds.tracks, t)) return;
  unlink(&g_ds.tracks, t);
  bool last = g_ds.tracks == nullptr;
  if (last && g_ds.timer) {
    g_ds.dev->timer_stop();
    g_ds.timer = false;
  }
  if (void* buffer = get_ptr(t, DS_BUFFER)) {
    g_ds.dev->stop(buffer);
    g_ds.dev->release(buffer);
    set_ptr(t, DS_BUFFER, nullptr);
    g_ds.buffers--;
  }
  if (last) ds_release_object();
}

uint32_t sound_ds_played(VexilTrack* t) {
  if (!g_ds.dev || !t) return 0;
  sound_ds_service();
  BusyHold hold;
  uint32_t total = get32(t, DS_TOTAL);
  int64_t raw = total;
  if (get_ptr(t, DS_BUFFER)) raw -= static_cast<int64_t>(buffer_size_of(t)) - get32(t, DS_FREE);
  SoundPlayedState p{get32(t, DS_LAST_POS), get32(t, DS_LAST_TIME), get32(t, DS_HIGHEST)};
  uint32_t played = sound_played_position(&p, raw, total, ZLTTimerRead(), t->bytes_per_second);
  set32(t, DS_LAST_POS, p.last);
  set32(t, DS_LAST_TIME, p.last_time);
  set32(t, DS_HIGHEST, p.highest);
  return played;
}

void sound_ds_rewind(VexilTrack* t) {
  if (!g_ds.dev || !t) return;
  BusyHold hold;
  if (void* buffer = get_ptr(t, DS_BUFFER)) {
    g_ds.dev->stop(buffer);
    g_ds.dev->set_position(buffer, 0);
  }
  set32(t, DS_STOPPED, 1);
  set32(t, DS_END_DATA, SOUND_NO_END);
  set32(t, DS_LAST_POS, 0);
  set32(t, DS_HIGHEST, 0);
  set32(t, DS_TOTAL, 0);
  // The runtime empties the ring next; doing it here, inside the busy hold, keeps the timer's service
  // from taking old ring bytes in between.
  t->play_pos = t->write_pos;
  vexil_track_queue_take(t, vexil_track_queued(t));
}

void sound_ds_pause(VexilTrack* t) {
  if (!g_ds.dev || !t) return;
  BusyHold hold;
  void* buffer = get_ptr(t, DS_BUFFER);
  if (!buffer) return;
  g_ds.dev->stop(buffer);
  g_ds.dev->release(buffer);
  set_ptr(t, DS_BUFFER, nullptr);
  g_ds.buffers--;
  ds_release_object_if_unused();
}

int32_t sound_ds_resume(VexilTrack* t) {
  if (!g_ds.dev || !t) return 0;
  BusyHold hold;
  if (get_ptr(t, DS_BUFFER)) return 1;
  if (!ds_ensure_object()) return 0;
  if (!ds_create_buffer(t)) {
    ds_release_object_if_unused();
    return 0;
  }
  return 1;
}

void sound_ds_volume_pan(VexilTrack* t, int32_t volume, int32_t pan) {
  if (!g_ds.dev || !t) return;
  BusyHold hold;
  if (void* buffer = get_ptr(t, DS_BUFFER)) g_ds.dev->volume_pan(buffer, volume, pan, get32(t, DS_FLAGS));
}
