// The kernel arena: one reserved address range, apart from all user memory.
// Its first part holds pool, backed by a memory file so that any pool page
// can be mapped a second time; its second part takes the system-space
// mappings of MDLs. Physical addresses of the machine are offsets in the
// memory file plus a base, all below 4 GiB.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "platform/wdm/pool.h"

namespace platform::wdm {

class KernelArena {
 public:
  static constexpr size_t kPoolBytes = size_t{1} << 30;
  static constexpr size_t kSystemBytes = size_t{512} << 20;
  static constexpr uint64_t kPhysicalBase = 0x01000000;

  static KernelArena& Get();

  // A zero-filled block; null when the arena is exhausted or the failure
  // hook refuses it. Blocks of a page or more are page-aligned.
  void* Allocate(size_t bytes, ULONG tag, POOL_TYPE type, const void* driver, bool external);
  // Frees a block; false when p is not the start of one. tag (optional)
  // receives the block's tag, bytes its size.
  bool Free(void* p, ULONG* tag, size_t* bytes);
  bool IsAllocation(const void* p);
  // Whether a block of whole pages (a page or more) starts at the memory
  // file offset and holds `length` bytes from there: pages no other block
  // shares.
  bool IsWholePageBlock(uint64_t offset, size_t length);
  // The tag and size of a live block; false when p starts none.
  bool Peek(const void* p, ULONG* tag, size_t* bytes);

  bool InPool(const void* p, size_t length = 1) const;
  bool InSystemSpace(const void* p, size_t length = 1) const;
  bool IsKernel(const void* p, size_t length) const;
  // The memory file offset of a pool address.
  uint64_t PoolOffset(const void* p) const { return static_cast<uint64_t>(static_cast<const char*>(p) - fBase); }
  char* PoolAddress(uint64_t offset) const { return fBase + offset; }
  int MemoryFile() const { return fFd; }

  // Maps memory-file pages (offsets) into system space, contiguously.
  void* MapSystem(const std::vector<uint64_t>& pageOffsets);
  void UnmapSystem(void* address, size_t pages);
  // Points every system-space view of the memory-file pages [offset,
  // offset + pages) at `fd` from `fdOffset` on (the pages moved to a file
  // of their own that a program maps), or back at the memory file with
  // fd -1, so that the views and the pool address see the same bytes.
  void RemapSystemViews(uint64_t offset, size_t pages, int fd, uint64_t fdOffset);
  // The memory-file offset behind a system-space address, or UINT64_MAX.
  uint64_t SystemOffset(const void* p);

  std::vector<PoolTagUsage> Usage(bool filterDriver, const void* driver);
  size_t TagAllocations(ULONG tag);
  size_t TagBytes(ULONG tag);

  // Hands the driver's outstanding blocks to no driver (the driver object
  // goes away; a later one at the same address must not inherit them).
  void Disown(const void* driver);
  // Hands one block to another owner (null: the kernel itself).
  void Reassign(const void* p, const void* driver);

  void SetFailureHook(Pool::FailureHook hook);
  // Page budget of MmAllocatePagesForMdl.
  size_t fPageLimit = 0;
  size_t fPagesOut = 0;

 private:
  KernelArena();
  void* AllocateLocked(size_t capacity, size_t alignment);
  void ReleaseRangeLocked(size_t offset, size_t capacity);
  void NoteUsedLocked(size_t end);

  struct Block {
    size_t bytes;
    size_t capacity;
    ULONG tag;
    bool external;  // counted as pool of a driver (not kernel bookkeeping)
    const void* driver;
  };
  struct TagCount {
    size_t allocations = 0;
    size_t bytes = 0;
  };

  std::mutex fLock;
  char* fBase = nullptr;
  char* fSystem = nullptr;
  int fFd = -1;
  // Free ranges of the pool by offset (coalesced) and by size.
  std::map<size_t, size_t> fFreeByOffset;
  std::multimap<size_t, size_t> fFreeBySize;
  // Small blocks: free lists per 16-byte size class.
  static constexpr size_t kSmallLimit = 2048;
  std::vector<std::vector<size_t>> fSmallFree;
  size_t fChunkNext = 0;
  size_t fChunkEnd = 0;
  // The part of the pool the leak checker scans (sanitizer builds).
  size_t fScannedBytes = 0;
  std::unordered_map<size_t, Block> fBlocks;
  std::unordered_map<ULONG, TagCount> fTags;
  Pool::FailureHook fFailureHook;
  // System space: free page ranges (page index -> count) and mappings.
  std::map<size_t, size_t> fSystemFree;
  std::map<size_t, std::vector<uint64_t>> fSystemMaps;
};

}  // namespace platform::wdm
