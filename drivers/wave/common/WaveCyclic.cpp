// The miniports' shared core and the WaveCyclic miniport and stream.
#include <cstring>

#include "drivers/wave/common/ParentCalls.h"
#include "drivers/wave/common/WaveMiniports.h"
#include "platform/win32/sync.h"

namespace wave {

namespace {
constexpr ULONG kTag = ZARN_POOL_TAG("ZARN");
}

void NameString::Set(const char16_t* value) {
  size_t n = 0;
  if (value)
    for (; value[n] && n + 1 < sizeof(text) / sizeof(text[0]); ++n) text[n] = value[n];
  text[n] = 0;
}

// ---- core ----

WaveMiniportCore::~WaveMiniportCore() {
  if (fKeepAlive) fKeepAlive->Release();
  FreeFilterDescriptorBlock(fBlock);
  if (fAdapter) fAdapter->Release();
}

void WaveMiniportCore::SetAdapter(PUNKNOWN adapter) {
  if (adapter) adapter->AddRef();
  if (fAdapter) fAdapter->Release();
  fAdapter = adapter;
}

void WaveMiniportCore::GetNameObjects(NameString** subdeviceName, NameString** friendlyName, uint32_t channelIndex) {
  if (subdeviceName) *subdeviceName = &fSubdeviceName;
  if (friendlyName) *friendlyName = &fFriendlyName;
  fNameChannel = channelIndex;
}

FilterSettings WaveMiniportCore::Settings(bool realTime) const {
  FilterSettings s;
  s.parent = fParent;
  s.capture = fCapture;
  s.realTime = realTime;
  // The interface driver's pin names follow the channel index the adapter
  // gave with the names.
  s.firstChannel = fParent == WaveParent::Interface ? fNameChannel : fFirstChannel;
  s.channels = fChannels;
  return s;
}

NTSTATUS WaveMiniportCore::InitCore(bool realTime) {
  if (fParent == WaveParent::Interface && !fKeepAlive) {
    fKeepAlive = KeepAlive::Get(realTime ? KeepAliveKind::WaveRT : KeepAliveKind::WaveCyclic);
    if (!fKeepAlive) return STATUS_INSUFFICIENT_RESOURCES;
  }
  if (fChannels == 0) return STATUS_UNSUCCESSFUL;
  const FilterSettings settings = Settings(realTime);
  // A display name that cannot be registered leaves the endpoint usable;
  // a system before Vista shows none.
  if (PinNamesShown(fParent)) (void)RegisterPinName(fParent, fCapture, settings.firstChannel, fFriendlyName.text);
  FreeFilterDescriptorBlock(fBlock);
  fBlock = NewFilterDescriptorBlock(settings);
  return fBlock ? STATUS_SUCCESS : STATUS_INSUFFICIENT_RESOURCES;
}

NTSTATUS WaveMiniportCore::DescribeFilter(PPCFILTER_DESCRIPTOR* description) const {
  if (!description || !fBlock) return STATUS_INVALID_PARAMETER;
  *description = fCapture ? &fBlock->captureFilter : &fBlock->renderFilter;
  return STATUS_SUCCESS;
}

NTSTATUS WaveMiniportCore::IntersectRange(bool realTime, PKSDATARANGE clientRange, PKSDATARANGE ownRange,
                                          ULONG outputSize, PVOID resultantFormat,
                                          PULONG resultantFormatLength) const {
  return WaveDataRangeIntersection(Settings(realTime), clientRange, ownRange, outputSize, resultantFormat,
                                   resultantFormatLength);
}

void WaveMiniportCore::PowerChange(POWER_STATE state) {
  if (fParent != WaveParent::Interface) return;
  if (state.DeviceState == PowerDeviceD0) {
    fPoweredDown = false;
    return;
  }
  if (fPoweredDown) return;
  if (fKeepAlive) fKeepAlive->PowerDown();
  fPoweredDown = true;
}

NTSTATUS CheckStreamFormat(WaveParent parent, uint32_t channels, PKSDATAFORMAT format, uint32_t* rate,
                           uint32_t* bits) {
  const NTSTATUS refused = parent == WaveParent::Interface ? STATUS_INVALID_PARAMETER : STATUS_NOT_IMPLEMENTED;
  if (!format || format->FormatSize < sizeof(KSDATAFORMAT_WAVEFORMATEX)) return refused;
  if (!(format->MajorFormat == KSDATAFORMAT_TYPE_AUDIO) || !(format->SubFormat == KSDATAFORMAT_SUBTYPE_PCM) ||
      !(format->Specifier == KSDATAFORMAT_SPECIFIER_WAVEFORMATEX))
    return refused;
  auto* wave = &reinterpret_cast<KSDATAFORMAT_WAVEFORMATEX*>(format)->WaveFormatEx;
  WAVEFORMATEX w;
  std::memcpy(&w, wave, sizeof(w));
  if (w.wBitsPerSample < 16 || w.wBitsPerSample > 32) return refused;
  if (w.nChannels != channels) {
    w.nChannels = static_cast<USHORT>(channels);
    std::memcpy(wave, &w, sizeof(w));
    return refused;
  }
  const uint32_t ratio = w.nBlockAlign / channels;
  const bool fits = (ratio == 2 && w.wBitsPerSample == 16) || (ratio == 4 && w.wBitsPerSample >= 24);
  if (!fits) {
    if (ratio == 2) {
      w.wBitsPerSample = 16;
    } else if (ratio == 4) {
      w.wBitsPerSample = 32;
    } else {
      w.nBlockAlign = static_cast<USHORT>(channels * 4);
      w.nChannels = static_cast<USHORT>(channels);
    }
    std::memcpy(wave, &w, sizeof(w));
    return refused;
  }
  if (parent == WaveParent::Card) {
    StatusBlock status{};
    if (CallParent(&SLKernelDispatch, &status, kCardGetSampleRate) != w.nSamplesPerSec) {
      CallParent(&SLKernelDispatch, &status, kCardSetSampleRate, w.nSamplesPerSec, 0);
      if (CallParent(&SLKernelDispatch, &status, kCardGetSampleRate) != w.nSamplesPerSec) return STATUS_UNSUCCESSFUL;
    }
  }
  *rate = w.nSamplesPerSec;
  *bits = w.wBitsPerSample;
  return STATUS_SUCCESS;
}

// ---- WaveCyclic miniport ----

WaveCyclicMiniport::~WaveCyclicMiniport() {
  if (fPort) fPort->Release();
}

NTSTATUS WaveCyclicMiniport::NonDelegatingQueryInterface(REFIID iid, PVOID* object) {
  if (!object) return STATUS_INVALID_PARAMETER;
  if (iid == IID_IMiniport || iid == IID_IMiniportWaveCyclic) {
    *object = static_cast<IMiniportWaveCyclic*>(this);
  } else if (iid == IID_IPowerNotify && fParent == WaveParent::Interface) {
    *object = static_cast<IPowerNotify*>(this);
  } else if (iid == IID_IUnknown) {
    return CUnknown::NonDelegatingQueryInterface(iid, object);
  } else {
    *object = nullptr;
    return STATUS_INVALID_PARAMETER;
  }
  AddRef();
  return STATUS_SUCCESS;
}

NTSTATUS WaveCyclicMiniport::GetDescription(PPCFILTER_DESCRIPTOR* description) { return DescribeFilter(description); }

NTSTATUS WaveCyclicMiniport::DataRangeIntersection(ULONG, PKSDATARANGE clientRange, PKSDATARANGE ownRange,
                                                   ULONG outputSize, PVOID resultantFormat,
                                                   PULONG resultantFormatLength) {
  return IntersectRange(false, clientRange, ownRange, outputSize, resultantFormat, resultantFormatLength);
}

NTSTATUS WaveCyclicMiniport::Init(PUNKNOWN, PRESOURCELIST, PPORTWAVECYCLIC port) {
  const NTSTATUS status = InitCore(false);
  if (!NT_SUCCESS(status)) return status;
  if (port) port->AddRef();
  if (fPort) fPort->Release();
  fPort = port;
  return STATUS_SUCCESS;
}

NTSTATUS WaveCyclicMiniport::NewStream(PMINIPORTWAVECYCLICSTREAM* stream, PUNKNOWN outerUnknown, POOL_TYPE, ULONG pin,
                                       BOOLEAN capture, PKSDATAFORMAT dataFormat, PDMACHANNEL* dmaChannel,
                                       PSERVICEGROUP* serviceGroup) {
  if (!stream || !dmaChannel || !serviceGroup) return STATUS_INVALID_PARAMETER;
  *stream = nullptr;
  if (fParent == WaveParent::Card) {
    StatusBlock status{};
    if (CallParent(&SLKernelDispatch, &status, kCardIsConfigChangeOpen) != 0) return STATUS_UNSUCCESSFUL;
  }
  if (pin != 0) return STATUS_INVALID_PARAMETER;
  if ((capture != 0) != fCapture) return STATUS_UNSUCCESSFUL;
  auto* made = new (NonPagedPool, kTag) WaveCyclicStream(outerUnknown, fParent);
  if (!made) return STATUS_INSUFFICIENT_RESOURCES;
  made->NonDelegatingAddRef();
  const NTSTATUS status = made->Initialize(this, dataFormat, serviceGroup, dmaChannel);
  if (!NT_SUCCESS(status)) {
    made->NonDelegatingRelease();
    return status;
  }
  *stream = made;
  return STATUS_SUCCESS;
}

// ---- WaveCyclic stream ----

WaveCyclicStream::~WaveCyclicStream() {
  if (fSession) {
    if (fParent == WaveParent::Interface) {
      if (fListening) {
        if (fKeepAlive) fKeepAlive->StreamEnded();
        fSession->RemoveListener(this);
      }
    } else if (fListening) {
      // A stream whose initialisation failed never listened.
      fSession->RemoveRun();
      fSession->RemoveListener(this);
    }
  }
  if (fMiniport) fMiniport->Release();
  if (fServiceGroup) fServiceGroup->Release();
  delete fBuffer;
}

NTSTATUS WaveCyclicStream::NonDelegatingQueryInterface(REFIID iid, PVOID* object) {
  if (!object) return STATUS_INVALID_PARAMETER;
  if (iid == IID_IUnknown || iid == IID_IMiniportWaveCyclicStream || iid == IID_IDmaChannelSlave) {
    *object = static_cast<IMiniportWaveCyclicStream*>(this);
    AddRef();
    return STATUS_SUCCESS;
  }
  *object = nullptr;
  return STATUS_INVALID_PARAMETER;
}

LONG WaveCyclicStream::State() const { return InterlockedCompareExchange(const_cast<LONG*>(&fState), 0, 0); }
bool WaveCyclicStream::WarmingUp() const { return InterlockedCompareExchange(const_cast<LONG*>(&fWarmUp), 0, 0); }

NTSTATUS WaveCyclicStream::Initialize(WaveCyclicMiniport* miniport, PKSDATAFORMAT format, PSERVICEGROUP* serviceGroup,
                                      PDMACHANNEL* dmaChannel) {
  if (!fSession) return STATUS_INSUFFICIENT_RESOURCES;
  fChannels = miniport->Channels();
  NTSTATUS status = SetFormat(format);
  if (!NT_SUCCESS(status)) return status;
  fMiniport = miniport;
  fMiniport->AddRef();
  status = PcNewServiceGroup(&fServiceGroup, nullptr);
  if (!NT_SUCCESS(status)) return status;
  const uint32_t bytesPerSample = fBits >= 24 ? 4 : 2;
  fBuffer = new CyclicBuffer(fParent, miniport->FirstChannel(), fChannels, bytesPerSample, miniport->Capture());
  if (!fBuffer) return STATUS_INSUFFICIENT_RESOURCES;
  auto* dma = new (NonPagedPool, kTag) StreamDmaChannel(fParent);
  if (!dma) return STATUS_INSUFFICIENT_RESOURCES;
  dma->AddRef();
  status = fBuffer->AttachDmaChannel(dma);
  if (!NT_SUCCESS(status)) {
    dma->Release();
    return status;
  }
  fState = kStreamStopped;
  fKeepAlive = miniport->GetKeepAlive();
  if (fParent == WaveParent::Card) {
    fSession->AddListener(this);
    fSession->AddRun();
    fListening = true;
  }
  fServiceGroup->AddRef();
  *serviceGroup = fServiceGroup;
  *dmaChannel = dma;  // the reference taken above goes to the port
  return STATUS_SUCCESS;
}

NTSTATUS WaveCyclicStream::SetFormat(PKSDATAFORMAT dataFormat) {
  if (State() == kStreamRunning) return STATUS_UNSUCCESSFUL;
  if (fParent == WaveParent::Interface && fSession && !fSession->Started()) return STATUS_UNSUCCESSFUL;
  uint32_t rate = 0, bits = 0;
  const NTSTATUS status = CheckStreamFormat(fParent, fChannels, dataFormat, &rate, &bits);
  if (!NT_SUCCESS(status)) return status;
  fRate = rate;
  fBits = bits;
  return STATUS_SUCCESS;
}

ULONG WaveCyclicStream::SetNotificationFreq(ULONG interval, PULONG framingSize) {
  if (framingSize) *framingSize = fBuffer ? fBuffer->Layout().bytesPerPeriod : 0;
  return interval;
}

NTSTATUS WaveCyclicStream::SetState(KSSTATE state) {
  switch (state) {
    case KSSTATE_ACQUIRE:
      if (fParent == WaveParent::Interface && !fListening && fSession) {
        fListening = true;
        StatusBlock status{};
        CallParent(&ZFWAKernelDispatch, &status, kOpSetSampleRate, fRate, 0);
        fSession->AddListener(this);
        if (fKeepAlive) fKeepAlive->StreamStarted();
      }
      if (State() != kStreamStopped) {
        UncountPaused();
        InterlockedExchange(&fState, kStreamStopped);
      }
      break;
    case KSSTATE_PAUSE: {
      if (fBuffer) fBuffer->Clear();
      InterlockedExchange(&fPeriods, 0);
      if (State() == kStreamStopped) {
        CountPaused();
        InterlockedExchange(&fWarmUp, 1);
      }
      InterlockedExchange(&fState, kStreamPaused);
      break;
    }
    case KSSTATE_RUN: {
      const LONG before = State();
      if (before != kStreamRunning) {
        InterlockedExchange(&fState, kStreamRunning);
        if (before == kStreamPaused && WarmingUp() && Counted()) UncountPaused();
      }
      break;
    }
    case KSSTATE_STOP:
      break;
  }
  return STATUS_SUCCESS;
}

NTSTATUS WaveCyclicStream::GetPosition(PULONG position) {
  if (!position) return STATUS_INVALID_PARAMETER;
  *position = (!fBuffer || fBuffer->PositionSamples() == 0) ? 0 : fBuffer->Layout().bytesPerPeriod;
  return STATUS_SUCCESS;
}

void WaveCyclicStream::OnPeriod(uint8_t* input, uint8_t* output, bool someStreamPaused) {
  if (State() != kStreamRunning || !fBuffer) return;
  const LONG periods = InterlockedIncrement(&fPeriods);
  if (WarmingUp() && someStreamPaused && periods < 4) return;
  InterlockedExchange(&fWarmUp, 0);
  fBuffer->ConvertPeriod(fBuffer->Layout().capture ? input : output);
}

void WaveCyclicStream::AfterPeriod() {
  if (State() != kStreamRunning || WarmingUp() || !fMiniport || !fMiniport->Port()) return;
  fMiniport->Port()->Notify(fServiceGroup);
}

void WaveCyclicStream::OnReset() {
  if (fBuffer) fBuffer->Clear();
}

}  // namespace wave
