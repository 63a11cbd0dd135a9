// The reference-counted handle through which menus are built and changed.
// Items are addressed by a 1-based index. Sub-menus are named by menu ID and
// bound to the native items only when a menu is shown.
#pragma once

#include <cstdint>

#include "platform/ui/ui_types.h"

class UString;

namespace Orvanta {

class OSMenuHandle {
 public:
  // Thrown when a native menu cannot be created.
  enum Error { kCannotCreateMenu = 2 };
  struct NewMenu {};
  static constexpr NewMenu kNewMenu{};

  // A handle without a menu.
  OSMenuHandle();
  // A new pop-up menu with a new menu ID; the handle holds its only reference.
  explicit OSMenuHandle(NewMenu);
  // Shares (retains) a native menu that carries a menu data record.
  explicit OSMenuHandle(HMENU menu);
  OSMenuHandle(const OSMenuHandle& other);
  OSMenuHandle& operator=(const OSMenuHandle& other);
  virtual ~OSMenuHandle();

  HMENU GetNativeMenu() const;
  int16_t GetMenuID() const;
  UString GetTitle() const;
  void SetTitle(const UString& title);
  int GetItemCount() const;

  // Answers the new item's 1-based index.
  int AppendItem(const UString& text);
  // Answers the item count.
  int AppendSeparator();
  void RemoveItem(int index);

  // Setters leave an item without a record (a separator) unchanged.
  void SetItemText(int index, const UString& text);
  void SetItemShortcutKey(int index, uint16_t key);
  void SetItemShortcutModifiers(int index, uint16_t modifiers);
  void SetItemSubMenuID(int index, int16_t menuID);
  void SetItemUserData(int index, ULONG_PTR userData);
  // Getters answer 0 (an empty text) for an item without a record; a null
  // output throws the framework's generic error.
  void GetItemShortcutKey(int index, uint16_t* key) const;
  uint16_t GetItemShortcutModifiers(int index) const;
  int16_t GetItemSubMenuID(int index) const;
  ULONG_PTR GetItemUserData(int index) const;
  UString GetItemText(int index) const;
  // The native item data word: the item's command word.
  uint32_t GetItemData(int index) const;
  void SetItemData(int index, uint32_t word);

  void RebindSubMenus() const;
  // Shows the menu as a pop-up at a screen point, owned by the window; the
  // chosen item's tracking ID, 0 when nothing was chosen.
  UINT TrackPopup(float x, float y, HWND owner) const;
  // Removes the registry entry with this menu ID and its menu-bar place.
  void Unregister() const;

  struct Impl;

 private:
  Impl* fImpl;
};

}  // namespace Orvanta
