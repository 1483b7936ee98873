// VexilNextChangedRect: strips from the change map, merged into rectangles by the area rule, converted
// to buffer pixels and handed out through a queue of four that joins touching rectangles.
#include "runtime/changed_rects.h"

#include "runtime/movie.h"
#include "runtime/output.h"
#include "runtime/statistics.h"

namespace {

constexpr uint32_t kArmed = 1;         // the change map is still being scanned
constexpr uint32_t kStripPending = 2;  // movie->strip starts the next rectangle (mode 0)
constexpr uint32_t kQueueSize = 4;

int64_t area(const VexilRect& r) { return int64_t(r.w) * r.h; }

VexilRect bounds(const VexilRect& a, const VexilRect& b) {
  const int32_t x0 = a.x < b.x ? a.x : b.x, y0 = a.y < b.y ? a.y : b.y;
  const int32_t x1 = a.x + a.w > b.x + b.w ? a.x + a.w : b.x + b.w;
  const int32_t y1 = a.y + a.h > b.y + b.h ? a.y + a.h : b.y + b.h;
  return {x0, y0, x1 - x0, y1 - y0};
}

// The next strip of the scan in frame pixels: a piece of a run of marked groups inside one block row.
// Returns false when the map holds no further marked group.
bool next_strip(VexilOutput* out, VexilRect* s) {
  const uint32_t total = out->blocks_per_row * out->block_rows;
  const uint32_t groups = (total + 15) / 16;
  if (out->scan_block >= out->scan_run_end) {
    uint32_t g = (out->scan_block + 15) / 16;
    while (g < groups && out->map[g] != 1) ++g;
    if (g >= groups) {
      out->scan_block = out->scan_run_end = total;
      return false;
    }
    uint32_t e = g + 1;
    while (e < groups && out->map[e] == 1) ++e;
    out->scan_block = 16 * g;
    out->scan_run_end = 16 * e < total ? 16 * e : total;
  }
  const uint32_t bx = out->scan_block % out->blocks_per_row;
  const uint32_t by = out->scan_block / out->blocks_per_row;
  uint32_t n = out->blocks_per_row - bx;
  if (n > out->scan_run_end - out->scan_block) n = out->scan_run_end - out->scan_block;
  *s = {int32_t(4 * bx), int32_t(4 * by), int32_t(4 * n), 4};
  out->scan_block += n;
  return true;
}

// The next rectangle of the scan in frame pixels, or false when the scan is exhausted.
bool next_rect(VexilMovie* m, VexilOutput* out, int32_t mode, VexilRect* r) {
  VexilRect s;
  if (m->rect_state & kStripPending) {
    s = m->strip;
    m->rect_state &= ~kStripPending;
  } else if (!next_strip(out, &s)) {
    return false;
  }
  VexilRect rect = s;
  int64_t sum = area(s);
  while (next_strip(out, &s)) {
    const VexilRect grown = bounds(rect, s);
    if (mode == 0 && 4 * area(grown) > 5 * (sum + area(s))) {
      m->strip = s;
      m->rect_state |= kStripPending;
      break;
    }
    rect = grown;
    sum += area(s);
  }
  *r = rect;
  return true;
}

// Frame pixels to buffer pixels: doubled rows, the binding's position, edges on multiples of 8.
VexilRect to_buffer(const VexilMovie* m, VexilRect r) {
  if (m->runtime_flags & VEXIL_Y_NONE) {
    r.y *= 2;
    r.h *= 2;
  }
  r.x += m->output_left;
  r.y += m->output_top;
  const int32_t down = r.x & ~7;
  if (down > m->output_left) {
    r.w += r.x - down;
    r.x = down;
  }
  const int32_t rounded = (r.w + 7) & ~7;
  if (rounded < int32_t(m->width) - (r.x - m->output_left)) r.w = rounded;
  return r;
}

bool touching(const VexilRect& a, const VexilRect& b) {
  if (a.x == b.x && a.w == b.w) return a.y + a.h == b.y || b.y + b.h == a.y;
  if (a.y == b.y && a.h == b.h) return a.x + a.w == b.x || b.x + b.w == a.x;
  return false;
}

// Adds r to the queue, first joining it with every queued rectangle it touches; a joined rectangle
// keeps the place of the oldest one it absorbed.
void enqueue(VexilMovie* m, VexilRect r) {
  uint32_t place = m->rect_count;
  for (bool joined = true; joined;) {
    joined = false;
    for (uint32_t i = 0; i < m->rect_count; ++i) {
      if (!touching(m->rects[i], r)) continue;
      r = bounds(m->rects[i], r);
      for (uint32_t j = i; j + 1 < m->rect_count; ++j) m->rects[j] = m->rects[j + 1];
      --m->rect_count;
      if (i < place) place = i;
      if (place > m->rect_count) place = m->rect_count;
      joined = true;
      break;
    }
  }
  for (uint32_t j = m->rect_count; j > place; --j) m->rects[j] = m->rects[j - 1];
  m->rects[place] = r;
  ++m->rect_count;
}

}  // namespace

void changed_rects_arm(VexilMovie* movie) {
  if (!movie) return;
  movie->rect_count = 0;
  movie->rect_state = 0;
  VexilOutput* out = static_cast<VexilOutput*>(movie->output);
  if (!out) return;
  out->scan_block = out->scan_run_end = 0;
  movie->rect_state = kArmed;
  if (!out->any_written && movie->palette_changed) {
    movie->rects[0] = {0, 0, 0, 0};
    movie->rect_count = 1;
  }
}

int32_t VexilNextChangedRect(VexilMovie* movie, int32_t mode) {
  if (!movie) return 0;
  stats_first_rect(movie);
  VexilOutput* out = static_cast<VexilOutput*>(movie->output);
  if (movie->rect_state & kArmed) {
    if (mode != 0 && mode != 1) return 0;
    if (!out) {
      movie->rect_state = 0;
    } else {
      while (movie->rect_count < kQueueSize) {
        VexilRect r;
        if (!next_rect(movie, out, mode, &r)) {
          movie->rect_state = 0;
          break;
        }
        enqueue(movie, to_buffer(movie, r));
      }
    }
  }
  if (movie->rect_count == 0) return 0;
  const VexilRect r = movie->rects[0];
  for (uint32_t j = 0; j + 1 < movie->rect_count; ++j) movie->rects[j] = movie->rects[j + 1];
  --movie->rect_count;
  movie->changed_x = r.x;
  movie->changed_y = r.y;
  movie->changed_w = r.w;
  movie->changed_h = r.h;
  return 1;
}
