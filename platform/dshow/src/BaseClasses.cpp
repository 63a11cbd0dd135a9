#include "platform/dshow/baseclasses.h"

#include <cstring>
#include <vector>

#include "platform/com/shlobj.h"

namespace {
// A program that has filters of its own has the graph's classes from its
// start, as a system with the runtime installed has.
const bool kClassesRegistered = (platform::dshow::RegisterClassObjects(), true);
}  // namespace

namespace platform::dshow {

HRESULT GetInterface(IUnknown* unknown, void** object) {
  if (!object) return E_POINTER;
  *object = unknown;
  unknown->AddRef();
  return S_OK;
}

namespace {

LPWSTR TaskCopy(const std::u16string& text) {
  auto* copy = static_cast<WCHAR*>(CoTaskMemAlloc((text.size() + 1) * sizeof(WCHAR)));
  if (!copy) return nullptr;
  std::memcpy(copy, text.c_str(), (text.size() + 1) * sizeof(WCHAR));
  return copy;
}

void CopyName(WCHAR* target, size_t capacity, const std::u16string& name) {
  size_t n = std::min(name.size(), capacity - 1);
  std::memcpy(target, name.data(), n * sizeof(WCHAR));
  target[n] = 0;
}

// Pins of a filter, each with a reference while the enumerator holds it.
class PinEnumerator final : public CUnknown, public IEnumPins {
 public:
  explicit PinEnumerator(CBaseFilter* filter, ULONG position = 0)
      : CUnknown("pin enumerator"), fFilter(filter), fPosition(position) {
    fFilter->AddRef();
  }
  ~PinEnumerator() override { fFilter->Release(); }
  DECLARE_IUNKNOWN
  HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID iid, void** object) override {
    if (iid == IID_IUnknown || iid == IID_IEnumPins) return GetInterface(static_cast<IEnumPins*>(this), object);
    return CUnknown::NonDelegatingQueryInterface(iid, object);
  }
  HRESULT STDMETHODCALLTYPE Next(ULONG count, IPin** pins, ULONG* fetched) override {
    if (!pins) return E_POINTER;
    ULONG n = 0;
    while (n < count && int(fPosition) < fFilter->GetPinCount()) {
      CBasePin* pin = fFilter->GetPin(int(fPosition++));
      if (!pin) continue;
      pins[n] = pin;
      pin->AddRef();
      ++n;
    }
    if (fetched) *fetched = n;
    return n == count ? S_OK : S_FALSE;
  }
  HRESULT STDMETHODCALLTYPE Skip(ULONG count) override {
    fPosition += count;
    return int(fPosition) <= fFilter->GetPinCount() ? S_OK : S_FALSE;
  }
  HRESULT STDMETHODCALLTYPE Reset() override {
    fPosition = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Clone(IEnumPins** copy) override {
    if (!copy) return E_POINTER;
    auto* other = new PinEnumerator(fFilter, fPosition);
    return GetInterface(static_cast<IEnumPins*>(other), reinterpret_cast<void**>(copy));
  }

 private:
  CBaseFilter* fFilter;
  ULONG fPosition;
};

// A pin's preferred types, each fetched one the caller's.
class TypeEnumerator final : public CUnknown, public IEnumMediaTypes {
 public:
  explicit TypeEnumerator(CBasePin* pin, ULONG position = 0)
      : CUnknown("type enumerator"), fPin(pin), fPosition(position) {
    fPin->AddRef();
  }
  ~TypeEnumerator() override { fPin->Release(); }
  DECLARE_IUNKNOWN
  HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID iid, void** object) override {
    if (iid == IID_IUnknown || iid == IID_IEnumMediaTypes)
      return GetInterface(static_cast<IEnumMediaTypes*>(this), object);
    return CUnknown::NonDelegatingQueryInterface(iid, object);
  }
  HRESULT STDMETHODCALLTYPE Next(ULONG count, AM_MEDIA_TYPE** types, ULONG* fetched) override {
    if (!types) return E_POINTER;
    ULONG n = 0;
    while (n < count) {
      CMediaType type;
      if (fPin->GetMediaType(int(fPosition), &type) != S_OK) break;
      ++fPosition;
      types[n] = CreateMediaType(&type);
      if (!types[n]) break;
      ++n;
    }
    if (fetched) *fetched = n;
    return n == count ? S_OK : S_FALSE;
  }
  HRESULT STDMETHODCALLTYPE Skip(ULONG count) override {
    fPosition += count;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Reset() override {
    fPosition = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Clone(IEnumMediaTypes** copy) override {
    if (!copy) return E_POINTER;
    auto* other = new TypeEnumerator(fPin, fPosition);
    return GetInterface(static_cast<IEnumMediaTypes*>(other), reinterpret_cast<void**>(copy));
  }

 private:
  CBasePin* fPin;
  ULONG fPosition;
};

// A type that names its major type, subtype and format is a full type.
bool IsPartial(const AM_MEDIA_TYPE* type) {
  return type->majortype == GUID_NULL || type->subtype == GUID_NULL || type->formattype == GUID_NULL;
}

}  // namespace

// --- CUnknown ---

CUnknown::CUnknown(const char* objectName) : fObjectName(objectName) {}

CUnknown::~CUnknown() = default;

HRESULT CUnknown::NonDelegatingQueryInterface(REFIID, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  return E_NOINTERFACE;
}

ULONG CUnknown::NonDelegatingAddRef() { return ULONG(++fReferences); }

ULONG CUnknown::NonDelegatingRelease() {
  long left = --fReferences;
  if (left == 0) {
    // Kept above zero while the destructor runs, so that what it releases
    // cannot bring the object back here.
    fReferences = 1;
    delete this;
  }
  return ULONG(left > 0 ? left : 0);
}

// --- CBaseFilter ---

CBaseFilter::CBaseFilter(const char* objectName, IUnknown*, CCritSec* lock, REFCLSID clsid)
    : CUnknown(objectName), fLock(lock), fClsid(clsid) {}

CBaseFilter::~CBaseFilter() = default;

HRESULT CBaseFilter::NonDelegatingQueryInterface(REFIID iid, void** object) {
  if (iid == IID_IUnknown || iid == IID_IBaseFilter || iid == IID_IMediaFilter || iid == IID_IPersist)
    return GetInterface(static_cast<IBaseFilter*>(this), object);
  if (iid == IID_IAMovieSetup) return GetInterface(static_cast<IAMovieSetup*>(this), object);
  return CUnknown::NonDelegatingQueryInterface(iid, object);
}

HRESULT CBaseFilter::GetClassID(CLSID* clsid) {
  if (!clsid) return E_POINTER;
  *clsid = fClsid;
  return S_OK;
}

HRESULT CBaseFilter::Stop() {
  CAutoLock lock(fLock);
  HRESULT result = S_OK;
  if (fState != State_Stopped) {
    for (int i = 0; i < GetPinCount(); ++i) {
      CBasePin* pin = GetPin(i);
      if (pin && pin->IsConnected()) {
        HRESULT hr = pin->Inactive();
        if (FAILED(hr) && SUCCEEDED(result)) result = hr;
      }
    }
  }
  fState = State_Stopped;
  return result;
}

HRESULT CBaseFilter::Pause() {
  CAutoLock lock(fLock);
  if (fState == State_Stopped) {
    for (int i = 0; i < GetPinCount(); ++i) {
      CBasePin* pin = GetPin(i);
      if (pin && pin->IsConnected()) {
        HRESULT hr = pin->Active();
        if (FAILED(hr)) {
          for (int j = 0; j < i; ++j)
            if (CBasePin* done = GetPin(j); done && done->IsConnected()) done->Inactive();
          return hr;
        }
      }
    }
  }
  fState = State_Paused;
  return S_OK;
}

HRESULT CBaseFilter::Run(REFERENCE_TIME start) {
  CAutoLock lock(fLock);
  fStart = start;
  if (fState == State_Stopped) {
    HRESULT hr = Pause();
    if (FAILED(hr)) return hr;
  }
  if (fState != State_Running) {
    for (int i = 0; i < GetPinCount(); ++i) {
      CBasePin* pin = GetPin(i);
      if (pin && pin->IsConnected()) {
        HRESULT hr = pin->Run(start);
        if (FAILED(hr)) return hr;
      }
    }
  }
  fState = State_Running;
  return S_OK;
}

HRESULT CBaseFilter::GetState(DWORD, FILTER_STATE* state) {
  if (!state) return E_POINTER;
  *state = fState;
  return S_OK;
}

HRESULT CBaseFilter::SetSyncSource(IReferenceClock* clock) {
  CAutoLock lock(fLock);
  fClock = clock;
  return S_OK;
}

HRESULT CBaseFilter::GetSyncSource(IReferenceClock** clock) {
  if (!clock) return E_POINTER;
  *clock = nullptr;  // no clock object travels in this layer
  return S_OK;
}

HRESULT CBaseFilter::EnumPins(IEnumPins** pins) {
  if (!pins) return E_POINTER;
  auto* enumerator = new PinEnumerator(this);
  return GetInterface(static_cast<IEnumPins*>(enumerator), reinterpret_cast<void**>(pins));
}

HRESULT CBaseFilter::FindPin(LPCWSTR id, IPin** pin) {
  if (!id || !pin) return E_POINTER;
  *pin = nullptr;
  for (int i = 0; i < GetPinCount(); ++i) {
    CBasePin* candidate = GetPin(i);
    if (candidate && candidate->Name() == std::u16string(id))
      return GetInterface(static_cast<IPin*>(candidate), reinterpret_cast<void**>(pin));
  }
  return VFW_E_NOT_FOUND;
}

HRESULT CBaseFilter::QueryFilterInfo(FILTER_INFO* info) {
  if (!info) return E_POINTER;
  CopyName(info->achName, MAX_FILTER_NAME, fName);
  info->pGraph = fGraph;
  if (fGraph) fGraph->AddRef();
  return S_OK;
}

HRESULT CBaseFilter::JoinFilterGraph(IFilterGraph* graph, LPCWSTR name) {
  CAutoLock lock(fLock);
  fGraph = graph;
  fSink = nullptr;
  if (graph) {
    void* sink = nullptr;
    // The graph owns the filter, so its sink is held uncounted.
    if (SUCCEEDED(graph->QueryInterface(IID_IMediaEventSink, &sink))) {
      fSink = static_cast<IMediaEventSink*>(sink);
      fSink->Release();
    }
  }
  fName = name ? std::u16string(name) : std::u16string();
  return S_OK;
}

HRESULT CBaseFilter::QueryVendorInfo(LPWSTR* info) {
  if (!info) return E_POINTER;
  *info = nullptr;
  return E_NOTIMPL;
}

HRESULT CBaseFilter::Register() { return GetSetupData() ? S_OK : S_FALSE; }

HRESULT CBaseFilter::Unregister() { return GetSetupData() ? S_OK : S_FALSE; }

HRESULT CBaseFilter::NotifyEvent(long code, LONG_PTR param1, LONG_PTR param2) {
  IMediaEventSink* sink = fSink;
  return sink ? sink->Notify(code, param1, param2) : E_NOTIMPL;
}

// --- CBasePin ---

CBasePin::CBasePin(const char* objectName, CBaseFilter* filter, CCritSec* lock, HRESULT* result, LPCWSTR name,
                   PIN_DIRECTION direction)
    : CUnknown(objectName), fFilter(filter), fLock(lock), fName(name ? name : u""), fDirection(direction) {
  if (result) *result = S_OK;
}

CBasePin::~CBasePin() {
  if (fConnected) fConnected->Release();
}

HRESULT CBasePin::NonDelegatingQueryInterface(REFIID iid, void** object) {
  if (iid == IID_IUnknown || iid == IID_IPin) return GetInterface(static_cast<IPin*>(this), object);
  return CUnknown::NonDelegatingQueryInterface(iid, object);
}

ULONG CBasePin::NonDelegatingAddRef() { return fFilter->AddRef(); }

ULONG CBasePin::NonDelegatingRelease() { return fFilter->Release(); }

HRESULT CBasePin::AttemptConnection(IPin* receive, const CMediaType* type) {
  if (CheckMediaType(type) != S_OK) return VFW_E_TYPE_NOT_ACCEPTED;
  fConnected = receive;
  fConnected->AddRef();
  HRESULT hr = SetMediaType(type);
  if (SUCCEEDED(hr)) hr = receive->ReceiveConnection(this, type);
  if (SUCCEEDED(hr)) {
    hr = CompleteConnect(receive);
    if (SUCCEEDED(hr)) return S_OK;
    receive->Disconnect();
  }
  BreakConnect();
  fConnected->Release();
  fConnected = nullptr;
  return FAILED(hr) ? hr : VFW_E_CANNOT_CONNECT;
}

HRESULT CBasePin::Connect(IPin* receive, const AM_MEDIA_TYPE* type) {
  if (!receive) return E_POINTER;
  CAutoLock lock(fLock);
  if (fConnected) return VFW_E_ALREADY_CONNECTED;
  if (!IsStopped()) return VFW_E_NOT_STOPPED;
  HRESULT hr = CheckConnect(receive);
  if (FAILED(hr)) {
    BreakConnect();
    return hr;
  }
  if (type && !IsPartial(type)) {
    CMediaType full;
    CopyMediaType(&full, type);
    hr = AttemptConnection(receive, &full);
    if (FAILED(hr)) BreakConnect();
    return hr;
  }
  hr = VFW_E_NO_ACCEPTABLE_TYPES;
  for (int position = 0;; ++position) {
    CMediaType offered;
    if (GetMediaType(position, &offered) != S_OK) break;
    if (type && type->majortype != GUID_NULL && offered.majortype != type->majortype) continue;
    hr = AttemptConnection(receive, &offered);
    if (SUCCEEDED(hr)) return hr;
    // The next attempt checks the peer again.
    HRESULT again = CheckConnect(receive);
    if (FAILED(again)) return again;
  }
  BreakConnect();
  return hr;
}

HRESULT CBasePin::ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* type) {
  if (!connector || !type) return E_POINTER;
  CAutoLock lock(fLock);
  if (fConnected) return VFW_E_ALREADY_CONNECTED;
  if (!IsStopped()) return VFW_E_NOT_STOPPED;
  HRESULT hr = CheckConnect(connector);
  if (FAILED(hr)) {
    BreakConnect();
    return hr;
  }
  CMediaType offered;
  CopyMediaType(&offered, type);
  if (CheckMediaType(&offered) != S_OK) {
    BreakConnect();
    return VFW_E_TYPE_NOT_ACCEPTED;
  }
  fConnected = connector;
  fConnected->AddRef();
  hr = SetMediaType(&offered);
  if (SUCCEEDED(hr)) hr = CompleteConnect(connector);
  if (FAILED(hr)) {
    BreakConnect();
    fConnected->Release();
    fConnected = nullptr;
  }
  return hr;
}

HRESULT CBasePin::Disconnect() {
  CAutoLock lock(fLock);
  if (!IsStopped()) return VFW_E_NOT_STOPPED;
  if (!fConnected) return S_FALSE;
  BreakConnect();
  fConnected->Release();
  fConnected = nullptr;
  return S_OK;
}

HRESULT CBasePin::ConnectedTo(IPin** pin) {
  if (!pin) return E_POINTER;
  *pin = nullptr;
  if (!fConnected) return VFW_E_NOT_CONNECTED;
  return GetInterface(fConnected, reinterpret_cast<void**>(pin));
}

HRESULT CBasePin::ConnectionMediaType(AM_MEDIA_TYPE* type) {
  if (!type) return E_POINTER;
  CAutoLock lock(fLock);
  if (!fConnected) {
    std::memset(type, 0, sizeof *type);
    return VFW_E_NOT_CONNECTED;
  }
  return CopyMediaType(type, &fMediaType);
}

HRESULT CBasePin::QueryPinInfo(PIN_INFO* info) {
  if (!info) return E_POINTER;
  info->pFilter = fFilter;
  fFilter->AddRef();
  info->dir = fDirection;
  CopyName(info->achName, MAX_PIN_NAME, fName);
  return S_OK;
}

HRESULT CBasePin::QueryDirection(PIN_DIRECTION* direction) {
  if (!direction) return E_POINTER;
  *direction = fDirection;
  return S_OK;
}

HRESULT CBasePin::QueryId(LPWSTR* id) {
  if (!id) return E_POINTER;
  *id = TaskCopy(fName);
  return *id ? S_OK : E_OUTOFMEMORY;
}

HRESULT CBasePin::QueryAccept(const AM_MEDIA_TYPE* type) {
  if (!type) return E_POINTER;
  CMediaType offered;
  CopyMediaType(&offered, type);
  return CheckMediaType(&offered) == S_OK ? S_OK : S_FALSE;
}

HRESULT CBasePin::EnumMediaTypes(IEnumMediaTypes** types) {
  if (!types) return E_POINTER;
  auto* enumerator = new TypeEnumerator(this);
  return GetInterface(static_cast<IEnumMediaTypes*>(enumerator), reinterpret_cast<void**>(types));
}

HRESULT CBasePin::QueryInternalConnections(IPin**, ULONG*) { return E_NOTIMPL; }

HRESULT CBasePin::EndOfStream() { return S_OK; }

HRESULT CBasePin::BeginFlush() { return S_OK; }

HRESULT CBasePin::EndFlush() { return S_OK; }

HRESULT CBasePin::NewSegment(REFERENCE_TIME, REFERENCE_TIME, double) { return S_OK; }

HRESULT CBasePin::GetMediaType(int, CMediaType*) { return VFW_S_NO_MORE_ITEMS; }

HRESULT CBasePin::SetMediaType(const CMediaType* type) {
  fMediaType = *type;
  return S_OK;
}

HRESULT CBasePin::CheckConnect(IPin* pin) {
  PIN_DIRECTION direction;
  HRESULT hr = pin->QueryDirection(&direction);
  if (FAILED(hr)) return hr;
  return direction == fDirection ? VFW_E_CANNOT_CONNECT : S_OK;
}

HRESULT CBasePin::BreakConnect() { return S_OK; }

HRESULT CBasePin::CompleteConnect(IPin*) { return S_OK; }

HRESULT CBasePin::Active() { return S_OK; }

HRESULT CBasePin::Inactive() { return S_OK; }

HRESULT CBasePin::Run(REFERENCE_TIME) { return S_OK; }

// --- CBaseOutputPin ---

CBaseOutputPin::CBaseOutputPin(const char* objectName, CBaseFilter* filter, CCritSec* lock, HRESULT* result,
                               LPCWSTR name)
    : CBasePin(objectName, filter, lock, result, name, PINDIR_OUTPUT) {}

CBaseOutputPin::~CBaseOutputPin() { CBaseOutputPin::BreakConnect(); }

HRESULT CBaseOutputPin::CheckConnect(IPin* pin) {
  HRESULT hr = CBasePin::CheckConnect(pin);
  if (FAILED(hr)) return hr;
  if (fInputPin) fInputPin->Release();
  fInputPin = nullptr;
  void* input = nullptr;
  hr = pin->QueryInterface(IID_IMemInputPin, &input);
  if (FAILED(hr)) return E_NOINTERFACE;
  fInputPin = static_cast<IMemInputPin*>(input);
  return S_OK;
}

HRESULT CBaseOutputPin::CompleteConnect(IPin*) { return DecideAllocator(fInputPin, &fAllocator); }

HRESULT CBaseOutputPin::BreakConnect() {
  if (fAllocator) {
    fAllocator->Decommit();
    fAllocator->Release();
    fAllocator = nullptr;
  }
  if (fInputPin) {
    fInputPin->Release();
    fInputPin = nullptr;
  }
  return S_OK;
}

HRESULT CBaseOutputPin::DecideAllocator(IMemInputPin* pin, IMemAllocator** allocator) {
  if (!pin || !allocator) return E_POINTER;
  *allocator = nullptr;
  ALLOCATOR_PROPERTIES request{};
  pin->GetAllocatorRequirements(&request);
  if (request.cbAlign == 0) request.cbAlign = 1;
  HRESULT hr = pin->GetAllocator(allocator);
  if (SUCCEEDED(hr)) {
    ALLOCATOR_PROPERTIES props = request;
    hr = DecideBufferSize(*allocator, &props);
    if (SUCCEEDED(hr)) hr = pin->NotifyAllocator(*allocator, FALSE);
    if (SUCCEEDED(hr)) return S_OK;
  }
  if (*allocator) {
    (*allocator)->Release();
    *allocator = nullptr;
  }
  hr = InitAllocator(allocator);
  if (FAILED(hr)) return hr;
  ALLOCATOR_PROPERTIES props = request;
  hr = DecideBufferSize(*allocator, &props);
  if (SUCCEEDED(hr)) hr = pin->NotifyAllocator(*allocator, FALSE);
  if (FAILED(hr)) {
    (*allocator)->Release();
    *allocator = nullptr;
  }
  return hr;
}

HRESULT CBaseOutputPin::InitAllocator(IMemAllocator** allocator) {
  if (!allocator) return E_POINTER;
  *allocator = new CMemAllocator();  // with its one reference
  return S_OK;
}

HRESULT CBaseOutputPin::GetDeliveryBuffer(IMediaSample** sample, REFERENCE_TIME* start, REFERENCE_TIME* stop,
                                          DWORD flags) {
  if (!sample) return E_POINTER;
  *sample = nullptr;
  if (!fAllocator) return VFW_E_NO_ALLOCATOR;
  return fAllocator->GetBuffer(sample, start, stop, flags);
}

HRESULT CBaseOutputPin::Deliver(IMediaSample* sample) {
  if (!fInputPin) return VFW_E_NOT_CONNECTED;
  return fInputPin->Receive(sample);
}

HRESULT CBaseOutputPin::DeliverEndOfStream() {
  if (!fConnected) return VFW_E_NOT_CONNECTED;
  return fConnected->EndOfStream();
}

HRESULT CBaseOutputPin::Active() {
  if (!fAllocator) return VFW_E_NO_ALLOCATOR;
  return fAllocator->Commit();
}

HRESULT CBaseOutputPin::Inactive() {
  if (!fAllocator) return VFW_E_NO_ALLOCATOR;
  return fAllocator->Decommit();
}

HRESULT CBaseOutputPin::EndOfStream() { return E_UNEXPECTED; }

HRESULT CBaseOutputPin::BeginFlush() { return E_UNEXPECTED; }

HRESULT CBaseOutputPin::EndFlush() { return E_UNEXPECTED; }

// --- CBaseStreamControl ---

CBaseStreamControl::CBaseStreamControl() = default;

HRESULT CBaseStreamControl::StartAt(const REFERENCE_TIME* start, DWORD cookie) {
  std::lock_guard<std::mutex> lock(fMutex);
  if (start && *start == MAXLONGLONG) {
    fInfo.dwFlags &= ~DWORD(AM_STREAM_INFO_START_DEFINED);
    fInfo.tStart = 0;
    fInfo.dwStartCookie = 0;
    return S_OK;
  }
  fInfo.tStart = start ? *start : 0;
  fInfo.dwStartCookie = cookie;
  fInfo.dwFlags |= AM_STREAM_INFO_START_DEFINED;
  return S_OK;
}

HRESULT CBaseStreamControl::StopAt(const REFERENCE_TIME* stop, BOOL sendExtra, DWORD cookie) {
  std::lock_guard<std::mutex> lock(fMutex);
  if (stop && *stop == MAXLONGLONG) {
    fInfo.dwFlags &= ~DWORD(AM_STREAM_INFO_STOP_DEFINED | AM_STREAM_INFO_STOP_SEND_EXTRA);
    fInfo.tStop = 0;
    fInfo.dwStopCookie = 0;
    return S_OK;
  }
  fInfo.tStop = stop ? *stop : 0;
  fInfo.dwStopCookie = cookie;
  fInfo.dwFlags |= AM_STREAM_INFO_STOP_DEFINED;
  if (sendExtra) fInfo.dwFlags |= AM_STREAM_INFO_STOP_SEND_EXTRA;
  else fInfo.dwFlags &= ~DWORD(AM_STREAM_INFO_STOP_SEND_EXTRA);
  return S_OK;
}

HRESULT CBaseStreamControl::GetInfo(AM_STREAM_INFO* info) {
  if (!info) return E_POINTER;
  std::lock_guard<std::mutex> lock(fMutex);
  *info = fInfo;
  return S_OK;
}

}  // namespace platform::dshow
