// Build-time host program: draws the demo's icon (a white "Z" on a blue tile, 32x32, 32 bits per pixel)
// and writes it as zarn.ico into the directory given as the only argument.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

void put16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(v & 0xFF);
  out.push_back((v >> 8) & 0xFF);
}
void put32(std::vector<uint8_t>& out, uint32_t v) {
  put16(out, v & 0xFFFF);
  put16(out, v >> 16);
}

// The colour of pixel (x, y), y counted from the top; alpha 0 outside the rounded tile.
uint32_t pixel(int x, int y) {
  const bool corner = (x < 2 || x > 29) && (y < 2 || y > 29);
  if (corner) return 0;
  const bool top = y >= 5 && y <= 8 && x >= 6 && x <= 25;
  const bool bottom = y >= 23 && y <= 26 && x >= 6 && x <= 25;
  // The diagonal runs from the top bar's right end to the bottom bar's left end.
  const int diagonal_x = 25 - (y - 8) * 19 / 15;
  const bool diagonal = y > 8 && y < 23 && x >= diagonal_x - 2 && x <= diagonal_x + 1;
  if (top || bottom || diagonal) return 0xFFFFFFFFu;
  return 0xFF2050C0u;  // opaque blue (ARGB)
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: make_icon DIRECTORY\n");
    return 2;
  }
  const int size = 32;
  std::vector<uint8_t> image;
  // BITMAPINFOHEADER: the height counts the colour rows and the mask rows.
  put32(image, 40);
  put32(image, size);
  put32(image, size * 2);
  put16(image, 1);
  put16(image, 32);
  put32(image, 0);
  put32(image, size * size * 4 + size * 4);
  for (int i = 0; i < 4; ++i) put32(image, 0);
  for (int y = size - 1; y >= 0; --y) {  // bottom row first
    for (int x = 0; x < size; ++x) put32(image, pixel(x, y));
  }
  for (int y = size - 1; y >= 0; --y) {  // AND mask: 1 = transparent; rows of 32 bits
    uint32_t bits = 0;
    for (int x = 0; x < size; ++x) {
      if ((pixel(x, y) >> 24) == 0) bits |= 0x80000000u >> x;
    }
    image.push_back(bits >> 24);
    image.push_back((bits >> 16) & 0xFF);
    image.push_back((bits >> 8) & 0xFF);
    image.push_back(bits & 0xFF);
  }
  std::vector<uint8_t> file;
  put16(file, 0);
  put16(file, 1);  // icon
  put16(file, 1);  // one image
  file.push_back(size);
  file.push_back(size);
  file.push_back(0);
  file.push_back(0);
  put16(file, 1);
  put16(file, 32);
  put32(file, static_cast<uint32_t>(image.size()));
  put32(file, 6 + 16);
  file.insert(file.end(), image.begin(), image.end());

  const std::string path = std::string(argv[1]) + "/zarn.ico";
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) {
    perror(path.c_str());
    return 1;
  }
  const bool ok = fwrite(file.data(), 1, file.size(), f) == file.size();
  return fclose(f) == 0 && ok ? 0 : 1;
}
