#include "framework/app/MenuBar.h"

#include "framework/app/AccelTable.h"
#include "framework/app/ChainOfCommand.h"
#include "framework/app/MenuData.h"
#include "framework/app/MenuRegistry.h"
#include "platform/ui/menus.h"

namespace Orvanta {

MenuBar::MenuBar() = default;

MenuBar::~MenuBar() { Clear(); }

void MenuBar::Clear() {
  fAccelTable.reset();
  for (const OSMenuHandle& menu : fMenus) menu.Unregister();
  fMenus.clear();
}

void MenuBar::AddMenu(const OSMenuHandle& menu) {
  RegisterMenu(menu);
  InsertMenuInMenuBar(menu.GetNativeMenu(), 0);
  fMenus.push_back(menu);
}

void MenuBar::RebuildAccelerators() {
  fAccelTable = std::make_unique<AccelTable>();
  fAccelTable->Add('C', kCtrlModifier, CommandRecord{kEditMenuID, kEditCopy});
  fAccelTable->Add('X', kCtrlModifier, CommandRecord{kEditMenuID, kEditCut});
  fAccelTable->Add('V', kCtrlModifier, CommandRecord{kEditMenuID, kEditPaste});
  fAccelTable->Add('A', kCtrlModifier, CommandRecord{kEditMenuID, kEditSelectAll});
  for (const OSMenuHandle& menu : fMenus) WalkMenu(menu, 0);
}

void MenuBar::WalkMenu(const OSMenuHandle& menu, int depth) {
  if (depth > kMaxMenuDepth) return;
  ChainOfCommand& chain = ChainOfCommand::Instance();
  int count = menu.GetItemCount();
  for (int index = 1; index <= count; ++index) {
    int16_t subMenuID = menu.GetItemSubMenuID(index);
    if (subMenuID > 0) {
      if (const OSMenuHandle* sub = FindRegisteredMenu(subMenuID)) {
        OSMenuHandle copy(*sub);  // the registry may change while walking
        WalkMenu(copy, depth + 1);
      }
      continue;
    }
    uint32_t word = menu.GetItemData(index);
    if (word == 0) continue;
    CommandRecord command = CommandRecord::FromWord(word);
    UINT position = static_cast<UINT>(index - 1);
    if (chain.CanHandle(chain.GetTarget(), command)) {
      EnableMenuItem(menu.GetNativeMenu(), position, MF_BYPOSITION | MF_ENABLED);
      uint16_t key = 0;
      menu.GetItemShortcutKey(index, &key);
      if (key != 0)
        fAccelTable->Add(static_cast<uint16_t>(key & 0xFF), menu.GetItemShortcutModifiers(index), command);
    } else {
      EnableMenuItem(menu.GetNativeMenu(), position, MF_BYPOSITION | MF_GRAYED);
    }
  }
}

}  // namespace Orvanta
