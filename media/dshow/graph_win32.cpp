// The per-file filter graph of the DirectShow readers.
#include "media/dshow/graph_win32.h"

#include <cstring>

#include "media/dshow/format.h"
#include "util/zltfile.h"

void ds_com_init() {
  static thread_local bool done = false;
  if (done) return;
  // S_OK and S_FALSE initialised it; RPC_E_CHANGED_MODE means the thread is already in an apartment,
  // where our free-threaded objects work as well.
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  done = true;
}

namespace {

// Bounded wait for a state change of the graph (a graph that never settles is not waited for forever).
constexpr DWORD kStateWaitMs = 10000;

bool pin_offers(IPin* pin, const GUID& major) {
  AM_MEDIA_TYPE connected = {};
  if (SUCCEEDED(pin->ConnectionMediaType(&connected))) {
    const bool match = connected.majortype == major;
    ds_free_media_type(&connected);
    if (match) return true;
  }
  ComRef<IEnumMediaTypes> types;
  if (FAILED(pin->EnumMediaTypes(types.put())) || !types) return false;
  AM_MEDIA_TYPE* t = nullptr;
  bool match = false;
  while (!match && types->Next(1, &t, nullptr) == S_OK && t) {
    match = t->majortype == major;
    ds_free_media_type(t);
    CoTaskMemFree(t);
    t = nullptr;
  }
  return match;
}

// The first output pin of a filter that is not connected and offers the major type (any type with
// null) (with a reference).
IPin* unconnected_output(IBaseFilter* filter, const GUID* major) {
  ComRef<IEnumPins> pins;
  if (FAILED(filter->EnumPins(pins.put())) || !pins) return nullptr;
  IPin* pin = nullptr;
  while (pins->Next(1, &pin, nullptr) == S_OK && pin) {
    PIN_DIRECTION dir;
    ComRef<IPin> other;
    if (SUCCEEDED(pin->QueryDirection(&dir)) && dir == PINDIR_OUTPUT &&
        pin->ConnectedTo(other.put()) == VFW_E_NOT_CONNECTED && (!major || pin_offers(pin, *major)))
      return pin;
    pin->Release();
    pin = nullptr;
  }
  return nullptr;
}

// Puts a parser behind a source whose only output is a byte stream: the first registered filter that
// takes the stream's type and connects directly (an AVI splitter, a WAV parser, ...), added to the graph.
// Without this the builder, asked for sound, tries every decoder in the registry on the splitter's video
// stream first, which takes many seconds. Returns the parser with a reference, or null.
IBaseFilter* insert_parser(IGraphBuilder* graph, IPin* stream) {
  AM_MEDIA_TYPE* t = nullptr;
  GUID wanted[2];
  {
    ComRef<IEnumMediaTypes> types;
    if (FAILED(stream->EnumMediaTypes(types.put())) || !types || types->Next(1, &t, nullptr) != S_OK || !t)
      return nullptr;
    wanted[0] = t->majortype;
    wanted[1] = t->subtype;
    ds_free_media_type(t);
    CoTaskMemFree(t);
  }
  ComRef<IFilterMapper2> mapper;
  if (FAILED(CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER, IID_IFilterMapper2,
                              mapper.put_void())))
    return nullptr;
  ComRef<IEnumMoniker> found;
  if (mapper->EnumMatchingFilters(found.put(), 0, TRUE, MERIT_DO_NOT_USE + 1, TRUE, 1, wanted, nullptr, nullptr,
                                  FALSE, TRUE, 0, nullptr, nullptr, nullptr) != S_OK ||
      !found)
    return nullptr;
  IMoniker* m = nullptr;
  while (found->Next(1, &m, nullptr) == S_OK && m) {
    IBaseFilter* parser = nullptr;
    const HRESULT made = m->BindToObject(nullptr, nullptr, IID_IBaseFilter, reinterpret_cast<void**>(&parser));
    m->Release();
    m = nullptr;
    if (FAILED(made) || !parser) continue;
    if (SUCCEEDED(graph->AddFilter(parser, L"Parser"))) {
      ComRef<IEnumPins> pins;
      IPin* in = nullptr;
      bool connected = false;
      if (SUCCEEDED(parser->EnumPins(pins.put())) && pins) {
        while (!connected && pins->Next(1, &in, nullptr) == S_OK && in) {
          PIN_DIRECTION dir;
          connected = SUCCEEDED(in->QueryDirection(&dir)) && dir == PINDIR_INPUT &&
                      SUCCEEDED(graph->ConnectDirect(stream, in, nullptr));
          in->Release();
        }
      }
      if (connected) return parser;
      graph->RemoveFilter(parser);
    }
    parser->Release();
  }
  return nullptr;
}

}  // namespace

DsGraph::~DsGraph() {
  stop();
  if (reader_) reader_->SetDiscard(TRUE);
  reader_.reset();
  control_.reset();
  seeking_.reset();
  events_.reset();
  parser_.reset();
  source_.reset();
  builder_.reset();
  sink_.reset();
  graph_.reset();
}

void DsGraph::build(const char* name, const GUID& major, const std::vector<AM_MEDIA_TYPE>& types, bool frames) {
  // Still pictures belong to the still readers, not to a general decoder behind the source.
  if (ZLTFILE* f = ZLTFileOpen(0, name, ZLTFILE_READ)) {
    uint8_t head[8];
    const uint32_t n = ZLTFileGet(f, head, sizeof head);
    file_size = ZLTFileSize(f);
    ZLTFileClose(f);
    if (ds_is_still_picture(head, n)) throw HRChecker{VFW_E_UNSUPPORTED_STREAM};
  }
  ds_check(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder, graph_.put_void()));
  ds_check(CoCreateInstance(CLSID_CaptureGraphBuilder2, nullptr, CLSCTX_INPROC_SERVER, IID_ICaptureGraphBuilder2,
                            builder_.put_void()));
  ds_check(builder_->SetFiltergraph(graph_.get()));

  const int n = MultiByteToWideChar(CP_THREAD_ACP, 0, name, -1, nullptr, 0);
  if (n <= 0) throw HRChecker{E_INVALIDARG};
  std::vector<wchar_t> wide(static_cast<size_t>(n));
  MultiByteToWideChar(CP_THREAD_ACP, 0, name, -1, wide.data(), n);
  ds_check(graph_->AddSourceFilter(wide.data(), L"Source", source_.put()));

  ds_check(ds_create_media_reader(sink_.put()));
  ds_check(sink_->QueryInterface(IID_IVexilMediaReader, reader_.put_void()));
  for (const AM_MEDIA_TYPE& t : types) ds_check(reader_->AddAcceptedType(&t));
  ds_check(graph_->AddFilter(sink_.get(), L"Media Reader"));

  // The stream of that type: the source's own when it splits, else that of a parser put behind the
  // source's byte stream (a parser without one means the file has none). The builder renders it into us,
  // inserting decoders, or the graph connects it. Where no parser takes the byte stream, the builder
  // looks behind whatever it inserts, and last the graph connects the byte stream to us.
  ComRef<IPin> sink_pin;
  ds_check(sink_->FindPin(L"Input", sink_pin.put()));
  ComRef<IPin> stream;
  IPin* out = unconnected_output(source_.get(), &major);
  if (!out) {
    *stream.put() = unconnected_output(source_.get(), nullptr);
    if (stream) *parser_.put() = insert_parser(graph_.get(), stream.get());
    if (parser_) out = unconnected_output(parser_.get(), &major);
  }
  HRESULT hr = VFW_E_CANNOT_CONNECT;
  if (out) {
    hr = builder_->RenderStream(nullptr, &major, out, nullptr, sink_.get());
    if (FAILED(hr)) hr = graph_->Connect(out, sink_pin.get());
    out->Release();
  } else if (!parser_) {
    hr = builder_->RenderStream(nullptr, &major, source_.get(), nullptr, sink_.get());
    if (FAILED(hr) && stream) hr = graph_->Connect(stream.get(), sink_pin.get());
  }
  ds_check(hr);
  ComRef<IPin> upstream;
  ds_check(sink_pin->ConnectedTo(upstream.put()));

  ds_check(graph_->QueryInterface(IID_IMediaControl, control_.put_void()));
  ds_check(graph_->QueryInterface(IID_IMediaEventEx, events_.put_void()));
  ds_check(graph_->QueryInterface(IID_IMediaSeeking, seeking_.put_void()));
  ComRef<IMediaFilter> filter;
  ds_check(graph_->QueryInterface(IID_IMediaFilter, filter.put_void()));
  ds_check(filter->SetSyncSource(nullptr));

  LONGLONG d = 0;
  seekable = seeking_->IsFormatSupported(&TIME_FORMAT_MEDIA_TIME) == S_OK &&
             SUCCEEDED(seeking_->SetTimeFormat(&TIME_FORMAT_MEDIA_TIME)) && SUCCEEDED(seeking_->GetDuration(&d));
  if (frames && seeking_->IsFormatSupported(&TIME_FORMAT_FRAME) == S_OK &&
      SUCCEEDED(seeking_->SetTimeFormat(&TIME_FORMAT_FRAME))) {
    LONGLONG count = 0;
    if (SUCCEEDED(seeking_->GetDuration(&count)) && count > 0) frame_count = count;
    seeking_->SetTimeFormat(&TIME_FORMAT_MEDIA_TIME);
  }
  duration = 10000000;
  if (SUCCEEDED(seeking_->GetDuration(&d)) && d > 0) duration = d;
}

void DsGraph::wait_state() {
  OAFilterState state;
  control_->GetState(kStateWaitMs, &state);
}

void DsGraph::run() {
  ds_check(control_->Run());
  wait_state();
}

void DsGraph::seek(int64_t time) {
  reader_->SetDiscard(TRUE);
  HRESULT hr = control_->Pause();
  if (SUCCEEDED(hr)) {
    wait_state();
    LONGLONG at = time;
    hr = seeking_->SetPositions(&at, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning);
  }
  reader_->SetDiscard(FALSE);
  ds_check(hr);
  run();
}

void DsGraph::restart() {
  reader_->SetDiscard(TRUE);
  HRESULT hr = control_->Stop();
  if (SUCCEEDED(hr)) {
    wait_state();
    LONGLONG at = 0;
    if (seeking_) seeking_->SetPositions(&at, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning);
  }
  reader_->SetDiscard(FALSE);
  ds_check(hr);
  run();
}

void DsGraph::stop() {
  if (!control_) return;
  // A pin blocked in receive is released first, so that no filter waits for us while stopping.
  reader_->SetDiscard(TRUE);
  control_->Stop();
  wait_state();
}

bool DsGraph::poll_events(void* self) {
  DsGraph* g = static_cast<DsGraph*>(self);
  long code;
  LONG_PTR a, b;
  while (g->events_->GetEvent(&code, &a, &b, 0) == S_OK) {
    g->events_->FreeEventParams(code, a, b);
    if (code == EC_ERRORABORT || code == EC_USERABORT || code == EC_STREAM_ERROR_STOPPED || code == EC_ERROR_STILLPLAYING)
      g->failed_ = true;
  }
  return g->failed_;
}

HRESULT DsGraph::next(DsSample* sample) {
  if (failed_) return E_ABORT;
  return reader_->GetNextSample(sample, &DsGraph::poll_events, this);
}

void DsGraph::connection_type(AM_MEDIA_TYPE* type) {
  *type = AM_MEDIA_TYPE();
  ComRef<IPin> pin;
  ds_check(sink_->FindPin(L"Input", pin.put()));
  ds_check(pin->ConnectionMediaType(type));
}

bool DsGraph::has_stream(const GUID& major) {
  ComRef<IEnumFilters> filters;
  if (FAILED(graph_->EnumFilters(filters.put())) || !filters) return false;
  IBaseFilter* f = nullptr;
  bool found = false;
  while (!found && filters->Next(1, &f, nullptr) == S_OK && f) {
    if (f != sink_.get()) {
      ComRef<IEnumPins> pins;
      if (SUCCEEDED(f->EnumPins(pins.put())) && pins) {
        IPin* p = nullptr;
        while (!found && pins->Next(1, &p, nullptr) == S_OK && p) {
          PIN_DIRECTION dir;
          found = SUCCEEDED(p->QueryDirection(&dir)) && dir == PINDIR_OUTPUT && pin_offers(p, major);
          p->Release();
        }
      }
    }
    f->Release();
    f = nullptr;
  }
  return found;
}
