// The card's operations behind the configuration connection: ownership of
// video, the frame buffer and counter, configuration keys, frame waits,
// timecode and deck-control bytes.
#include <algorithm>
#include <cstring>
#include <new>

#include "drivers/video/pci/CallerMemory.h"
#include "drivers/video/pci/PCIVideoDevice.h"
#include "drivers/video/pci/PCIVideoAudioUserClient.h"
#include "drivers/video/pci/PCIVideoUserClient.h"
#include "drivers/video/pci/RasterGeometry.h"

namespace pcivideo {

namespace {

constexpr uint32_t kCacheEntries = 64;
constexpr uint32_t kSerialQueueMax = 16;
// A message in the serial mailbox is in flight for at most 25 ms.
constexpr int64_t kSerialFlightTicks = 25 * 10'000;

LARGE_INTEGER Relative(int64_t ms) {
  LARGE_INTEGER t;
  t.QuadPart = -ms * 10'000;
  return t;
}

}  // namespace

struct PCIVideoDevice::FrameWaiter {
  KEVENT event;
  uint32_t frame;
};

NTSTATUS PCIVideoDevice::AddUserClient(HostedService* service, PFILE_OBJECT file, uint32_t type,
                                       UserClient** connection) {
  UserClient* c = nullptr;
  if (type == kTypeAudio) {
    if (!fEngine) return STATUS_UNSUCCESSFUL;
    c = new (std::nothrow) PCIVideoAudioUserClient(file, service, this, fEngine);
  } else if (type == kTypeConfiguration) {
    c = new (std::nothrow) PCIVideoUserClient(file, service, this);
  } else {
    return STATUS_INVALID_PARAMETER;
  }
  if (!c) return STATUS_UNSUCCESSFUL;
  {
    LockHolder command(fCommandLock);
    c->Retain();
    fConnections.push_back(c);
    UpdateMeterWatchers();
  }
  UpdateStatusPeriod();
  *connection = c;
  return STATUS_SUCCESS;
}

// ---- the configuration cache ----

bool PCIVideoDevice::CacheFind(uint32_t key, uint32_t values[3]) const {
  auto it = std::lower_bound(fCache.begin(), fCache.end(), key, [](const CacheEntry& e, uint32_t k) { return e.key < k; });
  if (it == fCache.end() || it->key != key) return false;
  std::memcpy(values, it->values, 12);
  return true;
}

void PCIVideoDevice::CacheStore(uint32_t key, const uint32_t values[3]) {
  auto it = std::lower_bound(fCache.begin(), fCache.end(), key, [](const CacheEntry& e, uint32_t k) { return e.key < k; });
  if (it != fCache.end() && it->key == key) {
    std::memcpy(it->values, values, 12);
    return;
  }
  if (fCache.size() >= kCacheEntries) return;
  CacheEntry e{key, {values[0], values[1], values[2]}};
  fCache.insert(it, e);
}

// ---- ownership ----

NTSTATUS PCIVideoDevice::SetIsochPriority(UserClient* c, uint32_t p, const char16_t* name, uint32_t* outcome) {
  LockHolder command(fCommandLock);
  *outcome = 0;
  if (p == 0) {
    if (c == fOwner) {
      UnmapVideoBuffer(c);
      fOwner = nullptr;
      fOwnerPriority = 0;
      fOwnerName[0] = 0;
      if (!fPendingRequester) BroadcastEvent(nullptr, kEventConfigChanged, kKeyIsoc, 0);
    } else if (c == fPendingRequester) {
      fPendingRequester = nullptr;
      fPendingPriority = 0;
      BroadcastEvent(nullptr, kEventConfigChanged, kKeyIsoc, fOwnerPriority);
    }
    return STATUS_SUCCESS;
  }
  if (c == fPendingRequester) {
    if (fOwner) {
      *outcome = 1;
      return STATUS_SUCCESS;
    }
    fPendingRequester = nullptr;
    fPendingPriority = 0;
  }
  const uint32_t current = fPendingRequester ? fPendingPriority : fOwner ? fOwnerPriority : 0;
  if (p <= current) {
    *outcome = 2;
    return STATUS_SUCCESS;
  }
  if (fOwner && fOwner != c) {
    fPendingRequester = c;
    fPendingPriority = p;
    BroadcastEvent(nullptr, kEventConfigChanged, kKeyIsoc, p);
    *outcome = 1;
    return STATUS_SUCCESS;
  }
  fOwner = c;
  fOwnerPriority = p;
  size_t length = 0;
  while (name && length < kNameUnits && name[length]) ++length;
  if (name && length < kNameUnits) std::copy_n(name, length + 1, fOwnerName);
  else fOwnerName[0] = 0;
  BroadcastEvent(nullptr, kEventConfigChanged, kKeyIsoc, p);
  return STATUS_SUCCESS;
}

NTSTATUS PCIVideoDevice::GetVideoClientName(char16_t name[kNameUnits]) {
  LockHolder command(fCommandLock);
  size_t length = 0;
  while (length < kNameUnits && fOwnerName[length]) ++length;
  if (length >= kNameUnits) return STATUS_BUFFER_TOO_SMALL;
  std::copy_n(fOwnerName, length + 1, name);
  return STATUS_SUCCESS;
}

// ---- the frame buffer and video ----

NTSTATUS PCIVideoDevice::MapVideoBuffer(UserClient* c, uint64_t address, uint64_t length, bool write,
                                        KPROCESSOR_MODE mode) {
  if (address % PAGE_SIZE) return STATUS_DATATYPE_MISALIGNMENT_ERROR;
  LockHolder command(fCommandLock);
  if (!IsOwner(c)) return STATUS_ACCESS_DENIED;
  UnmapVideoBuffer(c);
  if (length == 0 || length > 0xFFFFF000ull) return STATUS_INVALID_PARAMETER;
  PMDL mdl = IoAllocateMdl(reinterpret_cast<void*>(static_cast<uintptr_t>(address)), static_cast<ULONG>(length), FALSE,
                           FALSE, nullptr);
  if (!mdl) return STATUS_NO_MEMORY;
  __try {
    MmProbeAndLockPages(mdl, mode, write ? IoWriteAccess : IoReadAccess);
  } __except (EXCEPTION_EXECUTE_HANDLER) {
    IoFreeMdl(mdl);
    return GetExceptionCode();
  }
  fVideoMdl = mdl;
  fVideoBytes = static_cast<ULONG>(length);
  return STATUS_SUCCESS;
}

NTSTATUS PCIVideoDevice::UnmapVideoBuffer(UserClient* c) {
  LockHolder command(fCommandLock);
  if (!IsOwner(c)) return STATUS_ACCESS_DENIED;
  if (fVideoMdl) {
    StopVideoDMA(c);
    fVideoMapping.Unmap();
    MmUnlockPages(fVideoMdl);
    IoFreeMdl(fVideoMdl);
    fVideoMdl = nullptr;
    fVideoBytes = 0;
  }
  return STATUS_SUCCESS;
}

NTSTATUS PCIVideoDevice::StartVideo(UserClient* c, uint32_t frames, uint32_t readyMs, uint64_t counter,
                                    KPROCESSOR_MODE mode, uint32_t* notReady) {
  LockHolder command(fCommandLock);
  if (!IsOwner(c)) return STATUS_ACCESS_DENIED;
  if (!fVideoMdl) return STATUS_NOT_SUPPORTED;
  NTSTATUS status = WaitUntilReady();
  if (!NT_SUCCESS(status)) return status;
  if (fVideoDmaRunning) StopVideoDMA(c);
  uint64_t address = 0;
  ULONG size = 0;
  if (!NT_SUCCESS(status = BuildVideoProgram(frames, &address, &size))) return status;
  LARGE_INTEGER timeout = Relative(readyMs);
  if (fCommandLock.WaitDropped(&fVideoReady, &timeout) == STATUS_TIMEOUT) {
    *notReady = 1;
    FreeVideoProgram();
    return STATUS_SUCCESS;
  }
  const bool capture = fFormatWord < 0x40000000;
  if (!NT_SUCCESS(status = ProgramDMA(address, size, capture, 0))) {
    FreeVideoProgram();
    return status;
  }
  *notReady = 0;
  LockedUserBuffer frameCounter;
  __try {
    frameCounter.Lock(counter, 4, mode, IoWriteAccess);
  } __except (EXCEPTION_EXECUTE_HANDLER) {
    FreeVideoProgram();
    return GetExceptionCode();
  }
  if (!frameCounter.system) {
    frameCounter.Unlock();
    FreeVideoProgram();
    return STATUS_INSUFFICIENT_RESOURCES;
  }
  {
    LockHolder hold(fStatusLock);
    fCounterMdl = frameCounter.mdl;
    fCounter = reinterpret_cast<uint32_t*>(frameCounter.system);
    fFrameTimeValid = false;
    ++fGeneration;
  }
  KeClearEvent(&fVideoStartedEvent);
  fVideoPlayback = !capture;
  if (!NT_SUCCESS(status = SendCommand(capture ? 0x1000005 : 0x1000006))) {
    StopVideoDMA(c);
    return status;
  }
  fVideoDmaRunning = true;
  LARGE_INTEGER started = Relative(500);
  if (fCommandLock.WaitDropped(&fVideoStartedEvent, &started) == STATUS_TIMEOUT) {
    StopVideoDMA(c);
    return STATUS_IO_TIMEOUT;
  }
  return STATUS_SUCCESS;
}

NTSTATUS PCIVideoDevice::StopVideoDMA(UserClient* c) {
  LockHolder command(fCommandLock);
  if (!IsOwner(c)) return STATUS_ACCESS_DENIED;
  if (fVideoDmaRunning) {
    const NTSTATUS status = WaitUntilReady();
    if (!NT_SUCCESS(status)) return status;
    SendCommand(fVideoPlayback ? 0x1000008 : 0x1000007);
    KEVENT never;
    KeInitializeEvent(&never, NotificationEvent, FALSE);
    LARGE_INTEGER wait = Relative(2 * static_cast<int64_t>(FramePeriodNs(fFormatWord)) / 1'000'000 + 1);
    fCommandLock.WaitDropped(&never, &wait);
    fVideoDmaRunning = false;
    if (fTimecodeUsed) {
      QueueSerialMessage(0xFFFFFFFFull, 2, 0);
      fTimecodeUsed = false;
    }
  }
  FreeVideoProgram();
  {
    LockHolder hold(fStatusLock);
    fVideoStarted = false;
    fFrameTimeValid = false;
  }
  KeClearEvent(&fVideoStartedEvent);
  UnmapFrameCounter();
  WakeAllWaiters();
  return STATUS_SUCCESS;
}

void PCIVideoDevice::UnmapFrameCounter() {
  LockHolder hold(fStatusLock);
  if (!fCounterMdl) return;
  LockedUserBuffer b{fCounterMdl, reinterpret_cast<uint8_t*>(fCounter)};
  b.Unlock();
  fCounterMdl = nullptr;
  fCounter = nullptr;
}

void PCIVideoDevice::WakeAllWaiters() {
  LockHolder hold(fStatusLock);
  for (FrameWaiter* w : fWaiters) KeSetEvent(&w->event, IO_NO_INCREMENT, FALSE);
  fWaiters.clear();
}

NTSTATUS PCIVideoDevice::WaitForNthFrame(UserClient* c, uint32_t frame, uint32_t timeoutMs) {
  LockHolder command(fCommandLock);
  if (!IsOwner(c)) return STATUS_ACCESS_DENIED;
  FrameWaiter waiter;
  {
    LockHolder hold(fStatusLock);
    if (!fVideoDmaRunning || !fCounter || *fCounter >= frame) return STATUS_SUCCESS;
    KeInitializeEvent(&waiter.event, NotificationEvent, FALSE);
    waiter.frame = frame;
    auto at = std::find_if(fWaiters.begin(), fWaiters.end(), [&](FrameWaiter* w) { return w->frame >= frame; });
    fWaiters.insert(at, &waiter);
  }
  LARGE_INTEGER timeout = Relative(timeoutMs);
  const NTSTATUS waited = fCommandLock.WaitDropped(&waiter.event, &timeout);
  LockHolder hold(fStatusLock);
  if (waited == STATUS_TIMEOUT) {
    auto it = std::find(fWaiters.begin(), fWaiters.end(), &waiter);
    if (it != fWaiters.end()) {
      fWaiters.erase(it);
      return STATUS_IO_TIMEOUT;
    }
  }
  return STATUS_SUCCESS;
}

NTSTATUS PCIVideoDevice::GetFrameTimeInfo(uint32_t* frame, uint64_t* time, uint8_t* valid) {
  LockHolder hold(fStatusLock);
  if (!fFrameTimeValid) {
    *valid = 0;
    return STATUS_SUCCESS;
  }
  *frame = fFrameNumber;
  const int64_t latency = static_cast<int64_t>((static_cast<__int128>(fFrameLatency) * fCounterFactor) >> 32);
  *time = static_cast<uint64_t>(fFrameStamp - latency);
  *valid = 1;
  return STATUS_SUCCESS;
}

NTSTATUS PCIVideoDevice::SetVideoActive(UserClient* c, bool active) {
  LockHolder command(fCommandLock);
  if (!IsOwner(c)) return STATUS_ACCESS_DENIED;
  if (active == fVideoActive) return STATUS_SUCCESS;
  fVideoActive = active;
  if (active) KeCancelTimer(&fIdleTimer);
  else KeSetTimer(&fIdleTimer, Relative(2000), &fIdleDpc);
  BroadcastEvent(nullptr, kEventVideoActive, active ? 1 : 0);
  return STATUS_SUCCESS;
}

NTSTATUS PCIVideoDevice::GetDeviceStatus(UserClient* c, uint32_t* status) {
  LockHolder command(fCommandLock);
  if (c) c->SetMeterWatcher();
  UpdateMeterWatchers();
  if (fLost) return STATUS_DEVICE_OFF_LINE;
  LockHolder hold(fStatusLock);
  *status = (fFlagA ? 1u : 0u) | (fFlagB ? 0x100u : 0u);
  return STATUS_SUCCESS;
}

// ---- configuration keys ----

NTSTATUS PCIVideoDevice::ReadConfigQuadlets(uint32_t key, bool wait, uint32_t values[4]) {
  LockHolder command(fCommandLock);
  if (wait) {
    const NTSTATUS status = WaitUntilReady();
    if (!NT_SUCCESS(status)) return status;
  }
  if (fFailed) return STATUS_DEVICE_POWERED_OFF;
  std::fill_n(values, 4, 0u);
  if (fNoCopy) return QueryCommand(key, values);
  if (key == 48) {
    values[0] = fFormatWord;
    return STATUS_SUCCESS;
  }
  if (key == kKeyIsoc) {
    values[0] = fPendingRequester ? fPendingPriority : fOwnerPriority;
    return STATUS_SUCCESS;
  }
  if (key == kKeyVideoActive) {
    values[0] = fVideoActive ? 1 : 0;
    return STATUS_SUCCESS;
  }
  if (CacheFind(key, values)) {
    values[3] = 0;
    return STATUS_SUCCESS;
  }
  const NTSTATUS status = QueryCommand(key, values);
  if (NT_SUCCESS(status)) CacheStore(key, values);
  values[3] = 0;
  return status;
}

NTSTATUS PCIVideoDevice::WriteConfigQuadlets(UserClient* writer, uint32_t key, const uint32_t in[4], bool wait) {
  LockHolder command(fCommandLock);
  if (wait) {
    const NTSTATUS status = WaitUntilReady();
    if (!NT_SUCCESS(status)) return status;
  }
  if (fFailed) return STATUS_DEVICE_POWERED_OFF;
  if (fNoCopy) return SendCommand(key, in[0], in[1], in[2], in[3]);
  if (key == 48) return SetVideoFormat(in[0], false, writer);
  uint32_t v[3] = {in[0], in[1], in[2]};
  UserClient* skip = writer;
  if (key == 0x2000002) {
    NTSTATUS status = SendCommand(key, v[0], v[1], v[2]);
    if (!NT_SUCCESS(status)) return status;
    if (v[0] & 0x4000) {
      if (!NT_SUCCESS(status = ReloadDefaults())) return status;
      skip = nullptr;
    }
    BroadcastEvent(skip, kEventConfigChanged, key, v[0], v[1], v[2]);
    return STATUS_SUCCESS;
  }
  if (key == 92 && !fLargeRequests) v[0] = (v[0] & ~2u) | 1u;
  if (key == 104 && fVideoDmaRunning) {
    StopVideoDMA(fOwner);
    BroadcastEvent(nullptr, kEventVideoStopped);
  }
  const uint32_t before[3] = {v[0], v[1], v[2]};
  if (fModel && !fModel->FilterValue(key, &v[0], &v[1], &v[2])) return STATUS_INVALID_PARAMETER;
  if (std::memcmp(before, v, sizeof v) != 0) skip = nullptr;
  const NTSTATUS status = SendCommand(key, v[0], v[1], v[2], 0);
  if (!NT_SUCCESS(status)) return status;
  CacheStore(key, v);
  if (key == 772) {
    const bool changed = ((fKey772 ^ v[0]) & 1) != 0;
    fKey772 = v[0];
    if (changed && !fVideoActive) ApplyIdleDirection(false);
  }
  BroadcastEvent(skip, kEventConfigChanged, key, v[0], v[1], v[2]);
  return STATUS_SUCCESS;
}

NTSTATUS PCIVideoDevice::SetVideoFormat(uint32_t word, bool forced, UserClient* writer) {
  LockHolder command(fCommandLock);
  const uint32_t old = fFormatWord;
  const uint32_t changed = forced ? 0xFFFFFFFFu : old ^ word;
  if (!changed) return STATUS_SUCCESS;
  if (changed & 0xC0000000u) {
    if (!forced && writer != fOwner) return STATUS_ACCESS_DENIED;
    if (fVideoDmaRunning) StopVideoDMA(fOwner);
  } else if ((changed & 0x7F0F) && fVideoDmaRunning) {
    StopVideoDMA(fOwner);
    if (writer != fOwner) BroadcastEvent(nullptr, kEventVideoStopped);
  }
  fFormatWord = word;
  NTSTATUS status = STATUS_SUCCESS;
  if (changed & 0xC0000F0Fu) status = SendRasterGeometry();
  if (NT_SUCCESS(status)) status = SendCommand(48, word);
  if (!NT_SUCCESS(status)) return status;
  const bool standard5 = (changed & 0xF) && (((old & 0xF) == 5) != ((word & 0xF) == 5));
  const bool rasterClass = (((old >> 8) & 0xF) >= 2) != (((word >> 8) & 0xF) >= 2);
  if (fModel && fModel->EndpointCount() > 0 && (standard5 || rasterClass)) RecheckRouting();
  BroadcastEvent(nullptr, kEventConfigChanged, 48, word);
  return STATUS_SUCCESS;
}

NTSTATUS PCIVideoDevice::ApplyIdleDirection(bool forced) {
  LockHolder command(fCommandLock);
  if (fVideoDmaRunning) return STATUS_ACCESS_DENIED;
  if (!fInitialized) return STATUS_SUCCESS;
  const uint32_t bit = fKey772 & 1;
  if (!forced && ((fFormatWord >> 30) & 1) == bit) return STATUS_SUCCESS;
  const uint32_t word = (fFormatWord & ~0x40000000u) | (bit << 30);
  return SetVideoFormat(word, true, fOwner);
}

NTSTATUS PCIVideoDevice::RecheckRouting() {
  uint32_t values[4] = {};
  NTSTATUS status = ReadConfigQuadlets(0x2000004, false, values);
  if (!NT_SUCCESS(status)) return status;
  return WriteConfigQuadlets(nullptr, 0x2000004, values, false);
}

NTSTATUS PCIVideoDevice::ReloadDefaults() {
  fCache.clear();
  NTSTATUS status = QueryKey(48, &fFormatWord);
  if (!NT_SUCCESS(status)) return status;
  const uint32_t two[4] = {2, 0, 0, 0};
  if (!NT_SUCCESS(status = WriteConfigQuadlets(nullptr, 772, two, false))) return status;
  ApplyIdleDirection(true);
  if (fModel && fModel->EndpointCount() > 0) RecheckRouting();
  if (!NT_SUCCESS(status = SetSampleRateIndex(fRateIndex))) return status;
  return WriteConfigQuadlets(nullptr, 0x2000008, two, false);
}

// ---- timecode and deck control ----

NTSTATUS PCIVideoDevice::SendTimecode(UserClient* c, uint32_t low, uint32_t high, uint32_t field) {
  LockHolder command(fCommandLock);
  if (!IsOwner(c)) return STATUS_ACCESS_DENIED;
  fTimecodeUsed = true;
  const uint32_t due = field < 6 ? field : (field & ~1u) - 4;
  return QueueSerialMessage((uint64_t{high} << 32) | low, 2, due);
}

uint64_t PCIVideoDevice::CurrentFieldKey() const {
  const uint32_t field = fCounter ? *fCounter * 2 + fHalfFrame : 0xFFFFFFFFu;
  return (uint64_t{fGeneration} << 32) | field;
}

void PCIVideoDevice::SendSerialToMailbox(const SerialEntry& entry) {
  std::memcpy(fPage + 20, &entry.message, 8);
  fPage[28] = entry.kind;
  KeMemoryBarrier();
  fSerialCounter = static_cast<uint8_t>((fSerialCounter + 1) & 0x7F);
  __atomic_store_n(&fPage[29], static_cast<uint8_t>(fSerialCounter | 0x80), __ATOMIC_RELEASE);
  fSerialInFlight = true;
  fSerialSentAt = KeQueryPerformanceCounter(nullptr).QuadPart;
}

NTSTATUS PCIVideoDevice::QueueSerialMessage(uint64_t message, uint8_t kind, uint32_t due) {
  LockHolder hold(fStatusLock);
  if (!fHasSendQueue) return STATUS_NOT_SUPPORTED;
  if (fLost) return STATUS_DEVICE_OFF_LINE;
  if (kind > 2) return STATUS_INVALID_PARAMETER;
  SerialEntry entry{message, kind, 0, due == 1};
  bool now = due == 0;
  if (due > 1) {
    const uint32_t current = fCounter ? *fCounter * 2 + fHalfFrame : 0;
    if (fCounter && current < due) entry.dueKey = (uint64_t{fGeneration} << 32) | std::min(current + 12, due);
    else now = true;
  }
  const bool empty = std::all_of(std::begin(fSerialQueues), std::end(fSerialQueues),
                                 [](const std::deque<SerialEntry>& q) { return q.empty(); });
  if (now && !fSerialInFlight && empty) {
    SendSerialToMailbox(entry);
    return STATUS_SUCCESS;
  }
  std::deque<SerialEntry>& queue = fSerialQueues[kind];
  if (queue.size() >= kSerialQueueMax) return STATUS_BUFFER_TOO_SMALL;
  queue.push_back(entry);
  return STATUS_SUCCESS;
}

void PCIVideoDevice::ServeSerialQueues(bool secondFieldTick, bool frameTick) {
  if (fSerialInFlight) {
    if (KeQueryPerformanceCounter(nullptr).QuadPart - fSerialSentAt < kSerialFlightTicks) return;
    fSerialInFlight = false;
  }
  const uint64_t now = CurrentFieldKey();
  const bool fieldTick = secondFieldTick || (frameTick && !fSecondFieldSeen);
  if (frameTick) fSecondFieldSeen = false;
  for (int kind : {1, 2, 0}) {
    std::deque<SerialEntry>& queue = fSerialQueues[kind];
    if (queue.empty()) continue;
    const SerialEntry& head = queue.front();
    if (head.nextField && !fieldTick) continue;
    if (!head.nextField && now < head.dueKey) continue;
    SerialEntry entry = head;
    queue.pop_front();
    SendSerialToMailbox(entry);
    return;
  }
}

NTSTATUS PCIVideoDevice::Receive9Pin(uint8_t* out, uint32_t* count) {
  LockHolder hold(fStatusLock);
  if (!fReceiveRing) return STATUS_NOT_SUPPORTED;
  if (fLost) return STATUS_DEVICE_OFF_LINE;
  *count = fReceiveRing->Read(out, 128);
  return STATUS_SUCCESS;
}

}  // namespace pcivideo
