// The still-image kit: information calls, loaders and writers for BMP, GIF, JPEG, PCX, TGA, TIFF and PNG
// pictures, exported from zltutil under these names. Every call serialises itself and may be made from
// any thread.
#pragma once

#include <cstdint>

#include "platform/callconv.h"

extern "C" {

// A picture in memory. The first field is the pixel buffer; rows are stored bottom-up, each
// kit_pitch(width, bits) bytes apart. Pictures of 8 bits or less carry a palette of (blue, green, red,
// reserved) entries. Made by allocimage, released by freeimage.
struct KitImage {
  uint8_t* pixels;
  int32_t width, height;
  int32_t bits;    // bits per pixel: 1, 4, 8, 24 or 32 (the library allocates 8 or 24, and 8 for alpha)
  int32_t pitch;   // bytes per row: (bits × width / 8) rounded up to 4
  int32_t colors;  // palette entries in use (0 above 8 bits)
  uint8_t palette[256][4];
};

// What an information call tells of a file.
struct KitInfo {
  int32_t width, height;
  int32_t bits;               // bits per pixel as the file stores them
  int32_t single_image;       // GIF: 1 when the file holds exactly one image
  int32_t alpha_bits;         // TGA: alpha (attribute) bits per pixel
  int32_t samples_per_pixel;  // TIFF
  int32_t bits_per_sample;    // TIFF
  int32_t photometric;        // TIFF photometric interpretation
};

// Results: 0 on success, a negative value on failure.
enum { KIT_OK = 0, KIT_BAD_ARG = -1, KIT_NO_FILE = -2, KIT_BAD_DATA = -3, KIT_NO_MEMORY = -4,
       KIT_UNSUPPORTED = -5, KIT_WRITE_ERROR = -6 };

// Bytes per row of a kit picture.
inline int32_t kit_pitch(int32_t width, int32_t bits) {
  return static_cast<int32_t>(((static_cast<int64_t>(width) * bits + 31) / 32) * 4);
}

int32_t VEXIL_API allocimage(KitImage* image, int32_t width, int32_t height, int32_t bits);
void VEXIL_API freeimage(KitImage* image);

int32_t VEXIL_API bmpinfo(const char* name, KitInfo* info);
int32_t VEXIL_API gifinfo(const char* name, KitInfo* info);
int32_t VEXIL_API jpeginfo(const char* name, KitInfo* info);
int32_t VEXIL_API pcxinfo(const char* name, KitInfo* info);
int32_t VEXIL_API tgainfo(const char* name, KitInfo* info);
int32_t VEXIL_API tiffinfo(const char* name, KitInfo* info);
int32_t VEXIL_API pnginfo(const char* name, KitInfo* info);

// Loaders fill a picture made by allocimage at the size the information call gave (8 bits for
// paletted sources, 24 for true colour); the alpha-aware ones also fill an 8-bit alpha plane.
int32_t VEXIL_API loadbmp(const char* name, KitImage* image);
int32_t VEXIL_API loadgif(const char* name, KitImage* image);
int32_t VEXIL_API loadjpg(const char* name, KitImage* image);
int32_t VEXIL_API loadpcx(const char* name, KitImage* image);
int32_t VEXIL_API loadtga(const char* name, KitImage* image);
int32_t VEXIL_API loadtif(const char* name, KitImage* image);
int32_t VEXIL_API loadpng(const char* name, KitImage* image);
int32_t VEXIL_API loadtgawithalpha(const char* name, KitImage* image, KitImage* alpha);
int32_t VEXIL_API loadtifwithalpha(const char* name, KitImage* image, KitImage* alpha);

// Writers. option: BMP and PNG 0; JPEG the quality (1..100); TGA 1 = run-length (type 10); TIFF 1 = LZW
// (compression 5); PCX and GIF take none.
int32_t VEXIL_API savebmp(const char* name, const KitImage* image, int32_t option);
int32_t VEXIL_API savejpg(const char* name, const KitImage* image, int32_t quality);
int32_t VEXIL_API savetga(const char* name, const KitImage* image, int32_t option);
int32_t VEXIL_API savetif(const char* name, const KitImage* image, int32_t option);
int32_t VEXIL_API savepcx(const char* name, const KitImage* image);
int32_t VEXIL_API savegif(const char* name, const KitImage* image);
int32_t VEXIL_API savepng(const char* name, const KitImage* image, int32_t option);

}  // extern "C"
