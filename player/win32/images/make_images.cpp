// Build-time host program: writes the player's icon (vexilply.ico) and its fully transparent cursor
// (vexilply.cur) into the directory given as the only argument.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// The icon, top row first: '.' transparent, 'k' frame, 'n' field, 'y' letter.
const char* const kIconArt[32] = {
    "................................",
    "..kkkkkkkkkkkkkkkkkkkkkkkkkkkk..",
    ".knnnnnnnnnnnnnnnnnnnnnnnnnnnnk.",
    ".knnnnnnnnnnnnnnnnnnnnnnnnnnnnk.",
    ".knnnnnnnnnnnnnnnnnnnnnnnnnnnnk.",
    ".knnnnnnnnnnnnnnnnnnnnnnnnnnnnk.",
    ".knnnyyyynnnnnnnnnnnnnnyyyynnnk.",
    ".knnnyyyyynnnnnnnnnnnnyyyyynnnk.",
    ".knnnnyyyynnnnnnnnnnnnyyyynnnnk.",
    ".knnnnyyyyynnnnnnnnnnyyyyynnnnk.",
    ".knnnnnyyyynnnnnnnnnnyyyynnnnnk.",
    ".knnnnnyyyyynnnnnnnnyyyyynnnnnk.",
    ".knnnnnnyyyynnnnnnnnyyyynnnnnnk.",
    ".knnnnnnyyyyynnnnnnyyyyynnnnnnk.",
    ".knnnnnnnyyyynnnnnnyyyynnnnnnnk.",
    ".knnnnnnnyyyyynnnnyyyyynnnnnnnk.",
    ".knnnnnnnnyyyynnnnyyyynnnnnnnnk.",
    ".knnnnnnnnyyyyynnyyyyynnnnnnnnk.",
    ".knnnnnnnnnyyyynnyyyynnnnnnnnnk.",
    ".knnnnnnnnnyyyyyyyyyynnnnnnnnnk.",
    ".knnnnnnnnnnyyyyyyyynnnnnnnnnnk.",
    ".knnnnnnnnnnyyyyyyyynnnnnnnnnnk.",
    ".knnnnnnnnnnnyyyyyynnnnnnnnnnnk.",
    ".knnnnnnnnnnnyyyyyynnnnnnnnnnnk.",
    ".knnnnnnnnnnnnyyyynnnnnnnnnnnnk.",
    ".knnnnnnnnnnnnnyynnnnnnnnnnnnnk.",
    ".knnnnnnnnnnnnnnnnnnnnnnnnnnnnk.",
    ".knnnnnnnnnnnnnnnnnnnnnnnnnnnnk.",
    ".knnnnnnnnnnnnnnnnnnnnnnnnnnnnk.",
    ".knnnnnnnnnnnnnnnnnnnnnnnnnnnnk.",
    "..kkkkkkkkkkkkkkkkkkkkkkkkkkkk..",
    "................................",
};

void u8(std::vector<uint8_t>* b, uint32_t v) { b->push_back(static_cast<uint8_t>(v)); }
void u16(std::vector<uint8_t>* b, uint32_t v) { u8(b, v); u8(b, v >> 8); }
void u32(std::vector<uint8_t>* b, uint32_t v) { u16(b, v); u16(b, v >> 16); }

// A BITMAPINFOHEADER for a 32x32 image with its AND mask (height doubled).
void bitmap_header(std::vector<uint8_t>* b, uint32_t bits, uint32_t image_bytes) {
  u32(b, 40); u32(b, 32); u32(b, 64); u16(b, 1); u16(b, bits);
  u32(b, 0); u32(b, image_bytes); u32(b, 0); u32(b, 0); u32(b, 0); u32(b, 0);
}

int pixel_index(char c) { return c == 'k' ? 1 : c == 'n' ? 2 : c == 'y' ? 3 : 0; }

// 4 bits per pixel, 16 colours.
std::vector<uint8_t> icon_image() {
  std::vector<uint8_t> b;
  bitmap_header(&b, 4, 32 * 16 + 32 * 4);
  const uint32_t palette[16] = {0x000000, 0x101820, 0x1E3A8A, 0xFFC81E};  // 0x00RRGGBB
  for (uint32_t c : palette) u32(&b, c);
  for (int y = 31; y >= 0; --y) {  // bottom-up
    for (int x = 0; x < 32; x += 2) u8(&b, pixel_index(kIconArt[y][x]) << 4 | pixel_index(kIconArt[y][x + 1]));
  }
  for (int y = 31; y >= 0; --y) {
    for (int x = 0; x < 32; x += 8) {
      uint32_t m = 0;
      for (int k = 0; k < 8; ++k) m |= (kIconArt[y][x + k] == '.' ? 1u : 0u) << (7 - k);
      u8(&b, m);
    }
  }
  return b;
}

// 1 bit per pixel: AND mask all ones, XOR mask all zeros, so nothing is drawn.
std::vector<uint8_t> cursor_image() {
  std::vector<uint8_t> b;
  bitmap_header(&b, 1, 32 * 4 * 2);
  u32(&b, 0x000000);
  u32(&b, 0xFFFFFF);
  for (int i = 0; i < 32 * 4; ++i) u8(&b, 0x00);
  for (int i = 0; i < 32 * 4; ++i) u8(&b, 0xFF);
  return b;
}

// An .ico (type 1) or .cur (type 2) file holding one 32x32 image.
std::vector<uint8_t> directory_file(uint32_t type, uint32_t colours, uint32_t word1, uint32_t word2,
                                    const std::vector<uint8_t>& image) {
  std::vector<uint8_t> b;
  u16(&b, 0); u16(&b, type); u16(&b, 1);
  u8(&b, 32); u8(&b, 32); u8(&b, colours); u8(&b, 0);
  u16(&b, word1); u16(&b, word2);  // icon: planes, bit count; cursor: hot spot x, y
  u32(&b, static_cast<uint32_t>(image.size()));
  u32(&b, 6 + 16);
  b.insert(b.end(), image.begin(), image.end());
  return b;
}

bool write(const std::string& path, const std::vector<uint8_t>& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_images OUTPUT_DIR\n");
    return 2;
  }
  std::string dir = argv[1];
  if (!write(dir + "/vexilply.ico", directory_file(1, 16, 1, 4, icon_image())) ||
      !write(dir + "/vexilply.cur", directory_file(2, 0, 0, 0, cursor_image()))) {
    std::fprintf(stderr, "make_images: cannot write into %s\n", dir.c_str());
    return 1;
  }
  return 0;
}
