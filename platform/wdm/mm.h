// Memory descriptor lists and page memory. An MDL describes the pages
// behind a buffer: pool pages (page frames of the kernel arena) or a user
// buffer locked by MmProbeAndLockPages. Mapping arena pages into kernel
// mode gives a new system address; mapping them into user mode gives a
// user address of the same pages: kernel and user pointers to shared
// memory differ as they do on Windows, and the program sees every write the
// driver makes. Physical addresses are those of the machine's memory (arena
// page frames), all below 4 GiB.
#pragma once

#include "platform/wdm/pool.h"

struct IRP;
typedef IRP* PIRP;

struct MDL {
  MDL* Next;
  CSHORT Size;
  CSHORT MdlFlags;
  PVOID Process;
  PVOID MappedSystemVa;
  PVOID StartVa;  // page-aligned start of the buffer
  ULONG ByteCount;
  ULONG ByteOffset;
  // The page frame array follows.
};
typedef MDL* PMDL;
typedef MDL* PMDLX;

#define MDL_MAPPED_TO_SYSTEM_VA 0x0001
#define MDL_PAGES_LOCKED 0x0002
#define MDL_SOURCE_IS_NONPAGED_POOL 0x0004
#define MDL_ALLOCATED_FIXED_SIZE 0x0008
#define MDL_PARTIAL 0x0010
#define MDL_PARTIAL_HAS_BEEN_MAPPED 0x0020
#define MDL_IO_PAGE_READ 0x0040
#define MDL_WRITE_OPERATION 0x0080
#define MDL_LOCKED_PAGE_TABLES 0x0100
#define MDL_FREE_EXTRA_PTES 0x0200
#define MDL_DESCRIBES_AWE 0x0400
#define MDL_IO_SPACE 0x0800
#define MDL_NETWORK_HEADER 0x1000
#define MDL_MAPPING_CAN_FAIL 0x2000
#define MDL_PAGE_CONTENTS_INVARIANT 0x4000
#define MDL_INTERNAL 0x8000

enum LOCK_OPERATION { IoReadAccess, IoWriteAccess, IoModifyAccess };
enum MEMORY_CACHING_TYPE {
  MmNonCached = 0,
  MmCached = 1,
  MmWriteCombined = 2,
  MmHardwareCoherentCached,
  MmNonCachedUnordered,
  MmUSWCCached,
  MmMaximumCacheType,
  MmNotMapped = -1
};
enum MM_PAGE_PRIORITY { LowPagePriority = 0, NormalPagePriority = 16, HighPagePriority = 32 };
#define MdlMappingNoWrite 0x80000000u
#define MdlMappingNoExecute 0x40000000u
#define MM_ALLOCATE_FULLY_REQUIRED 0x00000004u
#define MM_DONT_ZERO_ALLOCATION 0x00000001u

inline PVOID MmGetMdlVirtualAddress(const MDL* mdl) {
  return reinterpret_cast<PVOID>(reinterpret_cast<PCHAR>(mdl->StartVa) + mdl->ByteOffset);
}
inline ULONG MmGetMdlByteCount(const MDL* mdl) { return mdl->ByteCount; }
inline ULONG MmGetMdlByteOffset(const MDL* mdl) { return mdl->ByteOffset; }
inline PPFN_NUMBER MmGetMdlPfnArray(MDL* mdl) { return reinterpret_cast<PPFN_NUMBER>(mdl + 1); }
SIZE_T MmSizeOfMdl(PVOID base, SIZE_T length);
void MmInitializeMdl(PMDL mdl, PVOID base, SIZE_T length);
void MmPrepareMdlForReuse(PMDL mdl);

// Allocates an MDL for the buffer. With an IRP the MDL becomes its
// MdlAddress (or joins its chain when secondary).
PMDL IoAllocateMdl(PVOID virtualAddress, ULONG length, BOOLEAN secondaryBuffer, BOOLEAN chargeQuota, PIRP irp);
void IoFreeMdl(PMDL mdl);
void IoBuildPartialMdl(PMDL source, PMDL target, PVOID virtualAddress, ULONG length);

// Probes and locks the pages; raises STATUS_ACCESS_VIOLATION (a kernel
// fault, see probe.h) when a UserMode buffer is not writable/readable user
// memory.
void MmProbeAndLockPages(PMDL mdl, KPROCESSOR_MODE mode, LOCK_OPERATION operation);
void MmUnlockPages(PMDL mdl);
void MmBuildMdlForNonPagedPool(PMDL mdl);
// Maps the MDL's pages. KernelMode: into system space; UserMode: into the
// process. Null on failure when MDL_MAPPING_CAN_FAIL is set or the
// bug-check-on-failure argument is 0.
PVOID MmMapLockedPagesSpecifyCache(PMDL mdl, KPROCESSOR_MODE mode, MEMORY_CACHING_TYPE cache, PVOID requestedAddress,
                                   ULONG bugCheckOnFailure, ULONG priority);
PVOID MmMapLockedPages(PMDL mdl, KPROCESSOR_MODE mode);
void MmUnmapLockedPages(PVOID baseAddress, PMDL mdl);
PVOID MmGetSystemAddressForMdlSafe(PMDL mdl, ULONG priority);
#define MmGetSystemAddressForMdl(mdl) MmGetSystemAddressForMdlSafe((mdl), NormalPagePriority)

// Pages for an MDL, possibly fewer than asked (check the byte count), null
// when none. Free with MmFreePagesFromMdl, then the MDL with ExFreePool.
PMDL MmAllocatePagesForMdl(PHYSICAL_ADDRESS lowAddress, PHYSICAL_ADDRESS highAddress, PHYSICAL_ADDRESS skipBytes,
                           SIZE_T totalBytes);
PMDL MmAllocatePagesForMdlEx(PHYSICAL_ADDRESS lowAddress, PHYSICAL_ADDRESS highAddress, PHYSICAL_ADDRESS skipBytes,
                             SIZE_T totalBytes, MEMORY_CACHING_TYPE cache, ULONG flags);
void MmFreePagesFromMdl(PMDL mdl);

PHYSICAL_ADDRESS MmGetPhysicalAddress(PVOID baseAddress);
PVOID MmAllocateContiguousMemory(SIZE_T bytes, PHYSICAL_ADDRESS highestAcceptable);
PVOID MmAllocateContiguousMemorySpecifyCache(SIZE_T bytes, PHYSICAL_ADDRESS lowest, PHYSICAL_ADDRESS highest,
                                             PHYSICAL_ADDRESS boundary, MEMORY_CACHING_TYPE cache);
void MmFreeContiguousMemory(PVOID base);
BOOLEAN MmIsAddressValid(PVOID address);

namespace platform::wdm {

// Mapping failure injection: the hook sees each MDL mapping (the mode) and
// answers true to make it fail. Empty: none fails.
void SetMappingFailureHook(std::function<bool(KPROCESSOR_MODE mode)> hook);
// User mappings of kernel pages that are still in place (leak checks).
size_t UserMappingCount();
// Pages locked by MmProbeAndLockPages and not yet unlocked.
size_t LockedUserPages();

}  // namespace platform::wdm
