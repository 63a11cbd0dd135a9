#include "plugins/avid/Device.h"

#include <cmath>
#include <new>

#include "plugins/avid/Compressor.h"
#include "plugins/avid/CounterTime.h"
#include "plugins/avid/Enumerators.h"
#include "plugins/avid/Formats.h"
#include "plugins/avid/HardwareQueue.h"
#include "plugins/avid/TOFThread.h"
#include "plugins/avid/WinAudio.h"
#include "video/lib/VideoFormat.h"
#include "video/lib/VideoIsoc.h"
#include "video/lib/VideoMode.h"
#include "video/lib/VideoService.h"

namespace AvidPlugIn {

namespace {

constexpr const char* kSource = "AvidPlugInDevice";
constexpr const char* kStreamSource = "AvidPlugInStreamConfigurations";

}  // namespace

Device::Device(acf::HostInstanceInfo* info, acf::HostComponentFactory* factory)
    : fInfo(info), fFactory(factory) {
  if (fInfo) fInfo->AddRef();
  if (fFactory) fFactory->AddRef();
}

Device::~Device() {
  // The clock's worker ticks the hardware queue: it stops before the queue
  // goes.
  if (fClock) fClock->Stop();
  if (fFormats) fFormats->Release();
  if (fInfo) fInfo->Release();
  fCompressor.reset();
  fEngine.reset();
  if (fSink) fSink->Release();
  fQueue.reset();
  fClock.reset();
  if (fHostClock) fHostClock->Release();
  fAdaptor.reset();
  if (fFactory) fFactory->Release();
}

ACFRESULT Device::Create(const VideoService& service, acf::HostInstanceInfo* info,
                         acf::HostComponentFactory* factory, acf::IHw_Control** control) {
  if (!control) return acf::kPointer;
  *control = nullptr;
  Device* instance = new (std::nothrow) Device(info, factory);
  if (!instance) return acf::kOutOfMemory;
  instance->CACFUnknown::AddRef();
  ACFRESULT result = acf::kOK;
  try {
    instance->fAdaptor = ZARNDevice::Create(service, instance);
    result = instance->Initialize();
  } catch (...) {
    result = acf::kUnexpected;
  }
  if (result != acf::kOK) {
    instance->CACFUnknown::Release();
    return result;
  }
  *control = instance;
  return acf::kOK;
}

ACFRESULT Device::QueryInterface(const GUID& iid, void** object) {
  if (!object) return acf::kPointer;
  *object = nullptr;
  if (iid == acf::kIID_IHw_Control || iid == acf::kIID_IUnknown)
    *object = static_cast<acf::IHw_Control*>(this);
  else if (iid == acf::kIID_IVideo_Stream)
    *object = static_cast<acf::IVideo_Stream*>(this);
  else if (iid == acf::kIID_IAudio_Stream)
    *object = static_cast<acf::IAudio_Stream*>(this);
  else if (iid == acf::kIID_IHw_Capabilities)
    *object = static_cast<acf::IHw_Capabilities*>(this);
  else if (iid == acf::kIID_IHw_Sharing)
    *object = static_cast<acf::IHw_Sharing*>(this);
  else
    return acf::kNoInterface;
  AddRef();
  return acf::kOK;
}

ACFRESULT Device::Initialize() {
  if (!fAdaptor || !fAdaptor->GetConfig().get())
    return ReportError(acf::kOutOfMemory, kSource, __LINE__, "Error Code: result");
  fFormats = new (std::nothrow) Formats(fFactory, *fAdaptor);
  if (!fFormats) return ReportError(acf::kOutOfMemory, kSource, __LINE__, "Error Code: result");
  ACFRESULT result = fFormats->Build();
  if (result != acf::kOK) return ReportError(result, kSource, __LINE__, "Error Code: result");
  result = fFactory ? fFactory->CreateInstance(acf::kCLSID_HostFrameClock, nullptr, acf::kIID_HostFrameClock,
                                               reinterpret_cast<void**>(&fHostClock))
                    : acf::kPointer;
  if (result != acf::kOK) return ReportError(result, kSource, __LINE__, "Error Code: result");
  fClock = std::make_unique<TOFThread>(*fAdaptor, fHostClock);
  fQueue = std::make_unique<HardwareQueue>(*fAdaptor, *fClock);
  fCompressor = std::make_unique<Compressor>(*fQueue);
  // A device busy in another program still gives an instance; the host
  // acquires it later.
  result = AcquireHardware();
  if (result != acf::kOK && result != acf::kHardwareNotAvailable) return result;
  fEngine = std::make_unique<WinAudio>(*fAdaptor);
  if (!fEngine->Initialize()) return ReportError(acf::kFail, kSource, __LINE__, "Error Code: result");
  Orvanta::Mutex::WithLock lock(fDeviceLock);
  fSnapshot = TakeSnapshot();
  return acf::kOK;
}

bool Device::IsOpened() {
  Orvanta::Mutex::WithLock lock(fDeviceLock);
  return fOpened;
}

// ---- events ----

void Device::Post(const Events& events) {
  if (events.empty()) return;
  acf::HostEventSink* sink;
  {
    Orvanta::Mutex::WithLock lock(fDeviceLock);
    sink = fSink;
    if (sink) sink->AddRef();
  }
  if (!sink) return;
  for (const Event& event : events) sink->Post(event.event, event.code, nullptr);
  sink->Release();
}

void Device::CheckGenlock(Events& events) {
  const bool locked = fAdaptor->IsReferenceLocked();
  if (locked == fGenlock) return;
  fGenlock = locked;
  events.push_back({locked ? acf::kEventReferenceLocked : acf::kEventReferenceUnlocked, 0});
}

Device::AudioSnapshot Device::TakeSnapshot() {
  AudioSnapshot snapshot;
  snapshot.word = fAdaptor->GetAudioRoutingWord();
  snapshot.inputMask = static_cast<uint16_t>(fAdaptor->GetInputSignalMask());
  if (fEngine) {
    snapshot.inputs = fEngine->GetInputCount();
    snapshot.outputs = fEngine->GetOutputCount();
  }
  return snapshot;
}

// ---- IHw_Control ----

ACFRESULT Device::SetEventSink(acf::HostEventSink* sink) {
  Events events;
  ACFRESULT result = acf::kOK;
  {
    Orvanta::Mutex::WithLock lock(fDeviceLock);
    if (sink) sink->AddRef();
    if (fSink) fSink->Release();
    fSink = sink;
    if (fSink) {
      fGenlock = fAdaptor->IsReferenceLocked();
      events.push_back({fGenlock ? acf::kEventReferenceLocked : acf::kEventReferenceUnlocked, 0});
    }
  }
  Post(events);
  if (IsOpened()) {
    if (sink) {
      // The clock keeps its own reference to the sink.
      if (!fClock->IsRunning()) {
        result = fClock->Start(sink, fQueue.get());
        if (result != acf::kOK) return ReportError(result, kSource, __LINE__, "Error Code: result");
      }
    } else {
      fClock->Stop();
    }
  }
  return result;
}

ACFRESULT Device::GetInstance(acf::IACFUnknown** instance) {
  if (!instance) return acf::kPointer;
  *instance = fInfo;
  if (fInfo) fInfo->AddRef();
  return acf::kOK;
}

ACFRESULT Device::GetCapabilities(acf::IHw_Capabilities** capabilities) {
  if (!capabilities) return acf::kPointer;
  return QueryInterface(acf::kIID_IHw_Capabilities, reinterpret_cast<void**>(capabilities));
}

ACFRESULT Device::ShowSettings(uint32_t first, uint32_t second) {
  constexpr uint32_t kAudioBits = 0xB00000, kVideoBits = 0x7070;
  uint32_t flags = 0;
  if (first & kAudioBits) flags |= 1;
  if (first & kVideoBits) flags |= 2;
  if (second & kAudioBits) flags |= 4;
  if (second & kVideoBits) flags |= 8;
  fAdaptor->ShowConsole(flags);
  return acf::kOK;
}

ACFRESULT Device::SetState(uint32_t stream, uint32_t state, uint32_t) {
  if (stream != 0) return acf::kOK;
  VideoIsoc* isoc = fAdaptor->GetIsoc().get();
  Events events;
  ACFRESULT result = acf::kOK;
  {
    Orvanta::Mutex::WithLock lock(fDeviceLock);
    if (isoc && (state == 1 || state == 2)) fActiveMode = isoc->GetPlaybackMode();
    if (isoc && (state == 3 || state == 4)) fActiveMode = isoc->GetCaptureMode();
    if (fOpened && fStreams[0].state == 0 && state == 1 && fActiveMode && !fActiveMode->IsActive()) {
      result = ApplyConfiguration(events);
    }
  }
  Post(events);
  return result;
}

ACFRESULT Device::SetStreamMode(uint32_t index, uint32_t mode) {
  if (index > 1 || mode > 4) return ReportError(acf::kInvalidArg, kStreamSource, __LINE__, "Error Code: result");
  Orvanta::Mutex::WithLock lock(fDeviceLock);
  fStreams[index].mode = mode;
  fStreams[index].pending = true;
  fQueue->SetHoldLastFrame(mode == 1);
  return acf::kOK;
}

ACFRESULT Device::StartStreams(int64_t startFrame, int64_t* actualFrame) {
  if (!actualFrame) return ReportError(acf::kPointer, kSource, __LINE__, "Error Code: result");
  Events events;
  ACFRESULT result;
  {
    Orvanta::Mutex::WithLock lock(fDeviceLock);
    if (!fOpened) return ReportError(acf::kHardwareNotAvailable, kSource, __LINE__, "Error Code: result");
    result = StartPending(startFrame, actualFrame, events);
    if (result != acf::kOK) {
      for (StreamConfiguration& stream : fStreams)
        if (stream.state == 1) stream.stopRequested = true;
      PerformStopsLocked();
    }
  }
  Post(events);
  return result;
}

ACFRESULT Device::StartPending(int64_t startFrame, int64_t* actualFrame, Events& events) {
  int64_t actual = 0;
  StreamConfiguration& video = fStreams[0];
  if (video.pending && video.state == 0) {
    video.state = 1;
    video.pending = false;
    const ACFRESULT applied = ApplyConfiguration(events);
    if (applied != acf::kOK) return applied;
    VideoIsoc* isoc = fAdaptor->GetIsoc().get();
    if (VideoMode* capture = isoc->GetCaptureMode())
      capture->SetFlags(startFrame ? VideoMode::kRecord : VideoMode::kFlush);
    {
      Orvanta::Mutex::WithLock frameLock(fClock->FrameLock());
      fClock->SetExpecting(true);
      fClock->ClearSkipped();
    }
    // Pictures the host queued before the start may still be with the
    // compressor: they are queued all the same, and the playback is
    // time-stamped whichever thread is first.
    fQueue->Start(startFrame, &actual, fConvert && !fActiveMode->IsCapture() && fCompressor->Holds());
  }
  StreamConfiguration& audio = fStreams[1];
  if (audio.pending && audio.state == 0) {
    audio.state = 1;
    audio.pending = false;
    const int64_t frame = actual ? actual : startFrame ? startFrame : fClock->CurrentFrame() + 2;
    uint64_t time = fClock->TimeOfFrame(frame);
    VideoIsoc* isoc = fAdaptor->GetIsoc().get();
    if (fActiveMode && isoc && fActiveMode == isoc->GetPlaybackMode()) {
      const double latency = fAdaptor->GetPlaybackLatency();
      const double fraction = latency - std::floor(latency);
      if (fraction > 0.01)
        time += static_cast<uint64_t>(NanosecondsToTicks(static_cast<int64_t>(fraction * 1e9 / fAdaptor->GetFrameRate())));
    }
    fEngine->StartAt(time);
  }
  *actualFrame = actual ? actual : startFrame;
  return acf::kOK;
}

ACFRESULT Device::RequestStop(uint32_t index) {
  if (index > 1) return ReportError(acf::kInvalidArg, kStreamSource, __LINE__, "Error Code: result");
  Orvanta::Mutex::WithLock lock(fDeviceLock);
  fStreams[index].stopRequested = true;
  return acf::kOK;
}

ACFRESULT Device::PerformStops() {
  Orvanta::Mutex::WithLock lock(fDeviceLock);
  PerformStopsLocked();
  return acf::kOK;
}

void Device::PerformStopsLocked() {
  if (fStreams[0].stopRequested) {
    if (fConvert) fCompressor->Flush();
    fQueue->Flush();
    {
      Orvanta::Mutex::WithLock frameLock(fClock->FrameLock());
      fClock->SetExpecting(false);
      fClock->ClearExpected();
    }
    VideoIsoc* isoc = fAdaptor->GetIsoc().get();
    if (VideoMode* capture = isoc ? isoc->GetCaptureMode() : nullptr) capture->SetFlags(0);
    fStreams[0].state = 0;
    fStreams[0].stopRequested = false;
  }
  if (fStreams[1].stopRequested) {
    {
      Orvanta::Mutex::WithLock engineLock(fEngine->Lock());
      fEngine->ClearRunning();
    }
    fStreams[1].state = 0;
    fStreams[1].stopRequested = false;
  }
}

ACFRESULT Device::ApplyConfiguration(Events& events) {
  if (!fOpened) return acf::kHardwareNotAvailable;
  VideoMode* mode = fActiveMode;
  if (!mode) return ReportError(acf::kUnexpected, kSource, __LINE__, "Error Code: result");
  VideoIsoc* isoc = fAdaptor->GetIsoc().get();
  VideoConfig* config = fAdaptor->GetConfig().get();
  if (!config->IsVideoEnabled()) {
    if (VideoMode* running = isoc->GetActiveMode()) running->Stop();
    fConfigured[0] = fConfigured[1] = false;
    return ReportError(acf::kFail, kSource, __LINE__, "Error Code: result");
  }
  VideoMode* running = isoc->GetActiveMode();
  if (running && running != mode) {
    fClock->SetMode(TOFThread::kIdle);
    running->Stop();
  }
  const int d = mode->IsCapture() ? Formats::kCapture : Formats::kPlayback;
  const Formats::Entry& entry = fFormats->GetEntry(d);
  VideoFormat format = entry.format;
  fConvert = false;
  if (format.GetFlags() & 0x400) {
    VideoFormat hardware = format.GetHardwareFormat(fAdaptor->GetConfig());
    // Only frames whose code changes are converted: the compressor reads
    // other sources as 32-bit pixels.
    fConvert = hardware.QTFormat() != format.QTFormat();
    if (d == Formats::kCapture)
      fQueue->Settings().Change(format, hardware);
    else
      fCompressor->Settings().Change(format, hardware);
    format = hardware;
  }
  try {
    if (!(fConfigured[d] && mode->GetFormat() == format && mode->GetFrameRate() == entry.rate)) {
      fClock->SetMode(TOFThread::kIdle);
      fQueue->Hold();
      mode->Stop();
      mode->SetFormat(format, entry.rate);
      fConfigured[d] = true;
      fConfigured[1 - d] = false;
    } else {
      fQueue->Hold();
    }
    if (format.IsNTSC()) config->SetNTSCSetup(entry.setup ? 1 : 0, 0);
    if (!mode->IsActive()) {
      if (!fAdaptor->StartMode(mode, UString())) {
        fQueue->ReleaseHold();
        return ReportError(acf::kFail, kSource, __LINE__, "Error Code: result");
      }
      fClock->SetMode(d == Formats::kCapture ? TOFThread::kCapture : TOFThread::kPlayback);
      if (fFirstStart) {
        fFirstStart = false;
        events.push_back({acf::kEventConfiguration, acf::kConfigurationChanged});
      }
    }
    fQueue->ReleaseHold();
  } catch (...) {
    fQueue->ReleaseHold();
    return ReportError(acf::kFail, kSource, __LINE__, "Error Code: result");
  }
  return acf::kOK;
}

ACFRESULT Device::NameResult(const UString& text, acf::HostString** out) {
  if (!out) return ReportError(acf::kPointer, kSource, __LINE__, "Error Code: result");
  ACFRESULT result = MakeString(fFactory, text, out);
  if (result != acf::kOK) return ReportError(result, kSource, __LINE__, "Error Code: result");
  return acf::kOK;
}

ACFRESULT Device::GetClockSource(acf::HostString** text) { return NameResult(fAdaptor->GetClockSourceText(), text); }

ACFRESULT Device::GetQueueDepth(uint32_t* frames) {
  if (!frames) return acf::kPointer;
  VideoMode* active;
  {
    Orvanta::Mutex::WithLock lock(fDeviceLock);
    active = fActiveMode;
  }
  if (!active)
    *frames = 1;
  else if (active->IsCapture())
    *frames = 3;
  else
    *frames = fAdaptor->GetPlaybackQueueDepth();
  return acf::kOK;
}

ACFRESULT Device::Control(uint32_t kind, uint32_t* out) {
  if (kind == 1) {
    if (fConvert) fCompressor->Flush();
    fQueue->Flush();
    if (out) *out = 0;
    return acf::kOK;
  }
  if (kind == 2 || kind == 3) {
    if (out) *out = 0x7FFFFFFF;
    return acf::kOK;
  }
  return acf::kNotImplemented;
}

// ---- IVideo_Stream ----

ACFRESULT Device::QueueBuffer(acf::IVideo_Buffer* buffer, bool capture) {
  if (!buffer) return ReportError(acf::kPointer, kSource, __LINE__, "Error Code: result");
  Events events;
  {
    Orvanta::Mutex::WithLock lock(fDeviceLock);
    if (!fOpened) return ReportError(acf::kHardwareNotAvailable, kSource, __LINE__, "Error Code: result");
    VideoIsoc* isoc = fAdaptor->GetIsoc().get();
    fActiveMode = capture ? isoc->GetCaptureMode() : isoc->GetPlaybackMode();
    ApplyConfiguration(events);
  }
  Post(events);
  if (!capture && fConvert)
    fCompressor->Queue(buffer);
  else
    fQueue->Queue(buffer);
  return acf::kOK;
}

ACFRESULT Device::QueueCaptureBuffer(acf::IVideo_Buffer* buffer) { return QueueBuffer(buffer, true); }
ACFRESULT Device::QueuePlaybackBuffer(acf::IVideo_Buffer* buffer) { return QueueBuffer(buffer, false); }

ACFRESULT Device::GetSkippedFrames(uint32_t* count) {
  if (!count) return ReportError(acf::kPointer, kSource, __LINE__, "Error Code: result");
  Orvanta::Mutex::WithLock lock(fClock->FrameLock());
  *count = fClock->GetSkipped();
  return acf::kOK;
}

ACFRESULT Device::GetSkippedPlaybackFrames(uint32_t* count) { return GetSkippedFrames(count); }

ACFRESULT Device::GetVideoInputName(acf::HostString** name) { return NameResult(fAdaptor->GetVideoInputText(), name); }

ACFRESULT Device::GetFormats(acf::IVideo_FormatEnumerator** formats) {
  if (!formats) return acf::kPointer;
  auto* enumerator = new (std::nothrow) VideoFormatEnumerator(fFormats);
  if (!enumerator) return acf::kOutOfMemory;
  enumerator->AddRef();
  *formats = enumerator;
  return acf::kOK;
}

ACFRESULT Device::SetFormat(acf::HostVideoFormat* format, int direction) {
  Orvanta::Mutex::WithLock lock(fDeviceLock);
  if (fStreams[0].state == 1) return ReportError(acf::kUnexpected, kSource, __LINE__, "Error Code: result");
  return fFormats->SetFromHost(format, direction);
}

ACFRESULT Device::SetCaptureFormat(acf::HostVideoFormat* format) { return SetFormat(format, Formats::kCapture); }
ACFRESULT Device::SetPlaybackFormat(acf::HostVideoFormat* format) { return SetFormat(format, Formats::kPlayback); }

// ---- IAudio_Stream ----

namespace {

struct RateCode {
  double rate;
  int32_t code;
};
constexpr RateCode kRateCodes[] = {{44100, 13}, {48000, 18}, {88200, 23}, {96000, 28}};

}  // namespace

ACFRESULT Device::GetAudioInputName(acf::HostString** name) { return NameResult(fAdaptor->GetAudioInputText(), name); }

ACFRESULT Device::HasInputSignal(uint32_t channel, uint32_t* present) {
  if (!present) return acf::kPointer;
  Orvanta::Mutex::WithLock lock(fDeviceLock);
  *present = channel < 16 ? (fSnapshot.inputMask >> channel) & 1 : 0;
  return acf::kOK;
}

ACFRESULT Device::GetInputChannels(uint32_t* count) {
  if (!count) return acf::kPointer;
  *count = fEngine->GetInputCount();
  return acf::kOK;
}

ACFRESULT Device::GetOutputChannels(uint32_t* count) {
  if (!count) return acf::kPointer;
  *count = fEngine->GetOutputCount();
  return acf::kOK;
}

ACFRESULT Device::GetSampleRate(double* rate) {
  if (!rate) return acf::kPointer;
  *rate = fEngine->GetSampleRate();
  return acf::kOK;
}

ACFRESULT Device::GetSampleRateCode(int32_t* code) {
  if (!code) return acf::kPointer;
  const double rate = fEngine->GetSampleRate();
  *code = 0;
  for (const RateCode& r : kRateCodes)
    if (r.rate == rate) *code = r.code;
  return acf::kOK;
}

ACFRESULT Device::GetSampleRates(acf::IAudio_SampleRateEnumerator** rates) {
  if (!rates) return acf::kPointer;
  auto* enumerator = new (std::nothrow) SampleRateEnumerator(fAdaptor->AllowsHighSampleRates());
  if (!enumerator) return acf::kOutOfMemory;
  enumerator->AddRef();
  *rates = enumerator;
  return acf::kOK;
}

ACFRESULT Device::SetSampleRateCode(int32_t code) {
  for (const RateCode& r : kRateCodes)
    if (r.code == code) return fEngine->SetSampleRate(r.rate);
  return ReportError(acf::kInvalidArg, kSource, __LINE__, "Error Code: result");
}

ACFRESULT Device::SetAudioClient(acf::HostAudioClient* client) {
  fEngine->SetClient(client);
  return acf::kOK;
}

ACFRESULT Device::SetupChannels(uint32_t playback, uint32_t* playbackSize, uint32_t playbackWanted,
                                uint32_t* playbackChannels, uint32_t capture, uint32_t* captureSize,
                                uint32_t captureWanted, uint32_t* captureChannels) {
  const uint32_t outputs = std::min({playback ? playbackWanted : 0u, fEngine->GetOutputCount(), 16u});
  const uint32_t inputs = std::min({capture ? captureWanted : 0u, fEngine->GetInputCount(), 16u});
  fEngine->SetChannels(outputs, inputs);
  if (playbackChannels) *playbackChannels = outputs;
  if (captureChannels) *captureChannels = inputs;
  const uint32_t size = fEngine->GetBufferSize();
  if (playbackSize) *playbackSize = size;
  if (captureSize) *captureSize = size;
  return acf::kOK;
}

ACFRESULT Device::PrepareAudio() { return fEngine->Prepare(false); }

ACFRESULT Device::StopAudio() {
  fEngine->Stop();
  return acf::kOK;
}

ACFRESULT Device::GetFiveZeros(uint32_t* a, uint32_t* b, uint32_t* c, uint32_t* d, uint32_t* e) {
  for (uint32_t* out : {a, b, c, d, e})
    if (out) *out = 0;
  return acf::kOK;
}

ACFRESULT Device::GetSamplePosition(int64_t* position) {
  if (!position) return acf::kPointer;
  *position = fEngine->GetSamplePosition();
  return acf::kOK;
}

ACFRESULT Device::GetLevels(float* inputs, float* outputs) {
  fEngine->GetLevels(inputs, outputs);
  return acf::kOK;
}

ACFRESULT Device::GetSupport(uint32_t* a, uint32_t* b, uint32_t* c, uint32_t* d, uint32_t* e, float* f) {
  for (uint32_t* out : {a, b, c, d})
    if (out) *out = 1;
  if (e) *e = 0;
  if (f) *f = 4.0f;
  return acf::kOK;
}

ACFRESULT Device::SetExtension(uint32_t flag) { return fEngine->SetExtensionFlag((flag & 0xFF) ? 1 : 0, 0, 0); }

ACFRESULT Device::SetMixMatrix(const float* gains, uint32_t rows, uint32_t columns) {
  return fEngine->SetMixMatrix(gains, std::min(rows, fEngine->GetInputCount()),
                               std::min(columns, fEngine->GetOutputCount()));
}

ACFRESULT Device::GetMixMatrix(float* gains, uint32_t rows, uint32_t columns) {
  fEngine->GetMixMatrix(gains, std::min(rows, fEngine->GetInputCount()), std::min(columns, fEngine->GetOutputCount()));
  return acf::kOK;
}

// ---- IHw_Capabilities ----

ACFRESULT Device::GetCount(uint32_t kind, uint32_t* out) {
  if (out) *out = kind == 1 ? 16 : 0;
  return kind == 1 ? 1 : 0;
}

ACFRESULT Device::Supports(uint32_t kind, uint32_t* out) {
  const bool known = kind >= 1 && kind <= 13;
  if (out) *out = known && kind != 3 && kind != 7 && kind != 8 ? 1 : 0;
  return known ? 1 : 0;
}

// ---- IHw_Sharing ----

ACFRESULT Device::AcquireHardware() {
  Events events;
  ACFRESULT result;
  acf::HostEventSink* sink = nullptr;
  {
    Orvanta::Mutex::WithLock lock(fDeviceLock);
    result = AcquireLocked(events);
    if (result == acf::kOK && fSink) {
      sink = fSink;
      sink->AddRef();
    }
  }
  Post(events);
  if (sink) {
    if (!fClock->IsRunning()) {
      const ACFRESULT started = fClock->Start(sink, fQueue.get());
      if (started != acf::kOK) ReportError(started, kSource, __LINE__, "Error Code: result");
    }
    sink->Release();
  }
  return result;
}

ACFRESULT Device::AcquireLocked(Events& events) {
  if (fOpened) return acf::kOK;
  VideoConfig* config = fAdaptor->GetConfig().get();
  if (!config->IsConnected() || !fAdaptor->AcquireHardware())
    return ReportError(acf::kHardwareNotAvailable, kSource, __LINE__, "Error Code: result");
  fOpened = true;
  if (fStatusPending) ConfigurationChangedLocked(events);
  return acf::kOK;
}

ACFRESULT Device::ReleaseHardware() {
  {
    Orvanta::Mutex::WithLock lock(fDeviceLock);
    if (!fOpened) return acf::kOK;
    for (StreamConfiguration& stream : fStreams)
      if (stream.state == 1) stream.stopRequested = true;
    PerformStopsLocked();
  }
  // The clock's worker calls the host: stopped outside the device lock.
  fClock->Stop();
  Orvanta::Mutex::WithLock lock(fDeviceLock);
  if (!fOpened) return acf::kOK;
  fAdaptor->ReleaseHardware();
  fActiveMode = nullptr;
  fOpened = false;
  fStatusPending = true;
  return acf::kOK;
}

// ---- the input-name enumerator ----

ACFRESULT Device::HasNames(uint32_t* any) {
  if (any) *any = 0;
  return acf::kOK;
}

ACFRESULT Device::NextName(acf::HostString**) { return acf::kEnumerationEnd; }

// ---- the adaptor's callbacks ----

void Device::ConfigurationChanged() {
  Events events;
  {
    Orvanta::Mutex::WithLock lock(fDeviceLock);
    ConfigurationChangedLocked(events);
  }
  Post(events);
}

void Device::ConfigurationChangedLocked(Events& events) {
  if (fOpened) {
    fStatusPending = false;
    fFormats->SegmentedFrameChanged();
    const AudioSnapshot now = TakeSnapshot();
    if (!(now == fSnapshot)) {
      if (fEngine) {
        Orvanta::Mutex::WithLock engineLock(fEngine->Lock());
        fEngine->ClearRunning();
      }
      fAdaptor->ConfigureAudio(fEngine ? fEngine->GetAudioAPI() : nullptr);
      fSnapshot = TakeSnapshot();
      events.push_back({acf::kEventConfiguration, acf::kConfigurationChanged});
      if (fEngine) fEngine->ResendMixMatrix();
    }
    if (!fAdaptor->GetConfig()->IsVideoEnabled()) fConfigured[0] = fConfigured[1] = false;
    CheckGenlock(events);
  } else if (fStatusPending) {
    const uint32_t word = fAdaptor->GetAudioRoutingWord();
    if (word != fSnapshot.word) {
      fAdaptor->ConfigureAudio(fEngine ? fEngine->GetAudioAPI() : nullptr);
      fSnapshot.word = word;
    }
  }
}

void Device::AudioStarted() {
  Events events;
  {
    Orvanta::Mutex::WithLock lock(fDeviceLock);
    const uint16_t mask = static_cast<uint16_t>(fAdaptor->GetInputSignalMask());
    if (mask != fSnapshot.inputMask) {
      fSnapshot.inputMask = mask;
      events.push_back({acf::kEventConfiguration, acf::kConfigurationChanged});
    }
    CheckGenlock(events);
  }
  Post(events);
}

}  // namespace AvidPlugIn
