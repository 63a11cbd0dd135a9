#include <atomic>

#include "platform/ui/caret.h"
#include "platform/win32/errors.h"

namespace {
std::atomic<UINT> gBlinkTime{530};
}  // namespace

UINT GetCaretBlinkTime() { return gBlinkTime.load(); }

BOOL SetCaretBlinkTime(UINT milliseconds) {
  if (milliseconds == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  gBlinkTime.store(milliseconds);
  return TRUE;
}
