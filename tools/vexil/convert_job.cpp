// The receiver of the media library's messages during one run of "vexil convert".
#include <cstdio>
#include <cstring>

#include "platform/platform.h"
#include "tools/vexil/convert_job.h"
#include "tools/vexil/progress.h"

namespace {

ConvertJob* g_job = nullptr;

}  // namespace

ConvertJob::~ConvertJob() {
  if (!join_list.empty()) plat_file_delete(join_list.c_str());
}

void ConvertSetJob(ConvertJob* job) { g_job = job; }

uint8_t VEXIL_API ConvertMessage(const char* text, int32_t kind) {
  ConvertJob* job = g_job;
  if (!job || !text) return 0;
  std::string line = text;
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r' || line.back() == '.')) line.pop_back();
  for (char& c : line)
    if (c == '\n' || c == '\r') c = ' ';
  switch (kind) {
    case ZLT_MSG_ERROR:
      if (job->error.empty()) {
        job->error = line;
        job->error_member = job->member;
      }
      break;
    case ZLT_MSG_WARNING:
      if (job->frame) {
        job->damaged = true;
        if (job->error.empty()) {
          job->error = line;
          job->error_member = job->member;
        }
      } else {
        if (job->progress) job->progress->finish();
        std::fprintf(stderr, "vexil: warning: %s: %s\n", job->shown_name.c_str(), line.c_str());
      }
      break;
    case ZLT_MSG_PROGRESS:
    case ZLT_MSG_FIRST:
      if (line.compare(0, 8, "Opening ") == 0) job->member = line.substr(8);
      // Our own bar counts the frames; the library's lines tell what happens in between (palette
      // analysis, list members being opened).
      if (job->progress && line.compare(0, 10, "Converting") != 0) job->progress->note(line);
      break;
    default:
      break;
  }
  return 0;
}

std::string ConvertFrameError(const ConvertJob& job, uint32_t frame) {
  std::string why = job.error.empty() ? "cannot read the frame" : job.error;
  const std::string& member = job.error.empty() ? job.member : job.error_member;
  // A reader's damage warning names its file and frame already ("NAME: frame N is damaged..."); within
  // a list the list's name goes before it.
  const std::string& file = member.empty() ? job.shown_name : member;
  if (why.compare(0, file.size() + 8, file + ": frame ") == 0)
    return member.empty() ? why : job.shown_name + ": " + why;
  const std::string where = member.empty() ? job.shown_name : job.shown_name + " (" + member + ")";
  return where + ": frame " + std::to_string(frame) + ": " + why;
}
