// AVI files as graphics inputs through our own reader: small files assembled here (every depth, short
// colour tables, RLE8 and RLE4 with deltas and line ends, dropped frames, palette changes, both idx1
// offset forms, 'rec ' lists, no index), files made by our writer from a flic and by GStreamer's
// avimux compared frame by frame, and damaged files refused or read as blank frames.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "media/avi/avi_read.h"
#include "media/avi/avi_rle.h"
#include "media/output/output_testkit.h"
#include "media/sound/sfile.h"
#include "media/support/media_testkit.h"
#include "support/testkit.h"
#include "wine/avi_writer.h"

namespace {

using testkit::put_u16;
using testkit::put_u32;

using avi_test::fourcc;
using avi_test::list;

// Appends a chunk (id, size, data, pad byte); returns where its header starts.
size_t put_chunk(std::vector<uint8_t>* b, const char* id, const std::vector<uint8_t>& data) {
  const size_t at = b->size();
  avi_test::chunk(b, id, data);
  return at;
}

enum class Index { relative, absolute, none, broken };

// An AVI file assembled by hand: one video stream (and optionally one 8-bit mono sound stream).
struct AviBuild {
  int32_t width = 4, height = 3;
  uint16_t bits = 8;
  uint32_t compression = 0, used = 0;
  std::vector<uint32_t> table;  // colour entries 0x00RRGGBB, or the three masks
  uint32_t rate = 15, scale = 1, length = 0;  // length 0: the chunk count
  struct Chunk {
    std::string id;  // "00db", "00dc", "00pc", "01wb"
    std::vector<uint8_t> data;
    bool key = true;
  };
  std::vector<Chunk> chunks;
  Index index = Index::relative;
  bool rec = false;  // each chunk inside a 'rec ' list
  bool sound = false;
  uint32_t sound_length = 0;

  std::vector<uint8_t> bytes() const {
    std::vector<uint8_t> strh, strf, strl, hdrl;
    uint32_t frames = 0;
    for (const Chunk& c : chunks) frames += c.id[2] == 'd';
    fourcc(&strh, "vids");
    put_u32(&strh, 0);
    for (int i = 0; i < 3; ++i) put_u32(&strh, 0);
    put_u32(&strh, scale);
    put_u32(&strh, rate);
    put_u32(&strh, 0);
    put_u32(&strh, length ? length : frames);
    for (int i = 0; i < 3; ++i) put_u32(&strh, 0);
    for (int i = 0; i < 4; ++i) put_u16(&strh, 0);
    put_u32(&strf, 40);
    put_u32(&strf, static_cast<uint32_t>(width));
    put_u32(&strf, static_cast<uint32_t>(height));
    put_u16(&strf, 1);
    put_u16(&strf, bits);
    put_u32(&strf, compression);
    for (int i = 0; i < 3; ++i) put_u32(&strf, 0);
    put_u32(&strf, used);
    put_u32(&strf, 0);
    for (uint32_t t : table) put_u32(&strf, t);
    put_chunk(&strl, "strh", strh);
    put_chunk(&strl, "strf", strf);
    std::vector<uint8_t> avih;
    for (uint32_t v : {uint32_t(1000000ull * scale / rate), 0u, 0u, index == Index::none ? 0u : 0x10u, frames, 0u,
                       sound ? 2u : 1u, 0u, uint32_t(width), uint32_t(height), 0u, 0u, 0u, 0u}) {
      put_u32(&avih, v);
    }
    put_chunk(&hdrl, "avih", avih);
    put_chunk(&hdrl, "LIST", list("strl", strl));
    if (sound) {
      std::vector<uint8_t> ah, af, al;
      fourcc(&ah, "auds");
      put_u32(&ah, 0);
      for (int i = 0; i < 3; ++i) put_u32(&ah, 0);
      put_u32(&ah, 1);
      put_u32(&ah, 11025);
      put_u32(&ah, 0);
      put_u32(&ah, sound_length);
      put_u32(&ah, 0);
      put_u32(&ah, 0);
      put_u32(&ah, 1);
      put_u16(&af, 1);
      put_u16(&af, 1);
      put_u32(&af, 11025);
      put_u32(&af, 11025);
      put_u16(&af, 1);
      put_u16(&af, 8);
      put_chunk(&al, "strh", ah);
      put_chunk(&al, "strf", af);
      put_chunk(&hdrl, "LIST", list("strl", al));
    }
    std::vector<uint8_t> b;
    fourcc(&b, "RIFF");
    put_u32(&b, 0);
    fourcc(&b, "AVI ");
    put_chunk(&b, "LIST", list("hdrl", hdrl));
    const size_t movi = b.size();
    fourcc(&b, "LIST");
    put_u32(&b, 0);
    fourcc(&b, "movi");
    std::vector<size_t> at;
    for (const Chunk& c : chunks) {
      if (rec) {
        std::vector<uint8_t> inner;
        const size_t here = put_chunk(&inner, c.id.c_str(), c.data);
        fourcc(&b, "LIST");
        put_u32(&b, static_cast<uint32_t>(inner.size() + 4));
        fourcc(&b, "rec ");
        at.push_back(b.size() + here);
        b.insert(b.end(), inner.begin(), inner.end());
      } else {
        at.push_back(put_chunk(&b, c.id.c_str(), c.data));
      }
    }
    std::memcpy(&b[movi + 4], std::vector<uint8_t>{0, 0, 0, 0}.data(), 4);
    const uint32_t movi_size = static_cast<uint32_t>(b.size() - movi - 8);
    for (int i = 0; i < 4; ++i) b[movi + 4 + i] = static_cast<uint8_t>(movi_size >> (8 * i));
    if (index != Index::none) {
      std::vector<uint8_t> idx;
      for (size_t i = 0; i < chunks.size(); ++i) {
        fourcc(&idx, chunks[i].id.c_str());
        put_u32(&idx, chunks[i].key ? 0x10 : 0);
        const size_t base = index == Index::absolute ? 0 : movi + 8;
        put_u32(&idx, index == Index::broken ? 0x7FFFFFF0u : static_cast<uint32_t>(at[i] - base));
        put_u32(&idx, static_cast<uint32_t>(chunks[i].data.size()));
      }
      put_chunk(&b, "idx1", idx);
    }
    const uint32_t riff = static_cast<uint32_t>(b.size() - 8);
    for (int i = 0; i < 4; ++i) b[4 + i] = static_cast<uint8_t>(riff >> (8 * i));
    return b;
  }
};

// Colour i of the test palettes, and the indices of the 4x3 test picture (top row first).
uint32_t colour(uint32_t i) { return (i * 40 % 256) << 16 | (255 - i * 30 % 256) << 8 | (i * 7 % 256); }
uint8_t index_at(int x, int y, uint32_t n) { return static_cast<uint8_t>((x + 2 * y + 1) % n); }

// Rows of indices packed at bits per pixel, bottom-up, padded to 4 bytes, the leftmost pixel high.
std::vector<uint8_t> pack_indices(int w, int h, int bits, uint32_t n) {
  const size_t row = (static_cast<size_t>(w) * bits + 31) / 32 * 4;
  std::vector<uint8_t> out(row * h, 0);
  for (int y = 0; y < h; ++y) {
    uint8_t* r = &out[(h - 1 - y) * row];
    for (int x = 0; x < w; ++x) {
      const int bit = x * bits;
      r[bit / 8] |= static_cast<uint8_t>(index_at(x, y, n) << (8 - bits - bit % 8));
    }
  }
  return out;
}

std::vector<uint8_t> rgb_of(uint32_t c) { return {uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c)}; }

// The expected picture (red, green, blue, top row first) of indices through a palette.
std::vector<uint8_t> indexed_picture(int w, int h, uint32_t n, const std::vector<uint32_t>& palette) {
  std::vector<uint8_t> out;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const uint8_t i = index_at(x, y, n);
      const std::vector<uint8_t> c = rgb_of(i < palette.size() ? palette[i] : 0);
      out.insert(out.end(), c.begin(), c.end());
    }
  }
  return out;
}

std::vector<uint32_t> palette_of(uint32_t n) {
  std::vector<uint32_t> p;
  for (uint32_t i = 0; i < n; ++i) p.push_back(colour(i));
  return p;
}

// Frames read through the graphics input as 32-bit pictures compared with the expected ones.
void expect_frames(const std::vector<uint8_t>& file, int w, int h, const std::vector<std::vector<uint8_t>>& want,
                   int32_t start = 0) {
  testkit::ScratchDir dir;
  const std::string name = dir.path("movie.avi");
  ASSERT_TRUE(testkit::write_file(name, file));
  mediakit::OpenArgs a;
  a.start = start;
  GFILE* g = mediakit::open(name, a);
  ASSERT_NE(nullptr, g);
  EXPECT_EQ(GFILE_TYPE_AVI, g->type);
  EXPECT_STREQ("AVI", g->display_name);
  EXPECT_EQ(w, g->source_width);
  EXPECT_EQ(h, g->source_height);
  ASSERT_EQ(want.size(), g->out_count);
  for (size_t i = 0; i < want.size(); ++i) {
    ASSERT_TRUE(mediakit::get(g));
    int worst = 0;
    EXPECT_EQ(0, mediakit::mismatches(g, want[i], w, h, 3, 0, &worst)) << "frame " << i;
  }
  GFileClose(g);
}

TEST(AviInput, UncompressedDepthsWithShortColourTables) {
  struct Case {
    uint16_t bits;
    uint32_t used, n;  // colour entries stored and indices used
  } cases[] = {{1, 2, 2}, {1, 0, 2}, {4, 3, 3}, {4, 0, 16}, {8, 5, 5}, {8, 0, 200}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.bits) + " bits, " + std::to_string(c.used) + " colours");
    AviBuild b;
    b.width = 5;  // rows not a whole number of bytes at 1 and 4 bits
    b.bits = c.bits;
    b.used = c.used;
    b.table = palette_of(c.used ? c.used : 1u << c.bits);
    b.chunks.push_back({"00db", pack_indices(b.width, b.height, c.bits, c.n)});
    expect_frames(b.bytes(), b.width, b.height, {indexed_picture(b.width, b.height, c.n, b.table)});
  }
}

TEST(AviInput, TrueColourDepthsAndMasks) {
  // 3x2 pictures whose channel values survive every depth (multiples of 8, or full).
  const uint32_t px[2][3] = {{0xF80000, 0x00F800, 0x0000F8}, {0xFFFFFF, 0x000000, 0x808080}};
  struct Case {
    uint16_t bits;
    uint32_t compression;
    std::vector<uint32_t> masks;
  } cases[] = {{16, 0, {}}, {16, 3, {0xF800, 0x07E0, 0x1F}}, {24, 0, {}}, {32, 0, {}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.bits) + " bits, compression " + std::to_string(c.compression));
    AviBuild b;
    b.width = 3;
    b.height = 2;
    b.bits = c.bits;
    b.compression = c.compression;
    b.table = c.masks;
    std::vector<uint8_t> rows, want;
    for (int y = b.height - 1; y >= 0; --y) {
      const size_t begin = rows.size();
      for (int x = 0; x < b.width; ++x) {
        const uint32_t v = px[y][x], r = v >> 16 & 255, g = v >> 8 & 255, bl = v & 255;
        if (c.bits == 16 && c.compression == 3) {
          put_u16(&rows, (r >> 3) << 11 | (g >> 2) << 5 | bl >> 3);
        } else if (c.bits == 16) {
          put_u16(&rows, (r >> 3) << 10 | (g >> 3) << 5 | bl >> 3);
        } else {
          rows.insert(rows.end(), {uint8_t(bl), uint8_t(g), uint8_t(r)});
          if (c.bits == 32) rows.push_back(0x55);
        }
      }
      while ((rows.size() - begin) % 4) rows.push_back(0);
    }
    for (int y = 0; y < b.height; ++y) {
      for (int x = 0; x < b.width; ++x) {
        uint32_t v = px[y][x];
        if (c.bits == 16) {
          // Fields are widened to 8 bits by repeating their top bits.
          const uint32_t r = v >> 16 & 0xF8, g = v >> 8 & (c.compression ? 0xFC : 0xF8), bl = v & 0xF8;
          v = (r | r >> 5) << 16 | (g | g >> (c.compression ? 6 : 5)) << 8 | (bl | bl >> 5);
        }
        const std::vector<uint8_t> rgb = rgb_of(v);
        want.insert(want.end(), rgb.begin(), rgb.end());
      }
    }
    b.chunks.push_back({"00db", rows});
    expect_frames(b.bytes(), b.width, b.height, {want});
  }
}

// An 8-bit movie of three frames: a picture, a dropped frame, and a palette change before the third.
AviBuild dropped_and_palette_change(Index index, bool rec) {
  AviBuild b;
  b.table = palette_of(8);
  b.used = 8;
  b.index = index;
  b.rec = rec;
  b.chunks.push_back({"00db", pack_indices(4, 3, 8, 8)});
  b.chunks.push_back({"00db", {}});
  std::vector<uint8_t> change = {1, 1, 0, 0, 0x11, 0x22, 0x33, 0};  // entry 1 becomes 0x112233
  b.chunks.push_back({"00pc", change});
  b.chunks.push_back({"00db", pack_indices(4, 3, 8, 8)});
  return b;
}

TEST(AviInput, DroppedFramesPaletteChangesAndEveryWayToFindTheChunks) {
  const std::vector<uint32_t> first = palette_of(8);
  std::vector<uint32_t> changed = first;
  changed[1] = 0x112233;
  const std::vector<std::vector<uint8_t>> want = {indexed_picture(4, 3, 8, first), indexed_picture(4, 3, 8, first),
                                                  indexed_picture(4, 3, 8, changed)};
  struct Case {
    const char* name;
    Index index;
    bool rec;
  } cases[] = {{"idx1 relative to movi", Index::relative, false},
               {"idx1 absolute", Index::absolute, false},
               {"no idx1", Index::none, false},
               {"idx1 pointing nowhere", Index::broken, false},
               {"rec lists", Index::relative, true},
               {"rec lists without idx1", Index::none, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    expect_frames(dropped_and_palette_change(c.index, c.rec).bytes(), 4, 3, want);
  }
}

// RLE8: a key frame of runs, an absolute run (padded) and line ends, then a frame that changes two
// pixels through a delta.
AviBuild rle8_movie(Index index) {
  AviBuild b;
  b.compression = 1;
  b.table = palette_of(10);
  b.used = 10;
  b.index = index;
  b.chunks.push_back({"00dc", {4, 1, 0, 0, 0, 3, 2, 3, 4, 0, 1, 5, 0, 0, 2, 6, 2, 7, 0, 1}});
  b.chunks.push_back({"00dc", {0, 2, 1, 1, 2, 8, 0, 1}, false});
  b.chunks.push_back({"00dc", {0, 2, 3, 2, 1, 9, 0, 1}, false});
  return b;
}

std::vector<uint8_t> picture_of(const std::vector<std::vector<uint8_t>>& rows_top_down, const std::vector<uint32_t>& pal) {
  std::vector<uint8_t> out;
  for (const std::vector<uint8_t>& row : rows_top_down) {
    for (uint8_t i : row) {
      const std::vector<uint8_t> c = rgb_of(pal[i]);
      out.insert(out.end(), c.begin(), c.end());
    }
  }
  return out;
}

TEST(AviInput, RunLengthFramesBuildOnTheKeyFrame) {
  const std::vector<uint32_t> pal = palette_of(10);
  const std::vector<std::vector<uint8_t>> f0 = {{6, 6, 7, 7}, {2, 3, 4, 5}, {1, 1, 1, 1}};
  std::vector<std::vector<uint8_t>> f1 = f0;
  f1[1][1] = f1[1][2] = 8;
  std::vector<std::vector<uint8_t>> f2 = f1;
  f2[0][3] = 9;
  const std::vector<std::vector<uint8_t>> want = {picture_of(f0, pal), picture_of(f1, pal), picture_of(f2, pal)};
  for (Index index : {Index::relative, Index::none}) {
    SCOPED_TRACE(index == Index::none ? "walked" : "indexed");
    expect_frames(rle8_movie(index).bytes(), 4, 3, want);
    // Starting at the third frame decodes forward from the key frame.
    expect_frames(rle8_movie(index).bytes(), 4, 3, {want[2]}, 3);
  }
  // RLE4: two-nibble runs and an absolute run of nibbles.
  AviBuild b;
  b.bits = 4;
  b.compression = 2;
  b.height = 2;
  b.table = palette_of(16);
  b.chunks.push_back({"00dc", {4, 0x12, 0, 0, 0, 4, 0x34, 0x56, 0, 1}});
  expect_frames(b.bytes(), 4, 2, {picture_of({{3, 4, 5, 6}, {1, 2, 1, 2}}, b.table)});
}

TEST(AviInput, RunLengthDecoderKeepsInsideThePicture) {
  // Runs past the right edge, deltas past the top, absolute runs cut by the data's end.
  const std::vector<std::vector<uint8_t>> streams = {
      {255, 1, 0, 0, 255, 2},       {0, 2, 255, 255, 5, 5}, {0, 200, 1, 2}, {0, 2, 3}, {0, 0, 0, 0, 0, 0, 0, 0, 9, 9},
      {0, 3, 1, 2, 3, 0, 255, 7}};
  for (int bits : {8, 4}) {
    for (const std::vector<uint8_t>& s : streams) {
      std::vector<uint8_t> rows(3 * 4 + 1, 0xEE);
      std::fill(rows.begin(), rows.end() - 1, 0);
      avi_rle_decode(s.data(), s.size(), bits, rows.data(), 4, 3, 3);
      EXPECT_EQ(0xEE, rows.back());
      EXPECT_EQ(0, rows[3]);  // the padding byte of the bottom row
    }
  }
}

TEST(AviInput, SoundStreamAndRate) {
  AviBuild b;
  b.table = palette_of(8);
  b.used = 8;
  b.rate = 30000;
  b.scale = 1001;
  b.sound = true;
  b.sound_length = 4400;  // 8-bit mono: 4400 bytes over 4 frames
  for (int i = 0; i < 4; ++i) {
    b.chunks.push_back({"00db", pack_indices(4, 3, 8, 8)});
    b.chunks.push_back({"01wb", std::vector<uint8_t>(1100, 0x80)});
  }
  testkit::ScratchDir dir;
  const std::string name = dir.path("movie.avi");
  ASSERT_TRUE(testkit::write_file(name, b.bytes()));
  GFILE* g = mediakit::open(name);
  ASSERT_NE(nullptr, g);
  EXPECT_EQ(1, g->has_sound);
  EXPECT_EQ(4u, g->total_frames);
  EXPECT_EQ(30000u, g->file_num);
  EXPECT_EQ(1001u, g->file_den);
  ASSERT_TRUE(mediakit::get(g));
  EXPECT_EQ(12u + 1100u, g->bytes_read);  // the frame's chunk and its share of the sound
  GFileClose(g);
}

// Our writer's AVI of a flic, read back frame by frame against the flic itself.
TEST(AviInput, OurWritersMovieOfAFlicReadsBackAsTheFlic) {
  outkit::UncompressedAvi plain;
  testkit::ScratchDir dir;
  const std::string flic = std::string(VEXIL_FIXTURES_DIR) + "/flic/a.fli";
  const std::string avi = dir.path("a.avi");
  mediakit::OpenArgs eight;
  eight.flags = 1;  // 8-bit output with the source's palette
  GFILE* in = mediakit::open(flic, eight);
  ASSERT_NE(nullptr, in);
  const uint32_t frames = in->out_count;
  outkit::CreateArgs c;
  c.frame_count = frames;
  c.width = in->canvas_width;
  c.height = in->canvas_height;
  c.pitch = in->output_pitch;
  c.rate_num = static_cast<int32_t>(in->out_num);
  c.rate_den = static_cast<int32_t>(in->out_den);
  OGFILE* o = outkit::create(avi, c);
  ASSERT_NE(nullptr, o);
  for (uint32_t i = 0; i < frames; ++i) {
    ASSERT_TRUE(mediakit::get(in));
    OGFilePut(o, in->output, in->palette);
  }
  OGFileClose(o);
  GFileClose(in);

  GFILE* a = mediakit::open(flic);
  GFILE* b = mediakit::open(avi);
  ASSERT_NE(nullptr, a);
  ASSERT_NE(nullptr, b);
  EXPECT_EQ(GFILE_TYPE_AVI, b->type);
  EXPECT_EQ(a->out_count, b->out_count);
  EXPECT_EQ(a->canvas_width, b->canvas_width);
  EXPECT_EQ(a->canvas_height, b->canvas_height);
  const size_t bytes = static_cast<size_t>(a->output_pitch) * a->canvas_height;
  for (uint32_t i = 0; i < frames; ++i) {
    ASSERT_TRUE(mediakit::get(a));
    ASSERT_TRUE(mediakit::get(b));
    ASSERT_EQ(0, std::memcmp(a->output, b->output, bytes)) << "frame " << i;
  }
  GFileClose(a);
  GFileClose(b);
}

// The files of the DirectShow tests (tests/wine/make_dshow_files.sh) in folder: false when GStreamer or
// sox cannot make them.
bool make_gstreamer_files(const std::string& folder) {
  const std::string script = std::string(VEXIL_SOURCE_DIR) + "/tests/wine/make_dshow_files.sh";
  return std::system(("bash '" + script + "' '" + folder + "' >/dev/null 2>&1").c_str()) == 0;
}

// GStreamer's avimux files (RGB24 with sound, RGB32, RGB24 without sound) against avidemux and
// videoconvert's BGRA frames.
TEST(AviInput, GStreamerFramesAsGStreamerDecodesThem) {
  testkit::ScratchDir dir;
  const std::string folder = dir.path("gst");
  if (!make_gstreamer_files(folder)) GTEST_SKIP() << "GStreamer or sox could not make the files";
  struct Case {
    const char* name;
    int32_t width, height;
    uint32_t frames;
    bool sound;
  } cases[] = {{"rgb24", 66, 50, 9, true}, {"rgb32", 30, 20, 12, true}, {"silent", 17, 16, 5, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<uint8_t> bgra = testkit::read_file(folder + "/" + c.name + ".bgra");
    const size_t frame = static_cast<size_t>(c.width) * c.height * 4;
    ASSERT_EQ(frame * c.frames, bgra.size());
    GFILE* g = mediakit::open(folder + "/" + c.name + ".avi");
    ASSERT_NE(nullptr, g);
    EXPECT_EQ(c.sound ? 1 : 0, g->has_sound);
    ASSERT_EQ(c.frames, g->out_count);
    for (uint32_t i = 0; i < c.frames; ++i) {
      ASSERT_TRUE(mediakit::get(g));
      std::vector<uint8_t> want;
      for (size_t p = 0; p < frame; p += 4) want.insert(want.end(), {bgra[i * frame + p + 2], bgra[i * frame + p + 1], bgra[i * frame + p]});
      int worst = 0;
      EXPECT_EQ(0, mediakit::mismatches(g, want, c.width, c.height, 3, 0, &worst)) << "frame " << i;
    }
    GFileClose(g);
  }
}

// All the sound an SFILE gives in the source's own format.
std::vector<uint8_t> read_sound(SFILE* s) {
  std::vector<uint8_t> out;
  uint8_t buf[4096];
  for (int guard = 0; guard < 100000; ++guard) {
    const uint32_t got = SFileGet(s, buf, sizeof buf);
    out.insert(out.end(), buf, buf + got);
    if (got < sizeof buf) break;
  }
  return out;
}

// GStreamer's files' PCM as sox wrote it, whole and cut by video frames (at the video's rate).
TEST(AviSoundInput, GStreamerSoundAsSoxWroteIt) {
  testkit::ScratchDir dir;
  const std::string folder = dir.path("gst");
  if (!make_gstreamer_files(folder)) GTEST_SKIP() << "GStreamer or sox could not make the files";
  struct Case {
    const char* name;
    uint32_t rate, bits, channels, fps;
  } cases[] = {{"rgb24", 22050, 16, 2, 15}, {"rgb32", 11025, 8, 1, 25}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<uint8_t> pcm = testkit::read_file(folder + "/" + c.name + ".pcm");
    ASSERT_FALSE(pcm.empty());
    const std::string name = folder + "/" + c.name + ".avi";
    SFILE* s = SFileOpen(name.c_str(), 0, 0, 0, 0, 0, 0, 0, 0, 0, nullptr);
    ASSERT_NE(nullptr, s);
    EXPECT_EQ(static_cast<uint32_t>(SFILE_KIND_AVI), s->kind);
    EXPECT_EQ(c.rate, s->src_rate);
    EXPECT_EQ(c.bits, s->src_bits);
    EXPECT_EQ(c.channels, s->src_channels);
    EXPECT_EQ(pcm, read_sound(s));
    SFileReset(s);
    EXPECT_EQ(pcm, read_sound(s));
    SFileClose(s);
    // Video frames 2 to 4: from the start of frame 2 to the end of frame 4.
    s = SFileOpen(name.c_str(), 0, 0, 0, -2, -4, 0, 0, 0, 0, nullptr);
    ASSERT_NE(nullptr, s);
    const uint32_t block = c.bits / 8 * c.channels, per_second = c.rate * block;
    const uint64_t from = uint64_t{per_second} * (100000 / c.fps / 100) / 1000 / block * block;
    const uint64_t bytes = uint64_t{per_second} * (3 * 100000 / c.fps / 100) / 1000 / block * block;
    EXPECT_EQ(std::vector<uint8_t>(pcm.begin() + from, pcm.begin() + from + bytes), read_sound(s));
    SFileClose(s);
  }
}

// A file of sound alone is read when its rate is the sound's, and refused when it is not; a second
// sound stream is reached by its track number; compressed sound is refused.
TEST(AviSoundInput, SoundOnlyFilesTracksAndFormats) {
  testkit::ScratchDir dir;
  const std::string name = dir.path("sound.avi");
  AviBuild b;
  b.sound = true;
  b.sound_length = 6;
  b.chunks.push_back({"01wb", {1, 2, 3, 4}});
  b.chunks.push_back({"01wb", {5, 6}});
  // With the video stream: its frames time the cut, and the sound reads in order across chunks.
  b.chunks.push_back({"00db", pack_indices(4, 3, 8, 8)});
  b.table = palette_of(8);
  b.used = 8;
  ASSERT_TRUE(testkit::write_file(name, b.bytes()));
  SFILE* s = SFileOpen(name.c_str(), 0, 0, 0, 0, 0, 0, 0, 0, 0, nullptr);
  ASSERT_NE(nullptr, s);
  EXPECT_EQ((std::vector<uint8_t>{1, 2, 3, 4, 5, 6}), read_sound(s));
  SFileClose(s);
  EXPECT_EQ(nullptr, SFileOpen(name.c_str(), 0, 0, 0, 0, 0, 1, 0, 0, 0, nullptr));  // no second sound stream
  // Without video (the first stream made a text stream), the file's rate must be the sound's.
  for (uint32_t rate : {15u, 11025u}) {
    b.rate = rate;
    std::vector<uint8_t> no_video = b.bytes();
    const uint8_t vids[] = {'v', 'i', 'd', 's'};
    std::copy_n("txts", 4, std::search(no_video.begin(), no_video.end(), vids, vids + 4));
    ASSERT_TRUE(testkit::write_file(name, no_video));
    s = SFileOpen(name.c_str(), 0, 0, 0, 0, 0, 0, 0, 0, 0, nullptr);
    EXPECT_EQ(rate == 11025, s != nullptr) << rate;
    if (s) SFileClose(s);
  }
  // Compressed sound (format tag 2) is not read.
  std::vector<uint8_t> bytes = b.bytes();
  const uint8_t auds[] = {'a', 'u', 'd', 's'};
  const auto it = std::search(bytes.begin(), bytes.end(), auds, auds + 4);
  ASSERT_NE(bytes.end(), it);
  const size_t strf = static_cast<size_t>(it - bytes.begin()) + 48 + 8;  // past the 48-byte 'strh' to the format
  ASSERT_EQ(1, bytes[strf]);
  bytes[strf] = 2;
  ASSERT_TRUE(testkit::write_file(name, bytes));
  EXPECT_EQ(nullptr, SFileOpen(name.c_str(), 0, 0, 0, 0, 0, 0, 0, 0, 0, nullptr));
}

// Damaged files: every cut of a file with sound, and fields made to overflow, either refuse to open or
// give frames (blank where the data is missing); nothing reads outside a buffer (run under ASan).
TEST(AviInput, DamagedFilesRefuseOrGiveBlankFrames) {
  AviBuild b = dropped_and_palette_change(Index::relative, true);
  b.sound = true;
  b.sound_length = 10;
  b.chunks.push_back({"01wb", std::vector<uint8_t>(10, 1)});
  const std::vector<uint8_t> good = b.bytes();
  std::vector<std::vector<uint8_t>> files;
  for (size_t cut = 0; cut < good.size(); cut += 3) files.emplace_back(good.begin(), good.begin() + cut);
  // Single fields set to extreme values: every aligned 32-bit word in turn.
  for (size_t at = 4; at + 4 <= good.size(); at += 4) {
    for (uint32_t v : {0u, 0xFFFFFFFFu, 0x7FFFFFF8u, 0x10000u}) {
      std::vector<uint8_t> f = good;
      for (int i = 0; i < 4; ++i) f[at + i] = static_cast<uint8_t>(v >> (8 * i));
      files.push_back(f);
    }
  }
  testkit::ScratchDir dir;
  const std::string name = dir.path("damaged.avi");
  int opened = 0;
  for (const std::vector<uint8_t>& f : files) {
    ASSERT_TRUE(testkit::write_file(name, f));
    GFILE* g = mediakit::open(name);
    if (!g) continue;
    ++opened;
    ASSERT_LE(g->out_count, 4u);
    for (uint32_t i = 0; i < g->out_count; ++i) ASSERT_TRUE(mediakit::get(g));
    GFileClose(g);
  }
  EXPECT_GT(opened, 0);
  // Sizes that cannot be: zero and huge sides.
  for (int32_t w : {0, -4, 40000, 30000}) {
    AviBuild d;
    d.width = w;
    d.height = w == 30000 ? 30000 : 3;
    d.bits = 24;
    d.chunks.push_back({"00db", std::vector<uint8_t>(64, 0)});
    ASSERT_TRUE(testkit::write_file(name, d.bytes()));
    EXPECT_EQ(nullptr, mediakit::open(name)) << "width " << w;
  }
}

}  // namespace
