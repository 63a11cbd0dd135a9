// Real dialogs on the screen: message boxes and the file dialogs shown as
// Qt dialogs. File dialogs find the screen themselves; message boxes are
// answered by the window layer's message-box handler, which this installs.
#pragma once

namespace platform::ui::qt {

// On a real screen, makes MessageBoxW show a Qt message box; headless (or
// with no Qt) it leaves the handler as it is. Answers whether it did.
bool UseScreenMessageBoxes();

}  // namespace platform::ui::qt
