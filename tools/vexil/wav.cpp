// Reading and writing PCM WAV files: 8-bit unsigned or 16-bit signed samples, mono or stereo.
#include "tools/vexil/wav.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include "platform/byteorder.h"

namespace {

// Closes the file on every return path of the readers and writers below.
struct FileCloser {
  void operator()(FILE* f) const { fclose(f); }
};
using FilePtr = std::unique_ptr<FILE, FileCloser>;

bool fail(std::string* error, const std::string& why) {
  *error = why;
  return false;
}

}  // namespace

bool WavRead(const std::string& path, WavSound* out, std::string* error) {
  *out = WavSound();
  FilePtr f(fopen(path.c_str(), "rb"));
  if (!f) return fail(error, "cannot open " + path);
  uint8_t riff[12];
  // The first 12 bytes are "RIFF", a size that is not used, and "WAVE".
  if (fread(riff, 1, 12, f.get()) != 12 || memcmp(riff, "RIFF", 4) != 0 || memcmp(riff + 8, "WAVE", 4) != 0)
    return fail(error, path + " is not a WAV file");
  bool have_format = false;
  for (;;) {
    uint8_t head[8];
    // Reaching the end of the file inside a chunk header ends the loop and reports what was
    // missing.
    if (fread(head, 1, 8, f.get()) != 8) break;
    const uint32_t size = load_le32(head + 4);
    if (memcmp(head, "fmt ", 4) == 0) {
      // The upper limit keeps the chunk inside the stack buffer; 16 bytes hold all the PCM fields
      // read here.
      if (size < 16 || size > 1024) return fail(error, path + ": damaged format chunk");
      uint8_t fmt[1024];
      if (fread(fmt, 1, size, f.get()) != size) return fail(error, path + ": damaged format chunk");
      uint32_t tag = load_le16(fmt);
      // The extensible form names its real format in the first two bytes of its sub-format.
      if (tag == 0xFFFE && size >= 40 && load_le16(fmt + 16) >= 22) tag = load_le16(fmt + 24);
      out->channels = load_le16(fmt + 2);
      out->rate = load_le32(fmt + 4);
      out->bits = load_le16(fmt + 14);
      if (tag != 1) return fail(error, path + ": only PCM sound can be read (format tag " + std::to_string(tag) + ")");
      if (out->channels != 1 && out->channels != 2)
        return fail(error, path + ": " + std::to_string(out->channels) + " channels (1 or 2 can be stored)");
      if (out->bits != 8 && out->bits != 16)
        return fail(error, path + ": " + std::to_string(out->bits) + "-bit samples (8 or 16 can be stored)");
      if (out->rate == 0 || out->rate > 0xFFFFFF)
        return fail(error, path + ": sample rate " + std::to_string(out->rate) + " cannot be stored");
      have_format = true;
      // A chunk of odd size is followed by one pad byte, which is skipped.
      if (size & 1) fseek(f.get(), 1, SEEK_CUR);
    } else if (memcmp(head, "data", 4) == 0) {
      if (!have_format) return fail(error, path + ": the samples come before their format");
      // The data chunk is capped at WAV_MAX_PCM bytes, and fread may return fewer when the file is
      // shorter than its chunk claims.
      const uint32_t want = size > WAV_MAX_PCM ? WAV_MAX_PCM : size;
      out->pcm.resize(want);
      const size_t got = fread(out->pcm.data(), 1, want, f.get());
      // A partial sample frame is dropped; frame_bytes is nonzero because the format was checked.
      // A 16-bit stereo read of 10 bytes keeps 8.
      out->pcm.resize(got - got % out->frame_bytes());
      // Chunks after the data chunk are never read.
      return true;
    } else {
      // Unknown chunks are skipped; chunks are padded to even lengths.
      if (size > 0x7FFFFFFEu || fseek(f.get(), static_cast<long>(size + (size & 1)), SEEK_CUR) != 0) break;
    }
  }
  return fail(error, path + (have_format ? ": no sample data" : ": no format chunk"));
}

bool WavWrite(const std::string& path, const WavSound& sound, std::string* error) {
  const uint32_t block = sound.frame_bytes();
  // block is 0 when channels or bits are unset, and the size cap keeps the RIFF size below from
  // overflowing.
  if (block == 0 || sound.pcm.size() > WAV_MAX_PCM) return fail(error, "cannot write " + path + ": bad sound format");
  const uint32_t data = static_cast<uint32_t>(sound.pcm.size());
  std::vector<uint8_t> head;
  head.insert(head.end(), {'R', 'I', 'F', 'F'});
  // The RIFF size is 4 ("WAVE") + 24 (fmt chunk) + 8 (data header) + data + pad; 1001 data bytes
  // give 1038.
  append_le32(&head, 36 + data + (data & 1));
  head.insert(head.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  append_le32(&head, 16);
  append_le16(&head, 1);
  append_le16(&head, sound.channels);
  append_le32(&head, sound.rate);
  // Bytes per second: 44100 Hz with 4-byte frames gives 176400.
  append_le32(&head, sound.rate * block);
  append_le16(&head, block);
  append_le16(&head, sound.bits);
  head.insert(head.end(), {'d', 'a', 't', 'a'});
  append_le32(&head, data);
  bool ok = false;
  {
    FilePtr f(fopen(path.c_str(), "wb"));
    if (!f) return fail(error, "cannot create " + path);
    // Odd-sized data gets one pad byte that is not counted in the data chunk's size.
    static const uint8_t pad = 0;
    ok = fwrite(head.data(), 1, head.size(), f.get()) == head.size() &&
         (data == 0 || fwrite(sound.pcm.data(), 1, data, f.get()) == data) &&
         ((data & 1) == 0 || fwrite(&pad, 1, 1, f.get()) == 1);
    // Flushing inside the scope surfaces buffered write errors; the file is closed at the end of
    // the scope, before any remove.
    ok = fflush(f.get()) == 0 && ok;
  }
  if (!ok) {
    std::remove(path.c_str());
    return fail(error, "cannot write " + path);
  }
  return true;
}
