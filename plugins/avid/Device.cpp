#include "plugins/avid/Device.h"

#include <new>

#include "plugins/avid/Enumerators.h"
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
  if (fInfo) fInfo->Release();
  if (fSink) fSink->Release();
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
    if (!instance->fAdaptor || !instance->fAdaptor->GetConfig().get()) {
      result = ReportError(acf::kOutOfMemory, kSource, __LINE__, "Error Code: result");
    } else {
      // A device busy in another program still gives an instance; the host
      // acquires it later.
      ACFRESULT acquired = instance->AcquireHardware();
      if (acquired != acf::kOK && acquired != acf::kHardwareNotAvailable) result = acquired;
      if (result == acf::kOK) {
        Orvanta::Mutex::WithLock lock(instance->fDeviceLock);
        instance->fSnapshot = instance->TakeSnapshot();
      }
    }
  } catch (...) {
    result = acf::kUnexpected;
  }
  if (result != acf::kOK) {
    instance->CACFUnknown::Release();
    return result == acf::kOutOfMemory ? acf::kFail : result;
  }
  *control = instance;
  return acf::kOK;
}

ACFRESULT Device::QueryInterface(const GUID& iid, void** object) {
  if (!object) return acf::kPointer;
  *object = nullptr;
  if (iid == acf::kIID_IHw_Control || iid == acf::kIID_IUnknown)
    *object = static_cast<acf::IHw_Control*>(this);
  else if (iid == acf::kIID_IHw_Capabilities)
    *object = static_cast<acf::IHw_Capabilities*>(this);
  else if (iid == acf::kIID_IHw_Sharing)
    *object = static_cast<acf::IHw_Sharing*>(this);
  else
    return acf::kNoInterface;
  AddRef();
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
  return snapshot;
}

// ---- IHw_Control ----

ACFRESULT Device::SetEventSink(acf::HostEventSink* sink) {
  Events events;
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
  return acf::kOK;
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
  Orvanta::Mutex::WithLock lock(fDeviceLock);
  if (isoc && (state == 1 || state == 2)) fActiveMode = isoc->GetPlaybackMode();
  if (isoc && (state == 3 || state == 4)) fActiveMode = isoc->GetCaptureMode();
  return acf::kOK;
}

ACFRESULT Device::SetStreamMode(uint32_t index, uint32_t mode) {
  if (index > 1 || mode > 4) return ReportError(acf::kInvalidArg, kStreamSource, __LINE__, "Error Code: result");
  Orvanta::Mutex::WithLock lock(fDeviceLock);
  fStreams[index].mode = mode;
  fStreams[index].pending = true;
  return acf::kOK;
}

ACFRESULT Device::StartStreams(int64_t startFrame, int64_t* actualFrame) {
  if (!actualFrame) return ReportError(acf::kPointer, kSource, __LINE__, "Error Code: result");
  Orvanta::Mutex::WithLock lock(fDeviceLock);
  if (!fOpened) return ReportError(acf::kHardwareNotAvailable, kSource, __LINE__, "Error Code: result");
  *actualFrame = startFrame;
  for (StreamConfiguration& stream : fStreams) {
    if (!stream.pending || stream.state != 0) continue;
    stream.state = 1;
    stream.pending = false;
  }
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
  for (StreamConfiguration& stream : fStreams) {
    if (!stream.stopRequested) continue;
    stream.state = 0;
    stream.stopRequested = false;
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
    if (out) *out = 0;
    return acf::kOK;
  }
  if (kind == 2 || kind == 3) {
    if (out) *out = 0x7FFFFFFF;
    return acf::kOK;
  }
  return acf::kNotImplemented;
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
  {
    Orvanta::Mutex::WithLock lock(fDeviceLock);
    result = AcquireLocked(events);
  }
  Post(events);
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
  for (uint32_t i = 0; i < 2; ++i) {
    bool running;
    {
      Orvanta::Mutex::WithLock lock(fDeviceLock);
      if (!fOpened) return acf::kOK;
      running = fStreams[i].state == 1;
    }
    if (running) {
      RequestStop(i);
      PerformStops();
    }
  }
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
    const AudioSnapshot now = TakeSnapshot();
    if (!(now == fSnapshot)) {
      fAdaptor->ConfigureAudio(nullptr);
      fSnapshot = TakeSnapshot();
      events.push_back({acf::kEventConfiguration, acf::kConfigurationChanged});
    }
    if (!fAdaptor->GetConfig()->IsVideoEnabled()) fConfigured[0] = fConfigured[1] = false;
    CheckGenlock(events);
  } else if (fStatusPending) {
    const uint32_t word = fAdaptor->GetAudioRoutingWord();
    if (word != fSnapshot.word) {
      fAdaptor->ConfigureAudio(nullptr);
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
