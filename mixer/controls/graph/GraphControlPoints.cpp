#include "mixer/controls/graph/GraphControlPoints.h"

#include <algorithm>
#include <cmath>

#include "framework/ui/DrawingContext.h"
#include "framework/ui/PngImage.h"
#include "mixer/controls/views/ControlValues.h"
#include "mixer/model/points/ValuePreemptiveWithControlPoints.h"
#include "mixer/model/values/Value.h"
#include "mixer/pages/UIImageNames.h"

namespace {

constexpr int kTargetsImage = 87;
constexpr int kTargetsBoldImage = 88;
// Cells of the handle pictures.
constexpr float kTargetCell = 8;
constexpr float kBoldCell = 9;

ValuePreemptiveWithControlPoints* AsPointValue(Value* v) { return dynamic_cast<ValuePreemptiveWithControlPoints*>(v); }

void Attach(ValuePreemptiveWithControlPoints* v, UIControl* c) {
  if (v) v->AddControlPoint(c);
}
void Detach(ValuePreemptiveWithControlPoints*& v, UIControl* c) {
  if (v) v->RemoveControlPoint(c);
  v = nullptr;
}

// Draws one cell of a picture strip into the rectangle.
void DrawCell(Orvanta::DrawingContext& context, Orvanta::PngImage* image, const Orvanta::Rect& into, float cellX,
              float cellY) {
  if (!image) return;
  Orvanta::DrawingContext::WithSavedState saved(context);
  context.ClipToRect(into);
  context.DrawImage(*image, Orvanta::Point{into.x - cellX, into.y - cellY});
}

// Moves a point through its own constraint, redrawing when it moved.
void MovePoint(GraphControlPoint& p, float x, float y) {
  bool changed[2];
  p.Constrain(changed, x, y, 0, 0);
  if (x == p.fX && y == p.fY) return;
  p.fX = x;
  p.fY = y;
  if (p.fVisible) p.fPane.Invalidate();
}

}  // namespace

int TargetColumnForBand(int band) {
  static const int kColumns[7] = {1, 2, 4, 3, 0, 5, 1};
  return band >= 0 && band < 7 ? kColumns[band] : 0;
}

// --- FreqGainControlPoint

FreqGainControlPoint::FreqGainControlPoint(GraphPane& pane, int band)
    : GraphControlPoint(pane),
      fBand(band),
      fTargets(GetUIImage(kTargetsImage)),
      fTargetsBold(GetUIImage(kTargetsBoldImage)) {}

FreqGainControlPoint::~FreqGainControlPoint() { Detach(); }

void FreqGainControlPoint::Detach() {
  ::Detach(fFrequency, this);
  ::Detach(fGain, this);
  if (fEnable) fEnable->RemoveListener(this);
  fEnable = nullptr;
}

void FreqGainControlPoint::SetValues(Value* frequency, Value* gain, Value* enable) {
  Detach();
  fFrequency = AsPointValue(frequency);
  fGain = AsPointValue(gain);
  fEnable = enable;
  Attach(fFrequency, this);
  Attach(fGain, this);
  if (fEnable) fEnable->AddListener(this);
  Move(fFrequency ? fFrequency->DisplayValue() : fX, fGain ? fGain->DisplayValue() : fY);
  fOff = fEnable && CurrentPosition(*fEnable) == 0.0f;
}

void FreqGainControlPoint::Move(float x, float y) { MovePoint(*this, x, y); }

void FreqGainControlPoint::SetPosition(float x, float y) {
  Move(x, y);
  if (fFrequency) fFrequency->SetFromControlPoint(fX, nullptr);
  if (fGain) fGain->SetFromControlPoint(fY, nullptr);
  if (fFrequency) fFrequency->CommitEdit();
  else if (fGain) fGain->CommitEdit();
}

Orvanta::Rect FreqGainControlPoint::GetHandleRect() {
  const float size = fLarge ? 11 : 8;
  const float cx = fPane.PixelX(fX), cy = fPane.PixelY(fY);
  return Orvanta::Rect{cx - size / 2, cy - size / 2, size, size};
}

void FreqGainControlPoint::MouseDown(int modifiers, bool) {
  if (!(modifiers & kGraphAltKey) || (modifiers & (kGraphControlKey | kGraphShiftKey))) return;
  fOff = !fOff;
  if (!fEnable) return;
  fEnable->SetFromControl(fOff ? 0.0f : 1.0f, 0, nullptr);
  fEnable->CommitEdit();
}

void FreqGainControlPoint::Draw(Orvanta::DrawingContext& context) {
  Orvanta::Rect r = GetHandleRect();
  r.x = std::round(r.x);
  r.y = std::round(r.y);
  const float column = float(TargetColumnForBand(fBand));
  if (fLarge) {
    DrawCell(context, fTargetsBold, Orvanta::Rect{r.x + 1, r.y + 1, kBoldCell, kBoldCell}, column * kBoldCell, 0);
  } else {
    DrawCell(context, fTargets, r, column * kTargetCell, fSelected ? 0 : kTargetCell);
  }
}

void FreqGainControlPoint::PositionChanged(Value* value, float position) {
  if (!value) return;
  if (value == fFrequency) Move(position, fY);
  else if (value == fGain) Move(fX, position);
  else if (value == fEnable) fOff = position == 0.0f;
}

// --- BandwidthControlPoint

BandwidthControlPoint::BandwidthControlPoint(GraphPane& pane, bool isLeft, GraphControlPointListener* listener)
    : GraphControlPoint(pane), fIsLeft(isLeft), fListener(listener) {}

void BandwidthControlPoint::Place(float x, float y) { MovePoint(*this, x, y); }

void BandwidthControlPoint::SetPosition(float x, float y) {
  Place(x, y);
  if (fListener) fListener->ControlPointMoved(this);
}

Orvanta::Rect BandwidthControlPoint::GetHandleRect() {
  const float width = 2 * fHalfGap + fBarWidth;
  const float px = fPane.PixelX(fX);
  return Orvanta::Rect{px - (fIsLeft ? 3.0f : 2.0f), 0, width, fPane.fCanvasHeight};
}

void BandwidthControlPoint::Draw(Orvanta::DrawingContext& context) {
  const Orvanta::Rect r = GetHandleRect();
  context.FillRect(Orvanta::Rect{r.x + 1.75f, r.y, fBarWidth, r.height}, fColour);
}

// --- BandwidthControlPointController

BandwidthControlPointController::BandwidthControlPointController(BandwidthControlPoint* left,
                                                                 BandwidthControlPoint* right)
    : fLeft(left), fRight(right) {}

BandwidthControlPointController::~BandwidthControlPointController() { Detach(); }

void BandwidthControlPointController::Detach() {
  ::Detach(fFrequency, this);
  ::Detach(fQ, this);
}

void BandwidthControlPointController::SetValues(Value* frequency, Value* q) {
  Detach();
  fFrequency = AsPointValue(frequency);
  fQ = AsPointValue(q);
  Attach(fFrequency, this);
  Attach(fQ, this);
}

void BandwidthControlPointController::PlaceHandles(float q) {
  if (!fFrequency) return;
  const double t = 3.01 - double(q) + double(fQOffset);
  const double fc = fFrequency->DisplayValue();
  if (fLeft) fLeft->Place(float(std::exp2(-t / 2) * fc), 0);
  if (fRight) fRight->Place(float(std::exp2(t / 2) * fc), 0);
}

float BandwidthControlPointController::QFromHandles() {
  if (!fFrequency || !fLeft) return 0;
  const double fc = fFrequency->DisplayValue();
  const double q = 3.01 - 2.0 * std::log2(fc / fLeft->fX) + fQOffset;
  return float(std::clamp(q, 0.01, 3.0));
}

void BandwidthControlPointController::SetHandleLimits(float a, float b) {
  if (!fFrequency) return;
  const double fc = fFrequency->DisplayValue();
  const float ylo = std::min(fLeft ? fLeft->fPane.fY.lo : 0.0f, fLeft ? fLeft->fPane.fY.hi : 0.0f);
  const float yhi = std::max(fLeft ? fLeft->fPane.fY.lo : 0.0f, fLeft ? fLeft->fPane.fY.hi : 0.0f);
  if (fLeft) {
    fLeft->fMinX = float(std::exp2(-b / 2.0) * fc);
    fLeft->fMaxX = float(std::exp2(-a / 2.0) * fc);
    fLeft->fMinY = ylo, fLeft->fMaxY = yhi;
    fLeft->Place(fLeft->fX, fLeft->fY);
  }
  if (fRight) {
    fRight->fMinX = float(std::exp2(a / 2.0) * fc);
    fRight->fMaxX = float(std::exp2(b / 2.0) * fc);
    fRight->fMinY = ylo, fRight->fMaxY = yhi;
    fRight->Place(fRight->fX, fRight->fY);
  }
}

void BandwidthControlPointController::ControlPointMoved(GraphControlPoint* handle) {
  if (!fFrequency || !handle || handle->fX == 0) return;
  const double d = fFrequency->DisplayValue() / handle->fX;
  double e = 0;
  if (handle == fLeft) {
    e = 2.0 * std::log2(d);
    fLeftWidth = float(e);
  } else if (handle == fRight) {
    e = -2.0 * std::log2(d);
    fRightWidth = float(e);
  }
  const float q = float(std::clamp(3.01 - e + fQOffset, 0.01, 3.0));
  if (fQ && q != fQ->DisplayValue()) {
    fQ->SetFromControlPoint(q, nullptr);
    fQ->CommitEdit();
    Refresh();
  }
}

void BandwidthControlPointController::Refresh() {
  if (!fQ) return;
  fRefresh = 1;
  PlaceHandles(fQ->DisplayValue());
}

void BandwidthControlPointController::PositionChanged(Value* value, float position) {
  if (!value) return;
  if (value == fFrequency) {
    const float a = fQOffset + 0.00999999f, b = fQOffset + 3.0f;
    SetHandleLimits(std::min(a, b), std::max(a, b));
    Refresh();
  } else if (value == fQ) {
    PlaceHandles(position);
  }
}

// --- ThresholdControlPoint

ThresholdControlPoint::ThresholdControlPoint(GraphPane& pane) : GraphControlPoint(pane) {}

ThresholdControlPoint::~ThresholdControlPoint() { Detach(); }

void ThresholdControlPoint::SetValue(Value* threshold) {
  Detach();
  fThreshold = AsPointValue(threshold);
}

void ThresholdControlPoint::Attach() {
  if (!fThreshold) return;
  fThreshold->AddControlPoint(this);
  MovePoint(*this, fThreshold->DisplayValue(), fY);
}

void ThresholdControlPoint::Detach() { ::Detach(fThreshold, this); }

void ThresholdControlPoint::SetPosition(float x, float y) {
  MovePoint(*this, x, y);
  if (fThreshold) fThreshold->SetFromControlPoint(fX, static_cast<UIControl*>(this));
}

Orvanta::Rect ThresholdControlPoint::GetHandleRect() {
  return Orvanta::Rect{fPane.PixelX(fX) - 2.5f, 0, 2 * fHalfGap + fBarWidth, fPane.fCanvasHeight};
}

void ThresholdControlPoint::Draw(Orvanta::DrawingContext& context) {
  const Orvanta::Rect r = GetHandleRect();
  context.FillRect(Orvanta::Rect{r.x + fHalfGap, r.y, fBarWidth, r.height}, fColour);
}

void ThresholdControlPoint::PositionChanged(Value* value, float position) {
  if (value && value == fThreshold) MovePoint(*this, position, fY);
}

// --- ReverbControlPoint

ReverbControlPoint::ReverbControlPoint(GraphPane& pane) : GraphControlPoint(pane), fTargets(GetUIImage(kTargetsImage)) {}

ReverbControlPoint::~ReverbControlPoint() { Detach(); }

void ReverbControlPoint::Detach() {
  ::Detach(fYValue, this);
  ::Detach(fXValue, this);
}

void ReverbControlPoint::SetValues(Value* y, Value* x) {
  Detach();
  fYValue = AsPointValue(y);
  fXValue = AsPointValue(x);
  Attach(fYValue, this);
  Attach(fXValue, this);
  MovePoint(*this, fXValue ? fXValue->DisplayValue() : fX, fYValue ? fYValue->DisplayValue() : fY);
}

void ReverbControlPoint::SetPosition(float x, float y) {
  MovePoint(*this, x, y);
  if (fXValue) fXValue->SetFromControlPoint(fX, static_cast<UIControl*>(this));
  if (fYValue) fYValue->SetFromControlPoint(fY, static_cast<UIControl*>(this));
}

Orvanta::Rect ReverbControlPoint::GetHandleRect() {
  return Orvanta::Rect{fPane.PixelX(fX) - 4, fPane.PixelY(fY) - 4, 8, 8};
}

void ReverbControlPoint::MouseDown(int, bool) {
  if (fSelected) return;
  fPane.DeselectAll();
  SetSelected(true);
  fPane.Invalidate();
}

void ReverbControlPoint::Draw(Orvanta::DrawingContext& context) {
  Orvanta::Rect r = GetHandleRect();
  r.x = std::round(r.x);
  r.y = std::round(r.y);
  DrawCell(context, fTargets, r, TargetColumnForBand(fStyle) * kTargetCell, fSelected ? 0 : kTargetCell);
}

void ReverbControlPoint::PositionChanged(Value* value, float position) {
  if (!value) return;
  if (value == fXValue) MovePoint(*this, position, fY);
  else if (value == fYValue) MovePoint(*this, fX, position);
}
