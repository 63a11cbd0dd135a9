#include "KernelArena.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#if defined(__SANITIZE_ADDRESS__)
#define ZARN_LEAK_CHECKED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(leak_sanitizer)
#define ZARN_LEAK_CHECKED 1
#endif
#endif
#ifdef ZARN_LEAK_CHECKED
#include <sanitizer/lsan_interface.h>
#endif

namespace platform::wdm {
namespace {

constexpr size_t kPage = PAGE_SIZE;
constexpr size_t kChunk = 256 * 1024;

size_t RoundUp(size_t v, size_t a) { return (v + a - 1) / a * a; }

[[noreturn]] void ArenaFailure(const char* what) {
  std::fprintf(stderr, "*** kernel arena: %s failed\n", what);
  std::abort();
}

}  // namespace

KernelArena& KernelArena::Get() {
  static KernelArena* arena = new KernelArena;  // lives for the whole process
  return *arena;
}

KernelArena::KernelArena() : fSmallFree(kSmallLimit / 16 + 1) {
  if (sysconf(_SC_PAGESIZE) != static_cast<long>(kPage)) ArenaFailure("page size check");
  size_t total = kPoolBytes + kSystemBytes;
  void* reserve = mmap(nullptr, total, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (reserve == MAP_FAILED) ArenaFailure("address reservation");
  fFd = memfd_create("zarn-kernel-pool", MFD_CLOEXEC);
  if (fFd < 0) ArenaFailure("memory file");
  if (ftruncate(fFd, static_cast<off_t>(kPoolBytes)) != 0) ArenaFailure("memory file size");
  fBase = static_cast<char*>(reserve);
  if (mmap(fBase, kPoolBytes, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_FIXED, fFd, 0) == MAP_FAILED)
    ArenaFailure("pool mapping");
  fSystem = fBase + kPoolBytes;
  // Offset 0 stays unused so that no block has physical address base + 0
  // and no pool address equals the arena start.
  fFreeByOffset[kPage] = kPoolBytes - kPage;
  fFreeBySize.emplace(kPoolBytes - kPage, kPage);
  fSystemFree[0] = kSystemBytes / kPage;
}

void* KernelArena::AllocateLocked(size_t capacity, size_t alignment) {
  // Best fit among the free ranges that can hold the aligned block.
  for (auto it = fFreeBySize.lower_bound(capacity); it != fFreeBySize.end(); ++it) {
    size_t offset = it->second;
    size_t length = it->first;
    size_t start = RoundUp(offset, alignment);
    if (start + capacity > offset + length) continue;
    fFreeBySize.erase(it);
    fFreeByOffset.erase(offset);
    if (start > offset) {
      fFreeByOffset[offset] = start - offset;
      fFreeBySize.emplace(start - offset, offset);
    }
    size_t end = start + capacity;
    if (end < offset + length) {
      fFreeByOffset[end] = offset + length - end;
      fFreeBySize.emplace(offset + length - end, end);
    }
    NoteUsedLocked(end);
    return fBase + start;
  }
  return nullptr;
}

// The leak checker scans the heap, the stacks and the globals, not mapped
// memory of ours: a heap object the kernel holds only through the pool (a
// driver model behind a device extension) would count as leaked while the
// machine still runs. The part of the pool used so far is scanned as a
// root (in steps of 16 MB; freed blocks are poisoned, so they keep nothing
// alive).
void KernelArena::NoteUsedLocked(size_t end) {
#ifdef ZARN_LEAK_CHECKED
  if (end <= fScannedBytes) return;
  const size_t step = size_t{16} << 20;
  if (fScannedBytes) __lsan_unregister_root_region(fBase, fScannedBytes);
  fScannedBytes = RoundUp(end, step) < kPoolBytes ? RoundUp(end, step) : kPoolBytes;
  __lsan_register_root_region(fBase, fScannedBytes);
#else
  (void)end;
#endif
}

void KernelArena::ReleaseRangeLocked(size_t offset, size_t capacity) {
  auto eraseBySize = [&](size_t off, size_t len) {
    auto range = fFreeBySize.equal_range(len);
    for (auto it = range.first; it != range.second; ++it)
      if (it->second == off) {
        fFreeBySize.erase(it);
        return;
      }
  };
  size_t start = offset;
  size_t length = capacity;
  auto next = fFreeByOffset.lower_bound(offset);
  if (next != fFreeByOffset.begin()) {
    auto prev = std::prev(next);
    if (prev->first + prev->second == start) {
      start = prev->first;
      length += prev->second;
      eraseBySize(prev->first, prev->second);
      fFreeByOffset.erase(prev);
    }
  }
  next = fFreeByOffset.lower_bound(offset);
  if (next != fFreeByOffset.end() && next->first == start + length) {
    length += next->second;
    eraseBySize(next->first, next->second);
    fFreeByOffset.erase(next);
  }
  fFreeByOffset[start] = length;
  fFreeBySize.emplace(length, start);
}

void* KernelArena::Allocate(size_t bytes, ULONG tag, POOL_TYPE type, const void* driver, bool external) {
  Pool::FailureHook hook;
  {
    std::lock_guard<std::mutex> lock(fLock);
    hook = fFailureHook;
  }
  if (external && hook && hook(type, bytes, tag)) return nullptr;
  if (bytes > kPoolBytes) return nullptr;
  size_t request = bytes == 0 ? 1 : bytes;
  char* p = nullptr;
  size_t capacity;
  std::lock_guard<std::mutex> lock(fLock);
  if (request <= kSmallLimit) {
    capacity = RoundUp(request, 16);
    auto& list = fSmallFree[capacity / 16];
    if (!list.empty()) {
      p = fBase + list.back();
      list.pop_back();
    } else {
      if (fChunkNext + capacity > fChunkEnd) {
        char* chunk = static_cast<char*>(AllocateLocked(kChunk, kPage));
        if (!chunk) return nullptr;
        fChunkNext = static_cast<size_t>(chunk - fBase);
        fChunkEnd = fChunkNext + kChunk;
      }
      p = fBase + fChunkNext;
      fChunkNext += capacity;
    }
  } else {
    capacity = RoundUp(request, kPage);
    p = static_cast<char*>(AllocateLocked(capacity, kPage));
    if (!p) return nullptr;
  }
  std::memset(p, 0, capacity);
  fBlocks[static_cast<size_t>(p - fBase)] = Block{bytes, capacity, tag, external, driver};
  TagCount& count = fTags[tag];
  ++count.allocations;
  count.bytes += bytes;
  return p;
}

bool KernelArena::Free(void* p, ULONG* tag, size_t* bytes) {
  if (!InPool(p)) return false;
  std::lock_guard<std::mutex> lock(fLock);
  size_t offset = static_cast<size_t>(static_cast<char*>(p) - fBase);
  auto it = fBlocks.find(offset);
  if (it == fBlocks.end()) return false;
  Block block = it->second;
  fBlocks.erase(it);
  if (tag) *tag = block.tag;
  if (bytes) *bytes = block.bytes;
  auto count = fTags.find(block.tag);
  if (count != fTags.end()) {
    --count->second.allocations;
    count->second.bytes -= block.bytes;
    if (count->second.allocations == 0) fTags.erase(count);
  }
  // Freed memory is poisoned so that a use after free shows.
  if (block.capacity <= kChunk) std::memset(p, 0xDD, block.capacity);
  if (block.capacity <= kSmallLimit)
    fSmallFree[block.capacity / 16].push_back(offset);
  else
    ReleaseRangeLocked(offset, block.capacity);
  return true;
}

bool KernelArena::IsAllocation(const void* p) {
  if (!InPool(p)) return false;
  std::lock_guard<std::mutex> lock(fLock);
  return fBlocks.count(static_cast<size_t>(static_cast<const char*>(p) - fBase)) != 0;
}

bool KernelArena::IsWholePageBlock(uint64_t offset, size_t length) {
  std::lock_guard<std::mutex> lock(fLock);
  auto it = fBlocks.find(static_cast<size_t>(offset));
  return it != fBlocks.end() && it->second.capacity > kSmallLimit && it->second.capacity >= length;
}

bool KernelArena::Peek(const void* p, ULONG* tag, size_t* bytes) {
  if (!InPool(p)) return false;
  std::lock_guard<std::mutex> lock(fLock);
  auto it = fBlocks.find(static_cast<size_t>(static_cast<const char*>(p) - fBase));
  if (it == fBlocks.end()) return false;
  if (tag) *tag = it->second.tag;
  if (bytes) *bytes = it->second.bytes;
  return true;
}

bool KernelArena::InPool(const void* p, size_t length) const {
  auto a = reinterpret_cast<uintptr_t>(p);
  auto base = reinterpret_cast<uintptr_t>(fBase);
  return a >= base && a < base + kPoolBytes && length <= base + kPoolBytes - a;
}

bool KernelArena::InSystemSpace(const void* p, size_t length) const {
  auto a = reinterpret_cast<uintptr_t>(p);
  auto base = reinterpret_cast<uintptr_t>(fSystem);
  return a >= base && a < base + kSystemBytes && length <= base + kSystemBytes - a;
}

bool KernelArena::IsKernel(const void* p, size_t length) const {
  // Any overlap with the arena's range counts as kernel memory.
  auto a = reinterpret_cast<uintptr_t>(p);
  auto start = reinterpret_cast<uintptr_t>(fBase);
  auto end = start + kPoolBytes + kSystemBytes;
  uintptr_t last = length == 0 ? a : a + (length - 1);
  if (last < a) return true;  // wraps around
  return a < end && last >= start;
}

void* KernelArena::MapSystem(const std::vector<uint64_t>& pageOffsets) {
  size_t pages = pageOffsets.size();
  if (pages == 0) return nullptr;
  std::lock_guard<std::mutex> lock(fLock);
  for (auto it = fSystemFree.begin(); it != fSystemFree.end(); ++it) {
    if (it->second < pages) continue;
    size_t first = it->first;
    size_t count = it->second;
    fSystemFree.erase(it);
    if (count > pages) fSystemFree[first + pages] = count - pages;
    char* va = fSystem + first * kPage;
    // Map runs of consecutive file pages at once.
    for (size_t i = 0; i < pages;) {
      size_t run = 1;
      while (i + run < pages && pageOffsets[i + run] == pageOffsets[i] + run * kPage) ++run;
      if (mmap(va + i * kPage, run * kPage, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_FIXED, fFd,
               static_cast<off_t>(pageOffsets[i])) == MAP_FAILED)
        ArenaFailure("system mapping");
      i += run;
    }
    fSystemMaps[first] = pageOffsets;
    return va;
  }
  return nullptr;
}

void KernelArena::RemapSystemViews(uint64_t offset, size_t pages, int fd, uint64_t fdOffset) {
  std::lock_guard<std::mutex> lock(fLock);
  const uint64_t end = offset + pages * kPage;
  for (const auto& [first, offsets] : fSystemMaps) {
    for (size_t i = 0; i < offsets.size(); ++i) {
      if (offsets[i] < offset || offsets[i] >= end) continue;
      const int file = fd >= 0 ? fd : fFd;
      const off_t at = static_cast<off_t>(fd >= 0 ? fdOffset + (offsets[i] - offset) : offsets[i]);
      if (mmap(fSystem + (first + i) * kPage, kPage, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_FIXED, file, at) ==
          MAP_FAILED)
        ArenaFailure("system remapping");
    }
  }
}

void KernelArena::UnmapSystem(void* address, size_t pages) {
  std::lock_guard<std::mutex> lock(fLock);
  size_t first = static_cast<size_t>(static_cast<char*>(address) - fSystem) / kPage;
  fSystemMaps.erase(first);
  char* va = fSystem + first * kPage;
  if (mmap(va, pages * kPage, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED | MAP_NORESERVE, -1, 0) == MAP_FAILED)
    ArenaFailure("system unmapping");
  // Give the range back, joining its neighbours.
  size_t start = first;
  size_t count = pages;
  auto next = fSystemFree.lower_bound(first);
  if (next != fSystemFree.begin()) {
    auto prev = std::prev(next);
    if (prev->first + prev->second == start) {
      start = prev->first;
      count += prev->second;
      fSystemFree.erase(prev);
    }
  }
  next = fSystemFree.lower_bound(start + count);
  if (next != fSystemFree.end() && next->first == start + count) {
    count += next->second;
    fSystemFree.erase(next);
  }
  fSystemFree[start] = count;
}

uint64_t KernelArena::SystemOffset(const void* p) {
  if (!InSystemSpace(p)) return UINT64_MAX;
  std::lock_guard<std::mutex> lock(fLock);
  size_t page = static_cast<size_t>(static_cast<const char*>(p) - fSystem) / kPage;
  auto it = fSystemMaps.upper_bound(page);
  if (it == fSystemMaps.begin()) return UINT64_MAX;
  --it;
  size_t index = page - it->first;
  if (index >= it->second.size()) return UINT64_MAX;
  return it->second[index] + (reinterpret_cast<uintptr_t>(p) & (kPage - 1));
}

std::vector<PoolTagUsage> KernelArena::Usage(bool filterDriver, const void* driver) {
  std::lock_guard<std::mutex> lock(fLock);
  std::map<ULONG, PoolTagUsage> byTag;
  if (!filterDriver) {
    for (auto& [tag, count] : fTags) byTag[tag] = PoolTagUsage{tag, count.allocations, count.bytes};
  } else {
    for (auto& [offset, block] : fBlocks) {
      if (block.driver != driver) continue;
      PoolTagUsage& u = byTag[block.tag];
      u.tag = block.tag;
      ++u.allocations;
      u.bytes += block.bytes;
    }
  }
  std::vector<PoolTagUsage> out;
  for (auto& [tag, usage] : byTag) out.push_back(usage);
  return out;
}

size_t KernelArena::TagAllocations(ULONG tag) {
  std::lock_guard<std::mutex> lock(fLock);
  auto it = fTags.find(tag);
  return it == fTags.end() ? 0 : it->second.allocations;
}

size_t KernelArena::TagBytes(ULONG tag) {
  std::lock_guard<std::mutex> lock(fLock);
  auto it = fTags.find(tag);
  return it == fTags.end() ? 0 : it->second.bytes;
}

void KernelArena::Disown(const void* driver) {
  static const char kUnloaded = 0;
  std::lock_guard<std::mutex> lock(fLock);
  for (auto& [offset, block] : fBlocks)
    if (block.driver == driver) block.driver = &kUnloaded;
}

void KernelArena::Reassign(const void* p, const void* driver) {
  if (!InPool(p)) return;
  std::lock_guard<std::mutex> lock(fLock);
  auto it = fBlocks.find(static_cast<size_t>(static_cast<const char*>(p) - fBase));
  if (it != fBlocks.end()) it->second.driver = driver;
}

void KernelArena::SetFailureHook(Pool::FailureHook hook) {
  std::lock_guard<std::mutex> lock(fLock);
  fFailureHook = std::move(hook);
}

}  // namespace platform::wdm
