// The kit's exported information calls and loaders.
#include "media/kit/formats.h"
#include "media/kit/kit.h"
#include "media/kit/lock.h"

namespace {

// Clears info before checking name, so even a null name leaves a zeroed record. The result is
// KIT_BAD_ARG, KIT_NO_FILE when the file cannot be opened, or the parser's result; parse_any
// zeroes info again when the parse fails.
int info_call(KitFormat format, const char* name, KitInfo* info) {
  if (!info) return KIT_BAD_ARG;
  *info = KitInfo{};
  if (!name) return KIT_BAD_ARG;
  // kit_lock is a single static mutex, so every info and load call here runs one at a time.
  std::lock_guard<std::mutex> hold(kit_lock());
  KitReader in;
  if (!in.open(name)) return KIT_NO_FILE;
  return kit_parse(format, in, info);
}

// Decodes into image, and into alpha when alpha is not null, through a KitSink built on both. Null
// name or image gives KIT_BAD_ARG, and an unopenable file gives KIT_NO_FILE.
int load_call(KitFormat format, const char* name, KitImage* image, KitImage* alpha) {
  if (!name || !image) return KIT_BAD_ARG;
  std::lock_guard<std::mutex> hold(kit_lock());
  KitReader in;
  if (!in.open(name)) return KIT_NO_FILE;
  KitSink sink(image, alpha);
  // kit_decode parses the header again itself, so the header and the pixels are read under the
  // same lock.
  return kit_decode(format, in, name, &sink);
}

}  // namespace

extern "C" {

int32_t VEXIL_API bmpinfo(const char* name, KitInfo* info) { return info_call(KIT_FMT_BMP, name, info); }
int32_t VEXIL_API gifinfo(const char* name, KitInfo* info) { return info_call(KIT_FMT_GIF, name, info); }
int32_t VEXIL_API jpeginfo(const char* name, KitInfo* info) { return info_call(KIT_FMT_JPEG, name, info); }
int32_t VEXIL_API pcxinfo(const char* name, KitInfo* info) { return info_call(KIT_FMT_PCX, name, info); }
int32_t VEXIL_API tgainfo(const char* name, KitInfo* info) { return info_call(KIT_FMT_TGA, name, info); }
int32_t VEXIL_API tiffinfo(const char* name, KitInfo* info) { return info_call(KIT_FMT_TIFF, name, info); }
int32_t VEXIL_API pnginfo(const char* name, KitInfo* info) { return info_call(KIT_FMT_PNG, name, info); }

// The plain loaders pass a null alpha, so only the colour picture is filled.
int32_t VEXIL_API loadbmp(const char* name, KitImage* image) { return load_call(KIT_FMT_BMP, name, image, nullptr); }
int32_t VEXIL_API loadgif(const char* name, KitImage* image) { return load_call(KIT_FMT_GIF, name, image, nullptr); }
int32_t VEXIL_API loadjpg(const char* name, KitImage* image) { return load_call(KIT_FMT_JPEG, name, image, nullptr); }
int32_t VEXIL_API loadpcx(const char* name, KitImage* image) { return load_call(KIT_FMT_PCX, name, image, nullptr); }
int32_t VEXIL_API loadtga(const char* name, KitImage* image) { return load_call(KIT_FMT_TGA, name, image, nullptr); }
int32_t VEXIL_API loadtif(const char* name, KitImage* image) { return load_call(KIT_FMT_TIFF, name, image, nullptr); }
int32_t VEXIL_API loadpng(const char* name, KitImage* image) { return load_call(KIT_FMT_PNG, name, image, nullptr); }

// A null alpha is refused with KIT_BAD_ARG instead of falling back to a colour-only load.
int32_t VEXIL_API loadtgawithalpha(const char* name, KitImage* image, KitImage* alpha) {
  return alpha ? load_call(KIT_FMT_TGA, name, image, alpha) : KIT_BAD_ARG;
}
int32_t VEXIL_API loadtifwithalpha(const char* name, KitImage* image, KitImage* alpha) {
  return alpha ? load_call(KIT_FMT_TIFF, name, image, alpha) : KIT_BAD_ARG;
}

}  // extern "C"
