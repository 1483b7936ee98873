// AVI output: frames copied into a bottom-up device-independent bitmap and written to the video stream
// (a codec's, when the user chose one), PCM sound paced three quarters of a second ahead of the frames
// in whole sample frames, every call into a stream under the crash guard. The file is written under a
// temporary name in the output's directory and takes the output's name at close.
#include <atomic>
#include <cstring>

#include "media/guard/guard.h"
#include "media/output/avi_streams.h"
#include "media/output/frame_copy.h"
#include "media/output/writers.h"
#include "platform/platform.h"
#include "util/byteorder.h"
#include "util/filenames.h"
#include "util/muldiv.h"
#include "util/utilmalloc.h"
#include "util/zltfile.h"

namespace {

const char* const kCreateError = "Error creating the output AVI file.";
const char* const kSoundError = "Error creating the output sound track.";
const char* const kWriteError = "Error writing frame...";
const char* const kCrashCreate =
    "Windows crashed while creating the output AVI file.\n\nThis means the Windows multimedia subsystem is broken "
    "somehow.\n\nThere isn't anything Zarn can do to work around this problem.";
const char* const kCrashCodec =
    "Windows crashed while creating the output AVI file.\n\nThis usually means that the codec you chose is broken "
    "somehow.\n\nThere isn't anything Zarn can do to work around this problem.";
const char* const kCrashFrame =
    "Windows crashed while compressing this frame of the AVI file.\n\nThis usually means that the codec you chose "
    "is broken somehow.\n\nZarn will skip this compressing this frame, but you might get a corrupted AVI file as a "
    "result.";
const char* const kCrashSound =
    "Windows crashed while submitting new audio to the AVI file.\n\nThis usually means that the Windows multimedia "
    "subsystem is broken somehow.\n\nZarn will skip this sound, but you might get a corrupted or out of synch AVI "
    "file as a result.";

constexpr uint32_t kHeaderSize = 40;
constexpr uint32_t kTableSize = 1024;
constexpr uint32_t kWaveFormatSize = 18;
constexpr int32_t kMaxSampleRate = 1000000;

// Set while the site has not warned yet in this process.
std::atomic<bool> g_warn_frame{true};
std::atomic<bool> g_warn_sound{true};

const OGAviSystem kDefaultSystem = {og_riff_create, og_system_choose};
std::atomic<const OGAviSystem*> g_system{nullptr};

}  // namespace

struct OGAviState {
  char temp_name[ZLTFILE_NAME_MAX + 1];
  OGAviFile* file;
  OGAviStream* video;  // where frames go: a codec's stream, or plain itself
  OGAviStream* plain;  // the uncompressed stream, kept for release
  OGAviStream* audio;
  uint8_t* frame;        // bitmap header, colour table (8-bit output), pixels
  uint32_t format_size;  // header and colour table
  uint32_t row_size;     // bytes per stored row
  uint8_t* top;          // the top row (rows are stored bottom-up)
  uint8_t* pixels;
  uint32_t image_size;
  bool format_set;       // the video stream holds the frame buffer's format
  bool codec_untried;    // video is a codec's stream that has not been given a format yet

  // Sound.
  uint64_t sound_expected;  // bytes still expected
  uint32_t sound_ahead;     // bytes allowed ahead of the frames
  uint64_t sound_written;   // bytes submitted
  uint32_t sound_position;  // samples stored
  uint32_t submissions;
  uint8_t wave_format[kWaveFormatSize];
  uint32_t sample_rate, block, initial_samples;
  bool sound_failed;        // the track could not be made: no more attempts
  uint8_t carry[4];         // bytes of a sample frame not yet complete
  uint32_t carried;
  uint8_t* joined;          // scratch joining the carry with the next submission
  uint32_t joined_size;
};

const OGAviSystem* og_avi_system() {
  const OGAviSystem* s = g_system.load();
  return s ? s : &kDefaultSystem;
}

void og_avi_set_system(const OGAviSystem* system) { g_system.store(system); }

void og_avi_rearm_warnings() {
  g_warn_frame.store(true);
  g_warn_sound.store(true);
}

namespace {

// A name for the file being written, in the output's directory, that no file has yet.
bool make_temp_name(const char* name, char* out) {
  char drive[UTIL_PATH_SIZE], directory[UTIL_PATH_SIZE], base[UTIL_PATH_SIZE], extension[UTIL_PATH_SIZE];
  util_split_path(name, drive, directory, base, extension, UTIL_PATH_SIZE);
  char where[2 * UTIL_PATH_SIZE];
  std::strcpy(where, drive);
  std::strcat(where, directory);
  if (std::strlen(where) + 13 > ZLTFILE_NAME_MAX + 1) return false;
  static std::atomic<uint32_t> counter{0};
  for (int attempt = 0; attempt < 64; ++attempt) {
    const uint32_t number = (counter.fetch_add(1) + 1) * 2654435761u ^ plat_clock()->tick_count();
    GetTempName(out, where, "~ZL", number);
    const PlatFile f = plat_file_open_read(out);
    if (f == PLAT_INVALID_FILE) return true;
    plat_file_close(f);
  }
  return false;
}

// Frees what the state holds apart from the streams and the file.
void free_state(OGFILE* o) {
  OGAviState* a = o->avi;
  if (!a) return;
  utilfree(a->frame);
  utilfree(a->joined);
  utilfree(a);
  o->avi = nullptr;
}

// Gives up a file being created. A stream a faulting codec may still point at is left alone.
void discard(OGFILE* o, bool keep_plain) {
  OGAviState* a = o->avi;
  if (!keep_plain) delete a->plain;
  delete a->file;  // removes the unfinished file
  free_state(o);
}

void build_header(OGFILE* o) {
  OGAviState* a = o->avi;
  uint8_t* h = a->frame;
  std::memset(h, 0, a->format_size);
  store_le32(h, kHeaderSize);
  store_le32(h + 4, static_cast<uint32_t>(o->width));
  store_le32(h + 8, static_cast<uint32_t>(o->height));
  store_le16(h + 12, 1);
  store_le16(h + 14, static_cast<uint32_t>(o->bits));
  store_le32(h + 16, 0);  // uncompressed
  store_le32(h + 20, a->image_size);
  store_le32(h + 32, o->bits == 8 ? 256 : 0);  // colours used
}

bool make_sound_track(OGFILE* o, int32_t rate, int32_t bits, int32_t channels) {
  OGAviState* a = o->avi;
  if (rate < 1 || rate > kMaxSampleRate || (bits != 8 && bits != 16) || (channels != 1 && channels != 2)) return false;
  a->sample_rate = static_cast<uint32_t>(rate);
  a->block = static_cast<uint32_t>(bits / 8 * channels);
  const uint32_t bytes_per_second = a->sample_rate * a->block;
  a->initial_samples = (a->sample_rate * 3 / 4 + 3) / 4 * 4;
  uint8_t* w = a->wave_format;
  store_le16(w, 1);  // PCM
  store_le16(w + 2, static_cast<uint32_t>(channels));
  store_le32(w + 4, a->sample_rate);
  store_le32(w + 8, bytes_per_second);
  store_le16(w + 12, a->block);
  store_le16(w + 14, static_cast<uint32_t>(bits));
  store_le16(w + 16, 0);
  OGAviStreamInfo info{};
  info.type = og_fourcc("auds");
  info.scale = a->block;
  info.rate = bytes_per_second;
  info.initial_frames = a->initial_samples;
  info.suggested_buffer = bytes_per_second;
  info.sample_size = a->block;
  bool made = false;
  const bool ran = guard_run([a, &info, &made] {
    a->audio = a->file->create_stream(info);
    made = a->audio && a->audio->set_format(0, a->wave_format, kWaveFormatSize);
  });
  if (!ran || !made) {
    if (ran) delete a->audio;
    a->audio = nullptr;
    return false;
  }
  a->sound_ahead = a->initial_samples * a->block;
  const uint64_t samples = mul_div_u64(uint64_t{o->frame_count} * static_cast<uint32_t>(o->rate_den), a->sample_rate,
                                       static_cast<uint32_t>(o->rate_num));
  a->sound_expected = samples * a->block;
  return true;
}

// The submission with the partial sample frame of the last one in front, in one piece; null when
// memory runs short.
const uint8_t* join_carry(OGAviState* a, const void* data, uint32_t bytes) {
  const uint32_t need = a->carried + bytes;
  if (need > a->joined_size) {
    uint8_t* bigger = static_cast<uint8_t*>(utilmalloc(need));
    if (!bigger) return nullptr;
    utilfree(a->joined);
    a->joined = bigger;
    a->joined_size = need;
  }
  std::memcpy(a->joined, a->carry, a->carried);
  if (bytes) std::memcpy(a->joined + a->carried, data, bytes);
  return a->joined;
}

}  // namespace

bool og_avi_create(OGFILE* o, void* parent, const char* name, uint32_t flags) {
  if (!og_copy_name(o->name, sizeof o->name, name)) {
    og_say(o, ZLT_MSG_ERROR, "The output file name is too long.");
    return false;
  }
  if (!og_may_write(o, name, flags)) return false;
  const uint64_t row = static_cast<uint64_t>(kit_pitch(o->width, o->bits));
  const uint64_t image = row * static_cast<uint64_t>(o->height);
  const uint32_t format = kHeaderSize + (o->bits == 8 ? kTableSize : 0);
  OGAviState* a = nullptr;
  if (image + format <= 0x7FFFFFFF) a = static_cast<OGAviState*>(utilmalloc(sizeof(OGAviState)));
  if (a) {
    std::memset(a, 0, sizeof *a);
    o->avi = a;
    a->frame = static_cast<uint8_t*>(utilmalloc(static_cast<uint32_t>(format + image)));
  }
  if (!a || !a->frame) {
    free_state(o);
    og_say(o, ZLT_MSG_ERROR, "Out of memory.");
    return false;
  }
  a->format_size = format;
  a->row_size = static_cast<uint32_t>(row);
  a->image_size = static_cast<uint32_t>(image);
  a->pixels = a->frame + format;
  a->top = a->pixels + (image - row);
  build_header(o);
  std::memset(a->pixels, 0, a->image_size);
  if (!make_temp_name(name, a->temp_name)) {
    og_say(o, ZLT_MSG_ERROR, kCreateError);
    free_state(o);
    return false;
  }

  const OGAviSystem* system = og_avi_system();
  OGAviStreamInfo info{};
  info.type = og_fourcc("vids");
  info.handler = og_fourcc("MSVC");
  info.scale = static_cast<uint32_t>(o->rate_den);
  info.rate = static_cast<uint32_t>(o->rate_num);
  info.suggested_buffer = a->image_size;
  info.width = o->width;
  info.height = o->height;
  bool made = false;
  const bool opened = guard_run([a, system, &info, &made] {
    a->file = system->create(a->temp_name);
    if (!a->file) return;
    a->plain = a->file->create_stream(info);
    made = a->plain && a->plain->set_format(0, a->frame, static_cast<int32_t>(a->format_size));
  });
  if (!opened || !made) {
    if (!opened) og_say(o, ZLT_MSG_ERROR, kCrashCreate);
    og_say(o, ZLT_MSG_ERROR, kCreateError);
    if (opened) {
      discard(o, false);
    } else {
      free_state(o);  // whatever the fault left is not touched again
    }
    return false;
  }

  int32_t accepted = 0;
  OGAviStream* video = nullptr;
  const bool chosen = guard_run([system, parent, a, &accepted, &video] {
    accepted = system->choose(parent, a->plain, &video);
  });
  if (!chosen || !accepted) {
    if (!chosen) og_say(o, ZLT_MSG_ERROR, kCrashCodec);
    og_say(o, ZLT_MSG_ERROR, kCreateError);
    discard(o, !chosen);
    return false;
  }
  a->video = video ? video : a->plain;
  // A codec gets the format with the first frame, whose colour table it compresses against (a codec
  // keeps the table it was first given); the plain stream already has it.
  a->codec_untried = a->video != a->plain;
  a->format_set = !a->codec_untried;
  o->avi_open = 1;
  og_copy_name(o->description, sizeof o->description, name);
  return true;
}

void og_avi_put(OGFILE* o, const void* pixels, const uint8_t*) {
  OGAviState* a = o->avi;
  og_copy_frame(pixels, o->true_colour ? 32 : 8, o->pitch, o->palette, a->top, -static_cast<ptrdiff_t>(a->row_size),
                o->bits, o->width, o->height);
  if (o->bits == 8) {
    uint8_t table[kTableSize];
    og_colour_table(o->palette, table);
    if (std::memcmp(table, a->frame + kHeaderSize, kTableSize) != 0) {
      std::memcpy(a->frame + kHeaderSize, table, kTableSize);
      a->format_set = false;
    }
  }
  const int32_t position = static_cast<int32_t>(o->frames);
  bool format_ok = false, written = false;
  int32_t bytes = 0;
  const bool ran = guard_run([a, position, &format_ok, &written, &bytes] {
    format_ok = a->format_set || a->video->set_format(position, a->frame, static_cast<int32_t>(a->format_size));
    if (!format_ok && a->codec_untried) {
      // A codec that does not take the frames' format leaves them uncompressed.
      delete a->video;
      a->video = a->plain;
      format_ok = a->plain->set_format(position, a->frame, static_cast<int32_t>(a->format_size));
    }
    a->codec_untried = false;
    if (format_ok) {
      written = a->video->write(position, 1, a->pixels, static_cast<int32_t>(a->image_size), OG_AVI_KEYFRAME, nullptr,
                                &bytes);
    }
  });
  if (!ran) {
    // The frame is lost; its place in time is kept.
    if (g_warn_frame.exchange(false)) og_say(o, ZLT_MSG_WARNING, kCrashFrame);
    og_say(o, ZLT_MSG_PROGRESS, kWriteError);
    o->error = 1;
    ++o->frames;
    return;
  }
  if (!format_ok) {
    o->error = 1;
    return;
  }
  a->format_set = true;
  ++o->frames;
  if (written) {
    o->total += static_cast<uint32_t>(bytes);
  } else {
    o->error = 1;
  }
}

uint32_t og_avi_sound_amount(OGFILE* o, int32_t samples_per_second, int32_t bits, int32_t channels) {
  OGAviState* a = o->avi;
  if (!a->audio) {
    if (a->sound_failed) return 0;
    if (!make_sound_track(o, samples_per_second, bits, channels)) {
      a->sound_failed = true;
      og_say(o, ZLT_MSG_ERROR, kSoundError);
      return 0;
    }
  }
  // Whole sample frames: the sound of the frames submitted so far, and the lead.
  const uint64_t target = mul_div_u64(uint64_t{a->sample_rate} * a->submissions, static_cast<uint32_t>(o->rate_den),
                                      static_cast<uint32_t>(o->rate_num));
  const uint64_t due = (target + a->initial_samples) * a->block;
  uint64_t amount = due > a->sound_written ? due - a->sound_written : 0;
  if (amount > a->sound_expected) amount = a->sound_expected;
  amount -= amount % a->block;
  return amount > 0xFFFFFFFFu ? 0xFFFFFFFFu - 0xFFFFFFFFu % a->block : static_cast<uint32_t>(amount);
}

int32_t og_avi_sound(OGFILE* o, const void* data, uint32_t bytes) {
  OGAviState* a = o->avi;
  if (!a->audio) return 0;
  const uint8_t* source = static_cast<const uint8_t*>(data);
  uint32_t have = bytes;
  if (a->carried) {
    source = join_carry(a, data, bytes);
    if (!source) {
      o->error = 1;
      return 0;
    }
    have += a->carried;
  }
  const uint32_t whole = have - have % a->block;
  const int32_t samples = static_cast<int32_t>(whole / a->block);
  int32_t stored = 0, stored_samples = 0;
  if (samples) {
    const int32_t position = static_cast<int32_t>(a->sound_position);
    bool ok = false;
    const bool ran = guard_run([a, position, samples, source, whole, &ok, &stored, &stored_samples] {
      ok = a->audio->set_format(position, a->wave_format, kWaveFormatSize) &&
           a->audio->write(position, samples, source, static_cast<int32_t>(whole), OG_AVI_KEYFRAME, &stored_samples,
                           &stored);
    });
    if (!ran) {
      if (g_warn_sound.exchange(false)) og_say(o, ZLT_MSG_WARNING, kCrashSound);
      og_say(o, ZLT_MSG_PROGRESS, kWriteError);
      stored = stored_samples = 0;
      o->error = 1;
    } else if (!ok) {
      stored = stored_samples = 0;
      o->error = 1;
    }
  }
  a->carried = have - whole;
  if (a->carried) std::memmove(a->carry, source + whole, a->carried);
  o->total += static_cast<uint32_t>(stored);
  a->sound_position += static_cast<uint32_t>(stored_samples);
  a->sound_written += bytes;
  ++a->submissions;
  a->sound_expected -= a->sound_expected < bytes ? a->sound_expected : bytes;
  return stored;
}

uint64_t og_avi_close(OGFILE* o) {
  OGAviState* a = o->avi;
  // A stream of a codec that faulted on release may still point at the plain stream: that one is kept.
  bool plain_free = true;
  if (a->video && a->video != a->plain) plain_free = guard_run([a] { delete a->video; });
  if (plain_free) guard_run([a] { delete a->plain; });
  if (a->audio) guard_run([a] { delete a->audio; });
  bool finished = false;
  guard_run([a, &finished] {
    finished = a->file->finish();
    delete a->file;
  });
  uint64_t size = 0;
  // The old file goes only now that the new one is complete.
  if (finished && ZLTFileErase(o->name) != 2 && ZLTFileRename(o->name, a->temp_name) == 0) {
    size = zltfilesize(o->name);
  } else {
    ZLTFileErase(a->temp_name);
    o->error = 1;
  }
  o->avi_open = 0;
  free_state(o);
  return size;
}
