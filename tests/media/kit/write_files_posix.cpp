// The kit's writers, read back by Pillow (format, mode, size, compression, pixels), by libtiff's
// tiffinfo (LZW), by ImageMagick (JPEG quality) and by the kit's own loaders.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "media/kit/kit.h"
#include "media/kit/kit_tools.h"
#include "support/testkit.h"

namespace {

using kittest::Picture;

// A picture of odd size with gradients, noise and flat runs; 8-bit pictures get a 200-entry palette.
void paint(KitImage* p) {
  uint32_t seed = 12345;
  for (int32_t y = 0; y < p->height; ++y) {
    // Picture row y is written at buffer row height − 1 − y, so the buffer holds the rows
    // bottom-up; with height 23, y = 0 lands in buffer row 22. The int64 cast widens the row index
    // before it is multiplied by pitch.
    uint8_t* row = p->pixels + static_cast<int64_t>(p->height - 1 - y) * p->pitch;
    for (int32_t x = 0; x < p->width; ++x) {
      seed = seed * 1103515245 + 12345;
      // Rows 0–2, 9–11 and 18–20 (y / 3 divisible by 3) are flat, so writers that compress get
      // long runs of equal pixels as well as noisy rows.
      const bool flat = (y / 3) % 3 == 0;
      // The noise comes from the top byte of the seed because the low bits of a power-of-two
      // linear congruential generator repeat with short periods.
      const uint8_t noise = static_cast<uint8_t>(seed >> 24);
      if (p->bits == 8) {
        // Indices stay below 200, so every pixel names one of the palette entries filled below;
        // flat rows all use index 7.
        row[x] = flat ? 7 : static_cast<uint8_t>((x * 5 + y * 3 + noise % 4) % 200);
        continue;
      }
      // Three bytes per pixel for 24-bit pictures, four for 32-bit ones.
      uint8_t* q = row + x * (p->bits / 8);
      // The uint8 casts wrap deliberately: at x = 36 the value is 216 plus up to 7 of noise, and
      // larger products wrap past 255.
      q[0] = flat ? 40 : static_cast<uint8_t>(x * 6 + noise % 8);
      q[1] = flat ? 180 : static_cast<uint8_t>(y * 10);
      q[2] = flat ? 90 : static_cast<uint8_t>(x * y + noise % 16);
      // Alpha ramps from 0 in the first column to 255 in the last; with width 37, x = 36 gives 36
      // × 255 / 36 = 255. The divisor is width − 1, so pictures must be at least 2 pixels wide.
      if (p->bits == 32) q[3] = static_cast<uint8_t>(x * 255 / (p->width - 1));
    }
  }
  if (p->bits == 8) {
    for (int i = 0; i < 200; ++i) {
      p->palette[i][0] = static_cast<uint8_t>(i);
      p->palette[i][1] = static_cast<uint8_t>(255 - i);
      p->palette[i][2] = static_cast<uint8_t>(i * 37);
      // The fourth byte of each entry is left at zero.
      p->palette[i][3] = 0;
    }
    // Only the first 200 entries are declared in use, which matches the largest index that paint
    // writes.
    p->colors = 200;
  }
}

using Saver = int32_t (*)(const char*, const KitImage*);

// Case describes one writer run: the file to write, how to save it, the expected Pillow readout
// and the kit loader that must read it back.
struct Case {
  const char* name;
  Saver save;
  int32_t bits;
  const char* format;       // as Pillow names it
  const char* mode;         // Pillow's mode
  const char* compression;  // Pillow's info['compression'], or "" when it has none
  int32_t (VEXIL_API* load)(const char*, KitImage*);
  // Each RGB sample may differ from the source by up to this much. A negative value skips the
  // per-sample check and compares mean error against Pillow's own JPEG instead.
  int tolerance = 0;
  int quality = 0;  // JPEG: the quality ImageMagick must find
  // The default 37 × 23 makes a 24-bit row 111 bytes, which is not a multiple of 4.
  int32_t width = 37, height = 23;
};

// The lambdas capture nothing, so each converts to a Saver pointer. The last save argument selects
// compression: TGA 1 gives tga_rle, and TIFF 1 gives tiff_lzw while 0 gives raw. Pillow's answers
// are matched to these entries by index, so the order matters.
const Case kCases[] = {
    {"a.bmp", [](const char* n, const KitImage* p) { return savebmp(n, p, 0); }, 8, "BMP", "P", "0", loadbmp},
    {"b.bmp", [](const char* n, const KitImage* p) { return savebmp(n, p, 0); }, 24, "BMP", "RGB", "0", loadbmp},
    {"a.pcx", [](const char* n, const KitImage* p) { return savepcx(n, p); }, 8, "PCX", "P", "", loadpcx},
    {"b.pcx", [](const char* n, const KitImage* p) { return savepcx(n, p); }, 24, "PCX", "RGB", "", loadpcx},
    {"a.tga", [](const char* n, const KitImage* p) { return savetga(n, p, 0); }, 8, "TGA", "P", "", loadtga},
    {"b.tga", [](const char* n, const KitImage* p) { return savetga(n, p, 1); }, 8, "TGA", "P", "tga_rle", loadtga},
    {"c.tga", [](const char* n, const KitImage* p) { return savetga(n, p, 0); }, 24, "TGA", "RGB", "", loadtga},
    {"d.tga", [](const char* n, const KitImage* p) { return savetga(n, p, 1); }, 24, "TGA", "RGB", "tga_rle", loadtga},
    {"e.tga", [](const char* n, const KitImage* p) { return savetga(n, p, 1); }, 32, "TGA", "RGBA", "tga_rle", loadtga},
    {"a.tif", [](const char* n, const KitImage* p) { return savetif(n, p, 1); }, 8, "TIFF", "P", "tiff_lzw", loadtif},
    {"b.tif", [](const char* n, const KitImage* p) { return savetif(n, p, 0); }, 24, "TIFF", "RGB", "raw", loadtif},
    {"c.tif", [](const char* n, const KitImage* p) { return savetif(n, p, 1); }, 24, "TIFF", "RGB", "tiff_lzw", loadtif},
    {"d.tif", [](const char* n, const KitImage* p) { return savetif(n, p, 1); }, 32, "TIFF", "RGBA", "tiff_lzw", loadtif},
    // Large enough for the LZW codes to reach 12 bits and the table to start over.
    {"e.tif", [](const char* n, const KitImage* p) { return savetif(n, p, 1); }, 24, "TIFF", "RGB", "tiff_lzw", loadtif,
     0, 0, 301, 203},
    {"a.png", [](const char* n, const KitImage* p) { return savepng(n, p, 0); }, 8, "PNG", "P", "", loadpng},
    {"b.png", [](const char* n, const KitImage* p) { return savepng(n, p, 0); }, 24, "PNG", "RGB", "", loadpng},
    {"c.png", [](const char* n, const KitImage* p) { return savepng(n, p, 0); }, 32, "PNG", "RGBA", "", loadpng},
    {"a.gif", [](const char* n, const KitImage* p) { return savegif(n, p); }, 8, "GIF", "P", "", loadgif},
    // JPEG: at quality 100 every sample within 3; lower qualities are checked by their tables.
    {"a.jpg", [](const char* n, const KitImage* p) { return savejpg(n, p, 100); }, 24, "JPEG", "RGB", "", loadjpg, 3, 100},
    {"b.jpg", [](const char* n, const KitImage* p) { return savejpg(n, p, 100); }, 8, "JPEG", "RGB", "", loadjpg, 3, 100},
    {"c.jpg", [](const char* n, const KitImage* p) { return savejpg(n, p, 75); }, 24, "JPEG", "RGB", "", loadjpg, -1, 75},
    {"d.jpg", [](const char* n, const KitImage* p) { return savejpg(n, p, 30); }, 24, "JPEG", "RGB", "", loadjpg, -1, 30,
     64, 48},
};

// What Pillow says of one file: "format mode width height compression", then the red, green, blue
// bytes in hex, then the alpha in hex (empty without alpha), one per line.
struct Seen {
  std::string header;
  std::vector<uint8_t> rgb, alpha;
};

// Each pair of hex digits becomes one byte, and a trailing odd digit is dropped. An empty line
// gives an empty vector, which is how a missing alpha channel is represented.
std::vector<uint8_t> from_hex(const std::string& s) {
  std::vector<uint8_t> out;
  for (size_t i = 0; i + 1 < s.size(); i += 2) out.push_back(static_cast<uint8_t>(std::stoi(s.substr(i, 2), nullptr, 16)));
  return out;
}

// One Python run reads every file, which avoids starting the interpreter once per case. Each name
// is wrapped in single quotes, and the trailing ", " before "]" is still a valid Python list.
std::vector<Seen> pillow_reads(const std::vector<std::string>& files) {
  std::string program = "for f in [";
  for (const std::string& f : files) program += "'" + f + "', ";
  program +=
      "]:\n"
      "  im = Image.open(f)\n"
      "  print(im.format, im.mode, im.size[0], im.size[1], im.info.get('compression', ''))\n"
      "  print(im.convert('RGB').tobytes().hex())\n"
      "  print(im.getchannel('A').tobytes().hex() if im.mode == 'RGBA' else '')\n";
  std::istringstream out(kittest::python(program));
  std::vector<Seen> seen;
  // Each file contributes three lines: header, RGB and alpha. The loop ends when no header line is
  // left, and every field of s is overwritten on each pass.
  for (Seen s; std::getline(out, s.header);) {
    std::string rgb, alpha;
    std::getline(out, rgb);
    std::getline(out, alpha);
    s.rgb = from_hex(rgb);
    s.alpha = from_hex(alpha);
    seen.push_back(s);
  }
  return seen;
}

TEST(WriteFiles, PillowReadsWhatEveryWriterWrites) {
  if (!kittest::have_tools()) GTEST_SKIP() << "needs /usr/bin/convert and /usr/bin/python3 with Pillow";
  testkit::ScratchDir dir;
  std::vector<std::string> files;
  std::vector<std::vector<uint8_t>> sources, source_alpha;
  std::vector<std::string> pngs;  // the pictures as PNG, for the lossy cases
  // Each case paints a fresh picture at its own size and depth, so the sources and alpha planes
  // stay index-aligned with kCases and with Pillow's output.
  for (const Case& c : kCases) {
    Picture p(c.width, c.height, c.bits);
    paint(&p.image);
    files.push_back(dir.path(c.name));
    ASSERT_EQ(c.save(files.back().c_str(), &p.image), KIT_OK) << c.name;
    // A PNG name is pushed for every case to keep indices aligned, but only the negative-tolerance
    // cases actually write the file.
    pngs.push_back(files.back() + ".png");
    if (c.tolerance < 0) {
      ASSERT_EQ(savepng(pngs.back().c_str(), &p.image, 0), KIT_OK);
    }
    sources.push_back(kittest::kit_rgb(p.image, c.width));
    source_alpha.push_back(c.bits == 32 ? kittest::kit_plane(p.image, c.width) : std::vector<uint8_t>());
  }
  const std::vector<Seen> seen = pillow_reads(files);
  // This count check comes before any seen[i] is indexed.
  ASSERT_EQ(seen.size(), std::size(kCases));
  for (size_t i = 0; i < seen.size(); ++i) {
    const Case& c = kCases[i];
    SCOPED_TRACE(c.name);
    std::ostringstream header;
    // The header is built exactly as Python's print joins its arguments. An empty compression
    // therefore leaves a trailing space, as in "PNG P 37 23 ".
    header << c.format << " " << c.mode << " " << c.width << " " << c.height << " " << c.compression;
    EXPECT_EQ(seen[i].header, header.str());
    if (c.tolerance >= 0) {
      // differ returns an empty string when every sample is within the tolerance; otherwise it
      // returns a description of the mismatch.
      EXPECT_EQ(kittest::differ(seen[i].rgb, sources[i], c.tolerance, 3, c.width), "");
    } else {
      // Lower qualities: on the whole no further from the picture than Pillow's JPEG of the same quality.
      std::istringstream errors(kittest::python(
          "src = np.asarray(Image.open('" + pngs[i] + "').convert('RGB')).astype(int)\n"
          "ours = np.asarray(Image.open('" + files[i] + "').convert('RGB')).astype(int)\n"
          "import io\n"
          "b = io.BytesIO()\n"
          "Image.fromarray(src.astype(np.uint8)).save(b, 'JPEG', quality=" + std::to_string(c.quality) + ")\n"
          "theirs = np.asarray(Image.open(b).convert('RGB')).astype(int)\n"
          "print(abs(ours - src).mean(), abs(theirs - src).mean())\n"));
      // ours starts at 1e9 so that unreadable Python output fails the comparison instead of
      // passing.
      double ours = 1e9, theirs = 0;
      errors >> ours >> theirs;
      // Our JPEG may be 10% worse than Pillow's plus 0.2 in mean error; if Pillow's error is 2.0,
      // ours must stay below 2.4.
      EXPECT_LT(ours, theirs * 1.1 + 0.2) << theirs;
    }
    EXPECT_EQ(seen[i].alpha, source_alpha[i]);
    if (c.quality) {
      // ImageMagick's %Q reports the JPEG quality it estimates from the file's quantisation
      // tables.
      const std::vector<uint8_t> q = kittest::capture("/usr/bin/identify -format %Q '" + files[i] + "'");
      EXPECT_EQ(std::string(q.begin(), q.end()), std::to_string(c.quality));
    }
    // The kit reads back what it wrote.
    Picture back(c.width, c.height, c.bits == 32 ? 32 : c.bits == 8 && c.mode == std::string("P") ? 8 : 24);
    ASSERT_EQ(c.load(files[i].c_str(), &back.image), KIT_OK);
    // The lossy cases skip the per-sample comparison of the kit's own read-back too.
    if (c.tolerance >= 0) {
      EXPECT_EQ(kittest::differ(kittest::kit_rgb(back.image, c.width), sources[i], c.tolerance, 3, c.width), "");
    }
    if (c.bits == 32) {
      EXPECT_EQ(kittest::kit_plane(back.image, c.width), source_alpha[i]);
    }
  }
}

TEST(WriteFiles, TiffinfoSeesLzwStrips) {
  if (!kittest::have_tools()) GTEST_SKIP() << "needs /usr/bin/convert and /usr/bin/python3 with Pillow";
  testkit::ScratchDir dir;
  const std::string lzw = dir.path("lzw.tif"), plain = dir.path("plain.tif");
  // The picture is 301 × 203, the same size as the e.tif case.
  Picture p(301, 203, 24);
  paint(&p.image);
  ASSERT_EQ(savetif(lzw.c_str(), &p.image, 1), KIT_OK);
  ASSERT_EQ(savetif(plain.c_str(), &p.image, 0), KIT_OK);
  const auto info = [](const std::string& f) {
    const std::vector<uint8_t> out = kittest::capture("/usr/bin/tiffinfo '" + f + "' 2>&1");
    return std::string(out.begin(), out.end());
  };
  EXPECT_NE(info(lzw).find("Compression Scheme: LZW"), std::string::npos) << info(lzw);
  EXPECT_NE(info(plain).find("Compression Scheme: None"), std::string::npos) << info(plain);
  // The picture's flat runs should make the LZW file smaller than the uncompressed one.
  EXPECT_LT(testkit::read_file(lzw).size(), testkit::read_file(plain).size());
  // ImageMagick reads it too.
  EXPECT_EQ(kittest::differ(kittest::magick_rgb(lzw), kittest::kit_rgb(p.image, 301), 0, 3, 301), "");
}

}  // namespace
