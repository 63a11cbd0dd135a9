#include "mixer/controls/views/ScrollView.h"

#include <algorithm>
#include <cmath>

#include "framework/ui/DrawingContext.h"

using Orvanta::Point;
using Orvanta::Rect;
using Orvanta::Size;

namespace {

constexpr float kThickness = 12;

uint32_t ToUnsigned(float v) { return v <= 0 ? 0u : static_cast<uint32_t>(v); }

}  // namespace

ScrollView::ScrollView() : fContainer(new Orvanta::View) {
  AddSubView(*fContainer, 0, 0);
  fContainer->SetVisible(true);
}

ScrollView::~ScrollView() {
  DeleteBars();
  if (fContent) fContent->RemoveFromSuperView();
  delete fContainer;
}

void ScrollView::DeleteBars() {
  delete fHorizontal;
  delete fVertical;
  fHorizontal = nullptr;
  fVertical = nullptr;
}

void ScrollView::SetScrollable(Scrollable* content) {
  if (fContent && fContent != content) fContent->RemoveFromSuperView();
  DeleteBars();
  fContent = content;
  if (!content) return;
  fContainer->AddSubView(*content, 0, 0);
  content->SetVisible(true);
  content->SetScrollView(this);
  fHorizontal = new ScrollBarGrayTogetherButtons(this, false);
  fVertical = new ScrollBarGrayTogetherButtons(this, true);
  for (ScrollBarGrayTogetherButtons* bar : {fHorizontal, fVertical}) {
    AddSubView(*bar, 0, 0);
    bar->SetVisible(false);
    bar->fPage = kBarPage;
    bar->fMaximum = kBarMaximum;
  }
  Relayout();
}

void ScrollView::Resize(float width, float height) {
  Layout(width, height, true);
  SetFrameSize(width, height);
}

Rect ScrollView::ContentSizeChanged(Scrollable* scrollable, float, float) {
  if (!scrollable || scrollable != fContent) return Rect{};
  Size frame = GetFrameSize();
  Layout(frame.width, frame.height, false);
  return VisibleRect();
}

void ScrollView::Relayout() {
  if (!fContent) return;
  Size size = fContent->GetContentSize();
  ContentSizeChanged(fContent, size.width, size.height);
}

Rect ScrollView::VisibleRect() {
  if (!fContent || !fContainer) return Rect{};
  Point origin = fContent->GetFrameOrigin();
  Size container = fContainer->GetFrameSize();
  return Rect{std::fabs(origin.x), std::fabs(origin.y), container.width, container.height};
}

void ScrollView::Layout(float W, float H, bool resize) {
  const Size content = fContent ? fContent->GetContentSize() : Size{};
  const float cw = content.width;
  const float ch = content.height;
  bool needH = W < cw;
  bool needV = H < ch;
  if (needH && ch > H - kThickness) needV = true;
  if (needV && cw > W - kThickness) needH = true;
  const float vw = needV ? W - kThickness : W;
  const float vh = needH ? H - kThickness : H;
  float x = 0, y = 0;
  if (fContent) {
    Point origin = fContent->GetFrameOrigin();
    x = std::trunc(origin.x);
    y = std::trunc(origin.y);
    Size frame = fContent->GetFrameSize();
    const float right = x + frame.width;
    const float bottom = y + frame.height;
    bool moved = false;
    // Pull the content back so that no empty space shows after it.
    if (x < 0 && vw > right) {
      x = std::min(x + (vw - right), 0.0f);
      moved = true;
    }
    if (y < 0 && vh > bottom) {
      y = std::min(y + (vh - bottom), 0.0f);
      moved = true;
    }
    if (moved) fContent->SetFrameOrigin(x, y);
    const Size size{std::max(cw, vw), std::max(ch, vh)};
    if (resize) {
      fContent->SetContentSize(size);
      fContent->SetVisibleRect(std::fabs(x), std::fabs(y), vw, vh);
    } else {
      fContent->SetFrameSize(size);
    }
  }
  if (fHorizontal && fVertical) {
    fHorizontalShown = needH;
    fVerticalShown = needV;
    fHorizontal->SetVisible(needH);
    fVertical->SetVisible(needV);
    fHorizontal->SetFrameOrigin(0, std::max(H, 0.0f) - kThickness);
    fVertical->SetFrameOrigin(std::max(W, 0.0f) - kThickness, 0);
    fHorizontal->SetDocument(ToUnsigned(vw), ToUnsigned(cw), ToUnsigned(std::fabs(x)));
    fVertical->SetDocument(ToUnsigned(vh), ToUnsigned(ch), ToUnsigned(std::fabs(y)));
    const bool both = needH && needV;
    fHorizontal->SetLength(ToUnsigned(both ? W - kThickness : W));
    fVertical->SetLength(ToUnsigned(both ? H - kThickness : H));
  }
  fContainer->SetFrameSize(std::max(vw, 0.0f), std::max(vh, 0.0f));
}

void ScrollView::ScrollTo(ScrollBar* bar, double fraction) {
  if (!fContent) return;
  // A step while everything fits would give a positive offset; the content
  // stays at its edge instead.
  fraction = std::clamp(fraction, 0.0, 1.0);
  Point origin = fContent->GetFrameOrigin();
  Size content = fContent->GetFrameSize();
  Size container = fContainer->GetFrameSize();
  if (bar == fHorizontal) {
    const double extent = std::max(0.0f, content.width - container.width);
    origin.x = static_cast<float>(static_cast<int64_t>(-fraction * extent));
  } else if (bar == fVertical) {
    const double extent = std::max(0.0f, content.height - container.height);
    origin.y = static_cast<float>(static_cast<int64_t>(-fraction * extent));
  } else {
    return;
  }
  fContent->SetFrameOrigin(origin);
  Rect visible = VisibleRect();
  fContent->SetVisibleRect(visible.x, visible.y, visible.width, visible.height);
}

void ScrollView::ScrollBarValueChanged(ScrollBar* bar, uint32_t value) {
  if (!bar || bar->fMaximum == 0) return;
  ScrollTo(bar, static_cast<double>(value) / bar->fMaximum);
}

void ScrollView::ScrollBarTracking(ScrollBar* bar, double fraction) { ScrollTo(bar, fraction); }

bool ScrollView::SupportsFeature(int feature) {
  return feature == Orvanta::kFeatureMouseDown || feature == Orvanta::kFeatureHover ||
         feature == Orvanta::kFeatureWheel || feature == Orvanta::kFeatureNewBuffer;
}

void ScrollView::Draw(Orvanta::DrawingContext& context) {
  if (!HorizontalShown() || !VerticalShown()) return;
  Size frame = GetFrameSize();
  context.FillRect(Rect{frame.width - kThickness, frame.height - kThickness, kThickness, kThickness},
                   Orvanta::Color{0.15f, 0.15f, 0.15f, 1});
}

void ScrollView::ScrollWheel(const Point&, int, int deltaX, int deltaY) {
  if (!fContent) return;
  if (deltaX != 0 && fHorizontal) fHorizontal->Step(deltaX < 0);
  if (deltaY != 0 && fVertical) fVertical->Step(deltaY < 0);
}
