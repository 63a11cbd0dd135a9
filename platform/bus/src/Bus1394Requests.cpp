#include "platform/bus/src/Bus1394Requests.h"

#include <algorithm>
#include <cstring>

#include "hardware/firewire/FireWireUnit.h"
#include "platform/win32/clock.h"

namespace platform::bus {

namespace {

// A packet or a write may carry no bytes, and then its buffer may be null:
// nothing is copied (a copy from null is undefined even for no bytes).
void CopyBytes(void* target, const void* source, size_t count) {
  if (count) std::memcpy(target, source, count);
}

// Ticks of 100 ns per bus cycle (8000 cycles per second).
constexpr int64_t kTicksPerCycle = platform::kTicksPerSecond / 8000;

ULONG CycleTimeOf(int64_t cycle, int64_t ticksIntoCycle) {
  const ULONG seconds = static_cast<ULONG>((cycle / 8000) & 0x7F);
  const ULONG count = static_cast<ULONG>(cycle % 8000);
  const ULONG offset = static_cast<ULONG>(ticksIntoCycle * 3072 / kTicksPerCycle);
  return (seconds << 25) | (count << 12) | offset;
}

CYCLE_TIME AsCycleTime(ULONG word) {
  CYCLE_TIME t;
  t.CL_CycleOffset = word & 0xFFF;
  t.CL_CycleCount = (word >> 12) & 0x1FFF;
  t.CL_SecondCount = (word >> 25) & 0x7F;
  return t;
}

uint8_t* MdlBytes(PMDL mdl) {
  return mdl ? static_cast<uint8_t*>(MmGetSystemAddressForMdlSafe(mdl, NormalPagePriority)) : nullptr;
}

std::unique_ptr<Bus1394> gBus;

}  // namespace

Bus1394* Current1394Bus() { return gBus.get(); }
void Start1394Bus() { gBus = std::make_unique<Bus1394>(); }
void Stop1394Bus() { gBus.reset(); }

struct Bus1394::Range {
  PDEVICE_OBJECT pdo;
  uint64_t start;
  ULONG length;
  ULONG access;
  ULONG notify;
  PNOTIFICATION_ROUTINE callback;
  PVOID context;
  PSLIST_HEADER fifo;
  PKSPIN_LOCK fifoLock;
};

struct Bus1394::Resource {
  struct List {
    PISOCH_DESCRIPTOR first;
    ULONG count;
    ULONG next;
    ULONG packet = 0;  // within the next descriptor
  };
  PDEVICE_OBJECT pdo;
  ULONG speed;
  ULONG flags;
  ULONG channel;
  ULONG maxBytesPerFrame;
  bool running = false;
  // A talk that starts on a cycle: the first cycle (counted from boot) it
  // sends in.
  int64_t startCycle = -1;
  std::deque<List> lists;
};

Bus1394::Bus1394() { fThread = std::thread([this] { Run(); }); }

Bus1394::~Bus1394() {
  {
    std::lock_guard<std::mutex> lock(fQueueLock);
    fStop = true;
  }
  fWake.notify_all();
  fThread.join();
  for (Resource* r : fResources) delete r;
  for (Range* r : fRanges) delete r;
  for (auto& [handle, bytes] : fBandwidth) delete static_cast<char*>(handle);
}

void Bus1394::AddChild(PDEVICE_OBJECT pdo, std::shared_ptr<hardware::FireWireUnit> unit, USHORT node) {
  unit->SetHostWriter([this, pdo](uint16_t toNode, uint64_t offset, const uint8_t* bytes, uint32_t length) {
    return HostWrite(pdo, toNode, offset, bytes, length);
  });
  std::lock_guard<std::mutex> lock(fLock);
  fChildren[pdo] = ChildInfo{std::move(unit), node};
}

void Bus1394::RemoveChild(PDEVICE_OBJECT pdo) {
  std::shared_ptr<hardware::FireWireUnit> unit;
  {
    std::lock_guard<std::mutex> lock(fLock);
    auto it = fChildren.find(pdo);
    if (it != fChildren.end()) {
      unit = it->second.unit;
      fChildren.erase(it);
    }
    // What the child's drivers left behind goes with it: no notification
    // may reach a driver that is gone.
    fRanges.erase(std::remove_if(fRanges.begin(), fRanges.end(),
                                 [&](Range* r) {
                                   if (r->pdo != pdo) return false;
                                   delete r;
                                   return true;
                                 }),
                  fRanges.end());
    fResources.erase(std::remove_if(fResources.begin(), fResources.end(),
                                    [&](Resource* r) {
                                      if (r->pdo != pdo) return false;
                                      delete r;
                                      return true;
                                    }),
                     fResources.end());
    fRegistrations.erase(std::remove_if(fRegistrations.begin(), fRegistrations.end(),
                                        [&](const Registration& r) { return r.pdo == pdo; }),
                         fRegistrations.end());
  }
  if (unit) unit->SetHostWriter(nullptr);
}

// ---- the bus thread ----

void Bus1394::Post(std::function<void()> work) {
  {
    std::lock_guard<std::mutex> lock(fQueueLock);
    fWork.push_back(std::move(work));
  }
  fWake.notify_all();
}

NTSTATUS Bus1394::Pend(PIRP irp, NTSTATUS status, std::function<void()> before) {
  IoMarkIrpPending(irp);
  Post([irp, status, before = std::move(before)] {
    if (before) before();
    irp->IoStatus.Status = status;
    IoCompleteRequest(irp, IO_NO_INCREMENT);
  });
  return STATUS_PENDING;
}

void Bus1394::DrainWork() {
  std::unique_lock<std::mutex> lock(fQueueLock);
  while (!fWork.empty()) {
    auto work = std::move(fWork.front());
    fWork.pop_front();
    lock.unlock();
    if (work) {
      KIRQL old;
      KeRaiseIrql(DISPATCH_LEVEL, &old);
      work();
      KeLowerIrql(old);
    }
    lock.lock();
  }
}

void Bus1394::Run() {
  for (;;) {
    bool streaming;
    {
      std::lock_guard<std::mutex> lock(fLock);
      streaming = std::any_of(fResources.begin(), fResources.end(),
                              [](Resource* r) { return r->running && !r->lists.empty(); }) ||
                  NextReportLocked() >= 0;
    }
    {
      std::unique_lock<std::mutex> lock(fQueueLock);
      if ((fWork.empty() || fPaused) && !fStop) {
        fBusy = false;
        fIdle.notify_all();
        if (streaming && !fPaused && !platform::Clock::IsManual())
          fWake.wait_for(lock, std::chrono::milliseconds(1));
        else
          fWake.wait(lock);
      }
      if (fStop) break;
      if (fPaused) continue;
      fBusy = true;
    }
    WorkCycles();
    DrainWork();
  }
  std::lock_guard<std::mutex> lock(fQueueLock);
  fBusy = false;
  fIdle.notify_all();
}

void Bus1394::WorkCycles() {
  const int64_t target = platform::Clock::Now() / kTicksPerCycle;
  for (;;) {
    struct Call {
      PISOCH_CALLBACK callback;
      PVOID context1;
      PVOID context2;
    };
    std::vector<Call> calls;
    std::vector<std::shared_ptr<hardware::FireWireUnit>> reporting;
    int64_t reportCycle = 0;
    {
      std::lock_guard<std::mutex> lock(fLock);
      if (fCycle < 0) fCycle = target;
      while (fCycle < target && calls.empty() && reporting.empty()) {
        const bool any = std::any_of(fResources.begin(), fResources.end(),
                                     [](Resource* r) { return r->running && !r->lists.empty(); });
        const int64_t report = NextReportLocked();
        if (!any) {
          // Nothing streams: straight on to the next report, or to now.
          if (report < 0 || report > target) {
            fCycle = target;
            break;
          }
          if (report - 1 > fCycle) fCycle = report - 1;
        }
        ++fCycle;
        // The units' own reports of this cycle go before its packets.
        if (report >= 0 && report <= fCycle) {
          for (auto& [pdo, child] : fChildren) {
            const int64_t due = child.unit->NextReportCycle();
            if (due >= 0 && due <= fCycle) reporting.push_back(child.unit);
          }
          reportCycle = fCycle;
        }
        // One packet per running resource and cycle: the next descriptor
        // of its oldest attached list.
        for (Resource* r : fResources) {
          if (!r->running || r->lists.empty() || fCycle < r->startCycle) continue;
          Resource::List& list = r->lists.front();
          ISOCH_DESCRIPTOR& d = list.first[list.next];
          d.CycleTime = AsCycleTime(CycleTimeOf(fCycle, 0));
          d.status = STATUS_SUCCESS;
          // A listening descriptor waits for a packet: a silent channel
          // completes nothing.
          if (!CarryPacket(*r, d, list.packet)) continue;
          if (++list.packet < PacketsOf(d)) continue;
          list.packet = 0;
          if (d.Callback) calls.push_back({d.Callback, d.Context1, d.Context2});
          if (++list.next >= list.count) r->lists.pop_front();
        }
      }
      if (calls.empty() && reporting.empty()) return;
    }
    for (const auto& unit : reporting) unit->ReportAt(reportCycle);
    KIRQL old;
    KeRaiseIrql(DISPATCH_LEVEL, &old);
    for (const Call& c : calls) c.callback(c.context1, c.context2);
    KeLowerIrql(old);
    // What the callbacks queued (a detach, a new attach) is done before the
    // next cycle, as a controller would have done it in time.
    DrainWork();
  }
}

int64_t Bus1394::NextReportLocked() const {
  int64_t next = -1;
  for (const auto& [pdo, child] : fChildren) {
    const int64_t due = child.unit->NextReportCycle();
    if (due >= 0 && (next < 0 || due < next)) next = due;
  }
  return next;
}

ULONG Bus1394::PacketsOf(const ISOCH_DESCRIPTOR& d) {
  // A descriptor longer than its packet size holds one packet a cycle.
  if (d.nMaxBytesPerFrame == 0 || d.ulLength <= d.nMaxBytesPerFrame) return 1;
  return (d.ulLength + d.nMaxBytesPerFrame - 1) / d.nMaxBytesPerFrame;
}

bool Bus1394::CarryPacket(Resource& r, ISOCH_DESCRIPTOR& d, ULONG packet) {
  uint8_t* bytes = MdlBytes(d.Mdl);
  if (!bytes) return true;
  ULONG room = std::min<ULONG>(d.ulLength, MmGetMdlByteCount(d.Mdl));
  if (PacketsOf(d) > 1) {
    // The packet's own slot of the descriptor's bytes.
    const ULONG at = packet * d.nMaxBytesPerFrame;
    if (at >= room) return true;
    bytes += at;
    room = std::min<ULONG>(room - at, d.nMaxBytesPerFrame);
  }
  if ((r.flags & RESOURCE_USED_IN_LISTENING) && (r.flags & RESOURCE_STRIP_ADDITIONAL_QUADLETS)) {
    // Stripped: the payload alone lands in the slot.
    for (auto& [pdo, child] : fChildren) {
      if (!child.unit->IsStreaming() || child.unit->TalkChannel() != r.channel) continue;
      std::vector<uint8_t> payload;
      if (!child.unit->TalkPacket(fCycle, static_cast<uint8_t>(child.node), &payload)) continue;
      if (payload.size() > room) d.status = STATUS_DATA_OVERRUN;
      CopyBytes(bytes, payload.data(), std::min<size_t>(payload.size(), room));
      return true;
    }
    return false;
  }
  if (r.flags & RESOURCE_USED_IN_TALKING) {
    // Every unit listening on the channel hears the host's packet.
    for (auto& [pdo, child] : fChildren)
      if (child.unit->IsStreaming() && child.unit->ListenChannel() == r.channel)
        child.unit->HearPacket(fCycle, static_cast<uint8_t>(child.node), bytes, room);
    return true;
  }
  // Received: the controller's word (the cycle time the packet came in),
  // the isochronous header in host order (payload length in bits 16-31,
  // tag 1, channel, tcode 0xA), then the packet.
  for (auto& [pdo, child] : fChildren) {
    if (!child.unit->IsStreaming() || child.unit->TalkChannel() != r.channel) continue;
    std::vector<uint8_t> packet;
    if (!child.unit->TalkPacket(fCycle, static_cast<uint8_t>(child.node), &packet)) continue;
    if (packet.size() + 8 > room) {
      d.status = STATUS_DATA_OVERRUN;
      return true;
    }
    const ULONG words[2] = {CycleTimeOf(fCycle, 0),
                            (static_cast<ULONG>(packet.size()) << 16) | (1u << 14) | (r.channel << 8) | (0xAu << 4)};
    std::memcpy(bytes, words, 8);
    CopyBytes(bytes + 8, packet.data(), packet.size());
    return true;
  }
  return false;
}

void Bus1394::Settle() {
  const int64_t target = platform::Clock::Now() / kTicksPerCycle;
  // The catch-up runs as work of its own: the thread may be past its cycle
  // step for the work it is doing now.
  Post([this] { WorkCycles(); });
  std::unique_lock<std::mutex> lock(fQueueLock);
  fIdle.wait(lock, [this, target] { return fStop || (!fBusy && fWork.empty() && fCycle >= target); });
}

ULONG Bus1394::CycleTimeNow() {
  const int64_t now = platform::Clock::Now();
  return CycleTimeOf(now / kTicksPerCycle, now % kTicksPerCycle);
}

// ---- bus resets and the host's address space ----

void Bus1394::Reset() {
  std::vector<Registration> routines;
  std::vector<std::shared_ptr<hardware::FireWireUnit>> units;
  {
    std::lock_guard<std::mutex> lock(fLock);
    ++fGeneration;
    routines = fRegistrations;
    for (auto& [pdo, child] : fChildren) units.push_back(child.unit);
  }
  for (auto& unit : units) unit->OnBusReset();
  for (const Registration& r : routines) Post([r] { r.routine(r.context); });
}

ULONG Bus1394::Generation() const {
  std::lock_guard<std::mutex> lock(fLock);
  return fGeneration;
}

bool Bus1394::HostWrite(PDEVICE_OBJECT pdo, uint16_t node, uint64_t offset, const uint8_t* bytes, uint32_t length) {
  // The range is looked up and its notification queued under one hold of
  // the bus lock: a free of the range (or the child's removal) queues its
  // completion after it, so the owner never frees its FIFO under a
  // notification still to come.
  std::lock_guard<std::mutex> lock(fLock);
  if (node != static_cast<uint16_t>(kLocalBus << 6)) return false;
  auto it = std::find_if(fRanges.begin(), fRanges.end(), [&](Range* r) {
    return r->pdo == pdo && offset >= r->start && offset + length <= r->start + r->length;
  });
  if (it == fRanges.end() || !((*it)->access & ACCESS_FLAGS_TYPE_WRITE)) return false;
  const Range range = **it;
  // The data lands in the next buffer of the owner's FIFO; without one the
  // write is lost, as a controller without a free buffer loses it.
  if (!range.fifo || !range.fifoLock) return false;
  PSLIST_ENTRY entry = ExInterlockedPopEntrySList(range.fifo, range.fifoLock);
  if (!entry) return false;
  auto* fifo = reinterpret_cast<PADDRESS_FIFO>(entry);
  uint8_t* target = MdlBytes(fifo->FifoMdl);
  // A write longer than the buffer is dropped whole (a cut one would reach
  // the owner as if it were all); the buffer stays in the FIFO.
  if (!target || length > MmGetMdlByteCount(fifo->FifoMdl)) {
    ExInterlockedPushEntrySList(range.fifo, &fifo->FifoList, range.fifoLock);
    return false;
  }
  const ULONG n = length;
  CopyBytes(target, bytes, n);
  const ULONG at = static_cast<ULONG>(offset - range.start);
  Post([range, fifo, n, at] {
    if (!(range.notify & NOTIFY_FLAGS_AFTER_WRITE) || !range.callback) {
      ExInterlockedPushEntrySList(range.fifo, &fifo->FifoList, range.fifoLock);
      return;
    }
    NOTIFICATION_INFO info{};
    info.Mdl = fifo->FifoMdl;
    info.ulOffset = at;
    info.nLength = n;
    info.fulNotificationOptions = NOTIFY_FLAGS_AFTER_WRITE;
    info.Context = range.context;
    info.Fifo = fifo;
    range.callback(&info);
  });
  return true;
}

// ---- asynchronous requests ----

NTSTATUS Bus1394::AsyncRead(PDEVICE_OBJECT pdo, IRB_REQ_ASYNC_READ& r, PIRP irp) {
  std::shared_ptr<hardware::FireWireUnit> unit;
  {
    std::lock_guard<std::mutex> lock(fLock);
    if (r.ulGeneration != fGeneration) return Pend(irp, STATUS_INVALID_GENERATION);
    unit = fChildren.count(pdo) ? fChildren[pdo].unit : nullptr;
  }
  uint8_t* bytes = MdlBytes(r.Mdl);
  if (!unit || !bytes || r.nNumberOfBytesToRead == 0 || r.nNumberOfBytesToRead > MmGetMdlByteCount(r.Mdl) ||
      (r.nNumberOfBytesToRead & 3))
    return Pend(irp, STATUS_INVALID_PARAMETER);
  const uint64_t address = (static_cast<uint64_t>(r.DestinationAddress.IA_Destination_Offset.Off_High) << 32) |
                           r.DestinationAddress.IA_Destination_Offset.Off_Low;
  IoMarkIrpPending(irp);
  auto complete = [this, irp] {
    Post([irp] {
      irp->IoStatus.Status = STATUS_SUCCESS;
      IoCompleteRequest(irp, IO_NO_INCREMENT);
    });
  };
  switch (unit->Read(address, bytes, r.nNumberOfBytesToRead, complete)) {
    case hardware::FireWireUnit::Answer::kNow:
      complete();
      break;
    case hardware::FireWireUnit::Answer::kIgnored:
      Post([irp] {
        irp->IoStatus.Status = STATUS_IO_TIMEOUT;
        IoCompleteRequest(irp, IO_NO_INCREMENT);
      });
      break;
    case hardware::FireWireUnit::Answer::kHeld:
      break;
    case hardware::FireWireUnit::Answer::kBusReset:
      Reset();
      Post([irp] {
        irp->IoStatus.Status = STATUS_INVALID_GENERATION;
        IoCompleteRequest(irp, IO_NO_INCREMENT);
      });
      break;
  }
  return STATUS_PENDING;
}

NTSTATUS Bus1394::AsyncWrite(PDEVICE_OBJECT pdo, IRB_REQ_ASYNC_WRITE& r, PIRP irp) {
  std::shared_ptr<hardware::FireWireUnit> unit;
  {
    std::lock_guard<std::mutex> lock(fLock);
    if (r.ulGeneration != fGeneration) return Pend(irp, STATUS_INVALID_GENERATION);
    unit = fChildren.count(pdo) ? fChildren[pdo].unit : nullptr;
  }
  const uint8_t* bytes = MdlBytes(r.Mdl);
  if (!unit || !bytes || r.nNumberOfBytesToWrite == 0 || r.nNumberOfBytesToWrite > MmGetMdlByteCount(r.Mdl) ||
      (r.nNumberOfBytesToWrite & 3))
    return Pend(irp, STATUS_INVALID_PARAMETER);
  const uint64_t address = (static_cast<uint64_t>(r.DestinationAddress.IA_Destination_Offset.Off_High) << 32) |
                           r.DestinationAddress.IA_Destination_Offset.Off_Low;
  IoMarkIrpPending(irp);
  auto complete = [this, irp] {
    Post([irp] {
      irp->IoStatus.Status = STATUS_SUCCESS;
      IoCompleteRequest(irp, IO_NO_INCREMENT);
    });
  };
  switch (unit->Write(address, bytes, r.nNumberOfBytesToWrite, complete)) {
    case hardware::FireWireUnit::Answer::kNow:
      complete();
      break;
    case hardware::FireWireUnit::Answer::kIgnored:
      Post([irp] {
        irp->IoStatus.Status = STATUS_IO_TIMEOUT;
        IoCompleteRequest(irp, IO_NO_INCREMENT);
      });
      break;
    case hardware::FireWireUnit::Answer::kHeld:
      break;
    case hardware::FireWireUnit::Answer::kBusReset:
      Reset();
      Post([irp] {
        irp->IoStatus.Status = STATUS_INVALID_GENERATION;
        IoCompleteRequest(irp, IO_NO_INCREMENT);
      });
      break;
  }
  return STATUS_PENDING;
}

NTSTATUS Bus1394::AsyncStream(IRB_REQ_ASYNC_STREAM& r, PIRP irp) {
  const uint8_t* bytes = MdlBytes(r.Mdl);
  if (!bytes || r.nNumberOfBytesToStream == 0 || r.nNumberOfBytesToStream > ASYNC_STREAM_MAX_BYTES ||
      r.nNumberOfBytesToStream > MmGetMdlByteCount(r.Mdl) || r.nChannel >= ISOCH_MAX_CHANNELS)
    return Pend(irp, STATUS_INVALID_PARAMETER);
  std::vector<std::shared_ptr<hardware::FireWireUnit>> units;
  {
    std::lock_guard<std::mutex> lock(fLock);
    for (auto& [pdo, child] : fChildren) units.push_back(child.unit);
  }
  // A stream packet is broadcast: every unit on the bus sees it, and those
  // listening on the channel take it. The data is copied now, as the
  // controller reads the buffer when it sends.
  std::vector<uint8_t> copy(bytes, bytes + r.nNumberOfBytesToStream);
  const ULONG channel = r.nChannel;
  return Pend(irp, STATUS_SUCCESS, [units = std::move(units), copy = std::move(copy), channel] {
    for (const auto& unit : units) unit->HearAsyncStream(channel, copy.data(), static_cast<uint32_t>(copy.size()));
  });
}

// ---- the dispatch ----

NTSTATUS Bus1394::Serve(PDEVICE_OBJECT pdo, PIRB irb, PIRP irp) {
  switch (irb->FunctionNumber) {
    case REQUEST_ASYNC_READ:
      return AsyncRead(pdo, irb->u.AsyncRead, irp);
    case REQUEST_ASYNC_WRITE:
      return AsyncWrite(pdo, irb->u.AsyncWrite, irp);
    case REQUEST_ASYNC_STREAM:
      return AsyncStream(irb->u.AsyncStream, irp);

    case REQUEST_ISOCH_ALLOCATE_BANDWIDTH: {
      auto& r = irb->u.IsochAllocateBandwidth;
      std::lock_guard<std::mutex> lock(fLock);
      r.BytesPerFrameAvailable = fBandwidthBudget - fBandwidthUsed;
      if (r.nMaxBytesPerFrameRequested == 0 || r.nMaxBytesPerFrameRequested > fBandwidthBudget - fBandwidthUsed)
        return Pend(irp, STATUS_INSUFFICIENT_RESOURCES);
      fBandwidthUsed += r.nMaxBytesPerFrameRequested;
      auto* handle = new char;
      fBandwidth[handle] = r.nMaxBytesPerFrameRequested;
      r.hBandwidth = handle;
      r.BytesPerFrameAvailable = fBandwidthBudget - fBandwidthUsed;
      r.SpeedSelected = std::min<ULONG>(r.fulSpeed ? r.fulSpeed : fSpeed, fSpeed);
      return Pend(irp, STATUS_SUCCESS);
    }
    case REQUEST_ISOCH_FREE_BANDWIDTH: {
      std::lock_guard<std::mutex> lock(fLock);
      auto it = fBandwidth.find(irb->u.IsochFreeBandwidth.hBandwidth);
      if (it == fBandwidth.end()) return Pend(irp, STATUS_INVALID_PARAMETER);
      fBandwidthUsed -= it->second;
      delete static_cast<char*>(it->first);
      fBandwidth.erase(it);
      return Pend(irp, STATUS_SUCCESS);
    }
    case REQUEST_ISOCH_ALLOCATE_CHANNEL: {
      auto& r = irb->u.IsochAllocateChannel;
      std::lock_guard<std::mutex> lock(fLock);
      ULONG channel = ISOCH_MAX_CHANNELS;
      if (r.nRequestedChannel == ISOCH_ANY_CHANNEL) {
        for (ULONG c = 0; c < ISOCH_MAX_CHANNELS; ++c)
          if (!(fChannels & (1ull << c))) {
            channel = c;
            break;
          }
      } else if (r.nRequestedChannel < ISOCH_MAX_CHANNELS && !(fChannels & (1ull << r.nRequestedChannel))) {
        channel = r.nRequestedChannel;
      }
      r.ChannelsAvailable.QuadPart = static_cast<LONGLONG>(~fChannels);
      if (channel == ISOCH_MAX_CHANNELS) return Pend(irp, STATUS_INSUFFICIENT_RESOURCES);
      fChannels |= 1ull << channel;
      r.Channel = channel;
      r.ChannelsAvailable.QuadPart = static_cast<LONGLONG>(~fChannels);
      return Pend(irp, STATUS_SUCCESS);
    }
    case REQUEST_ISOCH_FREE_CHANNEL: {
      const ULONG c = irb->u.IsochFreeChannel.nChannel;
      std::lock_guard<std::mutex> lock(fLock);
      if (c >= ISOCH_MAX_CHANNELS || !(fChannels & (1ull << c))) return Pend(irp, STATUS_INVALID_PARAMETER);
      fChannels &= ~(1ull << c);
      return Pend(irp, STATUS_SUCCESS);
    }
    case REQUEST_ISOCH_ALLOCATE_RESOURCES: {
      auto& r = irb->u.IsochAllocateResources;
      const ULONG direction = r.fulFlags & (RESOURCE_USED_IN_LISTENING | RESOURCE_USED_IN_TALKING);
      if ((direction != RESOURCE_USED_IN_LISTENING && direction != RESOURCE_USED_IN_TALKING) ||
          r.nChannel >= ISOCH_MAX_CHANNELS || r.nMaxBytesPerFrame == 0 || r.nNumberOfBuffers == 0)
        return Pend(irp, STATUS_INVALID_PARAMETER);
      std::lock_guard<std::mutex> lock(fLock);
      auto* resource = new Resource;
      resource->pdo = pdo;
      resource->speed = r.fulSpeed;
      resource->flags = r.fulFlags;
      resource->channel = r.nChannel;
      resource->maxBytesPerFrame = r.nMaxBytesPerFrame;
      fResources.push_back(resource);
      r.hResource = resource;
      return Pend(irp, STATUS_SUCCESS);
    }
    case REQUEST_ISOCH_FREE_RESOURCES: {
      std::lock_guard<std::mutex> lock(fLock);
      auto it = std::find(fResources.begin(), fResources.end(), irb->u.IsochFreeResources.hResource);
      if (it == fResources.end()) return Pend(irp, STATUS_INVALID_PARAMETER);
      delete *it;
      fResources.erase(it);
      return Pend(irp, STATUS_SUCCESS);
    }
    case REQUEST_ISOCH_ATTACH_BUFFERS: {
      auto& r = irb->u.IsochAttachBuffers;
      std::lock_guard<std::mutex> lock(fLock);
      auto it = std::find(fResources.begin(), fResources.end(), r.hResource);
      if (it == fResources.end() || !r.pIsochDescriptor || r.nNumberOfDescriptors == 0)
        return Pend(irp, STATUS_INVALID_PARAMETER);
      for (ULONG i = 0; i < r.nNumberOfDescriptors; ++i) {
        const ISOCH_DESCRIPTOR& d = r.pIsochDescriptor[i];
        const ULONG packet = PacketsOf(d) > 1 ? d.nMaxBytesPerFrame : d.ulLength;
        if (packet > (*it)->maxBytesPerFrame && ((*it)->flags & RESOURCE_USED_IN_TALKING))
          return Pend(irp, STATUS_INVALID_PARAMETER);
      }
      (*it)->lists.push_back({r.pIsochDescriptor, r.nNumberOfDescriptors, 0});
      return Pend(irp, STATUS_SUCCESS);
    }
    case REQUEST_ISOCH_DETACH_BUFFERS: {
      auto& r = irb->u.IsochDetachBuffers;
      std::lock_guard<std::mutex> lock(fLock);
      auto it = std::find(fResources.begin(), fResources.end(), r.hResource);
      if (it == fResources.end()) return Pend(irp, STATUS_INVALID_PARAMETER);
      auto& lists = (*it)->lists;
      lists.erase(std::remove_if(lists.begin(), lists.end(),
                                 [&](const Resource::List& l) { return l.first == r.pIsochDescriptor; }),
                  lists.end());
      return Pend(irp, STATUS_SUCCESS);
    }
    case REQUEST_ISOCH_LISTEN:
    case REQUEST_ISOCH_TALK:
    case REQUEST_ISOCH_STOP: {
      const HANDLE handle = irb->FunctionNumber == REQUEST_ISOCH_LISTEN ? irb->u.IsochListen.hResource
                            : irb->FunctionNumber == REQUEST_ISOCH_TALK ? irb->u.IsochTalk.hResource
                                                                        : irb->u.IsochStop.hResource;
      std::lock_guard<std::mutex> lock(fLock);
      auto it = std::find(fResources.begin(), fResources.end(), handle);
      if (it == fResources.end()) return Pend(irp, STATUS_INVALID_PARAMETER);
      const ULONG wanted = irb->FunctionNumber == REQUEST_ISOCH_LISTEN ? RESOURCE_USED_IN_LISTENING
                           : irb->FunctionNumber == REQUEST_ISOCH_TALK ? RESOURCE_USED_IN_TALKING
                                                                       : 0;
      if (wanted && !((*it)->flags & wanted)) return Pend(irp, STATUS_INVALID_PARAMETER);
      (*it)->running = wanted != 0;
      if (fCycle < 0) fCycle = platform::Clock::Now() / kTicksPerCycle;
      (*it)->startCycle = -1;
      if (irb->FunctionNumber == REQUEST_ISOCH_TALK && (irb->u.IsochTalk.fulFlags & ISOCH_TALK_START_ON_CYCLE)) {
        // The first cycle from now whose seconds (modulo 8) and count are
        // the start time's.
        constexpr int64_t kRange = 8 * 8000;
        const CYCLE_TIME& t = irb->u.IsochTalk.StartTime;
        const int64_t now = platform::Clock::Now() / kTicksPerCycle;
        const int64_t target = (t.CL_SecondCount & 7) * 8000 + std::min<int64_t>(t.CL_CycleCount, 7999);
        (*it)->startCycle = now + ((target - now % kRange) % kRange + kRange) % kRange;
      }
      return Pend(irp, STATUS_SUCCESS);
    }
    case REQUEST_ISOCH_QUERY_CYCLE_TIME:
      // A register read of the host controller: answered at once, in the
      // caller's context, so the time is the time of the call.
      irb->u.IsochQueryCycleTime.CycleTime = AsCycleTime(CycleTimeNow());
      irp->IoStatus.Status = STATUS_SUCCESS;
      IoCompleteRequest(irp, IO_NO_INCREMENT);
      return STATUS_SUCCESS;

    case REQUEST_ALLOCATE_ADDRESS_RANGE: {
      auto& r = irb->u.AllocateAddressRange;
      uint64_t start = (static_cast<uint64_t>(r.Required1394Offset.Off_High) << 32) | r.Required1394Offset.Off_Low;
      if (r.nLength == 0 || !r.p1394AddressRange ||
          ((r.fulNotificationOptions & NOTIFY_FLAGS_AFTER_WRITE) && (!r.FifoSListHead || !r.FifoSpinLock)))
        return Pend(irp, STATUS_INVALID_PARAMETER);
      std::lock_guard<std::mutex> lock(fLock);
      if (start == 0) {
        // No offset asked for: the bus picks a free one, page-aligned, in
        // the upper half of the host's address space.
        constexpr uint64_t kPickedBase = 0x800000000000ull, kStep = 0x1000;
        const uint64_t span = (r.nLength + kStep - 1) / kStep * kStep;
        start = kPickedBase;
        while (std::any_of(fRanges.begin(), fRanges.end(),
                           [&](Range* x) { return start < x->start + x->length && x->start < start + span; }))
          start += kStep;
      }
      const bool taken = std::any_of(fRanges.begin(), fRanges.end(), [&](Range* x) {
        return x->pdo == pdo && start < x->start + x->length && x->start < start + r.nLength;
      });
      if (taken) return Pend(irp, STATUS_INSUFFICIENT_RESOURCES);
      auto* range = new Range{pdo,      start,     r.nLength,       r.fulAccessType, r.fulNotificationOptions,
                              r.Callback, r.Context, r.FifoSListHead, r.FifoSpinLock};
      fRanges.push_back(range);
      r.p1394AddressRange[0].AR_Off_High = static_cast<USHORT>(start >> 32);
      r.p1394AddressRange[0].AR_Off_Low = static_cast<ULONG>(start);
      r.p1394AddressRange[0].AR_Length = static_cast<USHORT>(r.nLength);
      r.AddressesReturned = 1;
      r.hAddressRange = range;
      return Pend(irp, STATUS_SUCCESS);
    }
    case REQUEST_FREE_ADDRESS_RANGE: {
      auto& r = irb->u.FreeAddressRange;
      if (!r.pAddressRange) return Pend(irp, STATUS_INVALID_PARAMETER);
      std::lock_guard<std::mutex> lock(fLock);
      auto it = std::find(fRanges.begin(), fRanges.end(), *r.pAddressRange);
      if (it == fRanges.end()) return Pend(irp, STATUS_INVALID_PARAMETER);
      delete *it;
      fRanges.erase(it);
      return Pend(irp, STATUS_SUCCESS);
    }
    case REQUEST_GET_LOCAL_HOST_INFO: {
      auto& r = irb->u.GetLocalHostInformation;
      if (!r.Information) return Pend(irp, STATUS_INVALID_PARAMETER);
      if (r.nLevel == GET_HOST_CAPABILITIES) {
        auto* info = static_cast<GET_LOCAL_HOST_INFO2*>(r.Information);
        std::lock_guard<std::mutex> lock(fLock);
        info->HostCapabilities = fHostCapabilities;
        info->MaxAsyncReadRequest = 2048;
        info->MaxAsyncWriteRequest = 2048;
        return Pend(irp, STATUS_SUCCESS);
      }
      if (r.nLevel == GET_HOST_DMA_CAPABILITIES) {
        auto* info = static_cast<GET_LOCAL_HOST_INFO8*>(r.Information);
        info->MaxDmaBufferSize = 0x10000;
        info->MaxOutstandingDmaRequests = 64;
        return Pend(irp, STATUS_SUCCESS);
      }
      return Pend(irp, STATUS_INVALID_PARAMETER);
    }
    case REQUEST_GET_ADDR_FROM_DEVICE_OBJECT: {
      auto& r = irb->u.Get1394AddressFromDeviceObject;
      std::lock_guard<std::mutex> lock(fLock);
      r.NodeAddress.NA_Bus_Number = kLocalBus;
      r.NodeAddress.NA_Node_Number = (r.fulFlags & USE_LOCAL_NODE) ? 0 : (fChildren.count(pdo) ? fChildren[pdo].node : 63);
      return Pend(irp, STATUS_SUCCESS);
    }
    case REQUEST_GET_SPEED_BETWEEN_DEVICES: {
      std::lock_guard<std::mutex> lock(fLock);
      // The slower of the bus and the device's own link.
      ULONG speed = fSpeed;
      if (fChildren.count(pdo) && fChildren[pdo].unit && fChildren[pdo].unit->LinkSpeed())
        speed = std::min<ULONG>(speed, fChildren[pdo].unit->LinkSpeed());
      irb->u.GetMaxSpeedBetweenDevices.fulSpeed = speed;
      return Pend(irp, STATUS_SUCCESS);
    }
    case REQUEST_GET_GENERATION_COUNT: {
      std::lock_guard<std::mutex> lock(fLock);
      irb->u.GetGenerationCount.GenerationCount = fGeneration;
      return Pend(irp, STATUS_SUCCESS);
    }
    case REQUEST_BUS_RESET_NOTIFICATION: {
      auto& r = irb->u.BusResetNotification;
      std::lock_guard<std::mutex> lock(fLock);
      if (r.fulFlags == REGISTER_NOTIFICATION_ROUTINE) {
        if (!r.ResetRoutine) return Pend(irp, STATUS_INVALID_PARAMETER);
        fRegistrations.push_back({pdo, r.ResetRoutine, r.ResetContext});
        return Pend(irp, STATUS_SUCCESS);
      }
      if (r.fulFlags == DEREGISTER_NOTIFICATION_ROUTINE) {
        auto it = std::find_if(fRegistrations.begin(), fRegistrations.end(),
                               [&](const Registration& x) { return x.pdo == pdo; });
        if (it == fRegistrations.end()) return Pend(irp, STATUS_INVALID_PARAMETER);
        fRegistrations.erase(it);
        return Pend(irp, STATUS_SUCCESS);
      }
      return Pend(irp, STATUS_INVALID_PARAMETER);
    }
    default:
      irp->IoStatus.Status = STATUS_NOT_IMPLEMENTED;
      IoCompleteRequest(irp, IO_NO_INCREMENT);
      return STATUS_NOT_IMPLEMENTED;
  }
}

void Bus1394::SetBandwidthBudget(ULONG bytesPerFrame) {
  std::lock_guard<std::mutex> lock(fLock);
  fBandwidthBudget = bytesPerFrame;
}

ULONG Bus1394::BandwidthAvailable() const {
  std::lock_guard<std::mutex> lock(fLock);
  return fBandwidthBudget > fBandwidthUsed ? fBandwidthBudget - fBandwidthUsed : 0;
}

ULONGLONG Bus1394::ChannelsInUse() const {
  std::lock_guard<std::mutex> lock(fLock);
  return fChannels;
}

void Bus1394::SetHostCapabilities(ULONG capabilities) {
  std::lock_guard<std::mutex> lock(fLock);
  fHostCapabilities = capabilities;
}

void Bus1394::SetSpeed(ULONG speedFlags) {
  std::lock_guard<std::mutex> lock(fLock);
  fSpeed = speedFlags;
}

size_t Bus1394::AddressRanges() const {
  std::lock_guard<std::mutex> lock(fLock);
  return fRanges.size();
}

size_t Bus1394::AttachedLists() const {
  std::lock_guard<std::mutex> lock(fLock);
  size_t n = 0;
  for (const Resource* r : fResources) n += r->lists.size();
  return n;
}

void Bus1394::Pause(bool paused) {
  {
    std::lock_guard<std::mutex> lock(fQueueLock);
    fPaused = paused;
  }
  fWake.notify_all();
}

size_t Bus1394::Resources() const {
  std::lock_guard<std::mutex> lock(fLock);
  return fResources.size();
}

}  // namespace platform::bus
