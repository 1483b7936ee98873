// From a format to its parser and its decoder: our own for BMP, PCX and TGA, the system's for the rest.
#include <cstring>

#include "media/kit/formats.h"
#include "media/kit/lock.h"
#include "media/kit/system.h"

std::mutex& kit_lock() {
  static std::mutex lock;
  return lock;
}

namespace {

// One parse for every format; the header record of the format is kept for the decoder.
// (Each parser clears its own record first.)
union AnyHeader {
  BmpHeader bmp;
  PcxHeader pcx;
  TgaHeader tga;
  GifHeader gif;
  JpegHeader jpeg;
  PngHeader png;
  TiffHeader tiff;
};

int parse_any(KitFormat format, KitReader& in, AnyHeader* h, KitInfo* info) {
  int result = KIT_BAD_ARG;
  switch (format) {
    case KIT_FMT_BMP: result = bmp_parse(in, &h->bmp); *info = h->bmp.info; break;
    case KIT_FMT_PCX: result = pcx_parse(in, &h->pcx); *info = h->pcx.info; break;
    case KIT_FMT_TGA: result = tga_parse(in, &h->tga); *info = h->tga.info; break;
    case KIT_FMT_GIF: result = gif_parse(in, &h->gif); *info = h->gif.info; break;
    case KIT_FMT_JPEG: result = jpeg_parse(in, &h->jpeg); *info = h->jpeg.info; break;
    case KIT_FMT_PNG: result = png_parse(in, &h->png); *info = h->png.info; break;
    case KIT_FMT_TIFF: result = tiff_parse(in, &h->tiff); *info = h->tiff.info; break;
  }
  if (result != KIT_OK) std::memset(info, 0, sizeof *info);
  return result;
}

}  // namespace

int kit_parse(KitFormat format, KitReader& in, KitInfo* info) {
  AnyHeader h;
  return parse_any(format, in, &h, info);
}

int kit_decode(KitFormat format, KitReader& in, const char* name, KitSink* sink) {
  AnyHeader h;
  KitInfo info;
  int result = parse_any(format, in, &h, &info);
  if (result != KIT_OK) return result;
  switch (format) {
    case KIT_FMT_BMP: return bmp_decode(in, h.bmp, sink);
    case KIT_FMT_PCX: return pcx_decode(in, h.pcx, sink);
    case KIT_FMT_TGA: return tga_decode(in, h.tga, sink);
    case KIT_FMT_JPEG: return system_decode_jpeg(name, h.jpeg, sink);
    case KIT_FMT_PNG: return system_decode_png(name, h.png, sink);
    case KIT_FMT_TIFF: return system_decode_tiff(name, h.tiff, sink);
    case KIT_FMT_GIF: {
      KitBuffer<uint8_t> indices =
          kit_alloc<uint8_t>(static_cast<uint64_t>(h.gif.image_width) * h.gif.image_height);
      if (!indices) return KIT_NO_MEMORY;
      result = system_decode_gif(name, h.gif, indices.get());
      // A damaged image still shows what was decoded of it.
      const int placed = gif_deliver(h.gif, indices.get(), sink);
      return result != KIT_OK ? result : placed;
    }
  }
  return KIT_BAD_ARG;
}
