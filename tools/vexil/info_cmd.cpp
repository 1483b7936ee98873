// "vexil info": what a movie file holds, as the runtime's open sees it: header, sound tracks, frame
// sizes and the peak one-second data rate.
#include <cstdio>
#include <cstring>

#include "runtime/movie.h"
#include "runtime/vexil.h"
#include "tools/vexil/commands.h"

namespace {

void print_period(int32_t period) {
  if (period == 0) {
    printf("frame period:  none (as fast as possible)\n");
    return;
  }
  // 10-microsecond units: > 0 is milliseconds, < 0 the negated period.
  int64_t units = period > 0 ? static_cast<int64_t>(period) * 100 : -static_cast<int64_t>(period);
  int64_t centi_fps = units ? 10000000 / units : 0;
  if (period > 0)
    printf("frame period:  %d ms (%lld.%02lld frames per second)\n", period,
           static_cast<long long>(centi_fps / 100), static_cast<long long>(centi_fps % 100));
  else
    printf("frame period:  %lld.%02lld ms (%lld.%02lld frames per second)\n", static_cast<long long>(units / 100),
           static_cast<long long>(units % 100), static_cast<long long>(centi_fps / 100),
           static_cast<long long>(centi_fps % 100));
}

void print_track(int k, uint32_t format) {
  uint32_t rate = format & 0xFFFFFF;
  bool present = (format & (1u << 30)) || (format & (1u << 26));
  if (!present || rate == 0) return;
  const char* coding = "raw PCM";
  if (format & (3u << 26))
    coding = (format & (1u << 26)) ? "transform coded (first variant)" : "transform coded (second variant)";
  else if (format & (1u << 31))
    coding = "differential Huffman";
  printf("track %d:       %u Hz, %s, %s, %s\n", k, rate, (format & (1u << 28)) ? "stereo" : "mono",
         (format & (1u << 29)) ? "16-bit" : "8-bit", coding);
}

}  // namespace

int vexil_info_main(int argc, char** argv) {
  if (argc != 2 || argv[1][0] == '-') {
    fprintf(stderr, "vexil: info needs one movie file\nusage: vexil info IN.vxl\n");
    return 2;
  }
  const char* path = argv[1];
  VexilMovie* m = VexilOpen(path, 0, 0xFFFFFFFFu);
  if (!m) {
    fprintf(stderr, "vexil: %s: cannot open as a Vexilor movie (missing, unreadable or damaged)\n", path);
    return 1;
  }
  const uint32_t flags = m->flags;
  const bool scaled = (flags & (VEXIL_HEADER_INTERLACED | VEXIL_HEADER_DOUBLED)) != 0;
  const uint32_t stored_height = scaled ? m->height / 2 : m->height;
  printf("file:          %s\n", path);
  printf("format:        %.4s\n", reinterpret_cast<const char*>(m->magic));
  printf("frame size:    %u x %u", m->width, stored_height);
  if (flags & VEXIL_HEADER_INTERLACED) printf(" (shown interlaced as %u x %u)", m->width, m->height);
  if (flags & VEXIL_HEADER_DOUBLED) printf(" (shown doubled as %u x %u)", m->width, m->height);
  printf("\nframes:        %u%s\n", m->frame_count, (flags & VEXIL_HEADER_RING_FRAME) ? " plus a ring frame" : "");
  print_period(m->frame_period);
  printf("header flags:  0x%X\n", flags);
  printf("trees:         %u bytes stored; node areas %u, %u, %u, %u bytes\n", m->tree_data_size, m->tree_size[0],
         m->tree_size[1], m->tree_size[2], m->tree_size[3]);
  bool any_track = false;
  for (int k = 0; k < 7; ++k) {
    uint32_t f = m->track_format[k];
    if (((f & (1u << 30)) || (f & (1u << 26))) && (f & 0xFFFFFF)) any_track = true;
    print_track(k, f);
  }
  if (!any_track) printf("sound tracks:  none\n");
  const uint32_t entries = movie_table_entries(m);
  uint32_t palettes = 0;
  for (uint32_t i = 0; i < entries; ++i)
    if (m->frame_types[i] & 1) ++palettes;
  printf("palette chunks: %u of %u stored frames\n", palettes, entries);
  printf("frame sizes:   %u frames, largest %u bytes, average %u bytes\n", entries, m->largest_frame,
         m->average_frame);
  printf("peak second:   %u bytes, starting at frame %u\n", m->peak_second_bytes, m->peak_second_frame);
  VexilClose(m);
  return 0;
}
