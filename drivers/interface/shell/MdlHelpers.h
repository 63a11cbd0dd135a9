// Memory descriptor helpers: build a descriptor for non-paged memory, map a
// descriptor into system space or into the calling process, and own one.
#pragma once

#include "platform/wdm/wdm.h"

// A descriptor built for non-paged memory; null for a null address or when
// no descriptor can be allocated.
PMDL BuildNonPagedMdl(PVOID address, ULONG length);
// Maps the pages into system space (KernelMode) or into the calling process
// (UserMode), cached, at high priority; null on failure. A non-paged buffer
// gets a mapping of its own.
PVOID MapMdl(PMDL mdl, KPROCESSOR_MODE mode);
// The descriptor's system address when it has one (mapped to system space
// or describing non-paged pool); otherwise a new kernel-mode mapping.
PVOID MapMdlSystem(PMDL mdl);

// Frees a descriptor of non-paged memory once its mappings are gone. MapMdl
// marks such a descriptor as locked so that it gets a mapping of its own,
// but no pages were locked for it: the mark goes before the descriptor.
void FreeNonPagedMdl(PMDL mdl);

// Owns one descriptor and frees it at destruction.
class MdlHolder {
 public:
  explicit MdlHolder(PMDL mdl = nullptr) : fMdl(mdl) {}
  ~MdlHolder();
  MdlHolder(const MdlHolder&) = delete;
  MdlHolder& operator=(const MdlHolder&) = delete;
  PMDL Get() const { return fMdl; }
  PMDL Release() {
    PMDL mdl = fMdl;
    fMdl = nullptr;
    return mdl;
  }

 private:
  PMDL fMdl;
};
