// The fake QuickTime platform of the tests.
#include "support/qt_fake.h"

#include <cstring>
#include <map>
#include <memory>

namespace qt_fake {
namespace {

// Fake QuickTime table for tests: movies registered by base file name become heap objects, and
// their pointers are handed out as the opaque platform handles. open_movie_file records the name
// and returns its 1-based position as the ref. new_movie_from_file copies the registered Movie and
// wraps each track in a TrackObj that points back at its movie and also serves as the media
// handle. show_movie_at paints the world attached by set_movie_world with pixel() for the sample
// shown, and export_sound fills a handle with a big-endian sound resource built from
// sample_value(). Making and disposing movies, worlds, exporters and handles moves counters in the
// shared State, which clear() resets along with the files and refs.
struct MovieObj;

// One per track of an opened movie. movie points back at its owner so that sound sample counts can
// read the movie's duration and time scale, and def is the track's own copy.
struct TrackObj {
  MovieObj* movie;
  Track def;
};

// def is a copy of the registered Movie taken at open time, so a later add_movie does not change
// an open movie. world is not owned and stays null until set_movie_world.
struct MovieObj {
  Movie def;
  std::vector<std::unique_ptr<TrackObj>> tracks;
  struct WorldObj* world = nullptr;
};

// pixels points either at the caller's buffer or, after set_movie_world widens the rows, at own's
// data. row_bytes is the distance in bytes between rows.
struct WorldObj {
  int32_t width, height;
  uint8_t* pixels;
  int32_t row_bytes;
  std::vector<uint8_t> own;  // when the world keeps its pixels itself
};

struct HandleObj {
  std::vector<uint8_t> bytes;
};

std::map<std::string, Movie> g_files;
// Names opened by open_movie_file. A file ref is a name's position here plus one, and reopening
// the same name appends a new entry.
std::vector<std::string> g_refs;
State g_state;

// Cuts after the last slash or backslash: "/tmp/x/a.mov" gives "a.mov", and a path with neither is
// returned whole.
std::string base_name(const std::string& path) {
  const size_t cut = path.find_last_of("/\\");
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

void put16(std::vector<uint8_t>* v, uint32_t x) {
  v->push_back(static_cast<uint8_t>(x >> 8));
  v->push_back(static_cast<uint8_t>(x));
}
void put32(std::vector<uint8_t>* v, uint32_t x) {
  put16(v, x >> 16);
  put16(v, x);
}
void zeros(std::vector<uint8_t>* v, size_t n) { v->insert(v->end(), n, 0); }

// Converts movie time to sound frames as time × rate / time_scale in 64 bits: 600 units at scale
// 600 and rate 22050 give 22050 frames. A time scale of zero or less gives 0.
int64_t sound_frames(const Movie& m, const Track& t, int64_t time) {
  return m.time_scale > 0 ? time * t.rate / m.time_scale : 0;
}

// ---- The table's operations ----

int32_t initialize() {
  ++g_state.initialize_calls;
  return g_state.initialize_result;
}
int32_t enter_movies() {
  ++g_state.enter_calls;
  return g_state.enter_result;
}
void exit_movies() { ++g_state.exit_calls; }
int32_t terminate() {
  ++g_state.terminate_calls;
  return g_state.terminate_result;
}

int32_t path_to_spec(const char* path, QTPlatFileSpec* spec) {
  std::memset(spec, 0, sizeof *spec);
  std::strncpy(reinterpret_cast<char*>(spec->bytes), path, sizeof spec->bytes - 1);
  return 0;
}
int32_t open_movie_file(const QTPlatFileSpec* spec, int16_t* ref) {
  const std::string name = base_name(reinterpret_cast<const char*>(spec->bytes));
  auto it = g_files.find(name);
  // Unregistered files, and registered ones with open_error set, fail before a ref is recorded.
  if (it == g_files.end()) return -43;
  if (it->second.open_error) return it->second.open_error;
  g_refs.push_back(name);
  *ref = static_cast<int16_t>(g_refs.size());
  return 0;
}
int32_t new_movie_from_file(int16_t ref, QTPlatMovie* movie) {
  // Refs are 1-based positions in g_refs, so a zero, negative or too-large ref fails.
  if (ref <= 0 || static_cast<size_t>(ref) > g_refs.size()) return -50;
  MovieObj* m = new MovieObj();
  m->def = g_files[g_refs[ref - 1]];
  for (const Track& t : m->def.tracks) m->tracks.push_back(std::unique_ptr<TrackObj>(new TrackObj{m, t}));
  ++g_state.open_movies;
  *movie = reinterpret_cast<QTPlatMovie>(m);
  return 0;
}
void close_movie_file(int16_t) {}
void dispose_movie(QTPlatMovie movie) {
  --g_state.open_movies;
  delete reinterpret_cast<MovieObj*>(movie);
}
MovieObj* M(QTPlatMovie m) { return reinterpret_cast<MovieObj*>(m); }
TrackObj* T(QTPlatTrack t) { return reinterpret_cast<TrackObj*>(t); }
int32_t movie_duration(QTPlatMovie m) { return M(m)->def.duration; }
int32_t movie_time_scale(QTPlatMovie m) { return M(m)->def.time_scale; }
void movie_box(QTPlatMovie m, int32_t box[4]) { std::memcpy(box, M(m)->def.box, sizeof M(m)->def.box); }
void set_movie_box(QTPlatMovie m, const int32_t box[4]) { std::memcpy(M(m)->def.box, box, sizeof M(m)->def.box); }

// index is 1-based and counts matching tracks only: in tracks vide, soun, vide, media type vide
// with index 2 gives the third track. An index of 0 or less never matches.
QTPlatTrack find_track(QTPlatMovie m, bool by_type, uint32_t what, int32_t index) {
  int32_t seen = 0;
  for (auto& t : M(m)->tracks) {
    if ((by_type ? t->def.media_type : t->def.characteristic) == what && ++seen == index)
      return reinterpret_cast<QTPlatTrack>(t.get());
  }
  return nullptr;
}
QTPlatTrack track_by_characteristic(QTPlatMovie m, uint32_t c, int32_t i) { return find_track(m, false, c, i); }
QTPlatTrack track_by_media_type(QTPlatMovie m, uint32_t t, int32_t i) { return find_track(m, true, t, i); }
QTPlatMedia track_media(QTPlatTrack t) { return reinterpret_cast<QTPlatMedia>(t); }
int32_t media_sample_count(QTPlatMedia media) {
  TrackObj* t = reinterpret_cast<TrackObj*>(media);
  // Sound media count frames over the whole movie duration; other media count their sample times.
  if (t->def.media_type == qt_fourcc("soun")) return static_cast<int32_t>(sound_frames(t->movie->def, t->def, t->movie->def.duration));
  return static_cast<int32_t>(t->def.times.size());
}
int32_t media_depth(QTPlatMedia media) { return reinterpret_cast<TrackObj*>(media)->def.depth; }
int32_t media_sound_format(QTPlatMedia media, QTPlatSoundFormat* f) {
  TrackObj* t = reinterpret_cast<TrackObj*>(media);
  if (t->def.media_type != qt_fourcc("soun")) return -1;
  f->channels = t->def.channels;
  f->bits = t->def.bits;
  // The rate goes out as 16.16 fixed point: 22050 becomes 22050 << 16.
  f->rate_fixed = static_cast<uint32_t>(t->def.rate) << 16;
  return 0;
}
int32_t next_sample_time(QTPlatTrack track, int32_t time) {
  for (int32_t t : T(track)->def.times) {
    if (t > time) return t;
  }
  return -1;
}
// The index of the sample shown at a time (the last one starting at or before it), or -1.
int32_t sample_at(const Track& t, int32_t time) {
  int32_t found = -1;
  // The loop stops at the first later start, so with times {0, 50, 100} a time of 70 gives 1 and a
  // time of -1 gives -1.
  for (size_t i = 0; i < t.times.size() && t.times[i] <= time; ++i) found = static_cast<int32_t>(i);
  return found;
}
int32_t sample_size_at(QTPlatTrack track, int32_t time) {
  const Track& t = T(track)->def;
  const int32_t i = sample_at(t, time);
  return i >= 0 && static_cast<size_t>(i) < t.sizes.size() ? t.sizes[i] : 0;
}

int32_t new_world(int32_t w, int32_t h, void* pixels, int32_t row_bytes, QTPlatWorld* world) {
  WorldObj* o = new WorldObj{w, h, static_cast<uint8_t*>(pixels), row_bytes, {}};
  ++g_state.open_worlds;
  *world = reinterpret_cast<QTPlatWorld>(o);
  return 0;
}
void dispose_world(QTPlatWorld w) {
  --g_state.open_worlds;
  delete reinterpret_cast<WorldObj*>(w);
}
void* g_port = reinterpret_cast<void*>(0x1234);
void get_port(QTPlatPort* saved) {
  saved->port = g_port;
  saved->device = nullptr;
}
void set_port(const QTPlatPort* port) { g_port = port->port; }
void set_movie_world(QTPlatMovie m, QTPlatWorld w) {
  MovieObj* movie = M(m);
  WorldObj* world = reinterpret_cast<WorldObj*>(w);
  movie->world = world;
  // A movie whose pixel map has wider rows than asked for keeps its pixels in a buffer of its own.
  if (world && movie->def.row_bytes_extra) {
    world->row_bytes += movie->def.row_bytes_extra;
    // The new buffer is row_bytes × height zero bytes, and from here on the world's pixels point
    // into it instead of the caller's buffer.
    world->own.assign(static_cast<size_t>(world->row_bytes) * world->height, 0);
    world->pixels = world->own.data();
  }
}
// With row_bytes 32 the field comes out as 0x8020 and pixmap_row as 32.
void world_pixels(QTPlatWorld w, uint8_t** base, int32_t* field, int32_t* pixmap_row) {
  WorldObj* o = reinterpret_cast<WorldObj*>(w);
  *base = o->pixels;
  // The field keeps only 14 bits of the row bytes, with the pixel-map flag in the top bit.
  *field = (o->row_bytes & 0x3FFF) | 0x8000;
  *pixmap_row = o->row_bytes;
}
void show_movie_at(QTPlatMovie m, int32_t time) {
  MovieObj* movie = M(m);
  g_state.shown.push_back(time);
  const Track* eyes = nullptr;
  for (auto& t : movie->tracks) {
    if (t->def.characteristic == qt_fourcc("eyes")) {
      eyes = &t->def;
      break;
    }
  }
  WorldObj* w = movie->world;
  if (!eyes || !w) return;
  // A time before the first sample gives -1, which pixel() masks to a red byte of 0xFF.
  const int32_t sample = sample_at(*eyes, time);
  for (int32_t y = 0; y < w->height; ++y) {
    for (int32_t x = 0; x < w->width; ++x) {
      const uint32_t v = pixel(x, y, sample);
      // Each pixel is four bytes in host byte order at byte offset 4 × x, in rows row_bytes apart.
      std::memcpy(w->pixels + static_cast<size_t>(y) * w->row_bytes + 4 * static_cast<size_t>(x), &v, 4);
    }
  }
}

QTPlatExporter open_sound_exporter() {
  if (g_state.exporter_missing) return nullptr;
  ++g_state.open_exporters;
  return reinterpret_cast<QTPlatExporter>(new int(0));
}
void close_exporter(QTPlatExporter e) {
  --g_state.open_exporters;
  delete reinterpret_cast<int*>(e);
}
int32_t set_sound_description(QTPlatExporter, const uint8_t*, int32_t) { return 0; }

int32_t export_sound(QTPlatExporter, QTPlatMovie m, QTPlatTrack track, int32_t start, int32_t duration,
                     QTPlatHandle handle) {
  MovieObj* movie = M(m);
  // A movie's export_error fails every export before its start is recorded.
  if (movie->def.export_error) return movie->def.export_error;
  g_state.exported.push_back(start);
  const Track& t = T(track)->def;
  const int64_t first = sound_frames(movie->def, t, start), end = sound_frames(movie->def, t, static_cast<int64_t>(start) + duration);
  // With scale 600, rate 22050, start 600 and duration 600, first is 22050 and end 44100, so
  // frames is 22050. block is bytes per frame, 4 for stereo 16-bit.
  const uint32_t frames = static_cast<uint32_t>(end - first);
  const uint32_t block = static_cast<uint32_t>(t.channels * t.bits / 8);
  std::vector<uint8_t> r;
  // Format 1: one modifier, one buffer command pointing at the header.
  put16(&r, 1);
  put16(&r, 1);
  put16(&r, 5);
  put32(&r, 0x80);
  put16(&r, 1);
  put16(&r, 0x8051);
  put16(&r, 0);
  // The header begins at byte 20, right after these 20 bytes, which is the offset written here.
  // The offsets in the comments below count from that start.
  put32(&r, 20);
  const HeaderKind kind = movie->def.header;
  put32(&r, 0);  // sample pointer
  // The standard header stores the sample bytes here (1000 stereo 16-bit frames: 4000); the other
  // kinds store the channel count.
  put32(&r, kind == kStandard ? frames * block : static_cast<uint32_t>(t.channels));
  put32(&r, static_cast<uint32_t>(t.rate) << 16);
  put32(&r, 0);
  put32(&r, 0);
  // The kind's byte is 0 for standard, 0xFF for extended and 0xFE for compressed. Only the
  // non-standard kinds get the longer header below.
  r.push_back(kind == kStandard ? 0 : kind == kExtended ? 0xFF : 0xFE);
  r.push_back(60);
  if (kind != kStandard) {
    put32(&r, frames);        // 22
    zeros(&r, 10);            // 26: the rate as an extended float (unused)
    put32(&r, 0);             // 36: marker chunk
    if (kind == kExtended) {
      zeros(&r, 8);           // 40: instrument chunks, recording
      put16(&r, static_cast<uint32_t>(t.bits));  // 48
      zeros(&r, 14);          // 50
    } else {
      put32(&r, qt_fourcc("twos"));  // 40: format
      zeros(&r, 12);          // 44: reserved, state, left-over samples
      put16(&r, 0xFFFF);      // 56: fixed compression
      put16(&r, 0);           // 58: packet size
      put16(&r, 0);           // 60: synthesizer
      put16(&r, static_cast<uint32_t>(t.bits));  // 62
    }
  }
  // Frames are interleaved channel by channel and numbered from the movie's start, so a piece
  // exported from a later start continues the same formula.
  for (int64_t f = first; f < end; ++f) {
    for (int32_t c = 0; c < t.channels; ++c) {
      const int32_t v = sample_value(f, c, t.bits);
      if (t.bits == 16) {
        put16(&r, static_cast<uint32_t>(v) & 0xFFFF);  // big-endian signed
      } else {
        r.push_back(static_cast<uint8_t>(kind == kStandard ? v : v ^ 0x80));  // standard: unsigned; else signed
      }
    }
  }
  reinterpret_cast<HandleObj*>(handle)->bytes = r;
  return 0;
}
int32_t compression_bytes_per_frame(int16_t, uint32_t format, int32_t channels, int32_t bits) {
  // Only 'twos' and 'sowt' report a size, channels × bits / 8 (2 × 16 / 8 = 4); any other format
  // gives 0.
  return format == qt_fourcc("twos") || format == qt_fourcc("sowt") ? channels * bits / 8 : 0;
}

QTPlatHandle new_handle(int32_t size) {
  ++g_state.open_handles;
  HandleObj* h = new HandleObj();
  h->bytes.resize(size > 0 ? static_cast<size_t>(size) : 0);
  return reinterpret_cast<QTPlatHandle>(h);
}
void dispose_handle(QTPlatHandle h) {
  --g_state.open_handles;
  delete reinterpret_cast<HandleObj*>(h);
}
uint8_t* handle_data(QTPlatHandle h, int32_t* size) {
  HandleObj* o = reinterpret_cast<HandleObj*>(h);
  *size = static_cast<int32_t>(o->bytes.size());
  return o->bytes.data();
}

// Initialised by position, so the entries must follow the member order of QTPlatform.
const QTPlatform kFake = {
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

// Times are first_time + i × period: 3 frames with period 50 and first time 10 give 10, 60 and
// 110, with sizes 100, 101 and 102. Type and characteristic keep their 'vide' and 'eyes' defaults.
Track video_track(int32_t frames, int32_t period, int32_t first_time) {
  Track t;
  for (int32_t i = 0; i < frames; ++i) {
    t.times.push_back(first_time + i * period);
    t.sizes.push_back(100 + i);
  }
  return t;
}

Track sound_track(int32_t channels, int32_t bits, int32_t rate) {
  Track t;
  t.media_type = qt_fourcc("soun");
  t.characteristic = qt_fourcc("ears");
  t.channels = channels;
  t.bits = bits;
  t.rate = rate;
  return t;
}

void add_movie(const std::string& path, const Movie& movie) { g_files[base_name(path)] = movie; }

// Refs handed out before a clear no longer resolve; g_port keeps its value.
void clear() {
  g_files.clear();
  g_refs.clear();
  g_state = State();
}

const QTPlatform* platform() { return &kFake; }
State& state() { return g_state; }

// x 3, y 2 and sample 1 give 0xFF010203; each part keeps only its low 8 bits.
uint32_t pixel(int32_t x, int32_t y, int32_t sample) {
  return 0xFF000000u | (static_cast<uint32_t>(sample) & 0xFF) << 16 | (static_cast<uint32_t>(y) & 0xFF) << 8 |
         (static_cast<uint32_t>(x) & 0xFF);
}

int32_t sample_value(int64_t frame, int32_t channel, int32_t bits) {
  // The product wraps to 32 bits. Frame 1 on channel 0 gives 331 at 16 bits and 331 & 0xFF = 75 at
  // 8 bits.
  const uint32_t v = static_cast<uint32_t>(frame * 331 + channel * 7919);
  return bits == 16 ? static_cast<int16_t>(v & 0xFFFF) : static_cast<int32_t>(v & 0xFF);
}

}  // namespace qt_fake
