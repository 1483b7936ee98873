// JPEG pixels through libjpeg: grey files as indices with a grey palette, colour as blue, green, red;
// CMYK and YCCK files converted to colour. A file cut short is delivered as far as it goes, with a
// failure result.
#include <cstdio>
// libjpeg's header needs size_t and FILE declared first.
#include <jpeglib.h>
#include <jerror.h>

#include <csetjmp>

#include "media/kit/system.h"

namespace {

struct ErrorJump {
  jpeg_error_mgr base;
  jmp_buf jump;
  bool cut_short;
};

void on_error(j_common_ptr cinfo) { longjmp(reinterpret_cast<ErrorJump*>(cinfo->err)->jump, 1); }
void on_message(j_common_ptr cinfo, int level) {
  auto* e = reinterpret_cast<ErrorJump*>(cinfo->err);
  if (level < 0 && e->base.msg_code == JWRN_JPEG_EOF) e->cut_short = true;
}
void on_output(j_common_ptr) {}

struct File {
  FILE* f;
  ~File() {
    if (f) std::fclose(f);
  }
};

// Everything the jump back from libjpeg may cross is plain data set up before it.
int read_jpeg(FILE* f, const JpegHeader& h, KitSink* sink, uint8_t* row, uint8_t* out) {
  jpeg_decompress_struct cinfo;
  ErrorJump err;
  cinfo.err = jpeg_std_error(&err.base);
  err.base.error_exit = on_error;
  err.base.emit_message = on_message;
  err.base.output_message = on_output;
  err.cut_short = false;
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&cinfo);
    return KIT_BAD_DATA;
  }
  jpeg_create_decompress(&cinfo);
  cinfo.mem->max_memory_to_use = 256L << 20;
  jpeg_stdio_src(&cinfo, f);
  jpeg_read_header(&cinfo, TRUE);
  if (cinfo.image_width != static_cast<JDIMENSION>(h.info.width) ||
      cinfo.image_height != static_cast<JDIMENSION>(h.info.height) || cinfo.num_components != h.components)
    on_error(reinterpret_cast<j_common_ptr>(&cinfo));
  const bool grey = h.components == 1;
  const bool cmyk = h.components == 4;
  cinfo.out_color_space = grey ? JCS_GRAYSCALE : cmyk ? JCS_CMYK : JCS_EXT_BGRA;
  jpeg_start_decompress(&cinfo);
  if (sink->begin(h.info.width, h.info.height, grey) != KIT_OK) {
    jpeg_destroy_decompress(&cinfo);
    return KIT_BAD_ARG;
  }
  if (grey) sink->grey_palette(8, false);
  // Adobe's CMYK files store the inks inverted.
  const bool inverted = cinfo.saw_Adobe_marker;
  while (cinfo.output_scanline < cinfo.output_height) {
    const int32_t y = static_cast<int32_t>(cinfo.output_scanline);
    JSAMPROW rows[1] = {row};
    if (jpeg_read_scanlines(&cinfo, rows, 1) != 1) break;
    if (grey) {
      sink->put_indices(y, row);
    } else if (!cmyk) {
      sink->put_bgra(y, row);
    } else {
      for (int32_t x = 0; x < h.info.width; ++x) {
        const uint8_t* p = row + 4 * x;
        int c = p[0], m = p[1], yl = p[2], k = p[3];
        if (!inverted) c = 255 - c, m = 255 - m, yl = 255 - yl, k = 255 - k;
        out[4 * x + 2] = static_cast<uint8_t>((c * k + 127) / 255);
        out[4 * x + 1] = static_cast<uint8_t>((m * k + 127) / 255);
        out[4 * x + 0] = static_cast<uint8_t>((yl * k + 127) / 255);
        out[4 * x + 3] = 255;
      }
      sink->put_bgra(y, out);
    }
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  return err.cut_short ? KIT_BAD_DATA : KIT_OK;
}

}  // namespace

int system_decode_jpeg(const char* name, const JpegHeader& h, KitSink* sink) {
  KitBuffer<uint8_t> row = kit_row_buffer(h.info.width, 4), out = kit_row_buffer(h.info.width, 4);
  if (!row || !out) return KIT_NO_MEMORY;
  File file{std::fopen(name, "rb")};
  if (!file.f) return KIT_NO_FILE;
  return read_jpeg(file.f, h, sink, row.get(), out.get());
}
