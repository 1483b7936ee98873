// libFuzzer target: arbitrary bytes as a list file naming members (small raw frame files a.raw, b.raw
// and s001.raw to s003.raw lie beside it), opened as a graphics input and read, and walked by the list
// reader under the sound input's rules. The list and its members are written into the current folder,
// where the members' relative names lead: run it in a folder of its own (fuzz/run.sh does).
#include <cstddef>
#include <cstdio>
#include <string>
#include <cstdint>
#include <vector>

#include "media/input/gfile.h"
#include "media/input/list_reader.h"
#include "util/zltfile.h"

namespace {

void make_members() {
  static const bool made = [] {
    // 2 × 2 pixels, 2 frames, a palette, then pixels.
    std::vector<uint8_t> raw = {'R', 'A', 'W', 'B', 2, 0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0};
    raw.insert(raw.end(), {0, 0, 0, 0});
    raw.resize(raw.size() + 768, 7);
    for (int f = 0; f < 2; ++f) {
      raw.insert(raw.end(), {1, 0, 0, 0});
      raw.insert(raw.end(), 4, static_cast<uint8_t>(f));
    }
    for (const char* name : {"a.raw", "b.raw", "s001.raw", "s002.raw", "s003.raw"}) {
      FILE* out = std::fopen(name, "wb");
      if (out) {
        std::fwrite(raw.data(), 1, raw.size(), out);
        std::fclose(out);
      }
    }
    return true;
  }();
  (void)made;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  make_members();
  const std::string path = "in.lst";
  FILE* out = std::fopen(path.c_str(), "wb");
  if (!out) return 0;
  std::fwrite(data, 1, size, out);
  std::fclose(out);
  GFILE* g = GFileOpen(path.c_str(), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 256, 0, 2, 2, nullptr, nullptr, nullptr);
  if (g) {
    for (uint32_t i = 0; i < g->out_count && i < 8; ++i) GFileGet(g, 0, 0, 0, 100, 1.0f, 0);
    GFileReset(g);
    GFileGet(g, 0, 0, 0, 100, 1.0f, 0);
    GFileClose(g);
  }
  ZLTFILE* f = ZLTFileOpen(256, path.c_str(), ZLTFILE_READ);
  if (f) {
    ListReader r;
    list_init(&r, LIST_RULES_SOUND, f, nullptr);
    char name[LIST_LINE_SIZE];
    int32_t start, end;
    for (int i = 0; i < 64 && list_next(&r, name, &start, &end); ++i) {
    }
    ZLTFileClose(f);
  }
  return 0;
}
