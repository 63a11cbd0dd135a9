#include "plugins/premiere/OkCancelBtn.h"

#include "framework/items/LocalizedString.h"
#include "framework/ui/DrawingContext.h"
#include "videoconsole/controls/ConsoleImages.h"
#include "videoconsole/controls/ConsoleText.h"

namespace Orvanta {

namespace {
constexpr int kCentred = 2;
}  // namespace

OkCancelBtn::OkCancelBtn(View& parent, float x, float y, int kind, int* result)
    : fKind(kind), fResult(result), fLabel(GetLocalizedString(kind == kOK ? "OK" : "Cancel")) {
  parent.AddSubView(*this, x, y);
}

OkCancelBtn::~OkCancelBtn() = default;

void OkCancelBtn::SetPressed(bool pressed) {
  if (fPressed == pressed) return;
  fPressed = pressed;
  Invalidate();
}

void OkCancelBtn::MouseDown(const Point&, int, bool) { SetPressed(true); }

void OkCancelBtn::MouseDragged(const Point& point, int) { SetPressed(GetBounds().Contains(point)); }

void OkCancelBtn::MouseUp(int) {
  if (!fPressed) return;
  if (fResult) *fResult = fKind;
  SetPressed(false);
}

FireWireOkCancelBtn::FireWireOkCancelBtn(View& parent, float x, float y, int kind, int* result)
    : OkCancelBtn(parent, x, y, kind, result) {
  PngImageWin* image = GetConsoleImage(kButtonOn);
  SetFrameSize(ImageWidth(image), ImageHeight(image));
}

void FireWireOkCancelBtn::Draw(DrawingContext& context) {
  DrawConsoleImage(context, GetConsoleImage(IsPressed() ? kButtonOn : kButtonOff), Point{0, 0});
  const Size size = GetFrameSize();
  context.SetFont(1, 11, Color{0, 0, 0, 0.85f});
  context.DrawText(GetLabel(), kCentred, Rect{0, 0, size.width, size.height});
}

PCIOkCancelBtn::PCIOkCancelBtn(View& parent, float x, float y, int kind, int* result)
    : OkCancelBtn(parent, x, y, kind, result) {
  PngImageWin* image = GetConsoleImage(kPCIButtonUp);
  SetFrameSize(ImageWidth(image), ImageHeight(image) + 1);
}

void PCIOkCancelBtn::Draw(DrawingContext& context) {
  const Size size = GetFrameSize();
  if (IsPressed()) {
    DrawConsoleImage(context, GetConsoleImage(kPCIButtonDown), Point{0, 1});
    context.SetFont(0, 12, Color{1.0f, 0.75f, 0.0f, 0.9f});
    context.DrawText(GetLabel(), kCentred, Rect{0, 1, size.width, size.height - 1});
  } else {
    DrawConsoleImage(context, GetConsoleImage(kPCIButtonUp), Point{0, 0});
    context.SetFont(0, 12, Color{1, 1, 1, 1});
    context.DrawText(GetLabel(), kCentred, Rect{0, 0, size.width, size.height});
  }
}

}  // namespace Orvanta
