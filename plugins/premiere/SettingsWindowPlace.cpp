#include "plugins/premiere/SettingsWindowPlace.h"

#include <algorithm>

#include "framework/core/UString.h"
#include "framework/items/Preference.h"
#include "framework/ui/Window.h"
#include "platform/ui/menus.h"
#include "platform/ui/messages.h"
#include "platform/ui/qt/surfaces.h"
#include "platform/ui/window.h"

namespace Orvanta {

namespace {

LONG MenuBarHeight(HWND native) {
  if (!GetMenu(native)) return 0;
  MENUBARINFO info{};
  info.cbSize = sizeof info;
  if (!GetMenuBarInfo(native, OBJID_MENU, 0, &info)) return 0;
  return info.rcBar.bottom - info.rcBar.top;
}

}  // namespace

void RestoreWindowPlace(Window& window, const char16_t* group) {
  Preference position{UString(group)};
  int32_t left = 0, top = 0;
  if (position.GetSInt32(UString(u"Left"), left) && position.GetSInt32(UString(u"Top"), top))
    window.SetPosition(Point{static_cast<float>(left), static_cast<float>(top)});
}

void StoreWindowPlace(Window& window, const char16_t* group) {
  HWND native = window.GetNativeWindow();
  RECT client{};
  GetClientRect(native, &client);
  POINT corners[2] = {{client.left, client.top}, {client.right, client.bottom}};
  ClientToScreen(native, &corners[0]);
  ClientToScreen(native, &corners[1]);
  // SetPosition's point is the top of the content with its menu bar:
  // without taking the bar off, the window would come back lower by the bar
  // at every opening.
  const LONG bar = MenuBarHeight(native);
  corners[0].y -= bar;
  corners[1].y -= bar;
  Preference position{UString(group)};
  position.SetSInt32(UString(u"Left"), std::min(corners[0].x, corners[1].x));
  position.SetSInt32(UString(u"Top"), std::min(corners[0].y, corners[1].y));
}

// The result is looked at after each message is handled, before the loop
// waits for the next one: the message that closes the window is the last.
int RunWindowModal(const std::function<int()>& result) {
  MSG message;
  for (;;) {
    const int now = result();
    if (now != 0) return now;
    const BOOL got = GetMessageW(&message, nullptr, 0, 0);
    if (got == 0) return result();
    if (got == -1) continue;
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

}  // namespace Orvanta
