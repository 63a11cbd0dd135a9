// Probes of client memory. The process reads and writes its own memory
// through process_vm_readv/process_vm_writev, which answer EFAULT for an
// address that is not mapped or lacks the access instead of faulting.
#include "platform/wdm/probe.h"

#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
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

bool IsReadableUserMemory(const void* address, size_t length) {
  if (length == 0) return true;
  if (!CheckRange(address, length)) return false;
  std::vector<unsigned char> values;
  return ReadPageBytes(PageBytes(reinterpret_cast<uintptr_t>(address), length), &values);
}

bool IsWritableUserMemory(void* address, size_t length) {
  if (length == 0) return true;
  if (!CheckRange(address, length)) return false;
  // As the kernel's own probe does: read one byte of each page and write it
  // back at once; a read-only or unmapped page fails.
  std::vector<iovec> remote = PageBytes(reinterpret_cast<uintptr_t>(address), length);
  std::vector<unsigned char> values;
  if (!ReadPageBytes(remote, &values)) return false;
  pid_t self = getpid();
  for (size_t first = 0; first < remote.size(); first += kPagesPerCall) {
    size_t count = std::min(kPagesPerCall, remote.size() - first);
    iovec local{values.data() + first, count};
    ssize_t n = process_vm_writev(self, &local, 1, &remote[first], static_cast<unsigned long>(count), 0);
    if (n != static_cast<ssize_t>(count)) return false;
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
