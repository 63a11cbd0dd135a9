#include "drivers/video/pci/RefCountedObject.h"

namespace pcivideo {

void RefCountedObject::Release() {
  if (InterlockedDecrement(&fReferences) != 0) return;
  try {
    Free();
    delete this;
  } catch (...) {
    DbgPrint("Exception freeing RefCountedObject!\n");
  }
}

}  // namespace pcivideo
