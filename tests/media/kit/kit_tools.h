// Helpers of the kit's tests: pictures made and read back by ImageMagick and Pillow, and comparisons
// of kit pictures with them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "media/kit/kit.h"

namespace kittest {

// True when /usr/bin/convert and /usr/bin/python3 with Pillow are there; tests skip without them.
bool have_tools();
// Runs a shell command; true when it exits with 0.
bool run(const std::string& command);
// What a command writes on its standard output.
std::vector<uint8_t> capture(const std::string& command);
// A Python program run by /usr/bin/python3 with PIL.Image and numpy imported; its standard output.
std::string python(const std::string& program);

// Makes files from recipes: a shell command line, or (starting with "py:") a Python program run with
// the others in one interpreter. Returns what went wrong (empty when all went well).
std::string make_files(const std::vector<std::string>& recipes);

// Writes a 37 x 23 test picture (gradients, noise, flat stripes for runs; with an alpha ramp from 0 on
// the left to 255 on the right when alpha is set) as PNG.
bool make_source(const std::string& path, bool alpha, int width = 37, int height = 23);
// Red, green, blue bytes, top row first, as ImageMagick reads the file (its first image).
std::vector<uint8_t> magick_rgb(const std::string& path);
// The same as Pillow reads it.
std::vector<uint8_t> pillow_rgb(const std::string& path);
// The alpha channel as ImageMagick reads it, one byte per pixel, top row first.
std::vector<uint8_t> magick_alpha(const std::string& path);

// A kit picture freed when it goes.
struct Picture {
  KitImage image{};
  Picture() = default;
  Picture(int32_t width, int32_t height, int32_t bits);
  ~Picture() { freeimage(&image); }
  Picture(const Picture&) = delete;
  Picture& operator=(const Picture&) = delete;
};

// The first width columns of a kit picture as red, green, blue bytes, top row first (paletted
// pictures through their palette).
std::vector<uint8_t> kit_rgb(const KitImage& image, int32_t width);
// The first width columns of an 8-bit plane (or the alpha of a 32-bit picture), top row first.
std::vector<uint8_t> kit_plane(const KitImage& image, int32_t width);
// Empty when a and b agree within tolerance per byte, else where they first differ (channels per pixel
// and the picture width say where).
std::string differ(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, int tolerance, int channels,
                   int width);

}  // namespace kittest
