// Test helper: hand-made movie files (chosen trees, frames written bit by bit) and a frame walker that
// prepares the frames of a preloaded movie one after another and decodes them with blocks_decode.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/byteorder.h"
#include "runtime/blocks.h"
#include "runtime/changed_rects.h"
#include "runtime/movie.h"
#include "runtime/palette.h"
#include "runtime/trees.h"
#include "tree_writer.h"

namespace framewalk {

using treetest::kInner;
using treetest::Shape;

// A chain-shaped tree holding the given leaf values (the first gets code 0, the next 10, ...; the last
// one's code is all ones).
inline Shape chain(const std::vector<int>& values) {
  Shape s;
  for (size_t i = 0; i + 1 < values.size(); ++i) {
    s.push_back(kInner);
    s.push_back(values[i]);
  }
  s.push_back(values.back());
  return s;
}

// A 16-bit tree of the given leaves with full byte trees and recent values no leaf holds.
inline treetest::Tree16 tree_of(const std::vector<int>& values) {
  treetest::Tree16 t;
  t.present = true;
  t.lo = treetest::full_byte_tree();
  t.hi = treetest::full_byte_tree();
  t.recent[0] = 0xFFFF;
  t.recent[1] = 0xFFFE;
  t.recent[2] = 0xFFFD;
  t.shape = chain(values);
  return t;
}

// The code of leaf value v in tree t (first match in pre-order).
inline std::pair<uint32_t, unsigned> code_of(const treetest::Tree16& t, int v) {
  auto codes = treetest::leaf_codes(t.shape);
  size_t li = 0;
  for (int tok : t.shape) {
    if (tok == kInner) continue;
    if (tok == v) return codes[li];
    ++li;
  }
  return {0, 0};
}

struct HandMovie {
  const char* magic = "VXL4";
  uint32_t width = 16, height = 16, flags = 0;
  treetest::Tree16 trees[4];
  std::vector<std::vector<uint8_t>> frames;  // video data of each frame (no palette or sound chunks)
};

// The file image of a hand-made movie; frames are padded to multiples of 4 bytes.
inline std::vector<uint8_t> build_file(const HandMovie& h) {
  treetest::BitWriter tw;
  for (const auto& t : h.trees) treetest::put_tree16(&tw, t);
  std::vector<uint8_t> f(h.magic, h.magic + 4);
  append_le32(&f, h.width);
  append_le32(&f, h.height);
  append_le32(&f, static_cast<uint32_t>(h.frames.size()));
  append_le32(&f, 40);
  append_le32(&f, h.flags);
  for (int i = 0; i < 7; ++i) append_le32(&f, 0);
  append_le32(&f, static_cast<uint32_t>(tw.bytes.size()));
  for (const auto& t : h.trees) append_le32(&f, treetest::cells_needed(t) * 4);
  for (int i = 0; i < 8; ++i) append_le32(&f, 0);
  for (const auto& fr : h.frames) append_le32(&f, static_cast<uint32_t>((fr.size() + 3) / 4 * 4));
  for (size_t i = 0; i < h.frames.size(); ++i) f.push_back(0);
  f.insert(f.end(), tw.bytes.begin(), tw.bytes.end());
  for (const auto& fr : h.frames) {
    f.insert(f.end(), fr.begin(), fr.end());
    f.resize(f.size() + (4 - fr.size() % 4) % 4, 0);
  }
  return f;
}

// Walks the frames of a movie opened with VEXIL_PRELOAD (or from memory): prepares frame i as the
// frame-stepping code would (palette chunk applied, sound chunks passed over) and decodes it.
class Walker {
 public:
  explicit Walker(VexilMovie* m) : m_(m) {}
  // Prepares the next frame; false after the last stored frame.
  bool prepare_next() {
    if (index_ >= movie_table_entries(m_)) return false;
    const uint32_t i = index_++;
    m_->current_frame = i;
    m_->frame_data = m_->frame_start = m_->io_buffer + offset_;
    m_->frame_bytes = movie_frame_size(m_, i);
    offset_ += m_->frame_bytes;
    const uint8_t type = m_->frame_types[i];
    uint32_t at = 0;
    m_->palette_changed = 0;
    if (type & 1) {
      const uint32_t len = 4u * m_->frame_start[0];
      uint8_t snapshot[768];
      m_->palette_changed = palette_apply_chunk(m_->palette, snapshot, m_->frame_start, len,
                                                m_->palette_frame, static_cast<int32_t>(i));
      if (m_->palette_changed) m_->remap_pending = 1;
      at = len;
    }
    for (int k = 0; k < 7; ++k) {
      if (!(type & (2u << k))) continue;
      at += load_le32(m_->frame_start + at);
    }
    m_->video_offset = at;
    m_->video_data = m_->frame_start + at;
    return true;
  }
  // Decodes the prepared frame and arms the changed-rect iterator, as VexilDecodeFrame does.
  bool decode() {
    trees_reset_recent(m_->trees);
    const bool ok = blocks_decode(m_);
    changed_rects_arm(m_);
    if (m_->palette_changed) m_->palette_frame = static_cast<int32_t>(m_->current_frame);
    return ok;
  }
  uint32_t index() const { return index_; }

 private:
  VexilMovie* m_;
  uint32_t index_ = 0;
  uint64_t offset_ = 0;
};

}  // namespace framewalk
