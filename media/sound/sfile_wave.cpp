// WAV files and raw PCM files as sound input.
#include <cstring>

#include "media/sound/sfile_source.h"
#include "util/byteorder.h"
#include "util/zltfile.h"

namespace {

constexpr uint32_t kChunk = 16384;

uint32_t fill(SFILE* s, uint8_t* dest, uint32_t capacity) { return ZLTFileGet(s->file, dest, capacity); }

void rewind(SFILE* s) { ZLTFileSetPos(s->file, s->data_start); }

void close(SFILE* s) {
  ZLTFileClose(s->file);
  s->file = nullptr;
}

const SFileSource kWave = {nullptr, fill, rewind, close, false};

// Walks the RIFF chunks of a "WAVE" file for a PCM "fmt " chunk and the "data" chunk; sets the source
// format, data start and byte count. False for anything else.
bool parse_wave(SFILE* s, ZLTFILE* f) {
  const uint64_t size = ZLTFileSize(f);
  uint8_t head[12];
  if (ZLTFileGet(f, head, 12) != 12 || std::memcmp(head, "RIFF", 4) != 0 || std::memcmp(head + 8, "WAVE", 4) != 0)
    return false;
  bool have_format = false;
  uint64_t pos = 12;
  while (pos + 8 <= size) {
    uint8_t chunk[8];
    ZLTFileSetPos(f, pos);
    if (ZLTFileGet(f, chunk, 8) != 8) return false;
    const uint32_t len = load_le32(chunk + 4);
    const uint64_t body = pos + 8;
    if (std::memcmp(chunk, "fmt ", 4) == 0) {
      uint8_t fmt[26];
      if (len < 16 || ZLTFileGet(f, fmt, len < 26 ? 16 : 26) != (len < 26 ? 16u : 26u)) return false;
      // PCM: tag 1, or the extensible tag naming PCM as its sub-format.
      uint32_t tag = load_le16(fmt);
      if (tag == 0xFFFE && len >= 40 && load_le16(fmt + 16) >= 22) tag = load_le16(fmt + 24);
      if (tag != 1) return false;
      if (!sfile_set_source_format(s, load_le32(fmt + 4), load_le16(fmt + 14), load_le16(fmt + 2))) return false;
      have_format = true;
    } else if (std::memcmp(chunk, "data", 4) == 0) {
      if (!have_format) return false;
      s->data_start = body;
      const uint64_t in_file = size - body;
      s->total_bytes = len < in_file ? len : in_file;
      return true;
    }
    pos = body + len + (len & 1);
  }
  return false;
}

}  // namespace

SFileTry sfile_try_wave(SFILE* s, const SFileRequest& req, SFileOpened* opened) {
  char name[SFILE_NAME_MAX + 1];
  if (!sfile_name_with_extension(name, req.name, ".wav")) return SFileTry::not_mine;
  ZLTFILE* f = ZLTFileOpen(0, name, ZLTFILE_READ);
  if (!f) return SFileTry::not_mine;
  bool ok;
  if (req.raw_format) {
    // Raw PCM: bit 2 reads 8-bit mono whatever bits 0 and 1 say.
    const uint32_t raw = req.raw_format;
    const bool mono8 = (raw & 4) != 0;
    ok = sfile_set_source_format(s, raw >> 3, mono8 || !(raw & 2) ? 8 : 16, mono8 || !(raw & 1) ? 1 : 2);
    // The offset is clipped to the last byte; an empty file is an empty sound.
    const uint64_t size = ZLTFileSize(f);
    s->data_start = size == 0 ? 0 : req.raw_offset < size ? req.raw_offset : size - 1;
    s->total_bytes = size - s->data_start;
  } else {
    ok = parse_wave(s, f);
  }
  if (!ok) {
    ZLTFileClose(f);
    return SFileTry::not_mine;
  }
  std::memcpy(s->name, name, sizeof name);
  sfile_set_kind(s, SFILE_KIND_WAVE);
  s->file = f;
  s->source = &kWave;
  s->chunk_size = kChunk;
  opened->frame_period_units = 0;
  return SFileTry::opened;
}
