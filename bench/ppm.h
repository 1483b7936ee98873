// Benchmark helper: binary PPM (P6, 8 bits a channel) pictures read and written as 0x00RRGGBB words, the
// form the comparison scripts exchange with Pillow and ImageMagick.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

struct PpmPicture {
  int32_t width = 0, height = 0;
  std::vector<uint32_t> pixels;  // 0x00RRGGBB, rows top-down
};

inline bool ppm_read(const std::string& path, PpmPicture* pic) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  int w = 0, h = 0, maxval = 0;
  bool ok = std::fscanf(f, "P6 %d %d %d", &w, &h, &maxval) == 3 && maxval == 255 && w > 0 && h > 0;
  if (ok) ok = std::fgetc(f) != EOF;  // the single white-space byte after the header
  std::vector<uint8_t> bytes(ok ? static_cast<size_t>(w) * h * 3 : 0);
  if (ok) ok = std::fread(bytes.data(), 1, bytes.size(), f) == bytes.size();
  std::fclose(f);
  if (!ok) return false;
  pic->width = w;
  pic->height = h;
  pic->pixels.resize(static_cast<size_t>(w) * h);
  for (size_t i = 0; i < pic->pixels.size(); ++i)
    pic->pixels[i] = (static_cast<uint32_t>(bytes[3 * i]) << 16) | (bytes[3 * i + 1] << 8) | bytes[3 * i + 2];
  return true;
}

inline bool ppm_write(const std::string& path, const PpmPicture& pic) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  std::fprintf(f, "P6\n%d %d\n255\n", pic.width, pic.height);
  std::vector<uint8_t> bytes(pic.pixels.size() * 3);
  for (size_t i = 0; i < pic.pixels.size(); ++i) {
    bytes[3 * i] = (pic.pixels[i] >> 16) & 255;
    bytes[3 * i + 1] = (pic.pixels[i] >> 8) & 255;
    bytes[3 * i + 2] = pic.pixels[i] & 255;
  }
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && ok;
}
