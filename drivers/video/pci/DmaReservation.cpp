#include "drivers/video/pci/DmaReservation.h"

#include <algorithm>

namespace pcivideo {

DmaReservation::~DmaReservation() {
  if (fAdapter) fAdapter->DmaOperations->PutDmaAdapter(fAdapter);
}

PDMA_ADAPTER DmaReservation::Adapter(PDEVICE_OBJECT physical) {
  if (fAdapter) return fAdapter;
  DEVICE_DESCRIPTION d{};
  d.Version = DEVICE_DESCRIPTION_VERSION;
  d.Master = TRUE;
  d.ScatterGather = TRUE;
  d.Dma32BitAddresses = TRUE;
  d.Dma64BitAddresses = fAddresses64;
  d.InterfaceType = PCIBus;
  d.MaximumLength = fPages * PAGE_SIZE;
  fAdapter = IoGetDmaAdapter(physical, &d, &fMapRegisters);
  return fAdapter;
}

bool DmaReservation::Take(ULONG pages) {
  if (pages > fAvailable) return false;
  fAvailable -= pages;
  return true;
}

void DmaMapping::ListReady(PDEVICE_OBJECT, PIRP, PSCATTER_GATHER_LIST list, PVOID context) {
  auto* self = static_cast<DmaMapping*>(context);
  self->fList = list;
  KeSetEvent(&self->fReady, IO_NO_INCREMENT, FALSE);
}

NTSTATUS DmaMapping::Map(DmaReservation& reservation, PDEVICE_OBJECT physical, PMDL mdl, ULONG offset, ULONG length,
                         bool toDevice) {
  Unmap();
  PDMA_ADAPTER adapter = reservation.Adapter(physical);
  if (!adapter || !mdl || length == 0) return STATUS_INSUFFICIENT_RESOURCES;
  const ULONG pages = (MmGetMdlByteOffset(mdl) % PAGE_SIZE + offset + length + PAGE_SIZE - 1) / PAGE_SIZE;
  // A short reservation leaves the mapping without a list: the first
  // address the program needs fails to be found.
  if (!reservation.Take(pages)) return STATUS_SUCCESS;
  fReservation = &reservation;
  fPages = pages;
  fAdapter = adapter;
  fToDevice = toDevice;
  KeInitializeEvent(&fReady, NotificationEvent, FALSE);
  auto* va = static_cast<PUCHAR>(MmGetMdlVirtualAddress(mdl)) + offset;
  const NTSTATUS status = adapter->DmaOperations->GetScatterGatherList(adapter, physical, mdl, va, length, ListReady,
                                                                       this, toDevice);
  if (NT_SUCCESS(status)) {
    LARGE_INTEGER timeout;
    timeout.QuadPart = -30LL * 10'000'000;
    KeWaitForSingleObject(&fReady, Executive, KernelMode, FALSE, &timeout);
  }
  if (fList) IndexRuns();
  if (!fList) {
    reservation.Give(pages);
    fReservation = nullptr;
    fPages = 0;
  }
  return STATUS_SUCCESS;
}

void DmaMapping::Unmap() {
  if (fList) fAdapter->DmaOperations->PutScatterGatherList(fAdapter, fList, fToDevice);
  fList = nullptr;
  fRuns.clear();
  if (fReservation) fReservation->Give(fPages);
  fReservation = nullptr;
  fPages = 0;
}

void DmaMapping::IndexRuns() {
  fRuns.clear();
  ULONG at = 0;
  for (ULONG i = 0; i < fList->NumberOfElements; ++i) {
    const SCATTER_GATHER_ELEMENT& e = fList->Elements[i];
    const uint64_t address = static_cast<uint64_t>(e.Address.QuadPart);
    if (!fRuns.empty() && fRuns.back().address + fRuns.back().length == address)
      fRuns.back().length += e.Length;
    else
      fRuns.push_back(Run{at, e.Length, address});
    at += e.Length;
  }
}

bool DmaMapping::Lookup(ULONG offset, uint64_t* address, ULONG* contiguous) const {
  if (!fList || fRuns.empty()) return false;
  auto within = [offset](const Run& run) { return offset >= run.offset && offset - run.offset < run.length; };
  const size_t last = fLastRun.load(std::memory_order_relaxed);
  std::vector<Run>::const_iterator it;
  if (last < fRuns.size() && within(fRuns[last])) {
    it = fRuns.begin() + static_cast<ptrdiff_t>(last);
  } else if (last + 1 < fRuns.size() && within(fRuns[last + 1])) {
    it = fRuns.begin() + static_cast<ptrdiff_t>(last + 1);
  } else {
    // The last run starting at or before the offset.
    it = std::upper_bound(fRuns.begin(), fRuns.end(), offset,
                          [](ULONG value, const Run& run) { return value < run.offset; });
    if (it == fRuns.begin()) return false;
    --it;
  }
  fLastRun.store(static_cast<size_t>(it - fRuns.begin()), std::memory_order_relaxed);
  if (offset >= it->offset + it->length) return false;
  *address = it->address + (offset - it->offset);
  *contiguous = it->length - (offset - it->offset);
  return true;
}

}  // namespace pcivideo
