// The touches and copies are plain instructions, out of the sanitizers'
// sight: the memory is a client's, not an object of ours (a client may well
// pass a pointer into a heap block's red zone, or write the range from
// another thread), and a library memcpy would report an unmapped page as
// an error of ours instead of letting the fault be recovered.
#include "platform/win32/fault_recovery.h"

#include <setjmp.h>
#include <signal.h>
#include <ucontext.h>

#include <atomic>
#include <cstdint>
#include <mutex>

namespace platform {
namespace {

// Where a fault of this thread jumps while it touches such memory (null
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
  // Not ours: whoever handled the signal before us (a sanitizer's report),
  // else the default action when the instruction runs again.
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

inline void TouchRead(uintptr_t address) {
  unsigned char value;
  asm volatile("movb (%1), %0" : "=r"(value) : "r"(address) : "memory");
}

inline void TouchWrite(uintptr_t address) {
  asm volatile("lock addl $0, (%0)" : : "r"(address & ~uintptr_t{3}) : "memory", "cc");
}

// Runs `touch` with faults recovered; false when it faulted. The jump
// buffer lives in this frame only; `touch` must not keep anything that
// needs destroying across a fault.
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

// One string move for long blocks; word moves, then bytes, for the short
// ones (the usual parameter block), where the string move's start-up would
// cost more than the copy.
void CopyBytes(unsigned char* to, const unsigned char* from, size_t length) {
  if (length >= 64) {
    asm volatile("rep movsb" : "+D"(to), "+S"(from), "+c"(length) : : "memory");
    return;
  }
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

bool TouchRecovering(const void* address, size_t length, bool write) {
  if (length == 0) return true;
  const auto a = reinterpret_cast<uintptr_t>(address);
  constexpr uintptr_t kPage = 4096;
  auto each = [&](auto touch) {
    return Recovering([&] {
      const uintptr_t last = a + length - 1;
      touch(a);
      for (uintptr_t page = (a & ~(kPage - 1)) + kPage; page <= last && page != 0; page += kPage) touch(page);
      touch(last);
    });
  };
  return write ? each(TouchWrite) : each(TouchRead);
}

bool CopyRecovering(void* to, const void* from, size_t length) {
  if (length == 0) return true;
  return Recovering(
      [&] { CopyBytes(static_cast<unsigned char*>(to), static_cast<const unsigned char*>(from), length); });
}

}  // namespace platform
