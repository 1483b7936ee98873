// The kit's exported writers: our own for BMP, PCX, TGA, TIFF and JPEG, the system's for PNG and GIF.
#include "media/kit/encoders.h"
#include "media/kit/lock.h"
#include "media/kit/picture.h"
#include "media/kit/system.h"
#include "util/zltfile.h"

namespace {

using OwnWriter = int (*)(KitWriter&, const KitImage*, int);

// Shared path of our own writers: it checks the arguments, then holds the kit lock while the file
// is created, written by the format writer and finished; finish() supplies the result when writing
// succeeded.
int save_own(const char* name, const KitImage* image, int option, OwnWriter write) {
  if (!name || !kit_picture_ok(image)) return KIT_BAD_ARG;
  std::lock_guard<std::mutex> hold(kit_lock());
  KitWriter out;
  if (!out.create(name)) return KIT_WRITE_ERROR;
  const int result = write(out, image, option);
  if (result != KIT_OK) return result;  // the writer's destructor removes the file
  return out.finish();
}

// System writers open the file by name themselves, so a failed file is erased here, still under
// the lock.
int save_system(const char* name, const KitImage* image, int (*write)(const char*, const KitImage*)) {
  if (!name || !kit_picture_ok(image)) return KIT_BAD_ARG;
  std::lock_guard<std::mutex> hold(kit_lock());
  const int result = write(name, image);
  if (result != KIT_OK) ZLTFileErase(name);
  return result;
}

}  // namespace

extern "C" {

int32_t VEXIL_API savebmp(const char* name, const KitImage* image, int32_t) {
  // The option is ignored; a captureless lambda converts to OwnWriter to adapt the two-argument
  // writer.
  return save_own(name, image, 0, [](KitWriter& out, const KitImage* p, int) { return bmp_write(out, p); });
}

int32_t VEXIL_API savejpg(const char* name, const KitImage* image, int32_t quality) {
  return save_own(name, image, quality, jpeg_write);
}

int32_t VEXIL_API savetga(const char* name, const KitImage* image, int32_t option) {
  // Any nonzero option asks tga_write for run-length packets.
  return save_own(name, image, option,
                  [](KitWriter& out, const KitImage* p, int o) { return tga_write(out, p, o != 0); });
}

int32_t VEXIL_API savetif(const char* name, const KitImage* image, int32_t option) {
  // Any nonzero option becomes tiff_write's flag.
  return save_own(name, image, option,
                  [](KitWriter& out, const KitImage* p, int o) { return tiff_write(out, p, o != 0); });
}

int32_t VEXIL_API savepcx(const char* name, const KitImage* image) {
  return save_own(name, image, 0, [](KitWriter& out, const KitImage* p, int) { return pcx_write(out, p); });
}

int32_t VEXIL_API savegif(const char* name, const KitImage* image) {
  // The depth check comes before the lock; a null image goes on to save_system, which returns
  // KIT_BAD_ARG.
  if (image && image->bits != 8) return KIT_UNSUPPORTED;
  return save_system(name, image, system_write_gif);
}

int32_t VEXIL_API savepng(const char* name, const KitImage* image, int32_t) {
  // PNG takes 8-, 24- and 32-bit pictures; other depths never reach the system writer.
  if (image && image->bits != 8 && image->bits != 24 && image->bits != 32) return KIT_UNSUPPORTED;
  return save_system(name, image, system_write_png);
}

}  // extern "C"
