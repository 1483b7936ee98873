// "vexil convert" on the graphics input: opening the input (several inputs joined through a list file),
// and its frames reduced to 8 bits and written as a raw frame file for the encoder.
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "media/input/gfile.h"
#include "platform/platform.h"
#include "tools/vexil/convert_job.h"
#include "tools/vexil/progress.h"
#include "tools/vexil/rawb.h"

namespace {


// Whether a name holds a switch of list lines (/S, /E or /L and a digit), which a list would cut out.
bool has_list_switch(const std::string& name) {
  for (size_t i = 0; i + 2 < name.size(); ++i) {
    const char c = static_cast<char>(name[i + 1] & ~0x20);
    if (name[i] == '/' && (c == 'S' || c == 'E' || c == 'L') &&
        ((name[i + 2] >= '0' && name[i + 2] <= '9') || name[i + 2] == '-'))
      return true;
  }
  return false;
}

}  // namespace

void GFileCloser::operator()(GFILE* g) const { GFileClose(g); }

GFILE* ConvertOpenPictures(ConvertJob* job, uint32_t palette_flags, int32_t canvas_w, int32_t canvas_h) {
  const ConvertOptions& o = *job->options;
  if (job->input_name.empty()) {
    if (o.inputs.size() == 1) {
      job->input_name = job->shown_name = o.inputs[0];
    } else {
      // Several inputs: one list file of them, so that they share the palette analysis and the rates.
      job->join_list = ConvertTempName(o.output) + ".lst";
      std::string text;
      for (const std::string& in : o.inputs) {
        if (has_list_switch(in) || in.find_first_of("\r\n") != std::string::npos || in[0] == '#') {
          job->error = in + ": this name cannot be joined with other inputs (rename it or give it alone)";
          return nullptr;
        }
        text += in + "\n";
      }
      FILE* f = std::fopen(job->join_list.c_str(), "wb");
      if (!f || std::fwrite(text.data(), 1, text.size(), f) != text.size() || std::fclose(f) != 0) {
        if (f) std::fclose(f);
        job->error = "cannot write the list of inputs " + job->join_list;
        return nullptr;
      }
      job->input_name = job->join_list;
      job->shown_name = o.inputs[0] + " (and " + std::to_string(o.inputs.size() - 1) + " more)";
    }
  }
  if (job->input_name.size() >= GFILE_NAME_SIZE) {
    job->error = job->input_name + ": the name is too long for the graphics input (at most " +
                 std::to_string(GFILE_NAME_SIZE - 1) + " characters)";
    return nullptr;
  }
  const int32_t first_index = (256 - o.colours) / 2;
  job->error.clear();
  GFILE* g = GFileOpen(job->input_name.c_str(), palette_flags | o.resample_flags, o.input_rate_num, o.input_rate_den,
                       o.rate_num, o.rate_den, o.width, o.height, 0, 0, canvas_w, canvas_h, o.start, o.end,
                       o.palette_interval, first_index, o.colours, 0, 2, o.dither,
                       o.palette_file.empty() ? nullptr : o.palette_file.c_str(), "Converting", ConvertMessage);
  // A list's members convert the rate themselves, and a still (one frame) cannot be dropped or repeated
  // at its own level: a list that kept its members' rate takes the asked rate as their timing instead.
  if (g && g->type == GFILE_TYPE_LIST && o.rate_num && !o.input_rate_num &&
      uint64_t(g->out_num) * uint32_t(o.rate_den) != uint64_t(uint32_t(o.rate_num)) * g->out_den) {
    GFileClose(g);
    g = GFileOpen(job->input_name.c_str(), palette_flags | o.resample_flags, o.rate_num, o.rate_den, o.rate_num,
                  o.rate_den, o.width, o.height, 0, 0, canvas_w, canvas_h, o.start, o.end, o.palette_interval,
                  first_index, o.colours, 0, 2, o.dither, o.palette_file.empty() ? nullptr : o.palette_file.c_str(),
                  "Converting", ConvertMessage);
  }
  if (!g) {
    std::string why = job->error.empty() ? "cannot open" : job->error;
    if (why.compare(0, 15, "Error opening: ") == 0) why = "not a picture, movie or sound input that can be read";
    job->error = job->shown_name + ": " + why;
  }
  return g;
}

bool ConvertPicturesToRawb(ConvertJob* job, const std::string& rawb_path, uint32_t* timing_num,
                           uint32_t* timing_den) {
  const ConvertOptions& o = *job->options;
  uint32_t mode = o.palette == ConvertPalette::source ? 0 : o.palette == ConvertPalette::scene ? 2 : 1;
  GFilePtr g(ConvertOpenPictures(job, mode + 1, 0, 0));
  if (!g) return false;
  // Sources of more than 256 colours (or scaled ones) get one palette computed from all their frames.
  if (mode == 0 && g->source_bits > 8) {
    mode = 1;
    g.reset();
    g.reset(ConvertOpenPictures(job, mode + 1, 0, 0));
    if (!g) return false;
  }
  // The encoder codes 4x4 blocks: the canvas grows to whole blocks, with black at the right and bottom.
  const int32_t w = g->canvas_width, h = g->canvas_height;
  const int32_t cw = (w + 3) & ~3, ch = (h + 3) & ~3;
  if (uint32_t(cw) > RAWB_MAX_SIDE || uint32_t(ch) > RAWB_MAX_SIDE) {
    job->error = job->shown_name + ": frames of " + std::to_string(w) + "x" + std::to_string(h) +
                 " are larger than a movie holds (" + std::to_string(RAWB_MAX_SIDE) + " per side); give --width or --height";
    return false;
  }
  if (cw != w || ch != h) {
    g.reset();
    g.reset(ConvertOpenPictures(job, mode + 1, cw, ch));
    if (!g) return false;
  }
  if (g->type == GFILE_TYPE_SOUND) {
    job->error = job->shown_name + ": holds sound only; give a picture input and this file with --sound";
    return false;
  }
  *timing_num = g->timing_num;
  *timing_den = g->timing_den;
  // The raw frame file's rate code: the period in 10-microsecond units, as the graphics input has it.
  const int32_t rate_code = g->period < 0 ? -g->period : 0;
  RawbWriter writer;
  if (!writer.open(rawb_path, uint32_t(cw), uint32_t(ch), rate_code)) {
    job->error = "cannot write the frames to " + rawb_path;
    return false;
  }
  const uint32_t count = g->out_count;
  std::vector<uint8_t> frame(size_t(cw) * ch);
  uint8_t last_palette[768];
  if (job->progress) job->progress->start("reading", count);
  for (uint32_t n = 1; n <= count; ++n) {
    job->frame = n;
    job->damaged = false;
    const uint8_t got = GFileGet(g.get(), 0, 0, 0, 100, 1.0f, 0);
    if (!got || job->damaged) {
      job->error = ConvertFrameError(*job, n);
      return false;
    }
    for (int32_t y = 0; y < ch; ++y)
      std::memcpy(&frame[size_t(y) * cw], g->output + ptrdiff_t(y) * g->output_pitch, size_t(cw));
    if ((n == 1 || std::memcmp(last_palette, g->palette, 768) != 0) && !writer.put_palette(g->palette)) {
      job->error = "cannot write the frames to " + rawb_path;
      return false;
    }
    std::memcpy(last_palette, g->palette, 768);
    if (!writer.put_frame(frame.data())) {
      job->error = "cannot write the frames to " + rawb_path + " (disk full?)";
      return false;
    }
    if (job->progress) job->progress->update(n);
  }
  job->frame = 0;
  if (job->progress) job->progress->finish();
  if (!writer.finish()) {
    job->error = "cannot write the frames to " + rawb_path + " (disk full?)";
    return false;
  }
  return true;
}
