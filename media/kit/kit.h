// The still-image kit: information calls, loaders and writers for BMP, GIF, JPEG, PCX, TGA, TIFF and PNG
// pictures, exported from zltutil under these names. Every call serialises itself and may be made from
// any thread.
#pragma once

#include <cstdint>

#include "platform/callconv.h"

extern "C" {

// A picture in memory. The first field is the pixel buffer; rows are stored bottom-up, each
// kit_pitch(width, bits) bytes apart. Pictures of 8 bits or less carry a palette of (blue, green, red,
// reserved) entries. Made by allocimage, released by freeimage. 24-bit pixels are blue, green, red
// bytes; 32-bit pixels blue, green, red, alpha.
struct KitImage {
  uint8_t* pixels;
  int32_t width, height;
  int32_t bits;    // bits per pixel: 1, 4, 8, 24 or 32 (the library allocates 8 or 24, and 8 for alpha)
  int32_t pitch;   // bytes per row: (bits × width / 8) rounded up to 4
  int32_t colors;  // palette entries in use (0 above 8 bits)
  uint8_t palette[256][4];
};

// What an information call tells of a file. Every format is bounded to 1..8192 pixels per side; a file
// outside that is refused.
struct KitInfo {
  int32_t width, height;
  // Bits per pixel of the picture the loaders deliver, alpha not counted: 1 to 8 for paletted and
  // grey pictures (as stored), 24 for everything else: colour of any depth, and grey with an alpha
  // channel, which the loaders deliver as colour. So a 32-bit TGA with 8 attribute bits reports 24 with
  // alpha_bits 8, and an RGBA TIFF 24 with 4 samples per pixel.
  int32_t bits;
  int32_t single_image;       // GIF: 1 when the file holds exactly one image (0 for two or more)
  int32_t alpha_bits;         // TGA: alpha (attribute) bits per pixel
  int32_t samples_per_pixel;  // TIFF
  int32_t bits_per_sample;    // TIFF: 2..15 (other files are refused)
  int32_t photometric;        // TIFF photometric interpretation
};

// Results: 0 on success, a negative value on failure.
enum { KIT_OK = 0, KIT_BAD_ARG = -1, KIT_NO_FILE = -2, KIT_BAD_DATA = -3, KIT_NO_MEMORY = -4,
       KIT_UNSUPPORTED = -5, KIT_WRITE_ERROR = -6 };

// Bytes per row of a kit picture.
inline int32_t kit_pitch(int32_t width, int32_t bits) {
  return static_cast<int32_t>(((static_cast<int64_t>(width) * bits + 31) / 32) * 4);
}

// Fills the descriptor with a zeroed picture of width × height (1..32768 each, at most 1 GiB of
// pixels) at 1, 4, 8, 24 or 32 bits per pixel; pictures of 8 bits or less get a grey ramp of 2^bits
// palette entries. The descriptor's previous contents are overwritten, not freed. On failure the
// descriptor is zeroed.
int32_t VEXIL_API allocimage(KitImage* image, int32_t width, int32_t height, int32_t bits);
// Releases the pixel buffer and zeroes the descriptor; a zeroed descriptor or null is ignored.
void VEXIL_API freeimage(KitImage* image);

// Information calls: 0 and the record filled (fields that do not apply are 0), or a negative result and
// a zeroed record. They read only the file's header (GIF: its block structure, to count the images).
// JPEG files of 3,500,000 bytes or more are refused.
int32_t VEXIL_API bmpinfo(const char* name, KitInfo* info);
int32_t VEXIL_API gifinfo(const char* name, KitInfo* info);
int32_t VEXIL_API jpeginfo(const char* name, KitInfo* info);
int32_t VEXIL_API pcxinfo(const char* name, KitInfo* info);
int32_t VEXIL_API tgainfo(const char* name, KitInfo* info);
int32_t VEXIL_API tiffinfo(const char* name, KitInfo* info);
int32_t VEXIL_API pnginfo(const char* name, KitInfo* info);

// Loaders fill a picture made by allocimage whose height is the file's and whose width is at least the
// file's (columns past the file's width are zeroed). A picture of 8 bits receives indices and the
// file's palette (colors set; grey files get a grey palette) and takes only files whose info bits are 8
// or less; 24 bits receives blue, green, red; 32 bits also the alpha (255 where the file has none).
// GIF delivers its first image on its logical screen, uncovered pixels in the background colour. The
// alpha-aware loaders also fill an 8-bit alpha plane made the same way (255 where the file has no
// alpha; its palette is left alone). A damaged file gives a negative result; the picture may then be
// partly written but every write stays inside it.
int32_t VEXIL_API loadbmp(const char* name, KitImage* image);
int32_t VEXIL_API loadgif(const char* name, KitImage* image);
int32_t VEXIL_API loadjpg(const char* name, KitImage* image);
int32_t VEXIL_API loadpcx(const char* name, KitImage* image);
int32_t VEXIL_API loadtga(const char* name, KitImage* image);
int32_t VEXIL_API loadtif(const char* name, KitImage* image);
int32_t VEXIL_API loadpng(const char* name, KitImage* image);
int32_t VEXIL_API loadtgawithalpha(const char* name, KitImage* image, KitImage* alpha);
int32_t VEXIL_API loadtifwithalpha(const char* name, KitImage* image, KitImage* alpha);

// Writers take 8-bit (paletted, colors entries) and 24-bit pictures; TGA, TIFF and PNG also 32-bit ones
// (with alpha). option: BMP and PNG 0; JPEG the quality (1..100; outside that is clamped); TGA 1 (any
// nonzero) = run-length (type 10 for colour, 9 for paletted), 0 = plain; TIFF 1 (any nonzero) = LZW
// (compression 5), 0 = none; PCX and GIF take none, and GIF only 8-bit pictures. A file that cannot be
// written completely is removed and the result is negative.
int32_t VEXIL_API savebmp(const char* name, const KitImage* image, int32_t option);
int32_t VEXIL_API savejpg(const char* name, const KitImage* image, int32_t quality);
int32_t VEXIL_API savetga(const char* name, const KitImage* image, int32_t option);
int32_t VEXIL_API savetif(const char* name, const KitImage* image, int32_t option);
int32_t VEXIL_API savepcx(const char* name, const KitImage* image);
int32_t VEXIL_API savegif(const char* name, const KitImage* image);
int32_t VEXIL_API savepng(const char* name, const KitImage* image, int32_t option);

// Draws the picture with its top-left corner at (x, y) of a Windows device context (an HDC), at its own
// size. 0 on success; KIT_UNSUPPORTED on other systems.
int32_t VEXIL_API viewimage(void* dc, int32_t x, int32_t y, const KitImage* image);
// Expands a picture of 8 bits or less through its palette into dest, a 24-bit picture of the same size
// made by allocimage.
int32_t VEXIL_API convertpaltorgb(const KitImage* source, KitImage* dest);
// Reduces a 24- or 32-bit picture into dest, an 8-bit picture of the same size made by allocimage, with
// at most colors (2..256) palette entries: exact when the picture has no more colours than that, else
// chosen by median cut and each pixel mapped to the nearest entry. dest's colors is set.
int32_t VEXIL_API convertrgbtopal(int32_t colors, const KitImage* source, KitImage* dest);

}  // extern "C"
