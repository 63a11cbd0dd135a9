#include "videoconsole/controls/TabButtonView.h"

#include <cmath>
#include <numbers>

#include "framework/ui/DrawingContext.h"
#include "videoconsole/controls/ArrowKnobView.h"
#include "videoconsole/controls/ConsoleImages.h"
#include "videoconsole/controls/ConsoleText.h"
#include "videoconsole/controls/MultiView.h"

namespace Orvanta {

namespace {
constexpr double kPi = std::numbers::pi;
constexpr double kDegree = kPi / 180;
constexpr Point kDialAt{2, 0};
}  // namespace

TabButtonView::TabButtonView(View& parent, Listener* listener, const Point& position, const Rect& pageArea,
                             VideoConfigPtr config)
    : fListener(listener), fPages(std::make_unique<MultiView>(parent, pageArea)), fConfig(std::move(config)) {
  // The three pictures load once, now.
  GetConsoleImage(kTabNotLit);
  GetConsoleImage(kTabLit);
  GetConsoleImage(kTabLitDown);
  parent.AddSubView(*this, position);
  SetFrameSize(kSize, kSize);
  SetVisible(true);
  fKnob = std::make_unique<ArrowKnobView>(*this, kPageCount);
  AddSubView(*fKnob, kKnobPosition);
  fKnob->SetVisible(true);
}

TabButtonView::~TabButtonView() {
  fKnob->RemoveFromSuperView();
  fKnob.reset();
  fPages->RemoveFromSuperView();
  fPages.reset();
}

int TabButtonView::AddPage(View* page) {
  const int index = fPages->Add(page);
  if (page) page->SetVisible(index == fSelected);
  return index;
}

void TabButtonView::SelectPage(int index) {
  if (index < 0 || index >= kPageCount) return;
  fSelected = index;
  fPages->ShowOnly(index);
  const double angle = ArrowKnobView::Wrap(index * fKnob->GetStep());
  if (angle != fKnob->GetAngle()) fKnob->SetAngle(angle);
  // The sector of the page: a 60-degree slice centred on the page's
  // direction (page 0 at 12 o'clock, clockwise), in screen angles from 3
  // o'clock.
  const Size size = GetFrameSize();
  const Point centre{size.width / 2, size.height / 2 - 1};
  const double start = (index * 60.0 - 120.0) * kDegree;
  const double end = start + 60.0 * kDegree;
  const Point from{centre.x + kSectorRadius * static_cast<float>(std::cos(start)),
                   centre.y + kSectorRadius * static_cast<float>(std::sin(start))};
  Path sector;
  sector.MoveTo(from);
  sector.ArcTo(centre, kSectorRadius, static_cast<float>(start), static_cast<float>(end));
  sector.LineTo(centre);
  sector.LineTo(from);
  fLitSector = sector;
  Invalidate();
  if (fListener) fListener->PageSelected(index);
}

void TabButtonView::Draw(DrawingContext& context) {
  if (!IsEnabled()) context.SetAlpha(kDisabledAlpha);
  DrawConsoleImage(context, GetConsoleImage(kTabNotLit), kDialAt);
  context.SaveState();
  context.ClipToPath(fLitSector);
  DrawConsoleImage(context, GetConsoleImage(fPressed ? kTabLitDown : kTabLit), kDialAt);
  context.RestoreState();
}

void TabButtonView::MouseDown(const Point& local, int, bool) {
  const Size size = GetFrameSize();
  const double dx = local.x - size.width / 2;
  const double dy = local.y - size.height / 2;
  if (!(dx * dx + dy * dy < kClickRadius * kClickRadius)) return;
  const double theta = ArrowKnobView::Wrap(kPi - std::atan2(dx, dy) + kPi / 6);
  SelectPage(static_cast<int>(std::floor(theta / (kPi / 3))));
  fPressed = true;
}

void TabButtonView::MouseUp(int) {
  fPressed = false;
  Invalidate();
}

}  // namespace Orvanta
