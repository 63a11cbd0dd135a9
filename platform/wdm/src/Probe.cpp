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

#include <setjmp.h>
#include <signal.h>
#include <ucontext.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <mutex>

#include "KernelArena.h"
#include "platform/wdm/caller.h"
#include "platform/wdm/irql.h"

namespace platform::wdm {
namespace {

// Where a fault of this thread jumps while it touches client memory (null
// when it does not). Initial-exec so the signal handler reads it without
// any allocation.
__attribute__((tls_model("initial-exec"))) thread_local sigjmp_buf* tRecovery = nullptr;

struct sigaction gPreviousSegv;
struct sigaction gPreviousBus;

void OnFault(int signal, siginfo_t* info, void* context) {
  if (sigjmp_buf* recovery = tRecovery) {
    tRecovery = nullptr;
    // The jump does not restore the signal mask, and whoever delivers the
    // signal may block signals while the handler runs (the thread
    // sanitizer blocks them all): put back the mask of the faulting moment,
    // or the next fault of this thread would end the process. A system
    // call, but only on the way out of a fault.
    sigprocmask(SIG_SETMASK, &static_cast<ucontext_t*>(context)->uc_sigmask, nullptr);
    siglongjmp(*recovery, 1);
  }
  // Not a probe: whoever handled the signal before us (a sanitizer's
  // report), else the default action when the instruction runs again.
  const struct sigaction& previous = signal == SIGSEGV ? gPreviousSegv : gPreviousBus;
  if (previous.sa_flags & SA_SIGINFO) {
    if (previous.sa_sigaction) {
      previous.sa_sigaction(signal, info, context);
      return;
    }
  } else if (previous.sa_handler != SIG_DFL && previous.sa_handler != SIG_IGN) {
    previous.sa_handler(signal);
    return;
  }
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigaction(signal, &fallback, nullptr);
}

void InstallFaultHandler() {
  static std::once_flag once;
  std::call_once(once, [] {
    struct sigaction action {};
    action.sa_sigaction = OnFault;
    // SA_NODEFER: the jump leaves the handler without restoring the signal
    // mask (that would be a system call), so the signal must not be blocked
    // while the handler runs.
    action.sa_flags = SA_SIGINFO | SA_NODEFER | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    sigaction(SIGSEGV, &action, &gPreviousSegv);
    sigaction(SIGBUS, &action, &gPreviousBus);
  });
}

// The touches are plain instructions, out of the sanitizers' sight: the
// memory is the client's, not an object of ours.
inline void TouchRead(uintptr_t address) {
  unsigned char value;
  asm volatile("movb (%1), %0" : "=r"(value) : "r"(address) : "memory");
}

inline void TouchWrite(uintptr_t address) {
  asm volatile("lock addl $0, (%0)" : : "r"(address & ~uintptr_t{3}) : "memory", "cc");
}

// Runs `touch` with faults recovered; false when it faulted. The jump
// buffer and the flag live in this frame only; `touch` must not keep
// anything that needs destroying across a fault.
template <class Touch>
bool Recovering(Touch touch) {
  InstallFaultHandler();
  sigjmp_buf recovery;
  sigjmp_buf* const outer = tRecovery;
  // 0: no signal mask saved, so no system call here either.
  if (sigsetjmp(recovery, 0) != 0) {
    tRecovery = outer;
    return false;
  }
  // The fences keep the compiler from moving (or dropping, as a dead
  // store) the setting of the jump target across the touches: the signal
  // handler reads it.
  tRecovery = &recovery;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  touch();
  std::atomic_signal_fence(std::memory_order_seq_cst);
  tRecovery = outer;
  return true;
}

template <class Touch>
bool TouchPages(uintptr_t a, size_t length, Touch touch) {
  return Recovering([&] {
    const uintptr_t last = a + length - 1;
    touch(a);
    for (uintptr_t page = (a & ~uintptr_t{PAGE_SIZE - 1}) + PAGE_SIZE; page <= last && page != 0; page += PAGE_SIZE)
      touch(page);
    touch(last);
  });
}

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
  return TouchPages(reinterpret_cast<uintptr_t>(address), length, TouchRead);
}

bool IsWritableUserMemory(void* address, size_t length) {
  if (length == 0) return true;
  if (!CheckRange(address, length)) return false;
  if (pid_t caller = CallerProcessOf(address, length)) return IsWritableCallerMemory(caller, address, length);
  return TouchPages(reinterpret_cast<uintptr_t>(address), length, TouchWrite);
}

namespace {

// One string move, out of the sanitizers' sight as the touches are: the
// client's memory is no object of ours (a client may well pass a pointer
// into a heap block's red zone, or write the range from another thread),
// and a library memcpy would report the client's unmapped page as an error
// of ours instead of letting the fault be recovered.
void CopyBytes(unsigned char* to, const unsigned char* from, size_t length) {
  if (length >= 64) {
    asm volatile("rep movsb" : "+D"(to), "+S"(from), "+c"(length) : : "memory");
    return;
  }
  // Short blocks (the usual parameter block): word moves, then bytes; the
  // string move's start-up would cost more than the copy.
  for (; length >= 8; length -= 8, to += 8, from += 8) {
    uint64_t word;
    asm volatile("movq (%1), %0" : "=r"(word) : "r"(from) : "memory");
    asm volatile("movq %0, (%1)" : : "r"(word), "r"(to) : "memory");
  }
  for (; length > 0; --length, ++to, ++from) {
    unsigned char byte;
    asm volatile("movb (%1), %0" : "=q"(byte) : "r"(from) : "memory");
    asm volatile("movb %0, (%1)" : : "q"(byte), "r"(to) : "memory");
  }
}

}  // namespace

bool CopyFromUserMemory(void* to, const void* from, size_t length) {
  if (length == 0) return true;
  if (!CheckRange(from, length)) return false;
  if (pid_t caller = CallerProcessOf(from, length)) return CopyFromCallerMemory(caller, to, from, length);
  return Recovering([&] {
    CopyBytes(static_cast<unsigned char*>(to), static_cast<const unsigned char*>(from), length);
  });
}

bool CopyToUserMemory(void* to, const void* from, size_t length) {
  if (length == 0) return true;
  if (!CheckRange(to, length)) return false;
  if (pid_t caller = CallerProcessOf(to, length)) return CopyToCallerMemory(caller, to, from, length);
  return Recovering([&] {
    CopyBytes(static_cast<unsigned char*>(to), static_cast<const unsigned char*>(from), length);
  });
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
