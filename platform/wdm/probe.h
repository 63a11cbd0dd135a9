// Checks of client addresses and the guard that turns a fault into a
// status. Kernel and user code share one process here; a kernel routine
// that touches a client's memory first probes it: ProbeForRead and
// ProbeForWrite refuse kernel addresses, addresses that wrap, and memory
// that cannot be read (or written) without faulting, by raising a kernel
// fault. There are no structured exceptions in C++, so a raised fault is a
// C++ exception: a __try / __except pair catches it where the driver handles
// it, and the I/O manager catches any that leaves a dispatch routine and
// ends that request with the fault's status instead of crashing.
#pragma once

#include "platform/wdm/ntdef.h"

namespace platform::wdm {

// A raised kernel fault (ExRaiseStatus, a failed probe).
class KernelFault {
 public:
  explicit KernelFault(NTSTATUS status) : fStatus(status) {}
  NTSTATUS Status() const { return fStatus; }

 private:
  NTSTATUS fStatus;
};

// Whether [address, address + length) is user memory of the process that
// can be read (write: and written) now. Kernel addresses are never.
// Neither makes a system call for good memory: a page that faults is
// recovered from and answers false.
bool IsReadableUserMemory(const void* address, size_t length);
bool IsWritableUserMemory(void* address, size_t length);
// Copies from (to) user memory with the same checks, a fault on the way
// answering false instead of ending the process: a probe and the copy in
// one, which also holds when the client unmaps the range meanwhile.
bool CopyFromUserMemory(void* to, const void* userFrom, size_t length);
bool CopyToUserMemory(void* userTo, const void* from, size_t length);

}  // namespace platform::wdm

#define EXCEPTION_EXECUTE_HANDLER 1
#define EXCEPTION_CONTINUE_SEARCH 0
#define EXCEPTION_CONTINUE_EXECUTION (-1)

// __try { ... } __except (EXCEPTION_EXECUTE_HANDLER) { status = GetExceptionCode(); }
// The filter is not evaluated: every kernel fault is handled.
#ifndef __try
#define __try try
#endif
#define __except(filter) catch (const ::platform::wdm::KernelFault& zarnKernelFault)
#define GetExceptionCode() (zarnKernelFault.Status())

[[noreturn]] void ExRaiseStatus(NTSTATUS status);
// The highest user address, as drivers compare against it.
extern const ULONG_PTR MmUserProbeAddress;
extern const PVOID MmHighestUserAddress;

// Alignment must be 1, 2, 4, 8 or 16; a misaligned address raises
// STATUS_DATATYPE_MISALIGNMENT. A length of 0 checks nothing.
void ProbeForRead(const volatile void* address, SIZE_T length, ULONG alignment);
void ProbeForWrite(volatile void* address, SIZE_T length, ULONG alignment);
