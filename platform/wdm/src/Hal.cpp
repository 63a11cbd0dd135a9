// Device registers and device interrupts of the simulated machine (see
// hal.h). Register mappings are PROT_NONE reservations, so that only the
// register calls reach them; the calls find the mapping, then the device
// range behind its physical address, and call the device while holding the
// space's shared lock (a range is removed only when no access is in it).
#include "platform/wdm/hal.h"

#include <sys/mman.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <shared_mutex>
#include <thread>
#include <vector>

#include "platform/wdm/io.h"
#include "platform/wdm/ke.h"

struct KINTERRUPT {
  PKSERVICE_ROUTINE routine = nullptr;
  PVOID context = nullptr;
  ULONG vector = 0;
  KIRQL irql = 0;
  KIRQL synchronizeIrql = 0;
  KINTERRUPT_MODE mode = LevelSensitive;
  bool shared = false;
  PDRIVER_OBJECT driver = nullptr;
  // Held while the service routine or a synchronized routine runs.
  std::recursive_mutex lock;
};

namespace platform::wdm {

namespace {

// ---- I/O space ----

struct Range {
  bool port;
  ULONGLONG base;
  ULONG length;
  IoSpaceDevice* device;
};

struct Mapping {
  ULONGLONG physical;
  SIZE_T length;
};

struct Space {
  std::shared_mutex lock;
  std::vector<Range> ranges;
  std::map<uintptr_t, Mapping> mappings;  // by virtual start
};

Space& TheSpace() {
  static Space* space = new Space;  // used until the process ends
  return *space;
}

bool AddRange(bool port, ULONGLONG base, ULONG length, IoSpaceDevice* device) {
  if (!device || length == 0) return false;
  Space& s = TheSpace();
  std::unique_lock lock(s.lock);
  for (const Range& r : s.ranges)
    if (r.port == port && base < r.base + r.length && r.base < base + length) return false;
  s.ranges.push_back({port, base, length, device});
  return true;
}

// Calls `access` with the device and offset of the address; all ones when
// nothing answers there.
template <typename F>
ULONG Access(bool port, ULONGLONG address, F&& access) {
  Space& s = TheSpace();
  std::shared_lock lock(s.lock);
  for (const Range& r : s.ranges)
    if (r.port == port && address >= r.base && address < r.base + r.length)
      return access(*r.device, static_cast<ULONG>(address - r.base));
  return 0xFFFFFFFFu;
}

ULONGLONG PhysicalOf(volatile const void* reg) {
  Space& s = TheSpace();
  const auto address = reinterpret_cast<uintptr_t>(reg);
  std::shared_lock lock(s.lock);
  auto it = s.mappings.upper_bound(address);
  if (it == s.mappings.begin()) return ~0ull;
  --it;
  if (address >= it->first + it->second.length) return ~0ull;
  return it->second.physical + (address - it->first);
}

ULONG ReadSpace(bool port, ULONGLONG address, ULONG width) {
  if (address == ~0ull) {
    KernelBugCheck("register read outside every I/O space mapping");
    return 0xFFFFFFFFu;
  }
  const ULONG value = Access(port, address, [&](IoSpaceDevice& d, ULONG offset) { return d.ReadIo(offset, width); });
  return width == 4 ? value : value & ((1u << (8 * width)) - 1);
}

void WriteSpace(bool port, ULONGLONG address, ULONG width, ULONG value) {
  if (address == ~0ull) {
    KernelBugCheck("register write outside every I/O space mapping");
    return;
  }
  Access(port, address, [&](IoSpaceDevice& d, ULONG offset) {
    d.WriteIo(offset, width, value);
    return 0u;
  });
}

// ---- interrupts ----

class InterruptService {
 public:
  static InterruptService& Get() {
    static InterruptService* service = new InterruptService;  // lives for the whole process
    return *service;
  }

  void Connect(PKINTERRUPT interrupt) {
    std::unique_lock lock(fConnections);
    fObjects.push_back(interrupt);
  }

  void Disconnect(PKINTERRUPT interrupt) {
    // Waits for a service routine of this object that runs right now.
    std::unique_lock lock(fConnections);
    std::erase(fObjects, interrupt);
  }

  bool SharedConflict(ULONG vector, bool shared) {
    std::shared_lock lock(fConnections);
    for (PKINTERRUPT i : fObjects)
      if (i->vector == vector && (!shared || !i->shared)) return true;
    return false;
  }

  size_t Connected() {
    std::shared_lock lock(fConnections);
    return fObjects.size();
  }

  void Raise(ULONG vector) {
    {
      std::lock_guard<std::mutex> lock(fQueueLock);
      fRaised.push_back(vector);
      if (!fThread.joinable()) fThread = std::thread([this] { Run(); });
    }
    fWake.notify_all();
  }

  bool Settle(int realMs) {
    std::unique_lock<std::mutex> lock(fQueueLock);
    return fIdle.wait_for(lock, std::chrono::milliseconds(realMs), [&] { return fRaised.empty() && !fBusy; });
  }

  std::atomic<size_t> unclaimed{0};

 private:
  void Run() {
    for (;;) {
      ULONG vector;
      {
        std::unique_lock<std::mutex> lock(fQueueLock);
        fBusy = false;
        fIdle.notify_all();
        fWake.wait(lock, [&] { return !fRaised.empty(); });
        vector = fRaised.front();
        fRaised.pop_front();
        fBusy = true;
      }
      Service(vector);
    }
  }

  void Service(ULONG vector) {
    std::shared_lock lock(fConnections);
    bool claimed = false;
    for (PKINTERRUPT i : fObjects) {
      if (i->vector != vector) continue;
      DriverScope scope(i->driver);
      std::lock_guard<std::recursive_mutex> hold(i->lock);
      SetThreadIrql(i->synchronizeIrql);
      const BOOLEAN mine = i->routine(i, i->context);
      SetThreadIrql(PASSIVE_LEVEL);
      if (mine) {
        claimed = true;
        break;
      }
    }
    if (!claimed) ++unclaimed;
  }

  std::shared_mutex fConnections;
  std::vector<PKINTERRUPT> fObjects;
  std::mutex fQueueLock;
  std::condition_variable fWake;
  std::condition_variable fIdle;
  std::deque<ULONG> fRaised;
  bool fBusy = false;
  std::thread fThread;
};

}  // namespace

bool IoSpace::AddPortRange(ULONGLONG base, ULONG length, IoSpaceDevice* device) {
  return AddRange(true, base, length, device);
}
bool IoSpace::AddMemoryRange(ULONGLONG base, ULONG length, IoSpaceDevice* device) {
  return AddRange(false, base, length, device);
}
void IoSpace::RemoveRange(IoSpaceDevice* device) {
  Space& s = TheSpace();
  std::unique_lock lock(s.lock);
  std::erase_if(s.ranges, [&](const Range& r) { return r.device == device; });
}
size_t IoSpace::MappingsOutstanding() {
  Space& s = TheSpace();
  std::shared_lock lock(s.lock);
  return s.mappings.size();
}

void RaiseInterrupt(ULONG vector) { InterruptService::Get().Raise(vector); }
bool SettleInterrupts(int realMs) { return InterruptService::Get().Settle(realMs); }
size_t ConnectedInterrupts() { return InterruptService::Get().Connected(); }
size_t UnclaimedInterrupts() { return InterruptService::Get().unclaimed.load(); }

}  // namespace platform::wdm

using namespace platform::wdm;

PVOID MmMapIoSpace(PHYSICAL_ADDRESS physicalAddress, SIZE_T numberOfBytes, MEMORY_CACHING_TYPE) {
  if (!CheckIrql("MmMapIoSpace", DISPATCH_LEVEL) || numberOfBytes == 0) return nullptr;
  void* base = mmap(nullptr, numberOfBytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (base == MAP_FAILED) return nullptr;
  Space& s = TheSpace();
  std::unique_lock lock(s.lock);
  s.mappings[reinterpret_cast<uintptr_t>(base)] = {static_cast<ULONGLONG>(physicalAddress.QuadPart), numberOfBytes};
  return base;
}

VOID MmUnmapIoSpace(PVOID baseAddress, SIZE_T numberOfBytes) {
  Space& s = TheSpace();
  {
    std::unique_lock lock(s.lock);
    auto it = s.mappings.find(reinterpret_cast<uintptr_t>(baseAddress));
    if (it == s.mappings.end() || it->second.length != numberOfBytes) {
      lock.unlock();
      KernelBugCheck("MmUnmapIoSpace of an address MmMapIoSpace did not map", BAD_POOL_CALLER);
      return;
    }
    s.mappings.erase(it);
  }
  munmap(baseAddress, numberOfBytes);
}

UCHAR READ_PORT_UCHAR(PUCHAR port) { return static_cast<UCHAR>(ReadSpace(true, reinterpret_cast<uintptr_t>(port), 1)); }
USHORT READ_PORT_USHORT(PUSHORT port) {
  return static_cast<USHORT>(ReadSpace(true, reinterpret_cast<uintptr_t>(port), 2));
}
ULONG READ_PORT_ULONG(PULONG port) { return ReadSpace(true, reinterpret_cast<uintptr_t>(port), 4); }
VOID WRITE_PORT_UCHAR(PUCHAR port, UCHAR value) { WriteSpace(true, reinterpret_cast<uintptr_t>(port), 1, value); }
VOID WRITE_PORT_USHORT(PUSHORT port, USHORT value) { WriteSpace(true, reinterpret_cast<uintptr_t>(port), 2, value); }
VOID WRITE_PORT_ULONG(PULONG port, ULONG value) { WriteSpace(true, reinterpret_cast<uintptr_t>(port), 4, value); }

UCHAR READ_REGISTER_UCHAR(volatile UCHAR* reg) { return static_cast<UCHAR>(ReadSpace(false, PhysicalOf(reg), 1)); }
USHORT READ_REGISTER_USHORT(volatile USHORT* reg) {
  return static_cast<USHORT>(ReadSpace(false, PhysicalOf(reg), 2));
}
ULONG READ_REGISTER_ULONG(volatile ULONG* reg) { return ReadSpace(false, PhysicalOf(reg), 4); }
VOID WRITE_REGISTER_UCHAR(volatile UCHAR* reg, UCHAR value) { WriteSpace(false, PhysicalOf(reg), 1, value); }
VOID WRITE_REGISTER_USHORT(volatile USHORT* reg, USHORT value) { WriteSpace(false, PhysicalOf(reg), 2, value); }
VOID WRITE_REGISTER_ULONG(volatile ULONG* reg, ULONG value) { WriteSpace(false, PhysicalOf(reg), 4, value); }
VOID READ_REGISTER_BUFFER_ULONG(volatile ULONG* reg, PULONG buffer, ULONG count) {
  for (ULONG i = 0; i < count; ++i) buffer[i] = READ_REGISTER_ULONG(reg + i);
}
VOID WRITE_REGISTER_BUFFER_ULONG(volatile ULONG* reg, PULONG buffer, ULONG count) {
  for (ULONG i = 0; i < count; ++i) WRITE_REGISTER_ULONG(reg + i, buffer[i]);
}

VOID KeMemoryBarrier() { std::atomic_thread_fence(std::memory_order_seq_cst); }

NTSTATUS IoConnectInterrupt(PKINTERRUPT* interruptObject, PKSERVICE_ROUTINE serviceRoutine, PVOID serviceContext,
                            PKSPIN_LOCK, ULONG vector, KIRQL irql, KIRQL synchronizeIrql,
                            KINTERRUPT_MODE interruptMode, BOOLEAN shareVector, KAFFINITY, BOOLEAN) {
  if (!CheckIrql("IoConnectInterrupt", PASSIVE_LEVEL)) return STATUS_UNSUCCESSFUL;
  if (!interruptObject || !serviceRoutine || irql <= DISPATCH_LEVEL || synchronizeIrql < irql)
    return STATUS_INVALID_PARAMETER;
  auto& service = InterruptService::Get();
  if (service.SharedConflict(vector, shareVector)) return STATUS_INVALID_PARAMETER;
  auto* interrupt = new (std::nothrow) KINTERRUPT;
  if (!interrupt) return STATUS_INSUFFICIENT_RESOURCES;
  interrupt->routine = serviceRoutine;
  interrupt->context = serviceContext;
  interrupt->vector = vector;
  interrupt->irql = irql;
  interrupt->synchronizeIrql = synchronizeIrql;
  interrupt->mode = interruptMode;
  interrupt->shared = shareVector;
  interrupt->driver = CurrentDriver();
  service.Connect(interrupt);
  *interruptObject = interrupt;
  return STATUS_SUCCESS;
}

VOID IoDisconnectInterrupt(PKINTERRUPT interruptObject) {
  if (!CheckIrql("IoDisconnectInterrupt", PASSIVE_LEVEL) || !interruptObject) return;
  InterruptService::Get().Disconnect(interruptObject);
  delete interruptObject;
}

NTSTATUS IoConnectInterruptEx(PIO_CONNECT_INTERRUPT_PARAMETERS parameters) {
  if (!parameters) return STATUS_INVALID_PARAMETER;
  if (parameters->Version != CONNECT_FULLY_SPECIFIED) return STATUS_NOT_SUPPORTED;
  const IO_CONNECT_INTERRUPT_FULLY_SPECIFIED_PARAMETERS& p = parameters->FullySpecified;
  if (!p.PhysicalDeviceObject) return STATUS_INVALID_PARAMETER;
  return IoConnectInterrupt(p.InterruptObject, p.ServiceRoutine, p.ServiceContext, p.SpinLock, p.Vector, p.Irql,
                            p.SynchronizeIrql, p.InterruptMode, p.ShareVector, p.ProcessorEnableMask, p.FloatingSave);
}

VOID IoDisconnectInterruptEx(PIO_DISCONNECT_INTERRUPT_PARAMETERS parameters) {
  if (!parameters || parameters->Version != CONNECT_FULLY_SPECIFIED) return;
  IoDisconnectInterrupt(parameters->ConnectionContext.InterruptObject);
}

BOOLEAN KeSynchronizeExecution(PKINTERRUPT interrupt, PKSYNCHRONIZE_ROUTINE synchronizeRoutine,
                               PVOID synchronizeContext) {
  if (!interrupt || !synchronizeRoutine) return FALSE;
  std::lock_guard<std::recursive_mutex> hold(interrupt->lock);
  KIRQL old;
  KeRaiseIrql(interrupt->synchronizeIrql, &old);
  const BOOLEAN result = synchronizeRoutine(synchronizeContext);
  KeLowerIrql(old);
  return result;
}
