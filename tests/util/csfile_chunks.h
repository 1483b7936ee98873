// Test helper: runs a compressed sound writer into a file, splits the chunks back out, and decodes them
// with the runtime's own decoders (differential and transform) as a track would.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "runtime/differential.h"
#include "runtime/transform.h"
#include "support/testkit.h"
#include "util/csfile.h"
#include "util/zltfile.h"

namespace csfiletest {

struct Closer {
  void operator()(CSFILE* c) const { CSFileClose(c); }
};
using CSFilePtr = std::unique_ptr<CSFILE, Closer>;

// One chunk as written.
struct Chunk {
  std::vector<uint8_t> bytes;
};

// Calls CSFilePut once per share (bytes each) and returns the chunks written (puts that wrote nothing
// give no chunk).
inline std::vector<Chunk> write_chunks(CSFILE* cs, const std::string& path, const std::vector<uint32_t>& shares) {
  ZLTFILE* out = ZLTFileCreate(65536, path.c_str());
  CSFileSetOutput(cs, out);
  std::vector<uint32_t> lengths;
  for (uint32_t share : shares) {
    CSFilePut(cs, share);
    if (cs->last_written) lengths.push_back(cs->last_written);
  }
  ZLTFileClose(out);
  const std::vector<uint8_t> file = testkit::read_file(path);
  std::vector<Chunk> chunks;
  size_t at = 0;
  for (uint32_t len : lengths) {
    chunks.push_back({std::vector<uint8_t>(file.begin() + at, file.begin() + at + len)});
    at += len;
  }
  return chunks;
}

inline uint32_t u32(const std::vector<uint8_t>& b, size_t at) {
  return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

// Decodes a differential chunk as the runtime does (stated size from the chunk).
inline std::vector<uint8_t> decode_differential_chunk(const Chunk& c) {
  const uint32_t stated = u32(c.bytes, 4);
  std::vector<uint8_t> out(stated);
  alignas(4) static uint8_t work[VEXIL_DIFF_WORK_SIZE];
  decode_differential(c.bytes.data() + 8, uint32_t(c.bytes.size() - 8), stated, work, out.data(),
                      out.data() + stated, out.data());
  return out;
}

// The transform track's decoding of a sequence of chunks: per chunk, blocks until the stated size is
// reached. Checks (through ok) that each block's bytes are exactly what the decoder consumed and that
// each chunk's blocks end where its padding starts.
struct TransformTrack {
  std::vector<uint8_t> pcm;
  uint64_t stated = 0;
  bool ok = true;
  std::string why;
};

inline TransformTrack decode_transform_chunks(const std::vector<Chunk>& chunks, uint32_t rate, uint32_t channels,
                                              uint32_t cosine) {
  TransformTrack t;
  TransformDecoder* d = transform_create(nullptr, rate, channels, cosine);
  for (size_t i = 0; i < chunks.size() && t.ok; ++i) {
    const Chunk& c = chunks[i];
    const uint32_t len = u32(c.bytes, 0), stated = u32(c.bytes, 4);
    if (len != c.bytes.size() || len % 4) {
      t.ok = false;
      t.why = "chunk " + std::to_string(i) + ": length word " + std::to_string(len);
      break;
    }
    t.stated += stated;
    size_t at = 8;
    uint32_t produced = 0;
    while (produced < stated) {
      TransformBlock b;
      if (!transform_decode(d, c.bytes.data() + at, c.bytes.size() - at, &b)) {
        t.ok = false;
        t.why = "chunk " + std::to_string(i) + ": block at " + std::to_string(at) + " runs past the chunk";
        break;
      }
      const uint8_t* p = reinterpret_cast<const uint8_t*>(b.pcm);
      t.pcm.insert(t.pcm.end(), p, p + b.bytes);
      produced += b.bytes;
      at += b.consumed;
    }
    // Only zero padding (less than a word) may follow the last block.
    if (t.ok && c.bytes.size() - at >= 4) {
      t.ok = false;
      t.why = "chunk " + std::to_string(i) + ": " + std::to_string(c.bytes.size() - at) + " bytes left after its blocks";
    }
  }
  transform_destroy(nullptr, d);
  return t;
}

}  // namespace csfiletest
