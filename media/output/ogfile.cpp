// The OGFile family's entry points: the output type from the name's extension, the checks of the
// arguments, the handle record, and the dispatch to the flic, still-series and AVI writers.
#include "media/output/ogfile.h"

#include <cstring>

#include "media/output/writers.h"
#include "util/filenames.h"
#include "util/utilmalloc.h"

namespace {

constexpr int32_t kMaxSide = 32768;
constexpr int32_t kUnsupported = -1;

struct TypeOfExtension {
  const char* extension;  // upper case
  int32_t type;
};

const TypeOfExtension kTypes[] = {
    {".FLC", OGFILE_FLIC}, {".BMP", OGFILE_BMP}, {".JPG", OGFILE_JPG}, {".TGA", OGFILE_TGA}, {".TIF", OGFILE_TIF},
    {".PCX", OGFILE_PCX},  {".GIF", OGFILE_GIF}, {".PNG", OGFILE_PNG}, {".AVI", OGFILE_AVI},
};

// Only a to z of text are upper-cased, and it matches only when both strings end together, so
// ".flc" matches ".FLC" but ".FLCX" does not.
bool equal_upper(const char* text, const char* upper) {
  for (; *text && *upper; ++text, ++upper) {
    const char c = (*text >= 'a' && *text <= 'z') ? static_cast<char>(*text - 'a' + 'A') : *text;
    if (c != *upper) return false;
  }
  return *text == *upper;
}

// The output type for a name and the frames' depth, or kUnsupported.
int32_t output_type(const char* name, bool true_colour) {
  const char* extension = HasExtension(name);
  int32_t type = kUnsupported;
  // A name without an extension is written as a flic.
  if (!extension) {
    type = OGFILE_FLIC;
  } else {
    // The entries are distinct, so at most one matches; an unlisted extension keeps kUnsupported.
    for (const TypeOfExtension& t : kTypes) {
      if (equal_upper(extension, t.extension)) type = t.type;
    }
  }
  // kUnsupported is none of these types, so it passes through unchanged.
  const bool eight_bit_only = type == OGFILE_FLIC || type == OGFILE_PCX || type == OGFILE_GIF;
  return (eight_bit_only && true_colour) ? kUnsupported : type;
}

// Codes 1 to 15 count as a series, though only 1 to 7 come from kTypes.
bool is_series(int32_t type) { return type >= OGFILE_BMP && type <= 15; }

// What a create of this type says when the frames' size or rate cannot be written.
const char* refusal_of(int32_t type) {
  if (type == OGFILE_FLIC) return "Error creating the output flic.";
  if (type == OGFILE_AVI) return "Error creating the output AVI file.";
  return "Unsupported output file type or color depth.";
}

}  // namespace

// Returns the callback's answer, or 0 when there is no record or no callback.
uint8_t og_say(const OGFILE* o, int32_t kind, const char* text) {
  return (o && o->callback) ? o->callback(text, kind) : 0;
}

// A source that fills the buffer without room for the terminator is refused and dest is left
// untouched; 127 characters fit in 128 bytes, 128 do not.
bool og_copy_name(char* dest, size_t size, const char* src) {
  const size_t n = std::strlen(src);
  if (n >= size) return false;
  std::memcpy(dest, src, n + 1);
  return true;
}

extern "C" {

OGFILE* VEXIL_API OGFileCreate(void* parent, const char* name, uint32_t frame_count, int32_t rate_num,
                               int32_t rate_den, int32_t width, int32_t height, int32_t pitch,
                               ZLTMessageFn callback, uint32_t flags, uint32_t palette_bits) {
  if (!name || !*name) return nullptr;
  OGFILE probe{};  // carries the callback for the messages sent before the record exists
  probe.callback = callback;
  // Any of the low three bits set means 8-bit frames with a palette; 0x08, for example, counts as
  // true colour.
  const bool true_colour = (palette_bits & 7) == 0;
  const int32_t type = output_type(name, true_colour);
  if (type == kUnsupported) {
    // OGFILE_QUIET silences only this message; the size and rate refusals below are always sent.
    if (!(flags & OGFILE_QUIET)) og_say(&probe, ZLT_MSG_ERROR, "Unsupported output file type or color depth.");
    return nullptr;
  }
  const bool timed = type == OGFILE_FLIC || type == OGFILE_AVI;
  // The rate is checked only for flic and AVI; a still series ignores it.
  if (width < 1 || height < 1 || width > kMaxSide || height > kMaxSide || pitch < width ||
      (timed && (rate_num < 1 || rate_den < 1))) {
    og_say(&probe, ZLT_MSG_ERROR, refusal_of(type));
    return nullptr;
  }
  OGFILE* o = static_cast<OGFILE*>(utilmalloc(sizeof(OGFILE)));
  if (!o) {
    og_say(&probe, ZLT_MSG_ERROR, "Out of memory.");
    return nullptr;
  }
  // Zeroing leaves every pointer null and first_name empty before a writer's create runs.
  std::memset(o, 0, sizeof *o);
  o->true_colour = true_colour ? 1 : 0;
  o->width = width;
  o->height = height;
  o->frame_count = frame_count;
  o->rate_num = rate_num;
  o->rate_den = rate_den;
  o->pitch = pitch;
  o->type = type;
  // TGA always gets 24 bits, so its 8-bit frames go through indices_to24; other 8-bit frames stay
  // 8 bits.
  o->bits = (true_colour || type == OGFILE_TGA) ? 24 : 8;
  o->callback = callback;
  // No series number until og_series_pattern places one.
  o->number_at = -1;
  bool made = false;
  if (type == OGFILE_FLIC) {
    made = og_flic_create(o, name, flags);
  } else if (type == OGFILE_AVI) {
    made = og_avi_create(o, parent, name, flags);
  } else if (is_series(type)) {
    made = og_series_create(o, name, flags);
  }
  // Each writer has already sent its own message, so the record is only freed here.
  if (!made) {
    utilfree(o);
    return nullptr;
  }
  return o;
}

void VEXIL_API OGFilePut(OGFILE* o, const void* pixels, const uint8_t* palette) {
  if (!o || !pixels) return;
  // The palette is stored before dispatch because the series writer reads o->palette; a null
  // palette keeps the last one given.
  if (palette) std::memcpy(o->palette, palette, sizeof o->palette);
  if (o->type == OGFILE_FLIC) {
    og_flic_put(o, pixels, palette);
  } else if (o->type == OGFILE_AVI) {
    og_avi_put(o, pixels, palette);
  } else {
    og_series_put(o, pixels, palette);
  }
}

uint32_t VEXIL_API OGFilePutSoundAmount(OGFILE* o, int32_t samples_per_second, int32_t bits, int32_t channels) {
  if (!o || o->type != OGFILE_AVI) return 0;
  return og_avi_sound_amount(o, samples_per_second, bits, channels);
}

int32_t VEXIL_API OGFilePutSound(OGFILE* o, const void* data, uint32_t bytes) {
  // Null data is refused only with a nonzero byte count; null with 0 bytes reaches the AVI writer.
  if (!o || o->type != OGFILE_AVI || (!data && bytes)) return 0;
  return og_avi_sound(o, data, bytes);
}

uint64_t VEXIL_API OGFileClose(OGFILE* o) {
  if (!o) return 0;
  uint64_t size = 0;
  if (o->type == OGFILE_FLIC) {
    size = og_flic_close(o);
  } else if (o->type == OGFILE_AVI) {
    size = og_avi_close(o);
  } else {
    size = og_series_close(o);
  }
  // The record is zeroed before it is freed, so its fields are cleared while the memory is still
  // owned.
  std::memset(o, 0, sizeof *o);
  utilfree(o);
  return size;
}

}  // extern "C"
