// The kit's own header parsers for the seven formats and its own codecs for BMP, PCX and TGA. Portable;
// every parser reads through a KitReader and never trusts a size before checking it.
#pragma once

#include <cstdint>

#include "media/kit/kit.h"
#include "media/kit/reader.h"
#include "media/kit/sink.h"

enum KitFormat { KIT_FMT_BMP, KIT_FMT_GIF, KIT_FMT_JPEG, KIT_FMT_PCX, KIT_FMT_TGA, KIT_FMT_TIFF, KIT_FMT_PNG };

// Limits every format shares.
constexpr int32_t KIT_MAX_SIDE = 8192;
constexpr uint64_t KIT_JPEG_MAX_BYTES = 3500000;  // JPEG files this size or larger are refused
inline bool kit_side_ok(int64_t v) { return v >= 1 && v <= KIT_MAX_SIDE; }

// Parses the header of a file of the given format into info (zeroed first). KIT_OK or a failure.
int kit_parse(KitFormat format, KitReader& in, KitInfo* info);
// Parses and decodes a whole file into the sink: our own codecs for BMP, PCX and TGA, the system's
// for the others (which reopen the file by name).
int kit_decode(KitFormat format, KitReader& in, const char* name, KitSink* sink);

// --- BMP ---
struct BmpHeader {
  KitInfo info;
  int32_t file_bits;         // 1, 2, 4, 8, 16, 24 or 32
  int32_t compression;       // 0 plain, 1 RLE8, 2 RLE4, 3 bit fields
  bool top_down;
  uint32_t masks[4];         // red, green, blue, alpha for 16 and 32 bits (alpha 0: none)
  int32_t colors;            // palette entries read
  uint8_t palette[256][4];   // blue, green, red, 0
  uint64_t pixel_offset;
};
int bmp_parse(KitReader& in, BmpHeader* h);
int bmp_decode(KitReader& in, const BmpHeader& h, KitSink* sink);

// --- PCX ---
struct PcxHeader {
  KitInfo info;
  int32_t plane_bits;        // bits per pixel per plane: 1, 2, 4 or 8
  int32_t planes;            // 1 to 4
  int32_t bytes_per_line;    // per plane
  bool rle;
  uint8_t palette[256][4];   // 16-entry header palette, or the 256-entry palette at the end
  int32_t colors;
};
int pcx_parse(KitReader& in, PcxHeader* h);
int pcx_decode(KitReader& in, const PcxHeader& h, KitSink* sink);

// --- TGA ---
struct TgaHeader {
  KitInfo info;
  int32_t type;              // 1, 2, 3, 9, 10, 11
  int32_t depth;             // bits per pixel in the file: 8, 15, 16, 24, 32
  bool rle, top_down, right_to_left;
  uint8_t palette[256][4];
  int32_t colors;
  uint64_t pixel_offset;
};
int tga_parse(KitReader& in, TgaHeader* h);
int tga_decode(KitReader& in, const TgaHeader& h, KitSink* sink);

// --- GIF ---
struct GifHeader {
  KitInfo info;              // width, height: the logical screen (grown to hold the first image)
  int32_t left, top, image_width, image_height;  // the first image
  bool interlaced;
  int32_t background;        // background colour index
  int32_t transparent;       // transparent index of the first image, or -1
  uint8_t palette[256][4];   // the first image's table (local, else global; grey ramp when neither)
  int32_t colors;
};
int gif_parse(KitReader& in, GifHeader* h);
// Puts the first image's indices (image_width × image_height, top row first) on the logical screen.
int gif_deliver(const GifHeader& h, const uint8_t* indices, KitSink* sink);

// --- JPEG, PNG, TIFF: info only; the pixels come from the system ---
struct JpegHeader {
  KitInfo info;
  int32_t components;        // 1, 3 or 4
  bool progressive;
};
int jpeg_parse(KitReader& in, JpegHeader* h);

struct PngHeader {
  KitInfo info;
  int32_t depth, color_type;
  bool interlaced;
};
int png_parse(KitReader& in, PngHeader* h);

struct TiffHeader {
  KitInfo info;
  int32_t compression;
  int32_t planar;            // 1 contiguous, 2 separate planes
  int32_t extra_samples;
  bool tiled;
};
int tiff_parse(KitReader& in, TiffHeader* h);
// True when a TIFF's samples are delivered as palette indices.
inline bool tiff_indexed(const KitInfo& info) { return info.bits <= 8; }
