// GIF pixels through giflib: the first image's indices, interlaced rows put back in order; and the GIF
// writer for 8-bit pictures.
#include <gif_lib.h>

#include <cstring>

#include "media/kit/picture.h"
#include "media/kit/system.h"

namespace {

// Owns the giflib handle, so every return from system_decode_gif closes the file, the early
// failure returns included; a null handle is left alone.
struct Reading {
  GifFileType* gif;
  ~Reading() {
    int error = 0;
    if (gif) DGifCloseFile(gif, &error);
  }
};

}  // namespace

// Reopens the file by name and fills indices with the first image's pixels, image_width bytes per
// row, top row first, so indices must hold image_width × image_height bytes. The image giflib
// finds must match the one gif_parse recorded in h, else KIT_BAD_DATA.
int system_decode_gif(const char* name, const GifHeader& h, uint8_t* indices) {
  int error = 0;
  Reading in{DGifOpenFileName(name, &error)};
  if (!in.gif) return KIT_BAD_DATA;
  for (;;) {
    GifRecordType kind;
    if (DGifGetRecordType(in.gif, &kind) == GIF_ERROR) return KIT_BAD_DATA;
    // Reaching the trailer before any image descriptor leaves nothing to decode.
    if (kind == TERMINATE_RECORD_TYPE) return KIT_BAD_DATA;
    if (kind == EXTENSION_RECORD_TYPE) {
      int code = 0;
      GifByteType* block = nullptr;
      if (DGifGetExtension(in.gif, &code, &block) == GIF_ERROR) return KIT_BAD_DATA;
      while (block) {
        if (DGifGetExtensionNext(in.gif, &block) == GIF_ERROR) return KIT_BAD_DATA;
      }
      continue;
    }
    if (kind != IMAGE_DESC_RECORD_TYPE) continue;
    if (DGifGetImageDesc(in.gif) == GIF_ERROR) return KIT_BAD_DATA;
    const GifImageDesc& d = in.gif->Image;
    if (d.Left != h.left || d.Top != h.top || d.Width != h.image_width || d.Height != h.image_height)
      return KIT_BAD_DATA;
    // Interlaced rows come in four passes, each written straight into its final row: for a height
    // of 10 they fill rows 0 and 8, then 4, then 2 and 6, then 1, 3, 5, 7 and 9.
    static const int kStart[4] = {0, 4, 2, 1}, kStep[4] = {8, 8, 4, 2};
    const int passes = d.Interlace ? 4 : 1;
    for (int pass = 0; pass < passes; ++pass) {
      const int start = d.Interlace ? kStart[pass] : 0, step = d.Interlace ? kStep[pass] : 1;
      for (int y = start; y < d.Height; y += step) {
        if (DGifGetLine(in.gif, indices + static_cast<size_t>(y) * d.Width, d.Width) == GIF_ERROR)
          return KIT_BAD_DATA;
      }
    }
    return KIT_OK;
  }
}

int system_write_gif(const char* name, const KitImage* image) {
  if (image->bits != 8 || image->width > 65535 || image->height > 65535) return KIT_UNSUPPORTED;
  const int needed = kit_palette_needed(image);
  // Smallest table of at least two entries that holds every needed colour: needed 5 gives 3 bits
  // and 8 entries, the unused ones left black.
  int table_bits = 1;
  while ((1 << table_bits) < needed) ++table_bits;
  GifColorType colors[256] = {};
  for (int i = 0; i < needed; ++i) {
    // The kit's palette is stored blue, green, red, so the channels are swapped for giflib.
    colors[i].Red = image->palette[i][2];
    colors[i].Green = image->palette[i][1];
    colors[i].Blue = image->palette[i][0];
  }
  ColorMapObject* map = GifMakeMapObject(1 << table_bits, colors);
  if (!map) return KIT_NO_MEMORY;
  int error = 0;
  GifFileType* gif = EGifOpenFileName(name, false, &error);
  if (!gif) {
    GifFreeMapObject(map);
    return KIT_WRITE_ERROR;
  }
  bool ok = EGifPutScreenDesc(gif, image->width, image->height, table_bits, 0, map) != GIF_ERROR &&
            EGifPutImageDesc(gif, 0, 0, image->width, image->height, false, nullptr) != GIF_ERROR;
  for (int32_t y = 0; ok && y < image->height; ++y) {
    ok = EGifPutLine(gif, const_cast<GifPixelType*>(kit_row_from_top(image, y)), image->width) != GIF_ERROR;
  }
  // The file is closed even after a failed write, and a failing close also makes the result a
  // write error.
  if (EGifCloseFile(gif, &error) == GIF_ERROR) ok = false;
  GifFreeMapObject(map);
  return ok ? KIT_OK : KIT_WRITE_ERROR;
}
