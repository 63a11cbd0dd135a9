#include "drivers/pcicard/DmaBuffer.h"

#include <cstring>

#include "drivers/pcicard/SLStatus.h"

namespace sl {

DmaBuffer::DmaBuffer(PDEVICE_OBJECT physicalDevice, uint32_t alignment, uint32_t maximumLength, StatusBlock* status)
    : fAlignment(alignment) {
  if (HasError(status)) {
    SetDriverError(status, status->code, "..\\SLnano", __LINE__);
    return;
  }
  INTERFACE_TYPE busType = InterfaceTypeUndefined;
  ULONG bytes = 0;
  if (!physicalDevice ||
      !NT_SUCCESS(IoGetDeviceProperty(physicalDevice, DevicePropertyLegacyBusType, sizeof busType, &busType, &bytes))) {
    SetDriverError(status, 22, "..\\SLnano", __LINE__);
    return;
  }
  DEVICE_DESCRIPTION d{};
  d.Version = DEVICE_DESCRIPTION_VERSION;
  d.Master = TRUE;
  d.Dma32BitAddresses = TRUE;
  d.InterfaceType = busType;
  d.MaximumLength = maximumLength;
  fAdapter = IoGetDmaAdapter(physicalDevice, &d, &fMapRegisters);
  if (!fAdapter) SetDriverError(status, 22, "..\\SLnano", __LINE__);
}

DmaBuffer::~DmaBuffer() {
  Free();
  if (fAdapter) fAdapter->DmaOperations->PutDmaAdapter(fAdapter);
}

void* DmaBuffer::Allocate(uint32_t bytes) {
  Free();
  if (!fAdapter || bytes == 0 || static_cast<uint64_t>(bytes) + fAlignment > 0xFFFFFFFFull) return nullptr;
  const uint32_t total = bytes + fAlignment;
  void* va = fAdapter->DmaOperations->AllocateCommonBuffer(fAdapter, total, &fLogical, FALSE);
  if (!va) {
    fLength = 0;
    fAddress = nullptr;
    fBusAddress = 0;
    return nullptr;
  }
  fAllocation = va;
  fAllocationLength = total;
  const uint64_t logical = static_cast<uint64_t>(fLogical.QuadPart);
  const uint64_t start = fAlignment ? (logical + fAlignment - 1) / fAlignment * fAlignment : logical;
  fBusAddress = static_cast<uint32_t>(start);
  fAddress = static_cast<uint8_t*>(va) + (start - logical);
  fLength = bytes;
  std::memset(va, 0, total);
  return fAddress;
}

void DmaBuffer::Free() {
  if (fAllocation && fAdapter)
    fAdapter->DmaOperations->FreeCommonBuffer(fAdapter, fAllocationLength, fLogical, fAllocation, FALSE);
  fAllocation = nullptr;
  fAllocationLength = 0;
  fAddress = nullptr;
  fLength = 0;
  fBusAddress = 0;
}

}  // namespace sl
