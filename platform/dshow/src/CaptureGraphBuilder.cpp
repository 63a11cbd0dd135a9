// The capture graph builder: the AVI multiplexer and file writer for an
// output file, a source's capture pin (found by its pin category, asked
// through its property set) connected straight to the multiplexer, and the
// stream control of every capture pin.
#include "platform/dshow/baseclasses.h"
#include "platform/dshow/src/GraphObjects.h"

namespace platform::dshow {
namespace {

template <typename T>
T* Query(IUnknown* object, REFIID iid) {
  void* found = nullptr;
  if (!object || FAILED(object->QueryInterface(iid, &found))) return nullptr;
  return static_cast<T*>(found);
}

bool HasCategory(IPin* pin, const GUID* category) {
  if (!category) return true;
  auto* properties = Query<IKsPropertySet>(pin, IID_IKsPropertySet);
  if (!properties) return false;
  GUID answer{};
  DWORD returned = 0;
  HRESULT hr = properties->Get(AMPROPSETID_Pin, AMPROPERTY_PIN_CATEGORY, nullptr, 0, &answer, sizeof answer, &returned);
  properties->Release();
  return hr == S_OK && returned == sizeof answer && answer == *category;
}

bool HasMajorType(IPin* pin, const GUID* type) {
  if (!type) return true;
  IEnumMediaTypes* types = nullptr;
  if (FAILED(pin->EnumMediaTypes(&types)) || !types) return false;
  bool found = false;
  AM_MEDIA_TYPE* offered = nullptr;
  while (!found && types->Next(1, &offered, nullptr) == S_OK) {
    found = offered->majortype == *type;
    DeleteMediaType(offered);
  }
  types->Release();
  return found;
}

// The pins of a filter in one direction that are not connected and that
// satisfy `wanted`, each with a reference.
std::vector<IPin*> FreePins(IBaseFilter* filter, PIN_DIRECTION direction, const auto& wanted) {
  std::vector<IPin*> found;
  IEnumPins* pins = nullptr;
  if (!filter || FAILED(filter->EnumPins(&pins)) || !pins) return found;
  IPin* pin = nullptr;
  while (pins->Next(1, &pin, nullptr) == S_OK) {
    PIN_DIRECTION d;
    IPin* peer = nullptr;
    bool connected = SUCCEEDED(pin->ConnectedTo(&peer)) && peer;
    if (peer) peer->Release();
    if (SUCCEEDED(pin->QueryDirection(&d)) && d == direction && !connected && wanted(pin))
      found.push_back(pin);
    else
      pin->Release();
  }
  pins->Release();
  return found;
}

void ReleaseAll(std::vector<IPin*>& pins) {
  for (IPin* pin : pins) pin->Release();
  pins.clear();
}

class CaptureGraphBuilder final : public CUnknown, public ICaptureGraphBuilder2 {
 public:
  CaptureGraphBuilder() : CUnknown("capture graph builder") {}
  ~CaptureGraphBuilder() override {
    if (fGraph) fGraph->Release();
  }
  DECLARE_IUNKNOWN
  HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID iid, void** object) override {
    if (iid == IID_IUnknown || iid == IID_ICaptureGraphBuilder2)
      return GetInterface(static_cast<ICaptureGraphBuilder2*>(this), object);
    return CUnknown::NonDelegatingQueryInterface(iid, object);
  }

  HRESULT STDMETHODCALLTYPE SetFiltergraph(IGraphBuilder* graph) override {
    if (!graph) return E_POINTER;
    if (fGraph) return E_UNEXPECTED;
    graph->AddRef();
    fGraph = graph;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetFiltergraph(IGraphBuilder** graph) override {
    if (!graph) return E_POINTER;
    *graph = nullptr;
    HRESULT hr = EnsureGraph();
    if (FAILED(hr)) return hr;
    fGraph->AddRef();
    *graph = fGraph;
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE SetOutputFileName(const GUID* type, LPCOLESTR file, IBaseFilter** mux,
                                              IFileSinkFilter** sink) override {
    if (mux) *mux = nullptr;
    if (sink) *sink = nullptr;
    if (!type || !file) return E_POINTER;
    if (*type != MEDIASUBTYPE_Avi) return E_INVALIDARG;
    HRESULT hr = EnsureGraph();
    if (FAILED(hr)) return hr;
    IBaseFilter* multiplexer = nullptr;
    IBaseFilter* writer = nullptr;
    IFileSinkFilter* fileSink = nullptr;
    hr = CreateAviMux(IID_IBaseFilter, reinterpret_cast<void**>(&multiplexer));
    if (SUCCEEDED(hr)) hr = CreateFileWriter(IID_IBaseFilter, reinterpret_cast<void**>(&writer));
    if (SUCCEEDED(hr)) hr = writer->QueryInterface(IID_IFileSinkFilter, reinterpret_cast<void**>(&fileSink));
    if (SUCCEEDED(hr)) hr = fileSink->SetFileName(file, nullptr);
    bool muxAdded = false, writerAdded = false;
    if (SUCCEEDED(hr)) muxAdded = SUCCEEDED(hr = fGraph->AddFilter(multiplexer, u"AVI Mux"));
    if (SUCCEEDED(hr)) writerAdded = SUCCEEDED(hr = fGraph->AddFilter(writer, u"File writer"));
    if (SUCCEEDED(hr)) {
      auto any = [](IPin*) { return true; };
      std::vector<IPin*> out = FreePins(multiplexer, PINDIR_OUTPUT, any);
      std::vector<IPin*> in = FreePins(writer, PINDIR_INPUT, any);
      hr = out.empty() || in.empty() ? VFW_E_CANNOT_CONNECT : fGraph->ConnectDirect(out[0], in[0], nullptr);
      ReleaseAll(out);
      ReleaseAll(in);
    }
    if (FAILED(hr)) {
      if (writerAdded) fGraph->RemoveFilter(writer);
      if (muxAdded) fGraph->RemoveFilter(multiplexer);
    }
    if (SUCCEEDED(hr) && mux) {
      multiplexer->AddRef();
      *mux = multiplexer;
    }
    if (SUCCEEDED(hr) && sink) {
      fileSink->AddRef();
      *sink = fileSink;
    }
    if (fileSink) fileSink->Release();
    if (writer) writer->Release();
    if (multiplexer) multiplexer->Release();
    return hr;
  }

  // Straight from the source's pin to the sink's first free input that
  // takes it; no intermediate filter and no default renderer in this
  // layer.
  HRESULT STDMETHODCALLTYPE RenderStream(const GUID* category, const GUID* type, IUnknown* source,
                                         IBaseFilter* intermediate, IBaseFilter* sink) override {
    if (!source) return E_POINTER;
    if (intermediate || !sink) return E_NOTIMPL;
    HRESULT hr = EnsureGraph();
    if (FAILED(hr)) return hr;
    std::vector<IPin*> outputs;
    if (auto* pin = Query<IPin>(source, IID_IPin)) {
      PIN_DIRECTION d;
      if (SUCCEEDED(pin->QueryDirection(&d)) && d == PINDIR_OUTPUT && HasMajorType(pin, type))
        outputs.push_back(pin);
      else
        pin->Release();
    } else if (auto* filter = Query<IBaseFilter>(source, IID_IBaseFilter)) {
      outputs = FreePins(filter, PINDIR_OUTPUT,
                         [&](IPin* p) { return HasCategory(p, category) && HasMajorType(p, type); });
      filter->Release();
    } else {
      return E_NOINTERFACE;
    }
    if (outputs.empty()) return E_FAIL;
    hr = VFW_E_CANNOT_CONNECT;
    for (IPin* out : outputs) {
      std::vector<IPin*> inputs = FreePins(sink, PINDIR_INPUT, [](IPin*) { return true; });
      for (IPin* in : inputs) {
        hr = fGraph->ConnectDirect(out, in, nullptr);
        if (SUCCEEDED(hr)) break;
      }
      ReleaseAll(inputs);
      if (SUCCEEDED(hr)) break;
    }
    ReleaseAll(outputs);
    return hr;
  }

  // Every pin of the category (and major type) on the filter, or on every
  // filter of the graph, gets the start and the stop.
  HRESULT STDMETHODCALLTYPE ControlStream(const GUID* category, const GUID* type, IBaseFilter* filter,
                                          REFERENCE_TIME* start, REFERENCE_TIME* stop, WORD startCookie,
                                          WORD stopCookie) override {
    std::vector<IBaseFilter*> filters;
    if (filter) {
      filter->AddRef();
      filters.push_back(filter);
    } else {
      if (!fGraph) return E_UNEXPECTED;
      IEnumFilters* all = nullptr;
      if (FAILED(fGraph->EnumFilters(&all)) || !all) return E_FAIL;
      IBaseFilter* f = nullptr;
      while (all->Next(1, &f, nullptr) == S_OK) filters.push_back(f);
      all->Release();
    }
    int reached = 0;
    HRESULT result = S_OK;
    for (IBaseFilter* f : filters) {
      IEnumPins* pins = nullptr;
      if (SUCCEEDED(f->EnumPins(&pins)) && pins) {
        IPin* pin = nullptr;
        while (pins->Next(1, &pin, nullptr) == S_OK) {
          PIN_DIRECTION d;
          if (SUCCEEDED(pin->QueryDirection(&d)) && d == PINDIR_OUTPUT && HasCategory(pin, category) &&
              HasMajorType(pin, type)) {
            if (auto* control = Query<IAMStreamControl>(pin, IID_IAMStreamControl)) {
              HRESULT a = control->StartAt(start, startCookie);
              HRESULT b = control->StopAt(stop, FALSE, stopCookie);
              if (FAILED(a) && SUCCEEDED(result)) result = a;
              if (FAILED(b) && SUCCEEDED(result)) result = b;
              control->Release();
              ++reached;
            }
          }
          pin->Release();
        }
        pins->Release();
      }
      f->Release();
    }
    if (reached == 0) return E_FAIL;
    return result;
  }

 private:
  HRESULT EnsureGraph() {
    if (fGraph) return S_OK;
    return CreateFilterGraph(IID_IGraphBuilder, reinterpret_cast<void**>(&fGraph));
  }

  IGraphBuilder* fGraph = nullptr;
};

}  // namespace

HRESULT CreateCaptureGraphBuilder(REFIID iid, void** object) {
  if (!object) return E_POINTER;
  auto* builder = new CaptureGraphBuilder();
  builder->AddRef();
  HRESULT hr = builder->QueryInterface(iid, object);
  builder->Release();
  return hr;
}

}  // namespace platform::dshow
