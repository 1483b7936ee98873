// The codecs of Video for Windows in front of our own AVI writer: the compression dialog is shown for
// the plain video stream, seen by the system through a small IAVIStream of ours, and the stream the
// system makes for the chosen codec compresses each frame and hands it back to that IAVIStream.
#include <atomic>
#include <cstring>
#include <new>

#include "media/output/avi_streams.h"
#include "media/output/avi_vfw_win32.h"
#include "util/media_init.h"

namespace {

template <class T>
bool find(HMODULE module, const char* name, T* out) {
  *out = reinterpret_cast<T>(reinterpret_cast<void*>(GetProcAddress(module, name)));
  return *out != nullptr;
}

const OGVfwFunctions* system_functions() {
  static const OGVfwFunctions* const table = []() -> const OGVfwFunctions* {
    ZLTAVIInit();
    HMODULE m = LoadLibraryA("avifil32.dll");  // kept for the life of the process
    if (!m) return nullptr;
    static OGVfwFunctions f;
    const bool all = find(m, "AVISaveOptions", &f.save_options) && find(m, "AVISaveOptionsFree", &f.save_options_free) &&
                     find(m, "AVIMakeCompressedStream", &f.make_compressed_stream) &&
                     find(m, "AVIStreamSetFormat", &f.set_format) && find(m, "AVIStreamWrite", &f.write) &&
                     find(m, "AVIStreamRelease", &f.release);
    return all ? &f : nullptr;
  }();
  return table;
}

std::atomic<const OGVfwFunctions*> g_functions{nullptr};

// The interface id of IAVIStream (the AVI library is loaded at run time, so its import library that
// defines it is not linked).
const IID kIAVIStream = {0x00020021, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

// The plain video stream as the system sees it.
class PlainAdapter : public IAVIStream {
 public:
  explicit PlainAdapter(OGAviStream* plain) : plain_(plain) {}

  STDMETHODIMP QueryInterface(REFIID riid, void** out) override {
    if (!out) return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, kIAVIStream)) {
      *out = static_cast<IAVIStream*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&references_)); }
  STDMETHODIMP_(ULONG) Release() override {
    const LONG left = InterlockedDecrement(&references_);
    if (left == 0) delete this;
    return static_cast<ULONG>(left);
  }
  STDMETHODIMP Create(LPARAM, LPARAM) override { return AVIERR_UNSUPPORTED; }

  STDMETHODIMP Info(AVISTREAMINFOW* out, LONG size) override {
    if (!out || size < 0) return AVIERR_BADPARAM;
    const OGAviStreamInfo i = plain_->info();
    AVISTREAMINFOW w{};
    w.fccType = i.type;
    w.fccHandler = i.handler;
    w.dwScale = i.scale;
    w.dwRate = i.rate;
    w.dwLength = static_cast<DWORD>(plain_->length());
    w.dwInitialFrames = i.initial_frames;
    w.dwSuggestedBufferSize = i.suggested_buffer;
    w.dwQuality = static_cast<DWORD>(-1);
    w.dwCaps = AVIFILECAPS_CANWRITE;  // a compressor stream refuses to write into a stream without it
    w.dwSampleSize = i.sample_size;
    SetRect(&w.rcFrame, 0, 0, i.width, i.height);
    std::memcpy(out, &w, static_cast<size_t>(size) < sizeof w ? static_cast<size_t>(size) : sizeof w);
    return static_cast<size_t>(size) < sizeof w ? AVIERR_BUFFERTOOSMALL : AVIERR_OK;
  }

  STDMETHODIMP_(LONG) FindSample(LONG position, LONG flags) override {
    if (flags & FIND_FORMAT) return (flags & FIND_PREV) && position >= 0 ? 0 : -1;
    return position >= 0 && position < plain_->length() ? position : -1;
  }

  STDMETHODIMP ReadFormat(LONG, LPVOID format, LONG* size) override {
    if (!size) return AVIERR_BADPARAM;
    int32_t room = format ? *size : 0;
    const int32_t asked = room;
    if (!plain_->read_format(format, &room)) return AVIERR_NODATA;
    *size = room;
    return format && asked < room ? AVIERR_BUFFERTOOSMALL : AVIERR_OK;
  }

  STDMETHODIMP SetFormat(LONG position, LPVOID format, LONG size) override {
    return plain_->set_format(position, format, size) ? AVIERR_OK : AVIERR_UNSUPPORTED;
  }

  STDMETHODIMP Read(LONG, LONG, LPVOID, LONG, LONG*, LONG*) override { return AVIERR_UNSUPPORTED; }

  STDMETHODIMP Write(LONG start, LONG samples, LPVOID data, LONG size, DWORD flags, LONG* samples_written,
                     LONG* bytes_written) override {
    int32_t s = 0, b = 0;
    const bool ok = plain_->write(start, samples, data, size, (flags & AVIIF_KEYFRAME) ? OG_AVI_KEYFRAME : 0, &s, &b);
    if (samples_written) *samples_written = s;
    if (bytes_written) *bytes_written = b;
    return ok ? AVIERR_OK : AVIERR_FILEWRITE;
  }

  STDMETHODIMP Delete(LONG, LONG) override { return AVIERR_UNSUPPORTED; }
  STDMETHODIMP ReadData(DWORD, LPVOID, LONG*) override { return AVIERR_NODATA; }
  STDMETHODIMP WriteData(DWORD, LPVOID, LONG) override { return AVIERR_UNSUPPORTED; }
  STDMETHODIMP SetInfo(AVISTREAMINFOW*, LONG) override { return AVIERR_UNSUPPORTED; }

 private:
  virtual ~PlainAdapter() = default;
  OGAviStream* plain_;
  LONG references_ = 1;
};

// The stream of the chosen codec: each frame written to it is compressed and reaches the plain stream
// through the adapter.
class CodecStream : public OGAviStream {
 public:
  CodecStream(const OGVfwFunctions* f, PAVISTREAM stream, PlainAdapter* adapter, OGAviStream* plain, uint32_t handler)
      : f_(f), stream_(stream), adapter_(adapter), plain_(plain), handler_(handler) {
    adapter_->AddRef();
  }
  ~CodecStream() override {
    f_->release(stream_);
    adapter_->Release();
  }
  OGAviStreamInfo info() const override { return plain_->info(); }
  int32_t length() const override { return plain_->length(); }
  bool read_format(void* format, int32_t* size) const override { return plain_->read_format(format, size); }
  bool set_format(int32_t position, const void* format, int32_t size) override {
    if (f_->set_format(stream_, position, const_cast<void*>(format), size) != AVIERR_OK) return false;
    // The stream header names the codec once it has taken the frames' format.
    if (handler_) plain_->set_handler(handler_);
    return true;
  }
  bool write(int32_t position, int32_t samples, const void* data, int32_t size, uint32_t flags,
             int32_t* samples_written, int32_t* bytes_written) override {
    LONG s = 0, b = 0;
    const HRESULT hr = f_->write(stream_, position, samples, const_cast<void*>(data), size,
                                 (flags & OG_AVI_KEYFRAME) ? AVIIF_KEYFRAME : 0, &s, &b);
    if (samples_written) *samples_written = s;
    if (bytes_written) *bytes_written = b;
    return hr == AVIERR_OK;
  }

 private:
  const OGVfwFunctions* f_;
  PAVISTREAM stream_;
  PlainAdapter* adapter_;
  OGAviStream* plain_;
  uint32_t handler_;  // the codec's four-character code, or 0 for the uncompressed format
};

}  // namespace

const OGVfwFunctions* og_vfw_functions() {
  const OGVfwFunctions* f = g_functions.load();
  return f ? f : system_functions();
}

void og_vfw_set_functions(const OGVfwFunctions* functions) { g_functions.store(functions); }

int32_t og_system_choose(void* parent, OGAviStream* plain, OGAviStream** video) {
  *video = plain;
  const OGVfwFunctions* f = og_vfw_functions();
  if (!f) return 1;  // no codecs to offer: uncompressed
  PlainAdapter* adapter = new (std::nothrow) PlainAdapter(plain);
  if (!adapter) return 0;
  PAVISTREAM stream = adapter;
  AVICOMPRESSOPTIONS options;
  std::memset(&options, 0, sizeof options);
  options.dwQuality = 9999;
  LPAVICOMPRESSOPTIONS list[1] = {&options};
  if (!f->save_options(static_cast<HWND>(parent), 0, 1, &stream, list)) {
    adapter->Release();
    return 0;
  }
  PAVISTREAM compressed = nullptr;
  if (f->make_compressed_stream(&compressed, stream, &options, nullptr) == AVIERR_OK && compressed) {
    const uint32_t handler = options.fccHandler != mmioFOURCC('D', 'I', 'B', ' ') ? options.fccHandler : 0;
    CodecStream* codec = new (std::nothrow) CodecStream(f, compressed, adapter, plain, handler);
    if (codec) {
      *video = codec;
    } else {
      f->release(compressed);
    }
  }
  f->save_options_free(1, list);
  adapter->Release();
  return 1;
}
