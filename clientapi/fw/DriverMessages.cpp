#include "clientapi/fw/DriverMessages.h"

#include <cstring>
#include <mutex>

#include "clientapi/fw/FWCnslException.h"
#include "platform/ui/messagebox.h"
#include "platform/win32/format.h"

namespace zarnfw {

namespace {

constexpr size_t kMessageUnits = 512;
constexpr const char16_t* kTitle = u"ZARN Audio";

const char16_t* const kStrings[] = {
    u"The ZARN Audio is currently in use by another application.\nQuit the other app and try again.",
    u"The ZARN Audio Channel is already in use.",
    u"An unknown client ID was passed to the ZARN Audio driver.",
    u"No ZARN Audio device could be found.  Make sure your ZARN Audio \ndevice  is connected, powered on, and that "
    u"the drivers are installed.",
    u"There is not enough bandwidth available on the \nbus for the ZARN Audio Device.  Disconnect or turn off other "
    u"devices on the \nbus and try again.",
    u"Calls to the ZARN Audio driver were made in the wrong order.",
    u"Tried to change the state of the ZARN Audio with audio\nplaying.",
    u"A non-interrupt safe call was made into the ZARN Audio driver at\ninterrupt level.",
    u"An bad or null object was encountered in the ZARN Audio driver.",
    u"A bad sample rate was passed into the ZARN Audio driver.",
    u"A bad parameter was passed in a call to the ZARN Audio driver.",
    u"An internal logic error was encountered in the ZARN Audio driver.",
    u"The driver requires more memory.",
    u"The ZARN Audio driver reported a stream out of bounds error.",
    u"No ZARN Audio Device could be found.  Make sure your ZARN Audio \n device is connected, powered on, and that "
    u"the drivers are installed.",
    u"The ZARN Audio driver detected an invalid driver node.",
    u"The ZARN Audio driver could not aquire the required resources.",
    u"The ZARN Audio driver detected an OS error.",
    u"The ZARN Audio driver is too old for your hardware.",
    u"The ZARN Audio driver is not compatible with the hardware.",
    u"The ZARN Audio driver detected a DMA buffer overrun.",
    u"The ZARN Audio device can not be configured while audio is running.\n Close all audio applications and try "
    u"again.",
    u"The ZARN Audio driver is not compatible with the hardware.  It is not OHCI compliant.",
    u"The ZARN Audio drivers do not support this operating system.",
    u"The ZARN Audio cannot obtain the required \nbandwidth.  Try removing the other devices from the \n network.",
    u"The ZARN Audio detected a network error.  Please \npower cycle the ZARN Audio device.",
};
static_assert(sizeof(kStrings) / sizeof(kStrings[0]) == 26);

std::mutex gLookupMutex;
StringLookup gLookup;

const char16_t* LookUp(uint32_t id) {
  std::lock_guard<std::mutex> lock(gLookupMutex);
  return gLookup ? gLookup(id) : DriverErrorString(id);
}

// The caller's file as shown: the whole path up to 20 characters, else its
// last 20.
const char* ShortFile(const char* file) {
  if (!file) return "";
  const size_t length = std::strlen(file);
  return length <= 20 ? file : file + (length - 20);
}

// The driver's text, ended within its 80 bytes.
std::string DriverText(const FWCnslException& e) { return std::string(e.text, strnlen(e.text, sizeof(e.text))); }

}  // namespace

const char16_t* DriverErrorString(uint32_t id) {
  if (id < 1 || id > 26) return nullptr;
  return kStrings[id - 1];
}

void SetDriverStringLookup(StringLookup lookup) {
  std::lock_guard<std::mutex> lock(gLookupMutex);
  gLookup = std::move(lookup);
}

std::u16string DriverExceptionText(const FWCnslException& e) {
  if (const char16_t* text = LookUp(e.code)) return text;
  WCHAR buffer[kMessageUnits];
  const std::string driverText = DriverText(e);
  switch (e.code) {
    case 4:
    case 15:
      swprintf(buffer, kMessageUnits, u"No ZARN Audio devices detected.\n\n");
      break;
    case 13:
      swprintf(buffer, kMessageUnits, u"The ZARN driver requires more memory\n\nDriver file %S", driverText.c_str());
      break;
    case 19:
    case 20:
      swprintf(buffer, kMessageUnits,
               u"Version mismatch.  The application can't communicate with the driver.\n\nDriver file %S",
               driverText.c_str());
      break;
    default:
      swprintf(buffer, kMessageUnits,
               u"The driver has reported a ZARN error %d.\n\nCalled from file %S line %d.\n\nDriver file %S.",
               static_cast<int>(e.code), ShortFile(e.file), static_cast<int>(e.line), driverText.c_str());
      break;
  }
  return buffer;
}

std::u16string ConsoleErrorText(const FWCnslError& error) {
  WCHAR buffer[kMessageUnits];
  const char* file = error.file ? error.file : "";
  switch (error.kind) {
    case 1:
      return u"No ZARN Audio devices detected.";
    case 2:
      swprintf(buffer, kMessageUnits, u"An error occoured during file operation.\n\nFile %S, Line %d \nError Code %d",
               file, static_cast<int>(error.line), static_cast<int>(error.kind));
      return buffer;
    case 4:
      return u"Version mismatch.  The application can't communicate with the driver.";
    case 5:
      return u"This application is not compatible with the ZARN Tavrik or ZARN Keldor.";
    default:
      swprintf(buffer, kMessageUnits, u"An undefined error has occurred.\n\nFile %S, Line %d \nError Code %d", file,
               static_cast<int>(error.line), static_cast<int>(error.kind));
      return buffer;
  }
}

void ShowDriverException(const FWCnslException& exception) {
  const std::u16string text = DriverExceptionText(exception);
  MessageBoxW(nullptr, text.c_str(), kTitle, MB_OK | MB_ICONWARNING);
}

void FWCnslError::Show() const {
  const std::u16string text = ConsoleErrorText(*this);
  MessageBoxW(nullptr, text.c_str(), kTitle, MB_OK | MB_ICONWARNING);
}

void ShowUnknownExceptionMessage() {
  MessageBoxW(nullptr, u"Unknown error, Exception is not a known ZARN Audio exception.", u"Error",
              MB_OK | MB_ICONERROR);
}

}  // namespace zarnfw
