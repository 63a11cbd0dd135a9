#include "plugins/clipwriters/DShowCapture.h"

namespace Orvanta {

// --- the source filter ---

DShowCapture::CaptureFilter::CaptureFilter(double frameRate, const VideoFormat& format, bool isVideo,
                                           uint32_t sampleRate, uint32_t channelCount, uint32_t bitsPerSample)
    : CBaseFilter(isVideo ? "ZARN AVI Video Capture Filter" : "ZARN AVI Audio Capture Filter", nullptr, &fLockObject,
                  isVideo ? CLSID_ZARNVideoCaptureFilter : CLSID_ZARNAudioCaptureFilter),
      fIsVideo(isVideo) {
  if (isVideo)
    fVideoPin = new VideoCapturePin(this, &fLockObject, format, frameRate);
  else
    fAudioPin = new AudioCapturePin(this, &fLockObject, sampleRate, channelCount, bitsPerSample);
}

DShowCapture::CaptureFilter::~CaptureFilter() {
  delete fVideoPin;
  delete fAudioPin;
}

HRESULT DShowCapture::CaptureFilter::NonDelegatingQueryInterface(REFIID iid, void** object) {
  if (iid == IID_IAMFilterMiscFlags) return GetInterface(static_cast<IAMFilterMiscFlags*>(this), object);
  return CBaseFilter::NonDelegatingQueryInterface(iid, object);
}

CBasePin* DShowCapture::CaptureFilter::GetPin(int n) {
  if (n != 0) return nullptr;
  if (fVideoPin) return fVideoPin;
  return fAudioPin;
}

HRESULT DShowCapture::CaptureFilter::GetState(DWORD, FILTER_STATE* state) {
  if (!state) return E_POINTER;
  *state = fState;
  // A live source has nothing to show before it runs.
  return *state == State_Paused ? VFW_S_CANT_CUE : S_OK;
}

// --- the graph ---

DShowCapture::DShowCapture() = default;

DShowCapture::~DShowCapture() { ReleaseAll(); }

bool DShowCapture::Build(const WCHAR* path, double frameRate, bool captureVideo, const VideoFormat& format,
                         bool captureAudio, uint32_t sampleRate, uint32_t channelCount, uint32_t bitsPerSample) {
  // The graph's objects come through COM, which the creating thread may
  // not have entered yet.
  if (!fComInitialized) fComInitialized = SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
  if (FAILED(CoCreateInstance(CLSID_CaptureGraphBuilder2, nullptr, CLSCTX_INPROC_SERVER, IID_ICaptureGraphBuilder2,
                              fBuilder.OutVoid())) ||
      !fBuilder) {
    ReleaseAll();
    return false;
  }
  if (FAILED(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                              fGraph.OutVoid())) ||
      !fGraph) {
    ReleaseAll();
    return false;
  }
  fBuilder->SetFiltergraph(fGraph.Get());
  if (captureVideo) {
    // A frame without a duration or without bytes cannot be stamped or
    // stored: such a capture has no video stream to record.
    if (!(frameRate > 0) || format.BytesPerFrame() == 0) return false;
    auto* filter = new CaptureFilter(frameRate, format, true, 0, 0, 0);
    filter->AddRef();
    fVideoFilter = filter;
    if (FAILED(fGraph->AddFilter(filter, u"ZARN AVI Video Capture Filter"))) return false;
  }
  if (captureAudio && channelCount != 0) {
    if (sampleRate == 0) return false;
    auto* filter = new CaptureFilter(frameRate, format, false, sampleRate, channelCount, bitsPerSample);
    filter->AddRef();
    fAudioFilter = filter;
    if (FAILED(fGraph->AddFilter(filter, u"ZARN AVI Audio Capture Filter"))) return false;
  }
  AutoCom<IAMGraphStreams> streams;
  if (SUCCEEDED(fGraph->QueryInterface(IID_IAMGraphStreams, streams.OutVoid())) && streams)
    streams->SyncUsingStreamOffset(TRUE);
  StartRecording(path);
  return true;
}

void DShowCapture::StartRecording(const WCHAR* path) {
  if (fRecording || !fGraph || !fBuilder || !path) return;
  AutoCom<IMediaControl> control;
  if (FAILED(fGraph->QueryInterface(IID_IMediaControl, control.OutVoid())) || !control) return;
  AutoCom<IBaseFilter> mux;
  fBuilder->SetOutputFileName(&MEDIASUBTYPE_Avi, path, mux.Out(), fFileSink.Out());
  if (!mux) {
    fFileSink.Reset();
    return;
  }
  if (fVideoFilter && FAILED(fBuilder->RenderStream(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video,
                                                    static_cast<IBaseFilter*>(fVideoFilter.Get()), nullptr,
                                                    mux.Get())))
    return;
  if (fAudioFilter && FAILED(fBuilder->RenderStream(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Audio,
                                                    static_cast<IBaseFilter*>(fAudioFilter.Get()), nullptr,
                                                    mux.Get())))
    return;
  AutoCom<IConfigAviMux> config;
  if (SUCCEEDED(mux->QueryInterface(IID_IConfigAviMux, config.OutVoid())) && config) {
    config->SetMasterStream(0);
    config->SetOutputCompatibilityIndex(TRUE);
  }
  REFERENCE_TIME start = 0, stop = MAXLONGLONG;
  fRecording = SUCCEEDED(fBuilder->ControlStream(&PIN_CATEGORY_CAPTURE, nullptr, nullptr, &start, &stop, 1, 0));
  HRESULT hr = control->Run();
  if (hr == S_FALSE) {
    OAFilterState state;
    hr = control->GetState(500, &state);
  }
  // A graph that does not run (the file could not be made) records
  // nothing, whatever its streams were told.
  if (FAILED(hr)) fRecording = false;
}

void DShowCapture::StopRecording() {
  if (!fRecording || !fGraph || !fBuilder) return;
  fRecording = false;
  if (VideoCapturePin* pin = GetVideoPin()) pin->WaitForBuffers();
  if (AudioCapturePin* pin = GetAudioPin()) pin->FlushAndWait();
  REFERENCE_TIME start = 0, stop = 0;
  fBuilder->ControlStream(&PIN_CATEGORY_CAPTURE, nullptr, nullptr, &start, &stop, 1, 0);
  AutoCom<IMediaControl> control;
  if (SUCCEEDED(fGraph->QueryInterface(IID_IMediaControl, control.OutVoid())) && control) control->Stop();
  HasFailed();  // a failure at the close is the graph's last event
}

void DShowCapture::ReleaseAll() {
  StopRecording();
  fBuilder.Reset();
  fGraph.Reset();
  fVideoFilter.Reset();
  fAudioFilter.Reset();
  fFileSink.Reset();
  if (fComInitialized) {
    fComInitialized = false;
    CoUninitialize();
  }
}

bool DShowCapture::WriteVideo(const void* data, uint32_t bytes) {
  VideoCapturePin* pin = GetVideoPin();
  if (!fRecording || !pin) return false;
  return pin->DeliverFrame(data, bytes);
}

bool DShowCapture::WriteAudio(const void* data, uint32_t bytes) {
  AudioCapturePin* pin = GetAudioPin();
  if (!fRecording || !pin) return false;
  return pin->AppendSamples(data, bytes);
}

bool DShowCapture::HasFailed() {
  if (fFailed || !fGraph) return fFailed;
  AutoCom<IMediaEvent> events;
  if (FAILED(fGraph->QueryInterface(IID_IMediaEvent, events.OutVoid())) || !events) return fFailed;
  long code;
  LONG_PTR param1, param2;
  while (events->GetEvent(&code, &param1, &param2, 0) == S_OK) {
    if (code == EC_ERRORABORT) fFailed = true;
    events->FreeEventParams(code, param1, param2);
  }
  return fFailed;
}

VideoCapturePin* DShowCapture::GetVideoPin() const {
  return fVideoFilter ? fVideoFilter->GetVideoPin() : nullptr;
}

AudioCapturePin* DShowCapture::GetAudioPin() const {
  return fAudioFilter ? fAudioFilter->GetAudioPin() : nullptr;
}

}  // namespace Orvanta
