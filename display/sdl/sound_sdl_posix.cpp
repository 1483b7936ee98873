// SDL's audio devices as the device of the pulling sound driver: each track gets a device in its own
// PCM format (SDL converts to what the system plays) whose callback thread takes the ring's bytes.
#include "display/sdl/sound_sdl.h"

#include <SDL.h>

#include <new>

#include "display/sound_pull.h"
#include "runtime/debug.h"
#include "runtime/movie.h"

namespace {

// One open device: SDL's id and the callback it forwards to.
struct SdlDevice {
  SDL_AudioDeviceID id = 0;
  void (*fill)(void* context, uint8_t* out, uint32_t n) = nullptr;
  void* context = nullptr;
};

void sdl_callback(void* userdata, Uint8* stream, int len) {
  SdlDevice* d = static_cast<SdlDevice*>(userdata);
  if (len > 0) d->fill(d->context, stream, static_cast<uint32_t>(len));
}

// Device buffers of 125 to 250 ms: the power of two of sample frames at or above rate / 8, from 256 to
// 8192. The sound server holds about one buffer ahead of the device, so the buffer is what a starved
// callback thread may lose before the sound breaks up; the played position allows for it (one buffer
// from a callback to the ear), so a longer buffer costs no synchronisation.
Uint16 buffer_samples(uint32_t rate) {
  uint32_t samples = 256;
  while (samples < rate / 8 && samples < 8192) samples *= 2;
  return static_cast<Uint16>(samples);
}

uintptr_t sdl_open(const VexilTrack* t, void (*fill)(void*, uint8_t*, uint32_t), void* context,
                   uint32_t* buffer_bytes) {
  if (t->play_rate == 0 || t->play_rate > 0x7FFFFFFFu) return 0;
  SdlDevice* d = new (std::nothrow) SdlDevice;
  if (!d) return 0;
  d->fill = fill;
  d->context = context;
  SDL_AudioSpec want;
  SDL_zero(want);
  want.freq = static_cast<int>(t->play_rate);
  want.format = t->is_16bit ? AUDIO_S16LSB : AUDIO_U8;
  want.channels = t->is_stereo ? 2 : 1;
  want.samples = buffer_samples(t->play_rate);
  want.callback = sdl_callback;
  want.userdata = d;
  SDL_AudioSpec have;
  SDL_zero(have);
  // No changes allowed: SDL converts from the track's format to the device's.
  d->id = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (d->id == 0) {
    debug_line("SDL audio open failed: ", SDL_GetError());
    delete d;
    return 0;
  }
  *buffer_bytes = have.size;
  return reinterpret_cast<uintptr_t>(d);
}

SdlDevice* device(uintptr_t handle) { return reinterpret_cast<SdlDevice*>(handle); }

void sdl_start(uintptr_t handle) { SDL_PauseAudioDevice(device(handle)->id, 0); }

void sdl_close(uintptr_t handle) {
  SdlDevice* d = device(handle);
  SDL_CloseAudioDevice(d->id);  // waits for the callback to return
  delete d;
}

void sdl_lock(uintptr_t handle) { SDL_LockAudioDevice(device(handle)->id); }
void sdl_unlock(uintptr_t handle) { SDL_UnlockAudioDevice(device(handle)->id); }

const SoundPullDevice kSdlDevice = {sdl_open, sdl_start, sdl_close, sdl_lock, sdl_unlock};

bool g_started = false;

}  // namespace

int32_t VexilSelectSdlSound() {
  if (!g_started) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
      debug_line("SDL audio unavailable: ", SDL_GetError());
      return 0;
    }
    g_started = true;
  }
  sound_pull_set_device(&kSdlDevice);
  return sound_pull_install();
}

void VexilSdlSoundQuit() {
  if (!g_started) return;
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
  g_started = false;
}
