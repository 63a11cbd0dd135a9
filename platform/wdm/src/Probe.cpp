// Probes of client memory. A read probe has each page's word read by a
// futex wait (a long range: read at once through process_vm_readv); a
// write probe touches each page with an atomic add of zero through the
// futex call. Each answers EFAULT for an address that is not mapped or
// lacks the access, instead of faulting.
#include "platform/wdm/probe.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <cstring>
#include <vector>

#include "KernelArena.h"
#include "platform/wdm/irql.h"

namespace platform::wdm {
namespace {

// One byte per page is enough to learn whether a page is mapped with the
// access; the pages of a range go to the system in batches of this many, so
// a probe of a large buffer costs a few calls, not two per page.
constexpr size_t kPagesPerCall = 512;

// The address of one byte in each page of [a, a + length): the first byte
// of the range, then the start of every following page.
std::vector<iovec> PageBytes(uintptr_t a, size_t length) {
  std::vector<iovec> bytes;
  uintptr_t lastPage = (a + length - 1) & ~uintptr_t{PAGE_SIZE - 1};
  for (uintptr_t page = a & ~uintptr_t{PAGE_SIZE - 1};; page += PAGE_SIZE) {
    bytes.push_back(iovec{reinterpret_cast<void*>(page < a ? a : page), 1});
    if (page >= lastPage) break;
  }
  return bytes;
}

// Reads the byte of each page into `values` (one per page); false when any
// page cannot be read.
bool ReadPageBytes(const std::vector<iovec>& remote, std::vector<unsigned char>* values) {
  values->assign(remote.size(), 0);
  pid_t self = getpid();
  for (size_t first = 0; first < remote.size(); first += kPagesPerCall) {
    size_t count = std::min(kPagesPerCall, remote.size() - first);
    iovec local{values->data() + first, count};
    ssize_t n = process_vm_readv(self, &local, 1, &remote[first], static_cast<unsigned long>(count), 0);
    if (n != static_cast<ssize_t>(count)) return false;
  }
  return true;
}

bool CheckRange(const void* address, size_t length) {
  auto a = reinterpret_cast<uintptr_t>(address);
  if (a == 0 || a + length < a || a + length > MmUserProbeAddress) return false;
  return !KernelArena::Get().IsKernel(address, length);
}

}  // namespace

// Whether the aligned word holding `byte` can be read: a futex wait reads
// the word and answers EFAULT when it cannot, EAGAIN at once when the word
// differs from the value given. The value is one that memory seldom holds;
// when the word does hold it, the wait ends at once by its zero time-out
// (ETIMEDOUT), only a little slower.
bool WordReadable(const void* byte) {
  constexpr uint32_t kSeldomHeld = 0xC3A5E1F7u;
  auto word = reinterpret_cast<const uint32_t*>(reinterpret_cast<uintptr_t>(byte) & ~uintptr_t{3});
  timespec noWait{0, 0};
  if (syscall(SYS_futex, word, FUTEX_WAIT_PRIVATE, kSeldomHeld, &noWait, nullptr, 0) == 0) return true;
  return errno != EFAULT;
}

// A few pages are checked one call each; a longer range in batches.
constexpr size_t kPagesCheckedSingly = 8;

bool IsReadableUserMemory(const void* address, size_t length) {
  if (length == 0) return true;
  if (!CheckRange(address, length)) return false;
  std::vector<iovec> pages = PageBytes(reinterpret_cast<uintptr_t>(address), length);
  if (pages.size() <= kPagesCheckedSingly) {
    for (const iovec& byte : pages)
      if (!WordReadable(byte.iov_base)) return false;
    return true;
  }
  std::vector<unsigned char> values;
  return ReadPageBytes(pages, &values);
}

bool IsWritableUserMemory(void* address, size_t length) {
  if (length == 0) return true;
  if (!CheckRange(address, length)) return false;
  // One word in each page gets an atomic add of zero through the futex
  // call, which needs write access and answers EFAULT instead of faulting.
  // Unlike reading a byte and writing it back, an atomic add of zero cannot
  // undo what another thread of the program writes there meanwhile.
  int wakeTarget = 0;
  const int addZero = FUTEX_OP(FUTEX_OP_ADD, 0, FUTEX_OP_CMP_EQ, 0);
  for (const iovec& byte : PageBytes(reinterpret_cast<uintptr_t>(address), length)) {
    auto word = reinterpret_cast<uint32_t*>(reinterpret_cast<uintptr_t>(byte.iov_base) & ~uintptr_t{3});
    if (syscall(SYS_futex, &wakeTarget, FUTEX_WAKE_OP_PRIVATE, 0, nullptr, word, addZero) < 0) return false;
  }
  return true;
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
