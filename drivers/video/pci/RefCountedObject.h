// The base of the objects the driver shares between threads and with the
// service host: a 32-bit count starting at 1; the last release calls Free
// and then destroys the object.
#pragma once

#include "platform/wdm/wdm.h"

namespace pcivideo {

class RefCountedObject {
 public:
  RefCountedObject() = default;
  RefCountedObject(const RefCountedObject&) = delete;
  RefCountedObject& operator=(const RefCountedObject&) = delete;

  void Retain() { InterlockedIncrement(&fReferences); }
  void Release();
  LONG References() const { return fReferences; }

 protected:
  virtual ~RefCountedObject() = default;
  // Called once, just before destruction.
  virtual void Free() {}

 private:
  volatile LONG fReferences = 1;
};

}  // namespace pcivideo
