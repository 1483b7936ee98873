// Plays arbitrary bytes as a movie through every runtime entry a player or the library uses, on a fake
// sound device; shared by the fuzz targets and the replay of their findings.
#include "fuzz/harness/play_harness.h"

#include <vector>

#include "platform/byteorder.h"
#include "platform/platform.h"
#include "runtime/movie.h"
#include "runtime/sound_driver.h"
#include "runtime/vexil.h"

namespace {

// ---- A fake sound device: each service takes up to a block of every open track's ring ----

constexpr uint32_t kTakePerService = 3000;  // not a multiple of 4: takes end inside sample frames too
constexpr int kMaxTracks = 7;
VexilTrack* g_tracks[kMaxTracks];
bool g_refuse_resume = false;

// Bytes the device has "played" of a track since it last started, kept in the driver's scratch words.
uintptr_t& heard(VexilTrack* t) { return t->driver_scratch[0]; }

void fake_service() {
  for (VexilTrack* t : g_tracks) {
    if (!t) continue;
    uint32_t n = vexil_track_queued(t);
    if (n == 0) {
      t->restart = 1;
      continue;
    }
    if (n > kTakePerService) n = kTakePerService;
    const uint32_t offset = static_cast<uint32_t>(t->play_pos - t->ring_base);
    t->play_pos = t->ring_base + (offset + n) % t->pcm_size;
    vexil_track_queue_take(t, n);
    heard(t) += n;
  }
}

int32_t fake_open(VexilTrack* t, uint32_t) {
  for (VexilTrack*& slot : g_tracks) {
    if (slot) continue;
    slot = t;
    heard(t) = 0;
    return 1;
  }
  return 0;
}

void fake_close(VexilTrack* t) {
  for (VexilTrack*& slot : g_tracks)
    if (slot == t) slot = nullptr;
}

uint32_t fake_played(VexilTrack* t) {
  fake_service();
  return static_cast<uint32_t>(heard(t));
}

void fake_rewind(VexilTrack* t) { heard(t) = 0; }
void fake_pause(VexilTrack*) {}
int32_t fake_resume(VexilTrack*) { return g_refuse_resume ? 0 : 1; }
void fake_volume_pan(VexilTrack*, int32_t, int32_t) {}

const VexilSoundDriver kFakeDriver = {fake_service, fake_open,  fake_close,  fake_played,
                                      fake_rewind,  fake_pause, fake_resume, fake_volume_pan};

// Installs the fake device for one run and puts the process's table back afterwards.
class FakeSound {
 public:
  FakeSound() : saved_(vexil_sound_driver) {
    for (VexilTrack*& t : g_tracks) t = nullptr;
    g_refuse_resume = false;
    vexil_sound_driver = kFakeDriver;
  }
  ~FakeSound() { vexil_sound_driver = saved_; }

 private:
  VexilSoundDriver saved_;
};

bool write_scratch(const char* path, const uint8_t* data, size_t size) {
  PlatFile f = plat_file_create(path);
  if (f == PLAT_INVALID_FILE) return false;
  const bool ok = size == 0 || plat_file_write(f, data, static_cast<uint32_t>(size)) == size;
  plat_file_close(f);
  return ok;
}

// Decodes the current frame's chunk of track k into memory, through both entries: the checked one into
// a small fixed buffer, and the trusted one into a buffer of the size the chunk states plus a block
// when that size is modest.
void decode_sound(VexilMovie* m, int k, std::vector<uint8_t>* buffer) {
  const uint32_t bit = VEXIL_TRACK0 << k;
  uint8_t small[4096];
  VexilDecodeSoundChunkInto(m, bit, small, sizeof small);
  const uint8_t* chunk = m->sound_chunk[k];
  if (!chunk) return;
  const uint32_t len = load_le32(chunk);
  uint64_t need = len - 4;
  if (m->track_format[k] & VEXIL_TRACK_COMPRESSED) need = len >= 8 ? load_le32(chunk + 4) : 0;
  if (need == 0xFFFFFFFFu) need = 0;
  need += 65536;  // one transform block at most
  if (need > (1u << 20)) return;
  buffer->assign(static_cast<size_t>(need), 0);
  VexilDecodeSoundChunk(m, bit, buffer->data());
}

}  // namespace

void fuzz_play(const uint8_t* data, size_t size, FuzzSource source, const char* scratch_path) {
  if (size < 1 || size > (1u << 24)) return;
  const uint8_t pick = data[size - 1];
  const uint8_t pick2 = size > 1 ? data[size - 2] : 0;
  FakeSound sound;
  static const uint32_t kScaling[] = {0, VEXIL_Y_NONE, VEXIL_Y_DOUBLE, VEXIL_Y_INTERLACE};
  uint32_t flags = kScaling[pick & 3];
  const bool with_sound = (pick2 & 1) != 0;
  const bool with_matching = (pick2 & 2) != 0;
  if (with_sound) flags |= VEXIL_ALL_TRACKS;
  if (pick2 & 4) flags |= VEXIL_NO_SKIP;
  VexilMovie* m = nullptr;
  if (source == FUZZ_FROM_MEMORY) {
    m = VexilOpenMemory(data, static_cast<uint32_t>(size), flags, 0xFFFFFFFFu);
  } else {
    if (!write_scratch(scratch_path, data, size)) return;
    if (pick2 & 8) flags |= VEXIL_FILL_BUFFER;
    // The smallest ring, so that the ring path and its wrap are taken for all but tiny inputs.
    m = VexilOpen(scratch_path, flags, (pick2 & 16) ? 0 : 0xFFFFFFFFu);
  }
  if (!m) {
    if (source == FUZZ_FROM_FILE) plat_file_delete(scratch_path);
    return;
  }
  const uint64_t pixels = static_cast<uint64_t>(m->width) * m->height;
  if (pixels <= (1u << 20)) {
    static const uint32_t kModes[] = {VEXIL_OUTPUT_8BIT, VEXIL_OUTPUT_8BIT | VEXIL_OUTPUT_BOTTOM_UP,
                                      VEXIL_OUTPUT_565, VEXIL_OUTPUT_555 | VEXIL_OUTPUT_BOTTOM_UP};
    const uint32_t mode = kModes[(pick >> 2) & 3];
    const uint32_t bpp = (mode & VEXIL_OUTPUT_FORMAT_MASK) ? 2 : 1;
    const int32_t left = (pick >> 4) & 3, top = (pick >> 6) & 3;
    const int32_t pitch = static_cast<int32_t>((m->width + left + 3) * bpp);
    const int32_t rows = static_cast<int32_t>(m->height) + top + 1;
    std::vector<uint8_t> buffer(static_cast<size_t>(pitch) * rows);
    std::vector<uint8_t> sound_buffer;
    // A caller palette from the input's first bytes: up to 256 entries in one of the layouts.
    const uint32_t layout = (pick2 >> 5) & 7;
    const uint32_t entry = (layout & VEXIL_MATCH_4BYTE ? 4 : 3) * (layout & VEXIL_MATCH_WORDS ? 2 : 1);
    const uint32_t count = static_cast<uint32_t>(size / entry < 300 ? size / entry : 300);
    if (VexilSetOutputBuffer(m, left, top, pitch, rows, buffer.data(), mode)) {
      const uint32_t steps = m->frame_count + (m->flags & 1) + 3;
      for (uint32_t i = 0; i < steps && i < 200; ++i) {
        if (with_matching && (i == 0 || m->palette_changed))
          VexilMatchPalette(m, data, count > 0 ? count - i % 2 : 0, layout, (pick2 & 0x80) ? i % 256 : 1000);
        VexilDecodeFrame(m);
        for (int r = 0; r < 64 && VexilNextChangedRect(m, static_cast<int32_t>(i % 3)); ++r) {
        }
        if (with_sound)
          for (int k = 0; k < 7; ++k) decode_sound(m, k, &sound_buffer);
        VexilFrameDamage(m);
        if (with_sound && i % 7 == 3) {
          VexilSetSoundRunning(m, 0);
          g_refuse_resume = i % 14 == 3;
          VexilSetSoundRunning(m, i % 2 ? 1 : -1);
        }
        VexilAdvanceFrame(m);
        for (int w = 0; w < 3 && VexilShouldWait(m); ++w) {
        }
      }
    }
  }
  VexilStatistics stats;
  VexilGetStatistics(m, &stats);
  VexilClose(m);
  if (source == FUZZ_FROM_FILE) plat_file_delete(scratch_path);
}
