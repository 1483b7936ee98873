// bench_decode: decode and encode speed of 640x480 movies (noise, animation, still) on one core, and
// the memory an open movie takes with and without preloading; a fixed-count mode for callgrind.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/movie.h"
#include "runtime/vexil.h"
#include "tools/vexil/encode_movie.h"
#include "tools/vexil/synth.h"

namespace {

constexpr uint32_t kW = 640, kH = 480;
constexpr int32_t kRate = 4000;  // 25 frames per second; the decoder never waits here anyway

const char kUsage[] =
    "usage: bench_decode                      speed and memory report\n"
    "       bench_decode --callgrind KIND N   decode frames 1..N of a KIND movie (noise|animation|still)\n"
    "                                         inside bench_decode_frames, for callgrind --toggle-collect\n"
    "       bench_decode --memory FILE MODE   (internal) open FILE with MODE preload|stream|none, report memory\n";

double seconds_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// A scratch directory removed with its files at the end.
struct TempDir {
  std::string path;
  std::vector<std::string> files;
  TempDir() {
    const char* base = getenv("TMPDIR");
    std::string tmpl = std::string(base && *base ? base : "/tmp") + "/bench_decode.XXXXXX";
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back(0);
    if (mkdtemp(buf.data())) path = buf.data();
  }
  ~TempDir() {
    for (const std::string& f : files) std::remove(f.c_str());
    if (!path.empty()) rmdir(path.c_str());
  }
  std::string file(const std::string& name) {
    files.push_back(path + "/" + name);
    return files.back();
  }
};

// Synthesises and encodes a movie; returns the encode time in seconds, or a negative value on failure.
double make_movie(SynthKind kind, uint32_t frames, const std::string& rawb, const std::string& vxl) {
  if (!synth_write_rawb(rawb, kind, kW, kH, frames, kRate, 1)) {
    fprintf(stderr, "bench_decode: cannot write %s\n", rawb.c_str());
    return -1;
  }
  std::string error;
  const auto t0 = std::chrono::steady_clock::now();
  if (!EncodeMovie(rawb, vxl, EncodeOptions(), nullptr, &error)) {
    fprintf(stderr, "bench_decode: encoding failed: %s\n", error.c_str());
    return -1;
  }
  return seconds_since(t0);
}

}  // namespace

// Decodes and advances n frames. Kept out of line under a plain name so that callgrind can count
// exactly this part: valgrind --tool=callgrind --toggle-collect=bench_decode_frames ...
extern "C" __attribute__((noinline)) void bench_decode_frames(VexilMovie* movie, uint32_t n) {
  for (uint32_t i = 0; i < n; ++i) {
    VexilDecodeFrame(movie);
    VexilAdvanceFrame(movie);
  }
}

namespace {

VexilMovie* open_bound(const std::string& vxl, uint32_t flags, std::vector<uint8_t>* picture) {
  VexilMovie* m = VexilOpen(vxl.c_str(), flags, 0xFFFFFFFFu);
  if (!m) return nullptr;
  picture->assign(size_t(m->width) * m->height, 0);
  if (!VexilSetOutputBuffer(m, 0, 0, int32_t(m->width), int32_t(m->height), picture->data(), VEXIL_OUTPUT_8BIT)) {
    VexilClose(m);
    return nullptr;
  }
  return m;
}

int run_callgrind(const char* kind_name, const char* count) {
  SynthKind kind;
  const long n = strtol(count, nullptr, 10);
  if (!synth_kind_from_name(kind_name, &kind) || n < 0 || n > 100000) {
    fputs(kUsage, stderr);
    return 2;
  }
  TempDir dir;
  const std::string vxl = dir.file("movie.vxl");
  // One frame more than decoded: frame 0 (the full first picture) is decoded outside the count.
  if (dir.path.empty() || make_movie(kind, uint32_t(n) + 1, dir.file("in.rawb"), vxl) < 0) return 1;
  std::vector<uint8_t> picture;
  VexilMovie* m = open_bound(vxl, VEXIL_PRELOAD, &picture);
  if (!m) {
    fprintf(stderr, "bench_decode: cannot open the movie\n");
    return 1;
  }
  bench_decode_frames(m, 0);  // nothing: a call with no frames for comparison
  VexilDecodeFrame(m);
  VexilAdvanceFrame(m);
  bench_decode_frames(m, uint32_t(n));
  VexilClose(m);
  printf("decoded frames 1..%ld of a %ux%u %s movie\n", n, kW, kH, kind_name);
  return 0;
}

// Child side of the memory figures: opens (unless MODE is none), decodes one pass, reports.
int run_memory(const char* vxl, const char* mode) {
  uint32_t peak_open = 0, peak_pass = 0;
  if (strcmp(mode, "none") != 0) {
    std::vector<uint8_t> picture;
    VexilMovie* m = open_bound(vxl, strcmp(mode, "preload") == 0 ? VEXIL_PRELOAD : 0, &picture);
    if (!m) {
      fprintf(stderr, "bench_decode: cannot open %s\n", vxl);
      return 1;
    }
    VexilStatistics st;
    VexilGetStatistics(m, &st);
    peak_open = st.memory_peak;
    bench_decode_frames(m, m->frame_count);
    VexilGetStatistics(m, &st);
    peak_pass = st.memory_peak;
    VexilClose(m);
  }
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  printf("%u %u %ld\n", peak_open, peak_pass, ru.ru_maxrss);
  return 0;
}

// Runs this program with --memory in a child, so each figure has a fresh process.
bool child_memory(const std::string& vxl, const char* mode, uint32_t* peak_open, uint32_t* peak_pass, long* rss_kb) {
  int fds[2];
  if (pipe(fds) != 0) return false;
  pid_t pid = fork();
  if (pid == 0) {
    dup2(fds[1], 1);
    close(fds[0]);
    close(fds[1]);
    execl("/proc/self/exe", "bench_decode", "--memory", vxl.c_str(), mode, static_cast<char*>(nullptr));
    _exit(127);
  }
  close(fds[1]);
  if (pid < 0) {
    close(fds[0]);
    return false;
  }
  char buf[128] = {};
  ssize_t got = read(fds[0], buf, sizeof buf - 1);
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (got <= 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return false;
  return sscanf(buf, "%u %u %ld", peak_open, peak_pass, rss_kb) == 3;
}

int run_report() {
  TempDir dir;
  if (dir.path.empty()) {
    fprintf(stderr, "bench_decode: cannot make a scratch directory\n");
    return 1;
  }
  struct Kind {
    const char* name;
    SynthKind kind;
    uint32_t frames;   // frames in the movie (and encoded)
    uint32_t decodes;  // frames decoded for the timing (the movie loops)
  } kinds[] = {
      {"noise", SYNTH_NOISE, 30, 300},
      {"animation", SYNTH_ANIMATION, 200, 4000},
      {"still", SYNTH_STILL, 200, 4000},
  };
  printf("640x480, 8-bit output, preloaded, one core\n");
  printf("%-10s %10s %12s %12s %12s %12s\n", "content", "bytes", "decode fps", "ns/pixel", "MPixel/s", "encode fps");
  for (const Kind& k : kinds) {
    const std::string vxl = dir.file(std::string(k.name) + ".vxl");
    const double enc = make_movie(k.kind, k.frames, dir.file(std::string(k.name) + ".rawb"), vxl);
    if (enc < 0) return 1;
    std::vector<uint8_t> picture;
    VexilMovie* m = open_bound(vxl, VEXIL_PRELOAD, &picture);
    if (!m) {
      fprintf(stderr, "bench_decode: cannot open %s\n", vxl.c_str());
      return 1;
    }
    const uint64_t bytes = m->data_bytes;
    bench_decode_frames(m, k.frames);  // warm up: one pass
    const auto t0 = std::chrono::steady_clock::now();
    bench_decode_frames(m, k.decodes);
    const double t = seconds_since(t0);
    VexilClose(m);
    const double pixels = double(k.decodes) * kW * kH;
    printf("%-10s %10llu %12.0f %12.3f %12.1f %12.1f\n", k.name, static_cast<unsigned long long>(bytes),
           k.decodes / t, t * 1e9 / pixels, pixels / t / 1e6, k.frames / enc);
  }

  // Memory of an open 1000-frame movie.
  const std::string big = dir.file("long.vxl");
  if (make_movie(SYNTH_ANIMATION, 1000, dir.file("long.rawb"), big) < 0) return 1;
  uint32_t po = 0, pp = 0;
  long base_rss = 0;
  if (!child_memory(big, "none", &po, &pp, &base_rss)) {
    fprintf(stderr, "bench_decode: memory child failed\n");
    return 1;
  }
  FILE* f = fopen(big.c_str(), "rb");
  long file_bytes = 0;
  if (f) {
    fseek(f, 0, SEEK_END);
    file_bytes = ftell(f);
    fclose(f);
  }
  printf("\nmemory, 640x480 animation, 1000 frames, %ld bytes on disk (max RSS of a process that opens nothing: %ld KiB)\n",
         file_bytes, base_rss);
  printf("%-10s %18s %22s %14s %16s\n", "open", "memory_peak open", "memory_peak one pass", "max RSS KiB", "RSS - base KiB");
  for (const char* mode : {"stream", "preload"}) {
    long rss = 0;
    if (!child_memory(big, mode, &po, &pp, &rss)) {
      fprintf(stderr, "bench_decode: memory child failed\n");
      return 1;
    }
    printf("%-10s %18u %22u %14ld %16ld\n", mode, po, pp, rss, rss - base_rss);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 1) return run_report();
  if (argc == 4 && !strcmp(argv[1], "--callgrind")) return run_callgrind(argv[2], argv[3]);
  if (argc == 4 && !strcmp(argv[1], "--memory")) return run_memory(argv[2], argv[3]);
  fputs(kUsage, stderr);
  return 2;
}
