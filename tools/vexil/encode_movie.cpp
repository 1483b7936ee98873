// The encoder proper: reads a raw frame file twice (statistics, then coding) and writes a Vexilor movie
// with four code trees built from the frames, palette chunks where the palette changed, and an optional
// ring frame.
#include "tools/vexil/encode_movie.h"

#include <bitset>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/platform.h"
#include "tools/vexil/encode_container.h"
#include "tools/vexil/encode_palette.h"
#include "tools/vexil/file_bytes.h"
#include "tools/vexil/progress.h"
#include "tools/vexil/rawb.h"
#include "util/csfile.h"
#include "util/huff.h"
#include "util/zltfile.h"

namespace {

// Lets unique_ptr release the trees and sound tracks through their close functions, so every early
// return in run frees them.
struct HuffCloser {
  void operator()(HUFF* h) const { HuffClose(h); }
};
using HuffPtr = std::unique_ptr<HUFF, HuffCloser>;

struct CSFileCloser {
  void operator()(CSFILE* c) const { CSFileClose(c); }
};
using SoundTrackPtr = std::unique_ptr<CSFILE, CSFileCloser>;

// Counts symbols in the statistics pass, codes them in the coding pass.
class HuffSink : public EncodeSymbolSink {
 public:
  HuffSink(HUFF* const* trees, ZLTFILE* out) : trees_(trees), out_(out) {}
  // With no output this is the statistics pass: the value is counted in its tree and remembered in
  // seen_; with an output the value is coded with the trees built from those counts.
  void symbol(int tree, uint16_t value) override {
    if (out_) {
      HuffEncode(trees_[tree], value);
    } else {
      HuffAddStat(trees_[tree], value);
      seen_[tree].set(value);
    }
  }
  // Raw bits are not symbols of any tree, so the statistics pass drops them.
  void bits(uint32_t value, uint32_t count) override {
    if (out_) ZLTFilePutBits(out_, value, count);
  }
  // Distinct values counted for tree k, and whether some 16-bit value is held by no tree.
  size_t distinct(int k) const { return seen_[k].count(); }
  // True when some non-zero 16-bit value occurs in none of the four trees.
  bool marker_left() const {
    // Leaves of recent values are stored as 0, so 0 counts as taken.
    std::bitset<65536> all = seen_[0] | seen_[1] | seen_[2] | seen_[3];
    all.set(0);
    return !all.all();
  }

 private:
  HUFF* const* trees_;
  ZLTFILE* out_;
  std::bitset<65536> seen_[4];
};

// Indexed like the VEXIL_TREE_* constants: masks 0, colour pairs 1, pixels 2, block descriptors 3.
const char* const kTreeNames[4] = {"mono masks", "mono colour pairs", "pixel pairs", "block descriptors"};

// run calls pass twice over the same reader and trees. The statistics pass returns from code_frame
// before anything is added to sizes_ and types_, so during the coding pass sizes_.size() is the
// index of the frame being coded, and count_ for the ring frame.
class Encoder {
 public:
  Encoder(const EncodeOptions& o, EncodeReport* r, std::string* e) : opt_(o), report_(r), error_(e) {}
  bool run(const std::string& in_path, const std::string& out_path);

 private:
  bool fail(const std::string& why) {
    *error_ = why;
    return false;
  }
  // One pass over the input; out is null for the statistics pass.
  bool pass(HuffSink* sink, ZLTFILE* out);
  bool code_frame(HuffSink* sink, ZLTFILE* out, const uint8_t* cur, const uint8_t* prev, bool with_chunk,
                  const uint8_t* prev_pal6, const uint8_t* pal6);
  void progress(const char* what, uint32_t frame);

  // Held by reference: the options must outlive the encoder.
  const EncodeOptions& opt_;
  EncodeReport* report_;
  std::string* error_;
  RawbReader reader_;
  uint32_t width_ = 0, height_ = 0, count_ = 0;
  // Borrowed from the owning pointers in run and valid only while run executes.
  HUFF* trees_[4] = {};
  std::vector<uint32_t> sizes_;
  std::vector<uint8_t> types_;
  std::vector<SoundTrackPtr> sounds_;
  // The frame period in 10-microsecond units: 40 ms -> 4000, and -4000 -> 4000.
  uint32_t period_units_ = 0;
};

// Each pass restarts the bar with its own label at frame 1; the ring frame is not shown.
void Encoder::progress(const char* what, uint32_t frame) {
  if (!opt_.progress) return;
  if (frame == 1) opt_.progress->start(what, count_);
  opt_.progress->update(frame);
}

bool Encoder::code_frame(HuffSink* sink, ZLTFILE* out, const uint8_t* cur, const uint8_t* prev,
                         bool with_chunk, const uint8_t* prev_pal6, const uint8_t* pal6) {
  // The decoder resets its recent values at every frame start.
  for (HUFF* t : trees_) HuffInitLasts(t);
  EncodeBlockCounts counts;
  if (!out) {
    EncodeVideoFrame(cur, prev, width_, height_, opt_.vxl4, sink, &counts);
    return true;
  }
  // The frame's start offset, used to measure the whole frame (palette chunk, sound, video and
  // padding).
  uint64_t start = ZLTFileGetPos(out);
  if (with_chunk) {
    std::vector<uint8_t> chunk = EncodePaletteChunk(prev_pal6, pal6);
    ZLTFilePut(out, chunk.data(), static_cast<uint32_t>(chunk.size()));
    ++report_->palette_chunks;
  }
  // Sound chunks; the ring frame carries none.
  const uint32_t index = static_cast<uint32_t>(sizes_.size());
  // Bit 0 marks a palette chunk, bit k+1 a sound chunk of track k (track 1 -> value 4).
  uint8_t type = with_chunk ? 1 : 0;
  // An index equal to count_ is the ring frame, which carries no sound.
  for (size_t k = 0; k < sounds_.size() && index < count_; ++k) {
    CSFILE* s = sounds_[k].get();
    uint32_t begin = 0, end = 0;
    // The track's byte range [begin, end) that belongs to this frame; an empty range writes
    // nothing for the track.
    EncodeSoundShare(s->rate, s->block, s->length, period_units_, opt_.sound_lead_units, count_, index, &begin, &end);
    if (begin == end) continue;
    CSFileSetOutput(s, out);
    CSFilePut(s, end - begin);
    if (s->failed) return fail("cannot code the sound of track " + std::to_string(k + 1) + " in frame " + std::to_string(index + 1));
    // A transform-coded track's chunks hold whole blocks: some frames need none.
    if (s->last_written) type |= static_cast<uint8_t>(2u << k);
  }
  EncodeVideoFrame(cur, prev, width_, height_, opt_.vxl4, sink, &counts);
  ZLTFileByteAlign(out);
  // Frame lengths are stored with their low two bits free, so every frame is a multiple of 4 bytes.
  static const uint8_t zeros[4] = {};
  uint64_t length = ZLTFileGetPos(out) - start;
  // Pads with zero bytes up to a multiple of 4: a frame of 4099 bytes gets 1 byte and becomes
  // 4100.
  if (length % 4) ZLTFilePut(out, zeros, static_cast<uint32_t>(4 - length % 4));
  length = ZLTFileGetPos(out) - start;
  // 0xFFFFFFFC is the largest multiple of 4 that still fits the 32-bit size table.
  if (length > 0xFFFFFFFCu) return fail("frame " + std::to_string(sizes_.size() + 1) + " is too large");
  sizes_.push_back(static_cast<uint32_t>(length));
  types_.push_back(type);
  // Reached only in the coding pass, so each frame's block counts are added to the report once.
  EncodeBlockCounts& sum = report_->blocks;
  sum.skip += counts.skip;
  sum.solid += counts.solid;
  sum.mono += counts.mono;
  sum.full += counts.full;
  sum.doubled += counts.doubled;
  sum.half_height += counts.half_height;
  sum.descriptors += counts.descriptors;
  return true;
}

bool Encoder::pass(HuffSink* sink, ZLTFILE* out) {
  // Rewinding first lets both passes read exactly the same frames.
  if (!reader_.rewind()) return fail(reader_.error());
  const size_t n = static_cast<size_t>(width_) * height_;
  std::vector<uint8_t> prev(n), first(n);
  uint8_t pal6[768] = {}, prev_pal6[768] = {}, first_pal6[768] = {};  // the decoder starts all black
  for (uint32_t f = 0; f < count_; ++f) {
    progress(out ? "coding" : "reading", f + 1);
    bool palette_record = false;
    if (!reader_.next(&palette_record))
      return fail(reader_.error().empty() ? "input ends early" : reader_.error());
    // A palette is quantized only when a new record arrives (or at frame 0); otherwise pal6 keeps
    // the last one. Rounding is counted only in the statistics pass, so it is not reported twice.
    if (palette_record || f == 0) {
      uint32_t rounded = EncodeQuantizePalette(reader_.palette(), pal6);
      if (!out && rounded) {
        report_->rounded_levels += rounded;
        ++report_->rounded_palettes;
      }
    }
    const uint8_t* cur = reader_.pixels().data();
    // Frame 0 always carries its palette and codes every block: the decoder may start from any buffer.
    bool chunk = f == 0 || memcmp(pal6, prev_pal6, 768) != 0;
    if (!code_frame(sink, out, cur, f == 0 ? nullptr : prev.data(), chunk, prev_pal6, pal6)) return false;
    // The first picture and palette are kept for the ring frame.
    if (f == 0) {
      memcpy(first.data(), cur, n);
      memcpy(first_pal6, pal6, 768);
    }
    memcpy(prev.data(), cur, n);
    memcpy(prev_pal6, pal6, 768);
  }
  if (opt_.ring) {
    // The ring frame recodes frame 0 against the last frame, with a palette chunk only when frame
    // 0's palette differs from the last one.
    bool chunk = memcmp(first_pal6, prev_pal6, 768) != 0;
    if (!code_frame(sink, out, first.data(), prev.data(), chunk, prev_pal6, first_pal6)) return false;
  }
  return true;
}

bool Encoder::run(const std::string& in_path, const std::string& out_path) {
  // The output is refused when it is the input or any of the sound files.
  std::vector<std::string> inputs = opt_.sound;
  inputs.insert(inputs.begin(), in_path);
  std::string same;
  if (file_is_one_of(out_path, inputs, &same)) return fail(same);
  if (!reader_.open(in_path)) return fail(reader_.error());
  const RawbHeader& h = reader_.header();
  width_ = h.width;
  height_ = h.height;
  count_ = h.frame_count;
  // Frames are coded as whole 4x4 blocks.
  if (width_ % 4 != 0 || height_ % 4 != 0)
    return fail(in_path + ": frame size " + std::to_string(width_) + "x" + std::to_string(height_) +
                " is not a multiple of 4 in both directions");
  if (count_ == 0) return fail(in_path + ": holds no frames");
  if (count_ > 0x7FFFFFFF) return fail(in_path + ": too many frames");

  EncodeHeader header;
  header.vxl4 = opt_.vxl4;
  header.width = width_;
  header.height = height_;
  header.frame_count = count_;
  header.flags = (opt_.ring ? VEXIL_HEADER_RING : 0) | opt_.display_flags;
  if (opt_.override_period) {
    header.frame_period = opt_.frame_period;
  } else if (!EncodePeriodFromRawb(h.rate_code, &header.frame_period)) {
    return fail(in_path + ": frame rate code is out of range");
  }
  report_->frames = count_;
  report_->frame_period = header.frame_period;

  // The header has seven track_format slots.
  if (opt_.sound.size() > 7) return fail("a movie holds at most 7 sound tracks");
  const int32_t p = header.frame_period;
  // A positive period is in ms and is multiplied by 100; a negative one is already in negated
  // 10-microsecond units.
  const int64_t units = p > 0 ? int64_t(p) * 100 : -int64_t(p);
  if (!opt_.sound.empty() && units == 0)
    return fail("a movie with sound needs a frame rate (the input has none; give --rate)");
  if (!opt_.sound.empty() && units > 0x7FFFFFFF) return fail("the frame period is too long for a movie with sound");
  period_units_ = static_cast<uint32_t>(units);
  const uint32_t quality = opt_.sound_quality >= 0 ? uint32_t(opt_.sound_quality)
                          : opt_.sound_coding == SoundCoding::transform ? kEncodeTransformQuality
                                                                        : kEncodeDeltaQuality;
  for (size_t k = 0; k < opt_.sound.size(); ++k) {
    // On a null track, run returns false without a reason of its own; *error_ holds whatever
    // EncodeSoundOpen left there.
    sounds_.emplace_back(EncodeSoundOpen(opt_.sound[k], opt_.sound_coding, quality, opt_.sound_start_ms, error_));
    const CSFILE* s = sounds_.back().get();
    if (!s) return false;
    header.track_format[k] = csfile_track_format(s);
    if (opt_.sound_coding == SoundCoding::transform && !s->encoder) ++report_->sound_not_transformed;
    uint32_t begin = 0, end = 0;
    // The share of index count_, one past the last frame, begins where the movie's sound ends, so
    // the bytes from begin to the track's end are counted as cut.
    EncodeSoundShare(s->rate, s->block, s->length, period_units_, opt_.sound_lead_units, count_, count_, &begin, &end);
    report_->sound_cut_bytes += s->length - begin;
    if (opt_.sound_pad) csfile_pad_to(sounds_.back().get(), EncodeSoundMovieBytes(s->rate, s->block, period_units_, count_));
  }
  report_->sound_tracks = static_cast<uint32_t>(sounds_.size());

  HuffPtr owned[4];
  for (int k = 0; k < 4; ++k) {
    owned[k].reset(HuffOpen(0));
    if (!owned[k]) return fail("out of memory for the code trees");
    trees_[k] = owned[k].get();
    HuffInitStats(trees_[k]);
  }

  // Pass 1: statistics.
  auto stats = std::make_unique<HuffSink>(trees_, nullptr);
  if (!pass(stats.get(), nullptr)) return false;
  // Each tree may hold at most 65532 distinct values, and at least one non-zero value must stay
  // unused by all four trees.
  for (int k = 0; k < 4; ++k)
    if (stats->distinct(k) > 65532)
      return fail(std::string("too many distinct ") + kTreeNames[k] + " for one code tree");
  if (!stats->marker_left()) return fail("the frames use every 16-bit symbol value; the trees cannot be stored");
  stats.reset();

  // Pass 2: trees, then frames. Header and tables are written last, over a zeroed placeholder.
  const uint32_t stored = count_ + (opt_.ring ? 1 : 0);
  ZLTFILE* out = ZLTFileCreate(65536, out_path.c_str());
  if (!out) return fail("cannot create " + out_path);
  bool ok = false;
  do {
    std::vector<uint8_t> head = EncodeFileHead(header, std::vector<uint32_t>(stored), std::vector<uint8_t>(stored));
    ZLTFilePut(out, head.data(), static_cast<uint32_t>(head.size()));
    const uint64_t trees_start = ZLTFileGetPos(out);
    for (int k = 0; k < 4; ++k) {
      HuffSetOutput(trees_[k], out);
      // Writes the tree into the file and returns its node-area size, or a negative value when a
      // code would be too long.
      int32_t size = HuffStartEncode(trees_[k]);
      if (size < 0) {
        fail(std::string("cannot build the code tree of ") + kTreeNames[k] + " (a code would exceed 30 bits)");
        break;
      }
      header.tree_size[k] = static_cast<uint32_t>(size);
    }
    // The break inside the loop leaves only the for; a reason in *error_ carries the failure out.
    // This relies on EncodeMovie clearing *error_ first.
    if (!error_->empty()) break;
    ZLTFileByteAlign(out);
    uint64_t tree_bytes = ZLTFileGetPos(out) - trees_start;
    header.tree_data_size = static_cast<uint32_t>(tree_bytes);
    report_->tree_data_size = header.tree_data_size;

    HuffSink coder(trees_, out);
    if (!pass(&coder, out)) break;
    // Taken before seeking back; the rewritten header has the same length, so this is the file's
    // size.
    report_->file_bytes = ZLTFileGetPos(out);

    head = EncodeFileHead(header, sizes_, types_);
    ZLTFileSetPos(out, 0);
    ZLTFilePut(out, head.data(), static_cast<uint32_t>(head.size()));
    ZLTFileFlush(out, 0);
    if (out->write_error != 0) {
      fail("cannot write " + out_path + " (disk full?)");
      break;
    }
    ok = true;
  } while (false);
  // The file is closed in every case, and a partly written output is removed.
  ZLTFileClose(out);
  if (opt_.progress) opt_.progress->finish();
  if (!ok) plat_file_delete(out_path.c_str());
  return ok;
}

}  // namespace

bool EncodeMovie(const std::string& in_path, const std::string& out_path, const EncodeOptions& options,
                 EncodeReport* report, std::string* error) {
  // A null report goes to a local one; *error is cleared because run uses a non-empty error to
  // detect tree failures.
  EncodeReport local;
  EncodeReport* r = report ? report : &local;
  *r = EncodeReport();
  error->clear();
  Encoder encoder(options, r, error);
  return encoder.run(in_path, out_path);
}
