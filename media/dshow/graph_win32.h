// One filter graph per opened file: a source for the file, whatever DirectShow inserts, and our Media
// Reader at the end, run without a reference clock; seeking, restarting and taking samples. Every
// failed DirectShow call throws HRChecker, which never leaves the readers.
#pragma once

#define STRSAFE_NO_DEPRECATE
#include <dshow.h>

#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

#include "media/dshow/media_reader_win32.h"
#include "platform/win32/com_ref.h"
#include "util/utilmalloc.h"

// A failed DirectShow call.
struct HRChecker {
  HRESULT hr;
};
inline void ds_check(HRESULT hr) {
  if (FAILED(hr)) throw HRChecker{hr};
}

// Initialises COM for the multithreaded apartment on the calling thread (once per thread; a thread
// already in another apartment keeps it).
void ds_com_init();

// A zeroed reader record (utilmalloc) with a new state of its own, COM started on the calling thread;
// null when either cannot be made. Its close deletes the state and frees the record.
template <class Reader, class State>
Reader* ds_new_reader() {
  ds_com_init();
  Reader* r = static_cast<Reader*>(utilmalloc(sizeof(Reader)));
  if (!r) return nullptr;
  std::memset(static_cast<void*>(r), 0, sizeof *r);
  r->state = new (std::nothrow) State();
  if (!r->state) {
    utilfree(r);
    return nullptr;
  }
  return r;
}

class DsGraph {
 public:
  DsGraph() = default;
  ~DsGraph();
  DsGraph(const DsGraph&) = delete;
  DsGraph& operator=(const DsGraph&) = delete;

  // Builds the graph for a file: the source, the Media Reader accepting types, the first stream of the
  // major type rendered into it; reads duration and seeking support (and, with frames, the frame count
  // in the frame time format). Throws HRChecker.
  void build(const char* name, const GUID& major, const std::vector<AM_MEDIA_TYPE>& types, bool frames);
  void run();
  // Pauses, moves to time (100 ns units) and runs again, with discarding on while it moves.
  void seek(int64_t time);
  // Stops, moves to the start when it can, and runs again.
  void restart();
  // Stops the graph after releasing a blocked pin (before the graph goes away).
  void stop();

  // The next sample: S_OK with one, S_FALSE at the end; a graph error or a stopped graph gives a failure.
  HRESULT next(DsSample* sample);
  // The media type the sink's pin has now (the caller frees it with ds_free_media_type).
  void connection_type(AM_MEDIA_TYPE* type);
  // Whether any filter of the graph has an output pin of the major type.
  bool has_stream(const GUID& major);

  bool seekable = false;
  uint64_t file_size = 0;        // bytes of the file, read when the graph was built
  int64_t duration = 0;          // 100 ns units; one second when the graph does not know
  int64_t frame_count = 0;       // from the frame time format; 0 when it is not supported

 private:
  static bool poll_events(void* self);
  void wait_state();

  ComRef<IGraphBuilder> graph_;
  ComRef<ICaptureGraphBuilder2> builder_;
  ComRef<IBaseFilter> source_;
  ComRef<IBaseFilter> parser_;  // put behind a source that gives only a byte stream
  ComRef<IBaseFilter> sink_;
  ComRef<IVexilMediaReader> reader_;
  ComRef<IMediaControl> control_;
  ComRef<IMediaSeeking> seeking_;
  ComRef<IMediaEventEx> events_;
  bool failed_ = false;  // the graph reported an error
};
