// The sound input and the compressed sound writer as other programs reach them: through the exports of
// zltutil.dll, found by name, with handles made and freed on the library's side.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "media/sound/sfile.h"
#include "support/testkit.h"
#include "support/wav_image.h"
#include "util/csfile.h"
#include "util/zltfile.h"
#include "wine/player_process.h"

namespace {

// The library of this build, loaded once for the whole program.
HMODULE library() {
  static HMODULE dll = LoadLibraryA(wine_test::windows_path(VEXIL_ZLTUTIL_DLL).c_str());
  return dll;
}

template <typename Fn>
Fn entry(const char* name) {
  return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(library(), name)));
}

using SFileOpenFn = decltype(&SFileOpen);
using SFileGetFn = decltype(&SFileGet);
using SFileResetFn = decltype(&SFileReset);
using SFileCloseFn = decltype(&SFileClose);
using SFileCommandLineFn = decltype(&SFileCommandLine);
using CSFileOpenFn = decltype(&CSFileOpen);
using CSFileSetOutputFn = decltype(&CSFileSetOutput);
using CSFilePutFn = decltype(&CSFilePut);
using CSFileCloseFn = decltype(&CSFileClose);
using ZLTFileCreateFn = decltype(&ZLTFileCreate);
using ZLTFileCloseFn = decltype(&ZLTFileClose);

std::vector<std::pair<std::string, int32_t>> g_messages;
uint8_t VEXIL_API record(const char* text, int32_t kind) {
  g_messages.push_back({text, kind});
  return 0;
}

// Interleaved 16-bit stereo noise.
std::vector<uint8_t> stereo_noise(uint32_t frames, uint32_t seed) {
  std::vector<uint8_t> pcm(frames * 4);
  std::mt19937 rng(seed);
  for (auto& b : pcm) b = uint8_t(rng());
  return pcm;
}

TEST(ZltutilSound, EveryExportIsThere) {
  ASSERT_NE(library(), nullptr) << VEXIL_ZLTUTIL_DLL;
  for (const char* name : {"SFileOpen", "SFileGet", "SFileReset", "SFileClose", "SFileCommandLine", "CSFileOpen",
                           "CSFileSetOutput", "CSFilePut", "CSFileClose", "CSFileCommandline"})
    EXPECT_NE(GetProcAddress(library(), name), nullptr) << name;
}

// A 16-bit stereo WAV named without its extension, read as 8-bit mono: (L + R) / 2, then / 256 + 128;
// the progress line first, and the same sound again after a reset.
TEST(ZltutilSound, SoundInputConvertsAndRewinds) {
  auto open = entry<SFileOpenFn>("SFileOpen");
  auto get = entry<SFileGetFn>("SFileGet");
  auto reset = entry<SFileResetFn>("SFileReset");
  auto close = entry<SFileCloseFn>("SFileClose");
  ASSERT_TRUE(open && get && reset && close);

  testkit::ScratchDir dir;
  const uint32_t frames = 3001;
  const std::vector<uint8_t> pcm = stereo_noise(frames, 7);
  testkit::WavShape shape;
  shape.channels = 2;
  shape.rate = 22050;
  ASSERT_TRUE(testkit::write_file(dir.path("tone.wav"), testkit::wav_image(shape, pcm)));

  std::vector<uint8_t> want(frames);
  for (uint32_t i = 0; i < frames; ++i) {
    const int32_t left = int16_t(pcm[4 * i] | pcm[4 * i + 1] << 8);
    const int32_t right = int16_t(pcm[4 * i + 2] | pcm[4 * i + 3] << 8);
    want[i] = uint8_t((left + right) / 2 / 256 + 128);
  }

  g_messages.clear();
  SFILE* s = open(dir.path("tone").c_str(), 0, 8, 1, 0, 0, 0, 0, 0, 0, record);
  ASSERT_NE(s, nullptr);
  EXPECT_STREQ(s->display_name, "Wave");
  EXPECT_EQ(s->rate, 22050u);
  for (int pass = 0; pass < 2; ++pass) {
    std::vector<uint8_t> got(frames + 100, 0xAA);
    EXPECT_EQ(get(s, got.data(), uint32_t(got.size())), frames) << pass;
    got.resize(frames);
    EXPECT_TRUE(got == want) << pass;
    reset(s);
  }
  close(s);
  ASSERT_FALSE(g_messages.empty());
  EXPECT_EQ(g_messages[0].first, "Processing sound data (0%)...");
  EXPECT_EQ(g_messages[0].second, ZLT_MSG_FIRST);
}

// A raw 16-bit stereo file behind a header, through the writer as raw chunks into a file the library
// made: the chunks hold exactly the samples after the offset, in the sizes asked until the sound ends.
TEST(ZltutilSound, RawChunksThroughTheLibrarysFiles) {
  auto open = entry<CSFileOpenFn>("CSFileOpen");
  auto set_output = entry<CSFileSetOutputFn>("CSFileSetOutput");
  auto put = entry<CSFilePutFn>("CSFilePut");
  auto close = entry<CSFileCloseFn>("CSFileClose");
  auto create = entry<ZLTFileCreateFn>("ZLTFileCreate");
  auto file_close = entry<ZLTFileCloseFn>("ZLTFileClose");
  ASSERT_TRUE(open && set_output && put && close && create && file_close);

  testkit::ScratchDir dir;
  const uint32_t header = 100;
  const std::vector<uint8_t> pcm = stereo_noise(5000, 11);
  std::vector<uint8_t> file(header + pcm.size(), 0x55);
  std::memcpy(file.data() + header, pcm.data(), pcm.size());
  ASSERT_TRUE(testkit::write_file(dir.path("in.raw"), file));

  CSFILE* cs = open(dir.path("in.raw").c_str(), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 22050 * 8 + 3, header, nullptr);
  ASSERT_NE(cs, nullptr);
  ZLTFILE* out = create(65536, dir.path("out.bin").c_str());
  ASSERT_NE(out, nullptr);
  set_output(cs, out);
  uint32_t written = 0;
  for (uint32_t ask : {4u * 1470, 4u * 1, 4u * 3000, 4u * 2000, 4u * 2000}) {
    put(cs, ask);
    written += cs->last_written;
  }
  close(cs);
  file_close(out);
  // Chunks of a 32-bit size (itself included) and the PCM: four of them, the last one short.
  const std::vector<uint8_t> chunks = testkit::read_file(dir.path("out.bin"));
  ASSERT_EQ(chunks.size(), written);
  std::vector<uint8_t> back;
  std::vector<uint32_t> sizes;
  for (size_t at = 0; at + 4 <= chunks.size();) {
    const uint32_t size = chunks[at] | chunks[at + 1] << 8 | chunks[at + 2] << 16 | uint32_t(chunks[at + 3]) << 24;
    ASSERT_GE(size, 4u);
    ASSERT_LE(at + size, chunks.size());
    sizes.push_back(size - 4);
    back.insert(back.end(), chunks.begin() + at + 4, chunks.begin() + at + size);
    at += size;
  }
  EXPECT_EQ(sizes, (std::vector<uint32_t>{4 * 1470, 4 * 1, 4 * 3000, 4 * 529}));
  EXPECT_TRUE(back == pcm);
}

TEST(ZltutilSound, CommandLine) {
  auto command_line = entry<SFileCommandLineFn>("SFileCommandLine");
  ASSERT_NE(command_line, nullptr);
  char line[] = "in /R11025 /Y4 /D44100 /K100";
  int32_t v[8] = {};
  EXPECT_EQ(command_line(line, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7]), 4);
  EXPECT_EQ(v[0], 11025);
  EXPECT_EQ(v[6], 3 + 8 * 44100);
  EXPECT_EQ(v[7], 100);
}

}  // namespace
