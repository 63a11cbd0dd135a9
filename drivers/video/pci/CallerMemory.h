// A caller's memory in its mode: a user caller's only through the probes
// and the checked copies (which reach another process's memory when the
// caller is an attached program), a kernel caller's directly. A bad
// address raises the fault the request's guard turns into its status.
#pragma once

#include <cstring>

#include "platform/wdm/wdm.h"

namespace pcivideo {

inline void ReadCaller(void* to, uint64_t from, size_t n, KPROCESSOR_MODE mode) {
  if (n == 0) return;
  const void* source = reinterpret_cast<const void*>(static_cast<uintptr_t>(from));
  if (!source) ExRaiseStatus(STATUS_ACCESS_VIOLATION);
  if (mode == KernelMode) {
    std::memcpy(to, source, n);
    return;
  }
  ProbeForRead(source, n, 1);
  if (!platform::wdm::CopyFromUserMemory(to, source, n)) ExRaiseStatus(STATUS_ACCESS_VIOLATION);
}

inline void WriteCaller(uint64_t to, const void* from, size_t n, KPROCESSOR_MODE mode) {
  if (n == 0) return;
  void* target = reinterpret_cast<void*>(static_cast<uintptr_t>(to));
  if (!target) ExRaiseStatus(STATUS_ACCESS_VIOLATION);
  if (mode == KernelMode) {
    std::memcpy(target, from, n);
    return;
  }
  ProbeForWrite(target, n, 1);
  if (!platform::wdm::CopyToUserMemory(target, from, n)) ExRaiseStatus(STATUS_ACCESS_VIOLATION);
}

// A caller's buffer described, locked for the access and mapped into
// system space. Lock raises what the probe raises.
struct LockedUserBuffer {
  PMDL mdl = nullptr;
  uint8_t* system = nullptr;

  void Lock(uint64_t address, ULONG length, KPROCESSOR_MODE mode, LOCK_OPERATION operation) {
    void* va = reinterpret_cast<void*>(static_cast<uintptr_t>(address));
    if (!va || length == 0) ExRaiseStatus(STATUS_ACCESS_VIOLATION);
    mdl = IoAllocateMdl(va, length, FALSE, FALSE, nullptr);
    if (!mdl) ExRaiseStatus(STATUS_INSUFFICIENT_RESOURCES);
    __try {
      MmProbeAndLockPages(mdl, mode, operation);
    } __except (EXCEPTION_EXECUTE_HANDLER) {
      const NTSTATUS status = GetExceptionCode();
      IoFreeMdl(mdl);
      mdl = nullptr;
      ExRaiseStatus(status);
    }
    system = static_cast<uint8_t*>(MmMapLockedPagesSpecifyCache(mdl, KernelMode, MmCached, nullptr, FALSE,
                                                                 NormalPagePriority));
  }
  void Unlock() {
    if (!mdl) return;
    // Unlocking also takes the system mapping away.
    MmUnlockPages(mdl);
    IoFreeMdl(mdl);
    mdl = nullptr;
    system = nullptr;
  }
};

}  // namespace pcivideo
