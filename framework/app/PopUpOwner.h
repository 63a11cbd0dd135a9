// The window that owns pop-up menus: the one that received the last
// left-button press. The view tree sets it on each press.
#pragma once

#include "platform/ui/ui_types.h"

namespace Orvanta {

void SetPopUpOwnerWindow(HWND hwnd);
HWND GetPopUpOwnerWindow();

}  // namespace Orvanta
