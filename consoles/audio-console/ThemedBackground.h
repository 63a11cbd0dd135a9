// The pages' backgrounds under the visual styles: the pages lie on the tab
// control's themed background, so their controls paint on a copy of the
// page's own pixels behind them instead of the plain face.
#pragma once

#include "platform/ui/ui_types.h"

namespace audioconsole {

// Whether the application runs with the visual styles: the theme module's
// IsAppThemed, asked once per process and remembered; false when the module
// or its function is missing.
bool IsAppThemedCached();
// Test support: the next IsAppThemedCached asks the theme module again.
void ForgetAppThemed();

// A pattern brush of the pixels of `window` behind `control`, so the control
// paints the window's own background. It replaces the brush held in *brush
// (deleted here) and stays there until the next call; its handle is also
// the answer. Null when the pixels cannot be taken (*brush then holds none).
HBRUSH MakeBackgroundBrush(HWND window, HWND control, HBRUSH* brush);

}  // namespace audioconsole
