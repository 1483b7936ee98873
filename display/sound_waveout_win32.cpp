// The waveOut sound driver: winmm's wave output as the device of the portable waveOut driver, and
// VexilSelectWaveOut, which installs its operations as the process's sound driver.
#include <windows.h>
#include <mmsystem.h>

#include "display/sound_wave.h"
#include "display/sound_format_win32.h"
#include "runtime/sound_driver.h"

namespace {

HWAVEOUT handle(uintptr_t device) { return reinterpret_cast<HWAVEOUT>(device); }
WAVEHDR* header(void* h) { return static_cast<WAVEHDR*>(h); }

// Opens through the wave mapper with no callback, so completion is seen only by polling each
// header's WHDR_DONE flag. A failing result goes back unchanged as the driver's error, and *device
// is left untouched.
uint32_t wave_open(const VexilTrack* t, uintptr_t instance, uintptr_t* device) {
  WAVEFORMATEX f = sound_track_format(t);
  HWAVEOUT h = nullptr;
  MMRESULT r = waveOutOpen(&h, WAVE_MAPPER, &f, 0, instance, CALLBACK_NULL);
  if (r != MMSYSERR_NOERROR) return r ? r : MMSYSERR_ERROR;
  *device = reinterpret_cast<uintptr_t>(h);
  return 0;
}

void wave_close(uintptr_t device) { waveOutClose(handle(device)); }
void wave_reset(uintptr_t device) { waveOutReset(handle(device)); }

void wave_prepare(uintptr_t device, void* h, uint8_t* data, uint32_t length) {
  WAVEHDR* w = header(h);
  // Zeroing first clears dwFlags, so a freshly prepared header does not report done until set_done
  // or the device sets it.
  ZeroMemory(w, sizeof(*w));
  w->lpData = reinterpret_cast<LPSTR>(data);
  w->dwBufferLength = length;
  waveOutPrepareHeader(handle(device), w, sizeof(*w));
}

void wave_unprepare(uintptr_t device, void* h) { waveOutUnprepareHeader(handle(device), header(h), sizeof(WAVEHDR)); }

void wave_write(uintptr_t device, void* h, uint32_t length) {
  WAVEHDR* w = header(h);
  // The length is set on every write, so a partly filled buffer, such as the 4-byte test write,
  // queues only those bytes.
  w->dwBufferLength = length;
  waveOutWrite(handle(device), w, sizeof(*w));
}

// The device sets WHDR_DONE from its own thread.
bool wave_is_done(const void* h) {
  return (__atomic_load_n(&static_cast<const WAVEHDR*>(h)->dwFlags, __ATOMIC_ACQUIRE) & WHDR_DONE) != 0;
}

// Atomic read-modify-write, because the device thread may set WHDR_DONE on the same word; a plain
// store could lose that bit.
void wave_set_done(void* h, bool done) {
  DWORD* flags = &header(h)->dwFlags;
  if (done)
    __atomic_fetch_or(flags, static_cast<DWORD>(WHDR_DONE), __ATOMIC_ACQ_REL);
  else
    __atomic_fetch_and(flags, ~static_cast<DWORD>(WHDR_DONE), __ATOMIC_ACQ_REL);
}

void wave_sleep(uint32_t ms) { Sleep(ms); }

// header_size is sizeof(WAVEHDR), which sound_wave_open accepts only while it is at most 64 bytes.
const SoundWaveDevice kWaveOut = {
    static_cast<uint32_t>(sizeof(WAVEHDR)), wave_open, wave_close, wave_reset, wave_prepare,
    wave_unprepare, wave_write, wave_is_done, wave_set_done, wave_sleep,
};

}  // namespace

// Returns 0 and changes nothing when a sound driver is already installed; otherwise it sets the
// device before publishing the table and returns 1.
int32_t VexilSelectWaveOut() {
  if (vexil_sound_driver_installed()) return 0;
  sound_wave_set_device(&kWaveOut);
  VexilSoundDriver d = {sound_wave_service, sound_wave_open,  sound_wave_close,  sound_wave_played,
                        sound_wave_rewind,  sound_wave_pause, sound_wave_resume, sound_wave_volume_pan};
  vexil_sound_driver = d;
  return 1;
}
