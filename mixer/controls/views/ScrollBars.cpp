#include "mixer/controls/views/ScrollBars.h"

#include <algorithm>
#include <cmath>

#include "framework/ui/DrawingContext.h"
#include "framework/ui/PngImage.h"
#include "mixer/pages/UIImageNames.h"

using Orvanta::DrawingContext;
using Orvanta::Point;
using Orvanta::Rect;

namespace {

constexpr int kMenuTriangle = 78;
constexpr int kMenuTriangleUp = 79;
constexpr int kScrollBarLeft = 108;
constexpr int kScrollBarTile = 109;
constexpr int kScrollButtons = 110;
constexpr int kScrollThumb = 111;
constexpr int kScrollTileH = 112;
constexpr int kScrollTileV = 113;
constexpr int kTBScrollThumb = 130;

// The arrow's repeat: the first tick 0.5 s after the press, then every
// 0.1 s; a tick steps only while the pointer is on the arrow.
template <class Arrow, class StepFn>
void RepeatTick(Arrow& arrow, StepFn step) {
  if (arrow.GetInterval() != kArrowRepeatInterval) arrow.SetInterval(kArrowRepeatInterval);
  if (arrow.IsPressed()) step();
}

// The value a thumb position stands for: (maximum + 1) x t / travel, 0 for
// a bar with no travel.
uint32_t ValueOfThumb(uint32_t maximum, uint32_t t, uint32_t travel) {
  if (travel == 0) return 0;
  return static_cast<uint32_t>((static_cast<uint64_t>(maximum) + 1) * t / travel);
}

uint32_t ThumbOfValue(uint32_t v, uint32_t maximum, uint32_t travel) {
  if (maximum == 0) return 0;
  return static_cast<uint32_t>(static_cast<uint64_t>(std::min(v, maximum)) * travel / maximum);
}

// Clips and draws a picture placed at `at` inside `clip`.
void DrawClipped(DrawingContext& context, Orvanta::PngImage* image, const Rect& clip, const Point& at) {
  if (!image || clip.width <= 0 || clip.height <= 0) return;
  DrawingContext::WithSavedState saved(context);
  context.ClipToRect(clip);
  context.DrawImage(*image, at);
}

}  // namespace

// ---------------------------------------------------------------------------
// ScrollBar::Button

ScrollBar::Button::Button(ScrollBar* bar, int32_t direction) : fDirection(direction), fBar(bar) { fMomentary = 1; }

ScrollBar::Button::~Button() { Stop(); }

void ScrollBar::Button::MouseDown(const Point& local, int modifiers, bool doubleClick) {
  if (!fEnabled) return;
  ButtonView::MouseDown(local, modifiers, doubleClick);
  fBar->Step(fDirection == 1);
  SetInterval(kFirstRepeatInterval);
  Start();
}

void ScrollBar::Button::MouseUp(int modifiers) {
  ButtonView::MouseUp(modifiers);
  Stop();
}

void ScrollBar::Button::TimerFired() {
  RepeatTick(*this, [this] { fBar->Step(fDirection == 1); });
}

// ---------------------------------------------------------------------------
// ScrollBar

ScrollBar::ScrollBar(Client* client, bool vertical) : fVertical(vertical ? 1 : 0), fClient(client) {}

ScrollBar::~ScrollBar() {
  Stop();
  delete fIncrement;
  delete fDecrement;
}

bool ScrollBar::SupportsFeature(int feature) { return feature == Orvanta::kFeatureMouseDown; }

uint32_t ScrollBar::Length() {
  Orvanta::Size s = GetFrameSize();
  return static_cast<uint32_t>(std::max(0.0f, fVertical ? s.height : s.width));
}

void ScrollBar::SetDocument(uint32_t visible, uint32_t total, uint32_t offset) {
  fVisible = visible;
  fTotal = total;
  fOffset = offset;
  if (visible < total) {
    const uint32_t range = total - visible;
    fThumbOffset = static_cast<uint32_t>(static_cast<uint64_t>(GetTravel()) * offset / range);
    fValue = static_cast<uint32_t>(static_cast<double>(offset) / range * fMaximum);
  } else {
    fThumbOffset = 0;
    fValue = 0;
  }
  Invalidate();
}

uint32_t ScrollBar::DocumentFromThumb() {
  const uint32_t travel = GetTravel();
  if (fVisible >= fTotal || travel == 0) return 0;
  return static_cast<uint32_t>(static_cast<uint64_t>(fTotal - fVisible) * fThumbOffset / travel);
}

double ScrollBar::ThumbFromDocument() {
  if (fVisible >= fTotal) return 0;
  return static_cast<double>(GetTravel()) * fOffset / (fTotal - fVisible);
}

void ScrollBar::ShowValue(uint32_t v) {
  if (fMode == kScrollDragging) return;
  fThumbOffset = ThumbOfValue(v, fMaximum, GetTravel());
  fOffset = DocumentFromThumb();
  Invalidate();
}

void ScrollBar::Step(bool forward) {
  uint32_t v = forward ? fValue + 1 : (fValue == 0 ? 0 : fValue - 1);
  ShowValue(v);
  v = std::min(v, fMaximum);
  if (v != fValue) {
    fValue = v;
    if (fClient) fClient->ScrollBarValueChanged(this, v);
  }
}

void ScrollBar::Page(bool forward) {
  uint32_t v = forward ? fValue + fPage : (fValue < fPage ? 0 : fValue - fPage);
  ShowValue(v);
  v = std::min(v, fMaximum);
  if (v != fValue) {
    fValue = v;
    if (fClient) fClient->ScrollBarValueChanged(this, v);
  }
}

void ScrollBar::MouseDown(const Point& local, int, bool) {
  const float c = Along(local);
  Rect thumb;
  GetThumbRect(thumb);
  const float start = fVertical ? thumb.y : thumb.x;
  const float end = start + (fVertical ? thumb.height : thumb.width);
  if (c < start) {
    fMode = kScrollPagingBack;
  } else if (c > end) {
    fMode = kScrollPagingForward;
  } else if (thumb.Contains(local)) {
    fMode = kScrollDragging;
    fGrabOffset = static_cast<int32_t>(c) - static_cast<int32_t>(fThumbOffset);
    return;
  } else {
    return;
  }
  fClick = static_cast<uint32_t>(std::max(0.0f, c));
  Page(fMode == kScrollPagingForward);
  SetInterval(kFirstRepeatInterval);
  Start();
}

void ScrollBar::MouseDragged(const Point& point, int) {
  if (fMode != kScrollDragging) return;
  const uint32_t travel = GetTravel();
  const int64_t t = std::clamp<int64_t>(static_cast<int64_t>(Along(point) - fGrabOffset), 0, travel);
  fThumbOffset = static_cast<uint32_t>(t);
  fOffset = DocumentFromThumb();
  const uint32_t v = ValueOfThumb(fMaximum, fThumbOffset, travel);
  if (fLiveTracking) {
    if (fClient) fClient->ScrollBarTracking(this, travel ? static_cast<double>(t) / travel : 0.0);
  } else {
    const uint32_t limited = std::min(v, fMaximum);
    if (limited != fValue) {
      fValue = limited;
      if (fClient) fClient->ScrollBarValueChanged(this, limited);
    }
  }
  Invalidate();
}

void ScrollBar::MouseUp(int) {
  fMode = kScrollIdle;
  Stop();
  if (!fLiveTracking) return;
  fValue = std::min(ValueOfThumb(fMaximum, fThumbOffset, GetTravel()), fMaximum);
  if (fClampAndReport) {
    if (fClient) fClient->ScrollBarValueChanged(this, fValue);
    ShowValue(fValue);
  }
}

void ScrollBar::TimerFired() {
  Rect thumb;
  GetThumbRect(thumb);
  const float start = fVertical ? thumb.y : thumb.x;
  const float end = start + (fVertical ? thumb.height : thumb.width);
  if (fMode == kScrollPagingBack && start > fClick) Page(false);
  else if (fMode == kScrollPagingForward && end < fClick) Page(true);
}

// ---------------------------------------------------------------------------
// The gray bars

ScrollBtnGray::ScrollBtnGray(ScrollBar* bar, int32_t direction, Orvanta::PngImage* tile)
    : ScrollBar::Button(bar, direction), fTile(tile) {
  if (bar->fVertical) SetFrameSize(12, 10);
  else SetFrameSize(10, 12);
}

void ScrollBtnGray::Draw(DrawingContext& context) {
  if (!fTile) return;
  const float along = fDirection == 1 ? -230.0f : 0.0f;
  context.DrawImage(*fTile, fBar->fVertical ? Point{0, along} : Point{along, 0});
}

ScrollBarGray::ScrollBarGray(Client* client, bool vertical) : ScrollBar(client, vertical) {
  fTile = GetUIImage(vertical ? kScrollTileV : kScrollTileH);
  fIncrement = new ScrollBtnGray(this, 1, fTile);
  fDecrement = new ScrollBtnGray(this, 0, fTile);
  AddSubView(*fIncrement, 0, 0);
  AddSubView(*fDecrement, 0, 0);
  fIncrement->SetVisible(true);
  fDecrement->SetVisible(true);
}

void ScrollBarGray::SetLength(uint32_t length) {
  const float l = static_cast<float>(length);
  if (fVertical) {
    fIncrement->SetFrameOrigin(0, l - fIncrement->GetFrameSize().height);
    fDecrement->SetFrameOrigin(0, 0);
    SetFrameSize(fIncrement->GetFrameSize().width, l);
  } else {
    fIncrement->SetFrameOrigin(l - fIncrement->GetFrameSize().width, 0);
    fDecrement->SetFrameOrigin(0, 0);
    SetFrameSize(l, fIncrement->GetFrameSize().height);
  }
}

void ScrollBarGray::GetTrackRect(Rect& out) {
  const float arrow = 10;
  const float l = static_cast<float>(Length());
  const float track = std::max(0.0f, l - 2 * arrow);
  out = fVertical ? Rect{0, arrow, 12, track} : Rect{arrow, 0, track, 12};
}

uint32_t ScrollBarGray::GetThumbLength() {
  Rect track;
  GetTrackRect(track);
  const uint32_t trackLength = static_cast<uint32_t>(fVertical ? track.height : track.width);
  if (fTotal == 0) return 20;
  return std::max<uint32_t>(static_cast<uint32_t>(static_cast<uint64_t>(trackLength) * fVisible / fTotal), 20);
}

uint32_t ScrollBarGray::GetTravel() {
  Rect track;
  GetTrackRect(track);
  const int64_t trackLength = static_cast<int64_t>(fVertical ? track.height : track.width);
  return static_cast<uint32_t>(std::max<int64_t>(0, trackLength - GetThumbLength()));
}

void ScrollBarGray::GetThumbRect(Rect& out) {
  Rect track;
  GetTrackRect(track);
  const float start = (fVertical ? track.y : track.x) + static_cast<float>(static_cast<int64_t>(ThumbFromDocument()));
  const float length = static_cast<float>(GetThumbLength());
  out = fVertical ? Rect{track.x, start, track.width, length} : Rect{start, track.y, length, track.height};
}

void ScrollBarGray::Draw(DrawingContext& context) {
  Rect track;
  GetTrackRect(track);
  const bool v = fVertical != 0;
  auto rectAlong = [&](float start, float length) {
    return v ? Rect{track.x, start, track.width, length} : Rect{start, track.y, length, track.height};
  };
  auto at = [&](float along) { return v ? Point{0, along} : Point{along, 0}; };
  const float trackStart = v ? track.y : track.x;
  const float trackEnd = trackStart + (v ? track.height : track.width);
  for (float s = trackStart; s < trackEnd; s += 100)
    DrawClipped(context, fTile, rectAlong(s, std::min(100.0f, trackEnd - s)), at(s - 130));
  if (!fThumbShown) return;
  Rect thumb;
  GetThumbRect(thumb);
  const float start = v ? thumb.y : thumb.x;
  const float end = start + (v ? thumb.height : thumb.width);
  DrawClipped(context, fTile, rectAlong(start, 10), at(start - 10));
  DrawClipped(context, fTile, rectAlong(end - 10, 10), at(end - 10 - 120));
  for (float s = start + 10; s < end - 10; s += 100)
    DrawClipped(context, fTile, rectAlong(s, std::min(100.0f, end - 10 - s)), at(s - 20));
}

ScrollBarGrayTogetherButtons::ScrollBarGrayTogetherButtons(Client* client, bool vertical)
    : ScrollBarGray(client, vertical) {}

void ScrollBarGrayTogetherButtons::SetLength(uint32_t length) {
  const float l = static_cast<float>(length);
  const Orvanta::Size inc = fIncrement->GetFrameSize();
  const Orvanta::Size dec = fDecrement->GetFrameSize();
  if (fVertical) {
    fIncrement->SetFrameOrigin(0, l - inc.height);
    fDecrement->SetFrameOrigin(0, l - inc.height - dec.height);
    SetFrameSize(inc.width, l);
  } else {
    fIncrement->SetFrameOrigin(l - inc.width, 0);
    fDecrement->SetFrameOrigin(l - inc.width - dec.width, 0);
    SetFrameSize(l, inc.height);
  }
}

void ScrollBarGrayTogetherButtons::GetTrackRect(Rect& out) {
  const float l = static_cast<float>(Length());
  const float track = std::max(0.0f, l - 20);
  out = fVertical ? Rect{0, 0, 12, track} : Rect{0, 0, track, 12};
}

// ---------------------------------------------------------------------------
// The older family

ScrollBtnBaseOld::ScrollBtnBaseOld(ScrollBarBaseOld* bar, int32_t direction) : fDirection(direction), fBar(bar) {
  fMomentary = 1;
}

ScrollBtnBaseOld::~ScrollBtnBaseOld() { Stop(); }

void ScrollBtnBaseOld::MouseDown(const Point& local, int modifiers, bool doubleClick) {
  if (!fEnabled) return;
  ButtonView::MouseDown(local, modifiers, doubleClick);
  fBar->ArrowStep(fDirection);
  SetInterval(kFirstRepeatInterval);
  Start();
}

void ScrollBtnBaseOld::MouseUp(int modifiers) {
  ButtonView::MouseUp(modifiers);
  Stop();
}

void ScrollBtnBaseOld::TimerFired() {
  RepeatTick(*this, [this] { fBar->ArrowStep(fDirection); });
}

ScrollBarBaseOld::ScrollBarBaseOld(ScrollBarClientOld* client, bool vertical, uint32_t thumbLength)
    : fThumbLength(thumbLength), fVertical(vertical ? 1 : 0), fClient(client) {}

ScrollBarBaseOld::~ScrollBarBaseOld() {
  Stop();
  delete fFirst;
  delete fSecond;
}

bool ScrollBarBaseOld::SupportsFeature(int feature) { return feature == Orvanta::kFeatureMouseDown; }

void ScrollBarBaseOld::ShowValue(uint32_t v) {
  if (fMode == kScrollDragging) return;
  fThumbOffset = ThumbOfValue(v, fMaximum, GetTravel());
  Invalidate();
}

void ScrollBarBaseOld::ArrowStep(int32_t direction) {
  uint32_t v = direction == 0 ? fValue + 1 : (fValue == 0 ? 0 : fValue - 1);
  ShowValue(v);
  v = std::min(v, fMaximum);
  if (v != fValue) {
    fValue = v;
    if (fClient) fClient->ScrollBarValueChanged(this, v);
  }
}

void ScrollBarBaseOld::Page(bool forward) {
  uint32_t v = forward ? fValue + fPage : (fValue < fPage ? 0 : fValue - fPage);
  ShowValue(v);
  v = std::min(v, fMaximum);
  if (v != fValue) {
    fValue = v;
    if (fClient) fClient->ScrollBarValueChanged(this, v);
  }
}

void ScrollBarBaseOld::MouseDown(const Point& local, int, bool) {
  const float c = Along(local);
  if (c < fThumbOffset) {
    fMode = kScrollPagingBack;
  } else if (c > fThumbOffset + fThumbLength) {
    fMode = kScrollPagingForward;
  } else {
    fMode = kScrollDragging;
    fGrabOffset = static_cast<int32_t>(c) - static_cast<int32_t>(fThumbOffset);
    return;
  }
  fClick = static_cast<uint32_t>(std::max(0.0f, c));
  Page(fMode == kScrollPagingForward);
  SetInterval(kFirstRepeatInterval);
  Start();
}

void ScrollBarBaseOld::MouseDragged(const Point& point, int) {
  if (fMode != kScrollDragging) return;
  const uint32_t travel = GetTravel();
  const int64_t t = std::clamp<int64_t>(static_cast<int64_t>(Along(point) - fGrabOffset), 0, travel);
  fThumbOffset = static_cast<uint32_t>(t);
  if (fLiveTracking) {
    if (fClient) fClient->ScrollBarTracking(this, travel ? static_cast<double>(t) / travel : 0.0);
  } else {
    const uint32_t v = std::min(ValueOfThumb(fMaximum, fThumbOffset, travel), fMaximum);
    if (v != fValue) {
      fValue = v;
      if (fClient) fClient->ScrollBarValueChanged(this, v);
    }
  }
  Invalidate();
}

void ScrollBarBaseOld::MouseUp(int) {
  fMode = kScrollIdle;
  Stop();
  if (fLiveTracking) {
    fValue = std::min(ValueOfThumb(fMaximum, fThumbOffset, GetTravel()), fMaximum);
    if (fClient) fClient->ScrollBarValueChanged(this, fValue);
  }
  ShowValue(fValue);
}

void ScrollBarBaseOld::TimerFired() {
  if (fMode == kScrollPagingBack && fThumbOffset > fClick) Page(false);
  else if (fMode == kScrollPagingForward && fThumbOffset + fThumbLength < fClick) Page(true);
}

bool ScrollBarBaseOld::Fits(uint32_t length) {
  if (length < 80) {
    SetVisible(false);
    return false;
  }
  SetVisible(true);
  return true;
}

ScrollBtnOld::ScrollBtnOld(ScrollBarBaseOld* bar, int32_t direction) : ScrollBtnBaseOld(bar, direction) {
  fImage = GetUIImage(kScrollButtons);
  SetFrameSize(direction == 1 ? 21 : 16, 14);
}

void ScrollBtnOld::Draw(DrawingContext& context) {
  if (!fImage) return;
  const float y = !fEnabled ? -28.0f : (IsPressed() ? -14.0f : 0.0f);
  context.DrawImage(*fImage, Point{fDirection == 1 ? 0.0f : -21.0f, y});
}

WhiteScrollBtnOld::WhiteScrollBtnOld(ScrollBarBaseOld* bar, int32_t direction) : ScrollBtnBaseOld(bar, direction) {
  fImage = GetUIImage(direction == 1 ? kMenuTriangleUp : kMenuTriangle);
  SetFrameSize(14, direction == 1 ? 22 : 16);
}

void WhiteScrollBtnOld::Draw(DrawingContext& context) {
  if (!fImage) return;
  const float p = fEnabled && IsPressed() ? 1.0f : 0.0f;
  context.DrawImage(*fImage, Point{2.5f + p, (fDirection == 1 ? 11.0f : 5.0f) + p});
}

ScrollBarOld::ScrollBarOld(ScrollBarClientOld* client) : ScrollBarBaseOld(client, false, 34) {
  fLeft = GetUIImage(kScrollBarLeft);
  fTile = GetUIImage(kScrollBarTile);
  fThumb = GetUIImage(kScrollThumb);
  fFirst = new ScrollBtnOld(this, 1);
  fSecond = new ScrollBtnOld(this, 0);
  AddSubView(*fFirst, 0, 0);
  AddSubView(*fSecond, 0, 0);
  fFirst->SetVisible(true);
  fSecond->SetVisible(true);
}

void ScrollBarOld::SetLength(uint32_t length) {
  if (!Fits(length)) return;
  const float l = static_cast<float>(length);
  const float second = fSecond->GetFrameSize().width;
  fSecond->SetFrameOrigin(l - second, 0);
  fFirst->SetFrameOrigin(l - second - fFirst->GetFrameSize().width, 0);
  SetFrameSize(l, fSecond->GetFrameSize().height);
  fLength = length;
  ShowValue(fValue);
}

uint32_t ScrollBarOld::GetTravel() {
  const int64_t arrows = static_cast<int64_t>(fFirst->GetFrameSize().width + fSecond->GetFrameSize().width);
  return static_cast<uint32_t>(std::max<int64_t>(0, static_cast<int64_t>(fLength) - arrows - 34 + 6));
}

void ScrollBarOld::Draw(DrawingContext& context) {
  const float height = fSecond->GetFrameSize().height;
  const Rect clip{0, 0, static_cast<float>(fLength) - fSecond->GetFrameSize().width, height};
  DrawingContext::WithSavedState saved(context);
  context.ClipToRect(clip);
  if (fLeft) context.DrawImage(*fLeft, Point{0, 0});
  if (fTile)
    for (float x = 100; x < clip.x + clip.width; x += 100) context.DrawImage(*fTile, Point{x, 0});
  if (fThumbShown && fThumb) context.DrawImage(*fThumb, Point{static_cast<float>(fThumbOffset), 0});
}

WhiteScrollBarOld::WhiteScrollBarOld(ScrollBarClientOld* client) : ScrollBarBaseOld(client, true, 33) {
  fThumb = GetUIImage(kTBScrollThumb);
  fFirst = new WhiteScrollBtnOld(this, 1);
  fSecond = new WhiteScrollBtnOld(this, 0);
  AddSubView(*fFirst, 0, 0);
  AddSubView(*fSecond, 0, 0);
  fFirst->SetVisible(true);
  fSecond->SetVisible(true);
}

void WhiteScrollBarOld::SetLength(uint32_t length) {
  if (!Fits(length)) return;
  const float l = static_cast<float>(length);
  const float second = fSecond->GetFrameSize().height;
  fSecond->SetFrameOrigin(0, l - second);
  fFirst->SetFrameOrigin(0, l - second - fFirst->GetFrameSize().height);
  SetFrameSize(fSecond->GetFrameSize().width, l);
  fLength = length;
  ShowValue(fValue);
}

uint32_t WhiteScrollBarOld::GetTravel() {
  const int64_t arrows = static_cast<int64_t>(fFirst->GetFrameSize().height + fSecond->GetFrameSize().height);
  return static_cast<uint32_t>(std::max<int64_t>(0, static_cast<int64_t>(fLength) - arrows - 33 + 7));
}

void WhiteScrollBarOld::Draw(DrawingContext& context) {
  if (fThumbShown && fThumb) context.DrawImage(*fThumb, Point{0, static_cast<float>(fThumbOffset)});
}
