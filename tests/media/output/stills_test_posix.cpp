// Still-image series read back by Pillow (format, mode, size, compression and pixels), by libtiff's
// tiffinfo (LZW) and by ImageMagick (JPEG quality, from the profile key JPEGLevel).
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>

#include "media/kit/kit_tools.h"
#include "media/output/output_testkit.h"
#include "media/support/media_testkit.h"
#include "support/testkit.h"

namespace {

using outkit::CreateArgs;

// One output format to check: the extension picks the writer, and the other fields are what Pillow
// should report on reading it back.
struct StillCase {
  const char* extension;
  bool true_colour;
  const char* format;       // as Pillow names it
  const char* mode;         // Pillow's mode
  const char* compression;  // Pillow's info['compression'] ("" when it has none)
  int tolerance;            // largest difference of a colour component
};

// Their order sets the base names s0 to s11, so the two TIFF cases become s6 and s7, which the
// tiffinfo check relies on. JPEG is lossy, hence its tolerance of 24; every other format must
// match exactly.
const StillCase kStills[] = {
    {".bmp", false, "BMP", "P", "0", 0},        {".bmp", true, "BMP", "RGB", "0", 0},
    {".jpg", false, "JPEG", "RGB", "", 24},     {".jpg", true, "JPEG", "RGB", "", 24},
    {".tga", false, "TGA", "RGB", "tga_rle", 0}, {".tga", true, "TGA", "RGB", "tga_rle", 0},
    {".tif", false, "TIFF", "P", "tiff_lzw", 0}, {".tif", true, "TIFF", "RGB", "tiff_lzw", 0},
    {".pcx", false, "PCX", "P", "", 0},         {".gif", false, "GIF", "P", "", 0},
    {".png", false, "PNG", "P", "", 0},         {".png", true, "PNG", "RGB", "", 0},
};

// Writes every series first and collects one Python script with a line per picture, so the
// interpreter runs once for all twelve cases.
TEST(Stills, EveryFormatReadsBackThroughPillow) {
  if (!kittest::have_tools()) GTEST_SKIP() << "needs /usr/bin/convert and Pillow";
  testkit::ScratchDir dir;
  std::ostringstream py;
  py << "cases = []\n";
  std::ostringstream expected;
  int n = 0;
  for (const StillCase& c : kStills) {
    // An odd width, rows farther apart than the width, two frames with different palettes.
    CreateArgs a;
    a.width = 37;
    a.height = 23;
    // A pitch of 41 for a width of 37 leaves 4 padding bytes per row, so any padding leaking into
    // a file shows as wrong pixels.
    a.pitch = 41;
    a.frame_count = 2;
    a.true_colour = c.true_colour;
    const std::string base = "s" + std::to_string(n++);
    OGFILE* o = outkit::create(dir.path(base + c.extension), a);
    ASSERT_NE(nullptr, o) << c.extension;
    for (uint32_t i = 0; i < 2; ++i) {
      // palette_step makes the two frames' palettes differ, so each file must carry its own
      // frame's palette.
      const outkit::Frame f = outkit::make_frame(a, i, true);
      outkit::put(o, f);
      // Expects one file per frame, named base + frame number + extension; for example, frame 1 of
      // s3 is s31.jpg.
      const std::string picture = dir.path(base + std::to_string(i) + c.extension);
      const std::vector<uint8_t> rgb = f.rgb();
      // The expected RGB bytes are written beside each picture; the script reads them back as a 23
      // × 37 × 3 array.
      testkit::write_file(picture + ".rgb", rgb);
      py << "cases.append(('" << picture << "', '" << c.format << "', '" << c.mode << "', '" << c.compression
         << "', " << c.tolerance << "))\n";
      // The script prints one line per case in the same order, and "ok" appears only when no
      // problem was found.
      expected << picture << " ok\n";
    }
    EXPECT_EQ(0u, o->error);
    OGFileClose(o);
  }
  py << "for path, fmt, mode, comp, tol in cases:\n"
        "  im = Image.open(path)\n"
        "  problems = []\n"
        "  if im.format != fmt: problems.append('format ' + str(im.format))\n"
        "  if im.mode != mode: problems.append('mode ' + im.mode)\n"
        "  if im.size != (37, 23): problems.append('size ' + str(im.size))\n"
        "  if str(im.info.get('compression', '')) != comp: problems.append('compression ' + str(im.info.get('compression')))\n"
        "  got = np.asarray(im.convert('RGB')).astype(int)\n"
        "  want = np.fromfile(path + '.rgb', dtype=np.uint8).reshape(23, 37, 3).astype(int)\n"
        "  worst = int(np.abs(got - want).max())\n"
        "  if worst > tol: problems.append('pixels differ by ' + str(worst))\n"
        "  print(path, ' '.join(problems) if problems else 'ok')\n";
  EXPECT_EQ(expected.str(), kittest::python(py.str()));

  // libtiff names the compression of both TIFF series.
  for (const char* tif : {"s6", "s7"}) {
    const std::vector<uint8_t> info = kittest::capture("tiffinfo " + dir.path(std::string(tif) + "0.tif") + " 2>&1");
    EXPECT_NE(std::string::npos, std::string(info.begin(), info.end()).find("Compression Scheme: LZW")) << tif;
  }
}

// The quality ImageMagick estimates for a JPEG file.
int magick_quality(const std::string& path) {
  // %Q prints ImageMagick's quality estimate; if nothing is printed, atoi gives 0 and the
  // comparison fails.
  const std::vector<uint8_t> out = kittest::capture("/usr/bin/identify -format %Q " + path + " 2>/dev/null");
  return std::atoi(std::string(out.begin(), out.end()).c_str());
}

TEST(Stills, JpegQualityComesFromTheProfile) {
  if (!kittest::have_tools()) GTEST_SKIP() << "needs /usr/bin/convert and Pillow";
  testkit::ScratchDir dir;
  const std::string profile = dir.path("win.ini");
  // The current value is saved so that the variable can be restored once all cases have run.
  const char* before = std::getenv("VEXIL_PROFILE");
  const std::string saved = before ? before : "";
  struct Case {
    const char* ini;  // profile text, or null for none
    int quality;
  };
  // Without a profile, or when JPEGLevel sits in another section, the quality is 100; only the
  // section read by the writer sets it.
  const Case cases[] = {
      {nullptr, 100},
      {"[ZLT Video Tools]\nJPEGLevel=60\n", 60},
      {"[ZLT Video Tools]\nJPEGLevel=85\n", 85},
      {"[Other]\nJPEGLevel=30\n", 100},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.quality);
    if (c.ini) {
      // Each case overwrites the same profile file, so no setting from an earlier case remains.
      testkit::write_file(profile, std::vector<uint8_t>(c.ini, c.ini + std::strlen(c.ini)));
      setenv("VEXIL_PROFILE", profile.c_str(), 1);
    } else {
      unsetenv("VEXIL_PROFILE");
    }
    CreateArgs a;
    a.width = 64;
    a.height = 48;
    a.frame_count = 1;
    a.true_colour = true;
    const std::string name = dir.path("q" + std::to_string(n++) + ".jpg");
    OGFILE* o = outkit::create(name, a);
    ASSERT_NE(nullptr, o);
    // The quality is fixed when the file is created, before any frame is put.
    EXPECT_EQ(static_cast<uint32_t>(c.quality), o->jpeg_quality);
    outkit::put(o, outkit::make_frame(a, 0));
    OGFileClose(o);
    EXPECT_EQ(c.quality, magick_quality(name));
  }
  if (before) {
    setenv("VEXIL_PROFILE", saved.c_str(), 1);
  } else {
    unsetenv("VEXIL_PROFILE");
  }
}

}  // namespace
