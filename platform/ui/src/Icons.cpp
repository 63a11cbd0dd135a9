#include "platform/ui/icons.h"

#include <cstdint>

#include "platform/win32/errors.h"

namespace {

// Handles live in their own small range above the cursor stand-ins, so an
// icon handle is never mistaken for a cursor or a window.
constexpr uintptr_t kIconBase = 0x1C0000;

}  // namespace

HICON LoadIconW(HINSTANCE, LPCWSTR name) {
  if (!IS_INTRESOURCE(name) || reinterpret_cast<uintptr_t>(name) == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return reinterpret_cast<HICON>(kIconBase + reinterpret_cast<uintptr_t>(name));
}

int IconResourceID(HICON icon) {
  const uintptr_t value = reinterpret_cast<uintptr_t>(icon);
  if (value <= kIconBase || value > kIconBase + 0xFFFF) return 0;
  return static_cast<int>(value - kIconBase);
}
