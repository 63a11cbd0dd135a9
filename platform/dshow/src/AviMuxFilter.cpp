// The AVI multiplexer as a filter: each connected input becomes a stream of
// the file (in the order the inputs were connected), the file is named by
// the file writer its output pin feeds, and pausing the graph opens it: the
// multiplexer's streaming thread writes what the inputs receive and hands
// every sample back. Stopping writes what is held and closes the file. A
// write that failed refuses every later sample and is reported to the
// graph as an aborted stream.
#include <cstring>
#include <memory>
#include <vector>

#include "platform/com/shlobj.h"
#include "platform/dshow/avimux.h"
#include "platform/dshow/baseclasses.h"
#include "platform/dshow/src/GraphObjects.h"
#include "platform/win32/errors.h"

namespace platform::dshow {
namespace {

class AviMuxFilter;

class AviMuxInputPin final : public CBasePin, public IMemInputPin {
 public:
  AviMuxInputPin(AviMuxFilter* mux, CCritSec* lock, LPCWSTR name);
  ~AviMuxInputPin() override {
    if (fAllocator) fAllocator->Release();
  }
  DECLARE_IUNKNOWN
  HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID iid, void** object) override {
    if (iid == IID_IMemInputPin) return GetInterface(static_cast<IMemInputPin*>(this), object);
    return CBasePin::NonDelegatingQueryInterface(iid, object);
  }
  // Uncompressed video with its VIDEOINFOHEADER, or audio with its
  // WAVEFORMATEX (and what follows it).
  HRESULT CheckMediaType(const CMediaType* type) override {
    if (type->majortype == MEDIATYPE_Video)
      return type->formattype == FORMAT_VideoInfo && type->pbFormat && type->cbFormat >= sizeof(VIDEOINFOHEADER)
                 ? S_OK
                 : VFW_E_TYPE_NOT_ACCEPTED;
    if (type->majortype == MEDIATYPE_Audio)
      return type->formattype == FORMAT_WaveFormatEx && type->pbFormat && type->cbFormat >= sizeof(WAVEFORMATEX)
                 ? S_OK
                 : VFW_E_TYPE_NOT_ACCEPTED;
    return VFW_E_TYPE_NOT_ACCEPTED;
  }
  HRESULT CompleteConnect(IPin* receive) override;
  HRESULT BreakConnect() override {
    if (fAllocator) fAllocator->Release();
    fAllocator = nullptr;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetAllocator(IMemAllocator** allocator) override {
    if (!allocator) return E_POINTER;
    *allocator = nullptr;
    return VFW_E_NO_ALLOCATOR;
  }
  HRESULT STDMETHODCALLTYPE NotifyAllocator(IMemAllocator* allocator, BOOL) override {
    if (!allocator) return E_POINTER;
    allocator->AddRef();
    if (fAllocator) fAllocator->Release();
    fAllocator = allocator;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetAllocatorRequirements(ALLOCATOR_PROPERTIES*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Receive(IMediaSample* sample) override;
  HRESULT STDMETHODCALLTYPE ReceiveMultiple(IMediaSample** samples, long count, long* processed) override {
    if (!samples || !processed) return E_POINTER;
    *processed = 0;
    for (long i = 0; i < count; ++i) {
      HRESULT hr = Receive(samples[i]);
      if (hr != S_OK) return hr;
      ++*processed;
    }
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE ReceiveCanBlock() override { return S_FALSE; }
  HRESULT STDMETHODCALLTYPE EndOfStream() override;

  int fStream = -1;

 private:
  AviMuxFilter* fMux;
  IMemAllocator* fAllocator = nullptr;
};

class AviMuxOutputPin final : public CBasePin {
 public:
  AviMuxOutputPin(CBaseFilter* filter, CCritSec* lock)
      : CBasePin("AVI multiplexer output", filter, lock, nullptr, u"AVI Out", PINDIR_OUTPUT) {}
  HRESULT CheckMediaType(const CMediaType* type) override {
    return type->majortype == MEDIATYPE_Stream && type->subtype == MEDIASUBTYPE_Avi ? S_OK
                                                                                     : VFW_E_TYPE_NOT_ACCEPTED;
  }
  HRESULT GetMediaType(int position, CMediaType* type) override {
    if (position != 0) return VFW_S_NO_MORE_ITEMS;
    type->majortype = MEDIATYPE_Stream;
    type->subtype = MEDIASUBTYPE_Avi;
    type->formattype = GUID_NULL;
    type->bFixedSizeSamples = TRUE;
    type->lSampleSize = 1;
    return S_OK;
  }
};

class AviMuxFilter final : public CBaseFilter, public IConfigAviMux {
 public:
  AviMuxFilter() : CBaseFilter("AVI multiplexer", nullptr, &fFilterLock, CLSID_AviDest) {
    fOutput = std::make_unique<AviMuxOutputPin>(this, &fFilterLock);
    AddInput();
  }
  ~AviMuxFilter() override {
    if (fMux) fMux->Stop();
  }
  DECLARE_IUNKNOWN
  HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID iid, void** object) override {
    if (iid == IID_IConfigAviMux) return GetInterface(static_cast<IConfigAviMux*>(this), object);
    return CBaseFilter::NonDelegatingQueryInterface(iid, object);
  }
  int GetPinCount() override { return int(fInputs.size()) + 1; }
  CBasePin* GetPin(int n) override {
    if (n == 0) return fOutput.get();
    if (n > 0 && size_t(n) <= fInputs.size()) return fInputs[size_t(n - 1)].get();
    return nullptr;
  }

  HRESULT STDMETHODCALLTYPE Pause() override {
    CAutoLock lock(&fFilterLock);
    if (fState == State_Stopped) {
      HRESULT hr = OpenFile();
      if (FAILED(hr)) return hr;
    }
    return CBaseFilter::Pause();
  }
  HRESULT STDMETHODCALLTYPE Run(REFERENCE_TIME start) override {
    CAutoLock lock(&fFilterLock);
    if (fState == State_Stopped) {
      HRESULT hr = Pause();
      if (FAILED(hr)) return hr;
    }
    return CBaseFilter::Run(start);
  }
  HRESULT STDMETHODCALLTYPE Stop() override {
    CAutoLock lock(&fFilterLock);
    HRESULT hr = CBaseFilter::Stop();
    if (fMux) {
      std::unique_ptr<AviMultiplexer> mux = std::move(fMux);
      if (!mux->Stop()) ReportFailure();
    }
    return hr;
  }

  HRESULT STDMETHODCALLTYPE SetMasterStream(LONG stream) override {
    CAutoLock lock(&fFilterLock);
    if (!IsStopped()) return VFW_E_NOT_STOPPED;
    fMaster = stream;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetMasterStream(LONG* stream) override {
    if (!stream) return E_POINTER;
    *stream = fMaster;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetOutputCompatibilityIndex(BOOL on) override {
    CAutoLock lock(&fFilterLock);
    if (!IsStopped()) return VFW_E_NOT_STOPPED;
    fCompatibilityIndex = on != FALSE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetOutputCompatibilityIndex(BOOL* on) override {
    if (!on) return E_POINTER;
    *on = fCompatibilityIndex ? TRUE : FALSE;
    return S_OK;
  }

  // A connected input asks for the next one.
  void InputConnected() {
    for (const auto& pin : fInputs)
      if (!pin->IsConnected()) return;
    AddInput();
  }

  HRESULT Receive(AviMuxInputPin* pin, IMediaSample* sample) {
    if (!sample) return E_POINTER;
    AviMultiplexer* mux = fMux.get();
    if (IsStopped() || !mux || pin->fStream < 0) return VFW_E_WRONG_STATE;
    if (!mux->Succeeded()) {
      ReportFailure();
      return E_FAIL;
    }
    return mux->Receive(pin->fStream, sample);
  }
  HRESULT EndOfStream(AviMuxInputPin* pin) {
    if (fMux && pin->fStream >= 0) fMux->EndOfStream(pin->fStream);
    return S_OK;
  }

 private:
  void AddInput() {
    char16_t name[16] = u"Input 00";
    size_t n = fInputs.size() + 1;
    name[6] = char16_t(u'0' + (n / 10) % 10);
    name[7] = char16_t(u'0' + n % 10);
    fInputs.push_back(std::make_unique<AviMuxInputPin>(this, &fFilterLock, name));
  }

  // The file's name comes from the file writer the output feeds.
  HRESULT OpenFile() {
    IPin* peer = fOutput->GetConnected();
    if (!peer) return VFW_E_NOT_CONNECTED;
    PIN_INFO info{};
    HRESULT hr = peer->QueryPinInfo(&info);
    if (FAILED(hr) || !info.pFilter) return FAILED(hr) ? hr : E_UNEXPECTED;
    void* found = nullptr;
    hr = info.pFilter->QueryInterface(IID_IFileSinkFilter, &found);
    info.pFilter->Release();
    if (FAILED(hr)) return hr;
    auto* sink = static_cast<IFileSinkFilter*>(found);
    LPOLESTR name = nullptr;
    hr = sink->GetCurFile(&name, nullptr);
    sink->Release();
    if (FAILED(hr) || !name) return FAILED(hr) ? hr : E_UNEXPECTED;
    std::u16string path(name);
    CoTaskMemFree(name);

    auto mux = std::make_unique<AviMultiplexer>();
    AviFileWriter& file = mux->File();
    int streams = 0;
    for (const auto& pin : fInputs) {
      pin->fStream = -1;
      if (!pin->IsConnected()) continue;
      const CMediaType& type = pin->CurrentMediaType();
      if (type.majortype == MEDIATYPE_Video) {
        const auto* v = reinterpret_cast<const VIDEOINFOHEADER*>(type.pbFormat);
        pin->fStream = file.AddVideoStream({v->bmiHeader.biCompression, v->bmiHeader.biWidth, v->bmiHeader.biHeight,
                                            v->bmiHeader.biBitCount, v->bmiHeader.biSizeImage, v->AvgTimePerFrame});
      } else {
        pin->fStream = file.AddAudioStream(std::vector<uint8_t>(type.pbFormat, type.pbFormat + type.cbFormat));
      }
      ++streams;
    }
    if (streams == 0) return VFW_E_NOT_CONNECTED;
    if (fMaster >= 0 && fMaster < streams) file.SetMasterStream(int(fMaster));
    file.SetCompatibilityIndex(fCompatibilityIndex);
    // Reported as the write fails, not only when the next sample comes.
    mux->SetFailureHandler([this] { ReportFailure(); });
    fReported = false;
    SetLastError(0);
    if (!mux->Start(path)) {
      DWORD error = GetLastError();
      return error ? HRESULT_FROM_WIN32(error) : E_FAIL;
    }
    fMux = std::move(mux);
    return S_OK;
  }

  void ReportFailure() {
    if (fReported.exchange(true)) return;
    NotifyEvent(EC_ERRORABORT, LONG_PTR(E_FAIL), 0);
  }

  CCritSec fFilterLock;
  std::unique_ptr<AviMuxOutputPin> fOutput;
  std::vector<std::unique_ptr<AviMuxInputPin>> fInputs;
  std::unique_ptr<AviMultiplexer> fMux;
  LONG fMaster = -1;
  bool fCompatibilityIndex = false;
  std::atomic<bool> fReported{false};
};

AviMuxInputPin::AviMuxInputPin(AviMuxFilter* mux, CCritSec* lock, LPCWSTR name)
    : CBasePin("AVI multiplexer input", mux, lock, nullptr, name, PINDIR_INPUT), fMux(mux) {}

HRESULT AviMuxInputPin::CompleteConnect(IPin*) {
  fMux->InputConnected();
  return S_OK;
}

HRESULT AviMuxInputPin::Receive(IMediaSample* sample) { return fMux->Receive(this, sample); }

HRESULT AviMuxInputPin::EndOfStream() { return fMux->EndOfStream(this); }

class FileWriterInputPin final : public CBasePin {
 public:
  FileWriterInputPin(CBaseFilter* filter, CCritSec* lock)
      : CBasePin("file writer input", filter, lock, nullptr, u"in", PINDIR_INPUT) {}
  HRESULT CheckMediaType(const CMediaType* type) override {
    return type->majortype == MEDIATYPE_Stream ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
  }
};

class FileWriterFilter final : public CBaseFilter, public IFileSinkFilter {
 public:
  FileWriterFilter() : CBaseFilter("file writer", nullptr, &fFilterLock, CLSID_FileWriter), fInput(this, &fFilterLock) {}
  DECLARE_IUNKNOWN
  HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID iid, void** object) override {
    if (iid == IID_IFileSinkFilter) return GetInterface(static_cast<IFileSinkFilter*>(this), object);
    return CBaseFilter::NonDelegatingQueryInterface(iid, object);
  }
  int GetPinCount() override { return 1; }
  CBasePin* GetPin(int n) override { return n == 0 ? &fInput : nullptr; }

  HRESULT STDMETHODCALLTYPE SetFileName(LPCOLESTR name, const AM_MEDIA_TYPE*) override {
    if (!name) return E_POINTER;
    CAutoLock lock(&fFilterLock);
    if (!IsStopped()) return VFW_E_NOT_STOPPED;
    fFile = name;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetCurFile(LPOLESTR* name, AM_MEDIA_TYPE* type) override {
    if (!name) return E_POINTER;
    CAutoLock lock(&fFilterLock);
    *name = nullptr;
    if (type) {
      std::memset(type, 0, sizeof *type);
      type->majortype = MEDIATYPE_Stream;
      type->subtype = MEDIASUBTYPE_Avi;
    }
    if (fFile.empty()) return E_FAIL;
    auto* copy = static_cast<WCHAR*>(CoTaskMemAlloc((fFile.size() + 1) * sizeof(WCHAR)));
    if (!copy) return E_OUTOFMEMORY;
    std::memcpy(copy, fFile.c_str(), (fFile.size() + 1) * sizeof(WCHAR));
    *name = copy;
    return S_OK;
  }

 private:
  CCritSec fFilterLock;
  FileWriterInputPin fInput;
  std::u16string fFile;
};

}  // namespace

HRESULT CreateAviMux(REFIID iid, void** object) {
  if (!object) return E_POINTER;
  auto* filter = new AviMuxFilter();
  filter->AddRef();
  HRESULT hr = filter->QueryInterface(iid, object);
  filter->Release();
  return hr;
}

HRESULT CreateFileWriter(REFIID iid, void** object) {
  if (!object) return E_POINTER;
  auto* filter = new FileWriterFilter();
  filter->AddRef();
  HRESULT hr = filter->QueryInterface(iid, object);
  filter->Release();
  return hr;
}

}  // namespace platform::dshow
