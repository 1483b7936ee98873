// The AVI file library's functions, looked up once.
#include "media/vfw/avifile_win32.h"

#include "util/media_init.h"

namespace {

// Stores the named export cast to the member's pointer type and reports whether it was found.
template <class T>
bool find(HMODULE module, const char* name, T* out) {
  *out = reinterpret_cast<T>(reinterpret_cast<void*>(GetProcAddress(module, name)));
  return *out != nullptr;
}

}  // namespace

const AviFunctions* avi_functions() {
  // The lambda runs once, on the first call, even when threads race. Every later call returns the
  // same pointer, including a null one, without retrying.
  static const AviFunctions* const table = []() -> const AviFunctions* {
    ZLTAVIInit();
    HMODULE m = LoadLibraryA("avifil32.dll");  // kept for the life of the process
    if (!m) return nullptr;
    // Static so the returned pointer stays valid after the lambda returns.
    static AviFunctions f;
    // The && chain stops at the first missing export, and any missing export makes the whole table
    // null.
    const bool all = find(m, "AVIStreamOpenFromFileA", &f.stream_open) &&
                     find(m, "AVIStreamGetFrameOpen", &f.frame_open) && find(m, "AVIStreamGetFrame", &f.frame_get) &&
                     find(m, "AVIStreamGetFrameClose", &f.frame_close) && find(m, "AVIStreamInfoA", &f.stream_info) &&
                     find(m, "AVIStreamStart", &f.stream_start) && find(m, "AVIStreamLength", &f.stream_length) &&
                     find(m, "AVIStreamReadFormat", &f.read_format) && find(m, "AVIStreamRead", &f.stream_read) &&
                     find(m, "AVIStreamRelease", &f.stream_release) && find(m, "AVIFileOpenA", &f.file_open) &&
                     find(m, "AVIFileInfoA", &f.file_info) && find(m, "AVIFileRelease", &f.file_release);
    return all ? &f : nullptr;
  }();
  return table;
}
