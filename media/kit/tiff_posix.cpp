// TIFF pixels through libtiff. Palette, grey and RGB pictures (with an alpha sample) of 2 to 15 bits per
// sample, in strips or tiles, contiguous or in separate planes, are unpacked here from libtiff's decoded
// strips and tiles, so alpha comes through as stored; other kinds (YCbCr, CMYK, ...) go through
// libtiff's RGBA reader.
#include <tiffio.h>

#include <cstring>
#include <memory>

#include "media/kit/system.h"

namespace {

int quiet(TIFF*, void*, const char*, const char*, va_list) { return 1; }

struct Closer {
  void operator()(TIFF* t) const { TIFFClose(t); }
};
using TiffPtr = std::unique_ptr<TIFF, Closer>;

TiffPtr open_tiff(const char* name) {
  TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
  if (!options) return nullptr;
  TIFFOpenOptionsSetMaxSingleMemAlloc(options, 256 << 20);
  TIFFOpenOptionsSetErrorHandlerExtR(options, quiet, nullptr);
  TIFFOpenOptionsSetWarningHandlerExtR(options, quiet, nullptr);
  TiffPtr t(TIFFOpenExt(name, "r", options));
  TIFFOpenOptionsFree(options);
  return t;
}

// The value of sample bits at a bit position of a row, most significant bit first.
uint32_t sample_at(const uint8_t* row, uint64_t bit, int bits) {
  if (bits == 8) return row[bit >> 3];
  uint32_t v = 0;
  for (int i = 0; i < bits; ++i, ++bit) v = v << 1 | ((row[bit >> 3] >> (7 - (bit & 7))) & 1);
  return v;
}

uint8_t to8(uint32_t v, int bits) {
  if (bits == 8) return static_cast<uint8_t>(v);
  const uint32_t max = (1u << bits) - 1;
  return static_cast<uint8_t>((v * 255 + max / 2) / max);
}

// Reads the picture band by band: a band is one row of strips or tiles (for every plane when the
// samples lie in separate planes), and each picture row is gathered from the chunks across it.
int read_unpacked(TIFF* t, const TiffHeader& h, KitSink* sink) {
  const int32_t w = h.info.width, ht = h.info.height;
  const int spp = h.info.samples_per_pixel, bits = h.info.bits_per_sample, photometric = h.info.photometric;
  const bool separate = h.planar == 2;
  const bool tiled = TIFFIsTiled(t);
  uint32_t chunk_w = static_cast<uint32_t>(w), chunk_h = 0;
  if (tiled) {
    TIFFGetField(t, TIFFTAG_TILEWIDTH, &chunk_w);
    TIFFGetField(t, TIFFTAG_TILELENGTH, &chunk_h);
  } else {
    TIFFGetFieldDefaulted(t, TIFFTAG_ROWSPERSTRIP, &chunk_h);
    if (chunk_h > static_cast<uint32_t>(ht)) chunk_h = static_cast<uint32_t>(ht);
  }
  if (chunk_w == 0 || chunk_h == 0 || chunk_w > 65536 || chunk_h > 65536) return KIT_BAD_DATA;
  const int chunk_samples = separate ? 1 : spp;
  const uint64_t chunk_row_bytes = (static_cast<uint64_t>(chunk_w) * chunk_samples * bits + 7) / 8;
  const uint64_t chunk_bytes = chunk_row_bytes * chunk_h;
  const uint32_t across = tiled ? (static_cast<uint32_t>(w) + chunk_w - 1) / chunk_w : 1;
  const int planes = separate ? spp : 1;
  const uint64_t band_chunks = static_cast<uint64_t>(across) * planes;
  KitBuffer<uint8_t> band = kit_alloc<uint8_t>(band_chunks * chunk_bytes);
  KitBuffer<uint8_t> out = kit_row_buffer(w, 4);
  if (!band || !out) return KIT_NO_MEMORY;

  const bool indexed = h.info.bits <= 8;
  int result = sink->begin(w, ht, indexed);
  if (result != KIT_OK) return result;
  if (photometric == 3) {
    uint16_t *red = nullptr, *green = nullptr, *blue = nullptr;
    if (!TIFFGetField(t, TIFFTAG_COLORMAP, &red, &green, &blue)) return KIT_BAD_DATA;
    const int count = 1 << bits;
    // Some writers store 8-bit values in the 16-bit map.
    bool eight = true;
    for (int i = 0; i < count; ++i) eight = eight && red[i] < 256 && green[i] < 256 && blue[i] < 256;
    uint8_t palette[256][4] = {};
    for (int i = 0; i < count; ++i) {
      palette[i][0] = static_cast<uint8_t>(eight ? blue[i] : blue[i] >> 8);
      palette[i][1] = static_cast<uint8_t>(eight ? green[i] : green[i] >> 8);
      palette[i][2] = static_cast<uint8_t>(eight ? red[i] : red[i] >> 8);
    }
    sink->palette(palette, count);
  } else if (indexed) {
    sink->grey_palette(h.info.bits, photometric == 0 && bits <= 8);
  }
  const bool grey = photometric <= 1;
  const bool alpha = grey ? spp >= 2 : spp >= 4;
  const int alpha_sample = grey ? 1 : 3;

  for (uint32_t y0 = 0; y0 < static_cast<uint32_t>(ht); y0 += chunk_h) {
    // Chunks we cannot decode stay zero: the rows show black and the result says the file is damaged.
    std::memset(band.get(), 0, static_cast<size_t>(band_chunks * chunk_bytes));
    for (int p = 0; p < planes; ++p) {
      for (uint32_t c = 0; c < across; ++c) {
        uint8_t* dest = band.get() + (static_cast<uint64_t>(p) * across + c) * chunk_bytes;
        tmsize_t got;
        if (tiled) {
          got = TIFFReadEncodedTile(t, TIFFComputeTile(t, c * chunk_w, y0, 0, static_cast<uint16_t>(p)), dest,
                                    static_cast<tmsize_t>(chunk_bytes));
        } else {
          got = TIFFReadEncodedStrip(t, TIFFComputeStrip(t, y0, static_cast<uint16_t>(p)), dest,
                                     static_cast<tmsize_t>(chunk_bytes));
        }
        if (got < 0) result = KIT_BAD_DATA;
      }
    }
    for (uint32_t r = 0; r < chunk_h && y0 + r < static_cast<uint32_t>(ht); ++r) {
      uint8_t* o = out.get();
      for (int32_t x = 0; x < w; ++x) {
        const uint32_t c = static_cast<uint32_t>(x) / chunk_w, cx = static_cast<uint32_t>(x) % chunk_w;
        auto sample = [&](int s) {
          const int plane = separate ? s : 0;
          const int index = separate ? 0 : s;
          const uint8_t* row =
              band.get() + (static_cast<uint64_t>(plane) * across + c) * chunk_bytes + r * chunk_row_bytes;
          return sample_at(row, (static_cast<uint64_t>(cx) * chunk_samples + index) * bits, bits);
        };
        if (indexed) {
          // Up to 8 bits the sample is the index; deeper grey is scaled to 8 bits, black first.
          const uint32_t v = sample(0);
          if (bits <= 8) o[x] = static_cast<uint8_t>(v);
          else o[x] = photometric == 0 ? static_cast<uint8_t>(255 - to8(v, bits)) : to8(v, bits);
          continue;
        }
        uint8_t* q = o + 4 * x;
        if (grey) {
          uint8_t v = to8(sample(0), bits);
          if (photometric == 0) v = static_cast<uint8_t>(255 - v);
          q[0] = q[1] = q[2] = v;
        } else {
          q[2] = to8(sample(0), bits);
          q[1] = to8(sample(1), bits);
          q[0] = to8(sample(2), bits);
        }
        q[3] = alpha ? to8(sample(alpha_sample), bits) : 255;
      }
      if (indexed) sink->put_indices(static_cast<int32_t>(y0 + r), o);
      else sink->put_bgra(static_cast<int32_t>(y0 + r), o);
    }
  }
  return result;
}

// Any other kind through libtiff's own conversion to red, green, blue, alpha.
int read_rgba(TIFF* t, const TiffHeader& h, KitSink* sink) {
  const int32_t w = h.info.width, ht = h.info.height;
  KitBuffer<uint32_t> raster = kit_alloc<uint32_t>(static_cast<uint64_t>(w) * ht);
  KitBuffer<uint8_t> out = kit_row_buffer(w, 4);
  if (!raster || !out) return KIT_NO_MEMORY;
  int result = sink->begin(w, ht, false);
  if (result != KIT_OK) return result;
  if (!TIFFReadRGBAImageOriented(t, static_cast<uint32_t>(w), static_cast<uint32_t>(ht), raster.get(),
                                 ORIENTATION_TOPLEFT, 0))
    result = KIT_BAD_DATA;
  for (int32_t y = 0; y < ht; ++y) {
    const uint32_t* p = raster.get() + static_cast<size_t>(y) * w;
    uint8_t* o = out.get();
    for (int32_t x = 0; x < w; ++x) {
      o[4 * x] = static_cast<uint8_t>(TIFFGetB(p[x]));
      o[4 * x + 1] = static_cast<uint8_t>(TIFFGetG(p[x]));
      o[4 * x + 2] = static_cast<uint8_t>(TIFFGetR(p[x]));
      o[4 * x + 3] = static_cast<uint8_t>(TIFFGetA(p[x]));
    }
    sink->put_bgra(y, o);
  }
  return result;
}

}  // namespace

int system_decode_tiff(const char* name, const TiffHeader& h, KitSink* sink) {
  TiffPtr t = open_tiff(name);
  if (!t) return KIT_BAD_DATA;
  uint32_t w = 0, ht = 0;
  uint16_t spp = 1, bits = 1, photometric = 0;
  TIFFGetField(t.get(), TIFFTAG_IMAGEWIDTH, &w);
  TIFFGetField(t.get(), TIFFTAG_IMAGELENGTH, &ht);
  TIFFGetFieldDefaulted(t.get(), TIFFTAG_SAMPLESPERPIXEL, &spp);
  TIFFGetFieldDefaulted(t.get(), TIFFTAG_BITSPERSAMPLE, &bits);
  if (!TIFFGetField(t.get(), TIFFTAG_PHOTOMETRIC, &photometric)) photometric = static_cast<uint16_t>(h.info.photometric);
  if (w != static_cast<uint32_t>(h.info.width) || ht != static_cast<uint32_t>(h.info.height) ||
      spp != h.info.samples_per_pixel || bits != h.info.bits_per_sample || photometric != h.info.photometric)
    return KIT_BAD_DATA;
  const bool simple = photometric <= 3 && !(photometric == 2 && h.compression == COMPRESSION_OJPEG);
  return simple ? read_unpacked(t.get(), h, sink) : read_rgba(t.get(), h, sink);
}
