// One line of the Video page's overlay miniature: the item it shows, a
// menu of items at its right end, and an edit field over it for a user
// text.
#pragma once

#include <cstdint>
#include <memory>

#include "framework/app/DynamicMenu.h"
#include "framework/app/MenuItemSelectedListener.h"
#include "framework/core/UString.h"
#include "framework/text/OSTextEditViewClient.h"
#include "framework/ui/View.h"
#include "midiconsole/console/SimpleMessageProvider.h"

class VideoProvider;

namespace Orvanta {

class OSTextEdit;

class DisplayListItem : public View,
                        public OSTextEditViewClient,
                        public SimpleMessageProvider,
                        public MenuItemSelectedListener {
 public:
  static constexpr uint8_t kEmpty = 0xFF;
  static constexpr uint8_t kUserText = 0x40;
  static constexpr float kHeight = 15;
  static constexpr float kMenuWidth = 16;

  DisplayListItem();
  ~DisplayListItem() override;

  void Place(View& list, const Point& origin, VideoProvider* video, uint8_t line);
  // Sets the line's item on the synchroniser and tells the list.
  void SetItemCode(uint8_t code);
  // The code and label the list read for the line.
  void Show(uint8_t code, const UString& label);
  uint8_t GetCode() const { return fCode; }
  const UString& GetLabel() const { return fLabel; }
  bool IsEditing() const { return fEditing; }
  OSTextEdit* GetEditField() const { return fEdit.get(); }
  DynamicMenu& Menu() { return fMenu; }
  VideoProvider* GetVideo() const { return fVideo; }

  static bool IsUserText(uint8_t code) { return code != kEmpty && (code & kUserText) != 0; }
  // The name a code shows in its line (user texts have none of their own).
  static UString NameOf(uint8_t code);

  void Draw(DrawingContext& context) override;
  void MouseDown(const Point& local, int modifiers, bool doubleClick) override;
  bool AcceptInput(OSTextEdit* field, const UString& text, int modifiers, char keyCode) override;
  void EditingChanged(OSTextEdit* field, bool editing) override;
  void MenuItemSelected(DynamicMenu* menu, int index, ULONG_PTR userData) override;

 private:
  void BeginEditing();

  DynamicMenu fMenu;
  std::unique_ptr<OSTextEdit> fEdit;
  VideoProvider* fVideo = nullptr;
  UString fLabel;
  uint8_t fLine = 0;
  uint8_t fCode = kEmpty;
  bool fEditing = false;
  bool fChosen = false;
  bool fClosing = false;
};

}  // namespace Orvanta
