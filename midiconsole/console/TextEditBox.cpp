#include "midiconsole/console/TextEditBox.h"

#include <cmath>

#include "framework/text/OSTextEdit.h"
#include "framework/ui/DrawingContext.h"
#include "midiconsole/console/SkinDrawing.h"
#include "midiconsole/console/SkinImageNames.h"

namespace Orvanta {

TextEditBox::TextEditBox() = default;

TextEditBox::~TextEditBox() {
  // The edit view tells its client when it stops editing; a box that is
  // going away announces nothing.
  fClosing = true;
  if (fEdit) fEdit->RemoveFromSuperView();
  fEdit.reset();
}

void TextEditBox::Setup(View& parent, const Point& origin, bool frameless, float width) {
  parent.AddSubView(*this, origin);
  const float height = SkinHeight(skin::kTextWellLeft);
  SetFrameSize(width, height);
  fFrameless = frameless;
  if (fEdit) {
    fEdit->RemoveFromSuperView();
    fEdit.reset();
  }
  fEdit = OSTextEdit::Create(this);
  AddSubView(*fEdit, 4, 2);
  fEdit->SetFrameSize(width - 8, height - 3);
  fEdit->SetBackgroundColor(Color{0, 0, 0, 0});
  fEdit->SetTextColor(kDisplayGreen);
  fEdit->SetFont(kSkinFont, 10);
  fEdit->SetVisible(true);
  SetVisible(true);
  Invalidate();
}

UString TextEditBox::GetText() const { return fEdit ? fEdit->GetText() : UString(); }

void TextEditBox::SetText(const UString& text) {
  if (!fEdit) return;
  fEdit->SetText(text);
  fEdit->Invalidate();
}

void TextEditBox::SetEnabled(bool enabled) {
  View::SetEnabled(enabled);
  if (fEdit) {
    fEdit->SetEnabled(enabled);
    fEdit->SetTextColor(enabled ? kDisplayGreen : kDisplayGreenDimmed);
    fEdit->Invalidate();
  }
  Invalidate();
}

bool TextEditBox::SupportsFeature(int feature) { return feature == kFeatureNewBuffer; }

void TextEditBox::Draw(DrawingContext& context) {
  if (fFrameless) return;
  const float w = std::ceil(GetBounds().width - 12);
  DrawSkin(context, skin::kTextWellLeft, Point{0, 0});
  DrawSkinTiled(context, skin::kTextWellCentre, Rect{6, 0, w, 20});
  DrawSkin(context, skin::kTextWellRight, Point{SkinWidth(skin::kTextWellLeft) + w, 0});
}

bool TextEditBox::AcceptInput(OSTextEdit*, const UString&, int, char) { return true; }

void TextEditBox::EditingChanged(OSTextEdit*, bool editing) {
  if (!editing && !fClosing) Send(static_cast<View*>(this), 0);
}

}  // namespace Orvanta
