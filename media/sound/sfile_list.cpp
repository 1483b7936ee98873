// Lists of sound files (".LST" files and numbered sequences) as one sound input: the members are read
// one after another in the list's output format, and the list's own start and end cut the whole.
#include <cstring>

#include "media/input/list_reader.h"
#include "media/sound/sfile_source.h"
#include "util/muldiv.h"
#include "util/utilmalloc.h"
#include "util/zltfile.h"

namespace {

// Lists inside lists go at most this deep (a list that names itself ends here).
constexpr uint32_t kMaxDepth = 8;

const char kOpenError[] = "Error opening the audio input file.";

uint64_t floor_to(uint64_t v, uint32_t block) { return v - v % block; }

void list_close(SFILE* s) {
  SFileClose(s->member);
  s->member = nullptr;
  ZLTFileClose(s->list_file);
  s->list_file = nullptr;
  utilfree(s->list);
  s->list = nullptr;
  utilfree(s->list_request);
  s->list_request = nullptr;
}

const SFileSource kList = {nullptr, nullptr, nullptr, list_close, false};

// Opens a member named by the list, in the list's output format once that is known, with the line's
// start and end as video frames. Its progress lines are not passed on.
SFILE* open_member(SFILE* s, const SFileRequest& req, const char* name, int32_t start, int32_t end) {
  SFileRequest m = req;
  m.name = name;
  if (s->block) {
    m.rate = s->rate;
    m.bits = s->bits;
    m.channels = s->channels;
  }
  m.start = -start;
  m.end = -end;
  m.depth = s->depth + 1;
  SFILE* member = sfile_open(m);
  if (member) member->callback = nullptr;
  return member;
}

// The member's bytes in the list's output format.
uint64_t output_bytes(const SFILE* s, const SFILE* member) {
  if (member->kind == SFILE_KIND_LIST) return member->total_bytes;
  const uint64_t src_bps = uint64_t(member->src_rate) * member->src_block;
  return floor_to(mul_div_u64(member->total_bytes, uint64_t(s->rate) * s->block, src_bps), s->block);
}

// The request the list was opened with, kept for opening its members later.
struct ListRequest {
  SFileRequest req;
  char name[SFILE_NAME_MAX + 1];
};

ListRequest* saved_request(SFILE* s) { return static_cast<ListRequest*>(s->list_request); }

// Moves to the next member that has sound, passing over whole members while a start skip remains and
// dropping the rest of the skip from the member in which it ends.
bool next_member(SFILE* s) {
  const SFileRequest& req = saved_request(s)->req;
  char name[LIST_LINE_SIZE];
  int32_t start, end;
  while (list_next(s->list, name, &start, &end)) {
    SFILE* m = open_member(s, req, name, start, end);
    if (!m) continue;
    if (s->list_skip > 0) {
      const uint64_t bytes = output_bytes(s, m);
      if (bytes <= s->list_skip) {
        s->list_skip -= bytes;
        SFileClose(m);
        continue;
      }
      uint8_t scratch[4096];
      const uint32_t step = sizeof scratch - sizeof scratch % s->block;
      while (s->list_skip > 0) {
        const uint32_t want = s->list_skip < step ? uint32_t(s->list_skip) : step;
        const uint32_t got = SFileGet(m, scratch, want);
        s->list_skip -= got;
        if (got < want) break;
      }
      s->list_skip = 0;
    }
    s->member = m;
    return true;
  }
  return false;
}

}  // namespace

SFileTry sfile_try_list(SFILE* s, const SFileRequest& req) {
  const bool sequence = list_is_sequence(req.name);
  if (!sequence && !sfile_has_extension(req.name, ".LST")) return SFileTry::not_mine;
  if (req.depth >= kMaxDepth) {
    sfile_message(s, kOpenError, ZLT_MSG_ERROR);
    return SFileTry::failed;
  }
  ZLTFILE* file = nullptr;
  if (!sequence && !(file = ZLTFileOpen(4096, req.name, ZLTFILE_READ))) return SFileTry::not_mine;
  sfile_set_kind(s, SFILE_KIND_LIST);
  std::strcpy(s->name, req.name);
  s->source = &kList;
  s->list_file = file;
  s->list = static_cast<ListReader*>(utilmalloc(sizeof(ListReader)));
  ListRequest* saved = static_cast<ListRequest*>(utilmalloc(sizeof(ListRequest)));
  s->list_request = saved;
  if (!s->list || !saved) return SFileTry::failed;
  list_init(s->list, LIST_RULES_SOUND, file, sequence ? req.name : nullptr);
  saved->req = req;
  std::strcpy(saved->name, req.name);
  saved->req.name = saved->name;

  // Every member once: the output format (the first member's where the list does not choose) and the
  // whole length.
  uint64_t total = 0;
  bool any = false;
  char name[LIST_LINE_SIZE];
  int32_t start, end;
  while (list_next(s->list, name, &start, &end)) {
    SFILE* m = open_member(s, req, name, start, end);
    if (!m) return SFileTry::failed;
    if (!any) {
      s->rate = m->rate;
      s->bits = m->bits;
      s->channels = m->channels;
      s->block = m->block;
      any = true;
    }
    total += output_bytes(s, m);
    SFileClose(m);
  }
  if (!any) {
    sfile_message(s, "No files in the list file.", ZLT_MSG_ERROR);
    return SFileTry::failed;
  }
  list_rewind(s->list);

  // The list's own start and end, in milliseconds of its output.
  const uint64_t start_ms = uint64_t(req.start < 0 ? -int64_t(req.start) : req.start);
  const uint64_t end_ms = uint64_t(req.end < 0 ? -int64_t(req.end) : req.end);
  const uint64_t bps = uint64_t(s->rate) * s->block;
  if (start_ms + end_ms != 0) {
    const uint64_t skip = floor_to(mul_div_u64(bps, start_ms, 1000), s->block);
    if (skip < total) {
      s->list_skip = skip;
      total -= skip;
    } else {
      total = 0;
    }
    if (start_ms <= end_ms) {
      const uint64_t limit = floor_to(mul_div_u64(bps, end_ms - start_ms, 1000), s->block);
      if (limit < total) total = limit;
    }
  }
  s->total_bytes = s->total_saved = s->to_read = total;
  s->list_skip_saved = s->list_skip;
  s->at_end = total == 0;
  return SFileTry::opened;
}

uint32_t sfile_list_get(SFILE* s, uint8_t* out, uint32_t bytes) {
  bytes -= bytes % s->block;
  if (bytes > s->to_read) bytes = uint32_t(s->to_read);
  uint32_t done = 0;
  while (done < bytes && !s->at_end) {
    if (!s->member && !next_member(s)) break;
    const uint32_t want = bytes - done;
    const uint32_t got = SFileGet(s->member, out + done, want);
    done += got;
    if (got < want) {
      SFileClose(s->member);
      s->member = nullptr;
    }
  }
  s->to_read -= done;
  if (s->to_read == 0 || done < bytes) s->at_end = 1;
  return done;
}

void sfile_list_reset(SFILE* s) {
  SFileClose(s->member);
  s->member = nullptr;
  list_rewind(s->list);
  s->to_read = s->total_bytes = s->total_saved;
  s->list_skip = s->list_skip_saved;
  s->at_end = s->total_bytes == 0;
}
