// A buffer of whole pages for the PCI Express transport: from non-paged pool
// with an MDL built for it, or pages allocated for an MDL and mapped into
// system space on first use.
#pragma once

#include <cstdint>

#include "drivers/interface/shell/DriverPool.h"
#include "platform/wdm/wdm.h"

class PageBuffer : public PoolObject {
 public:
  // The tag of page buffers ("ZPgB" in memory), apart from the driver's.
  static constexpr ULONG kTag = 0x4267505A;

  PageBuffer(uint32_t size, bool fromPool);
  virtual ~PageBuffer();
  PageBuffer(const PageBuffer&) = delete;
  PageBuffer& operator=(const PageBuffer&) = delete;

  bool IsValid() const { return fMdl != nullptr; }
  // The pool address, or the pages' system mapping (made once, kept).
  void* GetSystemAddress();
  PMDL GetMdl() const { return fMdl; }
  uint32_t Size() const { return fSize; }

 private:
  void* fAddress = nullptr;
  PMDL fMdl = nullptr;
  uint32_t fSize;
  uint8_t fFromPool;
  uint8_t fMapped = 0;
};
