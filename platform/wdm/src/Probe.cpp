// Probes of client memory. The process reads and writes its own memory
// through process_vm_readv/process_vm_writev, which answer EFAULT for an
// address that is not mapped or lacks the access instead of faulting.
#include "platform/wdm/probe.h"

#include <sys/uio.h>
#include <unistd.h>

#include <cstring>

#include "KernelArena.h"
#include "platform/wdm/irql.h"

namespace platform::wdm {
namespace {

// Reads each page of the range (one byte per page is enough to learn
// whether the page is mapped readable).
bool PagesReadable(const void* address, size_t length, std::vector<unsigned char>* firstBytes) {
  auto a = reinterpret_cast<uintptr_t>(address);
  uintptr_t last = a + length - 1;
  pid_t self = getpid();
  for (uintptr_t page = a & ~uintptr_t{PAGE_SIZE - 1};; page += PAGE_SIZE) {
    uintptr_t at = page < a ? a : page;
    unsigned char byte = 0;
    iovec local{&byte, 1};
    iovec remote{reinterpret_cast<void*>(at), 1};
    if (process_vm_readv(self, &local, 1, &remote, 1, 0) != 1) return false;
    if (firstBytes) firstBytes->push_back(byte);
    if (page >= (last & ~uintptr_t{PAGE_SIZE - 1})) break;
  }
  return true;
}

}  // namespace

bool IsReadableUserMemory(const void* address, size_t length) {
  if (length == 0) return true;
  auto a = reinterpret_cast<uintptr_t>(address);
  if (a == 0 || a + length < a || a + length > MmUserProbeAddress) return false;
  if (KernelArena::Get().IsKernel(address, length)) return false;
  return PagesReadable(address, length, nullptr);
}

bool IsWritableUserMemory(void* address, size_t length) {
  if (length == 0) return true;
  auto a = reinterpret_cast<uintptr_t>(address);
  if (a == 0 || a + length < a || a + length > MmUserProbeAddress) return false;
  if (KernelArena::Get().IsKernel(address, length)) return false;
  // As the kernel's own probe does: read one byte of each page and write it
  // back; a read-only or unmapped page fails.
  std::vector<unsigned char> bytes;
  if (!PagesReadable(address, length, &bytes)) return false;
  uintptr_t last = a + length - 1;
  pid_t self = getpid();
  size_t i = 0;
  for (uintptr_t page = a & ~uintptr_t{PAGE_SIZE - 1};; page += PAGE_SIZE, ++i) {
    uintptr_t at = page < a ? a : page;
    iovec local{&bytes[i], 1};
    iovec remote{reinterpret_cast<void*>(at), 1};
    if (process_vm_writev(self, &local, 1, &remote, 1, 0) != 1) return false;
    if (page >= (last & ~uintptr_t{PAGE_SIZE - 1})) break;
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
