// The kit's information calls and loaders on files made by ImageMagick and Pillow, pixel for pixel
// against what ImageMagick reads from the same file (JPEG within 3).
#include <gtest/gtest.h>

#include <string>

#include "media/kit/kit.h"
#include "media/kit/kit_tools.h"
#include "support/testkit.h"

namespace {

using kittest::Picture;

struct Format {
  int32_t(VEXIL_API* info)(const char*, KitInfo*);
  int32_t(VEXIL_API* load)(const char*, KitImage*);
  // load_alpha is null for formats without an alpha-aware loader; the test skips those.
  int32_t(VEXIL_API* load_alpha)(const char*, KitImage*, KitImage*);
};
const Format kBmp{bmpinfo, loadbmp, nullptr}, kPcx{pcxinfo, loadpcx, nullptr}, kTga{tgainfo, loadtga, loadtgawithalpha},
    kGif{gifinfo, loadgif, nullptr}, kJpeg{jpeginfo, loadjpg, nullptr}, kPng{pnginfo, loadpng, nullptr},
    kTiff{tiffinfo, loadtif, loadtifwithalpha};

// How a file is made: a shell command, or (starting with "py:") a Python program; SRC and SRCA name the
// source pictures without and with alpha, OUT the file to make.
struct Case {
  const char* name;
  const Format* format;
  const char* ext;
  const char* make;
  // bits is the depth the info call must report, which can differ from the file's own, e.g. 24 for
  // 16-bit or 32-bit files. The later fields are expected info values and stay 0 where a format
  // does not fill them.
  int32_t bits;
  int tolerance = 0;
  bool alpha = false;  // compare the alpha plane too
  int32_t alpha_bits = 0, samples = 0, bits_per_sample = 0, photometric = 0;
  bool pillow = false;  // Pillow reads the file as the format defines it where ImageMagick does not
  bool own_test = false;  // checked by a test of its own
};

// Hand-made files for what the tools do not write.
const char kTopDownBmp[] = R"(py:
im = np.asarray(Image.open('SRC').convert('RGB'))
h, w, _ = im.shape
stride = (w * 3 + 3) & ~3
rows = b''.join(im[y, :, ::-1].tobytes() + b'\0' * (stride - w * 3) for y in range(h))
import struct
head = struct.pack('<2sIHHI', b'BM', 54 + len(rows), 0, 0, 54)
info = struct.pack('<IiiHHIIiiII', 40, w, -h, 1, 24, 0, len(rows), 2835, 2835, 0, 0)
open('OUT', 'wb').write(head + info + rows))";

// Each row, written bottom-up, starts with an absolute run: escape 0, count 6, three bytes of
// nibbles and a pad byte keeping 16-bit alignment. Pairs follow as encoded runs of count 2 (or 1
// at the end), then end of line (0, 0), and end of bitmap (0, 1) closes the data. For width 37
// that is 6 literal pixels, 15 pairs and one single.
const char kRle4Bmp[] = R"(py:
im = Image.open('SRC').convert('RGB').quantize(16)
pal = im.getpalette()[:48]
px = np.asarray(im)
h, w = px.shape
data = bytearray()
for y in range(h - 1, -1, -1):
  row = list(px[y])
  lit = row[:6]  # six pixels as a literal stretch, padded to 16 bits
  data += bytes([0, 6, lit[0] << 4 | lit[1], lit[2] << 4 | lit[3], lit[4] << 4 | lit[5], 0])
  x = 6
  while x < w:
    n = min(2, w - x)
    a = row[x]; b = row[x + 1] if n == 2 else 0
    data += bytes([n, a << 4 | b])
    x += n
  data += bytes([0, 0])
data += bytes([0, 1])
import struct
table = b''.join(bytes([pal[3*i+2], pal[3*i+1], pal[3*i], 0]) for i in range(16))
off = 54 + len(table)
head = struct.pack('<2sIHHI', b'BM', off + len(data), 0, 0, off)
info = struct.pack('<IiiHHIIiiII', 40, w, h, 1, 4, 2, len(data), 2835, 2835, 16, 0)
open('OUT', 'wb').write(head + info + table + bytes(data)))";

// Four 1-bit planes, plane p holding bit p of the palette index. For width 37, each plane line is
// ((37 + 15) // 16)·2 = 6 bytes. A data byte of 0xC0 or more would read as a run count, so it is
// written after a run of one (0xC1).
const char kPlanarPcx[] = R"(py:
im = Image.open('SRC').convert('RGB').quantize(16)
pal = im.getpalette()[:48]
px = np.asarray(im)
h, w = px.shape
bpl = ((w + 15) // 16) * 2
import struct
head = struct.pack('<BBBBHHHHHH', 10, 5, 1, 1, 0, 0, w - 1, h - 1, 72, 72) + bytes(pal) + b'\0'
head += struct.pack('<BHH', 4, bpl, 1) + b'\0' * 58
out = bytearray()
for y in range(h):
  for p in range(4):
    bits = np.zeros(bpl * 8, np.uint8)
    bits[:w] = (px[y] >> p) & 1
    for byte in np.packbits(bits):
      if byte >= 0xC0: out.append(0xC1)
      out.append(int(byte))
open('OUT', 'wb').write(head + bytes(out)))";

// The grey values are inverted and tagged photometric 0, and pixels are compared with
// ImageMagick's reading, so the loader has to invert them back. The strip sits right after the
// 8-byte header, with the directory after the pixels.
const char kMinIsWhiteTiff[] = R"(py:
g = 255 - np.asarray(Image.open('SRC').convert('L'))
h, w = g.shape
import struct
tags = [(256, 4, 1, w), (257, 4, 1, h), (258, 3, 1, 8), (259, 3, 1, 1), (262, 3, 1, 0), (273, 4, 1, 8),
        (277, 3, 1, 1), (278, 4, 1, h), (279, 4, 1, w * h)]
ifd = struct.pack('<H', len(tags)) + b''.join(struct.pack('<HHII', *t) for t in tags) + struct.pack('<I', 0)
open('OUT', 'wb').write(struct.pack('<2sHI', b'II', 42, 8 + w * h) + g.tobytes() + ifd))";

// Each pixel is 5-5-5 with red in the top bits. Image type 2 is uncompressed true colour, and
// descriptor 0x20 marks rows stored top-down.
const char kTga16[] = R"(py:
im = np.asarray(Image.open('SRC').convert('RGB')).astype(np.uint16)
h, w, _ = im.shape
v = (im[:, :, 0] >> 3) << 10 | (im[:, :, 1] >> 3) << 5 | (im[:, :, 2] >> 3)
import struct
head = struct.pack('<BBBHHBHHHHBB', 0, 0, 2, 0, 0, 0, 0, 0, w, h, 16, 0x20)
open('OUT', 'wb').write(head + v.astype('<u2').tobytes()))";

// Fields are positional after make. In "pcx 1-bit by Pillow" the trailing true is pillow; the two
// gif entries marked own_test are skipped by the first test and checked in the GIF test.
const Case kCases[] = {
    {"bmp 24-bit", &kBmp, "bmp", "convert SRC bmp3:OUT", 24},
    {"bmp 8-bit", &kBmp, "bmp", "convert SRC -colors 200 bmp3:OUT", 8},
    {"bmp 4-bit", &kBmp, "bmp", "convert SRC -colors 16 bmp3:OUT", 4},
    {"bmp 1-bit", &kBmp, "bmp", "convert SRC -monochrome bmp3:OUT", 1},
    {"bmp RLE8", &kBmp, "bmp", "convert SRC -colors 200 -compress RLE bmp3:OUT", 8},
    {"bmp RLE4", &kBmp, "bmp", kRle4Bmp, 4},
    {"bmp 5-6-5 bit fields", &kBmp, "bmp", "convert SRC -define bmp:subtype=RGB565 bmp:OUT", 24, 0},
    {"bmp 32-bit with alpha", &kBmp, "bmp", "convert SRCA bmp:OUT", 24},
    {"bmp OS/2 header", &kBmp, "bmp", "convert SRC bmp2:OUT", 24},
    {"bmp paletted by Pillow", &kBmp, "bmp", "py:Image.open('SRC').convert('P').save('OUT')", 8},
    {"bmp top-down", &kBmp, "bmp", kTopDownBmp, 24},
    {"pcx 24-bit", &kPcx, "pcx", "convert SRC OUT", 24},
    {"pcx 8-bit", &kPcx, "pcx", "convert SRC -colors 200 OUT", 8},
    {"pcx 32-bit", &kPcx, "pcx", "convert SRCA OUT", 24},
    // ImageMagick shows this file inverted: a 1-bit PCX is black for 0 and white for 1.
    {"pcx 1-bit by Pillow", &kPcx, "pcx", "py:Image.open('SRC').convert('1').save('OUT')", 1, 0, false, 0, 0, 0, 0, true},
    {"pcx grey by Pillow", &kPcx, "pcx", "py:Image.open('SRC').convert('L').save('OUT')", 8},
    {"pcx 16 colours in 4 planes", &kPcx, "pcx", kPlanarPcx, 4},
    {"tga 24-bit", &kTga, "tga", "convert SRC OUT", 24},
    {"tga 24-bit RLE", &kTga, "tga", "convert SRC -compress RLE OUT", 24},
    {"tga 32-bit alpha", &kTga, "tga", "convert SRCA OUT", 24, 0, true, 8},
    {"tga colour-mapped", &kTga, "tga", "convert SRC -colors 200 OUT", 8},
    {"tga grey", &kTga, "tga", "convert SRC -colorspace gray OUT", 8},
    {"tga RLE top-down by Pillow", &kTga, "tga", "py:Image.open('SRC').save('OUT', compression='tga_rle', orientation=1)", 24},
    {"tga colour-mapped RLE by Pillow", &kTga, "tga", "py:Image.open('SRC').convert('P').save('OUT', compression='tga_rle')", 8},
    {"tga RGBA RLE by Pillow", &kTga, "tga", "py:Image.open('SRCA').save('OUT', compression='tga_rle')", 24, 0, true, 8},
    {"tga 16-bit top-down", &kTga, "tga", kTga16, 24},
    {"gif", &kGif, "gif", "convert SRC -colors 200 OUT", 8},
    {"gif two images", &kGif, "gif", "convert SRC SRCA -colors 100 OUT", 7, 0, false, 0, 0, 0, 0, false, true},
    {"gif on a larger screen", &kGif, "gif", "convert -page 50x40+5+6 SRC -colors 200 OUT", 8, 0, false, 0, 0, 0, 0, false,
     true},
    {"gif interlaced", &kGif, "gif", "convert SRC -colors 200 -interlace GIF OUT", 8},
    {"gif 16 colours by Pillow", &kGif, "gif", "py:Image.open('SRC').convert('RGB').quantize(16).save('OUT')", 8},
    {"jpeg", &kJpeg, "jpg", "convert SRC -quality 90 OUT", 24, 3},
    {"jpeg grey", &kJpeg, "jpg", "convert SRC -colorspace gray OUT", 8, 3},
    {"jpeg progressive", &kJpeg, "jpg", "convert SRC -interlace JPEG OUT", 24, 3},
    {"jpeg 4:4:4", &kJpeg, "jpg", "convert SRC -sampling-factor 1x1 -quality 95 OUT", 24, 3},
    {"jpeg CMYK", &kJpeg, "jpg", "convert SRC -colorspace CMYK -quality 95 OUT", 24, 3},
    {"png rgb", &kPng, "png", "convert SRC PNG24:OUT", 24},
    {"png rgba", &kPng, "png", "convert SRCA PNG32:OUT", 24, 0},
    {"png paletted", &kPng, "png", "convert SRC -colors 200 PNG8:OUT", 8},
    {"png 4-bit paletted", &kPng, "png", "py:Image.open('SRC').convert('RGB').quantize(16).save('OUT', bits=4)", 4},
    {"png 1-bit grey", &kPng, "png", "py:Image.open('SRC').convert('1').save('OUT')", 1},
    {"png grey", &kPng, "png", "convert SRC -colorspace gray -depth 8 OUT", 8},
    // Deeper samples are rounded to 8 bits; ImageMagick cuts them: within 1.
    {"png 16-bit grey", &kPng, "png", "convert SRC -colorspace gray -depth 16 OUT", 8, 1},
    {"png grey with alpha", &kPng, "png", "py:Image.open('SRCA').convert('LA').save('OUT')", 24},
    {"png 16-bit rgb", &kPng, "png", "convert SRC PNG48:OUT", 24},
    {"png interlaced", &kPng, "png", "convert SRCA -interlace PNG PNG32:OUT", 24},
    {"tiff rgb", &kTiff, "tif", "convert SRC -compress None OUT", 24, 0, false, 0, 3, 8, 2},
    {"tiff LZW", &kTiff, "tif", "convert SRC -compress LZW OUT", 24, 0, false, 0, 3, 8, 2},
    {"tiff deflate big-endian", &kTiff, "tif", "convert SRC -compress Zip -endian MSB OUT", 24, 0, false, 0, 3, 8, 2},
    // 16-bit colour map entries become 8 bits by their top byte (ImageMagick rounds instead).
    {"tiff paletted", &kTiff, "tif", "convert SRC -colors 200 -type Palette OUT", 8, 0, false, 0, 1, 8, 3, true},
    {"tiff 4-bit paletted", &kTiff, "tif", "convert SRC -colors 16 -type Palette -depth 4 OUT", 4, 0, false, 0, 1, 4, 3,
     true},
    {"tiff 12-bit rgb", &kTiff, "tif", "convert SRC -depth 12 OUT", 24, 1, false, 0, 3, 12, 2},
    {"tiff 12-bit grey", &kTiff, "tif", "convert SRC -colorspace gray -depth 12 OUT", 8, 1, false, 0, 1, 12, 1},
    {"tiff 4-bit grey", &kTiff, "tif", "convert SRC -colorspace gray -depth 4 OUT", 4, 0, false, 0, 1, 4, 1},
    {"tiff grey", &kTiff, "tif", "convert SRC -colorspace gray OUT", 8, 0, false, 0, 1, 8, 1},
    {"tiff min-is-white", &kTiff, "tif", kMinIsWhiteTiff, 8, 0, false, 0, 1, 8, 0},
    {"tiff rgba", &kTiff, "tif", "convert SRCA OUT", 24, 0, true, 0, 4, 8, 2},
    {"tiff grey with alpha", &kTiff, "tif", "convert SRCA -colorspace gray OUT", 24, 0, true, 0, 2, 8, 1},
    {"tiff tiled", &kTiff, "tif", "convert SRC -define tiff:tile-geometry=16x16 OUT", 24, 0, false, 0, 3, 8, 2},
    {"tiff separate planes", &kTiff, "tif", "convert SRCA -interlace Plane OUT", 24, 0, true, 0, 4, 8, 2},
    {"tiff JPEG", &kTiff, "tif", "convert SRC -compress JPEG -quality 95 OUT", 24, 3, false, 0, 3, 8, 2},
    {"tiff YCbCr JPEG", &kTiff, "tif", "convert SRC -compress None OUT.plain.tif && /usr/bin/tiffcp -c jpeg:95 OUT.plain.tif OUT",
     24, 3, false, 0, 3, 8, 6},
};

std::string replace_all(std::string s, const std::string& from, const std::string& to) {
  // Searching resumes past the inserted text, so a replacement that contains from is not replaced
  // again.
  for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size())) s.replace(at, from.size(), to);
  return s;
}

std::string file_name(const char* name, const char* ext) {
  // "bmp OS/2 header" becomes "bmp_OS_2_header.bmp", which keeps every case name usable as a
  // single file name.
  return replace_all(replace_all(name, " ", "_"), "/", "_") + "." + ext;
}

// Every file of the cases, made once for all the tests of the suite.
class ReadFiles : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Without the tools, problems_ stays null and SetUp skips. If a source picture cannot be made,
    // problems_ also stays null, and SetUp's ASSERT_TRUE fails every test.
    if (!kittest::have_tools()) return;
    dir_ = new testkit::ScratchDir;
    const std::string src = dir_->path("src.png"), srca = dir_->path("srca.png");
    if (!kittest::make_source(src, false) || !kittest::make_source(srca, true)) return;
    std::vector<std::string> recipes;
    for (const Case& c : kCases) {
      // SRCA before SRC, which it contains.
      const std::string r = replace_all(replace_all(c.make, "SRCA", srca), "SRC", src);
      recipes.push_back(replace_all(r, "OUT", dir_->path(file_name(c.name, c.ext))));
      // Only the start of a shell recipe gets /usr/bin/, which is why a command chained after &&
      // is written with its full path.
      if (recipes.back().rfind("py:", 0) != 0) recipes.back() = "/usr/bin/" + recipes.back();
    }
    // Both statics are heap-allocated so every test of the suite shares one directory and one
    // result; TearDownTestSuite frees them.
    problems_ = new std::string(kittest::make_files(recipes));
  }
  static void TearDownTestSuite() {
    delete dir_;
    delete problems_;
    dir_ = nullptr;
    problems_ = nullptr;
  }
  void SetUp() override {
    if (!kittest::have_tools()) GTEST_SKIP() << "needs /usr/bin/convert and /usr/bin/python3 with Pillow";
    ASSERT_TRUE(problems_);
    ASSERT_EQ(*problems_, "");
  }
  static std::string file(const Case& c) { return dir_->path(file_name(c.name, c.ext)); }
  static const Case& find(const char* name) {
    for (const Case& c : kCases) {
      if (std::string(c.name) == name) return c;
    }
    // An unknown name falls back to the first case.
    return kCases[0];
  }
  static testkit::ScratchDir* dir_;
  static std::string* problems_;
};
testkit::ScratchDir* ReadFiles::dir_ = nullptr;
std::string* ReadFiles::problems_ = nullptr;

TEST_F(ReadFiles, EveryFormatMatchesImageMagickPixelForPixel) {
  for (const Case& c : kCases) {
    if (c.own_test) continue;
    SCOPED_TRACE(c.name);
    const std::string file = ReadFiles::file(c);
    KitInfo info;
    ASSERT_EQ(c.format->info(file.c_str(), &info), KIT_OK);
    EXPECT_EQ(info.width, 37);
    EXPECT_EQ(info.height, 23);
    EXPECT_EQ(info.bits, c.bits);
    EXPECT_EQ(info.alpha_bits, c.alpha_bits);
    EXPECT_EQ(info.samples_per_pixel, c.samples);
    EXPECT_EQ(info.bits_per_sample, c.bits_per_sample);
    EXPECT_EQ(info.photometric, c.photometric);
    // Pillow's reading is used where ImageMagick differs from the format's definition; either must
    // give 37 × 23 × 3 bytes.
    const std::vector<uint8_t> want = c.pillow ? kittest::pillow_rgb(file) : kittest::magick_rgb(file);
    ASSERT_EQ(want.size(), 37u * 23 * 3);

    // One column wider than the file, as the graphics input allocates; 8 bits where the file has a
    // palette, and always 24 and 32 bits.
    for (int32_t bits : {8, 24, 32}) {
      // An 8-bit picture is tried only when the file's reported depth is 8 or less.
      if (bits == 8 && c.bits > 8) continue;
      SCOPED_TRACE(bits);
      Picture picture(38, 23, bits);
      ASSERT_EQ(c.format->load(file.c_str(), &picture.image), KIT_OK);
      EXPECT_EQ(kittest::differ(kittest::kit_rgb(picture.image, 37), want, c.tolerance, 3, 37), "");
      // The extra column is cleared.
      const std::vector<uint8_t> all = kittest::kit_rgb(picture.image, 38);
      for (int y = 0; y < 23; ++y) {
        const uint8_t* p = &all[(y * 38 + 37) * 3];
        // In an 8-bit picture a cleared pixel is index 0, so it must show palette entry 0. kit_rgb
        // already reversed the bytes, so entry byte 2 matches output byte 0. Deeper pictures need
        // all-zero bytes.
        const uint8_t* black = bits == 8 ? picture.image.palette[0] : nullptr;
        EXPECT_TRUE(black ? p[0] == black[2] && p[1] == black[1] && p[2] == black[0] : !p[0] && !p[1] && !p[2]);
      }
      if (bits == 32 && c.alpha) {
        EXPECT_EQ(kittest::differ(kittest::kit_plane(picture.image, 37), kittest::magick_alpha(file), 0, 1, 37), "");
      }
    }
    // The alpha-aware loaders: the file's alpha, or an opaque plane.
    if (c.format->load_alpha) {
      // The colour picture is one column wider while the alpha plane is exactly 37 wide; both must
      // load.
      Picture picture(38, 23, 24), alpha(37, 23, 8);
      ASSERT_EQ(c.format->load_alpha(file.c_str(), &picture.image, &alpha.image), KIT_OK);
      EXPECT_EQ(kittest::differ(kittest::kit_rgb(picture.image, 37), want, c.tolerance, 3, 37), "");
      const std::vector<uint8_t> plane = kittest::kit_plane(alpha.image, 37);
      if (c.alpha) {
        EXPECT_EQ(kittest::differ(plane, kittest::magick_alpha(file), 0, 1, 37), "");
      } else {
        // A file without alpha gives a fully opaque plane: 851 bytes of 255.
        EXPECT_EQ(plane, std::vector<uint8_t>(37 * 23, 255));
      }
    }
  }
}

TEST_F(ReadFiles, GifCountsItsImagesAndPlacesTheFirstOnTheScreen) {
  // Two images: not a single image; the first is delivered.
  const std::string two = file(find("gif two images"));
  KitInfo info;
  ASSERT_EQ(gifinfo(two.c_str(), &info), KIT_OK);
  EXPECT_EQ(info.single_image, 0);
  Picture first(37, 23, 8);
  ASSERT_EQ(loadgif(two.c_str(), &first.image), KIT_OK);
  EXPECT_EQ(kittest::differ(kittest::kit_rgb(first.image, 37), kittest::magick_rgb(two), 0, 3, 37), "");

  // An image at (5, 6) on a 50 x 40 screen: the rest of the screen in the background colour.
  const std::string page = file(find("gif on a larger screen"));
  ASSERT_EQ(gifinfo(page.c_str(), &info), KIT_OK);
  EXPECT_EQ(info.single_image, 1);
  ASSERT_EQ(info.width, 50);
  ASSERT_EQ(info.height, 40);
  Picture screen(50, 40, 8);
  ASSERT_EQ(loadgif(page.c_str(), &screen.image), KIT_OK);
  const std::vector<uint8_t> got = kittest::kit_rgb(screen.image, 50), frame = kittest::magick_rgb(page);
  const std::vector<uint8_t> bytes = testkit::read_file(page);
  // Byte 11 of a GIF is the logical screen's background colour index, looked up in the palette the
  // loader filled.
  const uint8_t* bg = screen.image.palette[bytes[11]];
  for (int y = 0; y < 40; ++y) {
    for (int x = 0; x < 50; ++x) {
      const uint8_t* p = &got[(y * 50 + x) * 3];
      // The 37 × 23 image covers x 5 to 41 and y 6 to 28; every other pixel must be the background
      // colour.
      const bool inside = x >= 5 && x < 42 && y >= 6 && y < 29;
      const uint8_t* q = inside ? &frame[((y - 6) * 37 + x - 5) * 3] : nullptr;
      // Outside the image, the expected bytes come from the background entry reversed to red,
      // green, blue order.
      const uint8_t want[3] = {q ? q[0] : bg[2], q ? q[1] : bg[1], q ? q[2] : bg[0]};
      ASSERT_TRUE(p[0] == want[0] && p[1] == want[1] && p[2] == want[2]) << x << "," << y;
    }
  }
}

}  // namespace
