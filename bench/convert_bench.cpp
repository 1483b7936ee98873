// bench_convert: the same 8-bit frames (a raw frame file) written as a Vexilor movie (ours), a GIF
// (giflib, with ImageMagick's "-layers optimize" frame differencing: the changed rectangle only, pixels
// that did not change made transparent), and a flic (our writer); then each decoded in this process:
// file size and decode frames per second side by side. APNG: Debian's libpng carries no APNG support.
// A fixed-pass mode runs one decoder inside bench_convert_decode, for callgrind --toggle-collect.
#include <gif_lib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/movie.h"
#include "runtime/vexil.h"
#include "tools/vexil/encode_movie.h"
#include "tools/vexil/rawb.h"
#include "util/flic_read.h"
#include "util/flic_write.h"
#include "util/zltfile.h"

namespace {

const char kUsage[] =
    "usage: bench_convert FRAMES.rawb NAME OUTDIR   write NAME.vxl, NAME.gif, NAME.flc in OUTDIR; print sizes\n"
    "                                               and decode frames per second\n"
    "       bench_convert --decode vxl|gif|flc FILE PASSES   decode PASSES passes inside bench_convert_decode\n";

// Pixels and palettes are parallel: entry k of each belongs to frame k, and each palette is 768
// bytes.
struct Frames {
  uint32_t width = 0, height = 0;
  int32_t rate_code = 0;
  std::vector<std::vector<uint8_t>> pixels;
  std::vector<std::vector<uint8_t>> palettes;
};

// The changed flag from next is ignored, so every frame keeps its own palette copy. A file with no
// frames fails, which keeps later code from reading palettes[0] of an empty list.
bool load(const std::string& path, Frames* f) {
  RawbReader r;
  if (!r.open(path)) return false;
  f->width = r.header().width;
  f->height = r.header().height;
  f->rate_code = r.header().rate_code;
  bool changed = false;
  while (r.next(&changed)) {
    f->pixels.push_back(r.pixels());
    f->palettes.emplace_back(r.palette(), r.palette() + 768);
  }
  return !f->pixels.empty();
}

// A missing file or a failed ftell gives 0, which main also uses to turn the size ratio column
// off.
uint64_t file_size(const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return 0;
  std::fseek(f, 0, SEEK_END);
  const long n = std::ftell(f);
  std::fclose(f);
  return n > 0 ? uint64_t(n) : 0;
}

// ---- GIF through giflib, differenced as ImageMagick's -layers optimize does.

ColorMapObject* colour_map(const std::vector<uint8_t>& palette) {
  // The 768 palette bytes are read as 256 red, green, blue triples.
  GifColorType colours[256];
  for (int i = 0; i < 256; ++i) colours[i] = {palette[3 * i], palette[3 * i + 1], palette[3 * i + 2]};
  return GifMakeMapObject(256, colours);
}

bool write_gif(const Frames& f, const std::string& path) {
  int error = 0;
  GifFileType* gif = EGifOpenFileName(path.c_str(), false, &error);
  if (!gif) return false;
  // True selects GIF89, which the graphics control and application extensions written below belong
  // to.
  EGifSetGifVersion(gif, true);
  ColorMapObject* global = colour_map(f.palettes[0]);
  EGifPutScreenDesc(gif, int(f.width), int(f.height), 8, 0, global);
  // NETSCAPE2.0 data: sub-block id 1, then a little-endian 16-bit loop count of 0, which means
  // loop forever.
  const uint8_t loop[3] = {1, 0, 0};
  EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE);
  EGifPutExtensionBlock(gif, 11, "NETSCAPE2.0");
  EGifPutExtensionBlock(gif, 3, loop);
  EGifPutExtensionTrailer(gif);
  // Positive rate codes are divided by 1000 and negative ones negated and divided by 10: 4000
  // gives 4 hundredths, -250 gives 25.
  const int delay = f.rate_code > 0 ? f.rate_code / 1000 : -f.rate_code / 10;  // hundredths of a second
  const size_t n = size_t(f.width) * f.height;
  std::vector<uint8_t> row(f.width);
  for (size_t k = 0; k < f.pixels.size(); ++k) {
    const uint8_t* cur = f.pixels[k].data();
    const uint8_t* pal = f.palettes[k].data();
    const uint8_t* prev = k ? f.pixels[k - 1].data() : nullptr;
    const uint8_t* prev_pal = k ? f.palettes[k - 1].data() : nullptr;
    // Compares the RGB colour each pixel shows now and in the previous frame, not its index, so a
    // palette change that keeps a pixel's colour counts as unchanged; on frame 0 prev is null and
    // every pixel counts as changed.
    auto same = [&](size_t i) { return prev && std::memcmp(pal + 3 * cur[i], prev_pal + 3 * prev[i], 3) == 0; };
    // The rectangle of changed pixels (1x1 when nothing changed, as ImageMagick keeps).
    uint32_t x0 = f.width, y0 = f.height, x1 = 0, y1 = 0;
    for (uint32_t y = 0; y < f.height; ++y)
      for (uint32_t x = 0; x < f.width; ++x)
        if (!same(size_t(y) * f.width + x)) {
          if (x < x0) x0 = x;
          if (x > x1) x1 = x;
          if (y < y0) y0 = y;
          if (y > y1) y1 = y;
        }
    // When no pixel changed, x0 is still the width and x1 is 0, so the rectangle collapses to the
    // single pixel at the origin.
    if (x0 > x1) x0 = x1 = y0 = y1 = 0;
    // A transparent index: one the rectangle's changed pixels do not use.
    bool used[256] = {};
    // Only changed pixels mark their index: unchanged ones are written as the transparent index,
    // so their own index does not matter.
    for (uint32_t y = y0; y <= y1; ++y)
      for (uint32_t x = x0; x <= x1; ++x)
        if (!same(size_t(y) * f.width + x)) used[cur[size_t(y) * f.width + x]] = true;
    int transparent = -1;
    // Searched from 255 down; frame 0 gets none because it has no previous frame. If all 256
    // indices are used, transparent stays -1 and unchanged pixels are written with their own
    // index.
    for (int i = 255; i >= 0 && prev; --i)
      if (!used[i]) {
        transparent = i;
        break;
      }
    GraphicsControlBlock gcb{};
    // Each frame stays on the canvas, so the next frame's rectangle and transparent pixels draw
    // over it, which the differencing depends on.
    gcb.DisposalMode = DISPOSE_DO_NOT;
    gcb.DelayTime = delay;
    gcb.TransparentColor = transparent >= 0 ? transparent : NO_TRANSPARENT_COLOR;
    GifByteType ext[4];
    EGifGCBToExtension(&gcb, ext);
    EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, ext);
    // The global map is frame 0's palette, so a local map is written only for frames whose palette
    // differs from it.
    const bool new_palette = k && f.palettes[k] != f.palettes[0];
    ColorMapObject* local = new_palette ? colour_map(f.palettes[k]) : nullptr;
    EGifPutImageDesc(gif, int(x0), int(y0), int(x1 - x0 + 1), int(y1 - y0 + 1), false, local);
    for (uint32_t y = y0; y <= y1; ++y) {
      for (uint32_t x = x0; x <= x1; ++x) {
        const size_t i = size_t(y) * f.width + x;
        // An unchanged pixel gets the transparent index so the previous frame shows through; a
        // changed one keeps its index into this frame's palette.
        row[x - x0] = (transparent >= 0 && same(i)) ? uint8_t(transparent) : cur[i];
      }
      EGifPutLine(gif, row.data(), int(x1 - x0 + 1));
    }
    if (local) GifFreeMapObject(local);
    (void)n;
  }
  GifFreeMapObject(global);
  return EGifCloseFile(gif, &error) == GIF_OK;
}

// Decodes every frame onto an 8-bit canvas (transparent pixels keep the canvas). Returns the frames.
uint32_t decode_gif(const std::string& path, std::vector<uint8_t>* canvas) {
  int error = 0;
  GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
  if (!gif) return 0;
  canvas->assign(size_t(gif->SWidth) * gif->SHeight, 0);
  std::vector<uint8_t> row(size_t(gif->SWidth));
  int transparent = NO_TRANSPARENT_COLOR;
  uint32_t frames = 0;
  GifRecordType type;
  do {
    if (DGifGetRecordType(gif, &type) != GIF_OK) break;
    if (type == IMAGE_DESC_RECORD_TYPE) {
      if (DGifGetImageDesc(gif) != GIF_OK) break;
      const GifImageDesc& d = gif->Image;
      for (int y = 0; y < d.Height; ++y) {
        // A failed line ends only this image's rows; the next DGifGetRecordType call then decides
        // whether decoding goes on.
        if (DGifGetLine(gif, row.data(), d.Width) != GIF_OK) break;
        uint8_t* out = canvas->data() + size_t(d.Top + y) * gif->SWidth + d.Left;
        for (int x = 0; x < d.Width; ++x)
          if (row[x] != transparent) out[x] = row[x];
      }
      ++frames;
      // A graphics control block applies only to the next image, so its transparent index is
      // cleared after each image.
      transparent = NO_TRANSPARENT_COLOR;
    } else if (type == EXTENSION_RECORD_TYPE) {
      int code = 0;
      GifByteType* block = nullptr;
      if (DGifGetExtension(gif, &code, &block) != GIF_OK) break;
      if (code == GRAPHICS_EXT_FUNC_CODE && block) {
        GraphicsControlBlock gcb;
        // block[0] is the length byte of the extension data and block + 1 its first data byte.
        DGifExtensionToGCB(block[0], block + 1, &gcb);
        transparent = gcb.TransparentColor;
      }
      // Any further sub-blocks of the extension are skipped until giflib returns a null block.
      while (block) {
        if (DGifGetExtensionNext(gif, &block) != GIF_OK) break;
      }
    }
  } while (type != TERMINATE_RECORD_TYPE);
  DGifCloseFile(gif, &error);
  return frames;
}

// ---- Flic through our writer and reader.

bool write_flc(const Frames& f, const std::string& path) {
  // Positive rate codes are negated and others passed unchanged, so the writer always gets a code
  // of zero or below.
  ZLTOFLIC* o = ZLTOFlicCreate(path.c_str(), uint16_t(f.width), uint16_t(f.height), f.rate_code > 0 ? -f.rate_code : f.rate_code);
  if (!o) return false;
  for (size_t k = 0; k < f.pixels.size(); ++k) ZLTOFlicPutNext(o, f.pixels[k].data(), f.palettes[k].data());
  return ZLTOFlicClose(o) != 0;
}

uint32_t decode_flc(const std::string& path, std::vector<uint8_t>* canvas) {
  ZLTFLIC* f = ZLTFlicOpen(path.c_str());
  if (!f) return 0;
  // The canvas follows the reader's stride and padded height, which can be larger than width by
  // height.
  canvas->assign(size_t(f->stride) * f->padded_height, 0);
  for (uint32_t k = 0; k < f->frame_count; ++k) ZLTFlicGetNext(f, canvas->data());
  const uint32_t n = f->frame_count;
  ZLTFlicClose(f);
  return n;
}

// ---- Vexilor through our runtime.

uint32_t decode_vxl(const std::string& path, std::vector<uint8_t>* canvas) {
  // Opened with flags 0, the stream mode of bench_decode's memory figures, not with VEXIL_PRELOAD.
  VexilMovie* m = VexilOpen(path.c_str(), 0, 0xFFFFFFFFu);
  if (!m) return 0;
  canvas->assign(size_t(m->width) * m->height, 0);
  VexilSetOutputBuffer(m, 0, 0, int32_t(m->width), int32_t(m->height), canvas->data(), VEXIL_OUTPUT_8BIT);
  const uint32_t n = m->frame_count;
  for (uint32_t k = 0; k < n; ++k) {
    VexilDecodeFrame(m);
    VexilAdvanceFrame(m);
  }
  VexilClose(m);
  return n;
}

// An unknown kind decodes nothing and returns 0 frames, which the --decode path reports as
// failure.
uint32_t decode_any(const std::string& kind, const std::string& path, std::vector<uint8_t>* canvas) {
  if (kind == "vxl") return decode_vxl(path, canvas);
  if (kind == "gif") return decode_gif(path, canvas);
  if (kind == "flc") return decode_flc(path, canvas);
  return 0;
}

}  // namespace

// What callgrind measures: passes whole decodes of one file, opening included.
extern "C" __attribute__((noinline)) uint64_t bench_convert_decode(const char* kind, const char* path, int passes) {
  // One canvas serves all passes; each decode resizes and zeroes it again.
  std::vector<uint8_t> canvas;
  uint64_t frames = 0;
  for (int p = 0; p < passes; ++p) frames += decode_any(kind, path, &canvas);
  return frames;
}

int main(int argc, char** argv) {
  if (argc == 5 && !std::strcmp(argv[1], "--decode")) {
    // Zero passes decode nothing: a call with an empty inside, for comparison in callgrind, as
    // bench_decode does.
    bench_convert_decode(argv[2], argv[3], 0);
    // atoi gives 0 for text that is not a number, so no frames are decoded and the exit status is
    // 1.
    const uint64_t frames = bench_convert_decode(argv[2], argv[3], std::atoi(argv[4]));
    std::printf("%llu frames\n", static_cast<unsigned long long>(frames));
    return frames ? 0 : 1;
  }
  if (argc != 4) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  Frames f;
  if (!load(argv[1], &f)) {
    std::fprintf(stderr, "bench_convert: cannot read %s\n", argv[1]);
    return 1;
  }
  // Files go straight into OUTDIR; the directory is not created here.
  const std::string base = std::string(argv[3]) + "/" + argv[2];
  EncodeOptions opt;
  std::string error;
  // The Vexilor movie is encoded from the raw frame file itself, not from the frames loaded above.
  const bool vxl_ok = EncodeMovie(argv[1], base + ".vxl", opt, nullptr, &error);
  if (!vxl_ok) std::fprintf(stderr, "bench_convert: %s\n", error.c_str());
  const bool gif_ok = write_gif(f, base + ".gif");
  // The flic is written only for even widths; an odd width shows as n/a.
  const bool flc_ok = f.width % 2 == 0 && write_flc(f, base + ".flc");
  std::printf("%s: %zu frames of %ux%u\n", argv[2], f.pixels.size(), f.width, f.height);
  std::printf("  %-22s %12s %14s %10s\n", "format", "bytes", "decode fps", "x GIF size");
  const uint64_t gif_bytes = file_size(base + ".gif");
  struct Row {
    const char* name;
    const char* kind;
    bool ok;
  } rows[] = {{"Vexilor (ours)", "vxl", vxl_ok}, {"GIF (giflib, optimized)", "gif", gif_ok}, {"FLC (our writer)", "flc", flc_ok},
              {"APNG", "", false}};
  for (const Row& r : rows) {
    if (!r.ok) {
      // Only the APNG row has an empty kind, so only it gets the note.
      std::printf("  %-22s %12s %14s\n", r.name, "n/a", r.kind[0] ? "" : "(Debian's libpng has no APNG)");
      continue;
    }
    const std::string path = base + "." + r.kind;
    std::vector<uint8_t> canvas;
    // Enough passes for half a second.
    uint64_t frames = 0;
    int passes = 0;
    const auto t0 = std::chrono::steady_clock::now();
    double t = 0;
    do {
      frames += decode_any(r.kind, path, &canvas);
      ++passes;
      t = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    } while (t < 0.5 && passes < 1000);
    const uint64_t bytes = file_size(path);
    // Size against the GIF's: 120000 bytes against a 300000-byte GIF prints 0.40; 0.00 when the
    // GIF's size is unknown.
    std::printf("  %-22s %12llu %14.0f %10.2f\n", r.name, static_cast<unsigned long long>(bytes), double(frames) / t,
                gif_bytes ? double(bytes) / double(gif_bytes) : 0.0);
  }
  return 0;
}
