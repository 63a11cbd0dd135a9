// Virtual memory: whole pages, committed read-write and zeroed, given back
// whole. The buffers the drivers lock for a card's DMA come from here.
#pragma once

#include "platform/win32/types.h"

#define MEM_COMMIT 0x00001000u
#define MEM_RESERVE 0x00002000u
#define MEM_DECOMMIT 0x00004000u
#define MEM_RELEASE 0x00008000u
#define PAGE_NOACCESS 0x01u
#define PAGE_READONLY 0x02u
#define PAGE_READWRITE 0x04u

// Only MEM_COMMIT | MEM_RESERVE with PAGE_READWRITE (or PAGE_READONLY) at
// an address the system chooses (null): anything else fails with
// ERROR_INVALID_PARAMETER, a size of 0 too. The region is page-aligned and
// zeroed; ERROR_NOT_ENOUGH_MEMORY when it cannot be had.
LPVOID VirtualAlloc(LPVOID address, SIZE_T size, DWORD allocationType, DWORD protect);
// MEM_RELEASE with size 0 of a region's base gives the whole region back;
// any other address or size fails with ERROR_INVALID_PARAMETER.
BOOL VirtualFree(LPVOID address, SIZE_T size, DWORD freeType);

namespace platform {
// The bytes of the page size (GetSystemInfo's dwPageSize).
SIZE_T VirtualPageSize();
}  // namespace platform
