// Our writer of AVI files: RIFF 'AVI ' with a header list (main header, one stream list per stream),
// the 'movi' list of chunks in the order they are written, and an 'idx1' index. The header area is
// reserved (zeros) before the first chunk and written at finish, when lengths and sizes are known;
// the 'movi' list starts at a multiple of 2048 bytes. Files stop growing at 2 GB.
#include <cstring>
#include <new>

#include "media/output/avi_streams.h"
#include "util/byteorder.h"
#include "util/utilmalloc.h"
#include "util/zltfile.h"

namespace {

constexpr uint32_t kAlign = 2048;
constexpr int32_t kMaxFormat = 65536;
constexpr uint32_t kVideoFormatRoom = 40 + 1024 + 256;  // reserved at least for the video format
constexpr uint32_t kSoundFormatRoom = 18;               // reserved for a sound stream made later
constexpr uint64_t kMaxFileSize = 0x7FFFFFFF;
constexpr int32_t kWriteBuffer = 1 << 18;

constexpr uint32_t kMainHeaderSize = 56;
constexpr uint32_t kStreamHeaderSize = 56;
constexpr uint32_t AVIF_HASINDEX = 0x10;
constexpr uint32_t AVIF_ISINTERLEAVED = 0x100;
constexpr uint32_t AVISF_VIDEO_PALCHANGES = 0x10000;
constexpr uint32_t AVIIF_NO_TIME = 0x100;
constexpr uint32_t BI_RGB = 0;
constexpr uint32_t BI_BITFIELDS = 3;

uint32_t padded(uint32_t n) { return n + (n & 1); }

// Bytes of a stream list whose format has format_size bytes.
uint32_t stream_list_size(uint32_t format_size) { return 12 + 8 + kStreamHeaderSize + 8 + padded(format_size); }

struct IndexEntry {
  uint32_t id, flags, offset, size;
};

struct StreamState {
  OGAviStreamInfo info{};
  uint8_t* format = nullptr;         // the current format
  uint8_t* first_format = nullptr;   // the format of the first chunk (the stream header's)
  int32_t format_size = 0;
  int32_t length = 0;                // samples (frames) written
  uint32_t max_chunk = 0;
  uint32_t handler = 0;
  bool written = false;
  bool palette_changes = false;
};

// A little-endian byte builder over a buffer of known size.
struct Out {
  uint8_t* p;
  void u16(uint32_t v) { store_le16(p, v), p += 2; }
  void u32(uint32_t v) { store_le32(p, v), p += 4; }
  void id(uint32_t v) { u32(v); }
  void bytes(const void* data, size_t n) {
    std::memcpy(p, data, n);
    p += n;
    if (n & 1) *p++ = 0;
  }
};

class RiffFile;

class RiffStream : public OGAviStream {
 public:
  RiffStream(RiffFile* file, int index) : file_(file), index_(index) {}
  OGAviStreamInfo info() const override;
  int32_t length() const override;
  bool read_format(void* format, int32_t* size) const override;
  bool set_format(int32_t position, const void* format, int32_t size) override;
  bool write(int32_t position, int32_t samples, const void* data, int32_t size, uint32_t flags,
             int32_t* samples_written, int32_t* bytes_written) override;
  void set_handler(uint32_t handler) override;

 private:
  RiffFile* file_;
  int index_;
};

class RiffFile : public OGAviFile {
 public:
  bool open(const char* name) {
    f_ = ZLTFileCreate(kWriteBuffer, name);
    return f_ != nullptr;
  }

  ~RiffFile() override {
    for (StreamState& s : streams_) {
      utilfree(s.format);
      utilfree(s.first_format);
    }
    utilfree(index_);
    if (f_) {
      char name[ZLTFILE_NAME_MAX + 1];
      ZLTFileGetName(f_, name);
      ZLTFileClose(f_);
      if (!finished_) ZLTFileErase(name);
    }
  }

  OGAviStream* create_stream(const OGAviStreamInfo& info) override {
    if (count_ == 2 || !f_) return nullptr;
    // The header area is reserved for one sound stream made after the first chunk; no more than that.
    if (movi_at_ && count_ == 1 && info.type != og_fourcc("auds")) return nullptr;
    RiffStream* stream = new (std::nothrow) RiffStream(this, count_);
    if (!stream) return nullptr;
    streams_[count_++].info = info;
    return stream;
  }

  bool finish() override {
    if (!f_ || failed_ || finished_) return false;
    if (!movi_at_ && !begin_movi()) return false;
    const uint64_t movi_end = end_;
    // The index.
    uint8_t head[8];
    store_le32(head, og_fourcc("idx1"));
    store_le32(head + 4, index_count_ * 16);
    ZLTFilePut(f_, head, sizeof head);
    for (uint32_t i = 0; i < index_count_; ++i) {
      uint8_t e[16];
      store_le32(e, index_[i].id);
      store_le32(e + 4, index_[i].flags);
      store_le32(e + 8, index_[i].offset);
      store_le32(e + 12, index_[i].size);
      ZLTFilePut(f_, e, sizeof e);
    }
    end_ += 8 + 16ull * index_count_;
    // The header area, now that lengths and sizes are known.
    const uint32_t room = static_cast<uint32_t>(movi_at_);
    const uint32_t hdrl = header_list_size(false);
    if (12 + hdrl + 8 > room) {
      failed_ = true;
      return false;
    }
    uint8_t* area = static_cast<uint8_t*>(utilmalloc(room));
    if (!area) {
      failed_ = true;
      return false;
    }
    std::memset(area, 0, room);
    Out o{area};
    o.id(og_fourcc("RIFF"));
    o.u32(static_cast<uint32_t>(end_ - 8));
    o.id(og_fourcc("AVI "));
    write_header_list(o, hdrl);
    o.id(og_fourcc("JUNK"));
    o.u32(static_cast<uint32_t>(area + room - o.p - 4));
    ZLTFileSetPos(f_, 0);
    ZLTFilePut(f_, area, room);
    utilfree(area);
    uint8_t size[4];
    store_le32(size, static_cast<uint32_t>(movi_end - (movi_at_ + 8)));
    ZLTFileSetPos(f_, movi_at_ + 4);
    ZLTFilePut(f_, size, sizeof size);
    ZLTFileFlush(f_, 0);
    if (f_->write_error) {
      failed_ = true;
      return false;
    }
    ZLTFileClose(f_);
    f_ = nullptr;
    finished_ = true;
    return true;
  }

  StreamState& stream(int i) { return streams_[i]; }

  bool set_format(int i, const void* format, int32_t size) {
    StreamState& s = streams_[i];
    if (!format || size <= 0 || size > kMaxFormat || failed_) return false;
    const uint8_t* bytes = static_cast<const uint8_t*>(format);
    if (!s.written) {
      // The room of the header area was fixed by the first chunk.
      if (movi_at_ && static_cast<uint32_t>(size) > room_for(s)) return false;
      if (!replace(&s.format, size, bytes) || !replace(&s.first_format, size, bytes)) return false;
      s.format_size = size;
      return true;
    }
    if (size == s.format_size && std::memcmp(bytes, s.format, static_cast<size_t>(size)) == 0) return true;
    if (s.info.type != og_fourcc("vids") || size != s.format_size) return false;
    return palette_change(i, bytes);
  }

  bool write(int i, int32_t position, const void* data, int32_t size, uint32_t flags, int32_t* samples_written,
             int32_t* bytes_written) {
    StreamState& s = streams_[i];
    if (!s.format_size || size < 0 || (size && !data) || failed_) return false;
    const bool video = s.info.type == og_fourcc("vids");
    int32_t samples = 1;
    if (!video) {
      const int32_t block = s.info.sample_size ? static_cast<int32_t>(s.info.sample_size) : 1;
      if (size % block) return false;
      samples = size / block;
      if (!samples) return true;
    } else {
      if (position < s.length) return false;
      // Frames that were never written (lost to a failing codec) keep their time as empty chunks.
      while (s.length < position) {
        if (!put_chunk(i, data_id(i), nullptr, 0, 0)) return false;
        ++s.length;
      }
    }
    if (!put_chunk(i, data_id(i), data, static_cast<uint32_t>(size), video ? flags : OG_AVI_KEYFRAME)) return false;
    s.length += samples;
    s.written = true;
    if (samples_written) *samples_written = samples;
    if (bytes_written) *bytes_written = size;
    return true;
  }

 private:
  static bool replace(uint8_t** field, int32_t size, const uint8_t* bytes) {
    uint8_t* copy = static_cast<uint8_t*>(utilmalloc(static_cast<uint32_t>(size)));
    if (!copy) return false;
    std::memcpy(copy, bytes, static_cast<size_t>(size));
    utilfree(*field);
    *field = copy;
    return true;
  }

  // The chunk id of a stream's data: "00db" uncompressed frames, "00dc" compressed, "01wb" sound.
  uint32_t data_id(int i) const {
    const StreamState& s = streams_[i];
    const uint32_t number = og_fourcc("00\0\0") + static_cast<uint32_t>(i) * 0x100;
    if (s.info.type != og_fourcc("vids")) return number | og_fourcc("\0\0wb");
    const uint32_t compression = s.format_size >= 20 ? load_le32(s.format + 16) : BI_RGB;
    return number | ((compression == BI_RGB || compression == BI_BITFIELDS) ? og_fourcc("\0\0db") : og_fourcc("\0\0dc"));
  }

  // Format bytes the header area keeps for a stream.
  uint32_t room_for(const StreamState& s) const {
    if (s.info.type == og_fourcc("vids")) return video_room_;
    return kSoundFormatRoom;
  }

  // The header list: with reserve, as large as the area must be kept (a sound stream still to come,
  // the video format's room); without, as it is.
  uint32_t header_list_size(bool reserve) const {
    uint32_t size = 12 + 8 + kMainHeaderSize;
    for (int i = 0; i < count_; ++i) {
      const uint32_t format = static_cast<uint32_t>(streams_[i].format_size);
      size += stream_list_size(reserve ? (format > room_for(streams_[i]) ? format : room_for(streams_[i])) : format);
    }
    if (reserve && count_ < 2) size += stream_list_size(kSoundFormatRoom);
    return size;
  }

  void write_header_list(Out& o, uint32_t size) {
    const StreamState* video = nullptr;
    uint32_t suggested = 0, bytes_per_second = 0;
    for (int i = 0; i < count_; ++i) {
      const StreamState& s = streams_[i];
      if (s.info.type == og_fourcc("vids") && !video) video = &s;
      if (s.max_chunk > suggested) suggested = s.max_chunk;
      const uint64_t per_second = s.info.type == og_fourcc("vids")
                                      ? uint64_t{s.max_chunk} * s.info.rate / (s.info.scale ? s.info.scale : 1)
                                      : uint64_t{s.info.rate} * s.info.sample_size / (s.info.scale ? s.info.scale : 1);
      const uint64_t sum = uint64_t{bytes_per_second} + per_second;
      bytes_per_second = sum > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(sum);
    }
    o.id(og_fourcc("LIST"));
    o.u32(size - 8);
    o.id(og_fourcc("hdrl"));
    o.id(og_fourcc("avih"));
    o.u32(kMainHeaderSize);
    const uint64_t rate = video && video->info.rate ? video->info.rate : 1;
    o.u32(video ? static_cast<uint32_t>((1000000ull * video->info.scale + rate / 2) / rate) : 0);
    o.u32(bytes_per_second);
    o.u32(0);  // padding granularity
    o.u32(AVIF_HASINDEX | (count_ > 1 ? AVIF_ISINTERLEAVED : 0));
    o.u32(video ? static_cast<uint32_t>(video->length) : 0);
    o.u32(0);  // initial frames
    o.u32(static_cast<uint32_t>(count_));
    o.u32(suggested);
    o.u32(video ? static_cast<uint32_t>(video->info.width) : 0);
    o.u32(video ? static_cast<uint32_t>(video->info.height) : 0);
    for (int i = 0; i < 4; ++i) o.u32(0);
    for (int i = 0; i < count_; ++i) {
      const StreamState& s = streams_[i];
      const bool is_video = s.info.type == og_fourcc("vids");
      o.id(og_fourcc("LIST"));
      o.u32(stream_list_size(static_cast<uint32_t>(s.format_size)) - 8);
      o.id(og_fourcc("strl"));
      o.id(og_fourcc("strh"));
      o.u32(kStreamHeaderSize);
      o.id(s.info.type);
      o.id(is_video ? video_handler(s) : s.info.handler);
      o.u32(s.palette_changes ? AVISF_VIDEO_PALCHANGES : 0);
      o.u32(0);  // priority, language
      o.u32(s.info.initial_frames);
      o.u32(s.info.scale);
      o.u32(s.info.rate);
      o.u32(0);  // start
      o.u32(static_cast<uint32_t>(s.length));
      o.u32(s.max_chunk > s.info.suggested_buffer ? s.max_chunk : s.info.suggested_buffer);
      o.u32(0xFFFFFFFFu);  // quality: the default
      o.u32(s.info.sample_size);
      o.u16(0);
      o.u16(0);
      o.u16(is_video ? static_cast<uint32_t>(s.info.width) : 0);
      o.u16(is_video ? static_cast<uint32_t>(s.info.height) : 0);
      o.id(og_fourcc("strf"));
      o.u32(static_cast<uint32_t>(s.format_size));
      o.bytes(s.first_format, static_cast<size_t>(s.format_size));
    }
  }

  // What the stream header names as the video's handler: the codec that was chosen, else the
  // format's own compression code ("DIB " for uncompressed frames).
  static uint32_t video_handler(const StreamState& s) {
    if (s.handler) return s.handler;
    const uint32_t compression = s.format_size >= 20 ? load_le32(s.first_format + 16) : BI_RGB;
    return (compression == BI_RGB || compression == BI_BITFIELDS) ? og_fourcc("DIB ") : compression;
  }

  // Reserves the header area and opens the 'movi' list.
  bool begin_movi() {
    for (int i = 0; i < count_; ++i) {
      const StreamState& s = streams_[i];
      if (s.info.type == og_fourcc("vids") && static_cast<uint32_t>(s.format_size) > video_room_) {
        video_room_ = static_cast<uint32_t>(s.format_size);
      }
    }
    const uint32_t needed = 12 + header_list_size(true) + 8;
    const uint32_t at = (needed + kAlign - 1) / kAlign * kAlign;
    uint8_t zeros[512] = {};
    for (uint32_t done = 0; done < at; done += sizeof zeros) ZLTFilePut(f_, zeros, sizeof zeros);
    uint8_t list[12];
    store_le32(list, og_fourcc("LIST"));
    store_le32(list + 4, 0);
    store_le32(list + 8, og_fourcc("movi"));
    ZLTFilePut(f_, list, sizeof list);
    movi_at_ = at;
    end_ = at + 12;
    if (f_->write_error) failed_ = true;
    return !failed_;
  }

  bool grow_index() {
    if (index_count_ < index_room_) return true;
    const uint32_t room = index_room_ ? index_room_ * 2 : 1024;
    IndexEntry* bigger = static_cast<IndexEntry*>(utilmalloc(room * static_cast<uint32_t>(sizeof(IndexEntry))));
    if (!bigger) return false;
    if (index_count_) std::memcpy(bigger, index_, index_count_ * sizeof(IndexEntry));
    utilfree(index_);
    index_ = bigger;
    index_room_ = room;
    return true;
  }

  bool put_chunk(int i, uint32_t id, const void* data, uint32_t size, uint32_t flags) {
    if (!movi_at_ && !begin_movi()) return false;
    // The index and its header are still to come.
    const uint64_t after = end_ + 8 + padded(size) + 8 + 16ull * (index_count_ + 1);
    if (after > kMaxFileSize || !grow_index()) return false;
    uint8_t head[8];
    store_le32(head, id);
    store_le32(head + 4, size);
    ZLTFilePut(f_, head, sizeof head);
    if (size) ZLTFilePut(f_, data, size);
    if (size & 1) ZLTFilePut8(f_, 0);
    index_[index_count_++] = IndexEntry{id, flags, static_cast<uint32_t>(end_ - (movi_at_ + 8)), size};
    end_ += 8 + padded(size);
    if (size > streams_[i].max_chunk) streams_[i].max_chunk = size;
    if (f_->write_error) failed_ = true;
    return !failed_;
  }

  // A new colour table for the frames from here on: a palette-change chunk of the entries from the
  // first to the last that differ.
  bool palette_change(int i, const uint8_t* format) {
    StreamState& s = streams_[i];
    const uint32_t header = load_le32(s.format);
    if (header < 40 || header > static_cast<uint32_t>(s.format_size) || std::memcmp(format, s.format, header) != 0) {
      return false;
    }
    const int32_t entries = (s.format_size - static_cast<int32_t>(header)) / 4;
    const uint8_t* old_table = s.format + header;
    const uint8_t* new_table = format + header;
    int32_t first = 0, last = entries - 1;
    while (first < entries && std::memcmp(old_table + 4 * first, new_table + 4 * first, 4) == 0) ++first;
    while (last > first && std::memcmp(old_table + 4 * last, new_table + 4 * last, 4) == 0) --last;
    if (first >= entries || entries > 256) return false;
    const int32_t count = last - first + 1;
    uint8_t change[4 + 4 * 256];
    change[0] = static_cast<uint8_t>(first);
    change[1] = static_cast<uint8_t>(count);  // 256 entries are written as 0
    store_le16(change + 2, 0);
    for (int32_t k = 0; k < count; ++k) {
      const uint8_t* e = new_table + 4 * (first + k);
      uint8_t* p = change + 4 + 4 * k;
      p[0] = e[2];  // red, green, blue, flags
      p[1] = e[1];
      p[2] = e[0];
      p[3] = 0;
    }
    const uint32_t id = og_fourcc("00pc") + static_cast<uint32_t>(i) * 0x100;
    if (!put_chunk(i, id, change, static_cast<uint32_t>(4 + 4 * count), AVIIF_NO_TIME)) return false;
    std::memcpy(s.format, format, static_cast<size_t>(s.format_size));
    s.palette_changes = true;
    return true;
  }

  ZLTFILE* f_ = nullptr;
  StreamState streams_[2];
  int count_ = 0;
  IndexEntry* index_ = nullptr;
  uint32_t index_count_ = 0, index_room_ = 0;
  uint64_t movi_at_ = 0;  // where the 'movi' list starts; 0 until the first chunk
  uint64_t end_ = 0;      // the end of what was written
  uint32_t video_room_ = kVideoFormatRoom;
  bool failed_ = false, finished_ = false;
};

OGAviStreamInfo RiffStream::info() const { return file_->stream(index_).info; }
int32_t RiffStream::length() const { return file_->stream(index_).length; }

bool RiffStream::read_format(void* format, int32_t* size) const {
  const StreamState& s = file_->stream(index_);
  if (!s.format_size || !size) return false;
  if (format) std::memcpy(format, s.format, static_cast<size_t>(*size < s.format_size ? *size : s.format_size));
  *size = s.format_size;
  return true;
}

bool RiffStream::set_format(int32_t, const void* format, int32_t size) { return file_->set_format(index_, format, size); }

bool RiffStream::write(int32_t position, int32_t, const void* data, int32_t size, uint32_t flags,
                       int32_t* samples_written, int32_t* bytes_written) {
  return file_->write(index_, position, data, size, flags, samples_written, bytes_written);
}

void RiffStream::set_handler(uint32_t handler) { file_->stream(index_).handler = handler; }

}  // namespace

OGAviFile* og_riff_create(const char* name) {
  RiffFile* file = new (std::nothrow) RiffFile;
  if (file && !file->open(name)) {
    delete file;
    return nullptr;
  }
  return file;
}
