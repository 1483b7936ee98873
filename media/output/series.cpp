// Still-image series: each frame a file of its own through the imaging kit, named by the caller's name
// with the frame's number before the extension. The numbers are formatted here, never through a
// printf pattern, so any character of the caller's name is taken as it is.
#include <cstdio>
#include <cstring>

#include "media/output/frame_copy.h"
#include "media/output/writers.h"
#include "platform/platform.h"
#include "util/filenames.h"
#include "util/zltfile.h"

namespace {

// Digits of the series numbers for a frame count: 0 (no number) for 1 or less.
int32_t digits_for(uint32_t frame_count) {
  if (frame_count <= 1) return 0;
  int32_t digits = 1;
  for (uint32_t limit = 10; digits < OGFILE_MAX_DIGITS && frame_count >= limit; limit *= 10) ++digits;
  return digits;
}

// n in decimal with at least digits digits (leading zeros) into out (11 bytes); returns its length.
size_t format_number(uint32_t n, int32_t digits, char* out) {
  char reversed[10];
  size_t length = 0;
  do {
    reversed[length++] = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n);
  while (length < static_cast<size_t>(digits)) reversed[length++] = '0';
  for (size_t i = 0; i < length; ++i) out[i] = reversed[length - 1 - i];
  out[length] = '\0';
  return length;
}

int32_t write_picture(const OGFILE* o, const char* name) {
  switch (o->type) {
    case OGFILE_BMP: return savebmp(name, &o->image, 0);
    case OGFILE_JPG: return savejpg(name, &o->image, static_cast<int32_t>(o->jpeg_quality));
    case OGFILE_TGA: return savetga(name, &o->image, 1);
    case OGFILE_TIF: return savetif(name, &o->image, 1);
    case OGFILE_PCX: return savepcx(name, &o->image);
    case OGFILE_GIF: return savegif(name, &o->image);
    case OGFILE_PNG: return savepng(name, &o->image, 0);
    default: return KIT_UNSUPPORTED;
  }
}

// The description after a file was written: its name, or "first to this" from the second file on.
void describe(OGFILE* o, const char* name) {
  char piece[OGFILE_NAME_SIZE], drive[OGFILE_NAME_SIZE], directory[OGFILE_NAME_SIZE], extension[OGFILE_NAME_SIZE];
  util_split_path(name, drive, directory, piece, extension, sizeof piece);
  const size_t base = std::strlen(piece);
  std::snprintf(piece + base, sizeof piece - base, "%s", extension);
  if (!o->first_name[0]) {
    og_copy_name(o->first_name, sizeof o->first_name, piece);
    og_copy_name(o->description, sizeof o->description, piece);
  } else {
    std::snprintf(o->description, sizeof o->description, "%s to %s", o->first_name, piece);
  }
}

}  // namespace

bool og_series_pattern(OGFILE* o, const char* name, const char* extension) {
  const size_t base = static_cast<size_t>(extension - name);
  const size_t tail = std::strlen(extension);
  o->digits = digits_for(o->frame_count);
  char format[8] = "";
  if (o->digits) std::snprintf(format, sizeof format, "%%0%di", static_cast<int>(o->digits));
  const size_t format_length = std::strlen(format);
  if (base + format_length + tail >= sizeof o->name) return false;
  std::memcpy(o->name, name, base);
  std::memcpy(o->name + base, format, format_length);
  std::memcpy(o->name + base + format_length, extension, tail + 1);
  o->number_at = o->digits ? static_cast<int32_t>(base) : -1;
  o->number_length = static_cast<int32_t>(format_length);
  // The last file the caller announced must fit too.
  char last[OGFILE_NAME_SIZE];
  return og_series_name(o, o->frame_count > 1 ? o->frame_count - 1 : 0, last);
}

bool og_series_name(const OGFILE* o, uint32_t n, char* out) {
  if (o->number_at < 0) return n == 0 && og_copy_name(out, OGFILE_NAME_SIZE, o->name);
  char number[11];
  const size_t digits = format_number(n, o->digits, number);
  const size_t head = static_cast<size_t>(o->number_at);
  const char* tail = o->name + head + o->number_length;
  const size_t tail_length = std::strlen(tail);
  if (head + digits + tail_length >= OGFILE_NAME_SIZE) return false;
  std::memcpy(out, o->name, head);
  std::memcpy(out + head, number, digits);
  std::memcpy(out + head + digits, tail, tail_length + 1);
  return true;
}

bool og_series_create(OGFILE* o, const char* name, uint32_t flags) {
  if (o->type == OGFILE_JPG) {
    const int level = plat_profile_int("ZLT Video Tools", "JPEGLevel", 100);
    o->jpeg_quality = static_cast<uint32_t>(level < 1 ? 1 : level > 100 ? 100 : level);
  }
  char first[OGFILE_NAME_SIZE];
  if (!og_series_pattern(o, name, HasExtension(name)) || !og_series_name(o, 0, first)) {
    og_say(o, ZLT_MSG_ERROR, "The output file name is too long.");
    return false;
  }
  if (!og_may_write(o, first, flags)) return false;
  if (allocimage(&o->image, o->width, o->height, o->bits) != KIT_OK) {
    og_say(o, ZLT_MSG_ERROR, "Out of memory.");
    return false;
  }
  o->image_pitch = -o->image.pitch;
  o->image_top = o->image.pixels + static_cast<size_t>(o->height - 1) * static_cast<size_t>(o->image.pitch);
  return true;
}

void og_series_put(OGFILE* o, const void* pixels, const uint8_t*) {
  char name[OGFILE_NAME_SIZE];
  const uint32_t n = o->frames++;
  // A series without numbers (a frame count of 1 or less) takes one frame: later ones would overwrite it.
  if (!og_series_name(o, n, name)) {
    o->error = 1;
    return;
  }
  og_copy_frame(pixels, o->true_colour ? 32 : 8, o->pitch, o->palette, o->image_top, o->image_pitch, o->bits,
                o->width, o->height);
  if (o->bits == 8) {
    og_colour_table(o->palette, &o->image.palette[0][0]);
    o->image.colors = 256;
  }
  if (write_picture(o, name) != KIT_OK) o->error = 1;
  o->total += zltfilesize(name);
  describe(o, name);
}

uint64_t og_series_close(OGFILE* o) {
  freeimage(&o->image);
  return o->total;
}
