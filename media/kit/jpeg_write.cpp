// JPEG writing: baseline JFIF, three components (Y, Cb, Cr), the usual quantisation tables scaled by
// the quality as the common encoders scale them, the usual Huffman tables. Chroma is halved both ways
// below quality 90 and kept whole from 90 up. 8-bit pictures are written through their palette.
#include <cmath>
#include <cstring>

#include "media/kit/buffer.h"
#include "media/kit/encoders.h"
#include "media/kit/picture.h"

namespace {

// Maps a position in zigzag order to its index in natural row order; coefficients are read and
// quantisation tables written through it.
const uint8_t kZigzag[64] = {0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,
                             12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28,
                             35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
                             58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

// The example tables of the JPEG standard (Annex K), in natural order.
const uint8_t kLumaQuant[64] = {16, 11, 10, 16, 24,  40,  51,  61,  12, 12, 14, 19, 26,  58,  60,  55,
                                14, 13, 16, 24, 40,  57,  69,  56,  14, 17, 22, 29, 51,  87,  80,  62,
                                18, 22, 37, 56, 68,  109, 103, 77,  24, 35, 55, 64, 81,  104, 113, 92,
                                49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99};
const uint8_t kChromaQuant[64] = {17, 18, 24, 47, 99, 99, 99, 99, 18, 21, 26, 66, 99, 99, 99, 99,
                                  24, 26, 56, 99, 99, 99, 99, 99, 47, 66, 99, 99, 99, 99, 99, 99,
                                  99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99,
                                  99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99};

const uint8_t kDcLumaBits[16] = {0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0};
const uint8_t kDcChromaBits[16] = {0, 3, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0};
const uint8_t kDcValues[12] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
const uint8_t kAcLumaBits[16] = {0, 2, 1, 3, 3, 2, 4, 3, 5, 5, 4, 4, 0, 0, 1, 0x7d};
const uint8_t kAcLumaValues[162] = {
    0x01, 0x02, 0x03, 0x00, 0x04, 0x11, 0x05, 0x12, 0x21, 0x31, 0x41, 0x06, 0x13, 0x51, 0x61, 0x07, 0x22, 0x71,
    0x14, 0x32, 0x81, 0x91, 0xa1, 0x08, 0x23, 0x42, 0xb1, 0xc1, 0x15, 0x52, 0xd1, 0xf0, 0x24, 0x33, 0x62, 0x72,
    0x82, 0x09, 0x0a, 0x16, 0x17, 0x18, 0x19, 0x1a, 0x25, 0x26, 0x27, 0x28, 0x29, 0x2a, 0x34, 0x35, 0x36, 0x37,
    0x38, 0x39, 0x3a, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0x4a, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x59,
    0x5a, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x6a, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7a, 0x83,
    0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8a, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x99, 0x9a, 0xa2, 0xa3,
    0xa4, 0xa5, 0xa6, 0xa7, 0xa8, 0xa9, 0xaa, 0xb2, 0xb3, 0xb4, 0xb5, 0xb6, 0xb7, 0xb8, 0xb9, 0xba, 0xc2, 0xc3,
    0xc4, 0xc5, 0xc6, 0xc7, 0xc8, 0xc9, 0xca, 0xd2, 0xd3, 0xd4, 0xd5, 0xd6, 0xd7, 0xd8, 0xd9, 0xda, 0xe1, 0xe2,
    0xe3, 0xe4, 0xe5, 0xe6, 0xe7, 0xe8, 0xe9, 0xea, 0xf1, 0xf2, 0xf3, 0xf4, 0xf5, 0xf6, 0xf7, 0xf8, 0xf9, 0xfa};
const uint8_t kAcChromaBits[16] = {0, 2, 1, 2, 4, 4, 3, 4, 7, 5, 4, 4, 0, 1, 2, 0x77};
const uint8_t kAcChromaValues[162] = {
    0x00, 0x01, 0x02, 0x03, 0x11, 0x04, 0x05, 0x21, 0x31, 0x06, 0x12, 0x41, 0x51, 0x07, 0x61, 0x71, 0x13, 0x22,
    0x32, 0x81, 0x08, 0x14, 0x42, 0x91, 0xa1, 0xb1, 0xc1, 0x09, 0x23, 0x33, 0x52, 0xf0, 0x15, 0x62, 0x72, 0xd1,
    0x0a, 0x16, 0x24, 0x34, 0xe1, 0x25, 0xf1, 0x17, 0x18, 0x19, 0x1a, 0x26, 0x27, 0x28, 0x29, 0x2a, 0x35, 0x36,
    0x37, 0x38, 0x39, 0x3a, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0x4a, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58,
    0x59, 0x5a, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x6a, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7a,
    0x82, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8a, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x99, 0x9a,
    0xa2, 0xa3, 0xa4, 0xa5, 0xa6, 0xa7, 0xa8, 0xa9, 0xaa, 0xb2, 0xb3, 0xb4, 0xb5, 0xb6, 0xb7, 0xb8, 0xb9, 0xba,
    0xc2, 0xc3, 0xc4, 0xc5, 0xc6, 0xc7, 0xc8, 0xc9, 0xca, 0xd2, 0xd3, 0xd4, 0xd5, 0xd6, 0xd7, 0xd8, 0xd9, 0xda,
    0xe2, 0xe3, 0xe4, 0xe5, 0xe6, 0xe7, 0xe8, 0xe9, 0xea, 0xf2, 0xf3, 0xf4, 0xf5, 0xf6, 0xf7, 0xf8, 0xf9, 0xfa};

// bits counts the codes of each length 1 to 16, values lists the symbols in code order and count
// says how many there are; after build, code and size are indexed by symbol, size 0 marking a
// symbol with no code.
struct HuffTable {
  const uint8_t* bits;
  const uint8_t* values;
  int count;
  uint16_t code[256];
  uint8_t size[256];
};

// Canonical codes from the counts per length (the standard's Annex C).
void build(HuffTable* t) {
  // Sizes are cleared so symbols absent from the table read as length 0.
  std::memset(t->size, 0, sizeof t->size);
  uint32_t code = 0;
  int k = 0;
  for (int len = 1; len <= 16; ++len) {
    for (int i = 0; i < t->bits[len - 1]; ++i, ++k) {
      t->code[t->values[k]] = static_cast<uint16_t>(code++);
      t->size[t->values[k]] = static_cast<uint8_t>(len);
    }
    // Moving to the next length doubles the code: with one 2-bit and two 3-bit codes this gives
    // 00, then 010 and 011.
    code <<= 1;
  }
}

// Entropy-coded bytes with a 0 stuffed after every 0xFF.
class BitOut {
 public:
  explicit BitOut(KitWriter& out) : out_(out) {}
  void put(uint32_t value, int bits) {
    // The value is masked to its low bits first, so the negative amplitudes encode_block sends add
    // no stray ones.
    acc_ = acc_ << bits | (value & ((1u << bits) - 1));
    pending_ += bits;
    while (pending_ >= 8) {
      pending_ -= 8;
      // Whole bytes leave from the top of the accumulator: with 3 bits pending and 7 put, one byte
      // goes out and 2 bits stay. Each 0xFF byte gets a 0 after it so a decoder does not read a
      // marker.
      const uint32_t byte = (acc_ >> pending_) & 0xFF;
      out_.put8(byte);
      if (byte == 0xFF) out_.put8(0);
    }
    // Only the pending bits are kept, so with codes of at most 16 bits the accumulator never holds
    // more than 23.
    acc_ &= (1u << pending_) - 1;
  }
  // Pads the last byte with one bits.
  void flush() {
    // 0x7F masked to 8 − pending bits is all ones, filling out the last byte.
    if (pending_ > 0) put(0x7F, 8 - pending_);
  }

 private:
  KitWriter& out_;
  uint32_t acc_ = 0;
  int pending_ = 0;
};

// The fast floating-point forward DCT (Arai, Agui, Nakajima); results carry the factors that
// kAanScale undoes in the quantisation.
void fdct(float* d) {
  // Pass 0 transforms each of the 8 rows in place (step 1, rows 8 apart), pass 1 each column (step
  // 8); the outputs are left unscaled.
  for (int pass = 0; pass < 2; ++pass) {
    const int step = pass == 0 ? 1 : 8, next = pass == 0 ? 8 : 1;
    for (int k = 0; k < 8; ++k) {
      float* p = d + k * next;
      const float t0 = p[0] + p[7 * step], t7 = p[0] - p[7 * step];
      const float t1 = p[step] + p[6 * step], t6 = p[step] - p[6 * step];
      const float t2 = p[2 * step] + p[5 * step], t5 = p[2 * step] - p[5 * step];
      const float t3 = p[3 * step] + p[4 * step], t4 = p[3 * step] - p[4 * step];
      float t10 = t0 + t3, t13 = t0 - t3, t11 = t1 + t2, t12 = t1 - t2;
      p[0] = t10 + t11;
      p[4 * step] = t10 - t11;
      const float z1 = (t12 + t13) * 0.707106781f;
      p[2 * step] = t13 + z1;
      p[6 * step] = t13 - z1;
      t10 = t4 + t5;
      t11 = t5 + t6;
      t12 = t6 + t7;
      const float z5 = (t10 - t12) * 0.382683433f;
      const float z2 = 0.541196100f * t10 + z5;
      const float z4 = 1.306562965f * t12 + z5;
      const float z3 = t11 * 0.707106781f;
      const float z11 = t7 + z3, z13 = t7 - z3;
      p[5 * step] = z13 + z2;
      p[3 * step] = z13 - z2;
      p[step] = z11 + z4;
      p[7 * step] = z11 - z4;
    }
  }
}

// Factor for the row (i / 8) and the column (i % 8) of each DCT output, folded into its divisor by
// scale_table.
const double kAanScale[8] = {1.0, 1.387039845, 1.306562965, 1.175875602,
                             1.0, 0.785694958, 0.541196100, 0.275899379};

// last_dc holds the previous block's quantised DC for this component, since each DC is coded as a
// difference; it starts at 0.
struct Component {
  uint8_t quant[64];   // natural order
  float divisor[64];   // 1 / (quant × the DCT's scale)
  HuffTable* dc;
  HuffTable* ac;
  int last_dc = 0;
};

void scale_table(const uint8_t* base, int quality, Component* c) {
  // Quality 50 keeps the base table; 75 gives scale 50, so 16 becomes (16 × 50 + 50) / 100 = 8; 10
  // gives scale 500, so 16 becomes 80. Quality is already at least 1 here.
  const int scale = quality < 50 ? 5000 / quality : 200 - 2 * quality;
  for (int i = 0; i < 64; ++i) {
    int q = (base[i] * scale + 50) / 100;
    // Kept to 1..255 because the tables are written as single bytes and a 0 step cannot divide.
    q = q < 1 ? 1 : q > 255 ? 255 : q;
    c->quant[i] = static_cast<uint8_t>(q);
    // Multiplying by this divisor both quantises and removes the DCT's factors and its overall 8.
    c->divisor[i] = static_cast<float>(1.0 / (q * kAanScale[i / 8] * kAanScale[i % 8] * 8.0));
  }
}

void encode_block(BitOut& bits, Component* c, float* block) {
  fdct(block);
  int coef[64];
  for (int i = 0; i < 64; ++i) {
    const int n = kZigzag[i];
    // Rounds to nearest with halves going up, storing the coefficients in zigzag order.
    coef[i] = static_cast<int>(std::floor(block[n] * c->divisor[n] + 0.5f));
  }
  // Bit count of the absolute value: 5 needs 3 bits, 0 needs none.
  auto magnitude = [](int v) {
    int n = 0;
    for (uint32_t a = static_cast<uint32_t>(v < 0 ? -v : v); a; a >>= 1) ++n;
    return n;
  };
  const int diff = coef[0] - c->last_dc;
  c->last_dc = coef[0];
  int n = magnitude(diff);
  bits.put(c->dc->code[n], c->dc->size[n]);
  // A negative amplitude is sent as value − 1 in its low n bits: −5 becomes −6, whose low 3 bits
  // are 010, that is 2.
  if (n) bits.put(static_cast<uint32_t>(diff < 0 ? diff - 1 : diff), n);
  int zeros = 0;
  for (int i = 1; i < 64; ++i) {
    const int v = coef[i];
    if (v == 0) {
      ++zeros;
      continue;
    }
    // Runs longer than 15 zeros are broken by symbol 0xF0, which stands for 16 zeros.
    while (zeros >= 16) {
      bits.put(c->ac->code[0xF0], c->ac->size[0xF0]);
      zeros -= 16;
    }
    n = magnitude(v);
    // High nibble the run of zeros before this coefficient, low nibble its bit count.
    const int symbol = zeros << 4 | n;
    bits.put(c->ac->code[symbol], c->ac->size[symbol]);
    bits.put(static_cast<uint32_t>(v < 0 ? v - 1 : v), n);
    zeros = 0;
  }
  // Trailing zeros are ended by symbol 0 (end of block); a block whose last coefficient is nonzero
  // sends none.
  if (zeros) bits.put(c->ac->code[0], c->ac->size[0]);
}

// The length counts its own two bytes but not the marker: APP0's 16 is 2 + 5 + 9.
void put_marker(KitWriter& out, int marker, int length) {
  out.put8(0xFF);
  out.put8(static_cast<uint32_t>(marker));
  out.put8(static_cast<uint32_t>(length >> 8));
  out.put8(static_cast<uint32_t>(length & 0xFF));
}

// id holds the class in its high nibble (0 DC, 1 AC) and the table number in its low nibble.
void put_huffman(KitWriter& out, int id, const HuffTable& t) {
  out.put8(static_cast<uint32_t>(id));
  out.put(t.bits, 16);
  out.put(t.values, static_cast<size_t>(t.count));
}

}  // namespace

int jpeg_write(KitWriter& out, const KitImage* image, int quality) {
  // 8-bit pictures are read through their palette; other depths are refused. The sides must fit
  // the frame header's 16-bit fields.
  if (image->bits != 8 && image->bits != 24) return KIT_UNSUPPORTED;
  if (image->width > 65535 || image->height > 65535) return KIT_UNSUPPORTED;
  quality = quality < 1 ? 1 : quality > 100 ? 100 : quality;
  const int32_t w = image->width, h = image->height;
  // Below quality 90 each MCU covers 16 × 16 pixels: four Y blocks plus one Cb and one Cr block
  // averaged over 2 × 2 pixels. From 90 up an MCU is one 8 × 8 block of each.
  const int sub = quality < 90 ? 2 : 1;  // chroma subsampling factor, both ways
  const int mcu = 8 * sub;
  // Width rounded up to whole MCUs: 100 pixels with 16-pixel MCUs gives 112.
  const int32_t padded_w = (w + mcu - 1) / mcu * mcu;

  HuffTable dc_luma{kDcLumaBits, kDcValues, 12, {}, {}}, dc_chroma{kDcChromaBits, kDcValues, 12, {}, {}};
  HuffTable ac_luma{kAcLumaBits, kAcLumaValues, 162, {}, {}}, ac_chroma{kAcChromaBits, kAcChromaValues, 162, {}, {}};
  build(&dc_luma);
  build(&dc_chroma);
  build(&ac_luma);
  build(&ac_chroma);
  Component comp[3];
  scale_table(kLumaQuant, quality, &comp[0]);
  scale_table(kChromaQuant, quality, &comp[1]);
  // Copied before the table pointers are set and while last_dc is 0, so Cb and Cr share the chroma
  // quantisation but keep separate DC predictions.
  comp[2] = comp[1];
  comp[0].dc = &dc_luma, comp[0].ac = &ac_luma;
  comp[1].dc = comp[2].dc = &dc_chroma;
  comp[1].ac = comp[2].ac = &ac_chroma;

  // Headers: start, JFIF, tables, frame, Huffman tables, scan.
  out.put8(0xFF);
  out.put8(0xD8);
  put_marker(out, 0xE0, 16);
  out.put("JFIF\0", 5);
  const uint8_t jfif[9] = {1, 1, 0, 0, 1, 0, 1, 0, 0};  // version 1.01, aspect 1:1, no thumbnail
  out.put(jfif, sizeof jfif);
  // Two tables, each an id byte and 64 entries, written in zigzag order.
  put_marker(out, 0xDB, 2 + 2 * 65);
  for (int t = 0; t < 2; ++t) {
    out.put8(static_cast<uint32_t>(t));
    for (int i = 0; i < 64; ++i) out.put8(comp[t].quant[kZigzag[i]]);
  }
  // Baseline frame: 8-bit samples, height then width, three components.
  put_marker(out, 0xC0, 8 + 3 * 3);
  out.put8(8);
  out.put8(static_cast<uint32_t>(h >> 8));
  out.put8(static_cast<uint32_t>(h & 0xFF));
  out.put8(static_cast<uint32_t>(w >> 8));
  out.put8(static_cast<uint32_t>(w & 0xFF));
  out.put8(3);
  for (int c = 0; c < 3; ++c) {
    out.put8(static_cast<uint32_t>(c + 1));
    // Y gets sampling factors sub × sub (0x22 when halving) and quantisation table 0; Cb and Cr
    // get 1 × 1 and table 1.
    out.put8(c == 0 ? static_cast<uint32_t>(sub << 4 | sub) : 0x11);
    out.put8(c == 0 ? 0 : 1);
  }
  // Four tables, each an id byte and 16 counts, plus 12 values for each DC table and 162 for each
  // AC table.
  put_marker(out, 0xC4, 2 + 4 * 17 + 2 * 12 + 2 * 162);
  put_huffman(out, 0x00, dc_luma);
  put_huffman(out, 0x10, ac_luma);
  put_huffman(out, 0x01, dc_chroma);
  put_huffman(out, 0x11, ac_chroma);
  put_marker(out, 0xDA, 6 + 2 * 3);
  out.put8(3);
  for (int c = 0; c < 3; ++c) {
    out.put8(static_cast<uint32_t>(c + 1));
    // Y uses DC and AC tables 0; Cb and Cr use tables 1.
    out.put8(c == 0 ? 0x00 : 0x11);
  }
  // Spectral range 0 to 63 with no successive approximation, as a baseline scan needs.
  out.put8(0);
  out.put8(63);
  out.put8(0);

  // One row of MCUs at a time as Y, Cb, Cr planes, edges repeated out to whole MCUs.
  KitBuffer<float> planes = kit_alloc<float>(static_cast<uint64_t>(padded_w) * mcu * 3);
  if (!planes) return KIT_NO_MEMORY;
  float* plane[3] = {planes.get(), planes.get() + padded_w * mcu, planes.get() + 2 * padded_w * mcu};
  BitOut bits(out);
  for (int32_t y0 = 0; y0 < h; y0 += mcu) {
    for (int r = 0; r < mcu; ++r) {
      // Rows past the bottom repeat the last row and columns past the right repeat the last
      // column, so edge blocks are filled from real pixels.
      const int32_t y = y0 + r < h ? y0 + r : h - 1;
      const uint8_t* src = kit_row_from_top(image, y);
      for (int32_t x = 0; x < padded_w; ++x) {
        const int32_t sx = x < w ? x : w - 1;
        // p points at blue, green, red either way.
        const uint8_t* p = image->bits == 8 ? image->palette[src[sx]] : src + 3 * sx;
        const float b = p[0], g = p[1], red = p[2];
        const size_t at = static_cast<size_t>(r) * padded_w + x;
        // Y is shifted down by 128 to centre samples on 0 for the DCT; Cb and Cr are already
        // centred on 0.
        plane[0][at] = 0.299f * red + 0.587f * g + 0.114f * b - 128.0f;
        plane[1][at] = -0.168735892f * red - 0.331264108f * g + 0.5f * b;
        plane[2][at] = 0.5f * red - 0.418687589f * g - 0.081312411f * b;
      }
    }
    for (int32_t x0 = 0; x0 < padded_w; x0 += mcu) {
      float block[64];
      // Y blocks go out left to right, then top to bottom within the MCU, followed by Cb and Cr,
      // matching the component order and sampling factors of the frame header.
      for (int by = 0; by < sub; ++by) {
        for (int bx = 0; bx < sub; ++bx) {
          for (int i = 0; i < 64; ++i)
            block[i] = plane[0][static_cast<size_t>(by * 8 + i / 8) * padded_w + x0 + bx * 8 + i % 8];
          encode_block(bits, &comp[0], block);
        }
      }
      for (int c = 1; c < 3; ++c) {
        for (int i = 0; i < 64; ++i) {
          float sum = 0;
          for (int dy = 0; dy < sub; ++dy) {
            for (int dx = 0; dx < sub; ++dx)
              sum += plane[c][static_cast<size_t>((i / 8) * sub + dy) * padded_w + x0 + (i % 8) * sub + dx];
          }
          block[i] = sum / static_cast<float>(sub * sub);
        }
        encode_block(bits, &comp[c], block);
      }
    }
  }
  // Pads the final byte before the end marker.
  bits.flush();
  out.put8(0xFF);
  out.put8(0xD9);
  return KIT_OK;
}
