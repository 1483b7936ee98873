// The detection table: each row's default extension and open function, and the order they are tried in,
// with the loop over the movie readers (DirectShow, AVI, TIF, JPEG, QuickTime) that ".qt" and ".mov"
// names run twice.
#include "media/input/detect.h"

#include <atomic>
#include <cstring>
#include <initializer_list>

#include "media/input/readers.h"
#include "util/filenames.h"
#include "util/media_init.h"

namespace {

struct Row {
  const char* extension;  // appended to a name without one; "" = the name as it is
  bool (*open)(GFILE* g, const char* name);
};

bool open_wav(GFILE* g, const char* name) { return gfile_open_wav_check(name) && gfile_open_sound(g, name); }
bool open_bmp(GFILE* g, const char* name) { return gfile_open_still(g, name, GFILE_TYPE_BMP); }
bool open_pcx(GFILE* g, const char* name) { return gfile_open_still(g, name, GFILE_TYPE_PCX); }
bool open_tga(GFILE* g, const char* name) { return gfile_open_still(g, name, GFILE_TYPE_TGA); }
bool open_gif(GFILE* g, const char* name) { return gfile_open_still(g, name, GFILE_TYPE_GIF); }
bool open_tif(GFILE* g, const char* name) { return gfile_open_still(g, name, GFILE_TYPE_TIF); }
bool open_jpeg(GFILE* g, const char* name) { return gfile_open_still(g, name, GFILE_TYPE_JPEG); }
bool open_png(GFILE* g, const char* name) { return gfile_open_still(g, name, GFILE_TYPE_PNG); }

// Rows whose reader this library does not carry yet (null) refuse every file.
const Row kRows[GFILE_ROW_COUNT] = {
    {"", nullptr},
    {".wav", open_wav},
    {"", gfile_open_flic},
    {".vxl", gfile_open_vexilor},
    {".zrn", gfile_open_zarn},
    {"", gfile_open_program},
    {".rla", gfile_open_rla},
    {".bmp", open_bmp},
    {".pcx", open_pcx},
    {".tga", open_tga},
    {".gif", open_gif},
    {".wmv", nullptr},  // DirectShow
    {".avi", gfile_open_avi},
    {".tif", open_tif},
    {".jpg", open_jpeg},
    {".mov", nullptr},  // QuickTime
    {".png", open_png},
    {"", gfile_open_sound},
    {".raw", gfile_open_raw},
};

std::atomic<uint32_t> g_disabled{0};
std::atomic<GFileDetectHook> g_hook{nullptr};

// The caller's name with the row's default extension appended when it has none.
struct Attempt {
  const char* caller;
  bool has_extension;
  char name[GFILE_NAME_SIZE + 8];

  // The name row would try; false when it does not fit the record's field.
  bool build(int32_t row) {
    const char* ext = has_extension ? "" : kRows[row].extension;
    const size_t n = std::strlen(caller), m = std::strlen(ext);
    if (n + m >= GFILE_NAME_SIZE) return false;
    std::memcpy(name, caller, n);
    std::memcpy(name + n, ext, m + 1);
    return true;
  }

  bool run(GFILE* g, int32_t row) {
    if ((g_disabled.load() & (1u << row)) || !build(row)) return false;
    if (GFileDetectHook hook = g_hook.load()) hook(row, name);
    if (!kRows[row].open || !kRows[row].open(g, name)) return false;
    gfile_copy_name(g->file_name, name);
    return true;
  }

  // Whether the row's default extension names no existing file (only for names without one).
  bool default_missing(int32_t row) { return !has_extension && (!build(row) || !gfile_file_exists(name)); }
};

}  // namespace

const char* gfile_row_extension(int32_t row) {
  return (row > 0 && row < GFILE_ROW_COUNT) ? kRows[row].extension : "";
}

void gfile_detect_enable(int32_t row, bool on) {
  if (row <= 0 || row >= GFILE_ROW_COUNT) return;
  if (on) {
    g_disabled.fetch_and(~(1u << row));
  } else {
    g_disabled.fetch_or(1u << row);
  }
}

void gfile_detect_set_hook(GFileDetectHook hook) { g_hook.store(hook); }

bool gfile_detect(GFILE* g, const char* caller) {
  Attempt a{caller, HasExtension(caller) != nullptr, {}};
  if (a.build(GFILE_ROW_WAV) && gfile_open_wav_check(a.name)) {
    // A wave file is sound only, or nothing.
    return a.run(g, GFILE_ROW_WAV);
  }
  if (GFileDetectHook hook = g_hook.load(); hook && a.build(GFILE_ROW_WAV)) hook(GFILE_ROW_WAV, a.name);
  for (int32_t row = GFILE_ROW_FLIC; row <= GFILE_ROW_GIF; ++row) {
    if (row == GFILE_ROW_BMP) ZLTVICInit();
    if (a.run(g, row)) return true;
  }
  // The movie readers. ".qt" and ".mov" names try QuickTime before DirectShow and AVI: their first pass
  // skips those two rows and, when QuickTime refuses, a second pass runs with them.
  const bool quicktime_name = gfile_extension_is(caller, ".qt") || gfile_extension_is(caller, ".mov");
  const bool jpeg_name = gfile_extension_is(caller, ".jpg") || gfile_extension_is(caller, ".jpeg");
  for (int pass = quicktime_name ? 0 : 1; pass < 2; ++pass) {
    bool to_quicktime = false;
    if (pass == 1) {
      if (!jpeg_name && a.run(g, GFILE_ROW_DIRECTSHOW)) return true;
      ZLTAVIInit();
      if (a.default_missing(GFILE_ROW_AVI)) {
        to_quicktime = true;
      } else if (a.run(g, GFILE_ROW_AVI)) {
        return true;
      } else if (quicktime_name) {
        break;  // the second pass of a QuickTime name ends with a refused AVI
      }
    }
    if (!to_quicktime) {
      if (a.run(g, GFILE_ROW_TIF)) return true;
      if (!quicktime_name && a.run(g, GFILE_ROW_JPEG)) return true;
    }
    if (a.default_missing(GFILE_ROW_QUICKTIME)) break;
    if (a.run(g, GFILE_ROW_QUICKTIME)) return true;
  }
  for (int32_t row : {GFILE_ROW_PNG, GFILE_ROW_SOUND, GFILE_ROW_RAW}) {
    if (a.run(g, row)) return true;
  }
  return false;
}
