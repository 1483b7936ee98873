// The flic families through zltutil.dll: every export found by its plain name and called with the
// library's calling convention, a small animation written and read back across the DLL boundary.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "support/testkit.h"
#include "util/flic_read.h"
#include "util/flic_write.h"

namespace {

// Loads the library when constructed and frees it when destroyed. `get` returns null when the load
// failed or the export is absent, so every lookup below can be checked at once.
struct FlicDll {
  HMODULE dll = LoadLibraryA(VEXIL_ZLTUTIL_DLL);
  ~FlicDll() {
    if (dll) FreeLibrary(dll);
  }
  template <typename F>
  F* get(const char* name) {
    // F comes from `decltype` of the header's declaration, so the pointer carries the library's
    // own calling convention. The cast through `void*` turns the `FARPROC` into that type.
    return dll ? reinterpret_cast<F*>(reinterpret_cast<void*>(GetProcAddress(dll, name))) : nullptr;
  }
};

}  // namespace

TEST(FlicDll, WritesAndReadsAcrossTheLibraryBoundary) {
  FlicDll lib;
  ASSERT_NE(lib.dll, nullptr) << VEXIL_ZLTUTIL_DLL;
  auto* create = lib.get<decltype(ZLTOFlicCreate)>("ZLTOFlicCreate");
  auto* put = lib.get<decltype(ZLTOFlicPutNext)>("ZLTOFlicPutNext");
  auto* finish = lib.get<decltype(ZLTOFlicClose)>("ZLTOFlicClose");
  auto* open = lib.get<decltype(ZLTFlicOpen)>("ZLTFlicOpen");
  auto* next = lib.get<decltype(ZLTFlicGetNext)>("ZLTFlicGetNext");
  auto* go = lib.get<decltype(ZLTFlicGoto)>("ZLTFlicGoto");
  auto* palette = lib.get<decltype(ZLTFlicGetPalette)>("ZLTFlicGetPalette");
  auto* name = lib.get<decltype(ZLTFlicGetName)>("ZLTFlicGetName");
  auto* close = lib.get<decltype(ZLTFlicClose)>("ZLTFlicClose");
  // Calling a null pointer would crash the test, so all nine lookups must succeed before anything
  // is called.
  ASSERT_TRUE(create && put && finish && open && next && go && palette && name && close);

  testkit::ScratchDir dir;
  const std::string path = dir.path("anim");
  std::vector<uint8_t> pal(768);
  // Entry i holds i truncated to a byte, so the 768 bytes count 0 to 255 three times.
  for (int i = 0; i < 768; ++i) pal[i] = static_cast<uint8_t>(i);
  std::vector<std::vector<uint8_t>> images;
  for (uint8_t k = 0; k < 3; ++k) {
    std::vector<uint8_t> img(8 * 4);
    // Frame k's byte i is i*(k+1) truncated; for example, byte 5 of frame 2 is 15. This makes the
    // three frames differ.
    for (size_t i = 0; i < img.size(); ++i) img[i] = static_cast<uint8_t>(i * (k + 1));
    images.push_back(img);
  }
  ZLTOFLIC* o = create(path.c_str(), 8, 4, -4004);
  ASSERT_NE(o, nullptr);
  for (const auto& img : images) EXPECT_EQ(put(o, img.data(), pal.data()), 1);
  // The closing call must report more than 128 once the three frames are in.
  EXPECT_GT(finish(o), 128u);

  ZLTFLIC* f = open(path.c_str());  // finds anim.flc
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->frame_count, 3u);
  EXPECT_EQ(f->frame_rate, -4004);
  EXPECT_NE(std::string(name(f, nullptr)).find("anim.flc"), std::string::npos);
  // The buffer is sized from the reader's own stride and padded height, which may exceed the 8 x 4
  // picture.
  std::vector<uint8_t> buffer(static_cast<size_t>(f->stride) * f->padded_height);
  EXPECT_EQ(next(f, buffer.data()), 2);
  EXPECT_EQ(std::memcmp(palette(f), pal.data(), 768), 0);
  // Frame 3 here matches `images[2]`, so `go` counts frames from one.
  EXPECT_EQ(go(f, 3, buffer.data()), 1);
  // Comparing the first 32 bytes with the 8 x 4 frame takes the rows to follow one another at 8
  // bytes.
  EXPECT_EQ(std::vector<uint8_t>(buffer.begin(), buffer.begin() + 32), images[2]);
  close(f);
}
