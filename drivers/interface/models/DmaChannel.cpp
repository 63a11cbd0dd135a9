#include "drivers/interface/models/DmaChannel.h"

DmaChannel::DmaChannel(PDEVICE_OBJECT device, bool addresses64) : fDevice(device), fAddresses64(addresses64 ? 1 : 0) {}

DmaChannel::~DmaChannel() { Release(); }

bool DmaChannel::Reserve(uint32_t pages) {
  if (fFree < pages) return false;
  fFree -= pages;
  return true;
}

bool DmaChannel::GetAdapter() {
  if (fAdapter) return true;
  DEVICE_DESCRIPTION description{};
  description.Version = DEVICE_DESCRIPTION_VERSION;
  description.Master = TRUE;
  description.ScatterGather = TRUE;
  description.Dma32BitAddresses = TRUE;
  description.Dma64BitAddresses = fAddresses64 ? TRUE : FALSE;
  description.InterfaceType = PCIBus;
  description.MaximumLength = fBudget * kPageBytes;
  ULONG mapRegisters = 0;
  fAdapter = IoGetDmaAdapter(fDevice, &description, &mapRegisters);
  fFree = fBudget;
  return fAdapter != nullptr;
}

void DmaChannel::Release() {
  if (!fAdapter) return;
  fAdapter->DmaOperations->PutDmaAdapter(fAdapter);
  fAdapter = nullptr;
}

CommonBuffer::CommonBuffer(DmaChannel& channel, uint32_t pages) : fChannel(channel), fPages(pages) {
  if (!channel.Adapter() || !channel.Reserve(pages)) {
    fPages = 0;
    return;
  }
  PDMA_ADAPTER adapter = channel.Adapter();
  fVirtual = adapter->DmaOperations->AllocateCommonBuffer(adapter, pages * DmaChannel::kPageBytes, &fLogical, TRUE);
  if (fVirtual && (fLogical.QuadPart % DmaChannel::kPageBytes) != 0) {
    // The descriptor programs need whole pages on the bus.
    adapter->DmaOperations->FreeCommonBuffer(adapter, pages * DmaChannel::kPageBytes, fLogical, fVirtual, TRUE);
    fVirtual = nullptr;
  }
  if (!fVirtual) {
    channel.Return(pages);
    fPages = 0;
  }
}

CommonBuffer::~CommonBuffer() {
  if (!fVirtual) return;
  PDMA_ADAPTER adapter = fChannel.Adapter();
  adapter->DmaOperations->FreeCommonBuffer(adapter, fPages * DmaChannel::kPageBytes, fLogical, fVirtual, TRUE);
  fChannel.Return(fPages);
}

void ScatterGatherTransfer::ListArrived(PDEVICE_OBJECT, PIRP, PSCATTER_GATHER_LIST list, PVOID context) {
  auto* self = static_cast<ScatterGatherTransfer*>(context);
  self->fList = list;
  KeSetEvent(&self->fArrived, IO_NO_INCREMENT, FALSE);
}

ScatterGatherTransfer::ScatterGatherTransfer(DmaChannel& channel, PMDL mdl, uint32_t offset, uint32_t length,
                                             bool writeToDevice)
    : fChannel(channel), fWriteToDevice(writeToDevice ? 1 : 0) {
  KeInitializeEvent(&fArrived, NotificationEvent, FALSE);
  PDMA_ADAPTER adapter = channel.Adapter();
  if (!adapter || !mdl || length == 0) return;
  auto* start = static_cast<PUCHAR>(MmGetMdlVirtualAddress(mdl)) + offset;
  const uintptr_t first = reinterpret_cast<uintptr_t>(start) / DmaChannel::kPageBytes;
  const uintptr_t last = (reinterpret_cast<uintptr_t>(start) + length - 1) / DmaChannel::kPageBytes;
  const uint32_t pages = static_cast<uint32_t>(last - first + 1);
  if (!channel.Reserve(pages)) return;
  fPages = pages;
  const NTSTATUS status = adapter->DmaOperations->GetScatterGatherList(adapter, channel.Device(), mdl, start, length,
                                                                       ListArrived, this, writeToDevice);
  if (NT_SUCCESS(status)) {
    LARGE_INTEGER wait;
    wait.QuadPart = kListWait;
    KeWaitForSingleObject(&fArrived, Executive, KernelMode, FALSE, &wait);
  }
  if (!fList) {
    channel.Return(fPages);
    fPages = 0;
  }
}

ScatterGatherTransfer::~ScatterGatherTransfer() {
  if (!fList) return;
  fChannel.Return(fPages);
  PDMA_ADAPTER adapter = fChannel.Adapter();
  if (adapter) adapter->DmaOperations->PutScatterGatherList(adapter, fList, fWriteToDevice != 0);
}
