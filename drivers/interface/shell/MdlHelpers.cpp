#include "drivers/interface/shell/MdlHelpers.h"

PMDL BuildNonPagedMdl(PVOID address, ULONG length) {
  if (!address) return nullptr;
  PMDL mdl = IoAllocateMdl(address, length, FALSE, FALSE, nullptr);
  if (mdl) MmBuildMdlForNonPagedPool(mdl);
  return mdl;
}

PVOID MapMdl(PMDL mdl, KPROCESSOR_MODE mode) {
  if (!mdl) return nullptr;
  const CSHORT canFail = mdl->MdlFlags & MDL_MAPPING_CAN_FAIL;
  mdl->MdlFlags &= ~MDL_SOURCE_IS_NONPAGED_POOL;
  mdl->MdlFlags |= MDL_PAGES_LOCKED | MDL_MAPPING_CAN_FAIL;
  PVOID address = MmMapLockedPagesSpecifyCache(mdl, mode, MmCached, nullptr, FALSE, HighPagePriority);
  mdl->MdlFlags = static_cast<CSHORT>((mdl->MdlFlags & ~MDL_MAPPING_CAN_FAIL) | canFail);
  return address;
}

PVOID MapMdlSystem(PMDL mdl) {
  if (!mdl) return nullptr;
  if (mdl->MdlFlags & (MDL_MAPPED_TO_SYSTEM_VA | MDL_SOURCE_IS_NONPAGED_POOL)) return mdl->MappedSystemVa;
  const CSHORT canFail = mdl->MdlFlags & MDL_MAPPING_CAN_FAIL;
  mdl->MdlFlags |= MDL_MAPPING_CAN_FAIL;
  PVOID address = MmMapLockedPagesSpecifyCache(mdl, KernelMode, MmCached, nullptr, FALSE, HighPagePriority);
  mdl->MdlFlags = static_cast<CSHORT>((mdl->MdlFlags & ~MDL_MAPPING_CAN_FAIL) | canFail);
  return address;
}

void FreeNonPagedMdl(PMDL mdl) {
  if (!mdl) return;
  mdl->MdlFlags &= ~MDL_PAGES_LOCKED;
  IoFreeMdl(mdl);
}

MdlHolder::~MdlHolder() {
  if (fMdl) IoFreeMdl(fMdl);
}
