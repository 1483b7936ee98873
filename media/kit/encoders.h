// The kit's own writers. Each takes a picture already checked by kit_picture_ok whose depth the format
// accepts (see kit.h), and writes the whole file through the writer; the caller finishes the writer.
#pragma once

#include <cstdint>

#include "media/kit/kit.h"
#include "media/kit/writer.h"

int bmp_write(KitWriter& out, const KitImage* image);
int pcx_write(KitWriter& out, const KitImage* image);
int tga_write(KitWriter& out, const KitImage* image, bool rle);
int tiff_write(KitWriter& out, const KitImage* image, bool lzw);
// quality 1..100, the scale of the usual quantisation tables (50 keeps them as they are).
int jpeg_write(KitWriter& out, const KitImage* image, int quality);
