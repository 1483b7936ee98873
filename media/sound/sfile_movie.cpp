// The sound tracks of Vexilor and Zarn movies as sound input, by name or embedded in a program.
#include <cstdio>
#include <cstring>

#include "media/input/exe_resource.h"
#include "media/sound/sfile_source.h"
#include "runtime/movie.h"
#include "runtime/vexil.h"
#include "util/muldiv.h"
#include "zarn/zarn.h"

namespace {

// Largest chunk of decoded sound taken from one frame; a damaged chunk claiming more is skipped.
constexpr uint32_t kMaxFrameSound = 64u << 20;


// Rounds down to a whole number of blocks, e.g. floor_to(10, 4) = 8; block must be nonzero.
uint64_t floor_to(uint64_t v, uint32_t block) { return v - v % block; }

// Drops what remains of the decoded start of the cut from the got bytes at dest; returns what is left.
uint32_t drop_skip(SFILE* s, uint8_t* dest, uint32_t got) {
  // Example: with skip 3000 and chunks of 2048 bytes, the first chunk is dropped whole (returns 0,
  // skip 952); the second loses its first 952 bytes, and the remaining 1096 are moved to dest.
  if (s->skip == 0) return got;
  const uint32_t d = s->skip < got ? uint32_t(s->skip) : got;
  std::memmove(dest, dest + d, got - d);
  s->skip -= d;
  return got - d;
}

// ---- Vexilor ----

VexilMovie* open_vexil(SFILE* s) {
  // An embedded movie is opened from the program's handle, which is first placed at the movie's
  // offset; a failed seek gives null, after which need and fill deliver nothing.
  if (s->exe_file == PLAT_INVALID_FILE) return VexilOpen(s->name, 0, 0xFFFFFFFFu);
  if (plat_file_seek(s->exe_file, int64_t(s->data_start), PLAT_SEEK_SET) != int64_t(s->data_start)) return nullptr;
  return VexilOpen(reinterpret_cast<const void*>(s->exe_file), VEXIL_FROM_HANDLE, 0xFFFFFFFFu);
}

// The capacity the next frame with sound needs; frames without sound (or with a damaged chunk) are
// passed over. 0 when the frames are done.
uint32_t vexil_need(SFILE* s) {
  // Frames reporting no sound, or more than kMaxFrameSound, are advanced past and counted as done,
  // so fill only meets frames whose chunk fits the capacity returned here; refill grows the buffer
  // to that capacity before calling fill.
  while (s->vexil && s->frames_done < s->frame_total) {
    const uint32_t need = VexilSoundChunkCapacity(s->vexil, s->track_bit);
    if (need > 0 && need <= kMaxFrameSound) return need;
    VexilAdvanceFrame(s->vexil);
    ++s->frames_done;
  }
  return 0;
}

uint32_t vexil_fill(SFILE* s, uint8_t* dest, uint32_t capacity) {
  // One call takes exactly one frame: it decodes that frame's chunk and then advances, so
  // frames_done always counts the frames consumed.
  if (!s->vexil || s->frames_done >= s->frame_total) return 0;
  const uint32_t got = VexilDecodeSoundChunkInto(s->vexil, s->track_bit, dest, capacity);
  VexilAdvanceFrame(s->vexil);
  ++s->frames_done;
  return drop_skip(s, dest, got);
}

void vexil_rewind(SFILE* s) {
  // Nothing to undo before the first frame; otherwise the movie is reopened from its start by name
  // or from the program's handle.
  if (s->frames_done == 0) return;
  VexilClose(s->vexil);
  s->vexil = open_vexil(s);
  s->frames_done = 0;
}

void vexil_close(SFILE* s) {
  VexilClose(s->vexil);
  s->vexil = nullptr;
}

const SFileSource kVexil = {vexil_need, vexil_fill, vexil_rewind, vexil_close, true};

// ---- Zarn ----

uint32_t zarn_need(SFILE* s) { return s->zarn && s->frames_done < s->frame_total ? s->chunk_size : 0; }

uint32_t zarn_fill(SFILE* s, uint8_t* dest, uint32_t capacity) {
  if (!s->zarn || s->frames_done >= s->frame_total) return 0;
  uint32_t got = ZarnSoundDecode(s->zarn, dest, capacity);
  // A decode reporting more than the capacity is counted as capacity bytes.
  if (got > capacity) got = capacity;
  ZarnAdvance(s->zarn);
  ++s->frames_done;
  return drop_skip(s, dest, got);
}

// Unlike Vexilor, the movie is moved back to its first frame in place instead of being reopened.
void zarn_rewind(SFILE* s) {
  if (s->frames_done == 0) return;
  ZarnGotoFirstFrame(s->zarn);
  s->frames_done = 0;
}

void zarn_close(SFILE* s) {
  ZarnClose(s->zarn);
  s->zarn = nullptr;
}

const SFileSource kZarn = {zarn_need, zarn_fill, zarn_rewind, zarn_close, true};

}  // namespace

SFileTry sfile_setup_vexil(SFILE* s, VexilMovie* m, const SFileRequest& req, SFileOpened* opened) {
  sfile_set_kind(s, SFILE_KIND_VEXIL);
  s->vexil = m;
  s->source = &kVexil;
  int k = -1;
  // Track 0 picks the first of the seven slots with a nonzero format; any other track is clamped
  // to 7 and made 0-based, so track 9 gives slot 6.
  if (req.track == 0) {
    for (int i = 0; i < 7 && k < 0; ++i)
      if (m->track_format[i]) k = i;
    if (k < 0) {
      sfile_message(s, "No sound found in the Vexilor file.", ZLT_MSG_ERROR);
      return SFileTry::failed;
    }
  } else {
    k = int(req.track > 7 ? 7 : req.track) - 1;
  }
  const uint32_t d = m->track_format[k];
  // Transform-coded tracks decode to 16-bit samples whatever bit 29 says.
  const uint32_t bits =
      (d & (VEXIL_TRACK_SIXTEEN | VEXIL_TRACK_TRANSFORM_COSINE | VEXIL_TRACK_TRANSFORM_FOURIER)) ? 16 : 8;
  // A zero format word means the chosen track has no sound.
  if (!d || !sfile_set_source_format(s, d & VEXIL_TRACK_RATE_MASK, bits, (d & VEXIL_TRACK_STEREO) ? 2 : 1)) {
    sfile_message(s, req.track == 0 ? "No sound found in the Vexilor file." : "No sound found in the specified Vexilor track.",
                  ZLT_MSG_ERROR);
    return SFileTry::failed;
  }
  s->track_bit = VEXIL_TRACK0 << k;
  s->frame_total = m->frame_count;
  // The sound of every frame, raw or compressed: frames x period x bytes per second.
  const uint64_t period = m->frame_period < 0 ? uint64_t(-int64_t(m->frame_period)) : uint64_t(m->frame_period) * 100;
  s->total_bytes = floor_to(mul_div_u64(uint64_t(m->frame_count) * sfile_source_bps(s), period, 100000), s->src_block);
  const uint64_t two_seconds = 2 * sfile_source_bps(s);
  // Two seconds of source bytes, at most kMaxFrameSound; refill makes its first buffer this size.
  s->chunk_size = two_seconds < kMaxFrameSound ? uint32_t(two_seconds) : kMaxFrameSound;
  opened->frame_period_units = period;
  return SFileTry::opened;
}

SFileTry sfile_setup_zarn(SFILE* s, ZarnMovie* z, const SFileRequest& req, SFileOpened* opened) {
  sfile_set_kind(s, SFILE_KIND_ZARN);
  s->zarn = z;
  s->source = &kZarn;
  ZarnInfo info;
  ZarnGetInfo(z, &info);
  ZarnSoundInfo sound;
  bool found = false;
  if (req.track == 0) {
    for (uint32_t i = 0; i < info.track_count && !found; ++i)
      if (ZarnSoundOpen(z, i, &sound)) found = true, s->zarn_track = i;
  } else if (ZarnSoundOpen(z, req.track - 1, &sound)) {
    found = true;
    s->zarn_track = req.track - 1;
  }
  // A chunk size of 0 is refused, since zarn_need would then report the end at once.
  if (!found || !sfile_set_source_format(s, sound.rate, sound.bits, sound.channels) || sound.chunk_size == 0) {
    sfile_message(s, "No sound found in the Zarn file.", ZLT_MSG_ERROR);
    return SFileTry::failed;
  }
  s->frame_total = info.frame_count;
  s->chunk_size = sound.chunk_size < kMaxFrameSound ? sound.chunk_size : kMaxFrameSound;
  // Example: rate_num 15 and rate_den 1 give a period of 6666; rate_num 0 gives period 0 and so no
  // bytes.
  const uint64_t period = info.rate_num ? uint64_t(100000) * info.rate_den / info.rate_num : 0;
  s->total_bytes = floor_to(mul_div_u64(uint64_t(info.frame_count) * sfile_source_bps(s), period, 100000), s->src_block);
  opened->frame_period_units = period;
  return SFileTry::opened;
}

SFileTry sfile_try_vexil(SFILE* s, const SFileRequest& req, SFileOpened* opened) {
  // The name, with ".vxl" added when it has no extension, goes into s->name; a name that cannot be
  // made or a file that does not open lets the next reader try.
  if (!sfile_name_with_extension(s->name, req.name, ".vxl")) return SFileTry::not_mine;
  VexilMovie* m = VexilOpen(s->name, 0, 0xFFFFFFFFu);
  if (!m) return SFileTry::not_mine;
  return sfile_setup_vexil(s, m, req, opened);
}

SFileTry sfile_try_zarn(SFILE* s, const SFileRequest& req, SFileOpened* opened) {
  if (!sfile_name_with_extension(s->name, req.name, ".zrn")) return SFileTry::not_mine;
  ZarnMovie* z = ZarnOpen(s->name);
  if (!z) return SFileTry::not_mine;
  return sfile_setup_zarn(s, z, req, opened);
}

SFileTry sfile_try_program(SFILE* s, const SFileRequest& req, SFileOpened* opened) {
  if (!exe_is_program_name(req.name) || std::strlen(req.name) > SFILE_NAME_MAX) return SFileTry::not_mine;
  uint64_t offset = 0;
  PlatFile f = exe_open_movie(req.name, &offset);
  if (f == PLAT_INVALID_FILE) return SFileTry::not_mine;
  std::snprintf(s->name, sizeof s->name, "%s", req.name);
  s->exe_file = f;
  s->data_start = offset;
  if (VexilMovie* m = VexilOpen(reinterpret_cast<const void*>(f), VEXIL_FROM_HANDLE, 0xFFFFFFFFu))
    return sfile_setup_vexil(s, m, req, opened);
  // The handle is put back at the movie's offset so the Zarn attempt starts there whatever the
  // Vexilor attempt read.
  if (plat_file_seek(f, int64_t(offset), PLAT_SEEK_SET) == int64_t(offset)) {
    if (ZarnMovie* z = ZarnOpenFromHandle(f)) return sfile_setup_zarn(s, z, req, opened);
  }
  // Neither movie kind opened: the handle is closed here and exe_file cleared so nothing later
  // uses it.
  plat_file_close(f);
  s->exe_file = PLAT_INVALID_FILE;
  return SFileTry::not_mine;
}
