// A pop-up menu button: a label over the field picture 10040 with the
// arrow 10039 at its right end. A click lets the client fill a menu, show
// it and act on the choice; the menu lives for that click only.
#pragma once

#include <string>

#include "consoles/smpte-console/Control.h"
#include "platform/ui/ui_types.h"

namespace smpte_console {

class PopupClient;

class PopupBtn : public Control {
 public:
  static constexpr WORD kFieldBitmap = 10040;
  static constexpr WORD kArrowBitmap = 10039;
  static constexpr size_t kMaxLabel = 127;

  PopupBtn(Control* parent, PopupClient* client);
  ~PopupBtn() override;

  // Position, size width x 12, text rectangle up to 14 pixels short of the
  // right end.
  void SetLocation(Point point, int width);
  // A string item whose command is the item count + 1; `marked` makes it
  // the check-marked one.
  void AppendItem(LPCWSTR text, bool marked);
  // Tracks the menu at the button's top-left corner: the chosen item's
  // index, or the marked index when dismissed.
  int ShowMenu();
  // Copies the label (at most 127 characters) and redraws.
  void SetText(LPCWSTR text);
  const std::u16string& Text() const { return fLabel; }
  Rect TextRect() const { return fTextRect; }
  int ItemCount() const { return fItems; }
  int MarkedIndex() const { return fMarked; }

  void MouseDown(Point local) override;
  void Draw(GraphicContext& context) override;

 private:
  Rect fTextRect{0, 0, 12, 60};
  std::u16string fLabel = u"Empty";
  PopupClient* fClient;
  HMENU fMenu = nullptr;
  int fItems = 0;
  int fMarked = 0;
};

}  // namespace smpte_console
