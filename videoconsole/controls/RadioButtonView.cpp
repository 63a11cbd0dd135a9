#include "videoconsole/controls/RadioButtonView.h"

#include "framework/ui/DrawingContext.h"
#include "videoconsole/controls/ConsoleImages.h"
#include "videoconsole/controls/ConsoleText.h"

namespace Orvanta {

RadioButtonView::Button::Button(RadioButtonView& group, int index, const UString& label)
    : fGroup(group), fIndex(index), fLabel(label) {
  PngImageWin* on = GetConsoleImage(kButtonOn);
  SetFrameSize(ImageWidth(on), ImageHeight(on));
}

void RadioButtonView::Button::SetLit(bool lit) {
  if (fLit == lit) return;
  fLit = lit;
  Invalidate();
}

void RadioButtonView::Button::Draw(DrawingContext& context) {
  if (!IsEnabled()) context.SetAlpha(kDisabledAlpha);
  const Size size = GetFrameSize();
  context.SetFont(1, 11, fLit ? Color{0.1f, 0.52f, 0.87f, 1.0f} : Color{0, 0, 0, 0.85f});
  context.DrawText(fLabel, 2, Rect{0, 0, size.width, size.height});
  DrawConsoleImage(context, GetConsoleImage(fLit ? kButtonOn : kButtonOff), Point{0, 0});
}

void RadioButtonView::Button::MouseDown(const Point&, int, bool) { fGroup.ButtonPressed(*this); }

void RadioButtonView::Button::MouseDragged(const Point& point, int) {
  fGroup.ButtonDragged(*this, GetBounds().Contains(point));
}

void RadioButtonView::Button::MouseUp(int) { fGroup.ButtonReleased(*this); }

RadioButtonView::RadioButtonView(View& parent, const UString& title, const UString& label0, const UString& label1,
                                 float x, float y)
    : fTitle(title), fButton0(*this, 0, label0), fButton1(*this, 1, label1) {
  parent.AddSubView(*this, x, y);
  const Size size0 = fButton0.GetFrameSize();
  const Size size1 = fButton1.GetFrameSize();
  AddSubView(fButton0, 0, 7);
  AddSubView(fButton1, size0.width - 4, 7);
  fButton0.SetVisible(true);
  fButton1.SetVisible(true);
  SetFrameSize(size0.width + size1.width, size0.height + 7);
  fButton0.SetLit(true);
}

RadioButtonView::~RadioButtonView() {
  fButton1.RemoveFromSuperView();
  fButton0.RemoveFromSuperView();
}

void RadioButtonView::SelectionChanged(int) {}

void RadioButtonView::SetSelected(int index) {
  fSelected = index == 1 ? 1 : 0;
  fTracking = false;
  LightSelection();
}

void RadioButtonView::LightSelection() {
  fButton0.SetLit(fSelected == 0);
  fButton1.SetLit(fSelected == 1);
}

void RadioButtonView::Draw(DrawingContext& context) {
  const float width = GetFrameSize().width;
  if (width - 9 <= 0) return;
  context.SetFont(1, 11, Color{0, 0, 0, 0.85f});
  context.DrawText(fTitle, 1, Rect{9, 0, width - 9, 9});
}

void RadioButtonView::ButtonPressed(Button& button) {
  if (button.GetIndex() == fSelected) return;
  fTracking = true;
  button.SetLit(true);
  GetButton(1 - button.GetIndex()).SetLit(false);
}

void RadioButtonView::ButtonDragged(Button& button, bool inside) {
  if (button.GetIndex() == fSelected) return;
  fTracking = inside;
  button.SetLit(inside);
  GetButton(1 - button.GetIndex()).SetLit(!inside);
}

void RadioButtonView::ButtonReleased(Button& button) {
  if (button.GetIndex() == fSelected) return;
  if (!fTracking) {
    // Released away from the button: the lit states follow the selection.
    LightSelection();
    return;
  }
  fTracking = false;
  fSelected = button.GetIndex();
  LightSelection();
  SelectionChanged(fSelected);
}

}  // namespace Orvanta
