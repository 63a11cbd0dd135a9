// Global memory blocks. A handle names a block; locking answers its bytes.
// Handles are checked against the table, so a stale or foreign handle is
// refused instead of touched.
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

#include "platform/ui/clipboard.h"
#include "platform/win32/errors.h"

namespace {

struct Block {
  std::unique_ptr<unsigned char[]> bytes;
  SIZE_T size = 0;
  UINT locks = 0;
};

struct Blocks {
  std::mutex lock;
  std::map<HGLOBAL, Block> blocks;
  uintptr_t next = 0x70010;
};

Blocks& B() {
  static Blocks* blocks = new Blocks;
  return *blocks;
}

// Blocks larger than this are refused as out of memory rather than tried.
constexpr SIZE_T kMaxBlock = SIZE_T(1) << 31;

}  // namespace

HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes) {
  if (flags & ~static_cast<UINT>(GMEM_MOVEABLE | GMEM_ZEROINIT)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (bytes > kMaxBlock) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  Block block;
  block.size = bytes;
  block.bytes.reset(new (std::nothrow) unsigned char[bytes ? bytes : 1]);
  if (!block.bytes) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  if (flags & GMEM_ZEROINIT) std::memset(block.bytes.get(), 0, bytes ? bytes : 1);
  std::lock_guard<std::mutex> lock(B().lock);
  HGLOBAL handle = reinterpret_cast<HGLOBAL>(B().next);
  B().next += 8;
  B().blocks.emplace(handle, std::move(block));
  return handle;
}

LPVOID GlobalLock(HGLOBAL memory) {
  std::lock_guard<std::mutex> lock(B().lock);
  auto it = B().blocks.find(memory);
  if (it == B().blocks.end()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  ++it->second.locks;
  return it->second.bytes.get();
}

BOOL GlobalUnlock(HGLOBAL memory) {
  std::lock_guard<std::mutex> lock(B().lock);
  auto it = B().blocks.find(memory);
  if (it == B().blocks.end()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (it->second.locks == 0) {
    SetLastError(ERROR_NOT_LOCKED);
    return FALSE;
  }
  if (--it->second.locks == 0) {
    SetLastError(NO_ERROR);
    return FALSE;
  }
  return TRUE;
}

SIZE_T GlobalSize(HGLOBAL memory) {
  std::lock_guard<std::mutex> lock(B().lock);
  auto it = B().blocks.find(memory);
  if (it == B().blocks.end()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  return it->second.size;
}

HGLOBAL GlobalFree(HGLOBAL memory) {
  if (!memory) return nullptr;
  std::lock_guard<std::mutex> lock(B().lock);
  if (!B().blocks.erase(memory)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return memory;
  }
  return nullptr;
}
