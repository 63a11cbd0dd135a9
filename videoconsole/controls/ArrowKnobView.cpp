#include "videoconsole/controls/ArrowKnobView.h"

#include <cmath>
#include <numbers>

#include "framework/ui/DrawingContext.h"
#include "videoconsole/controls/ConsoleImages.h"
#include "videoconsole/controls/ConsoleText.h"
#include "videoconsole/controls/TabButtonView.h"

namespace Orvanta {

namespace {
constexpr int kCellsPerRow = 8;
}

ArrowKnobView::ArrowKnobView(TabButtonView& tabView, int pageCount)
    : fTabView(tabView), fPageCount(pageCount > 0 ? pageCount : 1), fStep(6.2831855f / static_cast<float>(fPageCount)) {
  SetFrameSize(kCellSize, kCellSize);
}

double ArrowKnobView::Wrap(double angle) {
  if (angle > kMaximumAngle) return 0;
  if (angle < 0) return kMaximumAngle;
  return angle;
}

void ArrowKnobView::SetAngle(double angle) {
  angle = Wrap(angle);
  if (angle == fAngle) return;
  fAngle = angle;
  Invalidate();
}

int ArrowKnobView::GetCell() const { return static_cast<int>(fAngle / kCellAngle); }

void ArrowKnobView::Draw(DrawingContext& context) {
  if (!IsEnabled()) context.SetAlpha(kDisabledAlpha);
  const int cell = GetCell();
  DrawConsoleImage(context, GetConsoleImage(kArrowRotation),
                   Point{-kCellSize * static_cast<float>(cell % kCellsPerRow),
                         -kCellSize * static_cast<float>(cell / kCellsPerRow)});
}

void ArrowKnobView::MouseDown(const Point& local, int modifiers, bool) {
  MouseDragged(local, modifiers);
  fLastMouse = local;
}

void ArrowKnobView::MouseDragged(const Point& point, int modifiers) {
  if (point == fLastMouse) return;
  double angle;
  if (modifiers & kRelativeModifier) {
    angle = fAngle + (fLastMouse.y - point.y) * kRelativeScale - (fLastMouse.x - point.x) * kRelativeScale;
  } else {
    const Size size = GetFrameSize();
    angle = std::numbers::pi - std::atan2(point.x - size.width / 2, point.y - size.height / 2);
  }
  SetAngle(angle);
  fLastMouse = point;
}

void ArrowKnobView::MouseUp(int) {
  // Past the last page's half step the arrow points at the first page
  // again: it snaps there, and that page is the one chosen.
  const int index = static_cast<int>(std::floor((fStep / 2 + fAngle) / fStep)) % fPageCount;
  SetAngle(index * fStep);
  fTabView.SelectPage(index);
}

}  // namespace Orvanta
