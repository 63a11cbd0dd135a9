#include "drivers/interface/models/PageBuffer.h"

PageBuffer::PageBuffer(uint32_t size, bool fromPool) : fSize(size), fFromPool(fromPool ? 1 : 0) {
  if (size == 0) return;
  if (fromPool) {
    fAddress = ExAllocatePoolWithTag(NonPagedPoolNx, size, kTag);
    if (!fAddress) return;
    fMdl = IoAllocateMdl(fAddress, size, FALSE, FALSE, nullptr);
    if (!fMdl) {
      ExFreePool(fAddress);
      fAddress = nullptr;
      return;
    }
    MmBuildMdlForNonPagedPool(fMdl);
    return;
  }
  PHYSICAL_ADDRESS low{}, high{}, skip{};
  high.QuadPart = -1;
  fMdl = MmAllocatePagesForMdl(low, high, skip, size);
  if (fMdl && MmGetMdlByteCount(fMdl) < size) {
    // Fewer pages than asked are no buffer.
    MmFreePagesFromMdl(fMdl);
    ExFreePool(fMdl);
    fMdl = nullptr;
  }
}

PageBuffer::~PageBuffer() {
  if (fFromPool) {
    if (fMdl) IoFreeMdl(fMdl);
    if (fAddress) ExFreePool(fAddress);
    return;
  }
  if (!fMdl) return;
  if (fMapped) MmUnmapLockedPages(fAddress, fMdl);
  MmFreePagesFromMdl(fMdl);
  ExFreePool(fMdl);
}

void* PageBuffer::GetSystemAddress() {
  if (fFromPool || fMapped || !fMdl) return fAddress;
  fAddress = MmGetSystemAddressForMdlSafe(fMdl, LowPagePriority);
  fMapped = fAddress != nullptr;
  return fAddress;
}
