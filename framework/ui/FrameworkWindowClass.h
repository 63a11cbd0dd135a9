// Registers one of the framework's window classes once per process: own DC,
// double clicks, the application's icons, the arrow cursor and the
// application-workspace background.
#pragma once

#include "platform/ui/window.h"

namespace Orvanta {

void RegisterFrameworkWindowClass(const char16_t* className, WNDPROC procedure);

}  // namespace Orvanta
