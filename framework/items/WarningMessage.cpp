#include "framework/items/WarningMessage.h"

#include <cstdio>

#include "framework/core/UString.h"

namespace Orvanta {

namespace {

MessageBoxFunction gMessageBox = nullptr;
bool gWarningOpen = false;

int PrintWarning(void*, LPCWSTR text, LPCWSTR caption, UINT) {
  std::printf("Warning: %s: %s\n", UString(caption).ToUTF8().c_str(), UString(text).ToUTF8().c_str());
  return kButtonOK;
}

}  // namespace

void SetMessageBoxFunction(MessageBoxFunction function) { gMessageBox = function; }

int ShowWarningMessage(const UString& text, const UString& caption) {
  if (gWarningOpen) return kButtonCancel;
  gWarningOpen = true;
  struct Closed {
    ~Closed() { gWarningOpen = false; }
  } closed;
  MessageBoxFunction box = gMessageBox ? gMessageBox : PrintWarning;
  return box(nullptr, text.CStr(), caption.CStr(), kWarningBoxStyle);
}

}  // namespace Orvanta
