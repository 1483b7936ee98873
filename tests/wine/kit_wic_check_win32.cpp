// The kit's Windows parts. Driven by kit_wic.sh, the imaging path (PNG, JPEG, TIFF, GIF): reads the
// files the script made with ImageMagick and compares them with ImageMagick's pixels; writes files that
// the script then reads back with Pillow, tiffinfo and ImageMagick. VEXIL_KIT_DIR names the script's
// folder (a Windows path); without it those tests are skipped. And viewimage on a memory DC.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "media/kit/kit.h"

namespace {

// Owns one kit picture: allocated with the given size and depth on construction, freed on
// destruction.
struct Picture {
  KitImage image{};
  Picture(int32_t w, int32_t h, int32_t bits) { allocimage(&image, w, h, bits); }
  ~Picture() { freeimage(&image); }
};

// Gives an empty string when the variable is unset; the script-driven tests skip on empty.
std::string folder() {
  const char* dir = std::getenv("VEXIL_KIT_DIR");
  return dir ? dir : "";
}

// A missing file gives an empty vector, which `worst` then scores as a size mismatch of 1000.
std::vector<uint8_t> read_all(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

// Red, green, blue (or the alpha plane, or an 8-bit plane) of a kit picture of any depth, top row
// first, its first width columns.
std::vector<uint8_t> rgb_of(const KitImage& p, int32_t width, bool alpha) {
  std::vector<uint8_t> out;
  // Rows are walked from the last stored to the first, so the output starts with the top row.
  for (int32_t y = p.height - 1; y >= 0; --y) {
    const uint8_t* row = p.pixels + y * p.pitch;
    for (int32_t x = 0; x < width; ++x) {
      if (alpha) {
        // A 32-bit picture keeps alpha in the fourth byte of each pixel. Any other picture passed
        // here is an 8-bit plane, read one byte per column.
        out.push_back(p.bits == 32 ? row[4 * x + 3] : row[x]);
        continue;
      }
      // `per` is pixels per byte for indexed depths: 8 for 1 bit, 2 for 4 bits, 1 for 8 bits. It
      // is 0 for 24 and 32 bits, where the pixel's bytes are read directly. Example, 4-bit at x =
      // 3: byte `row[1]`, shift 8 - 4*2 = 0, mask 15, so the low nibble indexes the palette.
      const int per = p.bits <= 8 ? 8 / p.bits : 0;
      const uint8_t* q = per ? p.palette[(row[x / per] >> (8 - p.bits * (x % per + 1))) & ((1 << p.bits) - 1)]
                             : row + x * (p.bits / 8);
      // Pixels and palette entries store blue, green, red; they are pushed as red, green, blue.
      out.push_back(q[2]), out.push_back(q[1]), out.push_back(q[0]);
    }
  }
  return out;
}

// Gives the largest absolute difference between two byte runs. A length mismatch returns 1000,
// which is above any tolerance in the manifest.
int worst(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  if (a.size() != b.size()) return 1000;
  int w = 0;
  for (size_t i = 0; i < a.size(); ++i) w = std::max(w, std::abs(int(a[i]) - int(b[i])));
  return w;
}

struct Kind {
  const char* name;
  int32_t(VEXIL_API* info)(const char*, KitInfo*);
  int32_t(VEXIL_API* load)(const char*, KitImage*);
};
const Kind kKinds[] = {{"png", pnginfo, loadpng}, {"jpg", jpeginfo, loadjpg}, {"tif", tiffinfo, loadtif}, {"gif", gifinfo, loadgif}};

// manifest.txt: one line per file: name, kind, width, height, info bits, tolerance, 1 when the file's
// alpha is compared. NAME.rgb and NAME.alpha hold ImageMagick's pixels.
TEST(KitWic, ReadsWhatImageMagickWrote) {
  const std::string dir = folder();
  if (dir.empty()) GTEST_SKIP() << "run through kit_wic.sh";
  std::ifstream manifest(dir + "\\in\\manifest.txt");
  ASSERT_TRUE(manifest.good());
  int files = 0;
  for (std::string line; std::getline(manifest, line);) {
    std::istringstream fields(line);
    std::string name, kind;
    int32_t width = 0, height = 0, bits = 0, tolerance = 0, alpha = 0;
    // A line without all seven fields is skipped and not counted in `files`.
    if (!(fields >> name >> kind >> width >> height >> bits >> tolerance >> alpha)) continue;
    SCOPED_TRACE(name);
    ++files;
    const Kind* k = nullptr;
    for (const Kind& c : kKinds) {
      if (kind == c.name) k = &c;
    }
    // A kind outside the four entries fails the test rather than passing silently.
    ASSERT_TRUE(k);
    const std::string path = dir + "\\in\\" + name;
    KitInfo info;
    ASSERT_EQ(k->info(path.c_str(), &info), KIT_OK);
    EXPECT_EQ(info.width, width);
    EXPECT_EQ(info.height, height);
    EXPECT_EQ(info.bits, bits);
    const std::vector<uint8_t> want = read_all(path + ".rgb");
    // Each file is loaded into 8-, 24- and 32-bit pictures. The 8-bit load is skipped when the
    // file has more than 8 bits per pixel.
    for (int32_t depth : {8, 24, 32}) {
      if (depth == 8 && bits > 8) continue;
      SCOPED_TRACE(depth);
      // The picture is one column wider than the file; `rgb_of` compares only the file's width
      // columns.
      Picture p(width + 1, height, depth);
      ASSERT_EQ(k->load(path.c_str(), &p.image), KIT_OK);
      EXPECT_LE(worst(rgb_of(p.image, width, false), want), tolerance);
      // Alpha can only be kept in a 32-bit picture, and it must match exactly.
      if (depth == 32 && alpha) {
        EXPECT_EQ(worst(rgb_of(p.image, width, true), read_all(path + ".alpha")), 0);
      }
    }
    // TIFF files are also read with a separate alpha plane. A file without alpha is expected to
    // give a plane of all 255.
    if (kind == "tif") {
      Picture p(width, height, 24), a(width, height, 8);
      ASSERT_EQ(loadtifwithalpha(path.c_str(), &p.image, &a.image), KIT_OK);
      const std::vector<uint8_t> plane = rgb_of(a.image, width, true);
      EXPECT_EQ(worst(plane, alpha ? read_all(path + ".alpha") : std::vector<uint8_t>(plane.size(), 255)), 0);
    }
  }
  // Requires more than ten parsed files, so a nearly empty manifest cannot pass.
  EXPECT_GT(files, 10);
}

// Writes out\NAME and out\NAME.rgb (what was written, red, green, blue, and alpha for 32-bit pictures,
// top row first) for the script to compare with Pillow's reading.
TEST(KitWic, WritesFilesOthersRead) {
  const std::string dir = folder();
  if (dir.empty()) GTEST_SKIP() << "run through kit_wic.sh";
  const struct {
    const char* name;
    int32_t bits;
    int32_t (*save)(const char*, const KitImage*);
  } cases[] = {
      {"a.png", 8, [](const char* n, const KitImage* p) { return savepng(n, p, 0); }},
      {"b.png", 24, [](const char* n, const KitImage* p) { return savepng(n, p, 0); }},
      {"c.png", 32, [](const char* n, const KitImage* p) { return savepng(n, p, 0); }},
      {"a.gif", 8, [](const char* n, const KitImage* p) { return savegif(n, p); }},
      {"q30.jpg", 24, [](const char* n, const KitImage* p) { return savejpg(n, p, 30); }},
      {"q100.jpg", 24, [](const char* n, const KitImage* p) { return savejpg(n, p, 100); }},
      {"lzw.tif", 24, [](const char* n, const KitImage* p) { return savetif(n, p, 1); }},
      {"lzw8.tif", 8, [](const char* n, const KitImage* p) { return savetif(n, p, 1); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // At 41 x 27 the rows are padded, so pitch and width differ.
    Picture p(41, 27, c.bits);
    for (int32_t y = 0; y < 27; ++y) {
      // The whole pitch is filled, padding included. Rows where y/5 is odd (5 to 9, 15 to 19, 25
      // and 26) are all 77. At x = 3, y = 2 the value is 27 + 10 + 6 = 43.
      for (int32_t x = 0; x < p.image.pitch; ++x) {
        p.image.pixels[y * p.image.pitch + x] = static_cast<uint8_t>((y / 5) % 2 ? 77 : x * 9 + y * 5 + (x * y) % 7);
      }
    }
    // An 8-bit picture gets a full 256-entry table with distinct red, green and blue ramps, so
    // indices map to telling colours.
    if (c.bits == 8) {
      for (int i = 0; i < 256; ++i) {
        p.image.palette[i][0] = static_cast<uint8_t>(i), p.image.palette[i][1] = static_cast<uint8_t>(i * 3);
        p.image.palette[i][2] = static_cast<uint8_t>(255 - i);
      }
      p.image.colors = 256;
    }
    const std::string path = dir + "\\out\\" + c.name;
    ASSERT_EQ(c.save(path.c_str(), &p.image), KIT_OK);
    // The expected colours come from the picture itself, so for 8-bit files they are the palette's
    // colours.
    std::vector<uint8_t> expect = rgb_of(p.image, 41, false);
    if (c.bits == 32) {
      const std::vector<uint8_t> a = rgb_of(p.image, 41, true);
      expect.insert(expect.end(), a.begin(), a.end());
    }
    // NAME.rgb is written beside the file for the script to read.
    std::ofstream(path + ".rgb", std::ios::binary).write(reinterpret_cast<const char*>(expect.data()),
                                                        static_cast<std::streamsize>(expect.size()));
    // The kit reads back what it wrote, through the same component.
    Picture back(41, 27, c.bits == 32 ? 32 : 24);
    // Picks the loader from the extension: png 0, jpg 1, tif 2, anything else (gif) 3.
    const Kind& k = kKinds[std::string(c.name).find(".png") != std::string::npos   ? 0
                           : std::string(c.name).find(".jpg") != std::string::npos ? 1
                           : std::string(c.name).find(".tif") != std::string::npos ? 2
                                                                                   : 3];
    ASSERT_EQ(k.load(path.c_str(), &back.image), KIT_OK);
    const bool lossy = std::string(c.name).find(".jpg") != std::string::npos;
    // The quality-30 JPEG is not compared, the quality-100 JPEG may differ by 3, and every other
    // format must come back exactly.
    if (!lossy || std::string(c.name) == "q100.jpg") {
      EXPECT_LE(worst(rgb_of(back.image, 41, false), rgb_of(p.image, 41, false)), lossy ? 3 : 0);
    }
  }
}

TEST(KitView, ViewimageDrawsEveryDepthAtItsPlaceAndNowhereElse) {
  // A 64 x 40 top-down 32-bit DIB section filled with a sentinel.
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof bi.bmiHeader;
  bi.bmiHeader.biWidth = 64;
  // A negative height makes the section top-down, so `screen[y*64 + x]` is row y counted from the
  // top.
  bi.bmiHeader.biHeight = -40;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP dib = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  ASSERT_TRUE(dc && dib && bits);
  HGDIOBJ old = SelectObject(dc, dib);
  auto* screen = static_cast<uint32_t*>(bits);
  for (int32_t depth : {1, 4, 8, 24, 32}) {
    SCOPED_TRACE(depth);
    // The sentinel is refilled for each depth, so pixels left by the previous depth cannot pass as
    // drawn.
    for (int i = 0; i < 64 * 40; ++i) screen[i] = 0x00ABCDEF;
    Picture p(13, 7, depth);
    for (int32_t y = 0; y < 7; ++y) {
      // For 1-, 4- and 8-bit pictures these bytes are packed palette indices; for 24 and 32 bits
      // they are colour bytes.
      for (int32_t x = 0; x < p.image.pitch; ++x) p.image.pixels[y * p.image.pitch + x] = static_cast<uint8_t>(x * 37 + y * 11);
    }
    for (int i = 0; i < 256; ++i) {
      p.image.palette[i][0] = static_cast<uint8_t>(i), p.image.palette[i][1] = static_cast<uint8_t>(255 - i);
      p.image.palette[i][2] = static_cast<uint8_t>(i * 5);
    }
    // Drawn at (5, 3), the 13 x 7 picture covers x 5 to 17 and y 3 to 9, as the `inside` test
    // checks.
    ASSERT_EQ(viewimage(dc, 5, 3, &p.image), KIT_OK);
    // GDI may batch drawing, so it is flushed before the section's memory is read.
    GdiFlush();
    const std::vector<uint8_t> want = rgb_of(p.image, 13, false);
    for (int32_t y = 0; y < 40; ++y) {
      for (int32_t x = 0; x < 64; ++x) {
        const uint32_t got = screen[y * 64 + x];
        const bool inside = x >= 5 && x < 18 && y >= 3 && y < 10;
        uint32_t expect = 0x00ABCDEF;
        if (inside) {
          const uint8_t* q = &want[((y - 3) * 13 + (x - 5)) * 3];
          // `want` holds red, green, blue, and a 32-bit DIB pixel is 0x00RRGGBB, so red moves to
          // bits 16 to 23.
          expect = uint32_t(q[0]) << 16 | uint32_t(q[1]) << 8 | q[2];
        }
        // The top byte is masked off; only the colour is checked.
        ASSERT_EQ(got & 0xFFFFFF, expect) << x << "," << y;
      }
    }
  }
  EXPECT_EQ(viewimage(nullptr, 0, 0, nullptr), KIT_BAD_ARG);
  // The old bitmap is selected back before the section is deleted.
  SelectObject(dc, old);
  DeleteObject(dib);
  DeleteDC(dc);
}

}  // namespace
