#include "mixer/controls/views/FaderView.h"

#include <algorithm>

#include "framework/ui/DrawingContext.h"
#include "framework/ui/PngImage.h"
#include "mixer/controls/views/ButtonView.h"
#include "mixer/controls/views/ControlValues.h"
#include "mixer/model/values/Value.h"
#include "mixer/pages/UIImageNames.h"

using Orvanta::Color;
using Orvanta::Point;
using Orvanta::Rect;

namespace {
const Color kActiveText{0.54f, 0.86f, 0.96f, 1.0f};
const Color kInactiveText{1.0f, 0.42f, 0.42f, 1.0f};
}  // namespace

int FaderCapTop(float position) { return static_cast<int>((1 - position) * kFaderTravel); }

FaderReadoutView::FaderReadoutView() : fGlare(GetUIImage(ui_image::kFaderGlare)) {
  SetFrameSize(46, 21);
  SetFont(1, 11, kActiveText);
}

void FaderReadoutView::Draw(Orvanta::DrawingContext& context) {
  context.DrawText(fText, 2, Rect{1, 0, 44, 14});
  if (fGlare) context.DrawImage(*fGlare, Point{0, 0});
}

void FaderReadoutView::SetText(const UString& text) {
  fText = text;
  Invalidate();
}

void FaderReadoutView::SetActive(bool active) {
  fActive = active ? 1 : 0;
  SetFont(1, 11, active ? kActiveText : kInactiveText);
  Invalidate();
}

FaderView::FaderView(Orvanta::View* parent) : fCap(GetUIImage(ui_image::kFaderCap)) {
  SetFrameSize(22, 218);
  if (parent) {
    parent->AddSubView(*this, 0, 0);
    parent->AddSubView(fReadout, 0, 0);
  }
}

FaderView::~FaderView() { ClearValue(); }

void FaderView::SetValue(Value* value) {
  ClearValue();
  fValue = value;
  if (fValue) {
    fValue->AddListener(this);
    float p = CurrentPosition(*fValue);
    if (IsControlPosition(p)) fPosition = p;
    fDefault = fValue->DefaultPosition();
    fReadout.SetText(ValueText(*fValue));
  }
  Invalidate();
}

void FaderView::ClearValue() {
  if (fValue) fValue->RemoveListener(this);
  fValue = nullptr;
}

void FaderView::SetReadoutVisible(bool active) {
  if ((active ? 1 : 0) == fActive) return;
  fActive = active ? 1 : 0;
  fReadout.SetActive(active);
  Invalidate();
}

void FaderView::PositionChanged(Value* value, float position) {
  if (!IsControlPosition(position)) return;
  fPosition = position;
  Invalidate();
  if (value) fReadout.SetText(value->FormatValue(position));
}

void FaderView::Draw(Orvanta::DrawingContext& context) {
  if (!fCap) return;
  Orvanta::DrawingContext::WithSavedState saved(context);
  context.ClipToRect(Rect{0, 0, 22, GetBounds().height});
  // At the whole pixel the presses measure from: a picture drawn at a
  // fractional offset would be resampled and blur.
  context.DrawImage(*fCap, Point{fActive ? 0.0f : -22.0f, static_cast<float>(FaderCapTop(fPosition))});
}

void FaderView::MouseDown(const Point& local, int modifiers, bool doubleClick) {
  const int capTop = FaderCapTop(fPosition);
  const Rect bounds = GetBounds();
  const float right = bounds.x + bounds.width;
  const Rect track{0, 0, right, kFaderTrackHeight};
  const Rect cap{0, static_cast<float>(capTop), right, kFaderCapHeight};
  if (!track.Contains(local)) return;
  const int gang = ModifiersToGangFlags(modifiers);
  if (doubleClick) {
    fPosition = fDefault;
    WriteValue(fPosition, gang | kFaderGestureDefault);
    Invalidate();
    fDragging = 0;
    return;
  }
  if (cap.Contains(local)) {
    fDragging = 1;
    fGrabOffset = static_cast<int32_t>(local.y - capTop);
    WriteValue(fPosition, gang | kFaderGesturePress);
    return;
  }
  fGrabOffset = 21;
  fPosition = std::clamp(1 - (local.y - 21) / kFaderTravel, 0.0f, 1.0f);
  WriteValue(fPosition, gang | kFaderGesturePress);
  Invalidate();
  fDragging = 1;
}

void FaderView::MouseDragged(const Point& point, int modifiers) {
  if (!fDragging) return;
  fPosition = std::clamp(1 - (point.y - fGrabOffset) / kFaderTravel, 0.0f, 1.0f);
  WriteValue(fPosition, ModifiersToGangFlags(modifiers) | kFaderGestureDrag);
  Invalidate();
}

void FaderView::MouseUp(int) { fDragging = 0; }

void FaderView::WriteValue(float position, int flags) {
  if (!fValue) return;
  fValue->SetFromControl(position, flags, nullptr);
  fValue->CommitEdit();
  fReadout.SetText(ValueText(*fValue));
}
