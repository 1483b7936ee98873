// The QuickTime platform on Windows: QuickTime for Windows loaded at run time from "QuickTime.qts". The
// library must export its dispatcher ("theQuickTimeDispatcher"); each operation is bound by the name
// of the platform call it makes, and a library that lacks any of them counts as absent (the start-up
// fails cleanly instead of calling into something unknown).
#include <windows.h>

#include <cstring>

#include "media/quicktime/qt_platform.h"

namespace {

// The platform's own records, as far as they are used here.
struct QtRect {
  // The field order is top, left, bottom, right, so movie_box, set_movie_box and new_world reorder
  // their left, top, right, bottom values when converting to or from it.
  int16_t top, left, bottom, right;
};
// A handle is a pointer to a pointer to the data block, so the code here always reaches the bytes
// through *h.
typedef char** QtHandle;

// Offsets in the first sample descriptions (laid out natively in memory).
constexpr size_t kImageDepth = 82;
// These are byte offsets into the first sample description. Each copy buffer ends just past the
// last field read: 82 + 2 = 84 bytes for the depth, and 32 + 4 = 36 bytes for the sound format.
constexpr size_t kSoundChannels = 24, kSoundBits = 26, kSoundRate = 32;
// Track search flags and the "next media sample" time flags.
constexpr long kByMediaType = 1, kByCharacteristic = 2;
// kEdgeOk is combined with kNextSample only for the search from time 0 (see next_sample_time).
constexpr short kNextSample = 1, kEdgeOk = 0x2000;
constexpr uint32_t kFixed1 = 0x10000;

// This X-macro lists each bound call as its name, return type and parameter list. It is expanded
// once into the Calls slots and once into the binding loop, so an entry added here gets both a
// slot and a GetProcAddress lookup. The name must match the library's export exactly.
#define QT_CALLS(X)                                                                                           \
  X(InitializeQTML, long, (long))                                                                             \
  X(TerminateQTML, void, ())                                                                                  \
  X(EnterMovies, short, ())                                                                                   \
  X(ExitMovies, void, ())                                                                                     \
  X(NativePathNameToFSSpec, short, (char*, void*, long))                                                      \
  X(OpenMovieFile, short, (const void*, short*, signed char))                                                 \
  X(NewMovieFromFile, short, (void**, short, short*, unsigned char*, short, unsigned char*))                 \
  X(CloseMovieFile, short, (short))                                                                           \
  X(DisposeMovie, void, (void*))                                                                              \
  X(GetMovieDuration, long, (void*))                                                                          \
  X(GetMovieTimeScale, long, (void*))                                                                         \
  X(GetMovieBox, void, (void*, QtRect*))                                                                      \
  X(SetMovieBox, void, (void*, const QtRect*))                                                                \
  X(GetMovieIndTrackType, void*, (void*, long, uint32_t, long))                                               \
  X(GetTrackMedia, void*, (void*))                                                                            \
  X(GetMediaSampleCount, long, (void*))                                                                       \
  X(GetMediaSampleDescription, void, (void*, long, QtHandle))                                                 \
  X(GetTrackNextInterestingTime, void, (void*, short, long, uint32_t, long*, long*))                          \
  X(TrackTimeToMediaTime, long, (long, void*))                                                                \
  X(MediaTimeToSampleNum, void, (void*, long, long*, long*, long*))                                           \
  X(GetMediaSampleSize, long, (void*, long))                                                                  \
  X(NewGWorldFromPtr, short, (void**, uint32_t, const QtRect*, void*, void*, unsigned long, void*, long))     \
  X(DisposeGWorld, void, (void*))                                                                             \
  X(GetGWorld, void, (void**, void**))                                                                        \
  X(SetGWorld, void, (void*, void*))                                                                          \
  X(SetMovieGWorld, void, (void*, void*, void*))                                                              \
  X(GetGWorldPixMap, void*, (void*))                                                                          \
  X(LockPixels, unsigned char, (void*))                                                                       \
  X(GetPixBaseAddr, char*, (void*))                                                                           \
  X(GetPixRowBytes, long, (void*))                                                                            \
  X(SetMovieTimeValue, void, (void*, long))                                                                   \
  X(UpdateMovie, short, (void*))                                                                              \
  X(MoviesTask, void, (void*, long))                                                                          \
  X(OpenADefaultComponent, short, (uint32_t, uint32_t, void**))                                               \
  X(CloseComponent, short, (void*))                                                                           \
  X(MovieExportSetSampleDescription, long, (void*, QtHandle, uint32_t))                                       \
  X(PutMovieIntoTypedHandle, short, (void*, void*, uint32_t, QtHandle, long, long, long, void*))             \
  X(GetCompressionInfo, short, (short, uint32_t, short, short, void*))                                        \
  X(NewHandle, QtHandle, (long))                                                                              \
  X(DisposeHandle, void, (QtHandle))                                                                          \
  X(GetHandleSize, long, (QtHandle))                                                                          \
  X(SetHandleSize, void, (QtHandle, long))                                                                    \
  X(HLock, void, (QtHandle))

// The table holds one __cdecl function pointer per QT_CALLS entry. All of them are null until bind
// succeeds, and they are cleared again on a failed bind or on terminate.
struct Calls {
#define QT_SLOT(name, ret, args) ret(__cdecl* name) args;
  QT_CALLS(QT_SLOT)
#undef QT_SLOT
};

// After bind returns, this is non-null only when every slot in g_calls was found.
HMODULE g_library = nullptr;
Calls g_calls = {};
// Counts every bind attempt, whether it succeeds or fails; qt_binding_attempts reports it.
int g_attempts = 0;

// Loads the library, then checks for the dispatcher and every QT_CALLS name. Each name is still
// looked up after a miss. Any miss frees the library and clears every slot, so no partly bound
// table is ever left callable.
bool bind() {
  ++g_attempts;
  g_library = LoadLibraryA("QuickTime.qts");
  if (!g_library) return false;
  bool all = GetProcAddress(g_library, "theQuickTimeDispatcher") != nullptr;
#define QT_BIND(name, ret, args)                                                                 \
  g_calls.name = reinterpret_cast<ret(__cdecl*) args>(reinterpret_cast<void*>(GetProcAddress(g_library, #name))); \
  all = all && g_calls.name != nullptr;
  QT_CALLS(QT_BIND)
#undef QT_BIND
  if (!all) {
    FreeLibrary(g_library);
    g_library = nullptr;
    g_calls = Calls();
  }
  return all;
}

// Binding happens lazily on the first call. After a failed bind g_library stays null, so each
// later call tries again and raises the attempt count. The result is 0 only when InitializeQTML
// itself returns 0.
int32_t initialize() {
  if (!g_library && !bind()) return -1;
  return g_calls.InitializeQTML(0) == 0 ? 0 : -1;
}
// enter_movies and exit_movies call through g_calls directly, so they need a successful initialize
// first.
int32_t enter_movies() { return g_calls.EnterMovies(); }
void exit_movies() { g_calls.ExitMovies(); }
// When nothing is bound this returns 0 without doing anything. Otherwise it shuts QTML down,
// unloads the library and clears every slot, so a later initialize binds from scratch.
int32_t terminate() {
  if (!g_library) return 0;
  g_calls.TerminateQTML();
  FreeLibrary(g_library);
  g_library = nullptr;
  g_calls = Calls();
  return 0;
}

// The path is copied into a writable buffer because the platform call takes a non-const char*.
// lstrcpynA cuts the copy at MAX_PATH - 1 characters and terminates it.
int32_t path_to_spec(const char* path, QTPlatFileSpec* spec) {
  char copy[MAX_PATH];
  lstrcpynA(copy, path, MAX_PATH);
  return g_calls.NativePathNameToFSSpec(copy, spec->bytes, 0);
}
int32_t open_movie_file(const QTPlatFileSpec* spec, int16_t* ref) { return g_calls.OpenMovieFile(spec->bytes, ref, 1); }
// The movie pointer is stored even when an error comes back, so callers must check the returned
// code; qt_open_movie treats any nonzero code as failure.
int32_t new_movie_from_file(int16_t ref, QTPlatMovie* movie) {
  void* m = nullptr;
  short id = 0;
  const int32_t err = g_calls.NewMovieFromFile(&m, ref, &id, nullptr, 0, nullptr);
  *movie = static_cast<QTPlatMovie>(m);
  return err;
}
void close_movie_file(int16_t ref) { g_calls.CloseMovieFile(ref); }
void dispose_movie(QTPlatMovie m) { g_calls.DisposeMovie(m); }
int32_t movie_duration(QTPlatMovie m) { return g_calls.GetMovieDuration(m); }
int32_t movie_time_scale(QTPlatMovie m) { return g_calls.GetMovieTimeScale(m); }
// Converts to box = left, top, right, bottom. For example, r = {top 0, left 0, bottom 240, right
// 320} gives {0, 0, 320, 240}.
void movie_box(QTPlatMovie m, int32_t box[4]) {
  QtRect r = {};
  g_calls.GetMovieBox(m, &r);
  box[0] = r.left;
  box[1] = r.top;
  box[2] = r.right;
  box[3] = r.bottom;
}
// This is the inverse of movie_box. Each value is narrowed to int16_t, so coordinates outside that
// range wrap.
void set_movie_box(QTPlatMovie m, const int32_t box[4]) {
  const QtRect r = {static_cast<int16_t>(box[1]), static_cast<int16_t>(box[0]), static_cast<int16_t>(box[3]),
                    static_cast<int16_t>(box[2])};
  g_calls.SetMovieBox(m, &r);
}
// Both track lookups use GetMovieIndTrackType with the same index and value. They differ only in
// the flag that says whether the value is a characteristic or a media type.
QTPlatTrack track_by_characteristic(QTPlatMovie m, uint32_t c, int32_t i) {
  return static_cast<QTPlatTrack>(g_calls.GetMovieIndTrackType(m, i, c, kByCharacteristic));
}
QTPlatTrack track_by_media_type(QTPlatMovie m, uint32_t t, int32_t i) {
  return static_cast<QTPlatTrack>(g_calls.GetMovieIndTrackType(m, i, t, kByMediaType));
}
QTPlatMedia track_media(QTPlatTrack t) { return static_cast<QTPlatMedia>(g_calls.GetTrackMedia(t)); }
int32_t media_sample_count(QTPlatMedia m) { return g_calls.GetMediaSampleCount(m); }

// The media's first sample description, copied out (at most size bytes); false when there is none.
bool description(QTPlatMedia m, uint8_t* out, long size) {
  // Starts from an empty handle, which GetMediaSampleDescription fills with description 1. The
  // copy is made only when the handle holds at least size bytes and has data, so a short
  // description yields false rather than a partial read.
  QtHandle h = g_calls.NewHandle(0);
  if (!h) return false;
  g_calls.GetMediaSampleDescription(m, 1, h);
  const long have = g_calls.GetHandleSize(h);
  const bool ok = have >= size && *h;
  if (ok) std::memcpy(out, *h, static_cast<size_t>(size));
  g_calls.DisposeHandle(h);
  return ok;
}
// The depth is read as a 16-bit value at offset 82, in native byte order. It is 0 when the
// description is missing or shorter than 84 bytes.
int32_t media_depth(QTPlatMedia m) {
  uint8_t d[kImageDepth + 2];
  if (!description(m, d, sizeof d)) return 0;
  int16_t depth;
  std::memcpy(&depth, d + kImageDepth, 2);
  return depth;
}
// Channels and bits are 16-bit fields. The rate is 32 bits and is stored unconverted as
// rate_fixed. The result is -1 when fewer than 36 description bytes are available.
int32_t media_sound_format(QTPlatMedia m, QTPlatSoundFormat* f) {
  uint8_t d[36];
  if (!description(m, d, sizeof d)) return -1;
  int16_t channels, bits;
  uint32_t rate;
  std::memcpy(&channels, d + kSoundChannels, 2);
  std::memcpy(&bits, d + kSoundBits, 2);
  std::memcpy(&rate, d + kSoundRate, 4);
  f->channels = channels;
  f->bits = bits;
  f->rate_fixed = rate;
  return 0;
}
// at starts at -1, so that value comes back if the call stores no time.
int32_t next_sample_time(QTPlatTrack t, int32_t time) {
  long at = -1, duration = 0;
  g_calls.GetTrackNextInterestingTime(t, time == 0 ? kNextSample | kEdgeOk : kNextSample, time, kFixed1, &at, &duration);
  return at;
}
// Track time is converted to media time, then to a sample number. A number of 0 or less returns 0
// without asking for a size.
int32_t sample_size_at(QTPlatTrack t, int32_t time) {
  void* media = g_calls.GetTrackMedia(t);
  long number = 0, start = 0, span = 0;
  g_calls.MediaTimeToSampleNum(media, g_calls.TrackTimeToMediaTime(time, t), &number, &start, &span);
  return number > 0 ? g_calls.GetMediaSampleSize(media, number) : 0;
}

// The bounds are top 0, left 0, bottom h, right w. The world draws straight into the caller's
// pixels with row_bytes per row, so that buffer must stay valid until dispose_world.
int32_t new_world(int32_t w, int32_t h, void* pixels, int32_t row_bytes, QTPlatWorld* world) {
  const QtRect r = {0, 0, static_cast<int16_t>(h), static_cast<int16_t>(w)};
  void* gw = nullptr;
  const int32_t err = g_calls.NewGWorldFromPtr(&gw, 0x42475241 /* 'BGRA' */, &r, nullptr, nullptr, 0, pixels, row_bytes);
  *world = static_cast<QTPlatWorld>(gw);
  return err;
}
void dispose_world(QTPlatWorld w) { g_calls.DisposeGWorld(w); }
void get_port(QTPlatPort* saved) { g_calls.GetGWorld(&saved->port, &saved->device); }
void set_port(const QTPlatPort* port) { g_calls.SetGWorld(port->port, port->device); }
void set_movie_world(QTPlatMovie m, QTPlatWorld w) { g_calls.SetMovieGWorld(m, w, nullptr); }
// Reports the row stride two ways. field is the raw 16-bit row-bytes field of the pixel map
// record, read as unsigned. pixmap_row is what GetPixRowBytes returns. The pixels are locked
// before the base address is taken.
void world_pixels(QTPlatWorld w, uint8_t** base, int32_t* field, int32_t* pixmap_row) {
  void* pixmap = g_calls.GetGWorldPixMap(w);
  g_calls.LockPixels(pixmap);
  *base = reinterpret_cast<uint8_t*>(g_calls.GetPixBaseAddr(pixmap));
  // The pixel map record: the base address, then its 16-bit row-bytes field.
  int16_t rb = 0;
  // pixmap is a handle: dereferencing it reaches the record, and skipping one pointer (the base
  // address) lands on the two row-bytes bytes.
  std::memcpy(&rb, *static_cast<char**>(pixmap) + sizeof(void*), 2);
  *field = static_cast<uint16_t>(rb);
  *pixmap_row = g_calls.GetPixRowBytes(pixmap);
}
// The time is set first, so that UpdateMovie and the following MoviesTask pass work on the frame
// at that time.
void show_movie_at(QTPlatMovie m, int32_t time) {
  g_calls.SetMovieTimeValue(m, time);
  g_calls.UpdateMovie(m);
  g_calls.MoviesTask(m, 0);
}

// Returns nullptr when no default component of these types opens.
QTPlatExporter open_sound_exporter() {
  void* c = nullptr;
  if (g_calls.OpenADefaultComponent(0x73706974 /* 'spit' */, 0x736E6420 /* 'snd ' */, &c) != 0) return nullptr;
  return static_cast<QTPlatExporter>(c);
}
void close_exporter(QTPlatExporter e) { g_calls.CloseComponent(e); }
// The description bytes go into a fresh handle of exactly size bytes, which is disposed right
// after the exporter has taken it. The result is -108 when the handle cannot be made, and the
// exporter's code otherwise.
int32_t set_sound_description(QTPlatExporter e, const uint8_t* d, int32_t size) {
  QtHandle h = g_calls.NewHandle(size);
  if (!h) return -108;
  std::memcpy(*h, d, static_cast<size_t>(size));
  const int32_t err = g_calls.MovieExportSetSampleDescription(e, h, 0x736F756E /* 'soun' */);
  g_calls.DisposeHandle(h);
  return err;
}
// The exporter e is passed as the last argument, so the conversion of track t over
// start..start+duration into h uses the settings given to e.
int32_t export_sound(QTPlatExporter e, QTPlatMovie m, QTPlatTrack t, int32_t start, int32_t duration, QTPlatHandle h) {
  return g_calls.PutMovieIntoTypedHandle(m, t, 0x736E6420 /* 'snd ' */, reinterpret_cast<QtHandle>(h), start, duration, 0, e);
}
// The record is zeroed and its size field set before the call. Any error returns 0, the same value
// a zero bytes_per_frame would give.
int32_t compression_bytes_per_frame(int16_t id, uint32_t format, int32_t channels, int32_t bits) {
  // The compression information record.
  struct {
    long size;
    uint32_t format;
    int16_t id;
    uint16_t samples_per_packet, bytes_per_packet, bytes_per_frame, bytes_per_sample;
    int16_t reserved;
  } info = {};
  info.size = sizeof info;
  if (g_calls.GetCompressionInfo(id, format, static_cast<short>(channels), static_cast<short>(bits), &info) != 0) return 0;
  return info.bytes_per_frame;
}
// QTPlatHandle is the platform handle reinterpreted, so new_handle, dispose_handle and handle_data
// pass it straight through.
QTPlatHandle new_handle(int32_t size) { return reinterpret_cast<QTPlatHandle>(g_calls.NewHandle(size)); }
void dispose_handle(QTPlatHandle h) { g_calls.DisposeHandle(reinterpret_cast<QtHandle>(h)); }
// Locks the handle first, then sets size to its byte count and returns its data pointer.
uint8_t* handle_data(QTPlatHandle h, int32_t* size) {
  QtHandle q = reinterpret_cast<QtHandle>(h);
  g_calls.HLock(q);
  *size = g_calls.GetHandleSize(q);
  return reinterpret_cast<uint8_t*>(*q);
}

// This is a positional initializer, so the order must follow the QTPlatform member order exactly.
const QTPlatform kBinding = {
    initialize,        enter_movies,         exit_movies,         terminate,           path_to_spec,
    open_movie_file,   new_movie_from_file,  close_movie_file,    dispose_movie,       movie_duration,
    movie_time_scale,  movie_box,            set_movie_box,       track_by_characteristic, track_by_media_type,
    track_media,       media_sample_count,   media_depth,         media_sound_format,  next_sample_time,
    sample_size_at,    new_world,            dispose_world,       get_port,            set_port,
    set_movie_world,   world_pixels,         show_movie_at,       open_sound_exporter, close_exporter,
    set_sound_description, export_sound,     compression_bytes_per_frame, new_handle, dispose_handle,
    handle_data,
};

}  // namespace

// The same table is returned whether or not the library is loaded; loading and binding happen in
// its initialize entry.
const QTPlatform* qt_platform_binding() { return &kBinding; }

int qt_binding_attempts() { return g_attempts; }
