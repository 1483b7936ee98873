// The flic writer: creation and its refusals, the header, the layout of frames (palette packets for
// changed entries, the choice of image chunk and each encoder's give-up point), round trips through our
// reader and through Pillow with the ring frame checked, runs and skips at their limits, write errors
// and the frame-count limit.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "flic_testkit.h"
#include "support/testkit.h"
#include "util/flic_encode.h"
#include "util/flic_read.h"
#include "util/flic_write.h"

namespace {

using flictest::Bytes;
using flictest::Decoded;
using flictest::Flic;
using flictest::Palette;

// Frames and palettes to write; a null palette (empty) means "unchanged".
struct Movie {
  uint32_t width = 0, height = 0;
  std::vector<Bytes> images;
  std::vector<Bytes> palettes;
};

// A moving, partly noisy animation with runs, flat areas, unchanged frames and palette changes.
Movie animation(uint32_t width, uint32_t height, int frames, uint32_t seed) {
  Movie m;
  m.width = width;
  m.height = height;
  std::mt19937 rng(seed);
  Bytes palette(768);
  for (int i = 0; i < 768; ++i) palette[i] = static_cast<uint8_t>(rng());
  for (int k = 0; k < frames; ++k) {
    Bytes img(static_cast<size_t>(width) * height);
    for (uint32_t y = 0; y < height; ++y)
      for (uint32_t x = 0; x < width; ++x) {
        uint8_t v = static_cast<uint8_t>((x / 7 + y / 5) & 0x3F);
        uint32_t bx = (x + width - (k * 3) % width) % width, by = (y + k) % height;
        if (bx < width / 3 && by < height / 2) v = static_cast<uint8_t>(200 + k % 5);
        if (x > width / 2 && y > height / 2 && x < width / 2 + 9 && (k % 4) != 3) v = static_cast<uint8_t>(rng());
        img[static_cast<size_t>(y) * width + x] = v;
      }
    if (k % 5 == 4) img = m.images.back();
    m.images.push_back(img);
    if (k % 3 == 0) {
      for (int e = 0; e < 4; ++e) palette[(rng() % 768)] = static_cast<uint8_t>(rng());
      m.palettes.push_back(palette);
    } else {
      m.palettes.emplace_back();
    }
  }
  return m;
}

const uint8_t* palette_of(const Bytes& p) { return p.empty() ? nullptr : p.data(); }

// Writes the movie; returns ZLTOFlicClose's result.
uint32_t write_movie(const std::string& path, const Movie& m, int32_t rate = -4004) {
  ZLTOFLIC* o = ZLTOFlicCreate(path.c_str(), static_cast<uint16_t>(m.width), static_cast<uint16_t>(m.height), rate);
  if (!o) return 0;
  for (size_t i = 0; i < m.images.size(); ++i) EXPECT_EQ(ZLTOFlicPutNext(o, m.images[i].data(), palette_of(m.palettes[i])), 1);
  return ZLTOFlicClose(o);
}

// The palette in effect after each frame.
std::vector<Palette> effective_palettes(const Movie& m) {
  std::vector<Palette> out;
  Palette p{};
  for (const Bytes& given : m.palettes) {
    if (!given.empty()) std::memcpy(p.data(), given.data(), 768);
    out.push_back(p);
  }
  return out;
}

Flic parse_file(const std::string& path) {
  Flic f;
  EXPECT_TRUE(flictest::parse(testkit::read_file(path), &f));
  return f;
}

std::vector<uint16_t> chunk_types(const flictest::Frame& f) {
  std::vector<uint16_t> t;
  for (const auto& c : f.chunks) t.push_back(c.type);
  return t;
}

// Reads the movie back with our reader, then a copy whose header counts the ring frame, whose frame n must
// be frame 0 again.
void expect_round_trip(const std::string& path, const Movie& m) {
  Decoded d;
  ASSERT_TRUE(flictest::read_frames(path, &d));
  ASSERT_EQ(d.images.size(), m.images.size());
  for (size_t i = 0; i < m.images.size(); ++i) ASSERT_EQ(d.images[i], m.images[i]) << "frame " << i;
  EXPECT_EQ(d.palettes, effective_palettes(m));

  Bytes file = testkit::read_file(path);
  uint32_t n = file[6] | file[7] << 8;
  file[6] = static_cast<uint8_t>(n + 1);
  file[7] = static_cast<uint8_t>((n + 1) >> 8);
  const std::string ring = path + ".ring.flc";
  ASSERT_TRUE(testkit::write_file(ring, file));
  Decoded r;
  ASSERT_TRUE(flictest::read_frames(ring, &r));
  ASSERT_EQ(r.images.size(), m.images.size() + 1);
  EXPECT_EQ(r.images.back(), m.images.front()) << "ring frame";
  EXPECT_EQ(r.palettes.back(), effective_palettes(m).front()) << "ring frame palette";
}

}  // namespace

TEST(ZLTOFlicCreate, RefusesOddWidthsSizesOutOfRangeAndBadNames) {
  testkit::ScratchDir dir;
  const std::string path = dir.path("x.flc");
  const std::pair<uint16_t, uint16_t> refused[] = {{321, 200}, {1, 1}, {0, 2}, {2, 0}, {8194, 2}, {8192, 8193}, {65534, 2}};
  for (const auto& [w, h] : refused) EXPECT_EQ(ZLTOFlicCreate(path.c_str(), w, h, 50), nullptr) << w << "x" << h;
  EXPECT_EQ(ZLTOFlicCreate(nullptr, 4, 2, 50), nullptr);
  EXPECT_EQ(ZLTOFlicCreate(dir.path("no/such/dir/x.flc").c_str(), 4, 2, 50), nullptr);
  EXPECT_EQ(ZLTOFlicPutNext(nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(ZLTOFlicClose(nullptr), 0u);
  // The largest sizes are accepted; a name without extension gets ".flc".
  ZLTOFLIC* o = ZLTOFlicCreate(dir.path("big").c_str(), 8192, 8, 50);
  ASSERT_NE(o, nullptr);
  EXPECT_EQ(ZLTOFlicPutNext(o, nullptr, nullptr), 0);
  EXPECT_GT(ZLTOFlicClose(o), 128u);
  EXPECT_FALSE(testkit::read_file(dir.path("big.flc")).empty());
}

TEST(ZLTOFlicCreate, HeaderFields) {
  struct Case {
    uint16_t width, height;
    int32_t rate;
    uint32_t speed;
    int32_t exact;
    uint16_t aspect_x, aspect_y;
    int32_t read_rate;  // as our reader gives it back
  };
  const Case cases[] = {
      {320, 200, -4004, 40, -4004, 6, 5, -4004},
      {322, 200, 50, 50, 0, 1, 1, -5000},
      {320, 202, -150, 1, -150, 1, 1, -150},
  };
  testkit::ScratchDir dir;
  const std::string path = dir.path("x.flc");
  for (const Case& c : cases) {
    Movie m = animation(c.width, c.height, 3, 1);
    uint32_t size = write_movie(path, m, c.rate);
    Flic f = parse_file(path);
    EXPECT_EQ(size, testkit::read_file(path).size());
    EXPECT_EQ(f.get32(0), size);
    EXPECT_EQ(f.get16(4), 0xAF12u);
    EXPECT_EQ(f.get16(6), 3u);  // the ring frame is not counted
    EXPECT_EQ(f.get16(8), c.width);
    EXPECT_EQ(f.get16(10), c.height);
    EXPECT_EQ(f.get16(12), 8u);
    EXPECT_EQ(f.get16(14), 3u);
    EXPECT_EQ(f.get32(16), c.speed);
    EXPECT_EQ(static_cast<int32_t>(f.get32(26)), c.exact);
    EXPECT_EQ(f.get16(38), c.aspect_x);
    EXPECT_EQ(f.get16(40), c.aspect_y);
    EXPECT_EQ(f.get32(80), 128u);
    Bytes file = testkit::read_file(path);
    EXPECT_EQ(f.get32(84), 128u + (file[128] | file[129] << 8 | file[130] << 16 | file[131] << 24));
    ASSERT_EQ(f.frames.size(), 4u);
    ZLTFLIC* r = ZLTFlicOpen(path.c_str());
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->frame_rate, c.read_rate);
    ZLTFlicClose(r);
  }
}

TEST(ZLTOFlicPutNext, FrameLayout) {
  testkit::ScratchDir dir;
  const std::string path = dir.path("x.flc");
  Bytes pal(768);
  for (int i = 0; i < 768; ++i) pal[i] = static_cast<uint8_t>(i * 5 + 1);
  Bytes pal10 = pal;
  pal10[30] ^= 0xFF;  // entry 10
  Bytes pal_ends = pal10;
  pal_ends[0] ^= 1;
  pal_ends[767] ^= 1;
  Bytes img(64 * 48);
  for (size_t i = 0; i < img.size(); ++i) img[i] = static_cast<uint8_t>(i / 64);
  Bytes img2 = img;
  img2[100] = 99;
  Bytes zero_palette(768, 0);

  ZLTOFLIC* o = ZLTOFlicCreate(path.c_str(), 64, 48, 50);
  ASSERT_NE(o, nullptr);
  ZLTOFlicPutNext(o, img.data(), pal.data());        // 0: whole palette, BYTE_RUN
  ZLTOFlicPutNext(o, img.data(), nullptr);           // 1: nothing changed
  ZLTOFlicPutNext(o, img.data(), pal.data());        // 2: the same palette again
  ZLTOFlicPutNext(o, img.data(), pal10.data());      // 3: entry 10 only
  ZLTOFlicPutNext(o, img2.data(), pal_ends.data());  // 4: entries 0 and 255, a DELTA_FLC
  ZLTOFlicClose(o);
  Flic f = parse_file(path);
  ASSERT_EQ(f.frames.size(), 6u);
  EXPECT_EQ(chunk_types(f.frames[0]), (std::vector<uint16_t>{4, 15}));
  Bytes whole{1, 0, 0, 0};
  whole.insert(whole.end(), pal.begin(), pal.end());
  EXPECT_EQ(f.frames[0].chunks[0].data, whole);
  EXPECT_TRUE(f.frames[1].chunks.empty());
  EXPECT_TRUE(f.frames[2].chunks.empty());
  ASSERT_EQ(chunk_types(f.frames[3]), (std::vector<uint16_t>{4}));
  EXPECT_EQ(f.frames[3].chunks[0].data, (Bytes{1, 0, 10, 1, pal10[30], pal10[31], pal10[32]}));  // a 13-byte chunk
  ASSERT_EQ(chunk_types(f.frames[4]), (std::vector<uint16_t>{4, 7}));
  EXPECT_EQ(f.frames[4].chunks[0].data, (Bytes{2, 0, 0, 1, pal_ends[0], pal_ends[1], pal_ends[2], 254, 1,
                                               pal_ends[765], pal_ends[766], pal_ends[767]}));
  // The ring frame goes back to frame 0's picture and palette.
  EXPECT_EQ(chunk_types(f.frames[5]), (std::vector<uint16_t>{4, 7}));
  // Bare frames are 16 bytes.
  Bytes file = testkit::read_file(path);
  uint32_t at = 128 + (file[128] | file[129] << 8 | file[130] << 16);
  EXPECT_EQ(file[at], 16);
  EXPECT_EQ(file[at + 6], 0);

  // A first frame with an all-zero palette or none carries no palette chunk; noise is stored whole.
  std::mt19937 rng(3);
  for (auto* p : {zero_palette.data(), static_cast<uint8_t*>(nullptr)}) {
    for (uint8_t& v : img) v = static_cast<uint8_t>(rng());
    o = ZLTOFlicCreate(path.c_str(), 64, 48, 50);
    ZLTOFlicPutNext(o, img.data(), p);
    ZLTOFlicClose(o);
    f = parse_file(path);
    EXPECT_EQ(chunk_types(f.frames[0]), (std::vector<uint16_t>{16}));
    EXPECT_EQ(f.frames[0].chunks[0].data, img);
  }
}

TEST(ZLTOFlicPutNext, LineDeltaKindBySize) {
  testkit::ScratchDir dir;
  const std::string path = dir.path("x.flc");
  const struct {
    uint32_t width, height;
    uint16_t delta;
  } cases[] = {{320, 200, 12}, {640, 480, 7}, {320, 202, 7}, {322, 200, 7}};
  for (const auto& c : cases) {
    Movie m = animation(c.width, c.height, 3, 7);
    write_movie(path, m);
    Flic f = parse_file(path);
    ASSERT_EQ(f.frames.size(), 4u);
    EXPECT_EQ(f.frames[1].chunks.back().type, c.delta) << c.width << "x" << c.height;
  }
}

TEST(ZLTOFlic, RoundTripsThroughOurReader) {
  const std::pair<uint32_t, uint32_t> sizes[] = {{4, 2}, {6, 3}, {2, 1}, {320, 200}, {322, 7}, {64, 48}, {640, 480}};
  testkit::ScratchDir dir;
  for (const auto& [w, h] : sizes) {
    SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
    Movie m = animation(w, h, w * h > 100000 ? 4 : 12, w + h);
    const std::string path = dir.path("x.flc");
    ASSERT_GT(write_movie(path, m), 128u);
    expect_round_trip(path, m);
  }
}

TEST(ZLTOFlic, RoundTripsThroughPillow) {
  const std::string missing = flictest::pillow_missing();
  if (!missing.empty()) GTEST_SKIP() << missing;
  const std::pair<uint32_t, uint32_t> sizes[] = {{4, 2}, {320, 200}, {66, 40}};
  testkit::ScratchDir dir;
  for (const auto& [w, h] : sizes) {
    SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
    Movie m = animation(w, h, 10, w * 3 + h);
    const std::string path = dir.path("x.flc");
    ASSERT_GT(write_movie(path, m), 128u);
    Decoded p;
    ASSERT_TRUE(flictest::pillow_read(path, w, h, &p));
    ASSERT_EQ(p.images.size(), m.images.size());
    for (size_t i = 0; i < m.images.size(); ++i) ASSERT_EQ(p.images[i], m.images[i]) << "frame " << i;
    EXPECT_EQ(p.palettes[0], effective_palettes(m)[0]);
  }
}

// Each encoder stops exactly when its data would reach the limit: one byte more room and it succeeds.
TEST(FlicEncoders, GiveUpExactlyAtTheLimit) {
  std::mt19937 rng(11);
  for (int round = 0; round < 40; ++round) {
    uint32_t w = 2 * (1 + rng() % 40), h = 1 + rng() % 9;
    Bytes prev(w * h), img(w * h);
    for (uint8_t& v : prev) v = static_cast<uint8_t>(rng() % 3);
    img = prev;
    for (uint32_t i = 0, n = 1 + rng() % (w * h); i < n; ++i) img[rng() % img.size()] = static_cast<uint8_t>(rng() % 4);
    img[rng() % img.size()] ^= 0x80;  // at least one change
    Bytes out(w * h * 4 + 64);
    struct Enc {
      const char* name;
      std::function<uint32_t(uint32_t)> run;
    };
    const Enc encoders[] = {
        {"BYTE_RUN", [&](uint32_t limit) { return flic_encode_brun(img.data(), w, h, out.data(), limit); }},
        {"DELTA_FLI", [&](uint32_t limit) { return flic_encode_lc(img.data(), prev.data(), w, h, out.data(), limit); }},
        {"DELTA_FLC", [&](uint32_t limit) { return flic_encode_ss2(img.data(), prev.data(), w, h, out.data(), limit); }},
    };
    for (const Enc& e : encoders) {
      uint32_t size = e.run(static_cast<uint32_t>(out.size()));
      ASSERT_GT(size, 0u) << e.name;
      EXPECT_EQ(e.run(size), 0u) << e.name << " " << w << "x" << h;
      EXPECT_EQ(e.run(size + 1), size) << e.name << " " << w << "x" << h;
    }
  }
}

// Through the writer: BYTE_RUN data of exactly width x height bytes gives way to FLI_COPY, one byte less
// is kept; a line delta that does not fit gives way to BYTE_RUN.
TEST(FlicEncoders, WriterFallsBackAtWidthTimesHeight) {
  testkit::ScratchDir dir;
  const std::string path = dir.path("x.flc");
  auto rows = [](const char* row, int n) {
    Bytes b;
    for (int i = 0; i < n; ++i) b.insert(b.end(), row, row + std::strlen(row));
    return b;
  };
  struct Case {
    const char* what;
    uint32_t width, height;
    Bytes first, second;
    uint16_t first_type, second_type;
  };
  const Case cases[] = {
      {"BYTE_RUN of 16 bytes for 8x2 is stored whole", 8, 2, rows("AAABBBCD", 2), rows("AAABBBCD", 2), 16, 0},
      {"BYTE_RUN of 14 bytes for 8x2 is kept", 8, 2, rows("AAABBBCC", 2), rows("AAABBBCC", 2), 15, 0},
      {"DELTA_FLC of 38 bytes for 16x2 gives way to BYTE_RUN of 16", 16, 2, rows("ZZZZZZZZZZZZZZZZ", 2),
       rows("CAAAAAAAABBBBBBB", 2), 15, 15},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Movie m;
    m.width = c.width;
    m.height = c.height;
    m.images = {c.first, c.second};
    m.palettes = {Bytes(), Bytes()};
    write_movie(path, m);
    Flic f = parse_file(path);
    ASSERT_EQ(f.frames.size(), 3u);
    EXPECT_EQ(chunk_types(f.frames[0]), std::vector<uint16_t>{c.first_type});
    EXPECT_EQ(chunk_types(f.frames[1]), c.second_type ? std::vector<uint16_t>{c.second_type} : std::vector<uint16_t>{});
    expect_round_trip(path, m);
  }
}

// Runs of 127 and 128, skips of 255 and 256 bytes (DELTA_FLI) and of 127 and 128 words (DELTA_FLC), and
// literals of 127 and 128, each written and read back.
TEST(ZLTOFlic, RunsAndSkipsAtTheirLimits) {
  testkit::ScratchDir dir;
  const std::string path = dir.path("x.flc");
  for (uint32_t width : {320u, 600u}) {
    SCOPED_TRACE(width);
    const uint32_t height = width == 320 ? 200 : 6;
    Movie m;
    m.width = width;
    m.height = height;
    Bytes base(width * height, 1);
    Bytes first = base;
    // Row 0: a run of 127 then one of 128; row 1: a literal of 127 then one of 128.
    for (uint32_t x = 0; x < 255; ++x) first[x] = x < 127 ? 5 : 6;
    for (uint32_t x = 0; x < 255; ++x) first[width + x] = static_cast<uint8_t>(x & 1 ? x : 255 - x);
    Bytes next = first;
    // Changes separated by unchanged gaps of 255 and 256 bytes (rows 2, 3) and of 254 and 256 bytes = 127
    // and 128 words (rows 4, 5); runs of 127 and 128 changed bytes (row 1).
    auto change = [&](uint32_t row, uint32_t x) { next[row * width + x] ^= 0x40; };
    change(2, 0), change(2, 256), change(3, 0), change(3, 257);
    change(4, 1), change(4, 256), change(5, 1), change(5, 258);
    for (uint32_t x = 0; x < 255; ++x) next[width + x] = x < 127 ? 9 : 10;
    m.images = {first, next, first};
    m.palettes = {Bytes(), Bytes(), Bytes()};
    ASSERT_GT(write_movie(path, m), 128u);
    Flic f = parse_file(path);
    ASSERT_EQ(f.frames.size(), 4u);
    EXPECT_EQ(chunk_types(f.frames[1]), std::vector<uint16_t>{static_cast<uint16_t>(width == 320 ? 12 : 7)});
    expect_round_trip(path, m);
    if (flictest::pillow_missing().empty()) {
      Decoded p;
      ASSERT_TRUE(flictest::pillow_read(path, width, height, &p));
      EXPECT_EQ(p.images, m.images);
    }
  }
}

// A write error, even one found only when the last buffer is written at close, is reported.
TEST(ZLTOFlicClose, ReportsWriteErrors) {
  testkit::ScratchDir dir;
  const std::string path = dir.path("x.flc");
  Movie m = animation(8, 4, 3, 5);
  ZLTOFLIC* o = ZLTOFlicCreate(path.c_str(), 8, 4, 50);
  ASSERT_NE(o, nullptr);
  // The same file through a read-only handle: every OS write fails.
  ZLTFileClose(o->file);
  o->file = ZLTFileOpen(64000, path.c_str(), ZLTFILE_READ);
  ASSERT_NE(o->file, nullptr);
  for (size_t i = 0; i < m.images.size(); ++i) EXPECT_EQ(ZLTOFlicPutNext(o, m.images[i].data(), nullptr), 1);
  EXPECT_EQ(ZLTOFlicClose(o), 0u);
}

TEST(ZLTOFlicPutNext, RefusesFramesBeyondTheHeadersCount) {
  testkit::ScratchDir dir;
  const std::string path = dir.path("x.flc");
  ZLTOFLIC* o = ZLTOFlicCreate(path.c_str(), 2, 1, 50);
  ASSERT_NE(o, nullptr);
  const uint8_t image[2] = {1, 2};
  for (uint32_t i = 0; i < ZLTOFLIC_MAX_FRAMES; ++i) ASSERT_EQ(ZLTOFlicPutNext(o, image, nullptr), 1) << i;
  EXPECT_EQ(ZLTOFlicPutNext(o, image, nullptr), 0);
  EXPECT_EQ(o->error, 0u);
  EXPECT_GT(ZLTOFlicClose(o), 0u);
  ZLTFLIC* r = ZLTFlicOpen(path.c_str());
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->frame_count, 65535u);
  ZLTFlicClose(r);
}
