#include "framework/app/MenuRegistry.h"

#include "framework/app/FrameworkError.h"
#include "framework/app/MenuData.h"
#include "framework/app/OSMenuHandle.h"
#include "platform/ui/gdi.h"
#include "platform/ui/menus.h"
#include "platform/ui/window.h"

namespace Orvanta {

namespace {
int gNextMenuID = kFirstMenuID;
}  // namespace

std::vector<OSMenuHandle>& GetMenuRegistry() {
  // Never destroyed: menus of static objects unregister at program end.
  static auto* registry = new std::vector<OSMenuHandle>;
  return *registry;
}

void RegisterMenu(const OSMenuHandle& menu) { GetMenuRegistry().push_back(menu); }

const OSMenuHandle* FindRegisteredMenu(int16_t menuID) {
  for (const OSMenuHandle& menu : GetMenuRegistry())
    if (menu.GetNativeMenu() && HasMenuData(menu.GetNativeMenu()) && menu.GetMenuID() == menuID) return &menu;
  return nullptr;
}

HMENU GetMenuBar() {
  static HMENU bar = [] {
    HMENU menu = CreateMenu();
    if (!menu || !AttachMenuData(menu, kMenuBarID)) throw kFrameworkError;
    MENUINFO info{};
    info.cbSize = sizeof info;
    info.fMask = MIM_BACKGROUND;
    info.hbrBack = CreateSolidBrush(kMenuBarColour);
    SetMenuInfo(menu, &info);
    RetainMenu(menu);  // lives until the process ends
    return menu;
  }();
  return bar;
}

void InsertMenuInMenuBar(HMENU menu, int position) {
  RetainMenu(menu);
  if (position != 0) return;
  HMENU bar = GetMenuBar();
  auto record = std::make_shared<WinMenuItemData>();
  record->subMenuID = GetMenuID(menu);
  UString title = GetMenuTitle(menu);
  AppendMenuW(bar, MF_STRING, 0, title.CStr());
  GetMenuItemList(bar).push_back(record);
}

void RemoveMenuFromMenuBar(HMENU menu) {
  int16_t id = GetMenuID(menu);
  if (id >= 0) {
    HMENU bar = GetMenuBar();
    MenuItemList& items = GetMenuItemList(bar);
    for (size_t i = 0; i < items.size(); ++i) {
      if (items[i] && items[i]->subMenuID == id) {
        items.erase(items.begin() + static_cast<std::ptrdiff_t>(i));
        RemoveMenu(bar, static_cast<UINT>(i), MF_BYPOSITION);
        break;
      }
    }
  }
  ReleaseMenu(menu);
}

void RedrawMenuBar() {
  OSMenuHandle bar(GetMenuBar());
  bar.RebindSubMenus();
  DrawMenuBar(GetTopWindow(nullptr));
}

int16_t AllocateMenuID() {
  int candidate = gNextMenuID;
  for (int tried = 0;; ++tried) {
    if (tried >= 32767) throw kFrameworkError;
    if (!FindRegisteredMenu(static_cast<int16_t>(candidate))) break;
    candidate = candidate >= 32766 ? 1 : candidate + 1;
  }
  gNextMenuID = candidate + 1 >= 32767 ? 1 : candidate + 1;
  return static_cast<int16_t>(candidate);
}

void SetNextMenuID(int id) { gNextMenuID = id; }

}  // namespace Orvanta
