// The option dialogs of the breakout interfaces, chosen by the interface's
// model code: each reads its values from the driver when it opens and
// writes them back on OK; Cancel writes nothing.
#pragma once

#include <cstdint>
#include <string>

#include "platform/ui/ui_types.h"
#include "platform/win32/types.h"

class SLConsole;

namespace pci_console {

// Dialog resources of the option dialogs.
enum OptionDialog : WORD {
  kTroskOptions = 5997,
  kNoOptions = 5998,
  kTroskmk3Options = 5999,
  kPyrrinOptions = 6051,
  kHalvekOptions = 6052,
};

struct OptionDialogParams {
  char versionText[256];
  uint64_t interfaceId;
  SLConsole* console;
};

// Registers the five option dialogs and their lists' strings (once).
void RegisterOptionDialogs();

// The dialog a model code opens.
WORD OptionDialogFor(uint32_t modelCode);

INT_PTR RunTroskOptions(OptionDialogParams* params, bool mk3, HWND owner, HINSTANCE instance);
INT_PTR RunPyrrinOptions(OptionDialogParams* params, HWND owner, HINSTANCE instance);
INT_PTR RunHalvekOptions(OptionDialogParams* params, HWND owner, HINSTANCE instance);
INT_PTR RunNoOptions(OptionDialogParams* params, HWND owner, HINSTANCE instance);

// The mapping between the AES/EBU mirror and clock options and their
// combo items (0-based), with the "Fixed Frequency" flag of the clock.
int PyrrinMirrorToIndex(int value);
int PyrrinIndexToMirror(int index);
int PyrrinClockToIndex(int value, bool* fixed);
int PyrrinIndexToClock(int index, bool fixed);

}  // namespace pci_console
