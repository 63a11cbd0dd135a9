// The filter graph: it holds its filters by name, connects their pins,
// moves them all between stopped, paused and running (downstream filters
// first when starting, upstream first when stopping, so nothing is
// delivered to a filter that is not ready for it), keeps the events its
// filters report, and lines push sources up by their latencies when asked
// to synchronise using stream offsets.
#include <algorithm>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "platform/dshow/baseclasses.h"
#include "platform/dshow/src/GraphObjects.h"
#include "platform/win32/handles.h"
#include "platform/win32/sync.h"

namespace platform::dshow {
namespace {

void ForEachPin(IBaseFilter* filter, const auto& visit) {
  IEnumPins* pins = nullptr;
  if (FAILED(filter->EnumPins(&pins)) || !pins) return;
  IPin* pin = nullptr;
  while (pins->Next(1, &pin, nullptr) == S_OK) {
    visit(pin);
    pin->Release();
  }
  pins->Release();
}

// The filters fed by this filter's connected output pins.
std::vector<IBaseFilter*> Downstream(IBaseFilter* filter) {
  std::vector<IBaseFilter*> below;
  ForEachPin(filter, [&](IPin* pin) {
    PIN_DIRECTION direction;
    IPin* peer = nullptr;
    if (FAILED(pin->QueryDirection(&direction)) || direction != PINDIR_OUTPUT) return;
    if (FAILED(pin->ConnectedTo(&peer)) || !peer) return;
    PIN_INFO info{};
    if (SUCCEEDED(peer->QueryPinInfo(&info)) && info.pFilter) {
      below.push_back(info.pFilter);
      info.pFilter->Release();  // the graph holds it
    }
    peer->Release();
  });
  return below;
}

class FilterEnumerator final : public CUnknown, public IEnumFilters {
 public:
  FilterEnumerator(std::vector<IBaseFilter*> filters, ULONG position)
      : CUnknown("filter enumerator"), fFilters(std::move(filters)), fPosition(position) {
    for (IBaseFilter* f : fFilters) f->AddRef();
  }
  ~FilterEnumerator() override {
    for (IBaseFilter* f : fFilters) f->Release();
  }
  DECLARE_IUNKNOWN
  HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID iid, void** object) override {
    if (iid == IID_IUnknown || iid == IID_IEnumFilters) return GetInterface(static_cast<IEnumFilters*>(this), object);
    return CUnknown::NonDelegatingQueryInterface(iid, object);
  }
  HRESULT STDMETHODCALLTYPE Next(ULONG count, IBaseFilter** filters, ULONG* fetched) override {
    if (!filters) return E_POINTER;
    ULONG n = 0;
    for (; n < count && fPosition < fFilters.size(); ++n) {
      filters[n] = fFilters[fPosition++];
      filters[n]->AddRef();
    }
    if (fetched) *fetched = n;
    return n == count ? S_OK : S_FALSE;
  }
  HRESULT STDMETHODCALLTYPE Skip(ULONG count) override {
    fPosition += count;
    return fPosition <= fFilters.size() ? S_OK : S_FALSE;
  }
  HRESULT STDMETHODCALLTYPE Reset() override {
    fPosition = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Clone(IEnumFilters** copy) override {
    if (!copy) return E_POINTER;
    auto* other = new FilterEnumerator(fFilters, fPosition);
    return GetInterface(static_cast<IEnumFilters*>(other), reinterpret_cast<void**>(copy));
  }

 private:
  std::vector<IBaseFilter*> fFilters;
  size_t fPosition;
};

class FilterGraph final : public CUnknown,
                          public IGraphBuilder,
                          public IMediaControl,
                          public IMediaEvent,
                          public IMediaEventSink,
                          public IAMGraphStreams {
 public:
  FilterGraph() : CUnknown("filter graph"), fEventReady(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}
  ~FilterGraph() override {
    Stop();
    // Connections hold the filters on both sides: they go first.
    for (const Entry& e : fFilters) ForEachPin(e.filter, [](IPin* pin) { pin->Disconnect(); });
    for (const Entry& e : fFilters) {
      e.filter->JoinFilterGraph(nullptr, nullptr);
      e.filter->Release();
    }
    if (fEventReady) CloseHandle(fEventReady);
  }
  DECLARE_IUNKNOWN
  HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID iid, void** object) override {
    if (iid == IID_IUnknown || iid == IID_IFilterGraph || iid == IID_IGraphBuilder)
      return GetInterface(static_cast<IGraphBuilder*>(this), object);
    if (iid == IID_IMediaControl) return GetInterface(static_cast<IMediaControl*>(this), object);
    if (iid == IID_IMediaEvent) return GetInterface(static_cast<IMediaEvent*>(this), object);
    if (iid == IID_IMediaEventSink) return GetInterface(static_cast<IMediaEventSink*>(this), object);
    if (iid == IID_IAMGraphStreams) return GetInterface(static_cast<IAMGraphStreams*>(this), object);
    return CUnknown::NonDelegatingQueryInterface(iid, object);
  }

  // IFilterGraph, IGraphBuilder
  HRESULT STDMETHODCALLTYPE AddFilter(IBaseFilter* filter, LPCWSTR name) override {
    if (!filter) return E_POINTER;
    std::lock_guard<std::recursive_mutex> lock(fMutex);
    for (const Entry& e : fFilters)
      if (e.filter == filter) return VFW_E_DUPLICATE_NAME;
    std::u16string wanted = name ? std::u16string(name) : std::u16string(u"Filter");
    std::u16string unique = wanted;
    for (int n = 1; Find(unique); ++n) {
      char16_t number[8];
      for (int i = 0, v = n; i < 4; ++i, v /= 10) number[3 - i] = char16_t(u'0' + v % 10);
      number[4] = 0;
      unique = wanted + u" " + number;
    }
    HRESULT hr = filter->JoinFilterGraph(this, unique.c_str());
    if (FAILED(hr)) return hr;
    filter->AddRef();
    fFilters.push_back({filter, unique});
    return unique == wanted ? S_OK : VFW_S_DUPLICATE_NAME;
  }
  HRESULT STDMETHODCALLTYPE RemoveFilter(IBaseFilter* filter) override {
    std::lock_guard<std::recursive_mutex> lock(fMutex);
    for (auto it = fFilters.begin(); it != fFilters.end(); ++it)
      if (it->filter == filter) {
        if (fState != State_Stopped) return VFW_E_NOT_STOPPED;
        ForEachPin(filter, [](IPin* pin) {
          IPin* peer = nullptr;
          if (SUCCEEDED(pin->ConnectedTo(&peer)) && peer) {
            peer->Disconnect();
            peer->Release();
          }
          pin->Disconnect();
        });
        filter->JoinFilterGraph(nullptr, nullptr);
        fFilters.erase(it);
        filter->Release();
        return S_OK;
      }
    return VFW_E_NOT_FOUND;
  }
  HRESULT STDMETHODCALLTYPE EnumFilters(IEnumFilters** filters) override {
    if (!filters) return E_POINTER;
    std::lock_guard<std::recursive_mutex> lock(fMutex);
    std::vector<IBaseFilter*> list;
    for (const Entry& e : fFilters) list.push_back(e.filter);
    auto* enumerator = new FilterEnumerator(std::move(list), 0);
    return GetInterface(static_cast<IEnumFilters*>(enumerator), reinterpret_cast<void**>(filters));
  }
  HRESULT STDMETHODCALLTYPE FindFilterByName(LPCWSTR name, IBaseFilter** filter) override {
    if (!name || !filter) return E_POINTER;
    std::lock_guard<std::recursive_mutex> lock(fMutex);
    *filter = Find(name);
    if (!*filter) return VFW_E_NOT_FOUND;
    (*filter)->AddRef();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE ConnectDirect(IPin* out, IPin* in, const AM_MEDIA_TYPE* type) override {
    if (!out || !in) return E_POINTER;
    std::lock_guard<std::recursive_mutex> lock(fMutex);
    if (fState != State_Stopped) return VFW_E_NOT_STOPPED;
    if (!InGraph(out) || !InGraph(in)) return VFW_E_NOT_IN_GRAPH;
    PIN_DIRECTION direction;
    if (FAILED(out->QueryDirection(&direction)) || direction != PINDIR_OUTPUT) return VFW_E_CANNOT_CONNECT;
    return out->Connect(in, type);
  }
  HRESULT STDMETHODCALLTYPE Disconnect(IPin* pin) override {
    if (!pin) return E_POINTER;
    return pin->Disconnect();
  }
  HRESULT STDMETHODCALLTYPE Connect(IPin* out, IPin* in) override { return ConnectDirect(out, in, nullptr); }

  // IMediaControl
  HRESULT STDMETHODCALLTYPE Run() override {
    std::lock_guard<std::recursive_mutex> lock(fMutex);
    if (fState == State_Running) return S_OK;
    if (fSyncUsingStreamOffset) AlignStreamOffsets();
    bool changing = false;
    for (IBaseFilter* filter : DownstreamFirst()) {
      HRESULT hr = filter->Run(0);
      if (FAILED(hr)) {
        StopAll();
        return hr;
      }
      changing |= hr == S_FALSE;
    }
    fState = State_Running;
    return changing ? S_FALSE : S_OK;
  }
  HRESULT STDMETHODCALLTYPE Pause() override {
    std::lock_guard<std::recursive_mutex> lock(fMutex);
    for (IBaseFilter* filter : DownstreamFirst()) {
      HRESULT hr = filter->Pause();
      if (FAILED(hr)) {
        StopAll();
        return hr;
      }
    }
    fState = State_Paused;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Stop() override {
    std::lock_guard<std::recursive_mutex> lock(fMutex);
    StopAll();
    return S_OK;
  }
  // A paused graph with a live source cannot cue: VFW_S_CANT_CUE as its
  // filter answers.
  HRESULT STDMETHODCALLTYPE GetState(LONG milliseconds, OAFilterState* state) override {
    if (!state) return E_POINTER;
    std::lock_guard<std::recursive_mutex> lock(fMutex);
    HRESULT result = S_OK;
    for (const Entry& e : fFilters) {
      FILTER_STATE s;
      HRESULT hr = e.filter->GetState(DWORD(milliseconds < 0 ? 0 : milliseconds), &s);
      if (FAILED(hr)) return hr;
      if (hr == VFW_S_CANT_CUE) result = VFW_S_CANT_CUE;
      else if (hr == VFW_S_STATE_INTERMEDIATE && result == S_OK) result = VFW_S_STATE_INTERMEDIATE;
    }
    *state = OAFilterState(fState);
    return result;
  }

  // IMediaEvent, IMediaEventSink
  HRESULT STDMETHODCALLTYPE GetEvent(long* code, LONG_PTR* param1, LONG_PTR* param2, long milliseconds) override {
    if (!code || !param1 || !param2) return E_POINTER;
    if (milliseconds != 0 && fEventReady)
      WaitForSingleObject(fEventReady, milliseconds < 0 ? INFINITE : DWORD(milliseconds));
    std::lock_guard<std::mutex> lock(fEventMutex);
    if (fEvents.empty()) return E_ABORT;
    Event e = fEvents.front();
    fEvents.pop_front();
    if (fEvents.empty() && fEventReady) ResetEvent(fEventReady);
    *code = e.code;
    *param1 = e.param1;
    *param2 = e.param2;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE FreeEventParams(long, LONG_PTR, LONG_PTR) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE Notify(long code, LONG_PTR param1, LONG_PTR param2) override {
    std::lock_guard<std::mutex> lock(fEventMutex);
    fEvents.push_back({code, param1, param2});
    if (fEventReady) SetEvent(fEventReady);
    return S_OK;
  }

  // IAMGraphStreams
  HRESULT STDMETHODCALLTYPE SyncUsingStreamOffset(BOOL use) override {
    std::lock_guard<std::recursive_mutex> lock(fMutex);
    fSyncUsingStreamOffset = use != FALSE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetMaxGraphLatency(REFERENCE_TIME latency) override {
    std::lock_guard<std::recursive_mutex> lock(fMutex);
    fMaxLatency = latency;
    return S_OK;
  }

 private:
  struct Entry {
    IBaseFilter* filter;
    std::u16string name;
  };
  struct Event {
    long code;
    LONG_PTR param1, param2;
  };

  IBaseFilter* Find(const std::u16string& name) const {
    for (const Entry& e : fFilters)
      if (e.name == name) return e.filter;
    return nullptr;
  }
  bool InGraph(IPin* pin) const {
    PIN_INFO info{};
    if (FAILED(pin->QueryPinInfo(&info)) || !info.pFilter) return false;
    bool found = false;
    for (const Entry& e : fFilters) found |= e.filter == info.pFilter;
    info.pFilter->Release();
    return found;
  }
  // Each filter after every filter it feeds.
  std::vector<IBaseFilter*> DownstreamFirst() const {
    std::vector<IBaseFilter*> order;
    std::vector<IBaseFilter*> left;
    for (const Entry& e : fFilters) left.push_back(e.filter);
    while (!left.empty()) {
      bool progressed = false;
      for (auto it = left.begin(); it != left.end();) {
        bool ready = true;
        for (IBaseFilter* below : Downstream(*it))
          if (std::find(order.begin(), order.end(), below) == order.end() && below != *it) ready = false;
        if (ready) {
          order.push_back(*it);
          it = left.erase(it);
          progressed = true;
        } else {
          ++it;
        }
      }
      if (!progressed) {  // a loop: the rest in the order they were added
        order.insert(order.end(), left.begin(), left.end());
        break;
      }
    }
    return order;
  }
  void StopAll() {
    std::vector<IBaseFilter*> order = DownstreamFirst();
    for (auto it = order.rbegin(); it != order.rend(); ++it) (*it)->Stop();
    fState = State_Stopped;
  }
  // Every push source's offset makes up the difference between its latency
  // and the largest one, so that all streams' time stamps meet.
  void AlignStreamOffsets() {
    std::vector<std::pair<IAMPushSource*, REFERENCE_TIME>> sources;
    REFERENCE_TIME largest = 0;
    for (const Entry& e : fFilters)
      ForEachPin(e.filter, [&](IPin* pin) {
        void* found = nullptr;
        if (FAILED(pin->QueryInterface(IID_IAMPushSource, &found))) return;
        auto* source = static_cast<IAMPushSource*>(found);
        REFERENCE_TIME latency = 0;
        if (FAILED(source->GetLatency(&latency))) latency = 0;
        largest = std::max(largest, latency);
        sources.push_back({source, latency});
      });
    for (auto& [source, latency] : sources) {
      source->SetStreamOffset(largest - latency);
      source->Release();
    }
  }

  std::recursive_mutex fMutex;
  std::vector<Entry> fFilters;
  FILTER_STATE fState = State_Stopped;
  bool fSyncUsingStreamOffset = false;
  REFERENCE_TIME fMaxLatency = 0;
  std::mutex fEventMutex;
  std::deque<Event> fEvents;
  HANDLE fEventReady;
};

}  // namespace

HRESULT CreateFilterGraph(REFIID iid, void** object) {
  if (!object) return E_POINTER;
  auto* graph = new FilterGraph();
  graph->AddRef();
  HRESULT hr = graph->QueryInterface(iid, object);
  graph->Release();
  return hr;
}

}  // namespace platform::dshow
