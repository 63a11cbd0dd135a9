#include "drivers/video/fwvideo/IsocStream.h"

#include <cstring>

#include "drivers/video/fwvideo/FWVideoBusRequest.h"
#include "drivers/video/fwvideo/FireWireNode.h"

namespace cycle_time {

namespace {
constexpr LONG kRange = 8 * 8000;
LONG Total(ULONG t) { return static_cast<LONG>(Seconds(t) * 8000 + Count(t)); }
}  // namespace

ULONG Add(ULONG t, LONG cycles) {
  LONG total = (Total(t) + cycles) % kRange;
  if (total < 0) total += kRange;
  return Make(static_cast<ULONG>(total / 8000), static_cast<ULONG>(total % 8000), t & 0xFFF);
}

LONG Cycles(ULONG a, ULONG b) {
  LONG d = (Total(a) - Total(b)) % kRange;
  if (d < 0) d += kRange;
  if (d >= kRange / 2) d -= kRange;
  return d;
}

}  // namespace cycle_time

namespace {

constexpr ULONG kBcpt = FourCC("BCPT");
constexpr ULONG kFillerBytes = 40;

// The cycles from b to a on the 8000-cycle count alone.
LONG CountDelta(ULONG a, ULONG b) {
  LONG d = static_cast<LONG>(cycle_time::Count(a)) - static_cast<LONG>(cycle_time::Count(b));
  if (d < 0) d += 8000;
  return d;
}

PMDL MdlOver(UCHAR* bytes, ULONG length) {
  PMDL mdl = IoAllocateMdl(bytes, length, FALSE, FALSE, nullptr);
  if (mdl) MmBuildMdlForNonPagedPool(mdl);
  return mdl;
}

}  // namespace

IsocStream::IsocStream(FireWireNode* node) : fNode(node), fChannel(node) { KeInitializeMutex(&fMutex, 0); }

IsocStream::~IsocStream() {
  Teardown();
  fQueue.Stop();
  if (fMemoryMdl) {
    MmFreePagesFromMdl(fMemoryMdl);
    ExFreePool(fMemoryMdl);
  }
}

bool IsocStream::Init() { return fQueue.Start(); }

void IsocStream::Lock() { KeWaitForSingleObject(&fMutex, Executive, KernelMode, FALSE, nullptr); }
void IsocStream::Unlock() { KeReleaseMutex(&fMutex, FALSE); }

// ---- setup and teardown ----

bool IsocStream::Setup(bool receive, ULONG b, ULONG c, ULONG n) {
  Lock();
  if (n >= kMaxBuffers + 1) {
    Unlock();
    return false;
  }
  fContinuous = false;
  fReceive = receive ? 1 : 0;
  fOwner = fNode->IsocOwner();
  for (ULONG i = 0; i < kMaxBuffers; ++i) {
    InterlockedExchange(&fAttachInProgress[i], 0);
    InterlockedExchange(&fCompletedDuringAttach[i], 0);
  }
  fBufferCount = n;
  fBufferSize = c;
  fBytesPerPacket = b;
  fPacketsPerBuffer = (b == 0 || c == 0) ? 0 : (c + b - 1) / b;

  const ULONGLONG want = static_cast<ULONGLONG>(c) * n;
  if (want > 0xFFFFFFFFull) {
    Teardown();
    Unlock();
    return false;
  }
  if (!fMemory || fMemorySize < want) {
    if (fMemoryMdl) {
      MmFreePagesFromMdl(fMemoryMdl);
      ExFreePool(fMemoryMdl);
    }
    fMemoryMdl = nullptr;
    fMemory = nullptr;
    fMemorySize = 0;
    PHYSICAL_ADDRESS low{}, high{}, skip{};
    high.QuadPart = 0xFFFFFFFFll;
    if (want) {
      fMemoryMdl = MmAllocatePagesForMdl(low, high, skip, static_cast<SIZE_T>(want));
      if (fMemoryMdl && MmGetMdlByteCount(fMemoryMdl) < want) {
        MmFreePagesFromMdl(fMemoryMdl);
        ExFreePool(fMemoryMdl);
        fMemoryMdl = nullptr;
      }
      if (fMemoryMdl) fMemory = static_cast<UCHAR*>(MmGetSystemAddressForMdlSafe(fMemoryMdl, NormalPagePriority));
      if (fMemory) fMemorySize = static_cast<ULONG>(want);
    }
  }
  if (fMemory) std::memset(fMemory, 0, fMemorySize);
  fPendingCount = 0;
  fAttached = 0;

  bool ok = fMemory != nullptr;
  if (ok) {
    IRB irb{};
    irb.FunctionNumber = REQUEST_ISOCH_ALLOCATE_BANDWIDTH;
    irb.u.IsochAllocateBandwidth.nMaxBytesPerFrameRequested = b;
    irb.u.IsochAllocateBandwidth.fulSpeed = fNode->Speed();
    ok = NT_SUCCESS(CallBus(&irb, fNode->BusDevice()));
    if (ok) fBandwidth = irb.u.IsochAllocateBandwidth.hBandwidth;
  }
  ok = ok && fChannel.Allocate();
  if (ok) {
    // Buffers are built once per setup; a second build or a packet larger
    // than the buffer fails.
    ok = !fBuffers && b <= c && b > 0;
    if (ok) {
      fBuffers = static_cast<IsocBuffer*>(FWVideoPool::Allocate(sizeof(IsocBuffer) * (n ? n : 1)));
      ok = fBuffers != nullptr;
    }
    const bool capability = fNode->HostHasCapability();
    for (ULONG i = 0; ok && i < n; ++i) ok = BuildBuffer(i, !receive, capability);
    if (ok && !receive && capability && fWorkaround) ok = BuildFiller();
  }
  ok = ok && AllocateResources();
  if (!ok) Teardown();
  Unlock();
  return ok;
}

bool IsocStream::BuildBuffer(ULONG index, bool transmit, bool capability) {
  IsocBuffer& buffer = fBuffers[index];
  new (&buffer) IsocBuffer();
  ++fBuiltBuffers;
  UCHAR* data = fMemory + static_cast<size_t>(index) * fBufferSize;
  const ULONG b = fBytesPerPacket, c = fBufferSize;
  buffer.bytesPerDescriptor = kPacketsPerDescriptor * b;
  buffer.leadInCount = transmit ? kLeadInDescriptors : 0;
  buffer.leadInPackets = transmit ? kLeadInPackets : 0;
  const ULONG d = (c - b) / (kPacketsPerDescriptor * b);
  ULONG rest = c - b - kPacketsPerDescriptor * b * d;
  ULONG lengths[2];  // the tail: up to two descriptors
  ULONG tail = 0;
  if (rest > b) {
    lengths[tail++] = b * (rest / b);
    rest %= b;
  }
  if (rest > 0) lengths[tail++] = rest;
  buffer.dataCount = 1 + d + tail;
  buffer.descriptorCount = buffer.leadInCount + buffer.dataCount;
  buffer.descriptors =
      static_cast<PISOCH_DESCRIPTOR>(FWVideoPool::Allocate(sizeof(ISOCH_DESCRIPTOR) * buffer.descriptorCount));
  if (!buffer.descriptors) return false;
  if (transmit) {
    buffer.leadInMdl = MdlOver(data, kFillerBytes < c ? kFillerBytes : c);
    if (!buffer.leadInMdl) return false;
    for (ULONG i = 0; i < buffer.leadInCount; ++i) {
      ISOCH_DESCRIPTOR& x = buffer.descriptors[i];
      x.fulFlags = DESCRIPTOR_SYNCH_ON_SY;
      x.Mdl = buffer.leadInMdl;
      x.ulLength = 4 * kPacketsPerDescriptor;
      x.nMaxBytesPerFrame = 4;
      x.ulSynch = 2;
    }
  }
  ULONG at = 0;
  for (ULONG k = 0; k < buffer.dataCount; ++k) {
    ISOCH_DESCRIPTOR& x = buffer.descriptors[buffer.leadInCount + k];
    const ULONG length = k == 0 ? b : (k <= d ? kPacketsPerDescriptor * b : lengths[k - 1 - d]);
    x.ulLength = length;
    x.nMaxBytesPerFrame = (k == buffer.dataCount - 1 && length < b) ? length : b;
    x.fulFlags = 0;
    x.ulSynch = 0;
    x.Mdl = MdlOver(data + at, length);
    if (!x.Mdl) return false;
    at += length;
  }
  ISOCH_DESCRIPTOR& first = buffer.descriptors[buffer.leadInCount];
  first.ulSynch = 1;
  first.fulFlags = transmit ? DESCRIPTOR_SYNCH_ON_SY : (DESCRIPTOR_SYNCH_ON_SY | DESCRIPTOR_USE_SY_TAG_IN_FIRST);
  ISOCH_DESCRIPTOR& last = buffer.descriptors[buffer.descriptorCount - 1];
  last.Callback = OnDescriptorDone;
  last.Context1 = this;
  last.Context2 = reinterpret_cast<PVOID>(static_cast<ULONG_PTR>(index));
  if (!capability)
    for (ULONG k = 0; k < 2 && k + 1 < buffer.dataCount; ++k)
      buffer.descriptors[buffer.leadInCount + k].Callback = OnNothing;
  return true;
}

bool IsocStream::BuildFiller() {
  fFillerPage = static_cast<UCHAR*>(FWVideoPool::Allocate(kFillerBytes));
  if (!fFillerPage) return false;
  for (ULONG i = 0; i < 10; ++i) reinterpret_cast<ULONG*>(fFillerPage)[i] = i;
  fFiller.leadInMdl = MdlOver(fFillerPage, kFillerBytes);
  fFiller.descriptorCount = fPacketsPerBuffer / kPacketsPerDescriptor + 1;
  fFiller.descriptors =
      static_cast<PISOCH_DESCRIPTOR>(FWVideoPool::Allocate(sizeof(ISOCH_DESCRIPTOR) * fFiller.descriptorCount));
  if (!fFiller.leadInMdl || !fFiller.descriptors) return false;
  for (ULONG i = 0; i < fFiller.descriptorCount; ++i) {
    ISOCH_DESCRIPTOR& x = fFiller.descriptors[i];
    x.fulFlags = DESCRIPTOR_SYNCH_ON_SY;
    x.ulSynch = 2;
    x.Mdl = fFiller.leadInMdl;
    x.ulLength = kFillerBytes;
    x.nMaxBytesPerFrame = 4;
  }
  return true;
}

void IsocStream::FreeBuffers() {
  for (ULONG i = 0; fBuffers && i < fBuiltBuffers; ++i) {
    IsocBuffer& buffer = fBuffers[i];
    if (buffer.descriptors)
      for (ULONG k = buffer.leadInCount; k < buffer.descriptorCount; ++k)
        if (buffer.descriptors[k].Mdl) IoFreeMdl(buffer.descriptors[k].Mdl);
    if (buffer.leadInMdl) IoFreeMdl(buffer.leadInMdl);
    FWVideoPool::Free(buffer.descriptors);
  }
  FWVideoPool::Free(fBuffers);
  fBuffers = nullptr;
  fBuiltBuffers = 0;
  if (fFiller.leadInMdl) IoFreeMdl(fFiller.leadInMdl);
  FWVideoPool::Free(fFiller.descriptors);
  FWVideoPool::Free(fFillerPage);
  fFiller = IsocBuffer();
  fFillerPage = nullptr;
  fFillerAttached = 0;
}

bool IsocStream::AllocateResources() {
  ULONG descriptors = fFiller.descriptorCount;
  for (ULONG i = 0; i < fBuiltBuffers; ++i) descriptors += fBuffers[i].descriptorCount;
  IRB irb{};
  irb.FunctionNumber = REQUEST_ISOCH_ALLOCATE_RESOURCES;
  auto& r = irb.u.IsochAllocateResources;
  r.fulSpeed = fNode->Speed();
  r.fulFlags = fReceive ? (RESOURCE_USED_IN_LISTENING | RESOURCE_STRIP_ADDITIONAL_QUADLETS)
                        : (RESOURCE_USED_IN_TALKING | RESOURCE_SYNCH_ON_TIME);
  r.nChannel = fChannel.Channel();
  r.nMaxBytesPerFrame = fBytesPerPacket;
  r.nNumberOfBuffers = descriptors;
  r.nMaxBufferSize = kPacketsPerDescriptor * fBytesPerPacket;
  r.nQuadletsToStrip = fReceive ? 1 : 0;
  if (!NT_SUCCESS(CallBus(&irb, fNode->BusDevice()))) return false;
  fResource = r.hResource;
  return true;
}

void IsocStream::FreeResources() {
  if (!fResource) return;
  IRB irb{};
  irb.FunctionNumber = REQUEST_ISOCH_FREE_RESOURCES;
  irb.u.IsochFreeResources.hResource = fResource;
  CallBus(&irb, fNode->BusDevice());
  fResource = nullptr;
}

void IsocStream::Teardown() {
  Lock();
  Stop();
  FreeResources();
  fChannel.Free();
  if (fBandwidth) {
    IRB irb{};
    irb.FunctionNumber = REQUEST_ISOCH_FREE_BANDWIDTH;
    irb.u.IsochFreeBandwidth.hBandwidth = fBandwidth;
    CallBus(&irb, fNode->BusDevice());
    fBandwidth = nullptr;
  }
  FreeBuffers();
  fOwner = 0;
  fBufferCount = 0;
  fBufferSize = 0;
  Unlock();
}

// ---- start and stop ----

bool IsocStream::Start() {
  Lock();
  bool ok = false;
  if (fState == kStopped && fResource) {
    if (fReceive) {
      IRB irb{};
      irb.FunctionNumber = REQUEST_ISOCH_LISTEN;
      irb.u.IsochListen.hResource = fResource;
      fState = NT_SUCCESS(CallBus(&irb, fNode->BusDevice())) ? kRunning : kStopped;
      ok = fState == kRunning;
    } else {
      fState = kStartRequested;
      ok = true;
    }
  }
  Unlock();
  return ok;
}

void IsocStream::IssueStop() {
  IRB irb{};
  irb.FunctionNumber = REQUEST_ISOCH_STOP;
  irb.u.IsochStop.hResource = fResource;
  CallBus(&irb, fNode->BusDevice());
}

void IsocStream::Stop() {
  Lock();
  const ULONG was = fState;
  fState = kStopped;
  if (was == kRunning) IssueStop();
  fPendingCount = 0;
  for (ULONG i = 0; fBuffers && i < fBuiltBuffers; ++i) Detach(i);
  DetachFiller();
  fAttached = 0;
  fQueue.Clear();
  Unlock();
}

void IsocStream::SetContinuousPlayback(bool on) {
  Lock();
  fContinuous = on;
  Unlock();
}

void IsocStream::SetWorkaround(bool on) {
  Lock();
  fWorkaround = on;
  Unlock();
}

// ---- attach and detach ----

bool IsocStream::AttachDescriptors(PISOCH_DESCRIPTOR first, ULONG count) {
  IRB irb{};
  irb.FunctionNumber = REQUEST_ISOCH_ATTACH_BUFFERS;
  irb.u.IsochAttachBuffers.hResource = fResource;
  irb.u.IsochAttachBuffers.nNumberOfDescriptors = count;
  irb.u.IsochAttachBuffers.pIsochDescriptor = first;
  const NTSTATUS status = CallBus(&irb, fNode->BusDevice());
  return NT_SUCCESS(status) || IsGenerationFailure(status);
}

void IsocStream::DetachDescriptors(PISOCH_DESCRIPTOR first, ULONG count) {
  IRB irb{};
  irb.FunctionNumber = REQUEST_ISOCH_DETACH_BUFFERS;
  irb.u.IsochDetachBuffers.hResource = fResource;
  irb.u.IsochDetachBuffers.nNumberOfDescriptors = count;
  irb.u.IsochDetachBuffers.pIsochDescriptor = first;
  CallBus(&irb, fNode->BusDevice());
}

void IsocStream::Detach(ULONG index) {
  IsocBuffer& buffer = fBuffers[index];
  if (!buffer.attached) return;
  DetachDescriptors(&buffer.descriptors[buffer.firstAttached], buffer.attachedCount);
  buffer.attached = 0;
  if (fAttached) --fAttached;
}

void IsocStream::DetachBuffer(ULONG index) {
  Lock();
  if (fBuffers && index < fBufferCount) Detach(index);
  Unlock();
}

bool IsocStream::AttachBuffer(ULONG index, ULONG start) {
  Lock();
  if (fBuffers && index < fBufferCount) Detach(index);
  bool ok = false;
  if (fPendingCount < kMaxBuffers) {
    fPending[fPendingCount++] = Pending{index, start};
    ok = AttachLoop();
  }
  Unlock();
  return ok;
}

bool IsocStream::AttachLoop() {
  bool answer = true;
  while (fAttached < kMaxAttached && fPendingCount > 0) {
    const Pending next = fPending[0];
    std::memmove(fPending, fPending + 1, sizeof(Pending) * (fPendingCount - 1));
    --fPendingCount;
    if (!Attach(next.index, next.start) && fPendingCount == 0) answer = false;
  }
  return answer;
}

bool IsocStream::InStartWindow(ULONG start, ULONG now) const {
  const LONG ahead = CountDelta(start, now);
  return ahead >= 2 && ahead <= 3999;
}

bool IsocStream::Attach(ULONG k, ULONG s) {
  if (!fResource || !fMemory || !fBuffers || k >= fBufferCount) return false;
  IsocBuffer& buffer = fBuffers[k];
  if (buffer.attached) return false;
  ULONG first = buffer.leadInCount;
  if (!fReceive && fAttached >= 1) {
    LONG gap = CountDelta(s, fLastStart) - static_cast<LONG>(fPacketsPerBuffer);
    if (gap < 0 || gap > static_cast<LONG>(buffer.leadInPackets)) return false;
    while (gap > 0 && first > 0) {
      --first;
      const ULONG packets = gap > static_cast<LONG>(kPacketsPerDescriptor) ? kPacketsPerDescriptor : gap;
      buffer.descriptors[first].ulLength = 4 * packets;
      gap -= static_cast<LONG>(packets);
    }
  }
  InterlockedExchange(&fAttachInProgress[k], 1);
  InterlockedExchange(&fCompletedDuringAttach[k], 0);
  bool attached = AttachDescriptors(&buffer.descriptors[first], buffer.descriptorCount - first);
  if (InterlockedExchange(&fCompletedDuringAttach[k], 0)) attached = false;
  InterlockedExchange(&fAttachInProgress[k], 0);
  fLastStart = s;
  if (!attached) return false;
  buffer.attached = 1;
  buffer.firstAttached = first;
  buffer.attachedCount = buffer.descriptorCount - first;
  ++fAttached;

  const ULONG now = fNode->ReadBusCycleTime();
  if (fState == kStartRequested) {
    if (!InStartWindow(s, now)) {
      Detach(k);
      return false;
    }
    ULONG seconds = cycle_time::Seconds(now);
    if (cycle_time::Count(s) < cycle_time::Count(now)) ++seconds;
    fStartCycle = cycle_time::Make(seconds, cycle_time::Count(s), 0);
    fState = kSynchronising;
  } else if (fState == kSynchronising && !InStartWindow(s, now)) {
    for (ULONG i = 0; i < fBufferCount; ++i) {
      if (!fBuffers[i].attached) continue;
      Detach(i);
      if (i != k && fNode->Events()) fNode->Events()->PostTo(fOwner, kBcpt, fNode->Handle(), i, 0);
    }
    fState = kStartRequested;
    return false;
  }
  if (!fContinuous && fAttached == 1) AttachFiller();
  if (fState == kSynchronising && (!fContinuous || fAttached == kMaxAttached))
    fState = NT_SUCCESS(Talk()) ? kRunning : kStopped;
  return true;
}

NTSTATUS IsocStream::Talk() {
  IRB irb{};
  irb.FunctionNumber = REQUEST_ISOCH_TALK;
  irb.u.IsochTalk.hResource = fResource;
  irb.u.IsochTalk.fulFlags = ISOCH_TALK_START_ON_CYCLE;
  irb.u.IsochTalk.StartTime.CL_SecondCount = cycle_time::Seconds(fStartCycle);
  irb.u.IsochTalk.StartTime.CL_CycleCount = cycle_time::Count(fStartCycle);
  irb.u.IsochTalk.StartTime.CL_CycleOffset = 0;
  return CallBus(&irb, fNode->BusDevice());
}

void IsocStream::AttachFiller() {
  if (!fFiller.descriptors || fFillerAttached) return;
  ULONG remaining = fPacketsPerBuffer;
  ULONG used = 0;
  for (ULONG i = 0; i < fFiller.descriptorCount && remaining > 0; ++i) {
    const ULONG packets = remaining > kPacketsPerDescriptor ? kPacketsPerDescriptor : remaining;
    fFiller.descriptors[i].ulLength = 4 * packets;
    fFiller.descriptors[i].Callback = nullptr;
    remaining -= packets;
    used = i + 1;
  }
  if (used == 0) return;
  fFiller.descriptors[used - 1].Callback = OnDescriptorDone;
  fFiller.descriptors[used - 1].Context1 = this;
  fFiller.descriptors[used - 1].Context2 = reinterpret_cast<PVOID>(static_cast<ULONG_PTR>(kMaxBuffers));
  if (!AttachDescriptors(fFiller.descriptors, used)) return;
  fFiller.attachedCount = used;
  fFillerAttached = 1;
  fLastStart = cycle_time::Add(fLastStart, static_cast<LONG>(fPacketsPerBuffer));
}

void IsocStream::DetachFiller() {
  if (!fFillerAttached) return;
  DetachDescriptors(fFiller.descriptors, fFiller.attachedCount);
  fFillerAttached = 0;
}

// ---- completions ----

void IsocStream::OnDescriptorDone(PVOID context1, PVOID context2) {
  auto* self = static_cast<IsocStream*>(context1);
  const ULONG_PTR index = reinterpret_cast<ULONG_PTR>(context2);
  if (index == kMaxBuffers)
    self->fQueue.Push(OnFillerWork, self, 0);
  else
    self->fQueue.Push(OnBufferWork, self, index);
}

void IsocStream::OnBufferWork(void* context, ULONG_PTR index) { static_cast<IsocStream*>(context)->BufferDone(static_cast<ULONG>(index)); }
void IsocStream::OnFillerWork(void* context, ULONG_PTR) { static_cast<IsocStream*>(context)->FillerDone(); }

void IsocStream::BufferDone(ULONG k) {
  if (k >= kMaxBuffers) return;
  if (__atomic_load_n(&fAttachInProgress[k], __ATOMIC_SEQ_CST)) {
    InterlockedExchange(&fCompletedDuringAttach[k], 1);
    return;
  }
  Lock();
  if (!fBuffers || k >= fBufferCount || !fBuffers[k].attached || fState != kRunning) {
    Unlock();
    return;
  }
  const ULONG now = fNode->ReadBusCycleTime() & ~0xFFFu;
  const ULONG stamp = cycle_time::Add(now, -static_cast<LONG>(fPacketsPerBuffer));
  if (!fReceive) {
    if (fAttached == 2) {
      AttachFiller();
    } else if (fAttached == 1) {
      // The client fell behind: the stream waits for a new start.
      IssueStop();
      fState = kStartRequested;
      if (fFillerAttached) {
        DetachFiller();
      } else {
        FreeResources();
        AllocateResources();
      }
    }
  }
  Detach(k);
  if (fState != kStopped) AttachLoop();
  const ULONG owner = fOwner;
  Unlock();
  if (fNode->Events()) fNode->Events()->PostTo(owner, kBcpt, fNode->Handle(), k, stamp);
}

void IsocStream::FillerDone() {
  Lock();
  if (fFillerAttached) {
    DetachFiller();
    if (fAttached == 1) AttachFiller();
  }
  Unlock();
}
