// The DirectSound sound driver without its device: the streaming arithmetic, the busy counter and the
// driver's operations, written against a device table (SoundDsDevice) that the Windows file
// sound_dsound_win32.cpp fills with DirectSound and a multimedia timer and tests fill with a fake.
#pragma once

#include <atomic>
#include <cstdint>

#include "display/sound_common.h"

// ---- Streaming arithmetic ----

// True when three successive cursor readings may be trusted: the first and third play cursors differ
// by less than 1024 bytes, and the first and third write cursors too (unsigned differences).
bool sound_cursors_settled(const uint32_t play[3], const uint32_t write[3]);

// The bookkeeping of one streaming buffer between services.
struct SoundStreamState {
  uint32_t size;         // buffer size in bytes
  uint32_t free;         // bytes that may be overwritten
  uint32_t last_play;    // play cursor seen by the last service
  uint32_t end_data;     // where the real data ends when a silence tail is pending, else SOUND_NO_END
  uint32_t end_silence;  // where that silence tail ends
};
constexpr uint32_t SOUND_NO_END = 0xFFFFFFFFu;
// Takes a settled play cursor: returns true when the buffer ran dry (its pending silence tail is being
// played, or everything written has been played); otherwise adds the bytes played since the last
// cursor to free and remembers the cursor.
bool sound_stream_check_dry(SoundStreamState* s, uint32_t play);

// The never-decreasing played position.
struct SoundPlayedState {
  uint32_t last;       // last position computed (0: none)
  uint32_t last_time;  // when it was computed
  uint32_t highest;    // highest position returned
};
// raw is the position the buffer bookkeeping gives (total written minus what is still in the buffer;
// may be negative). When it repeats the last position, the position is extrapolated from the time
// since at the byte rate, up to total_written. Returns the larger of that and the highest so far.
uint32_t sound_played_position(SoundPlayedState* p, int64_t raw, uint32_t total_written, uint32_t now,
                               uint32_t bytes_per_second);

// ---- The busy counter ----
//
// One DirectSound service at a time, and none while another driver operation is in progress. The
// service only tries (it gives way when anyone is inside); the other operations wait until no service
// is inside and then hold the counter until they are done. Changed only with interlocked operations.
class SoundBusy {
 public:
  // Increments; true when the caller is now alone. On false the increment was undone.
  bool try_enter();
  // Waits (sleeping through sleep_ms) until the caller is alone, then holds the counter.
  void enter(void (*sleep_ms)(uint32_t));
  void leave();
  int32_t value() const { return count_.load(); }

 private:
  std::atomic<int32_t> count_{0};
};

// ---- The driver ----

// Sound-buffer description flags.
constexpr uint32_t SOUND_DS_CTRLPAN = 0x40;
constexpr uint32_t SOUND_DS_CTRLVOLUME = 0x80;
constexpr uint32_t SOUND_DS_GLOBALFOCUS = 0x8000;
constexpr uint32_t SOUND_DS_GETCURRENTPOSITION2 = 0x10000;
// Runtime open flags that ask for pan and volume control.
constexpr uint32_t SOUND_OPEN_PAN = 0x20;
constexpr uint32_t SOUND_OPEN_VOLUME = 0x40;

// The DirectSound calls the driver makes. Results are HRESULT-like: 0 or positive succeeds.
struct SoundDsDevice {
  int32_t (*create)(void** object);  // a new DirectSound object on the default device
  void (*release)(void* object);     // releases an object or a buffer
  int32_t (*set_cooperative)(void* object, void* window);  // DSSCL_PRIORITY
  void* (*find_window)();            // the window to cooperate with when none was given
  int32_t (*create_buffer)(void* object, const VexilTrack* t, uint32_t flags, uint32_t size, void** buffer);
  // Creates the primary buffer, gives it the track's PCM format and plays it looping.
  int32_t (*start_primary)(void* object, const VexilTrack* t, void** primary);
  int32_t (*get_position)(void* buffer, uint32_t* play, uint32_t* write);
  int32_t (*lock)(void* buffer, uint32_t offset, uint32_t n, void** p1, uint32_t* n1, void** p2, uint32_t* n2);
  void (*unlock)(void* buffer, void* p1, uint32_t n1, void* p2, uint32_t n2);
  void (*play)(void* buffer);  // looping
  void (*stop)(void* buffer);
  void (*set_position)(void* buffer, uint32_t position);
  void (*volume_pan)(void* buffer, int32_t volume, int32_t pan, uint32_t flags);
  // The periodic multimedia timer that runs callback every 75 ms (resolution 25 ms).
  bool (*timer_start)(void (*callback)());
  void (*timer_stop)();
  void (*sleep)(uint32_t ms);
};

// Selects the device the DirectSound operations use; object is an existing DirectSound object the
// driver uses and never releases, or null to create one on the first open.
void sound_ds_set_device(const SoundDsDevice* device, void* object);
// Forgets all process-wide DirectSound state (device, object, tracks, timer). For tests.
void sound_ds_reset();
// VexilSetSoundWindow: remembers the window; with an object, sets the cooperative level at once.
void sound_ds_set_window(void* window);
// The busy counter (for tests).
SoundBusy& sound_ds_busy();

void sound_ds_service();
int32_t sound_ds_open(VexilTrack* t, uint32_t runtime_flags);
void sound_ds_close(VexilTrack* t);
uint32_t sound_ds_played(VexilTrack* t);
void sound_ds_rewind(VexilTrack* t);
void sound_ds_pause(VexilTrack* t);
int32_t sound_ds_resume(VexilTrack* t);
void sound_ds_volume_pan(VexilTrack* t, int32_t volume, int32_t pan);

// DirectSound service minimum spacing and refill threshold.
constexpr uint32_t SOUND_DS_SERVICE_SPACING_MS = 10;
