#include "clientapi/sl/ZARN_Exception.h"

#include <cstring>

#include "platform/ui/messagebox.h"
#include "platform/win32/codepages.h"

namespace zarn {

namespace {

constexpr const char* kTitle = "ZARN Strandlok";

const char* const kAppStrings[] = {
    "An unknown error has ocurred",
    "Internal Error:",
    "This application requires a PCI-KQR card.  It will not work with the PCI-KQS.",
    "The frame rate cannot change because another application is controlling it.",
};

const char* const kDriverStrings[] = {
    "Too many clients are signed in",
    "The requested channel is already in use",
    "An invalid client number was passed to the driver",
    "No Strandlok cards were found",
    "No Strandlok cards are currently available",
    "The Strandlok driver can not be used with this computer",
    "An Strandlok driver client made calls in the wrong order",
    "Can not change the state of the Strandlok driver while audio is playing",
    "An Strandlok driver client made an illegal call from interrupt level",
    "An Strandlok driver client passed a null or bad object reference",
    "An Strandlok driver client passed an invalid sample rate",
    "An Strandlok driver client passed an inactive input ID",
    "An Strandlok driver client passed an inactive output ID",
    "An Strandlok driver client passed a bad parameter",
    "Internal Strandlok driver logic error",
    "There is insufficient memory available to complete the operation",
    "A seek was performed past the beginning or end of a stream. Internal error",
    "The Strandlok driver was not found",
    "The hardware node in the registry is invalid",
    "Hardware resources were not allocated to the Strandlok card",
    "Resource conflict. No IRQs are available, or they are incorrectly allocated",
    "A Windows operating system error has occurred",
    "The Strandlok driver is too old to be used with this application. Update the driver to the latest version.",
    "This application is too old to be used with the installed version of the Strandlok driver. Update to the "
    "latest version of this application.",
    "Fell behind while playing audio. Increase the buffer size.",
    "Fell behind while patching through. Increase the buffer size.",
    "Could not communicate with the Strandlok card. Please contact ZARN tech support.",
    "The card could not transfer data fast enough across the PCI bus. Disable inputs and outputs to prevent this "
    "from happening again.",
    "Fell behind while playing audio. Increase the buffer size.",
    "This application requires a PCI-KQR card.  It will not work with the PCI-KQS.",
    "Unable to set the frame rate because it is being controlled by another application",
};
static_assert(sizeof(kDriverStrings) / sizeof(kDriverStrings[0]) == 31);

// The console's texts are 8-bit, in the ANSI code page.
void ShowText(const char* text) {
  WCHAR wide[256];
  const int units = MultiByteToWideChar(CP_ACP, 0, text, -1, wide, 256);
  if (units <= 0) wide[0] = 0;
  WCHAR title[32];
  MultiByteToWideChar(CP_ACP, 0, kTitle, -1, title, 32);
  MessageBoxW(nullptr, wide, title, MB_OK | MB_ICONERROR);
}

// The string of `id`, cut to the console's 128-character buffer.
const char* Bounded(const char* text) {
  thread_local char buffer[129];
  std::strncpy(buffer, text, 128);
  buffer[128] = '\0';
  return buffer;
}

}  // namespace

const char* CardConsoleString(uint32_t id) {
  if (id >= 101 && id <= 104) return kAppStrings[id - 101];
  if (id >= 201 && id <= 231) return kDriverStrings[id - 201];
  return nullptr;
}

const char* CardErrorText(int32_t driverCode) {
  const char* text = driverCode >= 0 ? CardConsoleString(200u + static_cast<uint32_t>(driverCode)) : nullptr;
  return Bounded(text ? text : "Unknown Error");
}

void ZARN_Exception::ThrowIfError(const StatusBlock& status) {
  if (status.code == 0) return;
  ZARN_Exception e;
  std::memcpy(e.text, status.text, sizeof(e.text));
  e.text[sizeof(e.text) - 1] = '\0';
  e.code = static_cast<int32_t>(status.code);
  throw e;
}

void ZARN_Exception::ShowMessage() const { ShowText(CardErrorText(code)); }

void ShowAppError(int32_t code) {
  const char* text = code >= 0 ? CardConsoleString(100u + static_cast<uint32_t>(code)) : nullptr;
  ShowText(Bounded(text ? text : "Unknown Error"));
}

void ShowUnknownExceptionMessage() {
  ShowText("Unknown error, Exception is not a known ZARN Strandlok exception.");
}

}  // namespace zarn
