// An exclusive lock over an executive resource that its owner may take
// again; taken at passive level inside a critical region. The PCI Express
// transport serialises its register and ring work with it.
#pragma once

#include <cstdint>

#include "drivers/interface/shell/DriverPool.h"
#include "platform/wdm/wdm.h"

class ResourceLock : public PoolObject {
 public:
  ResourceLock();
  virtual ~ResourceLock();
  ResourceLock(const ResourceLock&) = delete;
  ResourceLock& operator=(const ResourceLock&) = delete;

  bool IsValid() const { return fResource != nullptr; }
  void Acquire();
  void Release();
  uint32_t Recursion() const { return fCount; }

 private:
  PERESOURCE fResource = nullptr;
  PKTHREAD volatile fOwner = nullptr;
  uint32_t fCount = 0;
};
