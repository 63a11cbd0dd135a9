#include "mixer/controls/panes/SliderPane.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "framework/ui/DrawingContext.h"
#include "mixer/controls/LinearControlScale.h"
#include "mixer/controls/panes/IconPanes.h"

using Orvanta::Point;
using Orvanta::Rect;

namespace {
// One slider is dragged at a time.
bool gDragging = false;
}  // namespace

// ------------------------------------------------------------ thumbs

bool SliderThumb::MouseDown(const Point& point, int modifiers) {
  const Rect hit = GetHitRect();
  if (!(hit.width > 0) || !(hit.height > 0) || !hit.Contains(point)) return false;
  const Point centre = GetCentre();
  BeginDrag(point.x - centre.x, point.y - centre.y, modifiers);
  return true;
}

void InvisibleSliderThumb::SetPosition(double position) {
  const bool horizontal = fOwner ? fOwner->fHorizontal : true;
  const float p = static_cast<float>(position);
  if (horizontal)
    fCentre = Point{fTravel.x + fTravel.width * p, fTravel.height / 2};
  else
    fCentre = Point{fTravel.width / 2, fTravel.y + fTravel.height - fTravel.height * p};
}

Rect InvisibleSliderThumb::GetHitRect() {
  return Rect{fCentre.x - fHitSize.width / 2, fCentre.y - fHitSize.height / 2, fHitSize.width, fHitSize.height};
}

Rect InvisibleSliderThumb::GetRect() {
  return Rect{fCentre.x - fDrawnSize.width / 2, fCentre.y - fDrawnSize.height / 2, fDrawnSize.width,
              fDrawnSize.height};
}

double InvisibleSliderThumb::PointToPosition(const Point& point) {
  const bool horizontal = fOwner ? fOwner->fHorizontal : true;
  double p = 0;
  if (horizontal)
    p = fTravel.width > 0 ? (point.x - fTravel.x) / fTravel.width : 0;
  else
    p = fTravel.height > 0 ? (fTravel.y + fTravel.height - point.y) / fTravel.height : 0;
  return p < 0 ? 0 : p > 1 ? 1 : p;
}

// ------------------------------------------------------------ tracks

void SliderTrack::SetRect(const Rect& rect) {
  const Rect n = rect.Normalized();
  const float w = rect.width, h = rect.height;
  const float t = static_cast<float>(fThickness), o = static_cast<float>(fCrossOffset);
  const float s = static_cast<float>(fStartInset), e = static_cast<float>(fEndInset);
  const float left = n.x, right = n.x + n.width, top = n.y, bottom = n.y + n.height;
  if (w >= h) {
    fBar = Rect{s, o, w - s - e, t};
    fTravel = Rect{left + s, top - o - t, (right - left) - s - e, (bottom - top) + t};
  } else {
    fBar = Rect{o, s, t, h - s - e};
    fTravel = Rect{left + o, top + e, (right - left) + t, (bottom - top) - s - e};
  }
  RectChanged();
}

ThermometerTrack::ThermometerTrack(int backgroundIndex, int fillIndex, int thickness, int crossOffset,
                                   int startInset, int endInset, bool backgroundUnclipped,
                                   std::shared_ptr<CGIconSet> icons)
    : SliderTrack(thickness, crossOffset, startInset, endInset),
      fIcons(std::move(icons)),
      fFillIndex(fillIndex),
      fBackgroundIndex(backgroundIndex),
      fBackgroundUnclipped(backgroundUnclipped) {}

void ThermometerTrack::SetPosition(double position) {
  fPosition = position;
  const Rect b = fBar.Normalized();
  const float p = static_cast<float>(position);
  const bool horizontal = fOwner ? fOwner->fHorizontal : true;
  if (horizontal) {
    fFillClip = Rect{b.x, b.y, b.width * p, b.height};
    fBackgroundClip = Rect{b.x + b.width * p, b.y, b.width * (1 - p), b.height};
  } else {
    fFillClip = Rect{b.x, b.y + b.height - b.height * p, b.width, b.height * p};
    fBackgroundClip = Rect{b.x, b.y, b.width, b.height * (1 - p)};
  }
}

void ThermometerTrack::Draw(Orvanta::DrawingContext& context) {
  if (!fIcons) return;
  const Rect cell{fBar.x, fBar.y, fIcons->fCellWidth, fIcons->fCellHeight};
  if (fBackgroundIndex >= 0) {
    Orvanta::DrawingContext::WithSavedState saved(context);
    if (!fBackgroundUnclipped) context.ClipToRect(fBackgroundClip);
    fIcons->Draw(context, fBackgroundIndex, cell);
  }
  Orvanta::DrawingContext::WithSavedState saved(context);
  context.ClipToRect(fFillClip);
  if (fOwner && !fOwner->IsSliderEnabled()) context.SetAlpha(0.5f);
  fIcons->Draw(context, fFillIndex, cell);
}

// ------------------------------------------------------------ SliderPane

SliderPane::SliderPane(SliderThumb* thumb, SliderTrack* track, ControlScale* scale)
    : fThumb(thumb), fTrack(track), fScale(scale ? scale : new LinearControlScale(0.0, 1.0)) {
  fValue = fDefault = fScale->GetMin();
  if (fThumb) fThumb->fOwner = this;
  if (fTrack) fTrack->fOwner = this;
  SyncParts();
}

SliderPane::~SliderPane() = default;

bool SliderPane::IsDragging() { return gDragging; }

void SliderPane::Changed() {
  ++fInvalidations;
  Invalidate();
}

double SliderPane::RoundToStep(double value, double step) {
  // A step of 0 or less (not set yet) leaves the value as it is.
  if (!(step > 0.0) || !std::isfinite(step)) return value;
  return std::round(value / step) * step;
}

void SliderPane::SetSliderSize(const Rect& rect) {
  fHorizontal = rect.width > rect.height;
  if (fTrack) fTrack->SetRect(Rect{0, 0, rect.width, rect.height});
  if (fThumb && fTrack) fThumb->SetTrackRect(fTrack->GetTravelRect());
  SyncParts();
}

void SliderPane::SetPartState(int state) {
  if (fThumb) fThumb->SetState(state);
  if (fTrack) fTrack->SetState(state);
}

bool SliderPane::Nudge(int, int direction, bool large, int flags) {
  if (!fEnabled) return false;
  const double step = large ? fLargeStep : fSmallStep;
  const double d = direction > 0 ? 1.0 : direction < 0 ? -1.0 : 0.0;
  double v = RoundToStep(fValue + d * step, step);
  fScale->Clamp(v);
  SetValue(v, flags);
  return true;
}

void SliderPane::SetValue(double value, int flags) {
  if (std::isnan(value)) return;
  fScale->Clamp(value);
  if (value == fValue && flags == 0) return;
  fValue = value;
  SyncParts();
  Changed();
}

void SliderPane::SyncParts() {
  const double position = fScale->ValueToPosition(fValue);
  if (fThumb) fThumb->SetPosition(position);
  if (fTrack) fTrack->SetPosition(position);
}

double SliderPane::PointToPosition(const Point& point) {
  const Rect travel = fTrack ? fTrack->GetTravelRect().Normalized() : Rect{};
  if (fHorizontal) {
    if (!(travel.width > 0)) return 0.0;
    double x = static_cast<int16_t>(std::clamp(point.x, -32768.0f, 32767.0f));
    const double left = static_cast<int16_t>(travel.x), right = static_cast<int16_t>(travel.x + travel.width);
    if (point.x < travel.x) x = left;
    if (point.x > travel.x + travel.width) x = right;
    return (x - travel.x) / travel.width;
  }
  if (!(travel.height > 0)) return 0.0;
  const float top = travel.y, bottom = travel.y + travel.height;
  double y = static_cast<int16_t>(std::clamp(point.y, -32768.0f, 32767.0f));
  if (point.y < top) y = static_cast<int16_t>(top);
  if (point.y > bottom) y = static_cast<int16_t>(bottom);
  return (bottom - y) / travel.height;
}

void SliderPane::SetFromPosition(double position) {
  double v = RoundToStep(fScale->PositionToValue(position), fLargeStep);
  fScale->Clamp(v);
  fValue = v;
  SyncParts();
  Changed();
  if (fClient) fClient->SliderChanged(this, static_cast<float>(fValue));
}

bool SliderPane::SupportsFeature(int feature) {
  return feature == Orvanta::kFeatureMouseDown || feature == Orvanta::kFeatureNewBuffer;
}

void SliderPane::Draw(Orvanta::DrawingContext& context) {
  if (fTrack) {
    Orvanta::DrawingContext::WithSavedState saved(context);
    fTrack->Draw(context);
  }
  if (fThumb) fThumb->Draw(context);
}

void SliderPane::MouseDown(const Point& local, int modifiers, bool doubleClick) {
  if (!fEnabled) return;
  gDragging = true;
  if (fThumb && fThumb->MouseDown(local, modifiers)) return;
  if (!fTrackClicks || !fTrack) return;
  const Rect travel = fTrack->GetTravelRect().Normalized();
  if (!(travel.width > 0) || !(travel.height > 0) || !travel.Contains(local)) return;
  if (doubleClick && fDoubleClickReset) {
    SetValue(fDefault, modifiers);
    if (fClient) fClient->SliderChanged(this, static_cast<float>(fValue));
    gDragging = false;
    return;
  }
  SetFromPosition(PointToPosition(local));
  SyncParts();
  if (fThumb) fThumb->MouseDown(fThumb->GetCentre(), modifiers);
}

void SliderPane::MouseDragged(const Point& local, int) {
  if (!gDragging || !fEnabled) return;
  SetFromPosition(PointToPosition(local));
  SyncParts();
}

void SliderPane::MouseUp(int) { gDragging = false; }

void SliderPane::SetEnabled(bool enabled) {
  fEnabled = enabled;
  View::SetEnabled(enabled);
  Changed();
}
