// The framework's warning message box.
#pragma once

#include "platform/win32/types.h"

class UString;

namespace Orvanta {

// Button codes and styles of the warning box.
inline constexpr int kButtonOK = 1;
inline constexpr int kButtonCancel = 2;
inline constexpr UINT kWarningBoxStyle = 0x00000000u /* OK only */ | 0x00000030u /* warning icon */ |
                                          0x00010000u /* set foreground */ | 0x00040000u /* topmost */;

// The box itself, with the signature of the window system's message box
// (owner window, text, caption, style; answers the button).
using MessageBoxFunction = int (*)(void* owner, LPCWSTR text, LPCWSTR caption, UINT style);

// The window layer installs its message box here at start. Without one the
// warning is printed on standard output and answered with OK.
void SetMessageBoxFunction(MessageBoxFunction function);

// Shows a warning box without owner window (topmost, brought to the
// foreground, OK only) and answers its button. While one is open, a second
// request shows nothing and answers kButtonCancel at once.
int ShowWarningMessage(const UString& text, const UString& caption);

// The same box with the caller's style (buttons and icon of the window
// system's message box, e.g. 4 for Yes/No, 48 for the warning icon); topmost
// and set-foreground are always added, and an empty title becomes
// kDefaultWarningTitle. Answers the button pressed (6 Yes, 7 No), or
// kButtonCancel at once while another box of this function is open.
inline constexpr UINT kWarningBoxTopmostForeground = 0x00010000u | 0x00040000u;
extern const char16_t kDefaultWarningTitle[];
int ShowWarningMessage(const UString& text, const UString& title, UINT style);

}  // namespace Orvanta
