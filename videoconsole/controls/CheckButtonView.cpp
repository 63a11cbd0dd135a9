#include "videoconsole/controls/CheckButtonView.h"

#include <cmath>

#include "framework/ui/DrawingContext.h"
#include "videoconsole/controls/ConsoleImages.h"
#include "videoconsole/controls/ConsoleText.h"

namespace Orvanta {

namespace {
constexpr float kImageScale = 0.75f;
constexpr float kLabelGap = 4;
constexpr float kPCILabelGap = 10;
const Color kPCILabelColour{1, 1, 1, 1};
}  // namespace

CheckButtonView::CheckButtonView(View& parent, const UString& label, float x, float y) : fLabel(label) {
  SetFont(1, 11, Color{0, 0, 0, 0.85f});
  PngImageWin* image = GetConsoleImage(kCheckOn);
  SetFrameSize(kImageScale * ImageWidth(image) + kLabelGap + std::ceil(MeasureConsoleText(label, 1, 11)),
               kImageScale * ImageHeight(image));
  parent.AddSubView(*this, x, y);
}

CheckButtonView::~CheckButtonView() = default;

void CheckButtonView::CheckChanged(bool) {}

void CheckButtonViewBase::SetChecked(bool checked) {
  if (fChecked == checked) return;
  fChecked = checked;
  Invalidate();
}

void CheckButtonViewBase::CheckedChanged(bool) {}

void CheckButtonViewBase::MouseDown(const Point& local, int, bool) {
  if (!GetBounds().Contains(local)) return;
  fChecked = !fChecked;
  Invalidate();
  CheckedChanged(fChecked);
}

void CheckButtonView::Draw(DrawingContext& context) {
  if (!IsEnabled()) context.SetAlpha(kDisabledAlpha);
  PngImageWin* image = GetConsoleImage(IsChecked() ? kCheckOn : kCheckOff);
  const float w = kImageScale * ImageWidth(image), h = kImageScale * ImageHeight(image);
  DrawConsoleImageInRect(context, image, Rect{0, 0, w, h});
  const Size size = GetFrameSize();
  context.SetFont(1, 11, Color{0, 0, 0, 0.85f});
  context.DrawText(fLabel, 1, Rect{w + kLabelGap, -1, size.width - w - kLabelGap, size.height + 1});
}

PCICheckButtonView::PCICheckButtonView(View& parent, const UString& label, float x, float y) : fLabel(label) {
  SetFont(0, 12, kPCILabelColour);
  PngImageWin* image = GetConsoleImage(kRadioButtonOn);
  SetFrameSize(ImageWidth(image) + kPCILabelGap + std::ceil(MeasureConsoleText(label, 0, 12)), ImageHeight(image));
  parent.AddSubView(*this, x, y);
}

PCICheckButtonView::~PCICheckButtonView() = default;

void PCICheckButtonView::Draw(DrawingContext& context) {
  if (!IsEnabled()) context.SetAlpha(kDisabledAlpha);
  PngImageWin* image = GetConsoleImage(IsChecked() ? kRadioButtonOn : kRadioButtonOff);
  const float w = ImageWidth(image), h = ImageHeight(image);
  DrawConsoleImageInRect(context, image, Rect{0, 0, w, h});
  const Size size = GetFrameSize();
  const Rect label{w + kPCILabelGap, -1, size.width - w - kPCILabelGap, size.height + 1};
  if (label.width <= 0 || label.height <= 0) return;
  context.SetFont(0, 12, kPCILabelColour);
  context.DrawText(fLabel, 1, label);
}

}  // namespace Orvanta
