#include "drivers/interface/shell/PageMdl.h"

PageMdl::PageMdl(SIZE_T bytes, bool below4GiB) {
  PHYSICAL_ADDRESS low, high, skip;
  low.QuadPart = 0;
  skip.QuadPart = 0;
  high.QuadPart = below4GiB ? 0xFFFF0000LL : -1LL;
  PMDL mdl = MmAllocatePagesForMdl(low, high, skip, bytes);
  if (!mdl) return;
  if (MmGetMdlByteCount(mdl) < bytes) {
    MmFreePagesFromMdl(mdl);
    ExFreePool(mdl);
    return;
  }
  fMdl = mdl;
  fBytes = bytes;
}

PageMdl::~PageMdl() {
  if (!fMdl) return;
  if (fMappedBySelf) MmUnmapLockedPages(fSystemAddress, fMdl);
  MmFreePagesFromMdl(fMdl);
  ExFreePool(fMdl);
}

PVOID PageMdl::GetSystemAddress() {
  if (!fMdl) return nullptr;
  if (!fSystemAddress) {
    fSystemAddress = MmMapLockedPagesSpecifyCache(fMdl, KernelMode, MmCached, nullptr, FALSE, LowPagePriority);
    fMappedBySelf = fSystemAddress != nullptr;
  }
  return fSystemAddress;
}
