// The ZLTOFlic family: the FLC header, one frame per call with its palette and image chunks chosen by
// size, and the ring frame and completed header at close.
#include "util/flic_write.h"

#include <algorithm>
#include <cstring>

#include "platform/byteorder.h"
#include "util/flic_encode.h"
#include "util/flic_format.h"
#include "util/utilmalloc.h"

namespace {

constexpr int32_t kWriteBuffer = 64000;

// Width times height in size_t; with both at most 8192 the product also fits the uint32_t casts
// used below.
size_t image_size(const ZLTOFLIC* o) { return static_cast<size_t>(o->width) * o->height; }

// Frame count, file size and second-frame offset stay zero here until complete_header. A negative
// frame_rate gives both fields, e.g. -4000 stores speed 40 and exact period -4000, which the
// reader's agreement check accepts because speed is derived from it; a non-negative rate goes in
// as the speed, with exact period 0.
void write_header(uint8_t h[FLIC_HEADER_SIZE], uint32_t width, uint32_t height, int32_t frame_rate) {
  std::memset(h, 0, FLIC_HEADER_SIZE);
  bool standard = width == 320 && height == 200;
  store_le16(h + FLIC_AT_MAGIC, FLIC_MAGIC_FLC);
  store_le16(h + FLIC_AT_WIDTH, width);
  store_le16(h + FLIC_AT_HEIGHT, height);
  store_le16(h + FLIC_AT_DEPTH, 8);
  store_le16(h + FLIC_AT_FLAGS, 3);
  store_le32(h + FLIC_AT_SPEED, static_cast<uint32_t>(frame_rate < 0 ? frame_rate / -100 : frame_rate));
  store_le32(h + FLIC_AT_EXACT_PERIOD, static_cast<uint32_t>(frame_rate < 0 ? frame_rate : 0));
  store_le16(h + FLIC_AT_ASPECT_X, standard ? 6 : 1);
  store_le16(h + FLIC_AT_ASPECT_Y, standard ? 5 : 1);
  store_le32(h + FLIC_AT_FIRST_FRAME, FLIC_HEADER_SIZE);
}

void free_record(ZLTOFLIC* o) {
  utilfree(o->previous_image);
  utilfree(o->first_image);
  utilfree(o->scratch);
  utilfree(o);
}

void put_chunk_header(ZLTFILE* f, uint32_t data_size, uint16_t type) {
  uint8_t h[FLIC_CHUNK_HEADER_SIZE];
  store_le32(h, data_size + FLIC_CHUNK_HEADER_SIZE);
  store_le16(h + 4, type);
  ZLTFilePut(f, h, sizeof h);
}

// The image chunk of a frame: its type, data and data size; no chunk when size is 0 and data null.
struct ImageChunk {
  uint16_t type = 0;
  const uint8_t* data = nullptr;
  uint32_t size = 0;
};

// The delta encoder is tried first (LC for 320x200, SS2 otherwise; ZLTOFlicCreate keeps width even
// for SS2), then BRUN, then COPY. Each encoder gives up at the image size, so a compressed chunk
// is kept only when smaller than the raw image. An image equal to the previous one returns an
// empty chunk, which also keeps the delta encoders' must-differ rule.
ImageChunk choose_image_chunk(ZLTOFLIC* o, const uint8_t* image, bool first) {
  const uint32_t limit = static_cast<uint32_t>(image_size(o));
  ImageChunk c;
  if (!first) {
    if (std::memcmp(image, o->previous_image, limit) == 0) return c;
    bool standard = o->width == 320 && o->height == 200;
    c.size = standard ? flic_encode_lc(image, o->previous_image, o->width, o->height, o->scratch, limit)
                      : flic_encode_ss2(image, o->previous_image, o->width, o->height, o->scratch, limit);
    c.type = standard ? FLIC_DELTA_FLI : FLIC_DELTA_FLC;
  }
  if (c.size == 0) {
    c.size = flic_encode_brun(image, o->width, o->height, o->scratch, limit);
    c.type = FLIC_BYTE_RUN;
  }
  c.data = o->scratch;
  if (c.size == 0) {
    c.size = limit;
    c.type = FLIC_COPY;
    // COPY points at the caller's image, so the image must stay valid until put_frame has written
    // it.
    c.data = image;
  }
  return c;
}

// One frame, with no limit on the count (the ring frame goes through here too).
uint8_t put_frame(ZLTOFLIC* o, const uint8_t* image, const uint8_t* palette) {
  // The error flag is sticky: once the file reports a write error, this and every later frame
  // return 0.
  if (o->file->write_error) o->error = 1;
  const bool first = o->frames_written == 0;

  uint8_t palette_data[FLIC_PALETTE_DATA_MAX];
  uint32_t palette_size = 0;
  // o->palette starts all zero, so an all-zero palette, or a null one, writes no palette chunk.
  // The first frame sends all 256 entries as one packet; later frames send only the changed
  // entries.
  if (palette && std::memcmp(palette, o->palette, sizeof o->palette) != 0) {
    palette_size = flic_encode_palette(palette, o->palette, first, palette_data);
    std::memcpy(o->palette, palette, sizeof o->palette);
  }
  ImageChunk chunk = choose_image_chunk(o, image, first);

  // A frame with no palette change and an unchanged image is still written, as a bare 16-byte
  // header with 0 chunks.
  uint32_t chunks = (palette_size ? 1 : 0) + (chunk.data ? 1 : 0);
  uint32_t frame_size = FLIC_FRAME_HEADER_SIZE + (palette_size ? palette_size + FLIC_CHUNK_HEADER_SIZE : 0) +
                        (chunk.data ? chunk.size + FLIC_CHUNK_HEADER_SIZE : 0);
  uint8_t h[FLIC_FRAME_HEADER_SIZE] = {};
  store_le32(h, frame_size);
  store_le16(h + 4, FLIC_FRAME_TYPE);
  store_le16(h + 6, chunks);
  ZLTFilePut(o->file, h, sizeof h);
  if (palette_size) {
    put_chunk_header(o->file, palette_size, FLIC_COLOR_256);
    ZLTFilePut(o->file, palette_data, palette_size);
  }
  if (chunk.data) {
    put_chunk_header(o->file, chunk.size, chunk.type);
    ZLTFilePut(o->file, chunk.data, chunk.size);
  }

  // Frame 0 is kept for the ring frame. The position after it is where frame 1 begins, for the
  // header's second-frame field.
  if (first) {
    std::memcpy(o->first_image, image, image_size(o));
    if (palette) std::memcpy(o->first_palette, palette, sizeof o->first_palette);
    o->second_frame_offset = static_cast<uint32_t>(ZLTFileGetPos(o->file));
  }
  std::memcpy(o->previous_image, image, image_size(o));
  ++o->frames_written;
  if (o->file->write_error) o->error = 1;
  return o->error ? 0 : 1;
}

// Fills in frame count, file size and second-frame offset in the header at the start of the file.
bool complete_header(ZLTOFLIC* o) {
  uint8_t h[FLIC_HEADER_SIZE];
  uint64_t size = ZLTFileSize(o->file);
  ZLTFileSetPos(o->file, 0);
  if (ZLTFileGet(o->file, h, sizeof h) != sizeof h) return false;
  store_le32(h + FLIC_AT_FILE_SIZE, static_cast<uint32_t>(std::min<uint64_t>(size, UINT32_MAX)));
  // The ring frame written by ZLTOFlicClose is not counted. With no frames put, the zeroed ring
  // image becomes frame 0 and the count stored is 0.
  store_le16(h + FLIC_AT_FRAME_COUNT, o->frames_written - 1);
  store_le32(h + FLIC_AT_SECOND_FRAME, o->second_frame_offset);
  ZLTFileSetPos(o->file, 0);
  return ZLTFilePut(o->file, h, sizeof h) == sizeof h;
}

}  // namespace

extern "C" {

ZLTOFLIC* VEXIL_API ZLTOFlicCreate(const char* name, uint16_t width, uint16_t height, int32_t frame_rate) {
  // An odd width is refused because the SS2 encoder works on byte pairs.
  if (!name || width == 0 || width > FLIC_MAX_SIZE || (width & 1) || height == 0 || height > FLIC_MAX_SIZE)
    return nullptr;
  char full[FLIC_NAME_SIZE];
  if (!flic_name_with_default(name, ".flc", full)) return nullptr;
  auto* o = static_cast<ZLTOFLIC*>(utilmalloc(sizeof(ZLTOFLIC)));
  if (!o) return nullptr;
  std::memset(o, 0, sizeof *o);
  o->width = width;
  o->height = height;
  const uint32_t n = static_cast<uint32_t>(image_size(o));
  o->previous_image = static_cast<uint8_t*>(utilmalloc(n));
  o->first_image = static_cast<uint8_t*>(utilmalloc(n));
  // scratch holds encoder output and needs image-size bytes, the limit choose_image_chunk passes.
  o->scratch = static_cast<uint8_t*>(utilmalloc(n));
  if (!o->previous_image || !o->first_image || !o->scratch) {
    free_record(o);
    return nullptr;
  }
  // The zeroed first image is what the ring frame repeats when no frame was ever put.
  std::memset(o->previous_image, 0, n);
  std::memset(o->first_image, 0, n);
  o->file = ZLTFileCreate(kWriteBuffer, full);
  if (!o->file) {
    free_record(o);
    return nullptr;
  }
  uint8_t h[FLIC_HEADER_SIZE];
  write_header(h, width, height, frame_rate);
  if (ZLTFilePut(o->file, h, sizeof h) != sizeof h) {
    ZLTFileClose(o->file);
    free_record(o);
    return nullptr;
  }
  return o;
}

uint8_t VEXIL_API ZLTOFlicPutNext(ZLTOFLIC* o, const uint8_t* image, const uint8_t* palette) {
  if (!o || !o->file || !image) return 0;
  // The ring frame at close calls put_frame directly, so it is written even when this limit has
  // been reached.
  if (o->frames_written >= ZLTOFLIC_MAX_FRAMES) return 0;
  return put_frame(o, image, palette);
}

uint32_t VEXIL_API ZLTOFlicClose(ZLTOFLIC* o) {
  if (!o) return 0;
  uint64_t size = 0;
  if (o->file) {
    // The ring frame repeats frame 0 as a step from the last frame, so playback can wrap without a
    // rewind. The header is then read back and patched in place.
    put_frame(o, o->first_image, o->first_palette);
    bool complete = complete_header(o);
    ZLTFileFlush(o->file, 0);
    size = ZLTFileSize(o->file);
    // A failed header patch or any write error makes the result 0; otherwise the file size,
    // clamped to 32 bits.
    if (!complete || o->file->write_error) size = 0;
    ZLTFileClose(o->file);
  }
  free_record(o);
  return static_cast<uint32_t>(std::min<uint64_t>(size, UINT32_MAX));
}

}  // extern "C"
