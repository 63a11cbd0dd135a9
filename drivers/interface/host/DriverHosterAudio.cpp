// The host's audio start and stop, the clients' share in streaming (start
// audio, the shared buffer block), the configuration-change counter and the
// buffer period that turns the stream engines' ticks into buffer-switch and
// tick notifications.
#include <cstring>

#include "drivers/interface/host/DriverHoster.h"
#include "drivers/interface/host/DriverHosterLocks.h"
#include "drivers/interface/shell/CountedString.h"
#include "drivers/interface/shell/MdlHelpers.h"
#include "drivers/interface/shell/NotifySink.h"
#include "drivers/interface/shell/RegistryKey.h"

volatile LONG engineResetPending = 0;
volatile LONG midiPacketBudget = 0;

namespace {

constexpr const char* kFile = "DriverHoster";
constexpr LONG kClockStaggerMs = 200;
constexpr LONG kDrainWaitMs = 200;
constexpr LONG kDrainPeriods = 4;

}  // namespace

void DriverHoster::DelayMs(LONG ms) {
  LARGE_INTEGER interval;
  interval.QuadPart = static_cast<LONGLONG>(ms) * -10000;
  KeDelayExecutionThread(KernelMode, FALSE, &interval);
}

void DriverHoster::SetEngineState(uint32_t state) {
  if (static_cast<uint32_t>(InterlockedExchange(&fEngineState, static_cast<LONG>(state))) != state)
    PostEvent(kEventEngineState, state, state);
}

// ---- clients' audio ----

void DriverHoster::StartClientAudio(StatusBlock* status, uint32_t id) {
  ApiHold api(this);
  ClientHold client = LookupClient(id);
  if (fConfigChangeDepth > 0) {
    SetDriverError(status, kErrorAudioPlaying, kFile, __LINE__);
    return;
  }
  if (fDevices.Empty() || CountConnected() == 0) {
    SetDriverError(status, kErrorNoDevice, kFile, __LINE__);
    return;
  }
  if (!client || client->audioStarted) return;
  if (fRunningClients > 0) {
    client->audioStarted = true;
    ++fRunningClients;
    return;
  }
  StartAudio(status);
  if (status->code != 0) return;
  client->audioStarted = true;
  ++fRunningClients;
}

void DriverHoster::StopClientAudio(StatusBlock* status, uint32_t id) {
  ApiHold api(this);
  ClientHold client = LookupClient(id);
  if (!client || !client->audioStarted) return;
  if (client->buffersMapped) UnmapClientBuffers(status, id);
  client->audioStarted = false;
  if (--fRunningClients == 0) StopAudio(status, 3, true);
}

void DriverHoster::MapClientBuffers(StatusBlock* status, uint32_t id) {
  ApiHold api(this);
  ClientHold client = LookupClient(id);
  if (!client) {
    SetDriverError(status, kErrorNoMemory, kFile, __LINE__);
    return;
  }
  if (!client->audioStarted || client->buffersMapped) return;
  if (fConfigChangeDepth > 0) {
    SetDriverError(status, kErrorAudioPlaying, kFile, __LINE__);
    return;
  }
  PMDL mdl = nullptr;
  PVOID address = nullptr;
  {
    SpinHold lock(&fSharedBlockLock);
    if (fSharedBlock) mdl = BuildNonPagedMdl(fSharedBlock, fBlockBytes);
  }
  // Kind 0 clients are kernel clients: they get a system-space mapping.
  if (mdl) address = MapMdl(mdl, client->deliveryClass == 1 ? UserMode : KernelMode);
  if (!address) {
    // Refused by the memory manager: no mapping, nothing else changes.
    FreeNonPagedMdl(mdl);
    return;
  }
  client->mapping = mdl;
  {
    SpinHold lock(&fClientLock);
    client->mappedAddress = reinterpret_cast<uint64_t>(address);
  }
  client->buffersMapped = true;
  ++fMappedClients;
  SetBufferServiceAll(true);
}

void DriverHoster::UnmapClientBuffers(StatusBlock*, uint32_t id) {
  ApiHold api(this);
  ClientHold client = LookupClient(id);
  if (!client || !client->buffersMapped) return;
  client->buffersMapped = false;
  if (--fMappedClients == 0) {
    SetBufferServiceAll(false);
    RequestRebuild();
    ReconfigureAndNotify();
  }
  PMDL mdl = client->mapping;
  void* address = reinterpret_cast<void*>(static_cast<uintptr_t>(client->mappedAddress));
  {
    SpinHold lock(&fClientLock);
    client->mapping = nullptr;
    client->mappedAddress = 0;
  }
  if (address) MmUnmapLockedPages(address, mdl);
  FreeNonPagedMdl(mdl);
}

uint32_t DriverHoster::AreClientBuffersUnmapped(StatusBlock*) {
  ApiHold api(this);
  return fMappedClients == 0 ? 1 : 0;
}

uint32_t DriverHoster::BeginConfigChange(StatusBlock* status) {
  ApiHold api(this);
  if (fMappedClients > 0) {
    SetDriverError(status, kErrorBuffersMapped, kFile, __LINE__);
    return 0;
  }
  return static_cast<uint32_t>(++fConfigChangeDepth);
}

int32_t DriverHoster::ConfigChangeDepth() {
  ApiHold api(this);
  return fConfigChangeDepth;
}

uint32_t DriverHoster::IsConfigChangeOpen(StatusBlock*) {
  ApiHold api(this);
  return fConfigChangeDepth > 0 ? 1 : 0;
}

void DriverHoster::EndConfigChange(StatusBlock*) {
  ApiHold api(this);
  // An unbalanced end must not take the depth below 0: the open change of
  // every other client would no longer count.
  if (fConfigChangeDepth > 0) --fConfigChangeDepth;
}

uint32_t DriverHoster::IsAudioRunning(StatusBlock*) {
  const LONG streaming = InterlockedCompareExchange(&fSyncBlock.streamingDevices, 0, 0);
  if (streaming < 2)
    return fRunningClients != 0 && InterlockedCompareExchange(&fSyncBlock.lastState, 0, 0) == 0 ? 1 : 0;
  return streaming == InterlockedCompareExchange(&fSyncBlock.syncTarget, 0, 0) ? 1 : 0;
}

// ---- the shared block and the devices' switches ----

void DriverHoster::SetBufferServiceAll(bool on) {
  fBufferService = on;
  for (uint32_t i = 0; i < fDevices.Size(); ++i) fDevices.At(i)->SetBufferService(on);
}

void DriverHoster::SetStreamingEnabled(StatusBlock* status, bool on) {
  if (fStreamSwitch == (on ? 1 : 0)) return;
  fStreamSwitch = on ? 1 : 0;
  for (uint32_t i = 0; i < fDevices.Size(); ++i) {
    fDevices.At(i)->SetStreaming(status, on);
    if (status->code != 0) return;
  }
}

void DriverHoster::AllocateSharedBuffers(StatusBlock* status) {
  FreeSharedBuffers();
  RecountChannels();
  const uint64_t rowWords = 16ULL * static_cast<uint64_t>(fOutputChannelTotal + fInputChannelTotal);
  const uint64_t halfWords = rowWords * fBufferMult;
  const uint64_t blockBytes = halfWords * 8;
  int32_t* block = nullptr;
  if (blockBytes != 0 && blockBytes <= 0x7FFFFFFF) block = static_cast<int32_t*>(DriverPool::Allocate(blockBytes));
  if (!block) {
    SetDriverError(status, kErrorNoMemory, kFile, __LINE__);
    return;
  }
  std::memset(block, 0, blockBytes);
  SpinHold lock(&fSharedBlockLock);
  fSharedBlock = block;
  fRowWords = static_cast<uint32_t>(rowWords);
  fHalfWords = static_cast<uint32_t>(halfWords);
  fBlockBytes = static_cast<uint32_t>(blockBytes);
  fBufferHalf = 0;
}

void DriverHoster::FreeSharedBuffers() {
  int32_t* block;
  {
    // A period in progress finishes with the block it started with.
    SpinHold lock(&fSharedBlockLock);
    block = fSharedBlock;
    fSharedBlock = nullptr;
  }
  DriverPool::Free(block);
}

uint32_t DriverHoster::GetMidiCallbackPackets() {
  if (KeGetCurrentIrql() > PASSIVE_LEVEL) return kDefaultMidiPackets;
  CountedString path(ServiceKeyPath());
  uint32_t packets = 0;
  ULONG length = sizeof(packets);
  if (!ReadValue(path.View(), u"MidiCallbackPacketsData", &packets, &length) || length != sizeof(packets)) {
    packets = kDefaultMidiPackets;
    WriteBinary(path.View(), u"MidiCallbackPacketsData", &packets, sizeof(packets));
  }
  return packets <= 8 ? 8 : packets;
}

// ---- start and stop ----

void DriverHoster::StartAudio(StatusBlock* status) {
  ApiHold api(this);
  SetEngineState(1);
  if (CountConnected() == 0) {
    SetDriverError(status, kErrorNoDevice, kFile, __LINE__);
    return;
  }
  const uint32_t clockPosition = ((fEffectiveClockSource >> 8) & 0xFF) - 1;
  const auto fail = [&](long line) {
    const uint32_t code = status->code;
    SetDriverError(status, code, kFile, line);
    StatusBlock local{};
    StopAudio(&local, 8, true);
  };
  if (!fBufferService) {
    AllocateSharedBuffers(status);
    if (status->code != 0) return fail(__LINE__);
  }
  fStreamSwitch = 0;
  fAudioRunning = true;
  const uint32_t streamable = CountStreamable();
  InterlockedExchange(&fSyncBlock.streamingDevices, static_cast<LONG>(streamable));
  InterlockedExchange(&fSyncBlock.startMarker, 1);
  InterlockedExchange(&fSyncBlock.syncTarget, 0);
  InterlockedExchange(&midiPacketBudget,
                      static_cast<LONG>(GetMidiCallbackPackets() * fSampleRateMult * streamable));
  InterlockedExchange(&fSyncBlock.lastState, 1);
  AudioDevice* clock = fDevices.At(clockPosition);
  // Without a ready clock device audio counts as running but nothing streams.
  if (!clock || !clock->IsConnected() || !clock->HasDriverModel()) return;
  InterlockedExchange(&fSyncBlock.lastTime, 0);
  InterlockedExchange(&fSyncBlock.tickCount, 0);
  uint32_t firstOutput = 0, firstInput = 0;
  const uint32_t total = static_cast<uint32_t>(fOutputChannelTotal + fInputChannelTotal);
  for (uint32_t i = 0; i < fDevices.Size(); ++i) {
    AudioDevice* device = fDevices.At(i);
    if (!device->IsConnected() || !device->HasDriverModel()) continue;
    device->StartStreaming(status, fBufferMult, total, firstOutput,
                           static_cast<uint32_t>(fOutputChannelTotal) + firstInput, &fSyncBlock);
    if (status->code != 0) return fail(__LINE__);
    firstOutput += device->GetOutputChannelCount();
    firstInput += device->GetInputChannelCount();
  }
  InterlockedExchange(&engineResetPending, 0);
  clock->StartClock(status);
  if (status->code != 0) return fail(__LINE__);
  // The clock device locks first; the others follow it.
  bool others = false;
  for (uint32_t i = 0; i < fDevices.Size() && !others; ++i) {
    AudioDevice* device = fDevices.At(i);
    others = device != clock && device->IsConnected() && device->HasDriverModel();
  }
  if (!others) return;
  DelayMs(kClockStaggerMs);
  for (uint32_t i = 0; i < fDevices.Size(); ++i) {
    AudioDevice* device = fDevices.At(i);
    if (device == clock || !device->IsConnected() || !device->HasDriverModel()) continue;
    device->StartClock(status);
    if (status->code != 0) return fail(__LINE__);
  }
}

void DriverHoster::StopAudio(StatusBlock* status, uint32_t, bool fullStop) {
  ApiHold api(this);
  SetEngineState(1);
  bool drain = false;
  if (fullStop)
    for (uint32_t i = 0; i < fDevices.Size(); ++i) drain = fDevices.At(i)->MustDrainBeforeStop() || drain;
  const bool service = fBufferService;
  SetBufferServiceAll(false);
  if (drain) {
    KeClearEvent(&fPeriodsDone);
    InterlockedExchange(&fPendingStopPeriods, kDrainPeriods);
    LARGE_INTEGER timeout;
    timeout.QuadPart = static_cast<LONGLONG>(kDrainWaitMs) * -10000;
    KeWaitForSingleObject(&fPeriodsDone, Executive, KernelMode, FALSE, &timeout);
    InterlockedExchange(&fPendingStopPeriods, 0);
  }
  fStreamSwitch = fullStop ? 1 : 0;
  fAudioRunning = false;
  for (uint32_t i = 0; i < fDevices.Size(); ++i) {
    AudioDevice* device = fDevices.At(i);
    if (device->IsStreaming()) device->StopStreaming(status, fStreamSwitch != 0);
  }
  InterlockedExchange(&engineResetPending, 0);
  SetBufferServiceAll(service);
  if (!service) FreeSharedBuffers();
  ApplyClock(status);
  if ((fEffectiveClockSource & 0xFF) == 6) {
    // Beside a period that may still be deriving the state from the reader.
    DeviceListHold list(this);
    if (fTransportState != 0) {
      fTransportState = 0;
      fDeferredPlay = false;
      PostEvent(kEventTransportState, 0, 0);
      for (uint32_t i = 0; i < fDevices.Size(); ++i) {
        AudioDevice* device = fDevices.At(i);
        if (device->IsConnected() && device->HasDriverModel() && device->HasTimecode()) device->SetTransportState(0);
      }
    }
  }
  InterlockedExchange(&fSyncBlock.lastState, 1);
}

void DriverHoster::ApplyConfigChange(StatusBlock* status) {
  ApiHold api(this);
  RecountChannels();
  SelectClockSource(status);
  if (status->code != 0) return;
  if (fRunningClients > 0) {
    StartAudio(status);
    if (status->code != 0) return;
  }
  PostEvent(kEventSettingsChanged, 0, 0);
}

// ---- the period ----

void DriverHoster::ClosePendingStop() {
  LONG pending = InterlockedCompareExchange(&fPendingStopPeriods, 0, 0);
  while (pending > 0) {
    const LONG seen = InterlockedCompareExchange(&fPendingStopPeriods, pending - 1, pending);
    if (seen == pending) {
      if (pending == 1) KeSetEvent(&fPeriodsDone, IO_NO_INCREMENT, FALSE);
      return;
    }
    pending = seen;
  }
}

void DriverHoster::OnStreamTick(uint32_t state, uint32_t time) {
  SpinHold tick(&fTickLock);
  if (static_cast<uint32_t>(InterlockedExchange(&fEngineState, static_cast<LONG>(state))) != state)
    PostEvent(kEventEngineState, state, state);
  const uint32_t source = fEffectiveClockSource & 0xFF;
  const bool serve = fBufferService || fTickClients > 0 || source == 5 || source == 6;
  if (!serve) {
    ClosePendingStop();
  } else if (state == 1) {
    if (InterlockedCompareExchange(&fSyncBlock.syncTarget, 0, 0) == 0) OnBufferPeriod(time);
  } else if (InterlockedCompareExchange(&fSyncBlock.lastState, 0, 0) == 0) {
    if (InterlockedCompareExchange(&fSyncBlock.streamingDevices, 0, 0) < 2) {
      OnBufferPeriod(time);
    } else {
      LONG d = static_cast<LONG>(time) - InterlockedCompareExchange(&fSyncBlock.lastTime, 0, 0);
      if (d < 0) d = -d;
      if (d > kTickTimeWrap / 2) {
        d -= kTickTimeWrap;
        if (d < 0) d = -d;
      }
      if (d >= kTickMergeWindow) InterlockedExchange(&fSyncBlock.tickCount, 0);
      const LONG count = InterlockedIncrement(&fSyncBlock.tickCount);
      InterlockedExchange(&fSyncBlock.lastTime, static_cast<LONG>(time));
      if (count == InterlockedCompareExchange(&fSyncBlock.syncTarget, 0, 0)) {
        InterlockedExchange(&fSyncBlock.tickCount, 100);
        OnBufferPeriod(time);
      }
    }
  }
  InterlockedExchange(&fSyncBlock.lastState, static_cast<LONG>(state));
}

void DriverHoster::OnBufferPeriod(uint32_t time) {
  SpinHold block(&fSharedBlockLock);
  if (!fSharedBlock) return;
  DeviceListHold list(this);
  InterlockedExchange(&fSyncBlock.lastTime, static_cast<LONG>(time));
  fBufferHalf = (fBufferHalf + 1) % 2;
  const uint64_t currentOffset = static_cast<uint64_t>(fBufferHalf) * fHalfWords;
  const uint64_t otherOffset = static_cast<uint64_t>(1 - fBufferHalf) * fHalfWords;
  int32_t* current = fSharedBlock + currentOffset;
  int32_t* other = fSharedBlock + otherOffset;
  uint64_t position = 0, period = 0;
  for (uint32_t i = 0; i < fDevices.Size(); ++i) fDevices.At(i)->ProcessPeriod(time, current, other, &position, &period);

  RunTimecodePeriod(position);

  PeriodStamp stamp{};
  if (position != 0) stamp.position = position + 16ULL * fBufferMult;
  stamp.period = period;

  SpinHold clients(&fClientLock);
  if (!fBufferService) {
    if (position == 0) return;
    for (uint32_t i = 0; i < fClients.Size(); ++i) {
      ClientRecord* client = fClients.At(i);
      if (ClientRecord::IsTargetSet(client->tickTarget)) NotifySink::PostTick(client->tickTarget, stamp);
    }
    return;
  }
  const auto deliver = [&](ClientRecord* client, uint64_t currentHalf, uint64_t otherHalf) {
    if (client->buffersMapped && ClientRecord::IsTargetSet(client->bufferTarget))
      NotifySink::PostBufferSwitch(client->bufferTarget, stamp, currentHalf, otherHalf);
    else if (position != 0 && ClientRecord::IsTargetSet(client->tickTarget))
      NotifySink::PostTick(client->tickTarget, stamp);
  };
  for (uint32_t i = 0; i < fClients.Size(); ++i) {
    ClientRecord* client = fClients.At(i);
    if (client->deliveryClass != 0) continue;
    const uint64_t address = reinterpret_cast<uint64_t>(current);
    deliver(client, address, address);
  }
  for (uint32_t i = 0; i < fDevices.Size(); ++i) fDevices.At(i)->CompletePeriod(time, current);
  // The outputs of the half the devices fill next start silent.
  const uint32_t outputWords = static_cast<uint32_t>(fOutputChannelTotal) * 16;
  for (uint32_t row = 0; row < fBufferMult && outputWords <= fRowWords; ++row)
    std::memset(other + static_cast<uint64_t>(row) * fRowWords, 0, outputWords * sizeof(int32_t));
  for (uint32_t i = 0; i < fClients.Size(); ++i) {
    ClientRecord* client = fClients.At(i);
    if (client->deliveryClass != 1) continue;
    deliver(client, client->mappedAddress + currentOffset * sizeof(int32_t),
            client->mappedAddress + otherOffset * sizeof(int32_t));
  }
}
