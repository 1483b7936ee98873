// viewimage: a kit picture drawn on a Windows device context at its own size.
#include <windows.h>

#include <cstring>

#include "media/kit/kit.h"
#include "media/kit/lock.h"
#include "media/kit/picture.h"

extern "C" int32_t VEXIL_API viewimage(void* dc, int32_t x, int32_t y, const KitImage* image) {
  if (!dc || !kit_picture_ok(image)) return KIT_BAD_ARG;
  std::lock_guard<std::mutex> hold(kit_lock());
  struct {
    BITMAPINFOHEADER header;
    RGBQUAD colors[256];
  } info;
  std::memset(&info, 0, sizeof info);
  info.header.biSize = sizeof info.header;
  info.header.biWidth = image->width;
  info.header.biHeight = image->height;  // bottom-up, as the kit stores rows
  info.header.biPlanes = 1;
  info.header.biBitCount = static_cast<WORD>(image->bits);
  info.header.biCompression = BI_RGB;
  if (image->bits <= 8) {
    // The kit's palette entries have the layout of RGBQUAD.
    const int colors = 1 << image->bits;
    std::memcpy(info.colors, image->palette, static_cast<size_t>(colors) * 4);
    info.header.biClrUsed = static_cast<DWORD>(colors);
  }
  const int lines = SetDIBitsToDevice(static_cast<HDC>(dc), x, y, static_cast<DWORD>(image->width),
                                      static_cast<DWORD>(image->height), 0, 0, 0, static_cast<UINT>(image->height),
                                      image->pixels, reinterpret_cast<const BITMAPINFO*>(&info), DIB_RGB_COLORS);
  return lines == image->height ? KIT_OK : KIT_WRITE_ERROR;
}
