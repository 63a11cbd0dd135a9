// The PCI Express bus's part in a function's registers, interrupt and
// time: each plugged function gets its ranges in port and memory space
// (ports from 0x1000, memory from 0xE0000000, both above every DMA
// window), an interrupt line, and a Host through which it reaches common
// buffers and raises its line. A function that keeps time is advanced by
// the bus's clock thread one piece of work at a time; after each piece the
// thread lets the raised interrupts and the DPCs they queued run, as a
// processor would long before the device's next period.
#include <algorithm>
#include <bit>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "hardware/pcie/PcieUnit.h"
#include "platform/bus/pci.h"
#include "platform/bus/src/BusChild.h"
#include "platform/wdm/hal.h"
#include "platform/wdm/wdm.h"
#include "platform/win32/clock.h"

namespace platform::bus {

namespace {

constexpr ULONG kTag = ZarnPoolTag("ZPci");
constexpr ULONGLONG kPortBase = 0x1000;
constexpr ULONGLONG kMemoryBase = 0xE0000000ull;
constexpr ULONG kFirstLine = 16;

class BarWindow : public platform::wdm::IoSpaceDevice {
 public:
  BarWindow(hardware::PcieUnit* unit, uint32_t bar) : fUnit(unit), fBar(bar) {}
  ULONG ReadIo(ULONG offset, ULONG width) override { return fUnit->ReadBar(fBar, offset, width); }
  void WriteIo(ULONG offset, ULONG width, ULONG value) override { fUnit->WriteBar(fBar, offset, width, value); }

 private:
  hardware::PcieUnit* fUnit;
  uint32_t fBar;
};

}  // namespace

struct PciFunction : hardware::PcieUnit::Host {
  std::shared_ptr<hardware::PcieUnit> unit;
  std::vector<hardware::PcieUnit::Bar> bars;
  std::vector<ULONGLONG> bases;
  std::vector<std::unique_ptr<BarWindow>> windows;
  ULONG line = 0;
  bool hasInterrupt = false;

  void* Dma(uint32_t busAddress, uint32_t length) override {
    PHYSICAL_ADDRESS address;
    address.QuadPart = busAddress;
    return DmaTranslate(address, length);
  }
  void* Dma64(uint64_t busAddress, uint32_t length) override {
    PHYSICAL_ADDRESS address;
    address.QuadPart = static_cast<LONGLONG>(busAddress);
    return DmaTranslate(address, length);
  }
  void WorkDue() override;
  void RaiseInterrupt() override {
    if (hasInterrupt) platform::wdm::RaiseInterrupt(line);
  }
};

namespace {

// Hands out the address space and drives the functions' time.
class PciSpace {
 public:
  static PciSpace& Get() {
    static PciSpace* space = new PciSpace;  // lives for the whole process
    return *space;
  }

  PciFunction* Attach(std::shared_ptr<hardware::PcieUnit> unit) {
    auto f = std::make_unique<PciFunction>();
    f->unit = std::move(unit);
    f->bars = f->unit->Bars();
    f->hasInterrupt = f->unit->HasInterrupt();
    {
      std::lock_guard<std::mutex> lock(fLock);
      for (size_t i = 0; i < f->bars.size(); ++i) {
        const auto& bar = f->bars[i];
        const bool port = bar.kind == hardware::PcieUnit::Bar::Kind::kPort;
        ULONGLONG& next = port ? fNextPort : fNextMemory;
        // Naturally aligned, as a bus places its ranges.
        const ULONGLONG size = std::max<ULONGLONG>(port ? 4 : 4096, std::bit_ceil<ULONGLONG>(bar.length));
        next = (next + size - 1) / size * size;
        const ULONGLONG base = next;
        next += size;
        f->bases.push_back(base);
        f->windows.push_back(std::make_unique<BarWindow>(f->unit.get(), static_cast<uint32_t>(i)));
      }
    }
    // The I/O space's lock is taken without this one: a register access
    // holds it while the unit it reaches wakes this clock (Wake), and
    // taking them in the other order here could leave both waiting.
    for (size_t i = 0; i < f->bars.size(); ++i) {
      if (f->bars[i].kind == hardware::PcieUnit::Bar::Kind::kPort)
        platform::wdm::IoSpace::AddPortRange(f->bases[i], f->bars[i].length, f->windows[i].get());
      else
        platform::wdm::IoSpace::AddMemoryRange(f->bases[i], f->bars[i].length, f->windows[i].get());
    }
    std::lock_guard<std::mutex> lock(fLock);
    if (f->hasInterrupt) f->line = fNextLine++;
    f->unit->AttachHost(f.get());
    fFunctions.push_back(std::move(f));
    if (!fThread.joinable()) fThread = std::thread([this] { Run(); });
    fWake.notify_all();
    return fFunctions.back().get();
  }

  void Detach(PciFunction* f) {
    if (!f) return;
    std::unique_ptr<PciFunction> gone;
    {
      std::unique_lock<std::mutex> lock(fLock);
      // The clock thread may be in the function's work right now. It takes
      // no further piece of it from here on: a function that is always
      // behind the clock (a slow machine) would otherwise have its next
      // piece begun before this thread gets the lock back, again and again.
      fDetaching.push_back(f);
      fIdle.wait(lock, [&] { return fRunning != f; });
      fDetaching.erase(std::find(fDetaching.begin(), fDetaching.end(), f));
      f->unit->AttachHost(nullptr);
      auto it = std::find_if(fFunctions.begin(), fFunctions.end(),
                             [&](const std::unique_ptr<PciFunction>& p) { return p.get() == f; });
      if (it != fFunctions.end()) {
        gone = std::move(*it);
        fFunctions.erase(it);
      }
    }
    // Outside this clock's lock, as in Attach; the windows stay until the
    // I/O space lets them go (no access is in them then).
    if (gone)
      for (auto& w : gone->windows) platform::wdm::IoSpace::RemoveRange(w.get());
  }

  void Wake() {
    std::lock_guard<std::mutex> lock(fLock);
    fWake.notify_all();
  }

  void Settle() {
    const platform::Ticks target = platform::Clock::Now();
    std::unique_lock<std::mutex> lock(fLock);
    // No function was ever attached: there is no clock thread and no work.
    if (!fThread.joinable()) return;
    fSettleTarget = std::max(fSettleTarget, target);
    fWake.notify_all();
    fIdle.wait(lock, [&] { return fWorkedTo >= target && !fRunning; });
  }

 private:
  void Run() {
    std::unique_lock<std::mutex> lock(fLock);
    for (;;) {
      PciFunction* due = nullptr;
      platform::Ticks dueAt = platform::kNever;
      for (auto& f : fFunctions) {
        if (std::find(fDetaching.begin(), fDetaching.end(), f.get()) != fDetaching.end()) continue;
        const int64_t t = f->unit->NextDue();
        if (t < dueAt) {
          dueAt = t;
          due = f.get();
        }
      }
      // The clock is read after the functions were asked: one with work
      // due at once answers with the clock as it read it, and on the real
      // clock a reading taken before the asking lies behind that answer,
      // most often when the machine is busy, so the work would wait until
      // two readings happened to fall in one tick.
      const platform::Ticks now = platform::Clock::Now();
      if (due && dueAt <= now) {
        fRunning = due;
        lock.unlock();
        due->unit->Advance(dueAt);
        // What the piece of work raised is serviced, and its DPCs run,
        // before the function's next piece.
        platform::wdm::SettleInterrupts();
        platform::wdm::SettleKernel(false);
        lock.lock();
        fRunning = nullptr;
        fIdle.notify_all();
        continue;
      }
      fWorkedTo = now;
      fIdle.notify_all();
      if (due) fWake.wait_for(lock, std::chrono::milliseconds(1));
      else fWake.wait(lock);
    }
  }

  std::mutex fLock;
  std::condition_variable fWake;
  std::condition_variable fIdle;
  std::vector<std::unique_ptr<PciFunction>> fFunctions;
  PciFunction* fRunning = nullptr;
  // Functions a Detach waits for: no new piece of their work begins.
  std::vector<PciFunction*> fDetaching;
  platform::Ticks fWorkedTo = -1;
  platform::Ticks fSettleTarget = 0;
  ULONGLONG fNextPort = kPortBase;
  ULONGLONG fNextMemory = kMemoryBase;
  ULONG fNextLine = kFirstLine;
  std::thread fThread;
};

}  // namespace

void PciFunction::WorkDue() { PciSpace::Get().Wake(); }

void AttachPciFunction(Child& child) {
  if (child.family != hardware::BusFamily::kPcie || child.pci) return;
  child.pci = PciSpace::Get().Attach(std::static_pointer_cast<hardware::PcieUnit>(child.unit));
}

void DetachPciFunction(Child& child) {
  PciSpace::Get().Detach(child.pci);
  child.pci = nullptr;
}

void SettlePciFunctions() { PciSpace::Get().Settle(); }

NTSTATUS ServePciResources(Child& child, PIRP irp) {
  PciFunction* f = child.pci;
  if (!f || !child.present) return CompleteBusRequest(irp, irp->IoStatus.Status, irp->IoStatus.Information);
  const ULONG count = static_cast<ULONG>(f->bars.size()) + (f->hasInterrupt ? 1 : 0);
  if (count == 0) return CompleteBusRequest(irp, irp->IoStatus.Status, irp->IoStatus.Information);
  const size_t bytes = sizeof(CM_RESOURCE_LIST) + (count - 1) * sizeof(CM_PARTIAL_RESOURCE_DESCRIPTOR);
  auto* list = static_cast<PCM_RESOURCE_LIST>(ExAllocatePoolWithTag(PagedPool, bytes, kTag));
  if (!list) return CompleteBusRequest(irp, STATUS_INSUFFICIENT_RESOURCES);
  std::memset(list, 0, bytes);
  list->Count = 1;
  list->List[0].InterfaceType = PCIBus;
  list->List[0].BusNumber = f->unit->BusNumber();
  CM_PARTIAL_RESOURCE_LIST& partial = list->List[0].PartialResourceList;
  partial.Version = 1;
  partial.Revision = 1;
  partial.Count = count;
  ULONG n = 0;
  for (size_t i = 0; i < f->bars.size(); ++i) {
    CM_PARTIAL_RESOURCE_DESCRIPTOR& d = partial.PartialDescriptors[n++];
    const bool port = f->bars[i].kind == hardware::PcieUnit::Bar::Kind::kPort;
    d.Type = port ? CmResourceTypePort : CmResourceTypeMemory;
    d.ShareDisposition = 1;  // device exclusive
    d.Flags = port ? 1 : 0;  // I/O ports: port I/O; memory: read and write
    d.u.Generic.Start.QuadPart = static_cast<LONGLONG>(f->bases[i]);
    d.u.Generic.Length = f->bars[i].length;
  }
  if (f->hasInterrupt) {
    CM_PARTIAL_RESOURCE_DESCRIPTOR& d = partial.PartialDescriptors[n++];
    d.Type = CmResourceTypeInterrupt;
    d.ShareDisposition = 3;  // shared
    d.Flags = f->unit->InterruptLatched() ? 1 : 0;  // latched, else level-sensitive
    d.u.Interrupt.Level = static_cast<USHORT>(f->line);
    d.u.Interrupt.Vector = f->line;
    d.u.Interrupt.Affinity = 1;
  }
  return CompleteBusRequest(irp, STATUS_SUCCESS, reinterpret_cast<ULONG_PTR>(list));
}

NTSTATUS ServePciConfig(Child& child, PIRP irp, bool write) {
  PIO_STACK_LOCATION stack = IoGetCurrentIrpStackLocation(irp);
  if (child.family != hardware::BusFamily::kPcie)
    return CompleteBusRequest(irp, irp->IoStatus.Status, irp->IoStatus.Information);
  const auto& p = stack->Parameters.ReadWriteConfig;
  if (!child.present) return CompleteBusRequest(irp, STATUS_NO_SUCH_DEVICE);
  if (p.WhichSpace != PCI_WHICHSPACE_CONFIG || !p.Buffer) return CompleteBusRequest(irp, STATUS_INVALID_PARAMETER);
  auto& unit = static_cast<hardware::PcieUnit&>(*child.unit);
  const uint32_t n = write ? unit.WriteConfig(p.Offset, p.Buffer, p.Length) : unit.ReadConfig(p.Offset, p.Buffer, p.Length);
  return CompleteBusRequest(irp, STATUS_SUCCESS, n);
}

}  // namespace platform::bus
