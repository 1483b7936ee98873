// Helpers of the media tests.
#include "media/support/media_testkit.h"

#include <cstdlib>
#include <cstring>

#include "media/deliver/frame.h"
#include "support/testkit.h"
#include "zarn/zarn.h"

namespace mediakit {

namespace {
// Every message that record_message receives, in arrival order, kept until Messages::clear; all
// tests in the process share it.
std::vector<Message> g_messages;
// The number of messages left before the callback answers 1, where 0 means never. After
// stop_at(2), the first message gets 0 and the second gets 1, and the count then stays at 0, so
// later messages get 0 again.
int g_stop_countdown = 0;
}  // namespace

// The OpenArgs fields are passed in order; the callback flag picks record_message or no callback
// at all.
GFILE* open(const std::string& name, const OpenArgs& a) {
  return GFileOpen(name.c_str(), a.flags, a.timing_num, a.timing_den, a.out_num, a.out_den, a.width, a.height, a.x,
                   a.y, a.canvas_w, a.canvas_h, a.start, a.end, a.interval, a.first, a.entries, a.shift,
                   a.system_colours, a.dither, a.palette_file, a.status, a.callback ? record_message : nullptr);
}

// Any nonzero result of GFileGet becomes true.
bool get(GFILE* g) { return GFileGet(g, 0, 0, 0, 100, 1.0f, 0) != 0; }

std::vector<Message>& Messages::all() { return g_messages; }
// Clearing also drops any pending stop_at, so a countdown left by an earlier test cannot stop a
// later one.
void Messages::clear() {
  g_messages.clear();
  g_stop_countdown = 0;
}
void Messages::stop_at(int n) { g_stop_countdown = n; }
// The texts are copied in arrival order, and duplicates are kept.
std::vector<std::string> Messages::of_kind(int32_t kind) {
  std::vector<std::string> out;
  for (const Message& m : g_messages) {
    if (m.kind == kind) out.push_back(m.text);
  }
  return out;
}

uint8_t VEXIL_API record_message(const char* text, int32_t kind) {
  g_messages.push_back({text, kind});
  // The && stops a countdown of 0 from being decremented, so 0 keeps meaning "never".
  if (g_stop_countdown > 0 && --g_stop_countdown == 0) return 1;
  return 0;
}

// The file is "RAWB", then four u32 values (frame count, width, height, rate code), then records.
// A nonzero stated_frames replaces the real count, so a test can write a header that disagrees
// with its records.
std::vector<uint8_t> rawb_bytes(uint32_t width, uint32_t height, int32_t rate_code, const std::vector<RawFrame>& frames,
                                uint32_t stated_frames) {
  std::vector<uint8_t> out = {'R', 'A', 'W', 'B'};
  testkit::put_u32(&out, stated_frames ? stated_frames : static_cast<uint32_t>(frames.size()));
  testkit::put_u32(&out, width);
  testkit::put_u32(&out, height);
  testkit::put_u32(&out, static_cast<uint32_t>(rate_code));
  for (const RawFrame& f : frames) {
    // A frame's palette record (tag 0 plus its palette bytes) comes before that frame's pixel
    // record.
    if (!f.palette.empty()) {
      testkit::put_u32(&out, 0);
      out.insert(out.end(), f.palette.begin(), f.palette.end());
    }
    // Empty pixels give a bare tag 2 with no payload; otherwise tag 1 is followed by the pixels as
    // given.
    if (f.pixels.empty()) {
      testkit::put_u32(&out, 2);
    } else {
      testkit::put_u32(&out, 1);
      out.insert(out.end(), f.pixels.begin(), f.pixels.end());
    }
  }
  return out;
}

// Entry i is (i, i, i): bytes 3 to 5 are all 1, and the last entry is 255.
std::vector<uint8_t> grey_palette() {
  std::vector<uint8_t> p(768);
  for (int i = 0; i < 768; ++i) p[i] = static_cast<uint8_t>(i / 3);
  return p;
}

std::vector<RawFrame> numbered_frames(uint32_t width, uint32_t height, uint32_t count, uint8_t base) {
  std::vector<RawFrame> frames(count);
  for (uint32_t i = 0; i < count; ++i) {
    // The uint8_t cast wraps the value: with base 250, frame 10 is filled with 4.
    frames[i].pixels.assign(static_cast<size_t>(width) * height, static_cast<uint8_t>(base + i));
    // Only the first frame carries a palette, so the frames after it use that same palette.
    if (i == 0) frames[i].palette = grey_palette();
  }
  return frames;
}

uint32_t pixel32(const GFILE* g, int32_t x, int32_t y) {
  uint32_t v;
  // output_pitch counts bytes and each pixel takes 4 of them; memcpy reads the value whatever its
  // alignment, in host byte order.
  std::memcpy(&v, g->output + static_cast<size_t>(y) * g->output_pitch + 4 * static_cast<size_t>(x), 4);
  return v;
}

// The 8-bit canvas has one byte per pixel.
uint8_t pixel8(const GFILE* g, int32_t x, int32_t y) { return g->output[static_cast<size_t>(y) * g->output_pitch + x]; }

int mismatches(const GFILE* g, const std::vector<uint8_t>& want, int32_t width, int32_t height, int channels,
               int tolerance, int* worst) {
  int wrong = 0;
  *worst = 0;
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      const uint32_t v = pixel32(g, x, y);
      // The order R, G, B, A here matches the order of want, so with channels at 3 alpha is never
      // compared.
      const int got[4] = {static_cast<int>(v >> 16 & 255), static_cast<int>(v >> 8 & 255), static_cast<int>(v & 255),
                          static_cast<int>(v >> 24)};
      for (int ch = 0; ch < channels; ++ch) {
        // For width 2 and 4 channels, pixel (1, 1) starts at index (1*2 + 1)*4 = 12 in want.
        const int d = std::abs(got[ch] - want[(static_cast<size_t>(y) * width + x) * channels + ch]);
        if (d > *worst) *worst = d;
        // Each channel counts on its own, so one pixel can add up to channels mismatches.
        wrong += d > tolerance;
      }
    }
  }
  return wrong;
}

// ---- The fake Zarn decoder ----

int FakeZarn::crash_at_frame = -1;
// Each FakeZarn constructor sets these counters back to zero.
uint32_t FakeZarn::opens, FakeZarn::decodes, FakeZarn::copies, FakeZarn::full_copies, FakeZarn::first_frames;

namespace {

// State of one open fake movie: the index of the frame that copy will fill.
struct FakeMovie {
  uint32_t frame;
};

// Shared by every open fake movie and set by the FakeZarn constructor.
int32_t g_width, g_height;
uint32_t g_frames, g_tracks;
bool g_alpha;

void* fake_open(const char* name) {
  const std::string n = name;
  // Only names that contain "fake" and end in ".zrn", such as "a_fake.zrn", are accepted, and the
  // file must also read back non-empty.
  if (n.find("fake") == std::string::npos || n.size() < 4 || n.substr(n.size() - 4) != ".zrn") return nullptr;
  if (!testkit::read_file(n).size()) return nullptr;
  ++FakeZarn::opens;
  return new FakeMovie{0};
}
// Opening from a platform handle always fails.
void* fake_open_handle(PlatFile) { return nullptr; }
void fake_info(void*, ZarnInfo* info) {
  info->width = g_width;
  info->height = g_height;
  info->rate_num = 25;
  info->rate_den = 1;
  info->frame_count = g_frames;
  info->track_count = g_tracks;
  // Track ids are numbered 100, 101, and so on.
  for (uint32_t k = 0; k < g_tracks; ++k) info->track_ids[k] = 100 + k;
  info->has_alpha = g_alpha;
}
// Decoding only counts; the picture itself comes from fake_copy.
bool fake_decode(void*) {
  ++FakeZarn::decodes;
  return true;
}
bool fake_copy(void* m, uint8_t* dest, int32_t pitch, int32_t height, bool full) {
  const uint32_t frame = static_cast<FakeMovie*>(m)->frame;
  ++FakeZarn::copies;
  if (full) ++FakeZarn::full_copies;
  if (static_cast<int>(frame) == FakeZarn::crash_at_frame) {
    volatile uint32_t* nowhere = nullptr;
    *nowhere = frame;
  }
  // Alpha sets the top byte to 0x80, so frame 3 of a movie with alpha is 0x80000003.
  const uint32_t v = (g_alpha ? 0x80000000u : 0u) | frame;
  // Rows stop at the smaller of the requested height and the movie height, and every row gets
  // g_width pixels of 4 bytes each.
  for (int32_t y = 0; y < height && y < g_height; ++y) {
    for (int32_t x = 0; x < g_width; ++x) std::memcpy(dest + static_cast<size_t>(y) * pitch + 4 * x, &v, 4);
  }
  return true;
}
void fake_advance(void* m) {
  FakeMovie* f = static_cast<FakeMovie*>(m);
  // The frame index wraps to 0 after the last frame: with 3 frames it runs 0, 1, 2, 0.
  if (++f->frame >= g_frames) f->frame = 0;
}
// Rewinds are counted apart from advances.
void fake_first(void* m) {
  static_cast<FakeMovie*>(m)->frame = 0;
  ++FakeZarn::first_frames;
}
void fake_close(void* m) { delete static_cast<FakeMovie*>(m); }

const ZarnBackend kFake = {fake_open, fake_open_handle, fake_info, fake_decode, fake_copy, fake_advance,
                           fake_first, nullptr,          nullptr,   fake_close};

}  // namespace

// Because the state is global, only one FakeZarn should exist at a time. Everything is reset
// before the backend is installed.
FakeZarn::FakeZarn(int32_t width, int32_t height, uint32_t frames, bool alpha, uint32_t tracks) {
  g_width = width;
  g_height = height;
  g_frames = frames;
  g_alpha = alpha;
  g_tracks = tracks;
  crash_at_frame = -1;
  opens = decodes = copies = full_copies = first_frames = 0;
  ZarnSetBackend(&kFake);
}

FakeZarn::~FakeZarn() { ZarnSetBackend(nullptr); }

}  // namespace mediakit
