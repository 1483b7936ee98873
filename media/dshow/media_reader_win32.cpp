// The Media Reader sink filter: IBaseFilter with a forwarding IMediaSeeking, one input pin with IPin and
// IMemInputPin, the two enumerators and the private reader interface, over the portable hand-over.
#include "media/dshow/media_reader_win32.h"

#include <mutex>
#include <new>
#include <vector>

#include "media/dshow/format.h"

// The class identifier that GetClassID reports.
const CLSID CLSID_VexilMediaReader = {0xfc538fe9, 0xa8cf, 0x4aa1, {0xa1, 0x87, 0xe1, 0xee, 0x25, 0xf8, 0x5f, 0x02}};
// The identifier QueryInterface answers with the private reader interface.
const IID IID_IVexilMediaReader = {0x924b9211, 0x1d68, 0x499c, {0xb3, 0x8f, 0x41, 0xa8, 0x7a, 0x5a, 0x18, 0xc7}};

// Deep copy: the format block gets its own CoTaskMemAlloc buffer and pUnk gets a reference. On
// allocation failure, to has no format and no pUnk, so ds_free_media_type on it does nothing.
bool ds_copy_media_type(AM_MEDIA_TYPE* to, const AM_MEDIA_TYPE* from) {
  *to = *from;
  to->pbFormat = nullptr;
  to->cbFormat = 0;
  if (from->cbFormat && from->pbFormat) {
    to->pbFormat = static_cast<BYTE*>(CoTaskMemAlloc(from->cbFormat));
    if (!to->pbFormat) {
      to->pUnk = nullptr;
      return false;
    }
    CopyMemory(to->pbFormat, from->pbFormat, from->cbFormat);
    to->cbFormat = from->cbFormat;
  }
  if (to->pUnk) to->pUnk->AddRef();
  return true;
}

// Leaves the type empty, so a second call frees nothing.
void ds_free_media_type(AM_MEDIA_TYPE* type) {
  if (type->pbFormat) CoTaskMemFree(type->pbFormat);
  if (type->pUnk) type->pUnk->Release();
  type->pbFormat = nullptr;
  type->cbFormat = 0;
  type->pUnk = nullptr;
}

namespace {

const wchar_t kPinName[] = L"Input";

// The DsSampleRefs callbacks the handover uses to hold IMediaSample tokens.
void sample_add_ref(void* token) { static_cast<IMediaSample*>(token)->AddRef(); }
void sample_release(void* token) { static_cast<IMediaSample*>(token)->Release(); }

class MediaReader;

// The input pin. Its references are the filter's.
class ReaderPin : public IPin, public IMemInputPin {
 public:
  explicit ReaderPin(MediaReader* filter) : filter_(filter) {}
  // Drops the upstream reference and the copied connection type.
  ~ReaderPin() { disconnect(); }

  // IUnknown
  STDMETHODIMP QueryInterface(REFIID iid, void** out) override;
  // The pin is a member of the filter, so counting on the filter keeps the whole object alive
  // while the pin is referenced.
  STDMETHODIMP_(ULONG) AddRef() override;
  STDMETHODIMP_(ULONG) Release() override;

  // IPin
  STDMETHODIMP Connect(IPin*, const AM_MEDIA_TYPE*) override { return E_UNEXPECTED; }
  STDMETHODIMP ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* type) override;
  STDMETHODIMP Disconnect() override;
  STDMETHODIMP ConnectedTo(IPin** pin) override;
  STDMETHODIMP ConnectionMediaType(AM_MEDIA_TYPE* type) override;
  STDMETHODIMP QueryPinInfo(PIN_INFO* info) override;
  STDMETHODIMP QueryDirection(PIN_DIRECTION* direction) override {
    if (!direction) return E_POINTER;
    *direction = PINDIR_INPUT;
    return S_OK;
  }
  STDMETHODIMP QueryId(LPWSTR* id) override;
  STDMETHODIMP QueryAccept(const AM_MEDIA_TYPE* type) override;
  STDMETHODIMP EnumMediaTypes(IEnumMediaTypes** out) override;
  STDMETHODIMP QueryInternalConnections(IPin**, ULONG*) override { return E_NOTIMPL; }
  STDMETHODIMP EndOfStream() override;
  STDMETHODIMP BeginFlush() override;
  STDMETHODIMP EndFlush() override;
  STDMETHODIMP NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double) override;

  // IMemInputPin
  STDMETHODIMP GetAllocator(IMemAllocator**) override { return VFW_E_NO_ALLOCATOR; }
  STDMETHODIMP NotifyAllocator(IMemAllocator*, BOOL) override { return S_OK; }
  STDMETHODIMP GetAllocatorRequirements(ALLOCATOR_PROPERTIES*) override { return E_NOTIMPL; }
  STDMETHODIMP Receive(IMediaSample* sample) override;
  STDMETHODIMP ReceiveMultiple(IMediaSample** samples, long count, long* processed) override;
  // Receive can block until the reader asks for a sample.
  STDMETHODIMP ReceiveCanBlock() override { return S_OK; }

  // The upstream pin with a reference, or null.
  IPin* upstream();
  void disconnect();

 private:
  MediaReader* filter_;
  std::mutex mutex_;           // the connection and its type
  IPin* connected_ = nullptr;  // with a reference
  AM_MEDIA_TYPE type_ = {};
};

// refs_ starts at 1; that first reference belongs to whoever created the filter.
class MediaReader final : public IBaseFilter, public IMediaSeeking, public IAMFilterMiscFlags, public IVexilMediaReader {
 public:
  // The handover holds samples through IMediaSample AddRef and Release.
  MediaReader() : pin_(this), handover_({sample_add_ref, sample_release}) {}
  ~MediaReader() {
    std::lock_guard<std::mutex> lock(mutex_);
    // accepted_ owns deep copies, so each format block and pUnk is freed here.
    for (AM_MEDIA_TYPE& t : accepted_) ds_free_media_type(&t);
  }

  // IUnknown
  STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_IPersist || iid == IID_IMediaFilter || iid == IID_IBaseFilter) {
      *out = static_cast<IBaseFilter*>(this);
    } else if (iid == IID_IMediaSeeking) {
      *out = static_cast<IMediaSeeking*>(this);
    } else if (iid == IID_IAMFilterMiscFlags) {
      *out = static_cast<IAMFilterMiscFlags*>(this);
    } else if (iid == IID_IVexilMediaReader) {
      *out = static_cast<IVexilMediaReader*>(this);
    } else {
      *out = nullptr;
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return InterlockedIncrement(&refs_); }
  STDMETHODIMP_(ULONG) Release() override {
    const LONG left = InterlockedDecrement(&refs_);
    // The pin and handover go with the filter; the handover's destructor releases any sample it
    // still holds.
    if (left == 0) delete this;
    return left;
  }

  // IPersist
  STDMETHODIMP GetClassID(CLSID* id) override {
    if (!id) return E_POINTER;
    *id = CLSID_VexilMediaReader;
    return S_OK;
  }

  // IMediaFilter
  STDMETHODIMP Stop() override {
    // The handover is stopped first, which releases a Receive blocked on a streaming thread and a
    // waiting reader.
    handover_.stop();
    set_state(State_Stopped);
    return S_OK;
  }
  STDMETHODIMP Pause() override {
    // start clears end of stream and stale samples only when coming out of Stopped.
    handover_.start();
    set_state(State_Paused);
    return S_OK;
  }
  STDMETHODIMP Run(REFERENCE_TIME) override {
    handover_.start();
    set_state(State_Running);
    return S_OK;
  }
  STDMETHODIMP GetState(DWORD, FILTER_STATE* state) override {
    if (!state) return E_POINTER;
    std::lock_guard<std::mutex> lock(mutex_);
    *state = state_;
    return S_OK;
  }
  STDMETHODIMP SetSyncSource(IReferenceClock* clock) override {
    std::lock_guard<std::mutex> lock(mutex_);
    // Adding the new reference before releasing the old one keeps a clock passed twice from
    // reaching zero.
    if (clock) clock->AddRef();
    if (clock_) clock_->Release();
    clock_ = clock;
    return S_OK;
  }
  STDMETHODIMP GetSyncSource(IReferenceClock** clock) override {
    if (!clock) return E_POINTER;
    std::lock_guard<std::mutex> lock(mutex_);
    *clock = clock_;
    if (clock_) clock_->AddRef();
    return S_OK;
  }

  // IBaseFilter
  STDMETHODIMP EnumPins(IEnumPins** out) override;
  STDMETHODIMP FindPin(LPCWSTR id, IPin** pin) override {
    if (!id || !pin) return E_POINTER;
    // The one pin answers only to its own id.
    if (lstrcmpW(id, kPinName) != 0) {
      *pin = nullptr;
      return VFW_E_NOT_FOUND;
    }
    *pin = static_cast<IPin*>(&pin_);
    pin_.AddRef();
    return S_OK;
  }
  STDMETHODIMP QueryFilterInfo(FILTER_INFO* info) override {
    if (!info) return E_POINTER;
    std::lock_guard<std::mutex> lock(mutex_);
    lstrcpynW(info->achName, name_, MAX_FILTER_NAME);
    info->pGraph = graph_;
    if (graph_) graph_->AddRef();
    return S_OK;
  }
  STDMETHODIMP JoinFilterGraph(IFilterGraph* graph, LPCWSTR name) override {
    std::lock_guard<std::mutex> lock(mutex_);
    // The graph holds us; we keep plain pointers to it, as every filter does.
    graph_ = graph;
    // A null graph, or one without IMediaEventSink, leaves events_ null, and notify_complete then
    // does nothing. The query's reference is released at once; only a plain pointer is kept.
    events_ = nullptr;
    if (graph) {
      IMediaEventSink* sink = nullptr;
      if (SUCCEEDED(graph->QueryInterface(IID_IMediaEventSink, reinterpret_cast<void**>(&sink))) && sink) {
        events_ = sink;
        sink->Release();
      }
    }
    name_[0] = 0;
    if (name) lstrcpynW(name_, name, MAX_FILTER_NAME);
    return S_OK;
  }
  STDMETHODIMP QueryVendorInfo(LPWSTR*) override { return E_NOTIMPL; }

  // IAMFilterMiscFlags: a renderer, so that the graph's seeking and end of stream go through us.
  STDMETHODIMP_(ULONG) GetMiscFlags() override { return AM_FILTER_MISC_FLAGS_IS_RENDERER; }

  // IMediaSeeking: everything goes to the upstream pin.
  STDMETHODIMP GetCapabilities(DWORD* c) override { return seek([&](IMediaSeeking* s) { return s->GetCapabilities(c); }); }
  STDMETHODIMP CheckCapabilities(DWORD* c) override { return seek([&](IMediaSeeking* s) { return s->CheckCapabilities(c); }); }
  STDMETHODIMP IsFormatSupported(const GUID* f) override { return seek([&](IMediaSeeking* s) { return s->IsFormatSupported(f); }); }
  STDMETHODIMP QueryPreferredFormat(GUID* f) override { return seek([&](IMediaSeeking* s) { return s->QueryPreferredFormat(f); }); }
  STDMETHODIMP GetTimeFormat(GUID* f) override { return seek([&](IMediaSeeking* s) { return s->GetTimeFormat(f); }); }
  STDMETHODIMP IsUsingTimeFormat(const GUID* f) override { return seek([&](IMediaSeeking* s) { return s->IsUsingTimeFormat(f); }); }
  STDMETHODIMP SetTimeFormat(const GUID* f) override { return seek([&](IMediaSeeking* s) { return s->SetTimeFormat(f); }); }
  STDMETHODIMP GetDuration(LONGLONG* d) override { return seek([&](IMediaSeeking* s) { return s->GetDuration(d); }); }
  STDMETHODIMP GetStopPosition(LONGLONG* p) override { return seek([&](IMediaSeeking* s) { return s->GetStopPosition(p); }); }
  STDMETHODIMP GetCurrentPosition(LONGLONG* p) override { return seek([&](IMediaSeeking* s) { return s->GetCurrentPosition(p); }); }
  STDMETHODIMP ConvertTimeFormat(LONGLONG* t, const GUID* tf, LONGLONG v, const GUID* sf) override {
    return seek([&](IMediaSeeking* s) { return s->ConvertTimeFormat(t, tf, v, sf); });
  }
  STDMETHODIMP SetPositions(LONGLONG* c, DWORD cf, LONGLONG* p, DWORD pf) override {
    return seek([&](IMediaSeeking* s) { return s->SetPositions(c, cf, p, pf); });
  }
  STDMETHODIMP GetPositions(LONGLONG* c, LONGLONG* p) override { return seek([&](IMediaSeeking* s) { return s->GetPositions(c, p); }); }
  STDMETHODIMP GetAvailable(LONGLONG* e, LONGLONG* l) override { return seek([&](IMediaSeeking* s) { return s->GetAvailable(e, l); }); }
  STDMETHODIMP SetRate(double r) override { return seek([&](IMediaSeeking* s) { return s->SetRate(r); }); }
  STDMETHODIMP GetRate(double* r) override { return seek([&](IMediaSeeking* s) { return s->GetRate(r); }); }
  STDMETHODIMP GetPreroll(LONGLONG* p) override { return seek([&](IMediaSeeking* s) { return s->GetPreroll(p); }); }

  // IVexilMediaReader
  STDMETHODIMP AddAcceptedType(const AM_MEDIA_TYPE* type) override {
    if (!type) return E_POINTER;
    AM_MEDIA_TYPE copy;
    // The copy is made before the lock is taken. If push_back fails it is freed, so nothing leaks.
    if (!ds_copy_media_type(&copy, type)) return E_OUTOFMEMORY;
    std::lock_guard<std::mutex> lock(mutex_);
    try {
      accepted_.push_back(copy);
    } catch (const std::bad_alloc&) {
      ds_free_media_type(&copy);
      return E_OUTOFMEMORY;
    }
    return S_OK;
  }
  STDMETHODIMP PassUpstream(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    // upstream adds a reference that is released right after the query.
    IPin* up = pin_.upstream();
    if (!up) return VFW_E_NOT_CONNECTED;
    const HRESULT hr = up->QueryInterface(iid, out);
    up->Release();
    return hr;
  }
  STDMETHODIMP GetNextSample(DsSample* sample, bool (*poll)(void*), void* context) override {
    if (!sample) return E_POINTER;
    // Waits in 50 ms slices. The results map to S_OK for a sample, S_FALSE at the end,
    // VFW_E_WRONG_STATE when stopped and E_ABORT when poll gives up.
    switch (handover_.next(sample, 50, poll, context)) {
      case DsHandover::Next::kSample: return S_OK;
      case DsHandover::Next::kEnd: return S_FALSE;
      case DsHandover::Next::kStopped: return VFW_E_WRONG_STATE;
      case DsHandover::Next::kAborted: break;
    }
    return E_ABORT;
  }
  STDMETHODIMP GetSegment(REFERENCE_TIME* start, REFERENCE_TIME* stop) override {
    if (!start || !stop) return E_POINTER;
    handover_.segment(start, stop);
    return S_OK;
  }
  STDMETHODIMP SetDiscard(BOOL on) override {
    handover_.set_discard(on != FALSE);
    return S_OK;
  }

  // ---- For the pin ----
  // Whether a proposed type matches an accepted entry: major type, subtype and format type, and a
  // format block that the readers can use.
  bool accepts(const AM_MEDIA_TYPE* type);
  // The accepted type at index, copied; false beyond the last.
  bool accepted_at(ULONG index, AM_MEDIA_TYPE* out) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (index >= accepted_.size()) return false;
    return ds_copy_media_type(out, &accepted_[index]);
  }
  DsHandover& handover() { return handover_; }
  // The pointer is read under the lock, but Notify is called without it so the graph is not called
  // with our mutex held.
  void notify_complete() {
    IMediaEventSink* events;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      events = events_;
    }
    if (events) events->Notify(EC_COMPLETE, S_OK, reinterpret_cast<LONG_PTR>(static_cast<IBaseFilter*>(this)));
  }
  bool stopped() {
    std::lock_guard<std::mutex> lock(mutex_);
    return state_ == State_Stopped;
  }
  ReaderPin* pin() { return &pin_; }

 private:
  void set_state(FILTER_STATE s) {
    std::lock_guard<std::mutex> lock(mutex_);
    state_ = s;
  }
  // A failed query passes its result through, such as VFW_E_NOT_CONNECTED with no upstream pin. A
  // success that yields null becomes E_NOTIMPL.
  template <class F>
  HRESULT seek(F call) {
    IMediaSeeking* s = nullptr;
    const HRESULT hr = PassUpstream(IID_IMediaSeeking, reinterpret_cast<void**>(&s));
    if (FAILED(hr) || !s) return FAILED(hr) ? hr : E_NOTIMPL;
    const HRESULT result = call(s);
    s->Release();
    return result;
  }

  LONG refs_ = 1;
  ReaderPin pin_;
  DsHandover handover_;
  std::mutex mutex_;
  // Types in the order AddAcceptedType added them; TypeEnum reads them by index.
  std::vector<AM_MEDIA_TYPE> accepted_;
  FILTER_STATE state_ = State_Stopped;
  IReferenceClock* clock_ = nullptr;
  IFilterGraph* graph_ = nullptr;
  IMediaEventSink* events_ = nullptr;
  wchar_t name_[MAX_FILTER_NAME] = {};

  friend class ReaderPin;
};

// ---- Enumerators ----

// The COM frame of an enumerator over something of the filter: the reference count, the filter kept
// alive, the position, QueryInterface, Reset and Clone. Derived adds Next and Skip.
template <class Interface, const IID* kIid, class Derived>
class FilterEnum : public Interface {
 public:
  // Each enumerator holds a filter reference for its whole life and drops it in Release.
  FilterEnum(MediaReader* filter, ULONG at) : filter_(filter), at_(at) { filter_->AddRef(); }
  STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    if (iid != IID_IUnknown && iid != *kIid) {
      *out = nullptr;
      return E_NOINTERFACE;
    }
    *out = static_cast<Interface*>(this);
    AddRef();
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return InterlockedIncrement(&refs_); }
  STDMETHODIMP_(ULONG) Release() override {
    const LONG left = InterlockedDecrement(&refs_);
    if (left == 0) {
      filter_->Release();
      // Deleted as Derived, the type that was allocated.
      delete static_cast<Derived*>(this);
    }
    return left;
  }
  STDMETHODIMP Reset() override {
    at_ = 0;
    return S_OK;
  }
  STDMETHODIMP Clone(Interface** out) override {
    if (!out) return E_POINTER;
    *out = new (std::nothrow) Derived(filter_, at_);
    return *out ? S_OK : E_OUTOFMEMORY;
  }

 protected:
  MediaReader* filter_;
  ULONG at_;

 private:
  LONG refs_ = 1;
};

// The filter's one pin.
class PinEnum final : public FilterEnum<IEnumPins, &IID_IEnumPins, PinEnum> {
 public:
  using FilterEnum::FilterEnum;
  // at_ is 0 before the one pin is handed out and 1 after. Next(2) from the start gives the pin,
  // fetched 1 and S_FALSE; a second Next(1) gives nothing and S_FALSE.
  STDMETHODIMP Next(ULONG count, IPin** pins, ULONG* fetched) override {
    if (!pins || (count > 1 && !fetched)) return E_POINTER;
    ULONG n = 0;
    if (count > 0 && at_ == 0) {
      pins[0] = static_cast<IPin*>(filter_->pin());
      pins[0]->AddRef();
      at_ = 1;
      n = 1;
    }
    if (fetched) *fetched = n;
    return n == count ? S_OK : S_FALSE;
  }
  STDMETHODIMP Skip(ULONG count) override {
    // left is how many pins remain. Skip(2) from the start sets at_ to 1 and returns S_FALSE;
    // Skip(0) changes nothing and returns S_OK.
    const ULONG left = at_ == 0 ? 1 : 0;
    at_ = count >= 1 ? 1 : at_;
    return count <= left ? S_OK : S_FALSE;
  }
};

// The media types the pin accepts, in the order they were added.
class TypeEnum final : public FilterEnum<IEnumMediaTypes, &IID_IEnumMediaTypes, TypeEnum> {
 public:
  using FilterEnum::FilterEnum;
  // Each entry is its own CoTaskMemAlloc block with a deep-copied format, for the caller to free.
  // The loop ends early at the last type or on allocation failure.
  STDMETHODIMP Next(ULONG count, AM_MEDIA_TYPE** types, ULONG* fetched) override {
    if (!types || (count > 1 && !fetched)) return E_POINTER;
    ULONG n = 0;
    while (n < count) {
      AM_MEDIA_TYPE* t = static_cast<AM_MEDIA_TYPE*>(CoTaskMemAlloc(sizeof(AM_MEDIA_TYPE)));
      if (!t) break;
      if (!filter_->accepted_at(at_, t)) {
        CoTaskMemFree(t);
        break;
      }
      types[n++] = t;
      ++at_;
    }
    if (fetched) *fetched = n;
    return n == count ? S_OK : S_FALSE;
  }
  STDMETHODIMP Skip(ULONG count) override {
    // After moving, the entry just skipped must exist. With three types, Skip(3) from 0 probes
    // index 2 and gives S_OK. Skip(4) probes index 3 and gives S_FALSE, and at_ stays at 4, so
    // Next returns nothing.
    at_ += count;
    AM_MEDIA_TYPE probe;
    if (at_ == 0 || filter_->accepted_at(at_ - 1, &probe)) {
      if (at_ != 0) ds_free_media_type(&probe);
      return S_OK;
    }
    return S_FALSE;
  }
};

STDMETHODIMP MediaReader::EnumPins(IEnumPins** out) {
  if (!out) return E_POINTER;
  *out = new (std::nothrow) PinEnum(this, 0);
  return *out ? S_OK : E_OUTOFMEMORY;
}

// The list is searched under the lock; the format block is parsed after the lock is released. A
// listed type with a format other than VideoInfo or WaveFormatEx is still refused.
bool MediaReader::accepts(const AM_MEDIA_TYPE* type) {
  if (!type) return false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    bool listed = false;
    for (const AM_MEDIA_TYPE& t : accepted_) {
      if (t.majortype == type->majortype && t.subtype == type->subtype && t.formattype == type->formattype) {
        listed = true;
        break;
      }
    }
    if (!listed) return false;
  }
  if (type->formattype == FORMAT_VideoInfo) {
    // The position in this table is cast to DsVideoSubtype, so its order has to match that enum.
    static const GUID* const subtypes[DS_SUBTYPE_COUNT] = {&MEDIASUBTYPE_RGB1,   &MEDIASUBTYPE_RGB4,
                                                           &MEDIASUBTYPE_RGB8,   &MEDIASUBTYPE_RGB565,
                                                           &MEDIASUBTYPE_RGB555, &MEDIASUBTYPE_RGB24,
                                                           &MEDIASUBTYPE_RGB32,  &MEDIASUBTYPE_ARGB32};
    for (int i = 0; i < DS_SUBTYPE_COUNT; ++i) {
      if (type->subtype == *subtypes[i]) {
        DsVideoFormat f;
        return ds_parse_video_format(type->pbFormat, type->cbFormat, static_cast<DsVideoSubtype>(i), &f);
      }
    }
    return false;
  }
  if (type->formattype == FORMAT_WaveFormatEx) {
    DsSoundFormat f;
    return ds_parse_sound_format(type->pbFormat, type->cbFormat, &f);
  }
  return false;
}

// ---- The pin ----

STDMETHODIMP ReaderPin::QueryInterface(REFIID iid, void** out) {
  if (!out) return E_POINTER;
  if (iid == IID_IUnknown || iid == IID_IPin) {
    *out = static_cast<IPin*>(this);
  } else if (iid == IID_IMemInputPin) {
    *out = static_cast<IMemInputPin*>(this);
  } else {
    *out = nullptr;
    return E_NOINTERFACE;
  }
  AddRef();
  return S_OK;
}
STDMETHODIMP_(ULONG) ReaderPin::AddRef() { return filter_->AddRef(); }
STDMETHODIMP_(ULONG) ReaderPin::Release() { return filter_->Release(); }

// Connecting needs a stopped filter, an accepted type and no existing connection. The type is
// copied before the upstream pin gets a reference, so a failed copy takes none.
STDMETHODIMP ReaderPin::ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* type) {
  if (!connector || !type) return E_POINTER;
  if (!filter_->stopped()) return VFW_E_NOT_STOPPED;
  if (!filter_->accepts(type)) return VFW_E_TYPE_NOT_ACCEPTED;
  std::lock_guard<std::mutex> lock(mutex_);
  if (connected_) return VFW_E_ALREADY_CONNECTED;
  AM_MEDIA_TYPE copy;
  if (!ds_copy_media_type(&copy, type)) return E_OUTOFMEMORY;
  connector->AddRef();
  connected_ = connector;
  type_ = copy;
  return S_OK;
}

void ReaderPin::disconnect() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (connected_) connected_->Release();
  connected_ = nullptr;
  ds_free_media_type(&type_);
  type_ = AM_MEDIA_TYPE();
}

// Returns S_FALSE when not connected. The check and disconnect() take the pin mutex separately.
STDMETHODIMP ReaderPin::Disconnect() {
  if (!filter_->stopped()) return VFW_E_NOT_STOPPED;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!connected_) return S_FALSE;
  }
  disconnect();
  return S_OK;
}

// The reference belongs to the caller.
IPin* ReaderPin::upstream() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (connected_) connected_->AddRef();
  return connected_;
}

STDMETHODIMP ReaderPin::ConnectedTo(IPin** pin) {
  if (!pin) return E_POINTER;
  *pin = upstream();
  return *pin ? S_OK : VFW_E_NOT_CONNECTED;
}

STDMETHODIMP ReaderPin::ConnectionMediaType(AM_MEDIA_TYPE* type) {
  if (!type) return E_POINTER;
  std::lock_guard<std::mutex> lock(mutex_);
  // An unconnected pin reports an empty type.
  if (!connected_) {
    *type = AM_MEDIA_TYPE();
    return VFW_E_NOT_CONNECTED;
  }
  return ds_copy_media_type(type, &type_) ? S_OK : E_OUTOFMEMORY;
}

STDMETHODIMP ReaderPin::QueryPinInfo(PIN_INFO* info) {
  if (!info) return E_POINTER;
  // pFilter carries a reference the caller must release.
  info->pFilter = static_cast<IBaseFilter*>(filter_);
  filter_->AddRef();
  info->dir = PINDIR_INPUT;
  lstrcpynW(info->achName, kPinName, MAX_PIN_NAME);
  return S_OK;
}

STDMETHODIMP ReaderPin::QueryId(LPWSTR* id) {
  if (!id) return E_POINTER;
  *id = static_cast<LPWSTR>(CoTaskMemAlloc(sizeof kPinName));
  if (!*id) return E_OUTOFMEMORY;
  CopyMemory(*id, kPinName, sizeof kPinName);
  return S_OK;
}

STDMETHODIMP ReaderPin::QueryAccept(const AM_MEDIA_TYPE* type) { return filter_->accepts(type) ? S_OK : S_FALSE; }

STDMETHODIMP ReaderPin::EnumMediaTypes(IEnumMediaTypes** out) {
  if (!out) return E_POINTER;
  *out = new (std::nothrow) TypeEnum(filter_, 0);
  return *out ? S_OK : E_OUTOFMEMORY;
}

// The reader sees end of stream first, then the graph's event sink gets EC_COMPLETE with the
// filter as its parameter.
STDMETHODIMP ReaderPin::EndOfStream() {
  filter_->handover().end_of_stream();
  filter_->notify_complete();
  return S_OK;
}

STDMETHODIMP ReaderPin::BeginFlush() {
  filter_->handover().begin_flush();
  return S_OK;
}

STDMETHODIMP ReaderPin::EndFlush() {
  filter_->handover().end_flush();
  return S_OK;
}

STDMETHODIMP ReaderPin::NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double) {
  filter_->handover().new_segment(start, stop);
  return S_OK;
}

STDMETHODIMP ReaderPin::Receive(IMediaSample* sample) {
  if (!sample) return E_POINTER;
  DsSample s;
  // The token is the sample itself; the handover adds its reference only when it keeps the sample.
  s.token = sample;
  BYTE* data = nullptr;
  if (FAILED(sample->GetPointer(&data))) return E_FAIL;
  s.data = data;
  const long length = sample->GetActualDataLength();
  // A negative data length is treated as 0.
  s.length = length > 0 ? length : 0;
  REFERENCE_TIME start = 0, stop = 0;
  const HRESULT times = sample->GetTime(&start, &stop);
  if (SUCCEEDED(times)) {
    s.has_times = true;
    s.start = start;
    // Without a stop time, stop is start plus one; for example, start 5,000,000 gives stop
    // 5,000,001.
    s.stop = times == VFW_S_NO_STOP_TIME ? start + 1 : stop;
  }
  AM_MEDIA_TYPE* changed = nullptr;
  // A type carried on the sample replaces the connection type only if it is accepted and copies.
  // Otherwise the sample is refused with VFW_E_TYPE_NOT_ACCEPTED. Either way, the block
  // GetMediaType returned is freed here.
  if (sample->GetMediaType(&changed) == S_OK && changed) {
    if (filter_->accepts(changed)) {
      // The pin mutex guards type_ against ConnectionMediaType on other threads.
      std::lock_guard<std::mutex> lock(mutex_);
      AM_MEDIA_TYPE copy;
      if (ds_copy_media_type(&copy, changed)) {
        ds_free_media_type(&type_);
        type_ = copy;
        s.type_changed = true;
      }
    }
    ds_free_media_type(changed);
    CoTaskMemFree(changed);
    if (!s.type_changed) return VFW_E_TYPE_NOT_ACCEPTED;
  }
  // A discarded sample still counts as delivered. S_FALSE while flushing tells upstream to stop
  // sending; a stopped filter gives VFW_E_WRONG_STATE.
  switch (filter_->handover().receive(s)) {
    case DsHandover::Receipt::kTaken:
    case DsHandover::Receipt::kDiscarded: return S_OK;
    case DsHandover::Receipt::kFlushing: return S_FALSE;
    case DsHandover::Receipt::kStopped: break;
  }
  return VFW_E_WRONG_STATE;
}

STDMETHODIMP ReaderPin::ReceiveMultiple(IMediaSample** samples, long count, long* processed) {
  if (!samples || !processed) return E_POINTER;
  *processed = 0;
  HRESULT hr = S_OK;
  // Stops at the first result that is not S_OK; processed counts the samples delivered before it.
  // A count of 0 returns S_OK.
  for (long i = 0; i < count; ++i) {
    hr = Receive(samples[i]);
    if (hr != S_OK) break;
    ++*processed;
  }
  return hr;
}

}  // namespace

// The caller receives the filter's initial reference.
HRESULT ds_create_media_reader(IBaseFilter** filter) {
  if (!filter) return E_POINTER;
  MediaReader* reader = new (std::nothrow) MediaReader();
  *filter = reader;
  return reader ? S_OK : E_OUTOFMEMORY;
}
