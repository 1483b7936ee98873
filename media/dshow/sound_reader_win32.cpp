// The DirectShow sound reader: the bytes of the first sound stream as PCM, in order, out of the Media
// Reader's samples.
#include <cstring>

#include "media/dshow/dshow.h"
#include "media/dshow/format.h"
#include "media/dshow/graph_win32.h"
#include "util/utilmalloc.h"

struct DsSoundState {
  DsGraph graph;
  DsSoundFormat format;
  DsSample sample;

  // Reads the pin's connection type; only a WaveFormatEx format that parses is accepted. The type
  // is freed before any throw so its format block is not leaked.
  void read_format() {
    AM_MEDIA_TYPE t;
    graph.connection_type(&t);
    const bool ok = t.formattype == FORMAT_WaveFormatEx && ds_parse_sound_format(t.pbFormat, t.cbFormat, &format);
    ds_free_media_type(&t);
    if (!ok) throw HRChecker{VFW_E_INVALIDMEDIATYPE};
  }
};

namespace {

void publish_format(DsSoundReader* r) {
  const DsSoundFormat& f = r->state->format;
  r->rate = f.rate;
  r->bits = f.bits;
  r->channels = f.channels;
}

// Takes the next sample into data and data_left; false at the end.
bool take(DsSoundReader* r) {
  DsSoundState* s = r->state;
  r->data = nullptr;
  r->data_left = 0;
  // Any result other than S_OK counts as the end, whether it is end of stream, stopped, or an
  // error.
  if (s->graph.next(&s->sample) != S_OK) return false;
  // A changed type re-parses the format and republishes rate, bits and channels before its bytes
  // are handed out.
  if (s->sample.type_changed) {
    s->read_format();
    publish_format(r);
  }
  r->data = s->sample.data;
  r->data_left = static_cast<uint32_t>(s->sample.length);
  return true;
}

}  // namespace

DsSoundReader* ds_sound_open(const char* name) {
  if (!name || !*name) return nullptr;
  DsSoundReader* r = ds_new_reader<DsSoundReader, DsSoundState>();
  if (!r) return nullptr;
  DsSoundState* s = r->state;
  try {
    AM_MEDIA_TYPE pcm = {};
    pcm.majortype = MEDIATYPE_Audio;
    pcm.subtype = MEDIASUBTYPE_PCM;
    pcm.formattype = FORMAT_WaveFormatEx;
    s->graph.build(name, MEDIATYPE_Audio, {pcm}, false);
    s->read_format();
    publish_format(r);
    // total_bytes is derived from the format and duration, and bytes_left counts it down across
    // reads.
    r->total_bytes = ds_sound_bytes(s->format, s->graph.duration);
    r->bytes_left = r->total_bytes;
    s->graph.run();
  } catch (const HRChecker&) {
    ds_sound_close(r);
    return nullptr;
  }
  return r;
}

uint32_t ds_sound_read(DsSoundReader* r, void* buffer, uint32_t bytes) {
  if (!r || !buffer) return 0;
  ds_com_init();
  // Reads never go past total_bytes. For example, with 100 bytes left, a request for 256 is cut to
  // 100.
  if (bytes > r->bytes_left) bytes = static_cast<uint32_t>(r->bytes_left);
  uint8_t* out = static_cast<uint8_t*>(buffer);
  uint32_t done = 0;
  try {
    while (done < bytes && !r->at_end) {
      if (r->data_left == 0 && !take(r)) {
        r->at_end = 1;
        break;
      }
      uint32_t n = bytes - done;
      if (n > r->data_left) n = r->data_left;
      std::memcpy(out + done, r->data, n);
      r->data += n;
      r->data_left -= n;
      done += n;
    }
  } catch (const HRChecker&) {
    r->at_end = 1;
  }
  // Any shortfall after the end is filled with silence: 0x80 for unsigned 8-bit PCM, 0 otherwise.
  // Asking 100 and getting 60 pads 40 bytes and still returns 100.
  if (done < bytes) {
    std::memset(out + done, r->bits == 8 ? 0x80 : 0, bytes - done);
    done = bytes;
  }
  r->bytes_left -= done;
  return done;
}

void ds_sound_reset(DsSoundReader* r) {
  if (!r) return;
  ds_com_init();
  DsSoundState* s = r->state;
  r->data = nullptr;
  r->data_left = 0;
  r->at_end = 0;
  r->bytes_left = r->total_bytes;
  try {
    // Unseekable graphs are restarted instead of seeked to zero.
    if (s->graph.seekable) {
      s->graph.seek(0);
    } else {
      s->graph.restart();
    }
  } catch (const HRChecker&) {
    // A failed rewind leaves the reader at its end, so later reads return only silence.
    r->at_end = 1;
  }
}

void ds_sound_close(DsSoundReader* r) {
  if (!r) return;
  ds_com_init();
  delete r->state;
  utilfree(r);
}
