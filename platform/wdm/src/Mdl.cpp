// Memory descriptor lists, page allocations and mappings.
#include <sys/mman.h>
#include <unistd.h>

#include <functional>
#include <map>
#include <set>
#include <mutex>

#include "Internal.h"
#include "KernelArena.h"
#include "platform/wdm/caller.h"
#include "platform/wdm/mm.h"
#include "platform/wdm/probe.h"
#include "platform/win32/machine_turn.h"

namespace platform::wdm {
namespace {

// Page frames: arena pages count from the machine's physical base; a page
// of a user buffer (no machine memory behind it here) carries this mark
// and its own page number.
constexpr PFN_NUMBER kForeignFrame = PFN_NUMBER{1} << 40;
constexpr PFN_NUMBER kArenaFirstFrame = KernelArena::kPhysicalBase >> PAGE_SHIFT;

struct UserMapping {
  size_t pages;
  std::vector<uint64_t> offsets;  // memory-file offset of each page
};

struct MdlState {
  std::mutex lock;
  std::map<uintptr_t, UserMapping> userMappings;  // page-aligned base -> size
  std::map<uintptr_t, uintptr_t> contiguousBlocks;  // handed-out address -> block
  size_t lockedPages = 0;
  // MDLs whose pages MmProbeAndLockPages locked (a driver may also set
  // MDL_PAGES_LOCKED on an MDL of non-paged memory to map it; that MDL has
  // nothing to unlock).
  std::set<const MDL*> probed;
  // Of those, the MDLs of an attached program's pages: they lie in the
  // program's process, so the machine has no address of its own for them.
  std::set<const MDL*> callerPages;
  // System mappings of an attached program's pages: their shared memory
  // file mapped in the machine (base -> pages).
  std::map<uintptr_t, size_t> callerSystemMappings;
  // Machine pages mapped into an attached program. The pages move to a
  // memory file of their own while the program maps them (the kernel's
  // address then shows that file), so the program is given those pages and
  // no other of the pool.
  struct MovedPages {
    int fd = -1;
    size_t pages = 0;
    int users = 0;
  };
  std::map<uint64_t, MovedPages> movedPages;  // first pool offset -> file
  struct CallerMapping {
    uintptr_t callerBase;
    uint64_t firstOffset;
    size_t pages;
    std::function<void(uintptr_t, size_t)> unmap;
  };
  std::map<const MDL*, std::vector<CallerMapping>> callerUserMappings;
  std::function<bool(KPROCESSOR_MODE)> mappingFailure;
};

MdlState& State() {
  static MdlState* s = new MdlState;
  return *s;
}

ULONG PageCount(const MDL* mdl) { return ADDRESS_AND_SIZE_TO_SPAN_PAGES(MmGetMdlVirtualAddress(mdl), mdl->ByteCount); }

// The frame of the page at address `page` (page-aligned).
PFN_NUMBER FrameOf(uintptr_t page) {
  KernelArena& arena = KernelArena::Get();
  auto* p = reinterpret_cast<const void*>(page);
  if (arena.InPool(p)) return kArenaFirstFrame + (arena.PoolOffset(p) >> PAGE_SHIFT);
  uint64_t offset = arena.SystemOffset(p);
  if (offset != UINT64_MAX) return kArenaFirstFrame + (offset >> PAGE_SHIFT);
  {
    std::lock_guard<std::mutex> lock(State().lock);
    auto it = State().userMappings.upper_bound(page);
    if (it != State().userMappings.begin()) {
      --it;
      // A user mapping of arena pages has the frames of those pages.
      if (page < it->first + it->second.pages * PAGE_SIZE)
        return kArenaFirstFrame + (it->second.offsets[(page - it->first) >> PAGE_SHIFT] >> PAGE_SHIFT);
    }
  }
  return kForeignFrame | (page >> PAGE_SHIFT);
}

// `caller`: the pages are an attached program's own, wherever they lie:
// none is a page of the machine, also where the address falls in the
// machine's arena.
void FillFrames(PMDL mdl, bool caller = false) {
  ULONG pages = PageCount(mdl);
  auto start = reinterpret_cast<uintptr_t>(mdl->StartVa);
  PPFN_NUMBER frames = MmGetMdlPfnArray(mdl);
  for (ULONG i = 0; i < pages; ++i) {
    const uintptr_t page = start + static_cast<uintptr_t>(i) * PAGE_SIZE;
    frames[i] = caller ? (kForeignFrame | (page >> PAGE_SHIFT)) : FrameOf(page);
  }
}

bool AllArenaFrames(PMDL mdl, std::vector<uint64_t>* offsets) {
  ULONG pages = PageCount(mdl);
  PPFN_NUMBER frames = MmGetMdlPfnArray(mdl);
  for (ULONG i = 0; i < pages; ++i) {
    if (frames[i] & kForeignFrame) return false;
    offsets->push_back((frames[i] - kArenaFirstFrame) << PAGE_SHIFT);
  }
  return pages > 0;
}

bool IsCallerPages(const MDL* mdl) {
  std::lock_guard<std::mutex> lock(State().lock);
  return State().callerPages.count(mdl) != 0;
}

// The caller's locked pages, mapped in the machine through the memory file
// the program shares them by.
PVOID MapCallerPages(PMDL mdl) {
  const CallerLink* link = CurrentCallerLink();
  if (!link || !link->sharePages) return nullptr;
  const size_t pages = PageCount(mdl);
  const int fd = link->sharePages(reinterpret_cast<uintptr_t>(mdl->StartVa), pages);
  if (fd < 0) return nullptr;
  // The program keeps the file: one it could cut short under the driver's
  // mapping would fault the machine, so only a file sealed at its size is
  // mapped.
  if (!platform::machine::IsSealedMemoryFile(fd, pages * PAGE_SIZE)) {
    close(fd);
    return nullptr;
  }
  void* base = mmap(nullptr, pages * PAGE_SIZE, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  close(fd);
  if (base == MAP_FAILED) return nullptr;
  NoteSharedCallerPages(CallerProcess(), reinterpret_cast<uintptr_t>(mdl->StartVa), pages * PAGE_SIZE, base);
  std::lock_guard<std::mutex> lock(State().lock);
  State().callerSystemMappings[reinterpret_cast<uintptr_t>(base)] = pages;
  return static_cast<char*>(base) + mdl->ByteOffset;
}

// Moves pool pages to a memory file of their own (or finds them moved).
int MovePoolPages(uint64_t firstOffset, size_t pages) {
  KernelArena& arena = KernelArena::Get();
  std::lock_guard<std::mutex> lock(State().lock);
  auto it = State().movedPages.find(firstOffset);
  if (it != State().movedPages.end()) {
    ++it->second.users;
    return it->second.fd;
  }
  const size_t length = pages * PAGE_SIZE;
  // The program is given the file: sealed at its size, so it cannot cut
  // the pool's pages away under the kernel.
  const int fd = platform::machine::NewSealedMemoryFile("zarn-user-mapping", length);
  if (fd < 0) return -1;
  char* va = arena.PoolAddress(firstOffset);
  if (pwrite(fd, va, length, 0) != static_cast<ssize_t>(length) ||
      mmap(va, length, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_FIXED, fd, 0) == MAP_FAILED) {
    close(fd);
    return -1;
  }
  // A system-space view of the pages (a driver's address for pages of its
  // own, made by MmGetSystemAddressForMdlSafe) moves with them.
  arena.RemapSystemViews(firstOffset, pages, fd, 0);
  State().movedPages[firstOffset] = MdlState::MovedPages{fd, pages, 1};
  return fd;
}

// Puts moved pool pages back into the kernel's memory file once no program
// maps them.
void ReleasePoolPages(uint64_t firstOffset) {
  KernelArena& arena = KernelArena::Get();
  std::lock_guard<std::mutex> lock(State().lock);
  auto it = State().movedPages.find(firstOffset);
  if (it == State().movedPages.end() || --it->second.users > 0) return;
  const size_t length = it->second.pages * PAGE_SIZE;
  char* va = arena.PoolAddress(firstOffset);
  if (pwrite(arena.MemoryFile(), va, length, static_cast<off_t>(firstOffset)) != static_cast<ssize_t>(length) ||
      mmap(va, length, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_FIXED, arena.MemoryFile(),
           static_cast<off_t>(firstOffset)) == MAP_FAILED)
    KernelBugCheck("the pool pages an attached program mapped could not be put back", 0x76);
  arena.RemapSystemViews(firstOffset, it->second.pages, -1, 0);
  close(it->second.fd);
  State().movedPages.erase(it);
}

// Kernel pages mapped into the attached program this thread acts for.
PVOID MapToCaller(PMDL mdl, const std::vector<uint64_t>& offsets, bool readOnly) {
  const CallerLink* link = CurrentCallerLink();
  if (!link || !link->mapPages || offsets.empty()) return nullptr;
  const size_t pages = offsets.size();
  for (size_t i = 1; i < pages; ++i)
    if (offsets[i] != offsets[0] + i * PAGE_SIZE) return nullptr;
  // Only pages that are the buffer's alone: the program must not reach
  // any other kernel memory through its mapping.
  if (!KernelArena::Get().IsWholePageBlock(offsets[0], pages * PAGE_SIZE)) return nullptr;
  const int fd = MovePoolPages(offsets[0], pages);
  if (fd < 0) return nullptr;
  const uintptr_t base = link->mapPages(fd, pages, readOnly);
  if (!base) {
    ReleasePoolPages(offsets[0]);
    return nullptr;
  }
  std::lock_guard<std::mutex> lock(State().lock);
  State().callerUserMappings[mdl].push_back(MdlState::CallerMapping{base, offsets[0], pages, link->unmapPages});
  return reinterpret_cast<char*>(base) + mdl->ByteOffset;
}

// Undoes MapCallerPages or MapToCaller for the address; false when the
// address is neither.
bool UnmapCallerAddress(PVOID address, PMDL mdl) {
  const auto page = reinterpret_cast<uintptr_t>(PAGE_ALIGN(address));
  std::unique_lock<std::mutex> lock(State().lock);
  auto system = State().callerSystemMappings.find(page);
  if (system != State().callerSystemMappings.end()) {
    ForgetSharedCallerPages(reinterpret_cast<void*>(page));
    munmap(reinterpret_cast<void*>(page), system->second * PAGE_SIZE);
    State().callerSystemMappings.erase(system);
    if (mdl->MappedSystemVa == address) mdl->MdlFlags &= ~MDL_MAPPED_TO_SYSTEM_VA;
    return true;
  }
  auto user = State().callerUserMappings.find(mdl);
  if (user == State().callerUserMappings.end()) return false;
  for (auto it = user->second.begin(); it != user->second.end(); ++it) {
    if (it->callerBase != page) continue;
    MdlState::CallerMapping mapping = *it;
    user->second.erase(it);
    if (user->second.empty()) State().callerUserMappings.erase(user);
    lock.unlock();
    if (mapping.unmap) mapping.unmap(mapping.callerBase, mapping.pages * PAGE_SIZE);
    ReleasePoolPages(mapping.firstOffset);
    return true;
  }
  return false;
}

bool MappingFails(KPROCESSOR_MODE mode) {
  std::function<bool(KPROCESSOR_MODE)> hook;
  {
    std::lock_guard<std::mutex> lock(State().lock);
    hook = State().mappingFailure;
  }
  return hook && hook(mode);
}

PVOID MapToUser(PMDL mdl, const std::vector<uint64_t>& offsets, bool readOnly) {
  size_t pages = offsets.size();
  void* base = mmap(nullptr, pages * PAGE_SIZE, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (base == MAP_FAILED) return nullptr;
  int fd = KernelArena::Get().MemoryFile();
  for (size_t i = 0; i < pages;) {
    size_t run = 1;
    while (i + run < pages && offsets[i + run] == offsets[i] + run * PAGE_SIZE) ++run;
    if (mmap(static_cast<char*>(base) + i * PAGE_SIZE, run * PAGE_SIZE, readOnly ? PROT_READ : PROT_READ | PROT_WRITE,
             MAP_SHARED | MAP_FIXED, fd, static_cast<off_t>(offsets[i])) == MAP_FAILED) {
      munmap(base, pages * PAGE_SIZE);
      return nullptr;
    }
    i += run;
  }
  std::lock_guard<std::mutex> lock(State().lock);
  State().userMappings[reinterpret_cast<uintptr_t>(base)] = UserMapping{pages, offsets};
  return static_cast<char*>(base) + mdl->ByteOffset;
}

}  // namespace

void SetMappingFailureHook(std::function<bool(KPROCESSOR_MODE mode)> hook) {
  std::lock_guard<std::mutex> lock(State().lock);
  State().mappingFailure = std::move(hook);
}

size_t UserMappingCount() {
  std::lock_guard<std::mutex> lock(State().lock);
  return State().userMappings.size();
}

size_t LockedUserPages() {
  std::lock_guard<std::mutex> lock(State().lock);
  return State().lockedPages;
}

}  // namespace platform::wdm

using namespace platform::wdm;

SIZE_T MmSizeOfMdl(PVOID base, SIZE_T length) {
  return sizeof(MDL) + ADDRESS_AND_SIZE_TO_SPAN_PAGES(base, length) * sizeof(PFN_NUMBER);
}

void MmInitializeMdl(PMDL mdl, PVOID base, SIZE_T length) {
  mdl->Next = nullptr;
  mdl->Size = static_cast<CSHORT>(MmSizeOfMdl(base, length));
  mdl->MdlFlags = 0;
  mdl->Process = nullptr;
  mdl->MappedSystemVa = nullptr;
  mdl->StartVa = PAGE_ALIGN(base);
  mdl->ByteOffset = BYTE_OFFSET(base);
  mdl->ByteCount = static_cast<ULONG>(length);
}

void MmPrepareMdlForReuse(PMDL mdl) {
  if (mdl->MdlFlags & MDL_PARTIAL_HAS_BEEN_MAPPED) MmUnmapLockedPages(mdl->MappedSystemVa, mdl);
  mdl->MdlFlags &= ~(MDL_PARTIAL_HAS_BEEN_MAPPED | MDL_MAPPED_TO_SYSTEM_VA);
}

PMDL IoAllocateMdl(PVOID virtualAddress, ULONG length, BOOLEAN secondaryBuffer, BOOLEAN, PIRP irp) {
  if (!CheckIrql("IoAllocateMdl", DISPATCH_LEVEL)) return nullptr;
  if (length == 0 || reinterpret_cast<uintptr_t>(virtualAddress) + length < reinterpret_cast<uintptr_t>(virtualAddress))
    return nullptr;
  auto* mdl = static_cast<PMDL>(KernelAllocate(MmSizeOfMdl(virtualAddress, length), ZarnPoolTag("Mdl ")));
  if (!mdl) return nullptr;
  MmInitializeMdl(mdl, virtualAddress, length);
  if (irp) {
    if (!secondaryBuffer) {
      irp->MdlAddress = mdl;
    } else {
      PMDL tail = irp->MdlAddress;
      if (!tail) {
        irp->MdlAddress = mdl;
      } else {
        while (tail->Next) tail = tail->Next;
        tail->Next = mdl;
      }
    }
  }
  return mdl;
}

void IoFreeMdl(PMDL mdl) {
  if (!mdl) return;
  bool probed;
  {
    std::lock_guard<std::mutex> lock(State().lock);
    probed = State().probed.count(mdl) != 0;
  }
  if (probed) {
    KernelBugCheck("IoFreeMdl of an MDL whose pages are still locked", DRIVER_LEFT_LOCKED_PAGES_IN_PROCESS);
    return;
  }
  if ((mdl->MdlFlags & MDL_MAPPED_TO_SYSTEM_VA) && KernelArena::Get().InSystemSpace(mdl->MappedSystemVa)) {
    KernelBugCheck("IoFreeMdl of an MDL that is still mapped to system space", 0x76);
    return;
  }
  ExFreePool(mdl);
}

void IoBuildPartialMdl(PMDL source, PMDL target, PVOID virtualAddress, ULONG length) {
  auto sourceVa = reinterpret_cast<uintptr_t>(MmGetMdlVirtualAddress(source));
  auto va = reinterpret_cast<uintptr_t>(virtualAddress);
  if (length == 0) length = static_cast<ULONG>(sourceVa + source->ByteCount - va);
  MmInitializeMdl(target, virtualAddress, length);
  size_t firstPage = (reinterpret_cast<uintptr_t>(PAGE_ALIGN(virtualAddress)) -
                      reinterpret_cast<uintptr_t>(source->StartVa)) >> PAGE_SHIFT;
  ULONG pages = ADDRESS_AND_SIZE_TO_SPAN_PAGES(virtualAddress, length);
  for (ULONG i = 0; i < pages; ++i) MmGetMdlPfnArray(target)[i] = MmGetMdlPfnArray(source)[firstPage + i];
  target->MdlFlags = MDL_PARTIAL;
  if (source->MdlFlags & (MDL_MAPPED_TO_SYSTEM_VA | MDL_SOURCE_IS_NONPAGED_POOL)) {
    target->MappedSystemVa = static_cast<char*>(source->MappedSystemVa) + (va - sourceVa);
    target->MdlFlags |= MDL_SOURCE_IS_NONPAGED_POOL;
  }
}

void MmProbeAndLockPages(PMDL mdl, KPROCESSOR_MODE mode, LOCK_OPERATION operation) {
  if (!CheckIrql("MmProbeAndLockPages", DISPATCH_LEVEL)) ExRaiseStatus(STATUS_ACCESS_VIOLATION);
  if (mdl->MdlFlags & (MDL_PAGES_LOCKED | MDL_SOURCE_IS_NONPAGED_POOL)) {
    KernelBugCheck("MmProbeAndLockPages of an MDL that is already locked or describes nonpaged pool", 0x76);
    ExRaiseStatus(STATUS_ACCESS_VIOLATION);
  }
  PVOID va = MmGetMdlVirtualAddress(mdl);
  bool write = operation != IoReadAccess;
  if (mode == UserMode) {
    bool ok = write ? IsWritableUserMemory(va, mdl->ByteCount) : IsReadableUserMemory(va, mdl->ByteCount);
    if (!ok) ExRaiseStatus(STATUS_ACCESS_VIOLATION);
  } else if (!KernelArena::Get().IsKernel(va, mdl->ByteCount)) {
    // Kernel callers may lock user memory too; it must still be there.
    if (!IsReadableUserMemory(va, mdl->ByteCount)) ExRaiseStatus(STATUS_ACCESS_VIOLATION);
  }
  const bool callerPages = mode == UserMode && CallerProcessOf(va, mdl->ByteCount);
  FillFrames(mdl, callerPages);
  mdl->MdlFlags |= MDL_PAGES_LOCKED | (write ? MDL_WRITE_OPERATION : 0);
  mdl->Process = PsGetCurrentProcess();
  std::lock_guard<std::mutex> lock(State().lock);
  State().lockedPages += PageCount(mdl);
  State().probed.insert(mdl);
  if (callerPages) State().callerPages.insert(mdl);
}

void MmUnlockPages(PMDL mdl) {
  if (!(mdl->MdlFlags & MDL_PAGES_LOCKED)) {
    KernelBugCheck("MmUnlockPages of an MDL that is not locked", 0x76);
    return;
  }
  if (mdl->MdlFlags & MDL_MAPPED_TO_SYSTEM_VA) MmUnmapLockedPages(mdl->MappedSystemVa, mdl);
  mdl->MdlFlags &= ~(MDL_PAGES_LOCKED | MDL_WRITE_OPERATION);
  std::lock_guard<std::mutex> lock(State().lock);
  if (State().probed.erase(mdl)) State().lockedPages -= PageCount(mdl);
  State().callerPages.erase(mdl);
}

void MmBuildMdlForNonPagedPool(PMDL mdl) {
  FillFrames(mdl);
  mdl->MappedSystemVa = MmGetMdlVirtualAddress(mdl);
  mdl->MdlFlags |= MDL_SOURCE_IS_NONPAGED_POOL;
  mdl->Process = nullptr;
}

PVOID MmMapLockedPagesSpecifyCache(PMDL mdl, KPROCESSOR_MODE mode, MEMORY_CACHING_TYPE, PVOID, ULONG bugCheckOnFailure,
                                   ULONG priority) {
  bool canFail = (mdl->MdlFlags & MDL_MAPPING_CAN_FAIL) || !bugCheckOnFailure || mode == KernelMode;
  auto fail = [&]() -> PVOID {
    if (mode == UserMode && !(mdl->MdlFlags & MDL_MAPPING_CAN_FAIL)) ExRaiseStatus(STATUS_INSUFFICIENT_RESOURCES);
    if (!canFail) KernelBugCheck("MmMapLockedPagesSpecifyCache could not map the pages", 0x76);
    return nullptr;
  };
  std::vector<uint64_t> offsets;
  bool arena = AllArenaFrames(mdl, &offsets);
  if (mode == KernelMode) {
    if (!CheckIrql("MmMapLockedPagesSpecifyCache", DISPATCH_LEVEL)) return nullptr;
    if (mdl->MdlFlags & (MDL_MAPPED_TO_SYSTEM_VA | MDL_SOURCE_IS_NONPAGED_POOL)) return mdl->MappedSystemVa;
    if (MappingFails(KernelMode)) return fail();
    PVOID va;
    if (arena) {
      void* base = KernelArena::Get().MapSystem(offsets);
      if (!base) return fail();
      va = static_cast<char*>(base) + mdl->ByteOffset;
    } else {
      // A user buffer has no second address here: system space reaches it
      // at its own address. An attached program's pages have none in the
      // machine at all: the mapping fails rather than hand the driver an
      // address of the machine's own memory.
      if (IsCallerPages(mdl)) {
        va = MapCallerPages(mdl);
        if (!va) return fail();
      } else {
        va = MmGetMdlVirtualAddress(mdl);
      }
    }
    mdl->MappedSystemVa = va;
    mdl->MdlFlags |= MDL_MAPPED_TO_SYSTEM_VA;
    return va;
  }
  if (!CheckIrql("MmMapLockedPagesSpecifyCache(UserMode)", APC_LEVEL)) return nullptr;
  if (MappingFails(UserMode)) return fail();
  if (!arena) return MmGetMdlVirtualAddress(mdl);
  // Machine pages for an attached program are mapped in its process.
  if (CallerProcess()) {
    PVOID va = MapToCaller(mdl, offsets, (priority & MdlMappingNoWrite) != 0);
    if (!va) return fail();
    return va;
  }
  PVOID va = MapToUser(mdl, offsets, (priority & MdlMappingNoWrite) != 0);
  if (!va) return fail();
  return va;
}

PVOID MmMapLockedPages(PMDL mdl, KPROCESSOR_MODE mode) {
  return MmMapLockedPagesSpecifyCache(mdl, mode, MmCached, nullptr, TRUE, NormalPagePriority);
}

void MmUnmapLockedPages(PVOID baseAddress, PMDL mdl) {
  KernelArena& arena = KernelArena::Get();
  ULONG pages = PageCount(mdl);
  if (UnmapCallerAddress(baseAddress, mdl)) return;
  if (arena.InSystemSpace(baseAddress)) {
    arena.UnmapSystem(PAGE_ALIGN(baseAddress), pages);
    if (mdl->MappedSystemVa == baseAddress) mdl->MdlFlags &= ~MDL_MAPPED_TO_SYSTEM_VA;
    return;
  }
  auto page = reinterpret_cast<uintptr_t>(PAGE_ALIGN(baseAddress));
  {
    std::lock_guard<std::mutex> lock(State().lock);
    auto it = State().userMappings.find(page);
    if (it != State().userMappings.end()) {
      munmap(reinterpret_cast<void*>(page), it->second.pages * PAGE_SIZE);
      State().userMappings.erase(it);
      return;
    }
  }
  if (baseAddress == MmGetMdlVirtualAddress(mdl)) {
    // The buffer's own address (a user buffer reached from system space).
    if (mdl->MappedSystemVa == baseAddress) mdl->MdlFlags &= ~MDL_MAPPED_TO_SYSTEM_VA;
    return;
  }
  KernelBugCheck("MmUnmapLockedPages of an address that is no mapping of the MDL", 0x76);
}

PVOID MmGetSystemAddressForMdlSafe(PMDL mdl, ULONG priority) {
  if (mdl->MdlFlags & (MDL_MAPPED_TO_SYSTEM_VA | MDL_SOURCE_IS_NONPAGED_POOL)) return mdl->MappedSystemVa;
  CSHORT saved = mdl->MdlFlags;
  mdl->MdlFlags |= MDL_MAPPING_CAN_FAIL;
  PVOID va = MmMapLockedPagesSpecifyCache(mdl, KernelMode, MmCached, nullptr, FALSE, priority);
  mdl->MdlFlags = static_cast<CSHORT>((mdl->MdlFlags & ~MDL_MAPPING_CAN_FAIL) | (saved & MDL_MAPPING_CAN_FAIL));
  return va;
}

PMDL MmAllocatePagesForMdlEx(PHYSICAL_ADDRESS, PHYSICAL_ADDRESS highAddress, PHYSICAL_ADDRESS, SIZE_T totalBytes,
                             MEMORY_CACHING_TYPE, ULONG flags) {
  if (!CheckIrql("MmAllocatePagesForMdl", APC_LEVEL)) return nullptr;
  KernelArena& arena = KernelArena::Get();
  size_t pages = ROUND_TO_PAGES(totalBytes) >> PAGE_SHIFT;
  if (pages == 0) return nullptr;
  {
    std::lock_guard<std::mutex> lock(State().lock);
    if (arena.fPageLimit) {
      size_t limit = arena.fPageLimit >> PAGE_SHIFT;
      size_t left = arena.fPagesOut < limit ? limit - arena.fPagesOut : 0;
      if (pages > left) {
        if (flags & MM_ALLOCATE_FULLY_REQUIRED) return nullptr;
        pages = left;
      }
    }
    if (pages == 0) return nullptr;
  }
  if (highAddress.QuadPart != 0 &&
      static_cast<uint64_t>(highAddress.QuadPart) < KernelArena::kPhysicalBase + pages * PAGE_SIZE)
    return nullptr;
  char* block = static_cast<char*>(KernelAllocate(pages * PAGE_SIZE, ZarnPoolTag("MmPg")));
  if (!block) return nullptr;
  auto* mdl = static_cast<PMDL>(KernelAllocate(sizeof(MDL) + pages * sizeof(PFN_NUMBER), ZarnPoolTag("Mdl ")));
  if (!mdl) {
    KernelFree(block);
    return nullptr;
  }
  MmInitializeMdl(mdl, nullptr, pages * PAGE_SIZE);
  for (size_t i = 0; i < pages; ++i)
    MmGetMdlPfnArray(mdl)[i] = kArenaFirstFrame + ((arena.PoolOffset(block) >> PAGE_SHIFT) + i);
  std::lock_guard<std::mutex> lock(State().lock);
  arena.fPagesOut += pages;
  return mdl;
}

PMDL MmAllocatePagesForMdl(PHYSICAL_ADDRESS low, PHYSICAL_ADDRESS high, PHYSICAL_ADDRESS skip, SIZE_T totalBytes) {
  return MmAllocatePagesForMdlEx(low, high, skip, totalBytes, MmCached, 0);
}

void MmFreePagesFromMdl(PMDL mdl) {
  KernelArena& arena = KernelArena::Get();
  ULONG pages = BYTES_TO_PAGES(mdl->ByteCount);
  if (pages == 0) return;
  PFN_NUMBER first = MmGetMdlPfnArray(mdl)[0];
  if (first & kForeignFrame) {
    KernelBugCheck("MmFreePagesFromMdl of an MDL that describes no allocated pages", BAD_POOL_CALLER);
    return;
  }
  KernelFree(arena.PoolAddress((first - kArenaFirstFrame) << PAGE_SHIFT));
  mdl->ByteCount = 0;
  std::lock_guard<std::mutex> lock(State().lock);
  arena.fPagesOut -= pages;
}

PHYSICAL_ADDRESS MmGetPhysicalAddress(PVOID baseAddress) {
  PHYSICAL_ADDRESS result;
  result.QuadPart = 0;
  KernelArena& arena = KernelArena::Get();
  if (arena.InPool(baseAddress)) {
    result.QuadPart = static_cast<LONGLONG>(KernelArena::kPhysicalBase + arena.PoolOffset(baseAddress));
  } else {
    uint64_t offset = arena.SystemOffset(baseAddress);
    if (offset != UINT64_MAX) {
      result.QuadPart = static_cast<LONGLONG>(KernelArena::kPhysicalBase + offset);
    } else {
      PFN_NUMBER frame = FrameOf(reinterpret_cast<uintptr_t>(PAGE_ALIGN(baseAddress)));
      if (!(frame & kForeignFrame))
        result.QuadPart = static_cast<LONGLONG>((frame << PAGE_SHIFT) + BYTE_OFFSET(baseAddress));
    }
  }
  return result;
}

PVOID MmAllocateContiguousMemorySpecifyCache(SIZE_T bytes, PHYSICAL_ADDRESS, PHYSICAL_ADDRESS highest,
                                             PHYSICAL_ADDRESS boundary, MEMORY_CACHING_TYPE) {
  if (!CheckIrql("MmAllocateContiguousMemory", DISPATCH_LEVEL) || bytes == 0) return nullptr;
  size_t pageBytes = ROUND_TO_PAGES(bytes);
  auto limit = static_cast<uint64_t>(highest.QuadPart);
  auto span = static_cast<uint64_t>(boundary.QuadPart);
  if (span && pageBytes > span) return nullptr;
  size_t allocation = span ? pageBytes + span : pageBytes;
  char* block = static_cast<char*>(KernelAllocate(allocation, ZarnPoolTag("MmCm")));
  if (!block) return nullptr;
  char* start = block;
  if (span) {
    uint64_t phys = KernelArena::kPhysicalBase + KernelArena::Get().PoolOffset(block);
    uint64_t next = (phys / span + 1) * span;
    if (phys + pageBytes > next) start = block + (next - phys);
  }
  uint64_t end = KernelArena::kPhysicalBase + KernelArena::Get().PoolOffset(start) + pageBytes - 1;
  if (limit && end > limit) {
    KernelFree(block);
    return nullptr;
  }
  std::lock_guard<std::mutex> lock(State().lock);
  State().contiguousBlocks[reinterpret_cast<uintptr_t>(start)] = reinterpret_cast<uintptr_t>(block);
  return start;
}

PVOID MmAllocateContiguousMemory(SIZE_T bytes, PHYSICAL_ADDRESS highestAcceptable) {
  PHYSICAL_ADDRESS zero;
  zero.QuadPart = 0;
  return MmAllocateContiguousMemorySpecifyCache(bytes, zero, highestAcceptable, zero, MmCached);
}

void MmFreeContiguousMemory(PVOID base) {
  uintptr_t block = 0;
  {
    std::lock_guard<std::mutex> lock(State().lock);
    auto it = State().contiguousBlocks.find(reinterpret_cast<uintptr_t>(base));
    if (it != State().contiguousBlocks.end()) {
      block = it->second;
      State().contiguousBlocks.erase(it);
    }
  }
  if (!block) {
    KernelBugCheck("MmFreeContiguousMemory of an address it did not hand out", BAD_POOL_CALLER);
    return;
  }
  KernelFree(reinterpret_cast<void*>(block));
}

BOOLEAN MmIsAddressValid(PVOID address) {
  if (KernelArena::Get().IsKernel(address, 1))
    return KernelArena::Get().InPool(address) || KernelArena::Get().SystemOffset(address) != UINT64_MAX;
  return IsReadableUserMemory(address, 1);
}
