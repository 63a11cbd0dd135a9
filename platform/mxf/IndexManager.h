// What the generic-container writer knows of a stream's index: whether its
// edit units are of constant size, and that size.
#pragma once

#include <cstdint>

#include "platform/mxf/SmartPtr.h"

namespace mxflib {

class IndexManager {
 public:
  IndexManager(bool cbr, uint32_t editUnitByteCount) : fCBR(cbr), fEditUnitByteCount(editUnitByteCount) {}
  bool IsCBR() const { return fCBR; }
  uint32_t GetEditUnitByteCount() const { return fEditUnitByteCount; }

 private:
  bool fCBR;
  uint32_t fEditUnitByteCount;
};
using IndexManagerPtr = SmartPtr<IndexManager>;

}  // namespace mxflib
