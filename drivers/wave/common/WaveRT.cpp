// The WaveRT miniport and stream.
#include <cstring>

#include "drivers/wave/common/ParentCalls.h"
#include "drivers/wave/common/WaveMiniports.h"
#include "platform/bus/pci.h"
#include "platform/win32/sync.h"

namespace wave {

namespace {

constexpr ULONG kTag = ZARN_POOL_TAG("ZARN");

class StreamLock {
 public:
  explicit StreamLock(PKSPIN_LOCK lock) : fLock(lock) { KeAcquireSpinLock(fLock, &fIrql); }
  ~StreamLock() { KeReleaseSpinLock(fLock, fIrql); }

 private:
  PKSPIN_LOCK fLock;
  KIRQL fIrql;
};

LONGLONG PerformanceCounter(LONGLONG* frequency = nullptr) {
  LARGE_INTEGER f;
  const LARGE_INTEGER now = KeQueryPerformanceCounter(&f);
  if (frequency) *frequency = f.QuadPart;
  return now.QuadPart;
}

}  // namespace

// ---- miniport ----

WaveRTMiniport::~WaveRTMiniport() {
  if (fPort) fPort->Release();
}

NTSTATUS WaveRTMiniport::NonDelegatingQueryInterface(REFIID iid, PVOID* object) {
  if (!object) return STATUS_INVALID_PARAMETER;
  if (iid == IID_IMiniport || iid == IID_IMiniportWaveRT) {
    *object = static_cast<IMiniportWaveRT*>(this);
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

NTSTATUS WaveRTMiniport::GetDescription(PPCFILTER_DESCRIPTOR* description) { return DescribeFilter(description); }

NTSTATUS WaveRTMiniport::DataRangeIntersection(ULONG, PKSDATARANGE clientRange, PKSDATARANGE ownRange,
                                               ULONG outputSize, PVOID resultantFormat,
                                               PULONG resultantFormatLength) {
  return IntersectRange(true, clientRange, ownRange, outputSize, resultantFormat, resultantFormatLength);
}

NTSTATUS WaveRTMiniport::Init(PUNKNOWN, PRESOURCELIST, PPORTWAVERT port) {
  const NTSTATUS status = InitCore(true);
  if (!NT_SUCCESS(status)) return status;
  if (port) port->AddRef();
  if (fPort) fPort->Release();
  fPort = port;
  return STATUS_SUCCESS;
}

NTSTATUS WaveRTMiniport::NewStream(PMINIPORTWAVERTSTREAM* stream, PPORTWAVERTSTREAM portStream, ULONG pin,
                                   BOOLEAN capture, PKSDATAFORMAT dataFormat) {
  if (!stream) return STATUS_INVALID_PARAMETER;
  *stream = nullptr;
  if (fParent == WaveParent::Card) {
    StatusBlock status{};
    if (CallParent(&SLKernelDispatch, &status, kCardIsConfigChangeOpen) != 0) return STATUS_UNSUCCESSFUL;
  }
  if (pin != 0) return STATUS_INVALID_PARAMETER;
  if ((capture != 0) != fCapture) return STATUS_UNSUCCESSFUL;
  auto* made = new (NonPagedPool, kTag) WaveRTStream(nullptr, fParent);
  if (!made) return STATUS_INSUFFICIENT_RESOURCES;
  made->NonDelegatingAddRef();
  const NTSTATUS status = made->Initialize(this, portStream, dataFormat);
  if (!NT_SUCCESS(status)) {
    made->NonDelegatingRelease();
    return status;
  }
  *stream = made;
  return STATUS_SUCCESS;
}

NTSTATUS WaveRTMiniport::GetDeviceDescription(PDEVICE_DESCRIPTION description) {
  if (!description) return STATUS_INVALID_PARAMETER;
  std::memset(description, 0, sizeof(*description));
  description->Master = TRUE;
  description->Dma32BitAddresses = TRUE;
  description->InterfaceType = fParent == WaveParent::Interface ? PNPBus : PCIBus;
  description->MaximumLength = 0x10000000;
  return STATUS_SUCCESS;
}

// ---- stream ----

WaveRTStream::~WaveRTStream() {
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
  RTBuffer* buffer;
  {
    StreamLock hold(&fLock);
    buffer = fBuffer;
    fBuffer = nullptr;
  }
  delete buffer;
  if (fMiniport) fMiniport->Release();
}

NTSTATUS WaveRTStream::NonDelegatingQueryInterface(REFIID iid, PVOID* object) {
  if (!object) return STATUS_INVALID_PARAMETER;
  if (iid == IID_IUnknown || iid == IID_IMiniportWaveRTStream || iid == IID_IMiniportWaveRTStreamNotification) {
    *object = static_cast<IMiniportWaveRTStreamNotification*>(this);
    AddRef();
    return STATUS_SUCCESS;
  }
  if (iid == IID_WaveFramingSource) {
    // Handed out for the framing request alone, without a reference: the
    // request holds the stream while it runs.
    *object = static_cast<FramingSource*>(this);
    return STATUS_SUCCESS;
  }
  *object = nullptr;
  return STATUS_INVALID_PARAMETER;
}

NTSTATUS WaveRTStream::Initialize(WaveRTMiniport* miniport, PPORTWAVERTSTREAM portStream, PKSDATAFORMAT format) {
  if (!fSession) return STATUS_INSUFFICIENT_RESOURCES;
  KeInitializeSpinLock(&fLock);
  fChannels = miniport->Channels();
  fCapture = miniport->Capture();
  fFirstChannel = miniport->FirstChannel();
  const NTSTATUS status = SetFormat(format);
  if (!NT_SUCCESS(status)) return status;
  fPortStream = portStream;
  fMiniport = miniport;
  fMiniport->AddRef();
  fKeepAlive = miniport->GetKeepAlive();
  if (fParent == WaveParent::Card) {
    fSession->AddListener(this);
    fSession->AddRun();
    fListening = true;
  }
  return STATUS_SUCCESS;
}

NTSTATUS WaveRTStream::SetFormat(PKSDATAFORMAT dataFormat) {
  if (fState == kStreamRunning) return STATUS_UNSUCCESSFUL;
  if (fParent == WaveParent::Interface && fSession && !fSession->Started()) return STATUS_UNSUCCESSFUL;
  uint32_t rate = 0, bits = 0;
  const NTSTATUS status = CheckStreamFormat(fParent, fChannels, dataFormat, &rate, &bits);
  if (!NT_SUCCESS(status)) return status;
  fRate = rate;
  fBits = bits;
  return STATUS_SUCCESS;
}

NTSTATUS WaveRTStream::SetState(KSSTATE state) {
  switch (state) {
    case KSSTATE_ACQUIRE: {
      if (fParent == WaveParent::Interface && !fListening && fSession) {
        fListening = true;
        StatusBlock status{};
        CallParent(&ZFWAKernelDispatch, &status, kOpSetSampleRate, fRate, 0);
        fSession->AddListener(this);
        if (fKeepAlive) fKeepAlive->StreamStarted();
      }
      StreamLock hold(&fLock);
      fState = kStreamStopped;
      UncountPaused();
      break;
    }
    case KSSTATE_PAUSE: {
      StreamLock hold(&fLock);
      if (fBuffer) fBuffer->Clear();
      fRegister = 0;
      fPeriods = 0;
      if (fState == kStreamStopped) {
        CountPaused();
        fWarmUp = true;
      }
      fState = kStreamPaused;
      break;
    }
    case KSSTATE_RUN: {
      StreamLock hold(&fLock);
      fStamp = PerformanceCounter();
      if (fState == kStreamPaused && fWarmUp && Counted()) UncountPaused();
      fState = kStreamRunning;
      break;
    }
    case KSSTATE_STOP:
      break;
  }
  return STATUS_SUCCESS;
}

NTSTATUS WaveRTStream::GetPosition(PKSAUDIO_POSITION position) {
  if (!position) return STATUS_UNSUCCESSFUL;
  StreamLock hold(&fLock);
  if (fState != kStreamRunning || !fBuffer || fBuffer->LengthBytes() == 0) {
    position->PlayOffset = position->WriteOffset = 0;
    return STATUS_SUCCESS;
  }
  uint64_t value = fBuffer->BytesTransferred();
  if (!fCapture) {
    LONGLONG frequency = 0;
    const LONGLONG now = PerformanceCounter(&frequency);
    const LONGLONG elapsed = now > fStamp ? now - fStamp : 0;
    const uint64_t bytesPerFrame = static_cast<uint64_t>(fChannels) * fBuffer->Layout().bytesPerSample;
    if (frequency > 0)
      value += static_cast<uint64_t>(elapsed) * bytesPerFrame * fRate / static_cast<uint64_t>(frequency);
  }
  position->PlayOffset = position->WriteOffset = value % fBuffer->LengthBytes();
  return STATUS_SUCCESS;
}

NTSTATUS WaveRTStream::AllocateAudioBuffer(ULONG requestedSize, PMDL* mdl, ULONG* actualSize,
                                           ULONG* offsetFromFirstPage, MEMORY_CACHING_TYPE* cacheType) {
  const uint32_t bytesPerSample = fBits >= 24 ? 4 : 2;
  auto* buffer = new RTBuffer(fParent, fFirstChannel, fChannels, bytesPerSample, fCapture);
  if (!buffer) return STATUS_INSUFFICIENT_RESOURCES;
  const NTSTATUS status = buffer->Allocate(requestedSize, fPortStream);
  if (!NT_SUCCESS(status)) {
    delete buffer;
    return status;
  }
  RTBuffer* old;
  {
    StreamLock hold(&fLock);
    old = fBuffer;
    fBuffer = buffer;
  }
  delete old;
  if (!buffer->Mdl() || !mdl || !actualSize || !offsetFromFirstPage || !cacheType) return STATUS_UNSUCCESSFUL;
  *mdl = buffer->Mdl();
  *actualSize = buffer->LengthBytes();
  *offsetFromFirstPage = 0;
  *cacheType = MmCached;
  return STATUS_SUCCESS;
}

NTSTATUS WaveRTStream::AllocateBufferWithNotification(ULONG notificationCount, ULONG requestedSize, PMDL* mdl,
                                                      ULONG* actualSize, ULONG* offsetFromFirstPage,
                                                      MEMORY_CACHING_TYPE* cacheType) {
  fNotificationCount = notificationCount;
  return AllocateAudioBuffer(requestedSize, mdl, actualSize, offsetFromFirstPage, cacheType);
}

void WaveRTStream::FreeAudioBuffer(PMDL, ULONG) {
  RTBuffer* buffer;
  {
    StreamLock hold(&fLock);
    buffer = fBuffer;
    fBuffer = nullptr;
  }
  delete buffer;
}

void WaveRTStream::GetHWLatency(PKSRTAUDIO_HWLATENCY latency) {
  if (!latency) return;
  latency->FifoSize = 0;
  latency->ChipsetDelay = 0;
  latency->CodecDelay = 0;
}

NTSTATUS WaveRTStream::GetPositionRegister(PKSRTAUDIO_HWREGISTER reg) {
  StreamLock hold(&fLock);
  if (!fEvent) return STATUS_UNSUCCESSFUL;
  if (!reg || !fBuffer) return STATUS_UNSUCCESSFUL;
  reg->Register = const_cast<uint64_t*>(&fRegister);
  reg->Width = 64;
  reg->Accuracy = fBuffer->Layout().bytesPerPeriod;
  return STATUS_SUCCESS;
}

NTSTATUS WaveRTStream::RegisterNotificationEvent(PKEVENT event) {
  StreamLock hold(&fLock);
  fEvent = event;
  return STATUS_SUCCESS;
}

NTSTATUS WaveRTStream::UnregisterNotificationEvent(PKEVENT event) {
  StreamLock hold(&fLock);
  if (fEvent == event) fEvent = nullptr;
  return STATUS_SUCCESS;
}

void WaveRTStream::OnPeriod(uint8_t* input, uint8_t* output, bool someStreamPaused) {
  StreamLock hold(&fLock);
  if (fState != kStreamRunning) return;
  ++fPeriods;
  if (fWarmUp && someStreamPaused && fPeriods < 4) return;
  fWarmUp = false;
  if (!fBuffer) return;
  fBuffer->ConvertPeriod(fCapture ? input : output);
  fStamp = PerformanceCounter();
}

void WaveRTStream::AfterPeriod() {
  StreamLock hold(&fLock);
  if (fState != kStreamRunning || fWarmUp || !fBuffer) return;
  const uint64_t previous = fRegister;
  const uint64_t current = fBuffer->BytesTransferred();
  fRegister = current;
  if (!fEvent || current == previous) return;
  const uint64_t length = fBuffer->LengthBytes();
  const uint64_t before = previous % length;
  const uint64_t now = current % length;
  // A buffer of one period comes back to the same offset every period; the
  // program still needs its event each time or it stalls.
  const bool onePeriod = length == fBuffer->Layout().bytesPerPeriod;
  const bool half = fNotificationCount == 2 && before < length / 2 && length / 2 <= now;
  if (onePeriod || half || now < before) KeSetEvent(fEvent, 8, FALSE);
}

void WaveRTStream::OnReset() {
  StreamLock hold(&fLock);
  if (fBuffer) fBuffer->Clear();
}

ULONG WaveRTStream::FramingBytes() {
  StatusBlock status{};
  uint32_t subBlocks;
  if (fParent == WaveParent::Interface) {
    subBlocks = CallParent(&ZFWAKernelDispatch, &status, kOpGetBufferSize);
  } else {
    subBlocks = CallParent(&SLKernelDispatch, &status, kCardGetBufferMultiple) *
                CallParent(&SLKernelDispatch, &status, kCardGetBufferSize);
  }
  return subBlocks * 16 * fChannels * (fBits >= 24 ? 4 : 2);
}

}  // namespace wave
