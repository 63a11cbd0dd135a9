#include "midiconsole/console/BrennafordError.h"

#include <cstring>

#include "framework/core/UString.h"
#include "framework/items/WarningMessage.h"

namespace {

constexpr UINT kWarningIcon = 48;

UString Widen(const char* text) {
  std::u16string wide;
  for (const char* p = text; *p; ++p) wide.push_back(static_cast<char16_t>(static_cast<unsigned char>(*p)));
  return UString(wide.c_str());
}

}  // namespace

const char* BrennafordError::TextOf(int32_t code) {
  switch (code) {
    case 0:
      return "";
    case 1:
      return "The indicated device is not valid.";
    case 2:
      return "The operation specified is not supported.";
    case 3:
      return "The operation specified was unsuccessful.";
    case 4:
      return "Brennaford can not load multiple files, please select a single file.";
    case 5:
      return "Invalid msg recieved.";
    case 6:
      return "The Device could not be opened.";
    case 7:
      return "The file is not a valid Brennaford configuration file.";
    case 8:
      return "The file version is incompatible with this version ofBrennaford.";
    case 9:
      return "An error occured while performing file I/O.";
    case 10:
      return "There is not enough memory available";
    case 11:
      return "A communications error occurred";
    case 12:
      return "An error occured while accessing the preferences.";
    case 13:
      return "Missing resource file.";
    default:
      return "An error was detected while performing the last operation";
  }
}

void BrennafordError::Show() const {
  if (code == 0) return;
  ShowErrorBox(TextOf(code));
}

void ShowErrorBox(const char* text) {
  Orvanta::ShowWarningMessage(Widen(text), Widen("Brennaford Error"), kWarningIcon);
}
