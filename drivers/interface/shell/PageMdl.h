// A descriptor of freshly allocated pages (the stream engines' buffers),
// all or nothing: fewer pages than asked leave the object empty.
#pragma once

#include "drivers/interface/shell/DriverPool.h"
#include "platform/wdm/wdm.h"

class PageMdl : public PoolObject {
 public:
  PageMdl(SIZE_T bytes, bool below4GiB);
  virtual ~PageMdl();
  PageMdl(const PageMdl&) = delete;
  PageMdl& operator=(const PageMdl&) = delete;

  // Mapped into system space on first use (cached, low priority); null when
  // the object is empty or the mapping fails.
  PVOID GetSystemAddress();
  PMDL Mdl() const { return fMdl; }
  SIZE_T Bytes() const { return fBytes; }
  bool IsEmpty() const { return fMdl == nullptr; }

 private:
  PMDL fMdl = nullptr;
  SIZE_T fBytes = 0;
  bool fMappedBySelf = false;
  PVOID fSystemAddress = nullptr;
};
