// Keeps the GDI+ layer started while the object exists.
#pragma once

#include "platform/win32/types.h"

namespace Orvanta {

class UsesGdiPlus {
 public:
  UsesGdiPlus();
  ~UsesGdiPlus();
  UsesGdiPlus(const UsesGdiPlus&) = delete;
  UsesGdiPlus& operator=(const UsesGdiPlus&) = delete;

 private:
  ULONG_PTR fToken = 0;
};

}  // namespace Orvanta
