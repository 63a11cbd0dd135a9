// Whole pages from the host's anonymous mappings, by region.
#include <sys/mman.h>
#include <unistd.h>

#include <map>
#include <mutex>

#include "platform/win32/errors.h"
#include "platform/win32/memory.h"

namespace platform {
namespace {

struct Regions {
  std::mutex lock;
  std::map<uintptr_t, size_t> sizes;  // by base, in bytes
};

Regions& AllRegions() {
  static auto* regions = new Regions;
  return *regions;
}

}  // namespace

SIZE_T VirtualPageSize() {
  static const SIZE_T page = static_cast<SIZE_T>(sysconf(_SC_PAGESIZE));
  return page;
}

}  // namespace platform

LPVOID VirtualAlloc(LPVOID address, SIZE_T size, DWORD allocationType, DWORD protect) {
  if (address || size == 0 || allocationType != (MEM_COMMIT | MEM_RESERVE) ||
      (protect != PAGE_READWRITE && protect != PAGE_READONLY)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  const SIZE_T page = platform::VirtualPageSize();
  if (size > SIZE_MAX - page) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  const SIZE_T bytes = (size + page - 1) / page * page;
  void* region = mmap(nullptr, bytes, protect == PAGE_READWRITE ? PROT_READ | PROT_WRITE : PROT_READ,
                      MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (region == MAP_FAILED) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  platform::Regions& regions = platform::AllRegions();
  std::lock_guard<std::mutex> guard(regions.lock);
  regions.sizes[reinterpret_cast<uintptr_t>(region)] = bytes;
  return region;
}

BOOL VirtualFree(LPVOID address, SIZE_T size, DWORD freeType) {
  if (!address || size != 0 || freeType != MEM_RELEASE) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  size_t bytes = 0;
  {
    platform::Regions& regions = platform::AllRegions();
    std::lock_guard<std::mutex> guard(regions.lock);
    auto it = regions.sizes.find(reinterpret_cast<uintptr_t>(address));
    if (it == regions.sizes.end()) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    bytes = it->second;
    regions.sizes.erase(it);
  }
  munmap(address, bytes);
  return TRUE;
}
