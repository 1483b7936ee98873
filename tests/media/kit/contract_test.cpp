// The kit's calls on bad arguments and on damaged files: sides out of bounds, headers and data cut
// short, refused depths and sizes. Every damaged file gets a clean failure (sanitizers watch the reads).
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "media/kit/kit.h"
#include "support/testkit.h"
#include "util/byteorder.h"

namespace {

struct Picture {
  KitImage image{};
  Picture(int32_t w, int32_t h, int32_t bits) { allocimage(&image, w, h, bits); }
  ~Picture() { freeimage(&image); }
};

struct Format {
  const char* name;
  int32_t(VEXIL_API* info)(const char*, KitInfo*);
  int32_t(VEXIL_API* load)(const char*, KitImage*);
  std::function<int32_t(const char*, const KitImage*)> save;
  int32_t bits;  // of the picture saved
};

const Format kFormats[] = {
    {"bmp", bmpinfo, loadbmp, [](const char* n, const KitImage* p) { return savebmp(n, p, 0); }, 8},
    {"pcx", pcxinfo, loadpcx, [](const char* n, const KitImage* p) { return savepcx(n, p); }, 24},
    {"tga", tgainfo, loadtga, [](const char* n, const KitImage* p) { return savetga(n, p, 1); }, 24},
    {"gif", gifinfo, loadgif, [](const char* n, const KitImage* p) { return savegif(n, p); }, 8},
    {"jpg", jpeginfo, loadjpg, [](const char* n, const KitImage* p) { return savejpg(n, p, 90); }, 24},
    {"tif", tiffinfo, loadtif, [](const char* n, const KitImage* p) { return savetif(n, p, 1); }, 24},
    {"png", pnginfo, loadpng, [](const char* n, const KitImage* p) { return savepng(n, p, 0); }, 24},
};

const Format& format(const std::string& name) {
  for (const Format& f : kFormats) {
    if (name == f.name) return f;
  }
  return kFormats[0];
}

// Where a GIF's first image descriptor starts: after the screen, the global table and any extensions.
size_t gif_image_at(const std::vector<uint8_t>& b) {
  size_t at = 13 + ((b[10] & 0x80) ? 3u << ((b[10] & 7) + 1) : 0);
  while (at + 2 < b.size() && b[at] == 0x21) {
    at += 2;
    while (at < b.size() && b[at] != 0) at += b[at] + 1u;
    ++at;
  }
  return at;
}

void paint(KitImage* p) {
  for (int32_t y = 0; y < p->height; ++y) {
    for (int32_t x = 0; x < p->pitch; ++x) p->pixels[y * p->pitch + x] = static_cast<uint8_t>(x * 7 + y * 13 + (x * y) % 5);
  }
}

class KitContract : public ::testing::Test {
 protected:
  // A valid 29 x 19 file of the format written by the kit; its bytes.
  std::vector<uint8_t> valid(const Format& f) {
    Picture p(29, 19, f.bits);
    paint(&p.image);
    const std::string name = dir_.path(std::string("valid.") + f.name);
    EXPECT_EQ(f.save(name.c_str(), &p.image), KIT_OK) << f.name;
    return testkit::read_file(name);
  }
  std::string put(const std::string& name, const std::vector<uint8_t>& bytes) {
    const std::string path = dir_.path(name);
    EXPECT_TRUE(testkit::write_file(path, bytes));
    return path;
  }
  // Info and load of a file; the load goes into a picture of the size info gave (or 29 x 19).
  static int32_t info_and_load(const Format& f, const std::string& path, int32_t* load_result) {
    KitInfo info;
    std::memset(&info, 0x55, sizeof info);
    const int32_t r = f.info(path.c_str(), &info);
    if (r != KIT_OK) {
      const KitInfo zero{};
      EXPECT_EQ(std::memcmp(&info, &zero, sizeof info), 0) << "a failed info call leaves a zeroed record";
    }
    Picture p(r == KIT_OK ? info.width + 1 : 30, r == KIT_OK ? info.height : 19, 24);
    *load_result = f.load(path.c_str(), &p.image);
    return r;
  }
  testkit::ScratchDir dir_;
};

TEST_F(KitContract, BadArgumentsAreRefused) {
  const Format& tga = format("tga");
  const std::string file = put("ok.tga", valid(tga));
  KitInfo info;
  EXPECT_EQ(tgainfo(nullptr, &info), KIT_BAD_ARG);
  EXPECT_EQ(tgainfo(file.c_str(), nullptr), KIT_BAD_ARG);
  EXPECT_EQ(tgainfo(dir_.path("missing.tga").c_str(), &info), KIT_NO_FILE);
  EXPECT_EQ(loadtga(dir_.path("missing.tga").c_str(), nullptr), KIT_BAD_ARG);

  // Pictures that do not fit the file: no pixels, wrong height, too narrow, 8 bits for colour, an alpha
  // plane of the wrong depth.
  Picture fine(29, 19, 24), tall(29, 20, 24), narrow(28, 19, 24), eight(29, 19, 8), alpha24(29, 19, 24);
  KitImage empty{};
  EXPECT_EQ(loadtga(file.c_str(), &empty), KIT_BAD_ARG);
  EXPECT_EQ(loadtga(file.c_str(), &tall.image), KIT_BAD_ARG);
  EXPECT_EQ(loadtga(file.c_str(), &narrow.image), KIT_BAD_ARG);
  EXPECT_EQ(loadtga(file.c_str(), &eight.image), KIT_UNSUPPORTED);
  EXPECT_EQ(loadtgawithalpha(file.c_str(), &fine.image, nullptr), KIT_BAD_ARG);
  EXPECT_EQ(loadtgawithalpha(file.c_str(), &fine.image, &alpha24.image), KIT_BAD_ARG);
  EXPECT_EQ(loadtga(file.c_str(), &fine.image), KIT_OK);

  // Writers: depths they do not take, and a place that cannot be written leaves no file.
  Picture four(8, 8, 4), colour(8, 8, 24), wide(8, 8, 32);
  EXPECT_EQ(savebmp(dir_.path("x.bmp").c_str(), &four.image, 0), KIT_UNSUPPORTED);
  EXPECT_EQ(savegif(dir_.path("x.gif").c_str(), &colour.image), KIT_UNSUPPORTED);
  EXPECT_EQ(savepcx(dir_.path("x.pcx").c_str(), &wide.image), KIT_UNSUPPORTED);
  EXPECT_EQ(savejpg(dir_.path("x.jpg").c_str(), &empty, 50), KIT_BAD_ARG);
  EXPECT_EQ(savetga(nullptr, &colour.image, 1), KIT_BAD_ARG);
  EXPECT_TRUE(testkit::read_file(dir_.path("x.bmp")).empty());
  const std::string nowhere = dir_.path("no/such/dir/x.tga");
  EXPECT_EQ(savetga(nowhere.c_str(), &colour.image, 1), KIT_WRITE_ERROR);
}

// Sides of 0, 8193 and 65535 written into each header: the info call and the loader refuse them.
TEST_F(KitContract, SidesOutsideOneTo8192AreRefused) {
  struct Patch {
    const char* format;
    std::function<void(std::vector<uint8_t>*, uint32_t)> set_width;
  };
  const auto find = [](const std::vector<uint8_t>& b, const std::vector<uint8_t>& what) {
    for (size_t i = 0; i + what.size() <= b.size(); ++i) {
      if (std::equal(what.begin(), what.end(), b.begin() + i)) return i;
    }
    return b.size();
  };
  const Patch patches[] = {
      {"bmp", [](std::vector<uint8_t>* b, uint32_t w) { store_le32(b->data() + 18, w); }},
      {"pcx", [](std::vector<uint8_t>* b, uint32_t w) { store_le16(b->data() + 8, w - 1); }},
      {"tga", [](std::vector<uint8_t>* b, uint32_t w) { store_le16(b->data() + 12, w); }},
      {"gif",
       [](std::vector<uint8_t>* b, uint32_t w) {
         store_le16(b->data() + 6, w);
         store_le16(b->data() + gif_image_at(*b) + 5, w);
       }},
      {"jpg",
       [&](std::vector<uint8_t>* b, uint32_t w) { store_be16(b->data() + find(*b, {0xFF, 0xC0}) + 7, w); }},
      {"tif",
       [](std::vector<uint8_t>* b, uint32_t w) {
         // The first directory entry is the width.
         const uint32_t ifd = load_le32(b->data() + 4);
         store_le32(b->data() + ifd + 2 + 8, w);
       }},
      {"png", [](std::vector<uint8_t>* b, uint32_t w) { store_be32(b->data() + 16, w); }},
  };
  for (const Patch& p : patches) {
    const Format& f = format(p.format);
    const std::vector<uint8_t> good = valid(f);
    for (uint32_t w : {0u, 8193u, 65535u}) {
      if (w == 0 && std::string(p.format) == "pcx") continue;  // a PCX side is max - min + 1
      SCOPED_TRACE(testing::Message() << p.format << " width " << w);
      std::vector<uint8_t> bad = good;
      p.set_width(&bad, w);
      const std::string path = put(std::string("wide.") + p.format, bad);
      int32_t loaded;
      EXPECT_LT(info_and_load(f, path, &loaded), 0);
      EXPECT_LT(loaded, 0);
    }
    // The largest side allowed passes the header check (a PCX also needs longer lines for it).
    if (std::string(p.format) != "pcx") {
      std::vector<uint8_t> edge = good;
      p.set_width(&edge, 8192);
      KitInfo info;
      EXPECT_EQ(f.info(put(std::string("edge.") + p.format, edge).c_str(), &info), KIT_OK) << p.format;
      EXPECT_EQ(info.width, 8192);
    }
  }
  // A PCX whose right edge lies left of its left edge.
  std::vector<uint8_t> pcx = valid(format("pcx"));
  store_le16(pcx.data() + 4, 40);
  int32_t loaded;
  EXPECT_LT(info_and_load(format("pcx"), put("backwards.pcx", pcx), &loaded), 0);
}

// Every file cut short: the info call fails while the header is incomplete, the loader fails once the
// pixels are cut, and nothing reads outside its buffers.
TEST_F(KitContract, FilesCutShortFailCleanly) {
  for (const Format& f : kFormats) {
    const std::vector<uint8_t> good = valid(f);
    ASSERT_GT(good.size(), 64u);
    int32_t loaded;
    ASSERT_EQ(info_and_load(f, put(std::string("whole.") + f.name, good), &loaded), KIT_OK) << f.name;
    ASSERT_EQ(loaded, KIT_OK) << f.name;
    for (size_t n = 0; n < good.size(); n += n < 40 ? 1 : 23) {
      SCOPED_TRACE(testing::Message() << f.name << " cut at " << n);
      const std::vector<uint8_t> cut(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(n));
      const int32_t r = info_and_load(f, put(std::string("cut.") + f.name, cut), &loaded);
      if (n < 10) {
        EXPECT_LT(r, 0);
      }
      if (n <= good.size() / 2) {
        EXPECT_LT(loaded, 0);
      }
    }
  }
}

TEST_F(KitContract, JpegFilesOf3500000BytesOrMoreAreRefused) {
  std::vector<uint8_t> jpeg = valid(format("jpg"));
  jpeg.resize(3499999, 0);  // bytes after the end of the picture are ignored
  KitInfo info;
  EXPECT_EQ(jpeginfo(put("big.jpg", jpeg).c_str(), &info), KIT_OK);
  jpeg.push_back(0);
  EXPECT_EQ(jpeginfo(put("big.jpg", jpeg).c_str(), &info), KIT_UNSUPPORTED);
  Picture p(29, 19, 24);
  EXPECT_EQ(loadjpg(put("big.jpg", jpeg).c_str(), &p.image), KIT_UNSUPPORTED);
}

TEST_F(KitContract, TiffTakesTwoToFifteenBitsPerSample) {
  // An RGB TIFF of our writer: bits per sample is the third entry, its three values stored apart.
  Picture p(29, 19, 24);
  paint(&p.image);
  const std::string name = dir_.path("p.tif");
  ASSERT_EQ(savetif(name.c_str(), &p.image, 0), KIT_OK);
  std::vector<uint8_t> tif = testkit::read_file(name);
  const uint32_t ifd = load_le32(tif.data() + 4);
  const uint8_t* entry = tif.data() + ifd + 2 + 2 * 12;
  ASSERT_EQ(load_le16(entry), 258u);
  ASSERT_EQ(load_le32(entry + 4), 3u);
  const uint32_t values = load_le32(entry + 8);
  const struct {
    uint32_t bits;
    int32_t result;
  } cases[] = {{1, KIT_UNSUPPORTED}, {2, KIT_OK}, {4, KIT_OK}, {8, KIT_OK}, {12, KIT_OK}, {15, KIT_OK},
               {16, KIT_UNSUPPORTED}, {32, KIT_UNSUPPORTED}};
  for (const auto& c : cases) {
    for (int i = 0; i < 3; ++i) store_le16(tif.data() + values + 2 * i, c.bits);
    KitInfo info;
    EXPECT_EQ(tiffinfo(put("bits.tif", tif).c_str(), &info), c.result) << c.bits;
    if (c.result == KIT_OK) {
      EXPECT_EQ(info.bits_per_sample, static_cast<int32_t>(c.bits));
      EXPECT_EQ(info.bits, 24);
    }
  }
  // Samples of different sizes are refused.
  store_le16(tif.data() + values, 5);
  KitInfo info;
  EXPECT_EQ(tiffinfo(put("mixed.tif", tif).c_str(), &info), KIT_UNSUPPORTED);
}

TEST_F(KitContract, GifWithTwoImagesIsNotASingleImage) {
  Picture p(29, 19, 8);
  paint(&p.image);
  const std::string name = dir_.path("one.gif");
  ASSERT_EQ(savegif(name.c_str(), &p.image), KIT_OK);
  std::vector<uint8_t> gif = testkit::read_file(name);
  ASSERT_EQ(gif.back(), 0x3B);
  KitInfo info;
  ASSERT_EQ(gifinfo(name.c_str(), &info), KIT_OK);
  EXPECT_EQ(info.single_image, 1);
  // The image again after the first: from its descriptor to the trailer.
  const size_t image = gif_image_at(gif);
  ASSERT_EQ(gif[image], 0x2C);
  std::vector<uint8_t> two(gif.begin(), gif.end() - 1);
  two.insert(two.end(), gif.begin() + static_cast<std::ptrdiff_t>(image), gif.end());
  const std::string both = put("two.gif", two);
  ASSERT_EQ(gifinfo(both.c_str(), &info), KIT_OK);
  EXPECT_EQ(info.single_image, 0);
  Picture back(29, 19, 8);
  ASSERT_EQ(loadgif(both.c_str(), &back.image), KIT_OK);
  for (int y = 0; y < 19; ++y) ASSERT_EQ(std::memcmp(back.image.pixels + y * 32, p.image.pixels + y * 32, 29), 0);
}

}  // namespace
