// "vexil info": what a movie file holds, as the runtime's open sees it: header, sound tracks, frame
// sizes and the peak one-second data rate.
#include <cstdio>
#include <cstring>
#include <string>

#include "runtime/movie.h"
#include "runtime/vexil.h"
#include "tools/vexil/commands.h"
#include "tools/vexil/decode_movie.h"

const char VEXIL_INFO_USAGE[] =
    "usage: vexil info IN.vxl\n"
    "  prints the header, the sound tracks, the frame sizes and the peak one-second data rate, and\n"
    "  where a truncated file is cut\n";

namespace {

// Prints both the period and the rate, in hundredths. Period 40 gives units 4000 and centi_fps
// 10000000 / 4000 = 2500, printed as "40 ms (25.00 frames per second)". Period -3333 gives units
// 3333, printed as "33.33 ms", and centi_fps 3000, printed as 30.00.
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

// The transform bit is tested before the compressed bit, so a track with both is listed as
// transform coded, and the DCT bit then picks which variant is named. The rate comes from the
// format's rate mask.
void print_track(int k, uint32_t format) {
  if (!vexil_track_present(format)) return;
  const char* coding = "raw PCM";
  if (format & VEXIL_TRACK_TRANSFORM)
    coding = (format & VEXIL_TRACK_TRANSFORM_DCT) ? "transform coded (first variant)" : "transform coded (second variant)";
  else if (format & VEXIL_TRACK_COMPRESSED)
    coding = "differential Huffman";
  printf("track %d:       %u Hz, %s, %s, %s\n", k, format & VEXIL_TRACK_RATE_MASK,
         vexil_track_channels(format) == 2 ? "stereo" : "mono", vexil_track_sample_bytes(format) == 2 ? "16-bit" : "8-bit",
         coding);
}

}  // namespace

int vexil_info_main(int argc, char** argv) {
  // Needs exactly one argument. One starting with '-', including --help, is a usage error with
  // status 2, while a file that cannot be opened gives status 1.
  if (argc != 2 || argv[1][0] == '-') {
    fprintf(stderr, "vexil: info needs one movie file\n%s", VEXIL_INFO_USAGE);
    return 2;
  }
  const char* path = argv[1];
  VexilMovie* m = VexilOpen(path, 0, 0xFFFFFFFFu);
  if (!m) {
    fprintf(stderr, "vexil: %s: cannot open as a Vexilor movie (missing, unreadable or damaged)\n", path);
    return 1;
  }
  const uint32_t flags = m->flags;
  // In an interlaced or doubled movie the header's height is the shown height, and the stored
  // frames are half of it. For example, a height of 400 is printed as 200 stored lines.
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
  // Checks all seven track slots, and "none" is printed only when no slot holds a track.
  for (int k = 0; k < 7; ++k) {
    any_track = any_track || vexil_track_present(m->track_format[k]);
    print_track(k, m->track_format[k]);
  }
  if (!any_track) printf("sound tracks:  none\n");
  const uint32_t entries = movie_table_entries(m);
  uint32_t palettes = 0;
  // Bit 0 of a frame's type marks a palette chunk, and it is counted over every entry of the frame
  // table.
  for (uint32_t i = 0; i < entries; ++i)
    if (m->frame_types[i] & 1) ++palettes;
  printf("palette chunks: %u of %u stored frames\n", palettes, entries);
  printf("frame sizes:   %u frames, largest %u bytes, average %u bytes\n", entries, m->largest_frame,
         m->average_frame);
  printf("peak second:   %u bytes, starting at frame %u\n", m->peak_second_bytes, m->peak_second_frame);
  // DecodeTruncation returns an empty string for a file that is not cut short, so only a cut file
  // gets this extra line.
  const std::string cut = DecodeTruncation(m);
  if (!cut.empty()) printf("file:          %s (the frames before it play)\n", cut.c_str());
  VexilClose(m);
  return 0;
}
