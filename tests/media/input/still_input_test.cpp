// Still images as graphics inputs, from files ImageMagick makes, each delivered picture compared pixel
// for pixel with ImageMagick's own decoding of the same file (JPEG within 3 levels).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "media/support/media_testkit.h"
#include "support/testkit.h"

namespace {

using mediakit::OpenArgs;

const char kConvert[] = "/usr/bin/convert";
const char kPython[] = "/usr/bin/python3";

bool have_convert() {
  std::FILE* f = std::fopen(kConvert, "rb");
  if (f) std::fclose(f);
  return f != nullptr;
}

bool make(const std::string& args) { return std::system((std::string(kConvert) + " " + args + " 2>/dev/null").c_str()) == 0; }

// Runs a Pillow script with the file's name as its argument.
bool pillow(const std::string& script, const std::string& path) {
  return std::system((std::string(kPython) + " -c \"" + script + "\" '" + path + "' 2>/dev/null").c_str()) == 0;
}

// The decoding of ImageMagick (or Pillow) as raw bytes (map "rgb" or "rgba"). ImageMagick here reads
// TGA files with a bottom-left origin upside down; Pillow follows the origin bit, so it decodes those.
std::vector<uint8_t> decode(const std::string& path, const char* map, bool with_pillow) {
  std::vector<uint8_t> out;
  const std::string mode = map == std::string("rgb") ? "RGB" : "RGBA";
  const std::string command =
      with_pillow ? std::string(kPython) + " -c \"import sys; from PIL import Image; sys.stdout.buffer.write(Image.open(sys.argv[1]).convert('" + mode + "').tobytes())\" '" + path + "'"
                  : std::string(kConvert) + " '" + path + "' -depth 8 " + map + ":- 2>/dev/null";
  std::FILE* p = popen(command.c_str(), "r");
  if (!p) return out;
  uint8_t buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.insert(out.end(), buf, buf + n);
  pclose(p);
  return out;
}

struct Still {
  const char* file;
  const char* make;  // convert arguments before the output name, or a Pillow script (starting "pil:")
  int32_t type;
  int32_t bits;
  bool alpha;
  int tolerance;
};

TEST(StillInput, EveryFormatAsImageMagickDecodesIt) {
  if (!have_convert()) GTEST_SKIP() << "no ImageMagick";
  testkit::ScratchDir dir;
  const std::string rose = dir.path("rose.png");
  ASSERT_TRUE(make("rose: '" + rose + "'"));
  const Still cases[] = {
      {"p8.bmp", "rose: -colors 64 -type palette BMP3:", GFILE_TYPE_BMP, 8, false, 0},
      {"p24.bmp", "rose: -type truecolor BMP3:", GFILE_TYPE_BMP, 24, false, 0},
      {"p8.pcx", "rose: -colors 16 -type palette", GFILE_TYPE_PCX, 8, false, 0},
      {"p24.pcx", "rose: -type truecolor", GFILE_TYPE_PCX, 24, false, 0},
      {"p24.tga", "pil:rose.save(sys.argv[1], compression='tga_rle')", GFILE_TYPE_TGA, 24, false, 0},
      {"p8.tga", "pil:rose.quantize(32).save(sys.argv[1])", GFILE_TYPE_TGA, 8, false, 0},
      {"pa.tga", "pil:a = rose.convert('RGBA'); a.putalpha(Image.linear_gradient('L').resize(a.size)); a.save(sys.argv[1])",
       GFILE_TYPE_TGA, 32, true, 0},
      {"p.gif", "rose: -colors 100", GFILE_TYPE_GIF, 8, false, 0},
      {"p24.tif", "rose: -compress lzw", GFILE_TYPE_TIF, 24, false, 0},
      // 16-bit colour-map entries that are no multiples of 257: ImageMagick rounds them to 8 bits, the
      // kit (like Pillow) takes their high byte.
      {"p8.tif", "rose: -colors 20 -type palette", GFILE_TYPE_TIF, 8, false, 1},
      {"pa.tif", "rose: -alpha set -channel A -fx 'j/h' +channel", GFILE_TYPE_TIF, 32, true, 0},
      {"p.jpg", "rose: -quality 92", GFILE_TYPE_JPEG, 24, false, 3},
      {"pg.jpg", "rose: -colorspace gray -quality 95", GFILE_TYPE_JPEG, 8, false, 3},
      {"p24.png", "rose: -strip", GFILE_TYPE_PNG, 24, false, 0},
      {"p8.png", "rose: -colors 40 PNG8:", GFILE_TYPE_PNG, 8, false, 0},
  };
  for (const Still& c : cases) {
    const std::string path = dir.path(c.file);
    std::string args = c.make;
    const bool with_pillow = args.compare(0, 4, "pil:") == 0;
    if (with_pillow) {
      ASSERT_TRUE(pillow("import sys; from PIL import Image; rose = Image.open('" + rose + "'); " + args.substr(4), path))
          << c.file;
    } else {
      const bool prefixed = args.back() == ':';
      ASSERT_TRUE(make(prefixed ? args + "'" + path + "'" : args + " '" + path + "'")) << c.file;
    }
    OpenArgs a;
    a.flags = c.alpha ? uint32_t{GFILE_KEEP_ALPHA} : 0u;
    GFILE* g = mediakit::open(path, a);
    ASSERT_NE(nullptr, g) << c.file;
    EXPECT_EQ(c.type, g->type) << c.file;
    EXPECT_EQ(c.bits, g->detected_bits) << c.file;
    EXPECT_EQ(c.alpha, g->has_alpha != 0) << c.file;
    EXPECT_EQ(1u, g->total_frames);
    EXPECT_EQ(15u, g->file_num);
    ASSERT_EQ(70, g->source_width) << c.file;
    ASSERT_EQ(46, g->source_height) << c.file;
    ASSERT_TRUE(mediakit::get(g));
    const int channels = c.alpha ? 4 : 3;
    const std::vector<uint8_t> want = decode(path, c.alpha ? "rgba" : "rgb", with_pillow);
    ASSERT_EQ(70u * 46 * channels, want.size()) << c.file;
    int worst = 0;
    const int wrong = mediakit::mismatches(g, want, 70, 46, channels, c.tolerance, &worst);
    EXPECT_EQ(0, wrong) << c.file << " (largest difference " << worst << ")";
    GFileClose(g);
  }
}

TEST(StillInput, AGifWithTwoImagesIsNoStill) {
  if (!have_convert()) GTEST_SKIP() << "no ImageMagick";
  testkit::ScratchDir dir;
  const std::string path = dir.path("two.gif");
  ASSERT_TRUE(make("rose: rose: -colors 50 '" + path + "'"));
  mediakit::Messages::clear();
  GFILE* g = mediakit::open(path);
  EXPECT_EQ(nullptr, g);  // no later row takes it either
  GFileClose(g);
  EXPECT_EQ(std::vector<std::string>{"Error opening: " + path}, mediakit::Messages::of_kind(ZLT_MSG_ERROR));
}

TEST(StillInput, ScaledAndPlacedLikeAnyPicture) {
  if (!have_convert()) GTEST_SKIP() << "no ImageMagick";
  testkit::ScratchDir dir;
  const std::string path = dir.path("s.png");
  ASSERT_TRUE(make("-size 8x4 xc:'#336699' '" + path + "'"));
  OpenArgs a;
  a.width = -2;  // twice as large
  a.height = -1;
  a.x = -1;
  a.canvas_w = 20;
  GFILE* g = mediakit::open(path, a);
  ASSERT_NE(nullptr, g);
  EXPECT_EQ(16, g->scaled_width);
  EXPECT_EQ(8, g->scaled_height);
  EXPECT_EQ(32, g->source_bits);
  ASSERT_TRUE(mediakit::get(g));
  EXPECT_EQ(0u, mediakit::pixel32(g, 0, 0));
  EXPECT_EQ(0x336699u, mediakit::pixel32(g, 1, 0));
  EXPECT_EQ(0x336699u, mediakit::pixel32(g, 16, 7));
  EXPECT_EQ(0u, mediakit::pixel32(g, 17, 7));
  GFileClose(g);
}

}  // namespace
