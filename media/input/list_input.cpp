// Lists (list files and numbered sequences) as a graphics input: at open every member is opened once to
// sum up the frames and find the largest picture; when reading, one member at a time delivers its
// frames, which become the list's pictures.
#include <cstring>

#include "media/input/list_reader.h"
#include "media/input/readers.h"
#include "util/utilmalloc.h"
#include "util/zltfile.h"

namespace {

struct ListState : GFileReaderState {
  ZLTFILE* file;  // the list file, or null for a numbered sequence
  ListReader reader;
  GFILE* member;  // the member being read
  bool fresh;     // the member has not delivered a frame yet
  uint32_t member_flags;  // the caller's flags and size arguments, for the members
  int32_t member_width_arg, member_height_arg;
  int32_t line_start, line_end;  // the current member's entry
  char line[LIST_LINE_SIZE];
};

ListState* state(GFILE* g) { return static_cast<ListState*>(g->reader); }

// Opens a member with the list's arguments: no canvas or position of its own, one palette, no palette
// file, no dither of smooth areas.
GFILE* open_member(const GFILE* g, const ListState* s, const char* name, int32_t start, int32_t end) {
  return GFileOpen(name, s->member_flags, g->rate_args[0], g->rate_args[1], g->rate_args[2], g->rate_args[3],
                   s->member_width_arg, s->member_height_arg, 0, 0, 0, 0, start, end, 0x10000, 0, 256, 0, 0, 2,
                   nullptr, "", g->callback);
}

// The next entry, asking the reader a second time when it first reports the end (which starts the list
// again). False when there is none at all.
bool next_entry(ListState* s) {
  return list_next(&s->reader, s->line, &s->line_start, &s->line_end) ||
         list_next(&s->reader, s->line, &s->line_start, &s->line_end);
}

// Opens the next member, saying so; false when there is no entry, the member cannot be opened or the
// callback asked to stop.
bool open_next(GFILE* g, ListState* s) {
  if (!next_entry(s)) return false;
  if (gfile_say(g, ZLT_MSG_PROGRESS, "Opening %s...", s->line)) return false;
  s->member = open_member(g, s, s->line, s->line_start, s->line_end);
  s->fresh = true;
  return s->member != nullptr;
}

void close_member(ListState* s) {
  GFileClose(s->member);
  s->member = nullptr;
}

// The skip to the list's first selected frame: whole members are passed over, and the member in which
// the skip ends is reopened that many frames later.
bool skip_to_first(GFILE* g, ListState* s) {
  uint32_t skip = g->first_selected;
  for (;;) {
    close_member(s);
    if (!open_next(g, s)) return false;
    if (skip < s->member->out_count) break;
    skip -= s->member->out_count;
  }
  if (skip > 0) {
    close_member(s);
    const int64_t first = s->line_start > 0 ? s->line_start : 1;
    const int64_t start = first + skip;
    s->member = open_member(g, s, s->line, start > INT32_MAX ? INT32_MAX : static_cast<int32_t>(start), s->line_end);
    s->fresh = true;
  }
  return s->member != nullptr;
}

bool read_frame(GFILE* g, bool* palette_changed) {
  ListState* s = state(g);
  bool ok = true;
  if (!g->started) {
    ok = skip_to_first(g, s);
  } else {
    if (s->member && s->member->at_end) close_member(s);
    if (!s->member) ok = open_next(g, s);
  }
  GFILE* m = s->member;
  if (!ok || !m || !GFileGet(m, 0, 0, 0, 100, 1.0f, 0)) {
    if (g->cancelled || (m && m->cancelled)) return false;
    gfile_blank_picture(g);
    return true;
  }
  g->member_changed = s->fresh;
  s->fresh = false;
  g->picture = m->output;
  g->picture_pitch = m->output_pitch;
  g->picture_width = m->canvas_width;
  g->picture_height = m->canvas_height;
  g->bits = m->true_colour ? 32 : 8;
  g->bytes_read = m->bytes_read;
  if (!m->true_colour && std::memcmp(g->source_palette, m->palette, 768) != 0) {
    std::memcpy(g->source_palette, m->palette, 768);
    *palette_changed = true;
  }
  // The list's placement follows each member's size; nothing is resampled again.
  g->scaled_width = m->canvas_width;
  g->scaled_height = m->canvas_height;
  return true;
}

void reset(GFILE* g) {
  ListState* s = state(g);
  close_member(s);
  list_rewind(&s->reader);
}

void close(GFILE* g) {
  ListState* s = state(g);
  close_member(s);
  ZLTFileClose(s->file);
  utilfree(s);
}

const GFileReaderOps kOps = {read_frame, reset, close};

}  // namespace

bool gfile_open_list(GFILE* g, const char* name, ZLTFILE* file) {
  ListState* s = gfile_new_state<ListState>(GFILE_TYPE_LIST);
  if (!s) {
    ZLTFileClose(file);
    return false;
  }
  s->file = file;
  s->member_flags = g->open_flags;
  s->member_width_arg = g->width_arg;
  s->member_height_arg = g->height_arg;
  list_init(&s->reader, LIST_RULES_PICTURES, file, file ? nullptr : name);
  g->ops = &kOps;
  g->reader = s;
  uint64_t frames = 0, bytes = 0;
  bool first = true;
  while (list_next(&s->reader, s->line, &s->line_start, &s->line_end)) {
    if (gfile_say(g, ZLT_MSG_PROGRESS, "Opening %s...", s->line)) return false;
    GFILE* m = open_member(g, s, s->line, s->line_start, s->line_end);
    if (!m) return false;
    if (m->canvas_width > g->source_width) g->source_width = m->canvas_width;
    if (m->canvas_height > g->source_height) g->source_height = m->canvas_height;
    if (m->source_bits > g->detected_bits) g->detected_bits = m->source_bits;
    if (first) {
      g->file_num = m->out_num;
      g->file_den = m->out_den;
      first = false;
    }
    g->has_sound |= m->has_sound;
    g->has_alpha |= m->has_alpha;
    frames += m->out_count;
    bytes += m->file_size;
    GFileClose(m);
  }
  if (frames == 0) {
    gfile_say(g, ZLT_MSG_ERROR, "No files in the list file.");
    return false;
  }
  g->type = GFILE_TYPE_LIST;
  gfile_copy_name(g->display_name, "List");
  g->total_frames = frames > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(frames);
  g->file_size = bytes;
  g->width_arg = g->height_arg = 0;
  // The members scale, halve and deinterlace; the list only places their pictures.
  g->halve = 0;
  g->flags &= ~(GFILE_FIELD_1 | GFILE_FIELD_2 | GFILE_BLEND_FIELDS);
  g->deinterlace = 0;
  list_rewind(&s->reader);
  return true;
}
