// Still images (BMP, PCX, TGA, GIF, TIF, JPEG, PNG) as a graphics input through the still-image kit:
// one frame at 15 frames per second, 8-bit with its palette for pictures of up to 8 bits per pixel,
// 24-bit otherwise, and 32-bit with the alpha byte on top when the file has alpha and the caller keeps it.
#include <cstring>

#include "media/deliver/guarded_sites.h"
#include "media/input/readers.h"
#include "media/kit/kit.h"
#include "util/utilmalloc.h"
#include "util/zltfile.h"

namespace {

// Largest side of a still picture.
constexpr int32_t kMaxSide = 8192;
// JPEG files must be smaller than this.
constexpr uint64_t kMaxJpegBytes = 3500000;

typedef int32_t(VEXIL_API* LoadFn)(const char* name, KitImage* image);
typedef int32_t(VEXIL_API* LoadAlphaFn)(const char* name, KitImage* image, KitImage* alpha);
typedef int32_t(VEXIL_API* InfoFn)(const char* name, KitInfo* info);

struct Format {
  int32_t type;
  const char* display;
  InfoFn info;
  LoadFn load;
  LoadAlphaFn load_alpha;  // null: the format has no alpha-aware loader
};

const Format kFormats[] = {
    {GFILE_TYPE_BMP, "BMP still image", bmpinfo, loadbmp, nullptr},
    {GFILE_TYPE_GIF, "GIF still image", gifinfo, loadgif, nullptr},
    {GFILE_TYPE_TIF, "TIF still image", tiffinfo, loadtif, loadtifwithalpha},
    {GFILE_TYPE_JPEG, "JPEG still image", jpeginfo, loadjpg, nullptr},
    {GFILE_TYPE_TGA, "TGA still image", tgainfo, loadtga, loadtgawithalpha},
    {GFILE_TYPE_PNG, "PNG still image", pnginfo, loadpng, nullptr},
    {GFILE_TYPE_PCX, "PCX still image", pcxinfo, loadpcx, nullptr},
};

struct StillState : GFileReaderState {
  const Format* format;
  int32_t kit_bits;  // 8 or 24
  bool with_alpha;   // load the alpha plane and deliver 32-bit pixels
  bool loaded;
  KitImage image, alpha;
  uint8_t* merged;   // 32-bit picture with alpha, top row first
};

StillState* state(GFILE* g) { return static_cast<StillState*>(g->reader); }

// Whether the information the kit gave makes the file a still of this row.
bool accepted(int32_t type, const KitInfo& info, const char* name) {
  if (info.width < 1 || info.height < 1 || info.width > kMaxSide || info.height > kMaxSide || info.bits < 1) return false;
  switch (type) {
    case GFILE_TYPE_GIF:
      return info.single_image == 1;
    case GFILE_TYPE_TIF:
      return info.bits_per_sample >= 2 && info.bits_per_sample <= 15;
    case GFILE_TYPE_JPEG:
      return zltfilesize(name) < kMaxJpegBytes;
    default:
      return true;
  }
}

bool has_alpha(int32_t type, const KitInfo& info) {
  if (type == GFILE_TYPE_TGA) return info.bits >= 24 && info.alpha_bits == 8;
  if (type == GFILE_TYPE_TIF) {
    return (info.samples_per_pixel == 4 && info.photometric == 2) ||
           (info.samples_per_pixel == 2 && (info.photometric == 0 || info.photometric == 1));
  }
  return false;
}

// Loads the picture (once) and makes it the current one; a picture that cannot be loaded is blank, with
// a warning.
bool read_frame(GFILE* g, bool* palette_changed) {
  StillState* s = state(g);
  g->bytes_read = g->total_frames ? static_cast<uint32_t>(g->file_size / g->total_frames) : 0;
  if (!s->loaded) {
    s->loaded = true;
    const int32_t w = g->source_width, h = g->source_height;
    if (allocimage(&s->image, w, h, s->kit_bits) != KIT_OK ||
        (s->with_alpha && allocimage(&s->alpha, w, h, 8) != KIT_OK)) {
      gfile_say(g, ZLT_MSG_ERROR, "Out of memory");
      freeimage(&s->image);
      freeimage(&s->alpha);
      std::memset(&s->image, 0, sizeof s->image);
      std::memset(&s->alpha, 0, sizeof s->alpha);
    } else {
      int32_t result = KIT_BAD_DATA;
      const char* name = g->file_name;
      KitImage* image = &s->image;
      KitImage* alpha = &s->alpha;
      const Format* f = s->format;
      const bool with_alpha = s->with_alpha;
      if (!gfile_guarded(g, GFILE_SITE_STILL_LOAD, [&result, f, name, image, alpha, with_alpha] {
            result = with_alpha ? f->load_alpha(name, image, alpha) : f->load(name, image);
          })) {
        result = KIT_BAD_DATA;  // the guard has warned
      } else if (result == KIT_NO_MEMORY) {
        gfile_say(g, ZLT_MSG_ERROR, "Out of memory");
      } else if (result != KIT_OK) {
        gfile_say_damaged(g, 1);
      }
      if (result != KIT_OK) {
        freeimage(&s->image);
        freeimage(&s->alpha);
        std::memset(&s->image, 0, sizeof s->image);
        std::memset(&s->alpha, 0, sizeof s->alpha);
      } else if (s->with_alpha) {
        s->merged = gfile_frame_buffer(g, static_cast<uint64_t>(w) * 4 * static_cast<uint64_t>(h));
        if (s->merged) {
          for (int32_t y = 0; y < h; ++y) {
            const uint8_t* colour = s->image.pixels + static_cast<ptrdiff_t>(h - 1 - y) * s->image.pitch;
            const uint8_t* a = s->alpha.pixels + static_cast<ptrdiff_t>(h - 1 - y) * s->alpha.pitch;
            uint8_t* out = s->merged + static_cast<size_t>(y) * static_cast<size_t>(w) * 4;
            for (int32_t x = 0; x < w; ++x) {
              out[4 * x] = colour[3 * x];
              out[4 * x + 1] = colour[3 * x + 1];
              out[4 * x + 2] = colour[3 * x + 2];
              out[4 * x + 3] = a[x];
            }
          }
        }
      }
      if (result == KIT_OK && s->kit_bits == 8) {
        uint8_t palette[768];
        for (int i = 0; i < 256; ++i) {
          palette[3 * i] = s->image.palette[i][2];
          palette[3 * i + 1] = s->image.palette[i][1];
          palette[3 * i + 2] = s->image.palette[i][0];
        }
        *palette_changed = true;
        std::memcpy(g->source_palette, palette, sizeof palette);
      }
    }
  }
  const int32_t w = g->source_width, h = g->source_height;
  if (s->merged) {
    g->picture = s->merged;
    g->picture_pitch = static_cast<ptrdiff_t>(w) * 4;
    g->bits = 32;
  } else if (s->image.pixels && !s->with_alpha) {
    // Kit pictures are stored bottom-up.
    g->picture = s->image.pixels + static_cast<ptrdiff_t>(h - 1) * s->image.pitch;
    g->picture_pitch = -static_cast<ptrdiff_t>(s->image.pitch);
    g->bits = s->kit_bits;
  } else {
    gfile_blank_picture(g);
    return true;
  }
  g->picture_width = w;
  g->picture_height = h;
  return true;
}

void nothing(GFILE*) {}

void close(GFILE* g) {
  StillState* s = state(g);
  if (s->image.pixels) freeimage(&s->image);
  if (s->alpha.pixels) freeimage(&s->alpha);
  utilfree(s);
}

const GFileReaderOps kOps = {read_frame, nothing, close};

}  // namespace

bool gfile_open_still(GFILE* g, const char* name, int32_t type) {
  const Format* f = nullptr;
  for (const Format& each : kFormats) {
    if (each.type == type) f = &each;
  }
  if (!f) return false;
  KitInfo info{};
  if (f->info(name, &info) != KIT_OK || !accepted(type, info, name)) return false;
  StillState* s = gfile_new_state<StillState>(type);
  if (!s) return false;
  s->format = f;
  const bool alpha = f->load_alpha && has_alpha(type, info);
  s->kit_bits = info.bits <= 8 ? 8 : 24;
  s->with_alpha = alpha && (g->flags & GFILE_KEEP_ALPHA);
  gfile_accept(g, {type, f->display, info.width, info.height, s->with_alpha ? 32 : s->kit_bits, GFILE_DEFAULT_RATE, 1},
               &kOps, s);
  g->has_alpha = alpha;
  return true;
}
