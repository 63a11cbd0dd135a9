// A text field in a dark well: the framework's edit view inside the skin's
// three-piece well, its text in display green. When the field loses the
// keyboard focus it sends MessageReceived (the box, 0).
#pragma once

#include <memory>

#include "framework/core/UString.h"
#include "framework/text/OSTextEditViewClient.h"
#include "framework/ui/View.h"
#include "midiconsole/console/SimpleMessageProvider.h"

namespace Orvanta {

class OSTextEdit;

class TextEditBox : public View, public OSTextEditViewClient, public SimpleMessageProvider {
 public:
  TextEditBox();
  ~TextEditBox() override;

  // Places the box in the parent at the origin, `width` wide and as high
  // as "textwelll", with a new edit view inside it (an earlier one is
  // replaced); a frameless box draws no well.
  void Setup(View& parent, const Point& origin, bool frameless, float width);
  UString GetText() const;
  void SetText(const UString& text);
  // The edit view, null before the set-up.
  OSTextEdit* GetEditView() const { return fEdit.get(); }
  bool IsFrameless() const { return fFrameless; }

  void SetEnabled(bool enabled) override;
  bool SupportsFeature(int feature) override;
  void Draw(DrawingContext& context) override;

  bool AcceptInput(OSTextEdit* field, const UString& text, int modifiers, char keyCode) override;
  void EditingChanged(OSTextEdit* field, bool editing) override;

 protected:
  std::unique_ptr<OSTextEdit> fEdit;
  bool fFrameless = false;
  bool fClosing = false;
};

}  // namespace Orvanta
