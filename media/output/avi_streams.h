// What the AVI output writes through: a file with streams (our own RIFF writer, avi_riff.cpp) and, on
// Windows, the codec the user picks in the compression dialog, standing in front of the video stream.
// Both are reached through OGAviSystem, which tests replace with fakes.
//
// Stream and file objects belong to one thread at a time. A stream object is released by deleting it;
// streams go before their file.
#pragma once

#include <cstdint>

// Four-character codes as stored (first character in the low byte).
constexpr uint32_t og_fourcc(const char (&c)[5]) {
  return static_cast<uint32_t>(static_cast<uint8_t>(c[0])) | static_cast<uint32_t>(static_cast<uint8_t>(c[1])) << 8 |
         static_cast<uint32_t>(static_cast<uint8_t>(c[2])) << 16 | static_cast<uint32_t>(static_cast<uint8_t>(c[3])) << 24;
}

// A write's flags: the frame is a key frame.
constexpr uint32_t OG_AVI_KEYFRAME = 0x10;

struct OGAviStreamInfo {
  uint32_t type;              // og_fourcc("vids") or og_fourcc("auds")
  uint32_t handler;           // the codec's four-character code (video)
  uint32_t scale, rate;       // rate / scale samples (video: frames) per second
  uint32_t initial_frames;    // samples written ahead of the first frame (sound)
  uint32_t suggested_buffer;  // bytes a reader needs for one chunk
  uint32_t sample_size;       // bytes per sample (sound); 0 for video
  int32_t width, height;      // the frame rectangle (video)
};

class OGAviStream {
 public:
  virtual ~OGAviStream() = default;
  virtual OGAviStreamInfo info() const = 0;
  // Samples (frames) written so far.
  virtual int32_t length() const = 0;
  // The current format into format, *size bytes of room; *size becomes the format's size. False when
  // there is none. A null format only asks the size.
  virtual bool read_format(void* format, int32_t* size) const = 0;
  // The format from position on. Before the stream's first write any format; after it, a video
  // stream takes only the same picture format with another colour table (a palette change).
  virtual bool set_format(int32_t position, const void* format, int32_t size) = 0;
  // Writes samples samples (video: one frame) of size bytes at position; flags: OG_AVI_KEYFRAME. The
  // samples and bytes stored go to the two counts (either may be null).
  virtual bool write(int32_t position, int32_t samples, const void* data, int32_t size, uint32_t flags,
                     int32_t* samples_written, int32_t* bytes_written) = 0;
  // The codec chosen for a video stream, for its header.
  virtual void set_handler(uint32_t handler) {}
};

class OGAviFile {
 public:
  // Deleting a file that was not finished removes it.
  virtual ~OGAviFile() = default;
  // A new stream: the first is stream 0 (video), the second stream 1 (sound). Null when no more fit.
  virtual OGAviStream* create_stream(const OGAviStreamInfo& info) = 0;
  // Completes the file (headers, index) and closes it; false when it could not be written completely.
  virtual bool finish() = 0;
};

struct OGAviSystem {
  // Creates the file of that name; null on failure.
  OGAviFile* (*create)(const char* name);
  // Offers the codecs for the plain video stream in a dialog owned by parent (an HWND). 1 when the user
  // accepted: *video is the stream frames go to (a codec in front of plain, or plain itself); 0 when
  // the user cancelled.
  int32_t (*choose)(void* parent, OGAviStream* plain, OGAviStream** video);
};

// The system in use: our RIFF writer and the system's codec dialog, unless a test installed another.
const OGAviSystem* og_avi_system();
// For tests: the system from now on (null restores the default).
void og_avi_set_system(const OGAviSystem* system);

// The defaults. The RIFF writer (avi_riff.cpp) writes uncompressed or precompressed video ('00db' or
// '00dc' chunks, '00pc' palette changes) and PCM sound ('01wb'), an index, up to 2 GB.
OGAviFile* og_riff_create(const char* name);
// Windows: the compression dialog of Video for Windows and its codecs (avi_codec_win32.cpp); elsewhere
// every output is uncompressed and nothing is asked.
int32_t og_system_choose(void* parent, OGAviStream* plain, OGAviStream** video);
