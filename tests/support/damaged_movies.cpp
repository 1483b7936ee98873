// The damaged-movie corpus: base movies from our encoder, and the damage done to them.
#include "support/damaged_movies.h"

#include <cstdint>
#include <functional>
#include <random>

#include "support/testkit.h"
#include "tools/vexil/encode_movie.h"
#include "tools/vexil/synth.h"
#include "tools/vexil/wav.h"
#include "util/byteorder.h"

namespace testkit {

namespace {

using Bytes = std::vector<uint8_t>;

// Builds the damaged-movie corpus. make_damaged_movies writes three tone WAV files and encodes
// four base movies from one synthetic animation. It then walks a fixed plan of base and
// damage-list pairs: for each Damage it copies the base bytes, applies the damage and writes the
// result. layout_of reads each base's header and tables once, so every damage in a list works from
// the undamaged layout on a fresh copy. Every random choice uses a fixed seed, so repeated runs
// write the same files.
constexpr uint32_t kWidth = 64, kHeight = 48, kFrames = 24, kFps = 20;
// The header is 104 bytes and the frame size table starts right after it. Tree data size is at 52,
// per-tree node sizes start at 56 (tree k at 56 + 4k), and track descriptors start at 72 (track k
// at 72 + 4k). All seven tracks end at 100, inside the header.
constexpr size_t kHeaderBytes = 104;
constexpr size_t kTreeDataAt = 52, kTreeSizesAt = 56, kTrackFormatAt = 72;

// Little-endian 32-bit accessors with no bounds check: callers must keep at + 4 within the buffer.
uint32_t get32(const Bytes& b, size_t at) { return load_le32(&b[at]); }
void set32(Bytes& b, size_t at, uint32_t v) { store_le32(&b[at], v); }

// Where the parts of a movie made by our encoder lie.
struct Layout {
  // Header frame count plus one when the ring flag is set; this sizes both tables and the frame
  // walk.
  uint32_t entries = 0;  // frames in the tables, ring frame included
  size_t types_at = 0, tree_at = 0, data_at = 0;
  uint32_t tree_bytes = 0;
  std::vector<size_t> frame_at;
  std::vector<uint32_t> frame_bytes;
  std::vector<uint8_t> types;
};

// Works only on movies laid out by our encoder, because it reads table entries and header words
// without checking the file size. Tables follow the header, then tree data, then frames back to
// back. Example: a count of 24 with the ring bit set gives 25 entries, types_at = 104 + 100 = 204
// and tree_at = 229.
Layout layout_of(const Bytes& m) {
  Layout l;
  // Bit 0 of the flags word at offset 20 adds the ring frame to the entry count.
  l.entries = get32(m, 12) + (get32(m, 20) & 1);
  l.types_at = kHeaderBytes + 4 * size_t(l.entries);
  l.tree_at = l.types_at + l.entries;
  l.tree_bytes = get32(m, kTreeDataAt);
  l.data_at = l.tree_at + l.tree_bytes;
  size_t at = l.data_at;
  for (uint32_t i = 0; i < l.entries; ++i) {
    // The low two bits of each size word are masked off, so frames are walked in multiples of 4
    // bytes.
    const uint32_t n = get32(m, kHeaderBytes + 4 * size_t(i)) & ~3u;
    l.frame_at.push_back(at);
    l.frame_bytes.push_back(n);
    l.types.push_back(m[l.types_at + i]);
    at += n;
  }
  return l;
}

// The offset of the first sound chunk of frame f (for the lowest track it carries), or 0 when none.
size_t first_sound_chunk(const Bytes& m, const Layout& l, uint32_t f) {
  // Type bit 0 marks a palette chunk placed before the sound. Any of bits 1 to 7 marks sound
  // chunks, and the types-all damage treats them as seven sound chunks.
  const uint8_t type = l.types[f];
  // Offset 0 never holds a frame, because frames lie past the header, so 0 can mean "none".
  if (!(type & 0xFE)) return 0;
  size_t at = l.frame_at[f];
  // The palette chunk's first byte counts 4-byte words. For example, m[at] = 3 skips 12 bytes.
  if (type & 1) at += 4 * size_t(m[at]);
  return at;
}

// The first frame from `from` on that carries a sound chunk.
uint32_t frame_with_sound(const Layout& l, uint32_t from) {
  // If no frame from `from` on has sound, this returns 0. Callers then look at frame 0, and if
  // frame 0 has no sound either, first_sound_chunk returns 0 and the damage declines.
  for (uint32_t f = from; f < l.entries; ++f)
    if (l.types[f] & 0xFE) return f;
  return 0;
}

struct Base {
  std::string name;
  Bytes bytes;
};

bool write_tone(const std::string& path, uint32_t rate, uint32_t channels, uint32_t bits,
                std::string* error) {
  WavSound s;
  s.rate = rate;
  s.channels = channels;
  s.bits = bits;
  // Sample frames for the movie's 24 frames at 20 fps. For example, 22050 Hz gives 22050 * 24 / 20
  // = 26460.
  const uint32_t frames = rate * kFrames / kFps;
  // Seeding with the rate makes each tone file the same on every run.
  std::mt19937 rng(rate);
  for (uint32_t i = 0; i < frames * channels; ++i) {
    // A sawtooth over sample frames: (i / channels) % 50 * 600 - 15000 spans -15000 to 14400. Up
    // to 63 of seeded noise is added per sample, so the channels of one frame differ slightly.
    const int level = int((i / channels) % 50) * 600 - 15000 + int(rng() % 64);
    if (bits == 8) {
      // 8-bit WAV samples are unsigned around 128. level / 256 maps the ramp to about 70 to 184.
      s.pcm.push_back(uint8_t(128 + level / 256));
    } else {
      // 16-bit samples go out little-endian in two's complement, low byte first.
      s.pcm.push_back(uint8_t(level & 0xFF));
      s.pcm.push_back(uint8_t((level >> 8) & 0xFF));
    }
  }
  return WavWrite(path, s, error);
}

bool make_base(const std::string& dir, const std::string& name, bool vxl4, bool ring,
               const std::vector<std::string>& sounds, SoundCoding coding, Base* out, std::string* error) {
  const std::string rawb = dir + "/" + name + ".rawb", vxl = dir + "/" + name + ".vxl";
  // 100000 / kFps = 5000 is passed as the per-frame period for 20 fps.
  if (!synth_write_rawb(rawb, SYNTH_ANIMATION, kWidth, kHeight, kFrames, int32_t(100000 / kFps), 3)) {
    *error = "cannot write " + rawb;
    return false;
  }
  EncodeOptions options;
  options.vxl4 = vxl4;
  options.ring = ring;
  options.sound = sounds;
  options.sound_coding = coding;
  EncodeReport report;
  if (!EncodeMovie(rawb, vxl, options, &report, error)) return false;
  out->name = name;
  out->bytes = read_file(vxl);
  // The size check catches both a failed read and a short file. layout_of reads header words, so
  // it needs at least the full header.
  if (out->bytes.size() < kHeaderBytes) {
    *error = "cannot read " + vxl;
    return false;
  }
  return true;
}

struct Damage {
  std::string name;
  std::string what;
  std::function<bool(Bytes&, const Layout&)> apply;  // false: does not apply to this movie
  // Passed on to DamagedMovie::slow.
  bool slow = false;
};

Damage truncate_at(const std::string& name, const std::string& what,
                   std::function<size_t(const Bytes&, const Layout&)> at) {
  return {name, "truncated " + what, [at](Bytes& m, const Layout& l) {
            const size_t n = at(m, l);
            // A cut at 0 or at or past the end is declined. This skips cases such as a cut
            // position beyond a short file, so no file identical to the base is written.
            if (n == 0 || n >= m.size()) return false;
            m.resize(n);
            return true;
          }};
}

Damage flip_bytes(const std::string& name, const std::string& region, int count, uint32_t seed,
                  std::function<std::pair<size_t, size_t>(const Bytes&, const Layout&)> range) {
  return {name,
          std::to_string(count) + " random bytes of the " + region + " changed (seed " +
              std::to_string(seed) + ")",
          [=](Bytes& m, const Layout& l) {
            const auto r = range(m, l);
            // An empty or inverted range declines the damage.
            if (r.second <= r.first) return false;
            std::mt19937 rng(seed);
            // Each pick XORs with 1 to 255, never 0, so a byte picked once always changes. A byte
            // picked twice may change back.
            for (int i = 0; i < count; ++i)
              m[r.first + rng() % (r.second - r.first)] ^= uint8_t(1 + rng() % 255);
            return true;
          }};
}

Damage set_word(const std::string& name, const std::string& what, size_t at, uint32_t value) {
  return {name, what, [=](Bytes& m, const Layout&) {
            // Always applies. The offsets passed in lie inside the header or the frame size table
            // of a base with at least six frames.
            set32(m, at, value);
            return true;
          }};
}

// Damages that make sense for every base, since they only use sizes and the layout.
std::vector<Damage> file_damages() {
  std::vector<Damage> d;
  // Truncations, from the header to the last frame.
  d.push_back(truncate_at("cut-last-byte", "by one byte",
                          [](const Bytes& m, const Layout&) { return m.size() - 1; }));
  d.push_back(truncate_at("cut-in-header", "inside the header",
                          [](const Bytes&, const Layout&) { return size_t(50); }));
  d.push_back(truncate_at("cut-after-header", "after the header",
                          [](const Bytes&, const Layout&) { return kHeaderBytes; }));
  d.push_back(truncate_at("cut-in-sizes", "inside the frame size table",
                          [](const Bytes&, const Layout&) { return kHeaderBytes + 6; }));
  d.push_back(truncate_at("cut-in-types", "inside the frame type table",
                          [](const Bytes&, const Layout& l) { return l.types_at + l.entries / 2; }));
  d.push_back(truncate_at("cut-in-trees", "inside the tree data",
                          [](const Bytes&, const Layout& l) { return l.tree_at + l.tree_bytes / 2; }));
  d.push_back(truncate_at("cut-in-frame0", "inside the first frame",
                          [](const Bytes&, const Layout& l) { return l.data_at + l.frame_bytes[0] / 2; }));
  d.push_back(truncate_at("cut-half", "at half its length",
                          [](const Bytes& m, const Layout&) { return m.size() / 2; }));
  d.push_back(truncate_at("cut-in-last-frame", "inside the last frame", [](const Bytes&, const Layout& l) {
    return l.frame_at.back() + l.frame_bytes.back() / 2;
  }));
  // Changed bytes in the frame data, the trees and the tables.
  auto frames = [](const Bytes& m, const Layout& l) { return std::make_pair(l.data_at, m.size()); };
  auto trees = [](const Bytes&, const Layout& l) { return std::make_pair(l.tree_at, l.data_at); };
  auto tables = [](const Bytes&, const Layout& l) { return std::make_pair(kHeaderBytes, l.tree_at); };
  // Counts grow from 1 to 256, each with its own seed, so each flip variant has a distinct name
  // and distinct bytes.
  const struct {
    int count;
    uint32_t seed;
  } frame_flips[] = {{1, 1}, {1, 2}, {4, 3}, {16, 4}, {64, 5}, {256, 6}};
  for (const auto& f : frame_flips)
    d.push_back(flip_bytes("flip" + std::to_string(f.count) + "-frames-s" + std::to_string(f.seed),
                           "frame data", f.count, f.seed, frames));
  d.push_back(flip_bytes("flip1-trees", "tree data", 1, 7, trees));
  d.push_back(flip_bytes("flip8-trees", "tree data", 8, 8, trees));
  d.push_back(flip_bytes("flip4-tables", "frame tables", 4, 9, tables));
  return d;
}

// Hostile header and table fields. They are applied only to bases named in the plan.
std::vector<Damage> header_damages() {
  std::vector<Damage> d;
  const struct {
    const char* name;
    const char* what;
    size_t at;
    uint32_t value;
  } words[] = {
      {"width-0", "width 0", 4, 0},
      {"width-huge", "width 0xFFFFFFFC", 4, 0xFFFFFFFCu},
      {"width-2", "width 2 (not a multiple of 4)", 4, 2},
      {"width-65536", "width 65536", 4, 65536},
      {"height-0", "height 0", 8, 0},
      {"height-huge", "height 0xFFFFFFFC", 8, 0xFFFFFFFCu},
      {"height-6", "height 6 (not a multiple of 4)", 8, 6},
      {"count-0", "frame count 0", 12, 0},
      {"count-huge", "frame count 0x7FFFFFFF", 12, 0x7FFFFFFFu},
      {"count-plus1", "frame count one more than the frames", 12, kFrames + 1},
      {"count-minus1", "frame count one less than the frames", 12, kFrames - 1},
      {"period-min", "frame period -2^31 (21475 s a frame)", 16, 0x80000000u},
      {"period-1ms", "frame period 1 ms", 16, 1},
      {"period-minus1", "frame period -1 (10 microseconds)", 16, 0xFFFFFFFFu},
      {"flags-all", "every header flag set (ring frame, interlaced and doubled)", 20, 0xFFFFFFFFu},
      {"trees-0", "tree data size 0", kTreeDataAt, 0},
      {"trees-huge", "tree data size 0xFFFFFFFF", kTreeDataAt, 0xFFFFFFFFu},
      {"tree0-0", "node area of tree 0 of size 0", kTreeSizesAt, 0},
      {"tree2-huge", "node area of tree 2 of 0xFFFFFFFF bytes", kTreeSizesAt + 8, 0xFFFFFFFFu},
      {"tree3-4", "node area of tree 3 of 4 bytes", kTreeSizesAt + 12, 4},
      {"size0-0", "first frame of size 0", kHeaderBytes, 0},
      {"size0-huge", "first frame of size 0xFFFFFFFC", kHeaderBytes, 0xFFFFFFFCu},
      {"size5-huge", "sixth frame of size 0x7FFFFFFC", kHeaderBytes + 20, 0x7FFFFFFCu},
  };
  // Each table row becomes one fixed word write.
  for (const auto& w : words) d.push_back(set_word(w.name, w.what, w.at, w.value));
  // Only period-min is marked slow. The four damages appended below keep the default false.
  for (Damage& damage : d) damage.slow = damage.name == "period-min";
  // A count of 0 with the ring bit set leaves exactly one entry in the damaged movie's tables.
  d.push_back({"count-0-ring", "frame count 0 with only the ring frame", [](Bytes& m, const Layout&) {
                 set32(m, 12, 0);
                 set32(m, 20, get32(m, 20) | 1);
                 return true;
               }});
  // Uses the base layout's entry count, so every original size word is overwritten.
  d.push_back({"sizes-all-4", "every frame of size 4", [](Bytes& m, const Layout& l) {
                 for (uint32_t i = 0; i < l.entries; ++i) set32(m, kHeaderBytes + 4 * size_t(i), 4);
                 return true;
               }});
  // 0xFF sets the palette bit and all seven sound bits in every type byte.
  d.push_back({"types-all", "every frame type claiming a palette and seven sound chunks",
               [](Bytes& m, const Layout& l) {
                 for (uint32_t i = 0; i < l.entries; ++i) m[l.types_at + i] = 0xFF;
                 return true;
               }});
  d.push_back({"types-palette", "a palette chunk claimed in the middle frame", [](Bytes& m, const Layout& l) {
                 // Bit 0 claims a palette, so a reader skips 4 * first byte of that frame's data.
                 m[l.types_at + l.entries / 2] |= 1;
                 return true;
               }});
  return d;
}

// Damages to track descriptors and sound chunks, meant for the bases that carry sound.
std::vector<Damage> sound_damages() {
  std::vector<Damage> d;
  const struct {
    const char* name;
    const char* what;
    std::function<uint32_t(uint32_t)> change;
  } descriptors[] = {
      {"rate-max", "track 0 at 16777215 Hz", [](uint32_t v) { return (v & 0xFF000000u) | 0xFFFFFFu; }},
      {"rate-1", "track 0 at 1 Hz", [](uint32_t v) { return (v & 0xFF000000u) | 1u; }},
      {"transform", "track 0 marked transform-coded", [](uint32_t v) { return v | (1u << 26); }},
      {"transform2", "track 0 marked as the second transform variant",
       [](uint32_t v) { return v | (1u << 27) | (1u << 30); }},
      {"stereo-toggled", "track 0 with its channel count changed", [](uint32_t v) { return v ^ (1u << 28); }},
      {"bits-toggled", "track 0 with its sample size changed", [](uint32_t v) { return v ^ (1u << 29); }},
      {"compressed-toggled", "track 0 with its compressed bit changed",
       [](uint32_t v) { return v ^ (1u << 31); }},
  };
  // The function is copied into each lambda, because the descriptors array dies when sound_damages
  // returns and a reference to it would dangle.
  for (const auto& c : descriptors) {
    auto change = c.change;
    d.push_back({std::string("desc-") + c.name, c.what, [change](Bytes& m, const Layout&) {
                   set32(m, kTrackFormatAt, change(get32(m, kTrackFormatAt)));
                   return true;
                 }});
  }
  d.push_back({"desc-all-tracks",
               "all seven tracks present with track 0's descriptor, chunks only for the first",
               [](Bytes& m, const Layout&) {
                 // Copies track 0's descriptor at 72 into tracks 1 to 6 at offsets 76 to 96, while
                 // the frames still carry chunks only for the original track.
                 for (int k = 1; k < 7; ++k) set32(m, kTrackFormatAt + 4 * k, get32(m, kTrackFormatAt));
                 return true;
               }});
  d.push_back({"desc-track6", "track 6 present at 44100 Hz 16-bit stereo without chunks",
               [](Bytes& m, const Layout&) {
                 // Writes track 6's word at offset 96, with bits 30, 29 and 28 set over a rate of
                 // 44100.
                 set32(m, kTrackFormatAt + 24, (1u << 30) | (1u << 29) | (1u << 28) | 44100u);
                 return true;
               }});
  // The chunk length word of the first chunk of frame 0 and of a later frame.
  const struct {
    const char* name;
    const char* what;
    std::function<uint32_t(uint32_t)> change;
  } lengths[] = {
      {"0", "0", [](uint32_t) { return 0u; }},
      {"2", "2", [](uint32_t) { return 2u; }},
      {"huge", "0xFFFFFFFF", [](uint32_t) { return 0xFFFFFFFFu; }},
      {"over", "8 more than the chunk", [](uint32_t v) { return v + 8; }},
      {"odd", "one less than the chunk", [](uint32_t v) { return v - 1; }},
  };
  for (const auto& c : lengths) {
    // Each length change gets two variants: frame 0's first chunk, and the first sound frame from
    // entries / 2 on.
    for (int later = 0; later < 2; ++later) {
      auto change = c.change;
      d.push_back(
          {std::string("chunk") + (later ? "-later-" : "-first-") + c.name,
           std::string("sound chunk length ") + c.what + (later ? " in a later frame" : " in frame 0"),
           [change, later](Bytes& m, const Layout& l) {
             // When no later frame has sound, frame_with_sound returns 0, so the "later" variant
             // hits frame 0.
             const uint32_t f = frame_with_sound(l, later ? l.entries / 2 : 0);
             const size_t at = first_sound_chunk(m, l, f);
             if (!at) return false;
             // For odd, a length word of 0 wraps to 0xFFFFFFFF.
             set32(m, at, change(get32(m, at)));
             return true;
           }});
    }
  }
  // The decoded byte count of a compressed chunk.
  const struct {
    const char* name;
    uint32_t value;
  } counts[] = {{"0", 0}, {"1", 1}, {"huge", 0xFFFFFFFFu}, {"1m", 1u << 20}};
  for (const auto& c : counts) {
    const uint32_t value = c.value;
    d.push_back({std::string("decoded-") + c.name,
                 "decoded byte count " + std::to_string(value) + " in a later frame",
                 [value](Bytes& m, const Layout& l) {
                   // Bit 31 of track 0's descriptor must be set. Otherwise the damage declines and
                   // no file is written for that base.
                   if (!(get32(m, kTrackFormatAt) & 0x80000000u)) return false;
                   const uint32_t f = frame_with_sound(l, l.entries / 2);
                   const size_t at = first_sound_chunk(m, l, f);
                   if (!at) return false;
                   // The word after the length word is overwritten; the damage name and
                   // description call it the decoded byte count.
                   set32(m, at + 4, value);
                   return true;
                 }});
  }
  d.push_back(flip_bytes("flip16-chunks", "sound chunks", 16, 10, [](const Bytes& m, const Layout& l) {
    const uint32_t f = frame_with_sound(l, 1);
    const size_t at = first_sound_chunk(m, l, f);
    // Flips start 8 bytes into the chunk and end at its length word or 4096 bytes from its start,
    // whichever is less. A length below 8 gives an empty range, so the damage declines.
    return at ? std::make_pair(at + 8, size_t(at + std::min<uint32_t>(get32(m, at), 4096)))
              : std::make_pair(size_t(0), size_t(0));
  }));
  return d;
}

}  // namespace

std::vector<DamagedMovie> make_damaged_movies(const std::string& dir, std::string* error) {
  std::vector<DamagedMovie> out;
  const std::string raw16 = dir + "/tone16s.wav", delta8 = dir + "/tone8m.wav",
                    delta16 = dir + "/tone16m.wav";
  // Three tones are made: 16-bit stereo for the raw base, and 8-bit and 16-bit mono for the delta
  // base. On failure, write_tone's error is returned with an empty list.
  if (!write_tone(raw16, 22050, 2, 16, error) || !write_tone(delta8, 11025, 1, 8, error) ||
      !write_tone(delta16, 22050, 1, 16, error)) {
    return out;
  }
  Base plain, ring, raw, delta;
  // The bases are plain (vxl4, no ring, silent), ring (not vxl4, ring, silent), raw16s (vxl4, one
  // raw track) and delta (vxl4, ring, two delta tracks).
  if (!make_base(dir, "plain", true, false, {}, SoundCoding::raw, &plain, error) ||
      !make_base(dir, "ring", false, true, {}, SoundCoding::raw, &ring, error) ||
      !make_base(dir, "raw16s", true, false, {raw16}, SoundCoding::raw, &raw, error) ||
      !make_base(dir, "delta", true, true, {delta8, delta16}, SoundCoding::delta, &delta, error)) {
    return {};
  }
  const std::vector<Damage> file = file_damages(), header = header_damages(), sound = sound_damages();
  const struct {
    const Base* base;
    const std::vector<Damage>* damages;
  } plan[] = {{&plain, &file},   {&ring, &file},  {&raw, &file},  {&delta, &file},
              {&plain, &header}, {&raw, &header}, {&raw, &sound}, {&delta, &sound}};
  for (const auto& p : plan) {
    // The layout is read once per plan entry from the undamaged base, so a damage never sees
    // another's changes.
    const Layout l = layout_of(p.base->bytes);
    for (const Damage& d : *p.damages) {
      // Each damage works on its own copy of the base bytes.
      Bytes m = p.base->bytes;
      // A declined damage writes no file and adds no entry.
      if (!d.apply(m, l)) continue;
      const std::string name = p.base->name + "-" + d.name + ".vxl";
      if (!write_file(dir + "/" + name, m)) {
        *error = "cannot write " + name;
        return {};
      }
      // The description joins the base name and the damage's words, and keeps the damage's slow
      // flag.
      out.push_back({name, p.base->name + " movie, " + d.what, d.slow});
    }
  }
  return out;
}

std::vector<std::string> damaged_movie_sample() {
  // Names follow the "BASE-DAMAGE.vxl" pattern built above. A sample name exists only if that
  // damage applied to that base.
  return {"raw16s-cut-last-byte.vxl",   "delta-cut-in-last-frame.vxl", "ring-cut-in-trees.vxl",
          "plain-flip64-frames-s5.vxl", "delta-flip16-frames-s4.vxl",  "plain-count-0-ring.vxl",
          "plain-width-65536.vxl",      "raw16s-size5-huge.vxl",       "plain-period-min.vxl",
          "raw16s-desc-transform.vxl",  "delta-chunk-later-huge.vxl",  "delta-decoded-huge.vxl",
          "delta-desc-rate-max.vxl",    "delta-desc-all-tracks.vxl"};
}

}  // namespace testkit
