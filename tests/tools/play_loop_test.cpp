// vexil play's command line and its playback loop on a fake output (no display): keys, looping, several
// files, the sound-only bar, the summary, and damaged movies (cut short, flipped bytes, a file that
// shrinks while it plays), with the pulling sound driver on a fake device that the loop's key polls
// drive, so that sound placement and sound timing run too.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <deque>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "display/sound_pull.h"
#include "runtime/sound_driver.h"
#include "support/testkit.h"
#include "tools/vexil/encode_movie.h"
#include "tools/vexil/play_loop.h"
#include "tools/vexil/play_options.h"
#include "tools/vexil/synth.h"
#include "tools/vexil/wav.h"

namespace {

// Each pointer points into the buffer of a string in args, so args must stay alive and unresized
// while the result is used. The parser gets writable argv entries, as main would give it.
std::vector<char*> argv_of(std::vector<std::string>& args) {
  std::vector<char*> v;
  for (std::string& a : args) v.push_back(&a[0]);
  return v;
}

// A key handed out once `presents` frames were shown and `after` more polls have passed.
struct ScriptedKey {
  int presents;
  int after;
  uint8_t code;
};

// Stands in for the screen. It counts every call, keeps a byte-per-pixel buffer, checks that each
// copied rectangle lies inside it, and gives out scripted keys only when the loop polls. The
// on_open and on_poll hooks let a test act at those moments.
class FakeOutput : public PlayOutput {
 public:
  bool open(int32_t w, int32_t h, PlayPicture* picture, std::string* error) override {
    ++opens;
    if (refuse) {
      *error = "refused";
      return false;
    }
    // The buffer only grows. A smaller open reuses the larger buffer after clearing it, and the
    // picture is described with the stored width and height, not w and h. For example, opening
    // 32x16 and then 16x8 still gives a 32x16 picture.
    if (w > width || h > height) {
      width = w;
      height = h;
      memory.assign(static_cast<size_t>(w) * h, 0);
    } else {
      std::fill(memory.begin(), memory.end(), 0);
    }
    *picture = PlayPicture{memory.data(), width, width, height};
    // This runs after the picture is set up, so a hook can change the movie file once the loop has
    // opened its output.
    if (on_open) on_open();
    return true;
  }
  void set_palette(const uint8_t* rgb) override {
    ++palettes;
    std::memcpy(palette, rgb, 768);
  }
  void copy(int32_t x, int32_t y, int32_t w, int32_t h) override {
    ++copies;
    EXPECT_GE(x, 0);
    EXPECT_GE(y, 0);
    EXPECT_LE(x + w, width);
    EXPECT_LE(y + h, height);
  }
  void present() override { ++presents; }
  void set_title(const std::string& title) override {
    // If the title has no space, rfind gives npos, npos + 1 wraps to 0, and the whole title is
    // kept.
    if (title != PLAY_TITLE) titles.push_back(title.substr(title.rfind(' ') + 1));
  }
  bool next_key(uint8_t* code) override {
    ++polls;
    if (on_poll) on_poll();
    // Only the front key is looked at, so keys come out in list order. The key waits until enough
    // frames are presented, then spends its after count one poll at a time. For {3, 30, SPACE}:
    // polls return false until the third present, then return false 30 more times, and the 31st
    // returns SPACE.
    if (keys.empty() || presents < keys.front().presents) return false;
    if (keys.front().after > 0) {
      --keys.front().after;
      return false;
    }
    *code = keys.front().code;
    keys.pop_front();
    return true;
  }
  uint32_t screen_colours() const override { return 256; }
  std::string description() const override { return "fake screen"; }

  bool refuse = false;
  int32_t width = 0, height = 0;
  std::vector<uint8_t> memory;
  uint8_t palette[768] = {};
  int opens = 0, palettes = 0, copies = 0, presents = 0, polls = 0;
  std::vector<std::string> titles;  // the frame numbers shown, from --show-frame's titles
  std::deque<ScriptedKey> keys;
  std::function<void()> on_open, on_poll;
};

// Writes a movie of `frames` frames of w x h at fps (0: no timing), with a second of 8 kHz mono
// sound when sound is set.
std::string make_movie(const testkit::ScratchDir& dir, const std::string& name, SynthKind kind, uint32_t w,
                       uint32_t h, uint32_t frames, uint32_t fps, bool sound) {
  // Both the raw frames and the encoded movie are named after name in the scratch directory, so a
  // second call with the same name overwrites both.
  const std::string raw = dir.path(name + ".rawb"), vxl = dir.path(name + ".vxl");
  // fps becomes the period 100000 / fps: 25 fps gives 4000 and 50 fps gives 2000. An fps of 0
  // passes through as 0.
  EXPECT_TRUE(synth_write_rawb(raw, kind, w, h, frames, fps ? static_cast<int32_t>(100000 / fps) : 0, 5));
  EncodeOptions options;
  if (sound) {
    WavSound s;
    s.rate = 8000;
    s.channels = 1;
    s.bits = 8;
    // This is a sawtooth with a period of 40 samples. (128 + i % 40) - 20 runs from 108 to 147, so
    // the unsigned arithmetic never wraps.
    for (uint32_t i = 0; i < 8000; ++i) s.pcm.push_back(static_cast<uint8_t>(128 + (i % 40) - 20));
    options.sound.push_back(dir.path(name + ".wav"));
    std::string error;
    EXPECT_TRUE(WavWrite(options.sound.back(), s, &error)) << error;
  }
  std::string error;
  // Failures only record an EXPECT, so the path is returned even when encoding failed, and the
  // caller's checks fail later.
  EXPECT_TRUE(EncodeMovie(raw, vxl, options, nullptr, &error)) << error;
  return vxl;
}

// Runs the loop; messages and the summary are collected as text.
struct PlayRun {
  int status = -1;
  std::string messages, summary;
};
// Both streams are temporary files that play_run writes to. After it returns, each is rewound,
// read back in 4096-byte pieces into its string, and closed.
PlayRun play(const PlayOptions& options, FakeOutput* out) {
  PlayRun r;
  FILE* m = std::tmpfile();
  FILE* s = std::tmpfile();
  r.status = play_run(options, out, m, s);
  for (auto [file, text] : {std::make_pair(m, &r.messages), std::make_pair(s, &r.summary)}) {
    std::rewind(file);
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) text->append(buffer, n);
    std::fclose(file);
  }
  return r;
}

// Frame captions are always on, and they are what fills FakeOutput's titles. fast sets rate 0 with
// the override flag, the same values the command-line table expects from --fast.
PlayOptions options_for(const std::vector<std::string>& files, bool fast = true) {
  PlayOptions o;
  o.files = files;
  o.frame_caption = true;
  if (fast) {
    o.frame_rate = 0;
    o.open_flags |= VEXIL_OVERRIDE_RATE;
  }
  return o;
}

std::vector<std::string> numbers(std::initializer_list<int> list) {
  std::vector<std::string> v;
  for (int n : list) v.push_back(std::to_string(n));
  return v;
}

}  // namespace

TEST(PlayOptions, ReadTheCommandLine) {
  // Fields after ok only matter for rows that parse. In those rows, rate -1 means no rate
  // override, and loops -1 is what --loop 0 parses to.
  struct Case {
    std::vector<std::string> args;
    bool ok;
    PlayScale scale = PLAY_SCALE_1X;
    uint32_t tracks = 0;
    int32_t rate = 0, loops = 0;
  } cases[] = {
      {{"play", "a.vxl"}, true, PLAY_SCALE_1X, VEXIL_ALL_TRACKS, -1, 1},
      {{"play", "a.vxl", "--scale", "2"}, true, PLAY_SCALE_2X, VEXIL_ALL_TRACKS, -1, 1},
      {{"play", "a.vxl", "--smooth"}, true, PLAY_SCALE_2X_SMOOTH, VEXIL_ALL_TRACKS, -1, 1},
      {{"play", "a.vxl", "--interlace", "--scale", "2"}, true, PLAY_SCALE_2X_INTERLACE, VEXIL_ALL_TRACKS, -1, 1},
      {{"play", "a.vxl", "--tracks", "0,2"}, true, PLAY_SCALE_1X, VEXIL_TRACK0 * 5, -1, 1},
      {{"play", "a.vxl", "--mute", "--loop", "0"}, true, PLAY_SCALE_1X, 0, -1, -1},
      {{"play", "a.vxl", "--rate", "12", "--loop", "3"}, true, PLAY_SCALE_1X, VEXIL_ALL_TRACKS, 12, 3},
      {{"play", "a.vxl", "--fast"}, true, PLAY_SCALE_1X, VEXIL_ALL_TRACKS, 0, 1},
      {{"play"}, false},
      {{"play", "a.vxl", "--smooth", "--interlace"}, false},
      {{"play", "a.vxl", "--smooth", "--scale", "1"}, false},
      {{"play", "a.vxl", "--scale", "3"}, false},
      {{"play", "a.vxl", "--tracks", "7"}, false},
      {{"play", "a.vxl", "--tracks", "0,"}, false},
      {{"play", "a.vxl", "--tracks", "1", "--mute"}, false},
      {{"play", "a.vxl", "--rate", "0"}, false},
      {{"play", "a.vxl", "--rate", "5", "--fast"}, false},
      {{"play", "a.vxl", "--loop", "-1"}, false},
      {{"play", "a.vxl", "--position", "10"}, false},
      {{"play", "a.vxl", "--loop"}, false},
      {{"play", "a.vxl", "--wobble"}, false},
  };
  for (Case& c : cases) {
    // The row is copied because argv_of points into it and the parser may write through argv,
    // while c.args stays intact for the message line.
    std::vector<std::string> args = c.args;
    std::vector<char*> argv = argv_of(args);
    PlayOptions o;
    bool help = false;
    std::string error;
    const bool ok = play_parse_args(static_cast<int>(argv.size()), argv.data(), &o, &help, &error);
    std::string line;
    for (const std::string& a : c.args) line += a + " ";
    // This is an ASSERT so that a mismatch stops before fields of a failed parse are read. The
    // message shows the whole command line plus the parser's error.
    ASSERT_EQ(ok, c.ok) << line << error;
    if (!ok) {
      EXPECT_FALSE(error.empty()) << line;
      continue;
    }
    EXPECT_EQ(o.scale, c.scale) << line;
    // Only the track bits of open_flags are compared: --mute clears them all, and --tracks sets
    // only the listed ones.
    EXPECT_EQ(o.open_flags & VEXIL_ALL_TRACKS, c.tracks) << line;
    EXPECT_EQ(o.frame_rate, c.rate) << line;
    // The override flag must be set exactly when the row's rate is not -1, whether it comes from
    // --rate or --fast.
    EXPECT_EQ((o.open_flags & VEXIL_OVERRIDE_RATE) != 0, c.rate != -1) << line;
    EXPECT_EQ(o.loop_count, c.loops) << line;
  }
}

TEST(PlayLoop, SpacePausesEnterStepsAndEscQuits) {
  testkit::ScratchDir dir;
  const std::string movie = make_movie(dir, "m", SYNTH_ANIMATION, 32, 16, 10, 25, false);
  FakeOutput out;
  // Pause on frame 3; while paused, 30 polls show nothing new; Enter shows frame 4 only; Esc quits.
  out.keys = {{3, 0, PLAY_KEY_SPACE}, {3, 30, PLAY_KEY_ENTER}, {4, 30, PLAY_KEY_ESCAPE}};
  PlayOptions o = options_for({movie});
  // With endless looping, only the scripted Esc can end the run. A status of 0 with no messages
  // shows that quitting by key is not an error.
  o.loop_count = -1;
  const PlayRun r = play(o, &out);
  EXPECT_EQ(r.status, 0);
  // Frames 1 to 3 play, the 30 paused polls add nothing, and Enter adds exactly frame 4 before
  // Esc.
  EXPECT_EQ(out.titles, numbers({1, 2, 3, 4}));
  EXPECT_EQ(r.messages, "");
}

TEST(PlayLoop, LoopsRepeatOneFileOrTheWholeList) {
  testkit::ScratchDir dir;
  const std::string a = make_movie(dir, "a", SYNTH_ANIMATION, 32, 16, 3, 25, false);
  const std::string b = make_movie(dir, "b", SYNTH_NOISE, 16, 8, 2, 25, false);
  {
    FakeOutput out;
    PlayOptions o = options_for({a});
    o.loop_count = 3;
    EXPECT_EQ(play(o, &out).status, 0);
    EXPECT_EQ(out.titles, numbers({1, 2, 3, 1, 2, 3, 1, 2, 3}));
    // Looping one file three times reuses the output: it is opened once.
    EXPECT_EQ(out.opens, 1);
  }
  {
    FakeOutput out;
    PlayOptions o = options_for({a, b});
    o.loop_count = 2;
    EXPECT_EQ(play(o, &out).status, 0);
    EXPECT_EQ(out.titles, numbers({1, 2, 3, 1, 2, 1, 2, 3, 1, 2}));
    // With two files looped twice, the output is opened once per file per pass, 2 x 2 = 4 times,
    // because the sizes differ.
    EXPECT_EQ(out.opens, 4);
  }
  {
    // '.' leaves a file for the next one; the list goes on.
    FakeOutput out;
    out.keys = {{1, 0, PLAY_KEY_FULL_STOP}};
    EXPECT_EQ(play(options_for({a, b}), &out).status, 0);
    // The key arrives after a's first present, so only a's frame 1 is seen, then b plays in full.
    EXPECT_EQ(out.titles, numbers({1, 1, 2}));
  }
}

TEST(PlayLoop, TimedFramesFollowTheFrameRate) {
  testkit::ScratchDir dir;
  const std::string movie = make_movie(dir, "t", SYNTH_ANIMATION, 32, 16, 6, 50, false);
  FakeOutput out;
  // fast is false here, so the movie's own 50 fps timing is kept and reported in the summary.
  PlayOptions o = options_for({movie}, false);
  o.summary = true;
  const PlayRun r = play(o, &out);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(out.presents, 6);
  EXPECT_NE(r.summary.find("Frame rate: 50.0\n"), std::string::npos) << r.summary;
  EXPECT_NE(r.summary.find("Total frames played: 6\n"), std::string::npos) << r.summary;
  EXPECT_NE(r.summary.find("Display blitter: fake screen\n"), std::string::npos) << r.summary;
  EXPECT_NE(r.summary.find("percentage spent presenting: "), std::string::npos) << r.summary;
  // The summary is written as whole lines with no carriage returns, and it begins with a space.
  EXPECT_EQ(r.summary.find('\r'), std::string::npos);
  EXPECT_EQ(r.summary[0], ' ');
}

TEST(PlayLoop, SoundOnlyShowsAProgressBar) {
  testkit::ScratchDir dir;
  const std::string movie = make_movie(dir, "s", SYNTH_ANIMATION, 32, 16, 8, 25, false);
  FakeOutput out;
  PlayOptions o = options_for({movie});
  o.sound_only = true;
  EXPECT_EQ(play(o, &out).status, 0);
  // In sound-only mode the output is a 160 x 1 bar, whatever the movie's 32 x 16 size.
  ASSERT_EQ(out.width, 160);
  ASSERT_EQ(out.height, 1);
  // After the last of 8 frames: 7 x 160 / 8 + 1 = 141 pixels of colour 9.
  EXPECT_EQ(std::count(out.memory.begin(), out.memory.end(), 9), 141);
  EXPECT_EQ(out.palette[27], 166);
}

TEST(PlayLoop, FilesThatCannotBeOpenedOrShownAreReported) {
  testkit::ScratchDir dir;
  const std::string a = make_movie(dir, "a", SYNTH_ANIMATION, 32, 16, 2, 25, false);
  {
    FakeOutput out;
    const PlayRun r = play(options_for({dir.path("missing.vxl"), a}), &out);
    // A file that cannot be opened sets status 1 but does not stop the list.
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.messages.find("vexil: " + dir.path("missing.vxl") + ": cannot open"), std::string::npos)
        << r.messages;
    EXPECT_EQ(out.titles, numbers({1, 2}));  // the next file plays all the same
  }
  {
    // A list none of whose files play ends even when it should loop without end.
    FakeOutput out;
    PlayOptions o = options_for({dir.path("missing.vxl"), dir.path("gone.vxl")});
    o.loop_count = -1;
    // This must return at all: with every file failing and loop_count -1, the run still ends with
    // status 1.
    EXPECT_EQ(play(o, &out).status, 1);
  }
  {
    FakeOutput out;
    out.refuse = true;
    const PlayRun r = play(options_for({a, a}), &out);
    EXPECT_EQ(r.status, 3);
    // The refusal ends the run with status 3 at the first file, so the second file never asks for
    // the output.
    EXPECT_EQ(out.opens, 1);
    EXPECT_NE(r.messages.find("refused"), std::string::npos);
  }
}

TEST(PlayLoop, AMovieThatShrinksWhilePlayingStopsWithAMessage) {
  testkit::ScratchDir dir;
  // Noise frames are large, so the movie is read while it plays, not all at the open.
  const std::string movie = make_movie(dir, "n", SYNTH_NOISE, 64, 48, 20, 25, false);
  const std::vector<uint8_t> bytes = testkit::read_file(movie);
  FakeOutput out;
  bool cut = false;
  // The movie is cut to half its bytes right after the loop opens the output. write_file's result
  // tells whether the system let the open file be cut.
  out.on_open = [&] {
    cut = testkit::write_file(movie, std::vector<uint8_t>(bytes.begin(), bytes.begin() + bytes.size() / 2));
    if (!cut) out.keys.push_back({1, 0, PLAY_KEY_ESCAPE});  // nothing to stop the endless loop otherwise
  };
  PlayOptions o = options_for({movie});
  o.loop_count = -1;
  const PlayRun r = play(o, &out);
  // The skip comes after the run, because without the cut the run only ends through the scripted
  // Esc.
  if (!cut) GTEST_SKIP() << "this system keeps a file open for reading from being cut";
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.messages.find(": the movie ends early"), std::string::npos) << r.messages;
  // Fewer than all 20 frames reach the screen before the cut is noticed.
  EXPECT_LT(out.presents, 20);
}

TEST(PlayLoop, ATruncatedMoviePlaysItsWholeFramesAndNamesTheCut) {
  testkit::ScratchDir dir;
  const std::string whole = make_movie(dir, "t", SYNTH_NOISE, 32, 16, 8, 25, false);
  const std::vector<uint8_t> bytes = testkit::read_file(whole);
  const std::string movie = dir.path("cut.vxl");
  // One byte short: the last frame is cut, the seven before it play.
  ASSERT_TRUE(testkit::write_file(movie, std::vector<uint8_t>(bytes.begin(), bytes.end() - 1)));
  FakeOutput out;
  const PlayRun r = play(options_for({movie}), &out);
  EXPECT_EQ(r.status, 1);
  // Seven whole frames are presented, and the eighth, one byte short, is reported instead of
  // shown.
  EXPECT_EQ(out.presents, 7);
  EXPECT_NE(r.messages.find("cut.vxl: truncated at frame 8 of 8; stopped at frame 8"), std::string::npos)
      << r.messages;
}

namespace {

// The pulling driver on a device that takes 256 bytes whenever the loop polls for keys, as if a device
// thread ran in between.
struct PolledDevice {
  // These are statics because SoundPullDevice takes plain functions with no per-device state. open
  // records the driver's fill callback and context and reports a 256-byte buffer.
  static void (*fill)(void*, uint8_t*, uint32_t);
  static void* context;
  static uintptr_t open(const VexilTrack*, void (*f)(void*, uint8_t*, uint32_t), void* c, uint32_t* buffer) {
    fill = f;
    context = c;
    *buffer = 256;
    // Handle 1 is nonzero; the other functions ignore the handle.
    return 1;
  }
  static void start(uintptr_t) {}
  // Clearing fill makes polls after close do nothing, so a later run never calls a closed driver.
  static void close(uintptr_t) { fill = nullptr; }
  static void lock(uintptr_t) {}
  static void unlock(uintptr_t) {}
  // This is not part of SoundPullDevice. Tests hook it to FakeOutput::on_poll, so the sound
  // advances 256 bytes per key poll.
  static void poll() {
    uint8_t out[256];
    if (fill) fill(context, out, sizeof out);
  }
};
void (*PolledDevice::fill)(void*, uint8_t*, uint32_t) = nullptr;
void* PolledDevice::context = nullptr;
const SoundPullDevice kPolled = {PolledDevice::open, PolledDevice::start, PolledDevice::close, PolledDevice::lock,
                                 PolledDevice::unlock};

}  // namespace

TEST(PlayLoop, DamagedMoviesPlayWhatTheyCanAndEnd) {
  testkit::ScratchDir dir;
  const std::string good = make_movie(dir, "d", SYNTH_ANIMATION, 32, 16, 12, 50, true);
  const std::vector<uint8_t> bytes = testkit::read_file(good);
  // The global driver is saved and emptied before the pull driver is installed on the polled
  // device, and restored at the end.
  const VexilSoundDriver saved = vexil_sound_driver;
  vexil_sound_driver = VexilSoundDriver{};
  sound_pull_set_device(&kPolled);
  ASSERT_EQ(sound_pull_install(), 1);

  std::vector<std::vector<uint8_t>> corpus;
  // The cuts keep the first 50 and 120 bytes, a third, a half, and all but the last byte. std::min
  // keeps a fixed cut from running past a shorter file.
  for (size_t cut : {size_t{50}, size_t{120}, bytes.size() / 3, bytes.size() / 2, bytes.size() - 1})
    corpus.emplace_back(bytes.begin(), bytes.begin() + std::min(cut, bytes.size()));
  // The fixed seed gives the same 40 damaged copies on every run.
  std::mt19937 rng(15);
  for (int i = 0; i < 40; ++i) {
    std::vector<uint8_t> d = bytes;
    // Each copy has exactly one bit flipped: a random byte, XORed with a random single-bit mask.
    d[rng() % d.size()] ^= static_cast<uint8_t>(1u << (rng() % 8));
    corpus.push_back(d);
  }
  const std::string path = dir.path("damaged.vxl");
  int index = 0;
  for (const std::vector<uint8_t>& d : corpus) {
    SCOPED_TRACE("damaged movie " + std::to_string(index++));
    ASSERT_TRUE(testkit::write_file(path, d));
    FakeOutput out;
    out.on_poll = PolledDevice::poll;
    const PlayRun r = play(options_for({path}), &out);
    EXPECT_TRUE(r.status == 0 || r.status == 1) << r.status;
    // A damaged movie may play to the end or stop with status 1, but a nonzero status must always
    // come with a message, and status 0 with none.
    EXPECT_EQ(r.status != 0, !r.messages.empty()) << r.messages;
  }
  // The undamaged movie with its sound timing the frames.
  {
    ASSERT_TRUE(testkit::write_file(path, bytes));
    FakeOutput out;
    out.on_poll = PolledDevice::poll;
    // fast is false, so the movie's 50 fps timing and its sound run together, and all 12 frames
    // must still be presented.
    const PlayRun r = play(options_for({path}, false), &out);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(out.presents, 12);
    EXPECT_EQ(r.messages, "");
  }
  sound_pull_set_device(nullptr);
  vexil_sound_driver = saved;
}
