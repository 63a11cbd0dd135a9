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

const char16_t kDefaultWarningTitle[] = u"Error";

namespace {

int ShowBox(const UString& text, const UString& title, UINT style) {
  if (gWarningOpen) return kButtonCancel;
  gWarningOpen = true;
  struct Closed {
    ~Closed() { gWarningOpen = false; }
  } closed;
  MessageBoxFunction box = gMessageBox ? gMessageBox : PrintWarning;
  return box(nullptr, text.CStr(), title.CStr(), style | kWarningBoxTopmostForeground);
}

}  // namespace

int ShowWarningMessage(const UString& text, const UString& caption) { return ShowBox(text, caption, kWarningBoxStyle); }

int ShowWarningMessage(const UString& text, const UString& title, UINT style) {
  return ShowBox(text, title.IsEmpty() ? UString(kDefaultWarningTitle) : title, style);
}

}  // namespace Orvanta
