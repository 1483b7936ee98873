// The DirectSound sound driver: DirectSound (loaded at run time) and a multimedia timer as the device of
// the portable DirectSound driver; VexilSelectDirectSound installs it, VexilSetSoundWindow picks the
// window it cooperates with.
#include <windows.h>
#include <mmsystem.h>
#include <dsound.h>

#include "display/sound_ds.h"
#include "display/sound_format_win32.h"
#include "runtime/sound_driver.h"

namespace {

// The signature of DirectSoundCreate, which load_dsound looks up by name in DSOUND.DLL at run
// time.
typedef HRESULT(WINAPI* CreateFn)(LPCGUID, LPDIRECTSOUND*, LPUNKNOWN);

// The loaded DirectSoundCreate; a failed load is remembered and not retried.
CreateFn g_create = nullptr;
// Set before the first load attempt, so a missing DLL or entry point is tried once per process and
// later calls return the remembered outcome.
bool g_load_tried = false;

// The portable driver holds objects and buffers as void*; these two casts turn them back into
// their DirectSound interfaces.
IDirectSound* ds(void* p) { return static_cast<IDirectSound*>(p); }
IDirectSoundBuffer* dsb(void* p) { return static_cast<IDirectSoundBuffer*>(p); }

// With no loaded DirectSoundCreate this reports E_FAIL; on any failure *object is set to null.
int32_t ds_create(void** object) {
  LPDIRECTSOUND o = nullptr;
  HRESULT hr = g_create ? g_create(nullptr, &o, nullptr) : E_FAIL;
  *object = SUCCEEDED(hr) ? o : nullptr;
  return hr;
}

// Release through IUnknown serves both the DirectSound object and its buffers.
void ds_release(void* p) { static_cast<IUnknown*>(p)->Release(); }

int32_t ds_set_cooperative(void* object, void* window) {
  return ds(object)->SetCooperativeLevel(static_cast<HWND>(window), DSSCL_PRIORITY);
}

// The state EnumWindows carries through visit_window: the process and module to match, and the two
// candidates found so far.
struct WindowSearch {
  DWORD process;
  HINSTANCE module;
  HWND first;
  HWND last_own;
};

// Windows of other processes are skipped; first keeps the first match in enumeration order, while
// last_own is overwritten by each top-level window of the module, so it ends as the last one seen;
// returning TRUE keeps the enumeration going.
BOOL CALLBACK visit_window(HWND w, LPARAM arg) {
  WindowSearch* s = reinterpret_cast<WindowSearch*>(arg);
  DWORD pid = 0;
  GetWindowThreadProcessId(w, &pid);
  if (pid != s->process) return TRUE;
  if (!s->first) s->first = w;
  HINSTANCE inst = reinterpret_cast<HINSTANCE>(GetWindowLongPtrA(w, GWLP_HINSTANCE));
  if (inst == s->module && !(GetWindowLongA(w, GWL_STYLE) & WS_CHILD)) s->last_own = w;
  return TRUE;
}

// The last top-level window of the program's module, else the first window of the process, else the
// active window.
void* ds_find_window() {
  WindowSearch s = {GetCurrentProcessId(), GetModuleHandleA(nullptr), nullptr, nullptr};
  EnumWindows(visit_window, reinterpret_cast<LPARAM>(&s));
  if (s.last_own) return s.last_own;
  if (s.first) return s.first;
  return GetActiveWindow();
}

// The dwSize of DSBUFFERDESC1 selects that descriptor layout; the format comes from the track,
// e.g. 22050 Hz 16-bit stereo gives a block align of 4 and 88200 bytes per second.
int32_t ds_create_buffer(void* object, const VexilTrack* t, uint32_t flags, uint32_t size, void** buffer) {
  WAVEFORMATEX f = sound_track_format(t);
  DSBUFFERDESC1 d = {};
  d.dwSize = sizeof(d);
  d.dwFlags = flags;
  d.dwBufferBytes = size;
  d.lpwfxFormat = &f;
  LPDIRECTSOUNDBUFFER b = nullptr;
  HRESULT hr = ds(object)->CreateSoundBuffer(reinterpret_cast<LPCDSBUFFERDESC>(&d), &b, nullptr);
  *buffer = SUCCEEDED(hr) ? b : nullptr;
  return hr;
}

// Only a failure to create the primary buffer is reported; the results of SetFormat and Play are
// ignored.
int32_t ds_start_primary(void* object, const VexilTrack* t, void** primary) {
  DSBUFFERDESC1 d = {};
  d.dwSize = sizeof(d);
  d.dwFlags = DSBCAPS_PRIMARYBUFFER;
  LPDIRECTSOUNDBUFFER b = nullptr;
  HRESULT hr = ds(object)->CreateSoundBuffer(reinterpret_cast<LPCDSBUFFERDESC>(&d), &b, nullptr);
  if (FAILED(hr)) return hr;
  WAVEFORMATEX f = sound_track_format(t);
  b->SetFormat(&f);
  b->Play(0, 0, DSBPLAY_LOOPING);
  *primary = b;
  return hr;
}

int32_t ds_get_position(void* buffer, uint32_t* play, uint32_t* write) {
  DWORD p = 0, w = 0;
  HRESULT hr = dsb(buffer)->GetCurrentPosition(&p, &w);
  *play = p;
  *write = w;
  return hr;
}

// A lost buffer is restored and the lock tried once more; that second result is returned, and the
// sizes are copied out either way.
int32_t ds_lock(void* buffer, uint32_t offset, uint32_t n, void** p1, uint32_t* n1, void** p2, uint32_t* n2) {
  DWORD a = 0, b = 0;
  HRESULT hr = dsb(buffer)->Lock(offset, n, p1, &a, p2, &b, 0);
  if (hr == DSERR_BUFFERLOST) {
    dsb(buffer)->Restore();
    hr = dsb(buffer)->Lock(offset, n, p1, &a, p2, &b, 0);
  }
  *n1 = a;
  *n2 = b;
  return hr;
}

void ds_unlock(void* buffer, void* p1, uint32_t n1, void* p2, uint32_t n2) { dsb(buffer)->Unlock(p1, n1, p2, n2); }
void ds_play(void* buffer) { dsb(buffer)->Play(0, 0, DSBPLAY_LOOPING); }
void ds_stop(void* buffer) { dsb(buffer)->Stop(); }
void ds_set_position(void* buffer, uint32_t position) { dsb(buffer)->SetCurrentPosition(position); }

// volume in hundredths of a decibel (0 full, -10000 silent), pan from -10000 (left) to 10000 (right),
// applied only when the buffer was made with the matching control.
void ds_volume_pan(void* buffer, int32_t volume, int32_t pan, uint32_t flags) {
  // flags are the buffer's creation flags, so each setting is made only when the buffer was
  // created with its control.
  if (flags & DSBCAPS_CTRLVOLUME) dsb(buffer)->SetVolume(volume);
  if (flags & DSBCAPS_CTRLPAN) dsb(buffer)->SetPan(pan);
}

// Shared with timer_proc, which runs on the multimedia timer's thread.
void (*g_tick)() = nullptr;
UINT g_timer = 0;

void CALLBACK timer_proc(UINT, UINT, DWORD_PTR, DWORD_PTR, DWORD_PTR) {
  if (g_tick) g_tick();
}

// The callback is stored before the timer starts so its first tick finds it; a timer id of 0 means
// timeSetEvent failed.
bool ds_timer_start(void (*callback)()) {
  g_tick = callback;
  g_timer = timeSetEvent(75, 25, timer_proc, 0, TIME_PERIODIC | TIME_CALLBACK_FUNCTION);
  return g_timer != 0;
}

// Clearing the id makes a second stop do nothing.
void ds_timer_stop() {
  if (g_timer) timeKillEvent(g_timer);
  g_timer = 0;
}

void ds_sleep(uint32_t ms) { Sleep(ms); }

// Positional initialisation: the order must follow the members of SoundDsDevice exactly.
const SoundDsDevice kDirectSound = {
    ds_create, ds_release,   ds_set_cooperative, ds_find_window,  ds_create_buffer, ds_start_primary,
    ds_get_position, ds_lock, ds_unlock,         ds_play,         ds_stop,          ds_set_position,
    ds_volume_pan,   ds_timer_start, ds_timer_stop, ds_sleep,
};

bool load_dsound() {
  if (g_load_tried) return g_create != nullptr;
  g_load_tried = true;
  // The error mode keeps the system from showing a dialog when the DLL cannot be loaded, and is
  // restored at once; the module is never freed, so g_create stays valid.
  UINT old = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
  HMODULE m = LoadLibraryA("DSOUND.DLL");
  SetErrorMode(old);
  if (!m) return false;
  g_create = reinterpret_cast<CreateFn>(reinterpret_cast<void*>(GetProcAddress(m, "DirectSoundCreate")));
  return g_create != nullptr;
}

}  // namespace

// Returns 1 when this driver is installed or already was, and 0 when another driver holds the slot
// or DirectSound cannot be loaded; the device is selected before the operations are published.
int32_t VexilSelectDirectSound(void* object) {
  if (vexil_sound_driver_installed()) return vexil_sound_driver.open == sound_ds_open ? 1 : 0;
  if (!load_dsound()) return 0;
  sound_ds_set_device(&kDirectSound, object);
  VexilSoundDriver d = {sound_ds_service, sound_ds_open,  sound_ds_close,  sound_ds_played,
                        sound_ds_rewind,  sound_ds_pause, sound_ds_resume, sound_ds_volume_pan};
  vexil_sound_driver = d;
  return 1;
}

void VexilSetSoundWindow(void* window) { sound_ds_set_window(window); }
