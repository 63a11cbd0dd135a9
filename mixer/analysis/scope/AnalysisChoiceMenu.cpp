#include "mixer/analysis/scope/AnalysisChoiceMenu.h"

#include "framework/items/LocalizedString.h"
#include "framework/ui/View.h"
#include "mixer/controls/views/ButtonView.h"
#include "mixer/pages/eq/EQPageUI.h"

AnalysisChoiceMenu::AnalysisChoiceMenu(Orvanta::MenuItemSelectedListener* listener, std::vector<const char*> keys)
    : fKeys(std::move(keys)) {
  if (listener) fMenu.AddListener(listener);
}

AnalysisChoiceMenu::~AnalysisChoiceMenu() {
  if (fButton) fButton->RemoveFromSuperView();
}

void AnalysisChoiceMenu::Fill(int current) {
  fMenu.RemoveAllItems();
  for (size_t i = 0; i < fKeys.size(); ++i)
    fMenu.AppendItem(Orvanta::GetLocalizedString(fKeys[i]), static_cast<ULONG_PTR>(i));
  fMenu.SetCheckedItem(fMenu.FindItemByUserData(static_cast<ULONG_PTR>(current)));
  if (fSubMenu && fSubMenuKey) {
    fMenu.AppendSeparator();
    fMenu.AppendSubMenu(Orvanta::GetLocalizedString(fSubMenuKey), &fSubMenu->fMenu);
  }
}

MenuButton* AnalysisChoiceMenu::MakeButton(Orvanta::View& parent, float x, float y, void* client) {
  fButton = std::make_unique<MenuButton>(false);
  fButton->SetClient(static_cast<ButtonView::Client*>(client));
  parent.AddSubView(*fButton, x, y);
  fButton->SetVisible(true);
  return fButton.get();
}

void AnalysisChoiceMenu::PopUpAtButton() {
  if (!fButton) return;
  const Orvanta::Point at = fButton->ConvertToScreen(Orvanta::Point{0, 0});
  fMenu.PopUp(at.x, at.y);
}

bool AnalysisChoiceMenu::Owns(ButtonView* button) const { return button && button == fButton.get(); }
