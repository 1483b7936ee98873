// Helpers shared by the graphics input's readers: messages, names, buffers and the blank picture.
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "media/input/geometry.h"
#include "media/input/readers.h"
#include "platform/platform.h"
#include "util/filenames.h"
#include "util/utilmalloc.h"

// Formats the message into a 1024-byte buffer, so longer text is cut off, and returns the
// callback's answer; callers treat nonzero as a request to stop. With no handle or no callback it
// returns 0.
uint8_t gfile_say(const GFILE* g, int32_t kind, const char* format, ...) {
  if (!g || !g->callback) return 0;
  char text[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  return g->callback(text, kind);
}

void gfile_say_damaged(const GFILE* g, uint32_t frame) {
  gfile_say(g, ZLT_MSG_WARNING, "%s: frame %lu is damaged or unreadable", g->file_name, static_cast<unsigned long>(frame));
}

// Compares the text HasExtension finds with ext, folding only a-z to upper case. Both must end
// together, so a longer or shorter extension does not match.
bool gfile_extension_is(const char* name, const char* ext) {
  const char* dot = name ? HasExtension(name) : nullptr;
  if (!dot) return false;
  for (; *dot && *ext; ++dot, ++ext) {
    char a = *dot, b = *ext;
    if (a >= 'a' && a <= 'z') a = static_cast<char>(a - 'a' + 'A');
    if (b >= 'a' && b <= 'z') b = static_cast<char>(b - 'a' + 'A');
    if (a != b) return false;
  }
  return *dot == '\0' && *ext == '\0';
}

bool gfile_file_exists(const char* name) {
  PlatFile f = plat_file_open_read(name);
  if (f == PLAT_INVALID_FILE) return false;
  plat_file_close(f);
  return true;
}

// Returns false and leaves field untouched when name would not fit with its terminator (at most
// 127 characters). A null name is copied as empty.
bool gfile_copy_name(char* field, const char* name) {
  const size_t n = name ? std::strlen(name) : 0;
  if (n >= GFILE_NAME_SIZE) return false;
  std::memcpy(field, name ? name : "", n);
  field[n] = '\0';
  return true;
}

// A buffer that is already big enough is reused as it stands, without clearing. Otherwise it is
// replaced by a zeroed one of exactly size bytes. Zero or oversized requests, and failed
// allocations, give null.
uint8_t* gfile_frame_buffer(GFILE* g, uint64_t size) {
  if (size == 0 || size > UINT32_MAX - 64) return nullptr;
  if (g->frame_buffer && g->frame_buffer_size >= size) return g->frame_buffer;
  utilfree(g->frame_buffer);
  g->frame_buffer = static_cast<uint8_t*>(utilmalloc(static_cast<uint32_t>(size)));
  g->frame_buffer_size = g->frame_buffer ? static_cast<uint32_t>(size) : 0;
  if (g->frame_buffer) std::memset(g->frame_buffer, 0, size);
  return g->frame_buffer;
}

// The zeroed picture is kept in g->blank and reused, at depth 8 when none was detected. bytes_read
// is the average per frame: file_size 1000 over 4 frames gives 250.
void gfile_blank_picture(GFILE* g) {
  const int32_t bits = g->detected_bits ? g->detected_bits : 8;
  const int64_t pitch = gfile_row_bytes(g->source_width, bits);
  const uint64_t size = static_cast<uint64_t>(pitch) * static_cast<uint64_t>(g->source_height);
  if (!g->blank) g->blank = static_cast<uint8_t*>(utilmalloc(static_cast<uint32_t>(size)));
  if (g->blank) std::memset(g->blank, 0, size);
  g->picture = g->blank;
  g->picture_pitch = g->blank ? pitch : 0;
  g->picture_width = g->blank ? g->source_width : 0;
  g->picture_height = g->blank ? g->source_height : 0;
  g->bits = bits;
  g->bytes_read = g->total_frames ? static_cast<uint32_t>(g->file_size / g->total_frames) : 0;
}

// Shows the 1-based output frame number of source frame i; true means stop.
bool gfile_say_skipping(const GFILE* g, uint32_t i, bool first) {
  return gfile_say(g, first ? ZLT_MSG_FIRST : ZLT_MSG_PROGRESS, "Skipping frame %li...",
                   static_cast<long>(gfile_output_of_source(g, i) + 1)) != 0;
}

void gfile_accept(GFILE* g, const GFileSource& source, const GFileReaderOps* ops, GFileReaderState* state) {
  g->type = source.type;
  gfile_copy_name(g->display_name, source.display_name);
  g->source_width = source.width;
  g->source_height = source.height;
  g->detected_bits = source.bits;
  g->file_num = source.rate.num;
  g->file_den = source.rate.den;
  g->total_frames = source.frames;
  g->ops = ops;
  g->reader = state;
}

// Clearing ops and reader makes a second call do nothing.
void gfile_close_reader(GFILE* g) {
  if (g->ops && g->ops->close) g->ops->close(g);
  g->ops = nullptr;
  g->reader = nullptr;
}
