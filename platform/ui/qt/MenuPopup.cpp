// The menus of the menu bar on the screen: a click on a title opens its menu
// as a Qt pop-up; the chosen item comes back to the window as WM_COMMAND, or
// as WM_MENUCOMMAND for menus that notify by position.
#include <QtGui/QAction>
#include <QtWidgets/QMenu>

#include "platform/ui/menus.h"
#include "platform/ui/messages.h"
#include "platform/ui/qt/SurfaceTable.h"
#include "platform/ui/window.h"

namespace platform::ui::qt {

namespace {

struct Choice {
  HMENU menu = nullptr;
  UINT position = 0;
  UINT id = 0;
};

QString ItemText(HMENU menu, int position) {
  char16_t buffer[256];
  int n = GetMenuStringW(menu, static_cast<UINT>(position), buffer, 256, MF_BYPOSITION);
  QString text = QString::fromUtf16(buffer, std::max(0, n));
  // "&" marks the mnemonic on both sides; a tab separates the shortcut.
  return text.replace(QLatin1Char('\t'), QStringLiteral("    "));
}

void Fill(QMenu* target, HMENU menu, std::vector<Choice>& choices) {
  int count = GetMenuItemCount(menu);
  for (int i = 0; i < count; ++i) {
    MENUITEMINFOW info{};
    info.cbSize = sizeof info;
    info.fMask = MIIM_FTYPE | MIIM_STATE | MIIM_ID | MIIM_SUBMENU;
    if (!GetMenuItemInfoW(menu, static_cast<UINT>(i), TRUE, &info)) continue;
    if (info.fType & MFT_SEPARATOR) {
      target->addSeparator();
      continue;
    }
    QString text = ItemText(menu, i);
    if (info.hSubMenu) {
      QMenu* sub = target->addMenu(text);
      Fill(sub, info.hSubMenu, choices);
      sub->setEnabled(!(info.fState & MFS_DISABLED));
      continue;
    }
    QAction* action = target->addAction(text);
    action->setEnabled(!(info.fState & MFS_DISABLED));
    action->setCheckable((info.fState & MFS_CHECKED) != 0);
    action->setChecked((info.fState & MFS_CHECKED) != 0);
    action->setData(static_cast<int>(choices.size()));
    choices.push_back(Choice{menu, static_cast<UINT>(i), info.wID});
  }
}

bool NotifiesByPosition(HMENU menu) {
  MENUINFO info{};
  info.cbSize = sizeof info;
  info.fMask = MIM_STYLE;
  return GetMenuInfo(menu, &info) && (info.dwStyle & MNS_NOTIFYBYPOS);
}

}  // namespace

void OpenMenuBarMenu(HWND topLevel, int index, QPoint screenPoint) {
  if (!IsWindow(topLevel)) return;
  HMENU bar = GetMenu(topLevel);
  if (!bar) return;
  HMENU menu = GetSubMenu(bar, index);
  if (!menu) return;
  SendMessageW(topLevel, WM_INITMENU, reinterpret_cast<WPARAM>(bar), 0);
  SendMessageW(topLevel, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(menu), MAKELPARAM(index, 0));
  QMenu popup;
  std::vector<Choice> choices;
  Fill(&popup, menu, choices);
  QAction* chosen = popup.exec(screenPoint);
  if (!chosen || !IsWindow(topLevel)) return;
  const Choice& c = choices[static_cast<size_t>(chosen->data().toInt())];
  if (NotifiesByPosition(c.menu) || NotifiesByPosition(bar))
    PostMessageW(topLevel, WM_MENUCOMMAND, c.position, reinterpret_cast<LPARAM>(c.menu));
  else
    PostMessageW(topLevel, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(c.id), 0), 0);
}

}  // namespace platform::ui::qt
