// The DirectShow video reader: frames of the first video stream at evenly spaced times, copied out of
// the Media Reader's samples as packed bitmaps.
#include <cstring>

#include "media/dshow/dshow.h"
#include "media/dshow/format.h"
#include "media/dshow/graph_win32.h"
#include "util/utilmalloc.h"

namespace {

const GUID* const kSubtypes[DS_SUBTYPE_COUNT] = {&MEDIASUBTYPE_RGB1,   &MEDIASUBTYPE_RGB4,  &MEDIASUBTYPE_RGB8,
                                                 &MEDIASUBTYPE_RGB565, &MEDIASUBTYPE_RGB555, &MEDIASUBTYPE_RGB24,
                                                 &MEDIASUBTYPE_RGB32,  &MEDIASUBTYPE_ARGB32};

}  // namespace

struct DsVideoState {
  DsGraph graph;
  DsVideoFormat format;         // the media type in use
  DsSample sample;              // the current sample (valid while has_sample)
  bool has_sample = false;
  bool copied = false;          // a frame was copied since the last seek
  int64_t last_time = INT64_MAX;  // the time asked for last
  int64_t last_stop = 0;        // the stop time of the sample taken last
  uint8_t* frame = nullptr;     // the packed frame (utilmalloc)
  size_t frame_size = 0;
  uint8_t palette[256 * 4] = {};

  ~DsVideoState() { utilfree(frame); }

  // Reads the media type in use from the sink's pin.
  void read_format() {
    AM_MEDIA_TYPE t;
    graph.connection_type(&t);
    bool ok = false;
    for (int i = 0; i < DS_SUBTYPE_COUNT && !ok; ++i) {
      if (t.subtype == *kSubtypes[i])
        ok = ds_parse_video_format(t.pbFormat, t.cbFormat, static_cast<DsVideoSubtype>(i), &format);
    }
    ds_free_media_type(&t);
    if (!ok) throw HRChecker{VFW_E_INVALIDMEDIATYPE};
  }

  // Takes the next sample; false at the end (or when the graph failed).
  bool take() {
    has_sample = false;
    const HRESULT hr = graph.next(&sample);
    if (hr != S_OK) return false;
    has_sample = true;
    if (!sample.has_times) {
      // Without times a sample follows the one before it.
      sample.start = last_stop;
      sample.stop = last_stop + (format.avg_time_per_frame > 0 ? format.avg_time_per_frame : 1);
    }
    last_stop = sample.stop;
    if (sample.type_changed) read_format();
    return true;
  }

  // Copies the current sample into the frame buffer; false when memory runs short.
  bool copy() {
    const size_t size = ds_packed_size(format);
    if (size == 0) return false;
    if (size > frame_size) {
      uint8_t* grown = static_cast<uint8_t*>(utilmalloc(static_cast<uint32_t>(size)));
      if (!grown) return false;
      utilfree(frame);
      frame = grown;
      frame_size = size;
    }
    ds_pack_frame(format, sample.data, static_cast<size_t>(sample.length), frame);
    copied = true;
    return true;
  }
};

namespace {

void publish(DsVideoReader* r) {
  DsVideoState* s = r->state;
  const DsVideoFormat& f = s->format;
  r->width = f.width;
  r->height = f.height < 0 ? -f.height : f.height;
  r->bits = f.bits;
  r->pitch = static_cast<int32_t>(((static_cast<int64_t>(f.width) * f.bits + 31) / 32) * 4);
  r->has_alpha = f.alpha ? 1 : 0;
  std::memset(s->palette, 0, sizeof s->palette);
  if (f.bits <= 8) std::memcpy(s->palette, f.table, static_cast<size_t>(f.table_entries) * 4);
  r->palette = s->palette;
  if (s->copied) {
    r->packed = s->frame;
    r->packed_size = ds_packed_size(f);
    const size_t table = f.bits <= 8 ? static_cast<size_t>(f.table_entries) * 4 : (f.bits == 16 ? 12 : 0);
    r->pixels = s->frame + 40 + table;
  }
}

// Delivers the frame at time t (100 ns units).
void deliver(DsVideoReader* r, int64_t t, bool* taken) {
  DsVideoState* s = r->state;
  if (t < s->last_time) {
    if (s->last_time != INT64_MAX || s->copied) {
      if (s->graph.seekable) {
        s->graph.seek(t);
      } else {
        s->graph.restart();
      }
      s->has_sample = false;
    }
    s->copied = false;
    s->last_stop = 0;
    *taken = s->take();
  }
  s->last_time = t;
  if (t > s->graph.duration) t = s->graph.duration;
  while (s->has_sample) {
    if (s->copied && t + 5000 < s->sample.start) break;
    if (!s->copy()) break;
    *taken = true;
    if (!s->take()) break;
  }
  r->frame_bytes = r->frame_count ? static_cast<uint32_t>(r->file_size / r->frame_count) : 0;
  publish(r);
}

std::vector<AM_MEDIA_TYPE> video_types() {
  std::vector<AM_MEDIA_TYPE> types;
  for (const GUID* sub : kSubtypes) {
    AM_MEDIA_TYPE t = {};
    t.majortype = MEDIATYPE_Video;
    t.subtype = *sub;
    t.formattype = FORMAT_VideoInfo;
    t.bFixedSizeSamples = TRUE;
    types.push_back(t);
  }
  return types;
}

}  // namespace

DsVideoReader* ds_video_open(const char* name) {
  if (!name || !*name) return nullptr;
  DsVideoReader* r = ds_new_reader<DsVideoReader, DsVideoState>();
  if (!r) return nullptr;
  DsVideoState* s = r->state;
  try {
    s->graph.build(name, MEDIATYPE_Video, video_types(), true);
    s->read_format();
    r->file_size = s->graph.file_size;
    r->has_sound = s->graph.has_stream(MEDIATYPE_Audio) ? 1 : 0;
    ds_rate_from_frame_time(s->format.avg_time_per_frame, &r->rate_numerator, &r->rate_denominator);
    r->frame_count = s->graph.frame_count > 0 && s->graph.frame_count <= 0x7FFFFFFF
                         ? static_cast<uint32_t>(s->graph.frame_count)
                         : ds_frames_from_duration(s->graph.duration, r->rate_numerator, r->rate_denominator);
    r->frame_bytes = static_cast<uint32_t>(r->file_size / r->frame_count);
    publish(r);
    s->graph.run();
  } catch (const HRChecker&) {
    ds_video_close(r);
    return nullptr;
  }
  return r;
}

void ds_video_set_frame(DsVideoReader* r, uint32_t index) {
  if (r) r->next_frame = index;
}

bool ds_video_next(DsVideoReader* r) {
  if (!r) return false;
  ds_com_init();
  DsVideoState* s = r->state;
  bool taken = false;
  const int64_t t = ds_frame_time(r->next_frame, r->rate_numerator, r->rate_denominator, s->graph.duration,
                                  r->frame_count);
  try {
    deliver(r, t, &taken);
  } catch (const HRChecker&) {
    taken = false;
  }
  ++r->next_frame;
  return taken;
}

void ds_video_close(DsVideoReader* r) {
  if (!r) return;
  ds_com_init();
  delete r->state;
  utilfree(r);
}
