// Probes of client memory. A probe touches one word in each page of the
// range, a read probe by reading it, a write probe by an atomic add of zero
// (which needs write access and, unlike a read and write back, cannot undo
// what another thread of the program writes there meanwhile). A touch that
// faults does not end the process: the fault handler sees that this thread
// is probing and jumps back, and the probe answers false. Good memory thus
// costs no system call at all. The same recovery serves the copies to and
// from client memory, so a range that goes away between the probe and the
// copy turns into a fault status too.
#include "platform/wdm/probe.h"

#include <atomic>
#include <cstdint>
#include <cstring>
#include <mutex>

#include "KernelArena.h"
#include "platform/wdm/caller.h"
#include "platform/wdm/irql.h"
#include "platform/win32/fault_recovery.h"

namespace platform::wdm {
namespace {

#if defined(__SANITIZE_ADDRESS__)
#define ZARN_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZARN_ADDRESS_SANITIZER 1
#endif
#endif

// Under AddressSanitizer the middle of the address space is the
// sanitizer's shadow (readable zero pages) and the gap around it: no
// program memory lies there, and an address in it is refused like any
// other the program does not own (x86-64 layout: program memory below
// 0x7fff8000 and from 0x10007fff8000).
bool InSanitizerShadow(uintptr_t a, size_t length) {
#if defined(ZARN_ADDRESS_SANITIZER) && defined(__x86_64__)
  constexpr uintptr_t kLowEnd = 0x7fff8000, kHighStart = 0x10007fff8000;
  return a + length > kLowEnd && a < kHighStart;
#else
  (void)a;
  (void)length;
  return false;
#endif
}

bool CheckRange(const void* address, size_t length) {
  auto a = reinterpret_cast<uintptr_t>(address);
  if (a == 0 || a + length < a || a + length > MmUserProbeAddress) return false;
  // The shadow and the kernel's arena are this process's: an attached
  // program's own memory may lie at those addresses, and it is reached in
  // the program's process, never here.
  if (CallerProcessOf(address, length)) return true;
  if (InSanitizerShadow(a, length)) return false;
  return !KernelArena::Get().IsKernel(address, length);
}

}  // namespace

bool IsReadableUserMemory(const void* address, size_t length) {
  if (length == 0) return true;
  if (!CheckRange(address, length)) return false;
  if (pid_t caller = CallerProcessOf(address, length)) return IsReadableCallerMemory(caller, address, length);
  return TouchRecovering(address, length, false);
}

bool IsWritableUserMemory(void* address, size_t length) {
  if (length == 0) return true;
  if (!CheckRange(address, length)) return false;
  if (pid_t caller = CallerProcessOf(address, length)) return IsWritableCallerMemory(caller, address, length);
  return TouchRecovering(address, length, true);
}

bool CopyFromUserMemory(void* to, const void* from, size_t length) {
  if (length == 0) return true;
  if (!CheckRange(from, length)) return false;
  if (pid_t caller = CallerProcessOf(from, length)) return CopyFromCallerMemory(caller, to, from, length);
  return CopyRecovering(to, from, length);
}

bool CopyToUserMemory(void* to, const void* from, size_t length) {
  if (length == 0) return true;
  if (!CheckRange(to, length)) return false;
  if (pid_t caller = CallerProcessOf(to, length)) return CopyToCallerMemory(caller, to, from, length);
  return CopyRecovering(to, from, length);
}

}  // namespace platform::wdm

// The user address space ends below the kernel's half as on 64-bit Windows.
const ULONG_PTR MmUserProbeAddress = 0x00007FFFFFFF0000ULL;
const PVOID MmHighestUserAddress = reinterpret_cast<PVOID>(0x00007FFFFFFEFFFFULL);

void ExRaiseStatus(NTSTATUS status) { throw platform::wdm::KernelFault(status); }

namespace {

void CheckAlignment(const volatile void* address, ULONG alignment) {
  if (alignment != 1 && alignment != 2 && alignment != 4 && alignment != 8 && alignment != 16)
    ExRaiseStatus(STATUS_DATATYPE_MISALIGNMENT);
  if ((reinterpret_cast<uintptr_t>(address) & (alignment - 1)) != 0) ExRaiseStatus(STATUS_DATATYPE_MISALIGNMENT);
}

}  // namespace

void ProbeForRead(const volatile void* address, SIZE_T length, ULONG alignment) {
  if (length == 0) return;
  platform::wdm::CheckIrql("ProbeForRead", APC_LEVEL);
  CheckAlignment(address, alignment);
  if (!platform::wdm::IsReadableUserMemory(const_cast<const void*>(address), length))
    ExRaiseStatus(STATUS_ACCESS_VIOLATION);
}

void ProbeForWrite(volatile void* address, SIZE_T length, ULONG alignment) {
  if (length == 0) return;
  platform::wdm::CheckIrql("ProbeForWrite", APC_LEVEL);
  CheckAlignment(address, alignment);
  if (!platform::wdm::IsWritableUserMemory(const_cast<void*>(address), length))
    ExRaiseStatus(STATUS_ACCESS_VIOLATION);
}
