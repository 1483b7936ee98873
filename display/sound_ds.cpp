// The DirectSound driver without its device: one streaming buffer per track refilled by a timer's
// service and by polls (cursor readings, dry detection, silence tail), the played position
// extrapolated between readings, and the busy counter that keeps one driver call in at a time.
#include "display/sound_ds.h"

#include <algorithm>
#include <cstring>

#include "display/timer.h"
#include "runtime/debug.h"
#include "runtime/movie.h"
#include "runtime/sound_driver.h"

namespace {

// driver_words[1]: the sound buffer size. Scratch slots:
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

int64_t signed_pointer(const void* p) { return static_cast<int64_t>(reinterpret_cast<intptr_t>(p)); }

// Copies n ring bytes into out, or fills it with silence beyond what the ring holds.
void copy_or_silence(VexilTrack* t, uint8_t* out, uint32_t n, uint32_t* real_left) {
  uint32_t real = std::min(n, *real_left);
  if (real) sound_take_from_ring(t, out, real);
  if (n > real) std::memset(out + real, sound_silence_byte(t), n - real);
  *real_left -= real;
}

}  // namespace

// ---- Streaming arithmetic ----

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

// ---- The driver ----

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
  uint32_t flags = sound_slot(t, DS_FLAGS);
  void* buffer = nullptr;
  int32_t hr = g_ds.dev->create_buffer(g_ds.object, t, flags, sound_buffer_size_of(t), &buffer);
  if (hr < 0 || !buffer) {
    buffer = nullptr;
    hr = g_ds.dev->create_buffer(g_ds.object, t, flags & ~SOUND_DS_GLOBALFOCUS, sound_buffer_size_of(t), &buffer);
    if (hr < 0 || !buffer) {
      debug_number("Unable to create sound buffer - Error #: ", hr);
      return false;
    }
  }
  debug_number("Created sound buffer #:", signed_pointer(buffer));
  g_ds.buffers++;
  sound_set_slot_ptr(t, DS_BUFFER, buffer);
  sound_set_slot(t, DS_STOPPED, 1);
  // A new buffer holds nothing: all of it is free and writing starts at 0. Left from a buffer released
  // by a pause, these would make the played position count old data as unplayed until the next service.
  sound_set_slot(t, DS_FREE, sound_buffer_size_of(t));
  sound_set_slot(t, DS_WRITE, 0);
  sound_set_slot(t, DS_LAST_PLAY, 0);
  sound_set_slot(t, DS_END_DATA, SOUND_NO_END);
  sound_set_slot(t, DS_LAST_POS, 0);
  sound_set_slot(t, DS_HIGHEST, 0);
  return true;
}

void ds_release_object_if_unused() {
  if (g_ds.buffers == 0 && g_ds.created) ds_release_object();
}

SoundStreamState ds_stream(const VexilTrack* t) {
  return {sound_buffer_size_of(t), sound_slot(t, DS_FREE), sound_slot(t, DS_LAST_PLAY), sound_slot(t, DS_END_DATA),
          sound_slot(t, DS_END_SILENCE)};
}
void ds_set_stream(VexilTrack* t, const SoundStreamState& s) {
  sound_set_slot(t, DS_FREE, s.free);
  sound_set_slot(t, DS_LAST_PLAY, s.last_play);
  sound_set_slot(t, DS_END_DATA, s.end_data);
  sound_set_slot(t, DS_END_SILENCE, s.end_silence);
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
  sound_set_slot(t, DS_STOPPED, 1);
  s->free = s->size;
  sound_set_slot(t, DS_WRITE, 0);
  s->end_data = SOUND_NO_END;
}

// Locks n bytes at the write position and fills them: up to real bytes from the ring first, then
// silence. Returns false (nothing written) when the lock fails; else the bytes locked and the ring bytes
// placed (less than asked only when the device locked less).
bool ds_fill(VexilTrack* t, void* buffer, uint32_t n, uint32_t real, uint32_t* locked, uint32_t* placed) {
  void *p1 = nullptr, *p2 = nullptr;
  uint32_t n1 = 0, n2 = 0;
  if (g_ds.dev->lock(buffer, sound_slot(t, DS_WRITE), n, &p1, &n1, &p2, &n2) < 0) return false;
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
  void* buffer = sound_slot_ptr(t, DS_BUFFER);
  SoundStreamState s = ds_stream(t);
  if (s.size == 0) return;
  if (sound_slot(t, DS_STOPPED)) {
    ds_mark_stopped(t, &s);
  } else {
    uint32_t play = 0;
    if (!ds_read_cursors(buffer, &play)) return;
    if (play >= s.size) play %= s.size;
    if (sound_stream_check_dry(&s, play)) {
      sound_mark_restart(t);
      g_ds.dev->stop(buffer);
      g_ds.dev->set_position(buffer, 0);
      ds_mark_stopped(t, &s);
    }
  }

  bool attempted = false;
  uint32_t write = sound_slot(t, DS_WRITE);
  bool stopped = sound_slot(t, DS_STOPPED) != 0;
  if (s.free > s.size / 4 && s.end_data == SOUND_NO_END) {
    uint32_t queued = vexil_track_queued(t);
    if (queued >= 4) {
      uint32_t n = std::min(s.free, queued) & ~3u;
      attempted = true;
      uint32_t locked = 0, placed = 0;
      if (ds_fill(t, buffer, n, n, &locked, &placed)) {
        sound_set_slot(t, DS_WRITE, (write + placed) % s.size);
        sound_set_slot(t, DS_TOTAL, sound_slot(t, DS_TOTAL) + placed);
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
        sound_set_slot(t, DS_WRITE, s.end_data);
        sound_set_slot(t, DS_TOTAL, sound_slot(t, DS_TOTAL) + placed);
        s.free -= placed;
        sound_mark_restart(t);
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
    sound_set_slot(t, DS_STOPPED, 0);
    g_ds.dev->play(buffer);
    sound_set_slot(t, DS_LAST_PLAY, 0);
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
  for (VexilTrack* t = g_ds.tracks; t; t = sound_next(t))
    if (sound_slot_ptr(t, DS_BUFFER)) ds_service_track(t);
  g_busy.leave();
}

int32_t sound_ds_open(VexilTrack* t, uint32_t runtime_flags) {
  if (!g_ds.dev || !t || !sound_rate_playable(t)) return 0;
  uint32_t size = sound_device_buffer_size(t->bytes_per_second, 2);
  if (size == 0) return 0;
  bool first = false;
  {
    BusyHold hold;
    sound_track_begin(t, size);
    debug_text("Using DirectSound\n\r\n");
    if (!ds_ensure_object()) return 0;
    debug_number("Using lpDS: ", signed_pointer(g_ds.object));
    uint32_t flags = SOUND_DS_GLOBALFOCUS | SOUND_DS_GETCURRENTPOSITION2;
    if (runtime_flags & SOUND_OPEN_PAN) flags |= SOUND_DS_CTRLPAN;
    if (runtime_flags & SOUND_OPEN_VOLUME) flags |= SOUND_DS_CTRLVOLUME;
    sound_set_slot(t, DS_FLAGS, flags);
    sound_set_slot(t, DS_TOTAL, 0);
    if (!ds_create_buffer(t)) {
      ds_release_object_if_unused();
      return 0;
    }
    first = g_ds.tracks == nullptr;
    sound_push(&g_ds.tracks, t);
  }
  if (first && !g_ds.timer) g_ds.timer = g_ds.dev->timer_start(ds_timer_callback);
  return 1;
}

void sound_ds_close(VexilTrack* t) {
  if (!g_ds.dev || !t) return;
  BusyHold hold;
  if (!sound_in_list(g_ds.tracks, t)) return;
  sound_unlink(&g_ds.tracks, t);
  bool last = g_ds.tracks == nullptr;
  if (last && g_ds.timer) {
    g_ds.dev->timer_stop();
    g_ds.timer = false;
  }
  if (void* buffer = sound_slot_ptr(t, DS_BUFFER)) {
    g_ds.dev->stop(buffer);
    g_ds.dev->release(buffer);
    sound_set_slot_ptr(t, DS_BUFFER, nullptr);
    g_ds.buffers--;
  }
  if (last) ds_release_object();
}

uint32_t sound_ds_played(VexilTrack* t) {
  if (!g_ds.dev || !t) return 0;
  sound_ds_service();
  BusyHold hold;
  uint32_t total = sound_slot(t, DS_TOTAL);
  int64_t raw = total;
  if (sound_slot_ptr(t, DS_BUFFER)) raw -= static_cast<int64_t>(sound_buffer_size_of(t)) - sound_slot(t, DS_FREE);
  SoundPlayedState p{sound_slot(t, DS_LAST_POS), sound_slot(t, DS_LAST_TIME), sound_slot(t, DS_HIGHEST)};
  uint32_t played = sound_played_position(&p, raw, total, ZLTTimerRead(), t->bytes_per_second);
  sound_set_slot(t, DS_LAST_POS, p.last);
  sound_set_slot(t, DS_LAST_TIME, p.last_time);
  sound_set_slot(t, DS_HIGHEST, p.highest);
  return played;
}

void sound_ds_rewind(VexilTrack* t) {
  if (!g_ds.dev || !t) return;
  BusyHold hold;
  if (void* buffer = sound_slot_ptr(t, DS_BUFFER)) {
    g_ds.dev->stop(buffer);
    g_ds.dev->set_position(buffer, 0);
  }
  sound_set_slot(t, DS_STOPPED, 1);
  sound_set_slot(t, DS_END_DATA, SOUND_NO_END);
  sound_set_slot(t, DS_LAST_POS, 0);
  sound_set_slot(t, DS_HIGHEST, 0);
  sound_set_slot(t, DS_TOTAL, 0);
  // The runtime empties the ring next; doing it here, inside the busy hold, keeps the timer's service
  // from taking old ring bytes in between.
  t->play_pos = t->write_pos;
  vexil_track_queue_take(t, vexil_track_queued(t));
}

void sound_ds_pause(VexilTrack* t) {
  if (!g_ds.dev || !t) return;
  BusyHold hold;
  void* buffer = sound_slot_ptr(t, DS_BUFFER);
  if (!buffer) return;
  g_ds.dev->stop(buffer);
  g_ds.dev->release(buffer);
  sound_set_slot_ptr(t, DS_BUFFER, nullptr);
  g_ds.buffers--;
  ds_release_object_if_unused();
}

int32_t sound_ds_resume(VexilTrack* t) {
  if (!g_ds.dev || !t) return 0;
  BusyHold hold;
  if (sound_slot_ptr(t, DS_BUFFER)) return 1;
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
  if (void* buffer = sound_slot_ptr(t, DS_BUFFER)) g_ds.dev->volume_pan(buffer, volume, pan, sound_slot(t, DS_FLAGS));
}
