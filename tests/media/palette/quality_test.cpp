// Palette quality against ImageMagick on its built-in rose: picture (natively, where /usr/bin/convert is
// installed): our 236 colours, mapped as delivered frames are, lose at most 1 dB to its 236.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "media/palette/compute.h"
#include "media/deliver/palette.h"
#include "media/palette/palette.h"

namespace {

const char kConvert[] = "/usr/bin/convert";

// A picture as 0x00RRGGBB words from a convert command writing a binary PPM to its output.
bool convert_to_pixels(const std::string& args, int* w, int* h, std::vector<uint32_t>* px) {
  FILE* p = popen((std::string(kConvert) + " " + args + " -depth 8 ppm:- 2>/dev/null").c_str(), "r");
  if (!p) return false;
  int maxval = 0;
  bool ok = std::fscanf(p, "P6 %d %d %d", w, h, &maxval) == 3 && maxval == 255 && std::fgetc(p) != EOF;
  if (ok) {
    std::vector<uint8_t> bytes(static_cast<size_t>(*w) * *h * 3);
    ok = std::fread(bytes.data(), 1, bytes.size(), p) == bytes.size();
    px->resize(static_cast<size_t>(*w) * *h);
    for (size_t i = 0; ok && i < px->size(); ++i)
      (*px)[i] = (static_cast<uint32_t>(bytes[3 * i]) << 16) | (bytes[3 * i + 1] << 8) | bytes[3 * i + 2];
  }
  return pclose(p) == 0 && ok;
}

double psnr(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
  double err = 0;
  for (size_t i = 0; i < a.size(); ++i)
    for (int s = 0; s < 24; s += 8) {
      const double d = static_cast<double>((a[i] >> s) & 255) - ((b[i] >> s) & 255);
      err += d * d;
    }
  return 10 * std::log10(255.0 * 255.0 * 3 * a.size() / err);
}

}  // namespace

TEST(PaletteQuality, RoseWithin1DbOfImageMagick) {
  int w = 0, h = 0, qw = 0, qh = 0;
  std::vector<uint32_t> rose, theirs;
  if (!convert_to_pixels("rose:", &w, &h, &rose) ||
      !convert_to_pixels("rose: -dither None -colors 236", &qw, &qh, &theirs))
    GTEST_SKIP() << kConvert << " is not usable here";
  ASSERT_EQ(qw * qh, w * h);

  FilterPicture pic;
  pic.top = reinterpret_cast<const uint8_t*>(rose.data());
  pic.pitch = 4 * w;
  pic.width = w;
  pic.height = h;
  pic.bits = 32;
  PaletteHistogram hist;
  ASSERT_TRUE(PaletteHistogramStart(&hist));
  ASSERT_TRUE(PaletteHistogramAdd(&hist, pic, 0, 0, w, h));
  PaletteRange range;
  ASSERT_TRUE(PaletteRangeMake(0, 256, 0, &range));  // 236 colours and the system colours
  uint8_t palette[768] = {};
  const uint64_t usage[256] = {};
  ASSERT_EQ(PaletteCompute(&hist, range, usage, nullptr, palette), PALETTE_COMPUTED);
  // Mapped as delivered 8-bit frames are: the nearest entry of each pixel's 6-bit colour.
  std::vector<uint16_t> cache(GFILE_COLOUR_CACHE_ENTRIES);
  std::vector<uint32_t> ours(rose.size());
  for (size_t i = 0; i < ours.size(); ++i) {
    const uint8_t* e = palette + 3 * gfile_nearest(cache.data(), palette, 0, 256, PaletteKey(rose[i]));
    ours[i] = (static_cast<uint32_t>(e[0]) << 16) | (e[1] << 8) | e[2];
  }
  EXPECT_GE(psnr(rose, ours), psnr(rose, theirs) - 1.0);
}
#endif
