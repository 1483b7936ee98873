// PNG pixels through libpng: paletted and grey files as indices (16-bit grey as 8-bit), the rest as
// blue, green, red, alpha; and the PNG writer.
#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>

#include "media/kit/picture.h"
#include "media/kit/system.h"

namespace {

// libpng reports errors by calling this, which jumps back to the setjmp point in read_png or
// write_png, so a damaged or unwritable file unwinds there instead of returning into libpng;
// warnings are dropped.
void on_error(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void on_warning(png_structp, png_const_charp) {}

// Closes the stream when it goes out of scope, so every return from system_decode_png and
// system_write_png, including one after a jump back from libpng, releases the file.
struct File {
  FILE* f;
  ~File() {
    if (f) std::fclose(f);
  }
};

// Everything the jump back from libpng may cross is plain data set up before it.
int read_png(FILE* f, const PngHeader& h, KitSink* sink, uint8_t* buffer, png_bytep* rows) {
  // Both callbacks go in here, so every libpng failure from now on comes back through the setjmp
  // below.
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, on_error, on_warning);
  if (!png) return KIT_NO_MEMORY;
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return KIT_NO_MEMORY;
  }
  const bool indexed = h.info.bits <= 8;
  const png_uint_32 w = static_cast<png_uint_32>(h.info.width), ht = static_cast<png_uint_32>(h.info.height);
  const size_t row_bytes = indexed ? w : 4 * static_cast<size_t>(w);
  // Reached a second time when on_error jumps back; the read structures are freed and the file
  // reads as damaged.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return KIT_BAD_DATA;
  }
  png_init_io(png, f);
  // Sides beyond KIT_MAX_SIDE make libpng raise an error instead of reading on.
  png_set_user_limits(png, KIT_MAX_SIDE, KIT_MAX_SIDE);
  png_read_info(png, info);
  // The file is read a second time here, so its header is checked against the one png_parse gave;
  // the sink and the buffers were sized from that one.
  if (png_get_image_width(png, info) != w || png_get_image_height(png, info) != ht ||
      png_get_bit_depth(png, info) != h.depth || png_get_color_type(png, info) != h.color_type)
    png_error(png, "header changed");
  // A 16-bit sample is scaled to 8 bits with rounding, so 16-bit grey arrives as the same indices
  // an 8-bit grey file would give.
  if (png_get_bit_depth(png, info) == 16) png_set_scale_16(png);  // rounded, not cut
  if (indexed) {
    // Depths of 1, 2 and 4 are unpacked to one byte per pixel, so a row is w bytes and matches
    // row_bytes.
    if (h.depth < 8) png_set_packing(png);
  } else {
    // Palettes, grey and a transparent colour are all turned into 8-bit colour samples, which are
    // then put in blue, green, red order with a 0xFF alpha added after where the file has none:
    // four bytes per pixel.
    png_set_expand(png);  // a transparent colour becomes alpha
    png_set_gray_to_rgb(png);
    png_set_bgr(png);
    png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
  }
  const int passes = png_set_interlace_handling(png);
  png_read_update_info(png, info);
  // The buffers were sized from row_bytes, so any other row size after the transforms is refused
  // rather than written past the buffer.
  if (png_get_rowbytes(png, info) != row_bytes) png_error(png, "unexpected row size");

  if (sink->begin(h.info.width, h.info.height, indexed) != KIT_OK) {
    png_destroy_read_struct(&png, &info, nullptr);
    return KIT_BAD_ARG;
  }
  // A paletted file passes up to 256 of its own entries; a grey file gets a grey palette of its
  // depth, 16 counted as 8.
  if (h.color_type == 3) {
    png_colorp entries = nullptr;
    int count = 0;
    png_get_PLTE(png, info, &entries, &count);
    uint8_t palette[256][4] = {};
    for (int i = 0; i < count && i < 256; ++i) {
      palette[i][0] = entries[i].blue;
      palette[i][1] = entries[i].green;
      palette[i][2] = entries[i].red;
    }
    sink->palette(palette, count);
  } else if (indexed) {
    sink->grey_palette(h.depth > 8 ? 8 : h.depth, false);
  }
  // More than one pass means libpng must revisit every row, so the whole picture is read into
  // buffer first; system_decode_png sizes it to row_bytes × height when the header says
  // interlaced.
  if (passes > 1) {
    // Interlaced: the passes fill one whole picture.
    for (png_uint_32 y = 0; y < ht; ++y) rows[y] = buffer + y * row_bytes;
    png_read_image(png, rows);
    for (png_uint_32 y = 0; y < ht; ++y) {
      if (indexed) sink->put_indices(static_cast<int32_t>(y), rows[y]);
      else sink->put_bgra(static_cast<int32_t>(y), rows[y]);
    }
  } else {
    // Not interlaced: one row-sized buffer is reused, each row handed to the sink before the next
    // is read.
    for (png_uint_32 y = 0; y < ht; ++y) {
      png_read_row(png, buffer, nullptr);
      if (indexed) sink->put_indices(static_cast<int32_t>(y), buffer);
      else sink->put_bgra(static_cast<int32_t>(y), buffer);
    }
  }
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  return KIT_OK;
}

int write_png(FILE* f, const KitImage* image, png_color* palette, int colors) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, on_error, on_warning);
  if (!png) return KIT_NO_MEMORY;
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    return KIT_NO_MEMORY;
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return KIT_WRITE_ERROR;
  }
  png_init_io(png, f);
  // Only 8-bit depth is written; 8-bit pictures become paletted, 24-bit RGB and 32-bit RGB with
  // alpha.
  const int type = image->bits == 8 ? PNG_COLOR_TYPE_PALETTE : image->bits == 24 ? PNG_COLOR_TYPE_RGB
                                                                                 : PNG_COLOR_TYPE_RGB_ALPHA;
  png_set_IHDR(png, info, static_cast<png_uint_32>(image->width), static_cast<png_uint_32>(image->height), 8,
               type, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (image->bits == 8) png_set_PLTE(png, info, palette, colors);
  png_write_info(png, info);
  // Set after the header so the kit's blue, green, red (alpha) rows are swapped to PNG's red-first
  // order as each is written.
  if (image->bits != 8) png_set_bgr(png);
  // PNG rows go top-down while the kit stores them bottom-up, hence kit_row_from_top.
  for (int32_t y = 0; y < image->height; ++y) png_write_row(png, kit_row_from_top(image, y));
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return KIT_OK;
}

}  // namespace

int system_decode_png(const char* name, const PngHeader& h, KitSink* sink) {
  const bool indexed = h.info.bits <= 8;
  // Same row size read_png checks libpng against: one index byte or four BGRA bytes per pixel.
  const uint64_t row_bytes = indexed ? h.info.width : 4 * static_cast<uint64_t>(h.info.width);
  KitBuffer<uint8_t> buffer = kit_alloc<uint8_t>(h.interlaced ? row_bytes * h.info.height : row_bytes);
  KitBuffer<png_bytep> rows = kit_alloc<png_bytep>(static_cast<uint64_t>(h.info.height));
  if (!buffer || !rows) return KIT_NO_MEMORY;
  File file{std::fopen(name, "rb")};
  if (!file.f) return KIT_NO_FILE;
  return read_png(file.f, h, sink, buffer.get(), rows.get());
}

int system_write_png(const char* name, const KitImage* image) {
  png_color palette[256] = {};
  int colors = 0;
  if (image->bits == 8) {
    // The palette written covers every index the pixels use, even above the picture's colors.
    colors = kit_palette_needed(image);
    for (int i = 0; i < colors; ++i) {
      palette[i].red = image->palette[i][2];
      palette[i].green = image->palette[i][1];
      palette[i].blue = image->palette[i][0];
    }
  }
  File file{std::fopen(name, "wb")};
  if (!file.f) return KIT_WRITE_ERROR;
  int result = write_png(file.f, image, palette, colors);
  // Buffered bytes are flushed here so a failed write shows up in the result as well as one libpng
  // met.
  if (std::fflush(file.f) != 0 || std::ferror(file.f)) result = KIT_WRITE_ERROR;
  return result;
}
