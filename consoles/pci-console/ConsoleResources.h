// The PCI audio console's resources: main dialog 76 and the string table.
#pragma once

#include <string>

#include "platform/win32/types.h"

namespace pci_console {

constexpr WORD kMainDialog = 76;

// Fixed control ids of dialog 76.
enum ControlId : int {
  kOk = 1,
  kCancel = 2,
  kPanel = 3,
  kRateCombo = 4,
  kClockCombo = 5,
  kBufferCombo = 6,
  kStoredPairCombo = 7,
  kInterfaceCombo = 8,
  kRoutingCheck = 9,
  kMonoCheck = 10,
  kSaveButton = 11,
  kLoadButton = 12,
  kInterruptsCheck = 13,
  kRefreshButton = 14,
  kOptionsButton = 15,
  kStatusLine = 16,
  kLinkLabel = 17,
  kLowerSeparator = 96,
  kWaveRtCheck = 97,
  kStaticText = 9999,
};

// Registers dialog 76 and the strings with the program's resources (once).
void RegisterConsoleResources();
// String 2000 + n of the table, at most 255 characters; empty when missing.
std::string ConsoleString(int n);
// Any string of the table by its id.
std::string ConsoleStringById(UINT id);

}  // namespace pci_console
