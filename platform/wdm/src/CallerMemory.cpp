// User memory of an attached program, reached from the machine's process.
// A probe touches one byte in each page of the range, as the probes of the
// own process do; a write probe reads that byte and writes it back (a
// program thread writing the same byte in that instant may see its write
// undone: the probe only ever runs on a range the program handed the
// driver for the request, which the program's own code does not write
// meanwhile).
#include <sys/uio.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <vector>

#include "platform/wdm/caller.h"
#include "platform/wdm/pool.h"

namespace platform::wdm {
namespace {

thread_local pid_t tCaller = 0;
thread_local const CallerLink* tLink = nullptr;
struct LocalBuffer {
  uintptr_t start;
  size_t length;
};
thread_local std::vector<LocalBuffer> tLocalBuffers;

constexpr size_t kIovecs = 512;

// One byte from (to) each page of the range, into (from) `bytes`; false
// unless every page answered.
bool TouchPages(pid_t process, uintptr_t a, size_t length, std::vector<unsigned char>& bytes, bool write) {
  std::vector<uintptr_t> pages;
  const uintptr_t last = a + length - 1;
  pages.push_back(a);
  for (uintptr_t page = (a & ~uintptr_t{PAGE_SIZE - 1}) + PAGE_SIZE; page <= last && page != 0; page += PAGE_SIZE)
    pages.push_back(page);
  if (last != pages.back()) pages.push_back(last);
  if (!write) bytes.assign(pages.size(), 0);
  for (size_t first = 0; first < pages.size(); first += kIovecs) {
    const size_t n = std::min(kIovecs, pages.size() - first);
    std::vector<iovec> local(n), remote(n);
    for (size_t i = 0; i < n; ++i) {
      local[i] = {&bytes[first + i], 1};
      remote[i] = {reinterpret_cast<void*>(pages[first + i]), 1};
    }
    const ssize_t moved = write ? process_vm_writev(process, local.data(), n, remote.data(), n, 0)
                                : process_vm_readv(process, local.data(), n, remote.data(), n, 0);
    if (moved != static_cast<ssize_t>(n)) return false;
  }
  return true;
}

}  // namespace

CallerScope::CallerScope(pid_t process, const CallerLink* link)
    : fOuter(tCaller), fOuterLink(tLink), fOuterBuffers(tLocalBuffers.size()) {
  tCaller = process;
  tLink = link;
}
CallerScope::~CallerScope() {
  tCaller = fOuter;
  tLink = fOuterLink;
  tLocalBuffers.resize(fOuterBuffers);
}

void CallerScope::AddLocalBuffer(const void* address, size_t length) {
  if (address && length) tLocalBuffers.push_back({reinterpret_cast<uintptr_t>(address), length});
}

pid_t CallerProcess() { return tCaller; }
const CallerLink* CurrentCallerLink() { return tCaller ? tLink : nullptr; }

pid_t CallerProcessOf(const void* address, size_t length) {
  if (!tCaller) return 0;
  const auto a = reinterpret_cast<uintptr_t>(address);
  for (const LocalBuffer& buffer : tLocalBuffers)
    if (a >= buffer.start && a - buffer.start <= buffer.length && length <= buffer.length - (a - buffer.start))
      return 0;
  return tCaller;
}

bool IsReadableCallerMemory(pid_t process, const void* address, size_t length) {
  if (length == 0) return true;
  std::vector<unsigned char> bytes;
  return TouchPages(process, reinterpret_cast<uintptr_t>(address), length, bytes, false);
}

bool IsWritableCallerMemory(pid_t process, void* address, size_t length) {
  if (length == 0) return true;
  std::vector<unsigned char> bytes;
  const auto a = reinterpret_cast<uintptr_t>(address);
  return TouchPages(process, a, length, bytes, false) && TouchPages(process, a, length, bytes, true);
}

bool CopyFromCallerMemory(pid_t process, void* to, const void* from, size_t length) {
  if (length == 0) return true;
  iovec local{to, length};
  iovec remote{const_cast<void*>(from), length};
  return process_vm_readv(process, &local, 1, &remote, 1, 0) == static_cast<ssize_t>(length);
}

bool CopyToCallerMemory(pid_t process, void* to, const void* from, size_t length) {
  if (length == 0) return true;
  iovec local{const_cast<void*>(from), length};
  iovec remote{to, length};
  return process_vm_writev(process, &local, 1, &remote, 1, 0) == static_cast<ssize_t>(length);
}

}  // namespace platform::wdm
