#include <algorithm>
#include <atomic>
#include <iterator>
#include <map>
#include <mutex>
#include <vector>

#include "platform/bus/pci.h"
#include "platform/bus/src/BusInternal.h"

const GUID GUID_BUS_INTERFACE_STANDARD = {0x496B8280, 0x6F25, 0x11D0, {0xBE, 0xAF, 0x08, 0x00, 0x2B, 0xE2, 0x09, 0x2F}};

namespace platform::bus {

namespace {

constexpr ULONG kPage = 4096;
constexpr ULONG kTag = ZarnPoolTag("ZDma");
// Map registers a simulated adapter offers at most (128 MiB of pages:
// sixteen of the largest video frames fit), unless a test makes them short.
constexpr ULONG kMaxMapRegisters = 32768;
std::atomic<ULONG> gMapRegisterLimit{kMaxMapRegisters};
// Where the two windows of bus addresses start.
constexpr uint64_t kWindow64 = 0x100000000ull;
constexpr uint64_t kWindow32 = 0x10000000ull;

struct Adapter {
  DMA_ADAPTER header;  // first: drivers hold a PDMA_ADAPTER
  bool addresses64;
  ULONG mapRegisters;
};

struct Region {
  PVOID va;
  ULONG length;
};

// The pages of one scatter-gather list on the bus, in bus order.
struct MappedPage {
  uint64_t bus;
  PVOID va;
  ULONG length;
};

struct DmaSpace {
  std::mutex lock;
  std::map<uint64_t, Region> regions;  // common buffers, by bus address
  // The lists' pages, by the bus address of each list's first page; and
  // that address of each list.
  std::map<uint64_t, std::vector<MappedPage>> listPages;
  std::map<PSCATTER_GATHER_LIST, uint64_t> lists;
  size_t adapters = 0;
  uint64_t next64 = kWindow64;
  uint64_t next32 = kWindow32;

  // A bus address for a mapping of `length` bytes; one page of gap after
  // each, so that neighbouring mappings are never contiguous on the bus.
  uint64_t Map(bool addresses64, PVOID va, ULONG length) {
    uint64_t& next = addresses64 ? next64 : next32;
    const uint64_t offset = reinterpret_cast<uintptr_t>(va) % kPage;
    const uint64_t base = next;
    next += ((offset + length + kPage - 1) / kPage + 1) * kPage;
    return base + offset;
  }
};

DmaSpace& Space() {
  static DmaSpace* space = new DmaSpace;
  return *space;
}

Adapter* AdapterOf(PDMA_ADAPTER adapter) { return reinterpret_cast<Adapter*>(adapter); }

void PutDmaAdapter(PDMA_ADAPTER adapter) {
  {
    std::lock_guard<std::mutex> lock(Space().lock);
    --Space().adapters;
  }
  ExFreePool(adapter);
}

PVOID AllocateCommonBuffer(PDMA_ADAPTER adapter, ULONG length, PPHYSICAL_ADDRESS logical, BOOLEAN) {
  if (!logical || length == 0) return nullptr;
  PVOID va = ExAllocatePoolWithTag(NonPagedPoolNx, length, kTag);
  if (!va) return nullptr;
  std::lock_guard<std::mutex> lock(Space().lock);
  // A common buffer starts on a page of the bus, as the bus's own memory
  // allocator hands it out, whatever the pool's alignment.
  uint64_t& next = AdapterOf(adapter)->addresses64 ? Space().next64 : Space().next32;
  const uint64_t base = next;
  next += ((length + kPage - 1) / kPage + 1) * kPage;
  Space().regions[base] = Region{va, length};
  logical->QuadPart = static_cast<LONGLONG>(base);
  return va;
}

void FreeCommonBuffer(PDMA_ADAPTER, ULONG, PHYSICAL_ADDRESS logical, PVOID va, BOOLEAN) {
  {
    std::lock_guard<std::mutex> lock(Space().lock);
    Space().regions.erase(static_cast<uint64_t>(logical.QuadPart));
  }
  if (va) ExFreePool(va);
}

ULONG GetDmaAlignment(PDMA_ADAPTER) { return 1; }

NTSTATUS GetScatterGatherList(PDMA_ADAPTER adapter, PDEVICE_OBJECT device, PMDL mdl, PVOID currentVa, ULONG length,
                              PDRIVER_LIST_CONTROL routine, PVOID context, BOOLEAN) {
  if (!mdl || !routine || length == 0) return STATUS_INVALID_PARAMETER;
  auto* start = static_cast<PUCHAR>(MmGetMdlVirtualAddress(mdl));
  auto* at = static_cast<PUCHAR>(currentVa);
  if (at < start || at + length > start + MmGetMdlByteCount(mdl)) return STATUS_BUFFER_TOO_SMALL;
  auto* system = static_cast<PUCHAR>(MmGetSystemAddressForMdlSafe(mdl, NormalPagePriority));
  if (!system) return STATUS_INSUFFICIENT_RESOURCES;
  // One element per page the range touches.
  const uintptr_t first = reinterpret_cast<uintptr_t>(at), last = first + length - 1;
  const size_t count = last / kPage - first / kPage + 1;
  if (count > AdapterOf(adapter)->mapRegisters) return STATUS_INSUFFICIENT_RESOURCES;
  const size_t bytes = sizeof(SCATTER_GATHER_LIST) + (count - 1) * sizeof(SCATTER_GATHER_ELEMENT);
  auto* list = static_cast<PSCATTER_GATHER_LIST>(ExAllocatePoolWithTag(NonPagedPoolNx, bytes, kTag));
  if (!list) return STATUS_INSUFFICIENT_RESOURCES;
  list->NumberOfElements = static_cast<ULONG>(count);
  std::vector<MappedPage> pages;
  pages.reserve(count);
  {
    std::lock_guard<std::mutex> lock(Space().lock);
    size_t i = 0;
    for (ULONG done = 0; done < length; ++i) {
      const uintptr_t address = reinterpret_cast<uintptr_t>(at + done);
      const ULONG piece = std::min<ULONG>(length - done, kPage - static_cast<ULONG>(address % kPage));
      PUCHAR va = system + (at - start) + done;
      const uint64_t bus = Space().Map(AdapterOf(adapter)->addresses64, va, piece);
      pages.push_back(MappedPage{bus, va, piece});
      list->Elements[i].Address.QuadPart = static_cast<LONGLONG>(bus);
      list->Elements[i].Length = piece;
      done += piece;
    }
    const uint64_t first = pages.front().bus;
    Space().lists[list] = first;
    Space().listPages.emplace(first, std::move(pages));
  }
  // The list arrives at dispatch level, as from the adapter's DPC.
  KIRQL old;
  KeRaiseIrql(DISPATCH_LEVEL, &old);
  routine(device, nullptr, list, context);
  KeLowerIrql(old);
  return STATUS_SUCCESS;
}

void PutScatterGatherList(PDMA_ADAPTER, PSCATTER_GATHER_LIST list, BOOLEAN) {
  if (!list) return;
  {
    std::lock_guard<std::mutex> lock(Space().lock);
    auto it = Space().lists.find(list);
    if (it != Space().lists.end()) {
      Space().listPages.erase(it->second);
      Space().lists.erase(it);
    }
  }
  ExFreePool(list);
}

DMA_OPERATIONS gOperations = {
    sizeof(DMA_OPERATIONS), PutDmaAdapter, AllocateCommonBuffer, FreeCommonBuffer, nullptr, nullptr, nullptr,
    nullptr,                nullptr,       GetDmaAlignment,      nullptr,          GetScatterGatherList,
    PutScatterGatherList,
};

// IoGetDmaAdapter's request for the bus interface.
NTSTATUS QueryDone(PDEVICE_OBJECT, PIRP, PVOID context) {
  KeSetEvent(static_cast<PKEVENT>(context), IO_NO_INCREMENT, FALSE);
  return STATUS_MORE_PROCESSING_REQUIRED;
}

}  // namespace

PDMA_ADAPTER CreateDmaAdapter(PDEVICE_DESCRIPTION description, PULONG mapRegisters) {
  if (!description || description->Version > DEVICE_DESCRIPTION_VERSION2 || !description->Master) return nullptr;
  auto* adapter = static_cast<Adapter*>(ExAllocatePoolWithTag(NonPagedPoolNx, sizeof(Adapter), kTag));
  if (!adapter) return nullptr;
  adapter->header.Version = 1;
  adapter->header.Size = sizeof(DMA_ADAPTER);
  adapter->header.DmaOperations = &gOperations;
  adapter->addresses64 = description->Dma64BitAddresses != 0;
  adapter->mapRegisters = std::min<ULONG>(description->MaximumLength / kPage + 1, gMapRegisterLimit.load());
  if (mapRegisters) *mapRegisters = adapter->mapRegisters;
  std::lock_guard<std::mutex> lock(Space().lock);
  ++Space().adapters;
  return &adapter->header;
}

PVOID DmaTranslate(PHYSICAL_ADDRESS busAddress, ULONG length) {
  const uint64_t bus = static_cast<uint64_t>(busAddress.QuadPart);
  std::lock_guard<std::mutex> lock(Space().lock);
  // The mapping that starts last at or below the address: a common buffer
  // or a page of a list, whichever starts later.
  bool found = false;
  uint64_t foundBus = 0;
  Region foundRegion{};
  auto region = Space().regions.upper_bound(bus);
  if (region != Space().regions.begin()) {
    --region;
    found = true;
    foundBus = region->first;
    foundRegion = region->second;
  }
  auto list = Space().listPages.upper_bound(bus);
  if (list != Space().listPages.begin()) {
    --list;
    const std::vector<MappedPage>& pages = list->second;
    auto page = std::upper_bound(pages.begin(), pages.end(), bus,
                                 [](uint64_t value, const MappedPage& p) { return value < p.bus; });
    if (page != pages.begin() && (!found || std::prev(page)->bus > foundBus)) {
      --page;
      found = true;
      foundBus = page->bus;
      foundRegion = Region{page->va, page->length};
    }
  }
  if (!found || bus + length > foundBus + foundRegion.length) return nullptr;
  return static_cast<PUCHAR>(foundRegion.va) + (bus - foundBus);
}

void SetMapRegisterLimit(ULONG limit) { gMapRegisterLimit = limit ? std::min(limit, kMaxMapRegisters) : kMaxMapRegisters; }

size_t DmaObjectsOutstanding() {
  std::lock_guard<std::mutex> lock(Space().lock);
  return Space().adapters + Space().regions.size() + Space().lists.size() + Space().listPages.size();
}

}  // namespace platform::bus

PDMA_ADAPTER IoGetDmaAdapter(PDEVICE_OBJECT pdo, PDEVICE_DESCRIPTION description, PULONG mapRegisters) {
  if (!pdo || !description) return nullptr;
  if (!platform::wdm::CheckIrql("IoGetDmaAdapter", PASSIVE_LEVEL)) return nullptr;
  // The bus driver answers for its own child: the request goes to the
  // physical device object, so that no function driver above is entered.
  PIRP irp = IoAllocateIrp(pdo->StackSize, FALSE);
  if (!irp) return nullptr;
  BUS_INTERFACE_STANDARD bus{};
  KEVENT done;
  KeInitializeEvent(&done, NotificationEvent, FALSE);
  irp->IoStatus.Status = STATUS_NOT_SUPPORTED;
  PIO_STACK_LOCATION stack = IoGetNextIrpStackLocation(irp);
  stack->MajorFunction = IRP_MJ_PNP;
  stack->MinorFunction = IRP_MN_QUERY_INTERFACE;
  stack->Parameters.QueryInterface.InterfaceType = &GUID_BUS_INTERFACE_STANDARD;
  stack->Parameters.QueryInterface.Size = sizeof(bus);
  stack->Parameters.QueryInterface.Version = 1;
  stack->Parameters.QueryInterface.Interface = reinterpret_cast<PINTERFACE>(&bus);
  IoSetCompletionRoutine(irp, platform::bus::QueryDone, &done, TRUE, TRUE, TRUE);
  if (IoCallDriver(pdo, irp) == STATUS_PENDING) KeWaitForSingleObject(&done, Executive, KernelMode, FALSE, nullptr);
  const NTSTATUS status = irp->IoStatus.Status;
  IoFreeIrp(irp);
  if (!NT_SUCCESS(status) || !bus.GetDmaAdapter) return nullptr;
  PDMA_ADAPTER adapter = bus.GetDmaAdapter(bus.Context, description, mapRegisters);
  if (bus.InterfaceDereference) bus.InterfaceDereference(bus.Context);
  return adapter;
}
