// The filter graph and the capture graph builder as a capture program
// meets them: class objects that CoCreateInstance finds, filters held by
// name, the multiplexer and file writer for an output file, a source's
// capture pin found by its category and connected with an allocator both
// agreed on, stream control reaching the capture pins alone, push sources
// lined up by their latencies, and a graph that runs, writes its file and
// stops, or refuses to run when the file cannot be made.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <thread>
#include <vector>

#include "platform/com/shlobj.h"
#include "platform/dshow/baseclasses.h"
#include "platform/win32/files.h"
#include "platform/win32/testing/TestSupport.h"

namespace {

constexpr GUID kPreview = {0xFB6C4282, 0x0353, 0x11D1, {0x90, 0x5F, 0x00, 0x00, 0xC0, 0xCC, 0x16, 0xBA}};
constexpr long kWidth = 64, kHeight = 48, kFrame = kWidth * kHeight * 2;

template <typename T>
T* Ask(IUnknown* object, REFIID iid) {
  void* found = nullptr;
  return SUCCEEDED(object->QueryInterface(iid, &found)) ? static_cast<T*>(found) : nullptr;
}

// An output pin of a test source: a video type, a category answered through
// its property set when it has one, a latency, stream control.
class SourcePin final : public CBaseOutputPin,
                        public CBaseStreamControl,
                        public IKsPropertySet,
                        public IAMPushSource {
 public:
  SourcePin(CBaseFilter* filter, CCritSec* lock, LPCWSTR name, const GUID* category, REFERENCE_TIME latency)
      : CBaseOutputPin("test source pin", filter, lock, nullptr, name),
        fHasCategory(category != nullptr),
        fCategory(category ? *category : GUID_NULL),
        fLatency(latency) {}
  DECLARE_IUNKNOWN
  HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID iid, void** object) override {
    if (iid == IID_IAMStreamControl) return GetInterface(static_cast<IAMStreamControl*>(this), object);
    if (iid == IID_IKsPropertySet && fHasCategory) return GetInterface(static_cast<IKsPropertySet*>(this), object);
    if (iid == IID_IAMPushSource) return GetInterface(static_cast<IAMPushSource*>(this), object);
    return CBaseOutputPin::NonDelegatingQueryInterface(iid, object);
  }
  HRESULT CheckMediaType(const CMediaType* type) override {
    return type->majortype == MEDIATYPE_Video && type->subtype == MEDIASUBTYPE_UYVY ? S_OK
                                                                                     : VFW_E_TYPE_NOT_ACCEPTED;
  }
  HRESULT GetMediaType(int position, CMediaType* type) override {
    if (position != 0) return VFW_S_NO_MORE_ITEMS;
    type->majortype = MEDIATYPE_Video;
    type->subtype = MEDIASUBTYPE_UYVY;
    type->bFixedSizeSamples = TRUE;
    type->lSampleSize = kFrame;
    type->formattype = FORMAT_VideoInfo;
    auto* info = reinterpret_cast<VIDEOINFOHEADER*>(type->AllocFormatBuffer(sizeof(VIDEOINFOHEADER)));
    info->AvgTimePerFrame = 400000;
    info->bmiHeader.biSize = 40;
    info->bmiHeader.biWidth = kWidth;
    info->bmiHeader.biHeight = kHeight;
    info->bmiHeader.biPlanes = 1;
    info->bmiHeader.biBitCount = 16;
    info->bmiHeader.biCompression = 0x59565955;  // 'UYVY'
    info->bmiHeader.biSizeImage = kFrame;
    return S_OK;
  }
  HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override {
    ++decided;
    request->cBuffers = 4;
    request->cbBuffer = kFrame;
    ALLOCATOR_PROPERTIES actual{};
    return allocator->SetProperties(request, &actual);
  }
  HRESULT STDMETHODCALLTYPE Set(REFGUID, DWORD, void*, DWORD, void*, DWORD) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Get(REFGUID set, DWORD id, void*, DWORD, void* data, DWORD bytes,
                                DWORD* returned) override {
    if (set != AMPROPSETID_Pin || id != AMPROPERTY_PIN_CATEGORY) return E_PROP_ID_UNSUPPORTED;
    if (returned) *returned = sizeof(GUID);
    if (!data || bytes < sizeof(GUID)) return E_UNEXPECTED;
    *static_cast<GUID*>(data) = fCategory;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE QuerySupported(REFGUID, DWORD, DWORD* support) override {
    *support = KSPROPERTY_SUPPORT_GET;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetLatency(REFERENCE_TIME* latency) override {
    *latency = fLatency;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetPushSourceFlags(ULONG* flags) override {
    *flags = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetPushSourceFlags(ULONG) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetStreamOffset(REFERENCE_TIME offset) override {
    streamOffset = offset;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetStreamOffset(REFERENCE_TIME* offset) override {
    *offset = streamOffset;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetMaxStreamOffset(REFERENCE_TIME* offset) override {
    *offset = 1000000;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetMaxStreamOffset(REFERENCE_TIME) override { return S_OK; }

  // One frame whose bytes all carry `mark`, stamped n frames in.
  HRESULT Push(int n, uint8_t mark) {
    IMediaSample* sample = nullptr;
    HRESULT hr = GetDeliveryBuffer(&sample, nullptr, nullptr, 0);
    if (FAILED(hr)) return hr;
    BYTE* data = nullptr;
    sample->GetPointer(&data);
    std::memset(data, mark, kFrame);
    REFERENCE_TIME start = n * 400000LL, stop = start + 400000;
    sample->SetTime(&start, &stop);
    sample->SetSyncPoint(TRUE);
    hr = Deliver(sample);
    sample->Release();
    return hr;
  }

  int decided = 0;
  REFERENCE_TIME streamOffset = -1;

 private:
  bool fHasCategory;
  GUID fCategory;
  REFERENCE_TIME fLatency;
};

struct PinKind {
  const char16_t* name;
  const GUID* category;
  REFERENCE_TIME latency;
};

class TestSource final : public CBaseFilter {
 public:
  explicit TestSource(std::vector<PinKind> pins) : CBaseFilter("test source", nullptr, &fSourceLock, GUID_NULL) {
    for (const PinKind& p : pins)
      fPins.push_back(std::make_unique<SourcePin>(this, &fSourceLock, p.name, p.category, p.latency));
  }
  int GetPinCount() override { return int(fPins.size()); }
  CBasePin* GetPin(int n) override { return n >= 0 && n < GetPinCount() ? fPins[size_t(n)].get() : nullptr; }
  SourcePin* Pin(int n) { return fPins[size_t(n)].get(); }
  // A source that is still getting ready when told to run.
  HRESULT STDMETHODCALLTYPE Run(REFERENCE_TIME start) override {
    HRESULT hr = CBaseFilter::Run(start);
    return FAILED(hr) || !settling ? hr : S_FALSE;
  }
  HRESULT STDMETHODCALLTYPE GetState(DWORD milliseconds, FILTER_STATE* state) override {
    HRESULT hr = CBaseFilter::GetState(milliseconds, state);
    return FAILED(hr) || !settling ? hr : VFW_S_STATE_INTERMEDIATE;
  }
  bool settling = false;

 private:
  CCritSec fSourceLock;
  std::vector<std::unique_ptr<SourcePin>> fPins;
};

TestSource* MakeSource(std::vector<PinKind> pins) {
  auto* source = new TestSource(std::move(pins));
  source->AddRef();
  return source;
}

class Graph : public ::testing::Test {
 protected:
  void SetUp() override {
    fRoot = platform::testing::MakeTempFolder("dshowgraph");
    ASSERT_EQ(CoInitialize(nullptr), S_OK);
    ASSERT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                               reinterpret_cast<void**>(&fGraph)),
              S_OK);
    ASSERT_EQ(CoCreateInstance(CLSID_CaptureGraphBuilder2, nullptr, CLSCTX_INPROC_SERVER, IID_ICaptureGraphBuilder2,
                               reinterpret_cast<void**>(&fBuilder)),
              S_OK);
    ASSERT_EQ(fBuilder->SetFiltergraph(fGraph), S_OK);
    fControl = Ask<IMediaControl>(fGraph, IID_IMediaControl);
    ASSERT_NE(fControl, nullptr);
    CreateDirectoryW(u"C:\\Out", nullptr);
  }
  void TearDown() override {
    if (fControl) fControl->Release();
    if (fMux) fMux->Release();
    if (fSink) fSink->Release();
    if (fBuilder) fBuilder->Release();
    if (fGraph) fGraph->Release();
    CoUninitialize();
  }
  void Output(const char16_t* path) {
    ASSERT_EQ(fBuilder->SetOutputFileName(&MEDIASUBTYPE_Avi, path, &fMux, &fSink), S_OK);
    ASSERT_NE(fMux, nullptr);
    ASSERT_NE(fSink, nullptr);
  }
  // The filter and name of what the pin is connected to; null when free.
  static std::u16string PeerFilterName(IPin* pin) {
    IPin* peer = nullptr;
    if (FAILED(pin->ConnectedTo(&peer))) return u"";
    PIN_INFO info{};
    peer->QueryPinInfo(&info);
    peer->Release();
    FILTER_INFO filter{};
    info.pFilter->QueryFilterInfo(&filter);
    info.pFilter->Release();
    if (filter.pGraph) filter.pGraph->Release();
    return filter.achName;
  }

  std::string fRoot;
  IGraphBuilder* fGraph = nullptr;
  ICaptureGraphBuilder2* fBuilder = nullptr;
  IMediaControl* fControl = nullptr;
  IBaseFilter* fMux = nullptr;
  IFileSinkFilter* fSink = nullptr;
};

TEST(GraphClassObjects, CoCreateInstanceFindsTheGraphAndTheBuilderInTheProcess) {
  ASSERT_EQ(CoInitialize(nullptr), S_OK);
  struct Row {
    const CLSID* clsid;
    const IID* iid;
    HRESULT answer;
  } rows[] = {
      {&CLSID_FilterGraph, &IID_IGraphBuilder, S_OK},     {&CLSID_FilterGraph, &IID_IFilterGraph, S_OK},
      {&CLSID_FilterGraph, &IID_IMediaControl, S_OK},     {&CLSID_FilterGraph, &IID_IMediaEvent, S_OK},
      {&CLSID_FilterGraph, &IID_IAMGraphStreams, S_OK},   {&CLSID_FilterGraph, &IID_IPin, E_NOINTERFACE},
      {&CLSID_CaptureGraphBuilder2, &IID_ICaptureGraphBuilder2, S_OK},
      {&CLSID_CaptureGraphBuilder2, &IID_IGraphBuilder, E_NOINTERFACE},
  };
  for (const Row& row : rows) {
    IUnknown* object = nullptr;
    EXPECT_EQ(CoCreateInstance(*row.clsid, nullptr, CLSCTX_INPROC_SERVER, *row.iid, reinterpret_cast<void**>(&object)),
              row.answer);
    EXPECT_EQ(object != nullptr, row.answer == S_OK);
    if (object) object->Release();
  }
  // One object behind the graph's interfaces; each creation a new graph.
  IGraphBuilder* a = nullptr;
  IGraphBuilder* b = nullptr;
  ASSERT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                             reinterpret_cast<void**>(&a)),
            S_OK);
  ASSERT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                             reinterpret_cast<void**>(&b)),
            S_OK);
  EXPECT_NE(a, b);
  IMediaControl* control = Ask<IMediaControl>(a, IID_IMediaControl);
  IUnknown* one = Ask<IUnknown>(a, IID_IUnknown);
  IUnknown* two = Ask<IUnknown>(control, IID_IUnknown);
  EXPECT_EQ(one, two);
  for (IUnknown* u : {static_cast<IUnknown*>(control), one, two, static_cast<IUnknown*>(a), static_cast<IUnknown*>(b)})
    u->Release();
  IUnknown* outer = reinterpret_cast<IUnknown*>(&rows);
  void* object = nullptr;
  EXPECT_EQ(CoCreateInstance(CLSID_FilterGraph, outer, CLSCTX_INPROC_SERVER, IID_IUnknown, &object),
            CLASS_E_NOAGGREGATION);
  CoUninitialize();
  // A thread outside an apartment is told so.
  HRESULT elsewhere = S_OK;
  std::thread([&] {
    elsewhere = CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder, &object);
  }).join();
  EXPECT_EQ(elsewhere, CO_E_NOTINITIALIZED);
}

TEST_F(Graph, FiltersAreHeldByNameAndATakenNameGetsANumber) {
  TestSource* first = MakeSource({{u"out", nullptr, 0}});
  TestSource* second = MakeSource({{u"out", nullptr, 0}});
  EXPECT_EQ(fGraph->AddFilter(nullptr, u"x"), E_POINTER);
  EXPECT_EQ(fGraph->AddFilter(first, u"Source"), S_OK);
  EXPECT_EQ(fGraph->AddFilter(first, u"Again"), VFW_E_DUPLICATE_NAME);
  EXPECT_EQ(fGraph->AddFilter(second, u"Source"), VFW_S_DUPLICATE_NAME);
  FILTER_INFO info{};
  ASSERT_EQ(second->QueryFilterInfo(&info), S_OK);
  EXPECT_EQ(std::u16string(info.achName), u"Source 0001");
  EXPECT_EQ(info.pGraph, static_cast<IFilterGraph*>(fGraph));
  info.pGraph->Release();
  IBaseFilter* found = nullptr;
  ASSERT_EQ(fGraph->FindFilterByName(u"Source", &found), S_OK);
  EXPECT_EQ(found, static_cast<IBaseFilter*>(first));
  found->Release();
  EXPECT_EQ(fGraph->FindFilterByName(u"Nobody", &found), VFW_E_NOT_FOUND);
  IEnumFilters* all = nullptr;
  ASSERT_EQ(fGraph->EnumFilters(&all), S_OK);
  IBaseFilter* filters[3] = {};
  ULONG fetched = 0;
  EXPECT_EQ(all->Next(3, filters, &fetched), S_FALSE);
  EXPECT_EQ(fetched, 2u);
  for (ULONG i = 0; i < fetched; ++i) filters[i]->Release();
  all->Release();
  ASSERT_EQ(fGraph->RemoveFilter(first), S_OK);
  ASSERT_EQ(first->QueryFilterInfo(&info), S_OK);
  EXPECT_EQ(info.pGraph, nullptr);
  EXPECT_EQ(fGraph->RemoveFilter(first), VFW_E_NOT_FOUND);
  first->Release();
  second->Release();
}

TEST_F(Graph, TheOutputFileBringsTheMultiplexerAndTheFileWriterConnected) {
  EXPECT_EQ(fBuilder->SetFiltergraph(fGraph), E_UNEXPECTED);
  EXPECT_EQ(fBuilder->SetFiltergraph(nullptr), E_POINTER);
  IGraphBuilder* same = nullptr;
  ASSERT_EQ(fBuilder->GetFiltergraph(&same), S_OK);
  EXPECT_EQ(same, fGraph);
  same->Release();
  IBaseFilter* mux = nullptr;
  EXPECT_EQ(fBuilder->SetOutputFileName(&MEDIATYPE_Video, u"C:\\Out\\a.avi", &mux, nullptr), E_INVALIDARG);
  EXPECT_EQ(mux, nullptr);
  EXPECT_EQ(fBuilder->SetOutputFileName(&MEDIASUBTYPE_Avi, nullptr, &mux, nullptr), E_POINTER);
  Output(u"C:\\Out\\a.avi");
  CLSID clsid{};
  fMux->GetClassID(&clsid);
  EXPECT_TRUE(clsid == CLSID_AviDest);
  LPOLESTR name = nullptr;
  ASSERT_EQ(fSink->GetCurFile(&name, nullptr), S_OK);
  EXPECT_EQ(std::u16string(name), u"C:\\Out\\a.avi");
  CoTaskMemFree(name);
  IConfigAviMux* config = Ask<IConfigAviMux>(fMux, IID_IConfigAviMux);
  ASSERT_NE(config, nullptr);
  LONG master = 0;
  BOOL index = TRUE;
  config->GetMasterStream(&master);
  config->GetOutputCompatibilityIndex(&index);
  EXPECT_EQ(master, -1);
  EXPECT_FALSE(index);
  config->Release();
  // The multiplexer's output feeds the file writer; one free input waits.
  IEnumPins* pins = nullptr;
  ASSERT_EQ(fMux->EnumPins(&pins), S_OK);
  IPin* pin[3] = {};
  ULONG fetched = 0;
  pins->Next(3, pin, &fetched);
  pins->Release();
  ASSERT_EQ(fetched, 2u);
  EXPECT_EQ(PeerFilterName(pin[0]), u"File writer");
  EXPECT_EQ(PeerFilterName(pin[1]), u"");
  PIN_DIRECTION direction;
  pin[1]->QueryDirection(&direction);
  EXPECT_EQ(direction, PINDIR_INPUT);
  for (ULONG i = 0; i < fetched; ++i) pin[i]->Release();
  // Nothing is written before the graph runs.
  EXPECT_FALSE(std::filesystem::exists(platform::HostPath(u"C:\\Out\\a.avi")));
}

TEST_F(Graph, RenderStreamTakesTheCapturePinByItsCategoryAndControlStreamReachesOnlyCapturePins) {
  Output(u"C:\\Out\\b.avi");
  TestSource* source = MakeSource(
      {{u"Preview", &kPreview, 0}, {u"Plain", nullptr, 0}, {u"Capture", &PIN_CATEGORY_CAPTURE, 0}});
  ASSERT_EQ(fGraph->AddFilter(source, u"Camera"), S_OK);
  EXPECT_EQ(fBuilder->RenderStream(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Audio, static_cast<IBaseFilter*>(source),
                                   nullptr, fMux),
            E_FAIL);
  EXPECT_EQ(fBuilder->RenderStream(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video, static_cast<IBaseFilter*>(source),
                                   fMux, fMux),
            E_NOTIMPL);
  ASSERT_EQ(fBuilder->RenderStream(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video, static_cast<IBaseFilter*>(source),
                                   nullptr, fMux),
            S_OK);
  EXPECT_EQ(PeerFilterName(source->Pin(0)), u"");
  EXPECT_EQ(PeerFilterName(source->Pin(1)), u"");
  EXPECT_EQ(PeerFilterName(source->Pin(2)), u"AVI Mux");
  EXPECT_EQ(source->Pin(2)->decided, 1);
  // The only capture pin is taken.
  EXPECT_EQ(fBuilder->RenderStream(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video, static_cast<IBaseFilter*>(source),
                                   nullptr, fMux),
            E_FAIL);
  AM_MEDIA_TYPE type{};
  ASSERT_EQ(source->Pin(2)->ConnectionMediaType(&type), S_OK);
  EXPECT_TRUE(type.subtype == MEDIASUBTYPE_UYVY);
  FreeMediaType(type);

  REFERENCE_TIME start = 0, stop = MAXLONGLONG;
  ASSERT_EQ(fBuilder->ControlStream(&PIN_CATEGORY_CAPTURE, nullptr, nullptr, &start, &stop, 1, 0), S_OK);
  AM_STREAM_INFO capture{}, preview{};
  source->Pin(2)->GetInfo(&capture);
  source->Pin(0)->GetInfo(&preview);
  EXPECT_EQ(capture.dwFlags, DWORD(AM_STREAM_INFO_START_DEFINED));
  EXPECT_EQ(capture.tStart, 0);
  EXPECT_EQ(capture.dwStartCookie, 1u);
  EXPECT_EQ(preview.dwFlags, 0u);
  stop = 0;
  ASSERT_EQ(fBuilder->ControlStream(&PIN_CATEGORY_CAPTURE, nullptr, static_cast<IBaseFilter*>(source), &start,
                                    &stop, 1, 0),
            S_OK);
  source->Pin(2)->GetInfo(&capture);
  EXPECT_EQ(capture.dwFlags, DWORD(AM_STREAM_INFO_START_DEFINED | AM_STREAM_INFO_STOP_DEFINED));
  EXPECT_EQ(capture.tStop, 0);
  EXPECT_EQ(fBuilder->ControlStream(&kPreview, &MEDIATYPE_Audio, nullptr, &start, &stop, 1, 0), E_FAIL);
  source->Release();
}

TEST_F(Graph, ARunningGraphWritesWhatItsSourceDeliversAndStoppingClosesTheFile) {
  Output(u"C:\\Out\\c.avi");
  TestSource* source = MakeSource({{u"Capture", &PIN_CATEGORY_CAPTURE, 0}, {u"Late", &PIN_CATEGORY_CAPTURE, 20000}});
  ASSERT_EQ(fGraph->AddFilter(source, u"Camera"), S_OK);
  for (int i = 0; i < 2; ++i)
    ASSERT_EQ(fBuilder->RenderStream(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video, static_cast<IBaseFilter*>(source),
                                     nullptr, fMux),
              S_OK);
  IAMGraphStreams* streams = Ask<IAMGraphStreams>(fGraph, IID_IAMGraphStreams);
  ASSERT_EQ(streams->SyncUsingStreamOffset(TRUE), S_OK);
  streams->Release();
  IConfigAviMux* config = Ask<IConfigAviMux>(fMux, IID_IConfigAviMux);
  ASSERT_EQ(config->SetOutputCompatibilityIndex(TRUE), S_OK);
  config->Release();
  // Before running, a source has no buffers to give.
  EXPECT_EQ(source->Pin(0)->Push(0, 1), VFW_E_NOT_COMMITTED);
  ASSERT_EQ(fControl->Run(), S_OK);
  OAFilterState state = -1;
  EXPECT_EQ(fControl->GetState(500, &state), S_OK);
  EXPECT_EQ(state, State_Running);
  // The pin with less latency waits the difference.
  EXPECT_EQ(source->Pin(0)->streamOffset, 20000);
  EXPECT_EQ(source->Pin(1)->streamOffset, 0);
  for (int n = 0; n < 10; ++n)  // more than the pool of 4: the samples come back
    for (int p = 0; p < 2; ++p) ASSERT_EQ(source->Pin(p)->Push(n, uint8_t(0x40 + 16 * p + n)), S_OK);
  ASSERT_EQ(fControl->Stop(), S_OK);
  EXPECT_EQ(fControl->GetState(0, &state), S_OK);
  EXPECT_EQ(state, State_Stopped);
  EXPECT_EQ(source->Pin(0)->Push(10, 1), VFW_E_NOT_COMMITTED);

  std::ifstream in(platform::HostPath(u"C:\\Out\\c.avi"), std::ios::binary);
  std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_GT(file.size(), size_t(20 * kFrame));
  EXPECT_EQ(file.substr(0, 4), "RIFF");
  EXPECT_EQ(file.substr(8, 4), "AVI ");
  EXPECT_NE(file.find("movi"), std::string::npos);
  EXPECT_NE(file.find("idx1"), std::string::npos);
  for (int p = 0; p < 2; ++p)
    for (int n = 0; n < 10; ++n) {
      std::string chunk = std::string(p == 0 ? "00dc" : "01dc") + std::string("\x00\x18\x00\x00", 4) +
                          std::string(kFrame, char(0x40 + 16 * p + n));
      EXPECT_NE(file.find(chunk), std::string::npos) << p << " " << n;
    }
  source->Release();
}

TEST_F(Graph, AFilterStillChangingStateMakesRunAnswerSFalseAndGetStateTellsIt) {
  TestSource* source = MakeSource({{u"Capture", &PIN_CATEGORY_CAPTURE, 0}});
  source->settling = true;
  ASSERT_EQ(fGraph->AddFilter(source, u"Camera"), S_OK);
  EXPECT_EQ(fControl->Run(), S_FALSE);
  OAFilterState state = -1;
  EXPECT_EQ(fControl->GetState(500, &state), VFW_S_STATE_INTERMEDIATE);
  EXPECT_EQ(state, State_Running);
  EXPECT_EQ(fControl->GetState(500, nullptr), E_POINTER);
  source->settling = false;
  EXPECT_EQ(fControl->GetState(500, &state), S_OK);
  EXPECT_EQ(fControl->Run(), S_OK);  // already running
  ASSERT_EQ(fControl->Stop(), S_OK);
  source->Release();
}

TEST_F(Graph, AFileThatCannotBeMadeKeepsTheGraphStoppedAndEventsWaitToBeRead) {
  Output(u"C:\\Out\\Missing\\d.avi");
  TestSource* source = MakeSource({{u"Capture", &PIN_CATEGORY_CAPTURE, 0}});
  ASSERT_EQ(fGraph->AddFilter(source, u"Camera"), S_OK);
  ASSERT_EQ(fBuilder->RenderStream(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video, static_cast<IBaseFilter*>(source),
                                   nullptr, fMux),
            S_OK);
  EXPECT_TRUE(FAILED(fControl->Run()));
  OAFilterState state = -1;
  EXPECT_EQ(fControl->GetState(0, &state), S_OK);
  EXPECT_EQ(state, State_Stopped);
  EXPECT_EQ(source->Pin(0)->Push(0, 1), VFW_E_NOT_COMMITTED);
  EXPECT_FALSE(std::filesystem::exists(platform::HostPath(u"C:\\Out\\Missing\\d.avi")));

  IMediaEvent* events = Ask<IMediaEvent>(fGraph, IID_IMediaEvent);
  IMediaEventSink* sink = Ask<IMediaEventSink>(fGraph, IID_IMediaEventSink);
  long code = 0;
  LONG_PTR p1 = 0, p2 = 0;
  EXPECT_EQ(events->GetEvent(&code, &p1, &p2, 0), E_ABORT);
  source->NotifyEvent(EC_ERRORABORT, 5, 6);
  sink->Notify(EC_COMPLETE, 0, 0);
  ASSERT_EQ(events->GetEvent(&code, &p1, &p2, 0), S_OK);
  EXPECT_EQ(code, EC_ERRORABORT);
  EXPECT_EQ(p1, 5);
  EXPECT_EQ(p2, 6);
  ASSERT_EQ(events->GetEvent(&code, &p1, &p2, 0), S_OK);
  EXPECT_EQ(code, EC_COMPLETE);
  EXPECT_EQ(events->GetEvent(&code, &p1, &p2, 0), E_ABORT);
  events->Release();
  sink->Release();
  source->Release();
}

}  // namespace
