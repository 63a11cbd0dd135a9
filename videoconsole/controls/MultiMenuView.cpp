#include "videoconsole/controls/MultiMenuView.h"

#include <algorithm>

#include "framework/ui/DrawingContext.h"
#include "videoconsole/controls/ConsoleImages.h"
#include "videoconsole/controls/ConsoleText.h"

namespace Orvanta {

namespace {
UString Shown(const DynamicMenu* menu) {
  UString text = menu ? menu->GetCheckedItemText() : UString();
  return text.IsEmpty() ? UString(u"-") : text;
}
}  // namespace

MultiMenuView::MultiMenuView(float x, float y, View& parent, float width) : BluePopupMenuView(x, y, parent, width) {}

MultiMenuView::~MultiMenuView() { DetachSubMenus(); }

void MultiMenuView::AddSubMenu(DynamicMenu* subMenu, const UString& text, ULONG_PTR userData) {
  if (!subMenu || std::find(fSubMenus.begin(), fSubMenus.end(), subMenu) != fSubMenus.end()) return;
  AppendItem(text, userData);
  fSubMenus.push_back(subMenu);
  subMenu->AddListener(this);
  if (GetCheckedItem() == 0) {
    SetCheckedItem(1);
    Invalidate();
  }
}

DynamicMenu* MultiMenuView::GetCurrentSubMenu() const {
  const int checked = GetCheckedItem();
  if (checked < 1 || checked > static_cast<int>(fSubMenus.size())) return nullptr;
  return fSubMenus[static_cast<size_t>(checked - 1)];
}

void MultiMenuView::DetachSubMenus() {
  // A sub-menu may outlive the view: it must not tell a view that is gone.
  for (DynamicMenu* sub : fSubMenus) sub->RemoveListener(this);
  fSubMenus.clear();
}

bool MultiMenuView::Openable() { return IsMenuEnabled() && IsEnabled(); }

void MultiMenuView::Draw(DrawingContext& context) {
  if (!IsEnabled()) context.SetAlpha(kDisabledAlpha);
  DrawPill(context);
  const Size size = GetFrameSize();
  DynamicMenu* sub = GetCurrentSubMenu();
  if (Openable()) {
    if (GetHandle().GetItemCount() > 1)
      DrawConsoleImage(context, GetConsoleImage(kMenuPull), Point{size.width / 2 - 11, 6});
    if (sub && sub->GetHandle().GetItemCount() > 1)
      DrawConsoleImage(context, GetConsoleImage(kMenuPull), Point{size.width - 11, 6});
  }
  context.SetFont(0, 10, Color{0, 0, 0, 1});
  context.DrawText(Shown(this), 2, Rect{0, 0, size.width / 2, size.height});
  context.DrawText(Shown(sub), 2, Rect{size.width / 2, 0, size.width / 2, size.height});
}

void MultiMenuView::MouseDown(const Point& local, int, bool) {
  if (!Openable()) return;
  const float half = GetFrameSize().width / 2;
  if (local.x <= half) {
    const Point at = ConvertToScreen(Point{0, local.y});
    PopUp(at.x, at.y);
  } else if (DynamicMenu* sub = GetCurrentSubMenu(); sub && sub->GetHandle().GetItemCount() > 1) {
    const Point at = ConvertToScreen(Point{half, local.y});
    sub->PopUp(at.x, at.y);
  }
  Invalidate();
}

void MultiMenuView::MenuItemSelected(DynamicMenu* menu, int, ULONG_PTR) {
  if (menu == this || std::find(fSubMenus.begin(), fSubMenus.end(), menu) != fSubMenus.end()) Invalidate();
}

}  // namespace Orvanta
