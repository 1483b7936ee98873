// The QuickTime operations our QuickTime input uses, as a table of functions: the run-time binding to
// QuickTime for Windows fills one (qt_binding_win32.cpp; elsewhere a table whose start-up always fails),
// and tests install a fake. Handles are the platform's own, opaque here; times are in the movie's time
// scale; error results are the platform's codes, 0 for success.
#pragma once

#include <cstdint>

typedef struct QTPlatMovie_* QTPlatMovie;
typedef struct QTPlatTrack_* QTPlatTrack;
typedef struct QTPlatMedia_* QTPlatMedia;
typedef struct QTPlatWorld_* QTPlatWorld;
typedef struct QTPlatExporter_* QTPlatExporter;
typedef struct QTPlatHandle_* QTPlatHandle;

// A file specification as the platform keeps it (its own layout inside).
struct QTPlatFileSpec {
  uint8_t bytes[600];
};

// The saved drawing port and device.
struct QTPlatPort {
  void* port;
  void* device;
};

// The format of a sound media's first sample description.
struct QTPlatSoundFormat {
  int32_t channels;
  int32_t bits;
  uint32_t rate_fixed;  // samples per second, 16.16
};

// Four-character codes, as the platform spells them.
constexpr uint32_t qt_fourcc(const char (&s)[5]) {
  return static_cast<uint32_t>(static_cast<uint8_t>(s[0])) << 24 | static_cast<uint32_t>(static_cast<uint8_t>(s[1])) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(s[2])) << 8 | static_cast<uint8_t>(s[3]);
}

// The platform's "bad file name" error of opening a movie file.
constexpr int32_t QT_ERR_BAD_NAME = -37;

struct QTPlatform {
  // ---- Starting and ending ----
  // Loads and initialises the platform (for the binding: the library and its dispatcher); 0 = ready.
  int32_t (*initialize)();
  // Enters the movie toolbox; 0 = ready.
  int32_t (*enter_movies)();
  void (*exit_movies)();
  // Terminates the platform and returns its result.
  int32_t (*terminate)();

  // ---- Movies ----
  int32_t (*path_to_spec)(const char* path, QTPlatFileSpec* spec);
  int32_t (*open_movie_file)(const QTPlatFileSpec* spec, int16_t* ref);
  int32_t (*new_movie_from_file)(int16_t ref, QTPlatMovie* movie);
  void (*close_movie_file)(int16_t ref);
  void (*dispose_movie)(QTPlatMovie movie);
  int32_t (*movie_duration)(QTPlatMovie movie);
  int32_t (*movie_time_scale)(QTPlatMovie movie);
  // The movie box (left, top, right, bottom) and moving it.
  void (*movie_box)(QTPlatMovie movie, int32_t box[4]);
  void (*set_movie_box)(QTPlatMovie movie, const int32_t box[4]);

  // ---- Tracks and media ----
  // The index-th (1-based) track with a characteristic ('eyes' visual, 'ears' audible), or null.
  QTPlatTrack (*track_by_characteristic)(QTPlatMovie movie, uint32_t characteristic, int32_t index);
  // The index-th (1-based) track of a media type ('vide', 'soun'), or null.
  QTPlatTrack (*track_by_media_type)(QTPlatMovie movie, uint32_t type, int32_t index);
  QTPlatMedia (*track_media)(QTPlatTrack track);
  int32_t (*media_sample_count)(QTPlatMedia media);
  // The depth of the media's first sample description (video).
  int32_t (*media_depth)(QTPlatMedia media);
  // The format of the media's first sound sample description; 0 on success.
  int32_t (*media_sound_format)(QTPlatMedia media, QTPlatSoundFormat* format);
  // The next media sample time of the track after time (movie time), or -1 when there is none.
  int32_t (*next_sample_time)(QTPlatTrack track, int32_t time);
  // The size in bytes of the media sample at a movie time.
  int32_t (*sample_size_at)(QTPlatTrack track, int32_t time);

  // ---- Drawing ----
  // An off-screen world of width × height BGRA pixels over caller memory (row_bytes apart); 0 on success.
  int32_t (*new_world)(int32_t width, int32_t height, void* pixels, int32_t row_bytes, QTPlatWorld* world);
  void (*dispose_world)(QTPlatWorld world);
  void (*get_port)(QTPlatPort* saved);
  void (*set_port)(const QTPlatPort* port);
  void (*set_movie_world)(QTPlatMovie movie, QTPlatWorld world);
  // Locks the world's pixels and gives their address, the world's row-bytes field and the pixel map's
  // row bytes as the platform reports them.
  void (*world_pixels)(QTPlatWorld world, uint8_t** base, int32_t* row_bytes_field, int32_t* pixmap_row_bytes);
  // Shows the movie at a time (draws that frame into the movie's world).
  void (*show_movie_at)(QTPlatMovie movie, int32_t time);

  // ---- Sound export ----
  // The movie exporter of type 'spit', subtype 'snd ', or null when there is none.
  QTPlatExporter (*open_sound_exporter)();
  void (*close_exporter)(QTPlatExporter exporter);
  // Hands the exporter a sound description (36 bytes, laid out by qtsfile.cpp) for media 'soun'.
  int32_t (*set_sound_description)(QTPlatExporter exporter, const uint8_t* description, int32_t size);
  // Puts the movie's sound from start for duration into handle as a 'snd ' resource; 0 on success.
  int32_t (*export_sound)(QTPlatExporter exporter, QTPlatMovie movie, QTPlatTrack track, int32_t start,
                          int32_t duration, QTPlatHandle handle);
  // The bytes per frame of a compressed sound format (compression id, format, channels, sample size).
  int32_t (*compression_bytes_per_frame)(int16_t compression_id, uint32_t format, int32_t channels, int32_t bits);

  // ---- Handles ----
  QTPlatHandle (*new_handle)(int32_t size);
  void (*dispose_handle)(QTPlatHandle handle);
  // The handle's bytes and its size.
  uint8_t* (*handle_data)(QTPlatHandle handle, int32_t* size);
};

// The table in use: the binding of this system unless a test installed another.
const QTPlatform* qt_platform();
// Installs a table (null: the binding again). Only while no QuickTime handle is open.
void qt_platform_set(const QTPlatform* platform);
// The binding of this system.
const QTPlatform* qt_platform_binding();
// How many times the binding of this system tried to start the platform (load its library).
int qt_binding_attempts();
