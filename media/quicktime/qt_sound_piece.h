// A piece of sound as QuickTime's exporter leaves it: a 'snd ' resource (big-endian) whose sound header
// says where the samples are; and their conversion to the PCM we deliver (16-bit little-endian signed,
// 8-bit unsigned). Plain functions over bytes, every offset checked against the resource's size.
#pragma once

#include <cstddef>
#include <cstdint>

// Sample encodings of the data a header points at.
enum QTSampleCoding {
  QT_CODING_UNSIGNED8,  // 8-bit offset binary (the standard header; 'raw ')
  QT_CODING_TWOS,       // big-endian signed ('twos')
  QT_CODING_SOWT,       // little-endian signed ('sowt')
};

struct QTSoundPiece {
  size_t offset;        // of the first sample in the resource
  size_t length;        // bytes, whole blocks, within the resource
  int32_t encoding;     // the header's encoding byte: 0 standard, 255 extended, else compressed
  QTSampleCoding coding;
};

// Bytes per frame of a compressed header's format (the platform's compression information).
typedef int32_t (*QTBytesPerFrame)(int16_t compression_id, uint32_t format, int32_t channels, int32_t bits);

// Finds the sound header of a format 1 or 2 'snd ' resource (its first sound or buffer command with a
// data offset) and the samples it describes: standard header (encoding 0) at 22 with the header's
// length; extended (255) at 64 with frames × block; compressed (others) at 64 with frames × the bytes
// per frame of its format. False when the resource or header does not hold together.
bool qt_sound_locate(const uint8_t* resource, size_t size, int32_t block, QTBytesPerFrame bytes_per_frame,
                     QTSoundPiece* piece);

// Converts samples in place to what the sound input delivers: twos and sowt 8-bit made unsigned, twos
// 16-bit byte-swapped; bits is 8 or 16.
void qt_sound_to_pcm(uint8_t* data, size_t length, int32_t bits, QTSampleCoding coding);
