// Sound headers of 'snd ' resources and the conversion of their samples.
#include "media/quicktime/qt_sound_piece.h"

#include "media/quicktime/qt_platform.h"
#include "platform/byteorder.h"

namespace {

// Command numbers of the sound and buffer commands; the high bit of a command word marks its
// parameter as an offset into the resource.
constexpr uint16_t kSoundCmd = 80, kBufferCmd = 81, kDataOffsetFlag = 0x8000;

// The offset of the sound header named by the first command with a data offset, or 0.
size_t header_offset(const uint8_t* r, size_t size) {
  // A resource too short for a format word and the fields after it yields 0, which every caller
  // takes as no header.
  if (size < 6) return 0;
  const uint16_t format = load_be16(r);
  size_t at;
  // Format 1 has a format word, a modifier count, then 6 bytes per modifier before the command
  // count; with 1 modifier the count sits at 4 + 6 = 10.
  if (format == 1) {
    const size_t modifiers = load_be16(r + 2);
    at = 4 + modifiers * 6;
  } else if (format == 2) {
    at = 4;  // reference count
  } else {
    return 0;
  }
  if (at + 2 > size) return 0;
  const size_t commands = load_be16(r + at);
  at += 2;
  // Each command is 8 bytes, with its 32-bit parameter at +4. The walk stops at the resource's end
  // even when the count claims more commands.
  for (size_t i = 0; i < commands && at + 8 <= size; ++i, at += 8) {
    const uint16_t cmd = load_be16(r + at);
    if ((cmd & kDataOffsetFlag) && ((cmd & 0x7FFF) == kSoundCmd || (cmd & 0x7FFF) == kBufferCmd))
      return load_be32(r + at + 4);
  }
  return 0;
}

}  // namespace

bool qt_sound_locate(const uint8_t* r, size_t size, int32_t block, QTBytesPerFrame bytes_per_frame,
                     QTSoundPiece* piece) {
  if (!r || !piece || block <= 0) return false;
  const size_t h = header_offset(r, size);
  // A standard header needs 22 bytes after its offset; the other encodings need 64, checked below.
  if (h == 0 || h > size || size - h < 22) return false;
  const uint8_t* hdr = r + h;
  const size_t room = size - h;
  QTSoundPiece p = {};
  p.encoding = hdr[20];
  uint64_t length;
  if (p.encoding == 0) {
    p.offset = h + 22;
    p.coding = QT_CODING_UNSIGNED8;
    length = load_be32(hdr + 4);
  } else {
    if (room < 64) return false;
    const uint64_t frames = load_be32(hdr + 22);
    p.offset = h + 64;
    if (p.encoding == 0xFF) {
      p.coding = QT_CODING_TWOS;
      // Extended header: frames at +22 times block; 1000 frames of 16-bit stereo (block 4) give
      // 4000 bytes.
      length = frames * static_cast<uint64_t>(block);
    } else {
      const uint32_t format = load_be32(hdr + 40);
      const int16_t id = static_cast<int16_t>(load_be16(hdr + 56));
      const int32_t channels = static_cast<int32_t>(load_be32(hdr + 4));
      const int32_t bits = load_be16(hdr + 62);
      // Compressed header: without a callback, or with a non-positive answer, the piece is
      // rejected.
      const int32_t per_frame = bytes_per_frame ? bytes_per_frame(id, format, channels, bits) : 0;
      if (per_frame <= 0) return false;
      p.coding = format == qt_fourcc("sowt") ? QT_CODING_SOWT
                 : format == qt_fourcc("raw ") ? QT_CODING_UNSIGNED8
                                               : QT_CODING_TWOS;
      length = frames * static_cast<uint64_t>(per_frame);
    }
  }
  // Never beyond the resource, and whole blocks only.
  if (length > size - p.offset) length = size - p.offset;
  // Rounded down to whole blocks; 4002 bytes with block 4 keep 4000.
  p.length = static_cast<size_t>(length - length % static_cast<uint64_t>(block));
  *piece = p;
  return true;
}

// 8-bit signed samples become unsigned by flipping the top bit. 16-bit twos samples are swapped in
// pairs, and a trailing odd byte stays as it is. sowt and other 16-bit samples are left untouched.
void qt_sound_to_pcm(uint8_t* data, size_t length, int32_t bits, QTSampleCoding coding) {
  if (bits == 8) {
    if (coding == QT_CODING_UNSIGNED8) return;
    for (size_t i = 0; i < length; ++i) data[i] ^= 0x80;
  } else if (coding == QT_CODING_TWOS) {
    for (size_t i = 0; i + 1 < length; i += 2) {
      const uint8_t t = data[i];
      data[i] = data[i + 1];
      data[i + 1] = t;
    }
  }
}
