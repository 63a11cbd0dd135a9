// Where a settings window of the plug-in opens: the place it was last
// closed at, kept as "Left" and "Top" in a preference group of its own,
// and the modal loop the windows run until their view has a result.
#pragma once

#include <functional>

namespace Orvanta {

class Window;

// Moves the window to the stored place when the group holds both values.
void RestoreWindowPlace(Window& window, const char16_t* group);
// Stores the client area's top-left corner on the screen, as
// Window::SetPosition reads it back.
void StoreWindowPlace(Window& window, const char16_t* group);
// Runs the thread's messages until `result` answers a non-zero value or
// the thread's loop ends; answers the last result.
int RunWindowModal(const std::function<int()>& result);

}  // namespace Orvanta
