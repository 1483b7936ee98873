// The system's codecs behind the kit: Debian's libpng, libjpeg, libtiff and giflib natively
// (*_posix.cpp), the Windows imaging component on Windows (wic_win32.cpp). Called with the kit's lock
// held, after our own parser has checked the header; each decoder refuses a file whose picture
// disagrees with what the parser found.
#pragma once

#include <cstdint>

#include "media/kit/formats.h"

int system_decode_png(const char* name, const PngHeader& h, KitSink* sink);
int system_decode_jpeg(const char* name, const JpegHeader& h, KitSink* sink);
int system_decode_tiff(const char* name, const TiffHeader& h, KitSink* sink);
// The first image's indices, image_width × image_height, top row first.
int system_decode_gif(const char* name, const GifHeader& h, uint8_t* indices);

// Writers for 8-bit (paletted) and 24-bit pictures, PNG also 32-bit. The caller removes a file left by
// a failure.
int system_write_png(const char* name, const KitImage* image);
int system_write_gif(const char* name, const KitImage* image);
