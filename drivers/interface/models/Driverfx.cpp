#include "drivers/interface/models/Driverfx.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "drivers/interface/host/DriverHoster.h"
#include "drivers/interface/host/MixerRecords.h"
#include "drivers/interface/models/AudioDeviceHooks.h"
#include "drivers/interface/shell/ByteFifo.h"
#include "drivers/interface/shell/MessageQueue.h"
#include "drivers/interface/transports/IOManager.h"

namespace {
constexpr const char* kSource = "Driverfx";
}  // namespace

Driverfx::Driverfx(uint32_t productId, DeviceContext& context, ModelFactory* factory,
                   const ModelDescriptor* descriptor, uint32_t busKind)
    : DriverDSP(productId, context, factory, descriptor, busKind), fStatusByteIndex(busKind == kBusUSB ? 8 : 2) {
  KeInitializeSpinLock(&fQueueLock);
  fMessageQueue = new (std::nothrow) MessageQueue();
  if (fMessageQueue) fMessageQueue->Resize(kQueueMessages);
  fMeterRingA = new (std::nothrow) ByteFifo(kRingBytes);
  fMeterRingB = new (std::nothrow) ByteFifo(kRingBytes);
  fByteRing = new (std::nothrow) ByteFifo(kRingBytes);
}

Driverfx::~Driverfx() {
  delete fMessageQueue;
  delete fMeterRingA;
  delete fMeterRingB;
  delete fByteRing;
  fMessageQueue = nullptr;
  fMeterRingA = fMeterRingB = fByteRing = nullptr;
  ReleaseModelRequests();
}

void Driverfx::ReleaseModelRequests() {
  for (AsyncRequest** request : {&fControlRequest, &fConfigWatchRequest}) {
    if (*request) (*request)->Release();
    *request = nullptr;
  }
  DriverDSP::ReleaseModelRequests();
}

// ---- the packet path ----

void Driverfx::HandleDevicePacket(const uint8_t* packet) {
  if (!packet) return;
  if (fByteRing) fByteRing->PutByte(packet[fStatusByteIndex]);
  CaptureMeters(packet);
}

void Driverfx::CaptureMeters(const uint8_t* packet) {
  if (__atomic_load_n(&fMeterCapture, __ATOMIC_SEQ_CST) != 1 || !fMeterRingA || !fMeterRingB) return;
  const uint32_t offset = __atomic_load_n(&fMeterOffset, __ATOMIC_SEQ_CST);
  if (fMeterRingB->FreeSpace() >= 3) {
    fMeterRingA->Write(packet + offset, 3);
    fMeterRingB->Write(packet + offset + 3, 3);
  } else {
    fMeterRingA->Clear();
    fMeterRingB->Clear();
  }
}

void Driverfx::SetMeterCapture(bool on, uint32_t offset) {
  InterlockedExchange(&fMeterCapture, 0);
  __atomic_store_n(&fMeterOffset, offset, __ATOMIC_SEQ_CST);
  if (on) InterlockedExchange(&fMeterCapture, 1);
}

void Driverfx::HandleStatusWord(uint32_t word) {
  if (word & 0x80000000u) return;
  if (!(word & 0x10000000u) && (word & 0xC0u) && IsAudioRunning()) {
    ++fErrorCount;
    IOManager* engine = fProvider ? fProvider->GetEngine() : nullptr;
    if ((engine && engine->IsLocked()) || fErrorCount > kErrorWordsBeforeReset) {
      if (fStreamModeRequest) {
        fStreamModeRequest->SetValue(kStreamConditionWord);
        fStreamModeRequest->Execute();
      }
      RequestEngineReset(kErrorResetReason);
      fErrorCount = 0;
    }
  }
  fModeByte = static_cast<uint8_t>((word >> 3) & 1);
  if (word & 0x40000000u) OnStatusBit30();
  const uint32_t previous = __atomic_exchange_n(&fReadyWord, (word >> 1) & 1, __ATOMIC_SEQ_CST);
  if (!previous && (word & 2)) {
    if (GetLinkStateValue() == fLinkStateValue) {
      if (fControlRequest) {
        fControlRequest->SetValue(ComposeControlQuadlet(0xC0C00000u));
        fControlRequest->Execute();
      }
    } else if (IsAudioRunning()) {
      RequestEngineReset(kLinkResetReason);
    }
  }
  if (TracksPedal()) TrackPedal(word >> 24);
}

void Driverfx::ClearQueues() {
  KIRQL old;
  KeAcquireSpinLock(&fQueueLock, &old);
  if (fMessageQueue) fMessageQueue->Clear();
  KeReleaseSpinLock(&fQueueLock, old);
  for (ByteFifo* ring : {fMeterRingA, fMeterRingB, fByteRing})
    if (ring) ring->Clear();
}

void Driverfx::HandleStatusBlock(const uint8_t* bytes, uint32_t length) {
  if (!fMessageQueue || !bytes || !length) return;
  AudioDeviceHooks* device = GetAudioDevice();
  if (!device) {
    fMixerListening = 0;
    return;
  }
  const uint8_t listening = device->HasMixerListeners() ? 1 : 0;
  if (listening != fMixerListening) ClearQueues();
  if (listening) {
    KIRQL old;
    KeAcquireSpinLock(&fQueueLock, &old);
    fMessageQueue->Write(bytes, std::min<uint32_t>(length, MessageQueue::kSlotBytes), true);
    KeReleaseSpinLock(&fQueueLock, old);
  }
  fMixerListening = listening;
}

uint32_t Driverfx::QueuedMessages() {
  KIRQL old;
  KeAcquireSpinLock(&fQueueLock, &old);
  const uint32_t n = fMessageQueue ? fMessageQueue->Count() : 0;
  KeReleaseSpinLock(&fQueueLock, old);
  return n;
}

// ---- registers ----

NTSTATUS Driverfx::WriteStreamFormat(uint32_t value) { return WriteRegister(kStreamFormatAddress, value); }

void Driverfx::NotifyStreamCondition(bool) {
  if (!fStreamModeRequest) return;
  fStreamModeRequest->SetValue(kStreamConditionWord);
  fStreamModeRequest->Execute();
}

uint32_t Driverfx::ComposeControlQuadlet(uint32_t flags) {
  if (IsUSB()) return DriverDSP::ComposeControlQuadlet(flags);
  uint32_t q = flags;
  if (fProvider) q |= fProvider->GetTransmitChannel() << 24 | fProvider->GetReceiveChannel() << 16;
  if ((flags & 0x00C00000u) == 0x00C00000u && fLinkStateValue == 2 &&
      (__atomic_load_n(&fReadyWord, __ATOMIC_SEQ_CST) & 1) == 0)
    q = (q & ~0x00400000u) | 0x00800000u;
  return q;
}

NTSTATUS Driverfx::InitializeHardware() {
  StatusBlock zeroed = {};
  WriteNotifyAddress(&zeroed);
  StatusBlock scratch = {};
  if (!fProvider) return STATUS_INSUFFICIENT_RESOURCES;
  if (!fConfigWatchRequest) fConfigWatchRequest = fProvider->CreateReadRequest(fDescriptor->configRegister, &WatchDone, this);
  if (!fConfigWatchRequest) {
    DriverHoster::SetDriverError(&scratch, static_cast<uint32_t>(STATUS_INSUFFICIENT_RESOURCES), kSource, 0);
    return STATUS_INSUFFICIENT_RESOURCES;
  }
  if (!fControlRequest) fControlRequest = fProvider->CreateWriteRequest(kControlAddress, &KeepRequest, this);
  if (!fControlRequest) {
    DriverHoster::SetDriverError(&scratch, static_cast<uint32_t>(STATUS_INSUFFICIENT_RESOURCES), kSource, 0);
    return STATUS_INSUFFICIENT_RESOURCES;
  }
  return STATUS_SUCCESS;
}

NTSTATUS Driverfx::WatchDone(PDEVICE_OBJECT, void* context, NTSTATUS status) {
  auto* self = static_cast<Driverfx*>(context);
  if (!NT_SUCCESS(status) || !self->fConfigWatchRequest) return STATUS_MORE_PROCESSING_REQUIRED;
  const uint32_t bit = self->fConfigWatchRequest->GetValue() & kWordClockOutBit;
  if (bit != self->fWordClockOut) {
    self->fWordClockOut = bit;
    if (self->fAudioDevice) self->fAudioDevice->OnHardwareEvent(self->fPhonesAssign);
  }
  return STATUS_MORE_PROCESSING_REQUIRED;
}

void Driverfx::PrepareStart(StatusBlock* status, uint32_t blockCount, const void* layout) {
  DriverDSP::PrepareStart(status, blockCount, layout);
  fErrorCount = 0;
  OnRateMultiplierChanged(fRateMultiplier);
  WriteRegister(kStreamModeAddress, kStreamConditionWord);
}

void Driverfx::AfterNotifyAddress(StatusBlock*) {
  uint32_t high = 0, low = 0;
  if (fProvider) fProvider->GetBlockNotifyAddresses(&high, &low);
  // A failed write is left for the next notification-address write (after
  // a bus reset) to repair.
  WriteRegister(kBlockNotifyHigh, high);
  WriteRegister(kBlockNotifyLow, low);
}

// ---- front panel ----

void Driverfx::WritePanelCommand(uint32_t value) { WriteRegister(kPanelCommandAddress, value); }

bool Driverfx::MapPanelStrip(int32_t, uint32_t*, uint32_t) { return false; }
bool Driverfx::MapPanelChannel(int32_t, uint32_t*) { return false; }

// The audio device passes (1, on, 0).
void Driverfx::SetPanelOwner(uint32_t, uint32_t on, uint32_t) {
  WritePanelCommand(on ? kPanelClaimed : kPanelReleased);
  fPanelClaimed = on ? 1 : 0;
}

void Driverfx::RefreshPanels() { WritePanelCommand(kPanelRefresh); }

void Driverfx::SendPanelEvent(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
  uint32_t strip = 255;
  uint32_t channel = 255;
  MapPanelStrip(static_cast<int32_t>(a), &strip, c);
  MapPanelChannel(static_cast<int32_t>(b) - 1, &channel);
  if (strip == 255 || channel == 255) return;
  WritePanelCommand(kPanelEventStrip | (strip & 0xFF) << 8 | (channel & 0xFF));
  WritePanelCommand(kPanelEventFirst | (strip & 0xFF) << 8);
  WritePanelCommand(c);
  WritePanelCommand(kPanelEventSecond | (strip & 0xFF) << 8);
  WritePanelCommand(d);
}

// ---- messages and meters ----

void Driverfx::ReadMixerMessage(MixerMessageRecord* record) {
  if (!record || !fMessageQueue) return;
  KIRQL old;
  KeAcquireSpinLock(&fQueueLock, &old);
  record->length = fMessageQueue->Read(record->data, sizeof record->data);
  KeReleaseSpinLock(&fQueueLock, old);
}

void Driverfx::PeekMixerMessage(const PeekRequest& request, MixerMessageRecord* result) {
  if (!result || !fByteRing) return;
  result->length = 0;
  if (request.wanted == 0 || fByteRing->Available() < request.wanted) return;
  const uint32_t n = std::min<uint32_t>(request.wanted, sizeof result->data);
  result->length = fByteRing->Read(result->data, n);
  if (request.consume) fByteRing->Skip(request.consume);
}

void Driverfx::SendMixerMessage(const MixerMessageRecord& record) {
  // A record longer than the unit takes is refused whole rather than cut
  // into a packet the unit would reject.
  if (record.length == 0 || record.length > kMaxMessage || !fProvider) return;
  const uint32_t length = record.length;
  for (uint32_t attempt = 0; attempt <= kSendRetries; ++attempt) {
    if (attempt) {
      LARGE_INTEGER wait;
      wait.QuadPart = -static_cast<LONGLONG>(kSendRetryMs) * 10'000;
      KeDelayExecutionThread(KernelMode, FALSE, &wait);
    }
    if (fProvider->WriteBlock(kMessagePort, record.data, length)) return;
  }
}

void Driverfx::ReadMeterBlock(MeterQueueBlock* block) {
  if (!block || !fMeterRingA || !fMeterRingB) return;
  if (fMeterRingB->Available() < kMeterBlockBytes) return;
  fMeterRingA->Read(block->first, kMeterBlockBytes);
  fMeterRingB->Read(block->second, kMeterBlockBytes);
  block->count = kMeterBlockBytes;
}
