// One popup menu of an analysis window's control panel: a run-time menu of
// numbered choices (the item's user data is its number, its text the
// localised key), the menu triangle that pops it up and the text of the
// current choice. The window listens to the menu and the button. UI thread
// only.
#pragma once

#include <memory>
#include <vector>

#include "framework/app/DynamicMenu.h"

class ButtonView;
class MenuButton;
class TextView;

namespace Orvanta {
class View;
}

class AnalysisChoiceMenu {
 public:
  AnalysisChoiceMenu(Orvanta::MenuItemSelectedListener* listener, std::vector<const char*> keys);
  ~AnalysisChoiceMenu();

  // Empties the menu, appends the choices and checks the current one.
  void Fill(int current);
  // The triangle at (x, y) of the parent, its presses told to the client.
  MenuButton* MakeButton(Orvanta::View& parent, float x, float y, void* client);
  // Pops the menu up at the button, as a press (state 3) asks.
  void PopUpAtButton();
  bool Owns(ButtonView* button) const;
  bool Owns(Orvanta::DynamicMenu* menu) const { return menu == &fMenu; }

  Orvanta::DynamicMenu fMenu;
  std::vector<const char*> fKeys;
  std::unique_ptr<MenuButton> fButton;
  // A submenu, appended after a separator when set (the time units).
  AnalysisChoiceMenu* fSubMenu = nullptr;
  const char* fSubMenuKey = nullptr;
};
