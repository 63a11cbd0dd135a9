#include "mixer/controls/views/RadioButtons.h"

#include "framework/ui/DrawingContext.h"
#include "framework/ui/Path.h"
#include "framework/ui/PngImage.h"
#include "mixer/controls/views/ControlValues.h"
#include "mixer/model/values/Value.h"

using Orvanta::Color;
using Orvanta::Point;
using Orvanta::Rect;

namespace {
bool Hits(const Rect& r, const Point& p) { return r.width > 0 && r.height > 0 && r.Contains(p); }
}  // namespace

RadioButtons::RadioButtons(Orvanta::PngImage* image, float width, float height)
    : fWidth(width), fHeight(height), fImage(image) {
  SetFrameSize(width, height);
}

RadioButtons::~RadioButtons() = default;

void RadioButtons::ButtonChosen(int32_t index, int modifiers) {
  if (fClient) fClient->RadioButtonChosen(this, index, modifiers);
}

void RadioButtons::Draw(Orvanta::DrawingContext& context) {
  if (!fEnabled) context.SetAlpha(0.6f);
  for (size_t i = 0; i < fButtons.size(); ++i) {
    const Button& b = fButtons[i];
    const bool selected = static_cast<int32_t>(i) == fSelected;
    const Rect& picture = !selected ? b.off : fPressed ? b.pressed : b.on;
    if (!fImage) continue;
    Orvanta::DrawingContext::WithSavedState saved(context);
    Rect clip = b.draw.Normalized();
    context.ClipToRect(clip);
    context.DrawImage(*fImage, Point{b.draw.x - picture.x, b.draw.y - picture.y});
  }
  if (!fEnabled) context.SetAlpha(1.0f);
}

void RadioButtons::MouseDown(const Point& local, int modifiers, bool) {
  if (!fEnabled) return;
  fPressed = 1;
  for (size_t i = 0; i < fButtons.size(); ++i) {
    if (!Hits(fButtons[i].hit, local)) continue;
    fSelected = static_cast<int32_t>(i);
    ButtonChosen(fSelected, modifiers);
  }
  Invalidate();
}

void RadioButtons::MouseDragged(const Point& point, int) {
  if (!fEnabled || fSelected < 0 || fSelected >= static_cast<int32_t>(fButtons.size())) return;
  fPressed = Hits(fButtons[fSelected].hit, point) ? 1 : 0;
  Invalidate();
}

void RadioButtons::MouseUp(int) {
  if (!fEnabled) return;
  fPressed = 0;
  Invalidate();
}

// ------------------------------------------------------------ controller

RadioButtonsController::~RadioButtonsController() {
  if (fValue) fValue->RemoveListener(this);
}

void RadioButtonsController::SetValue(Value* value) {
  if (fValue) fValue->RemoveListener(this);
  fValue = value;
  unsigned index = 0;
  if (fValue) {
    fValue->AddListener(this);
    index = PositionIndex(fValue->GetPositionFromHardware());
  }
  if (index < fButtons.size()) {
    fSelected = static_cast<int32_t>(index);
    Invalidate();
  }
}

void RadioButtonsController::PositionChanged(Value*, float position) {
  unsigned index = PositionIndex(position);
  if (index < fButtons.size()) fSelected = static_cast<int32_t>(index);
  Invalidate();
}

void RadioButtonsController::ButtonChosen(int32_t index, int modifiers) {
  if (!fValue) return;
  fValue->SetFromControl(static_cast<float>(index), ModifiersToGangFlags(modifiers), nullptr);
  fValue->CommitEdit();
}

// ------------------------------------------------------------ RadioSet

RadioSet::~RadioSet() {
  for (ButtonView* b : fMembers)
    if (b->GetClient() == this) b->SetClient(nullptr);
  fMembers.clear();
}

bool RadioSet::Add(ButtonView* button) {
  if (!button) return false;
  for (ButtonView* b : fMembers)
    if (b == button) return true;
  fMembers.push_back(button);
  button->SetClient(this);
  return false;
}

namespace {
void TurnOff(ButtonView* b) { b->SetState(b->fEnabled ? ButtonStateOff : ButtonStateDisabledOff); }
void TurnOn(ButtonView* b) { b->SetState(b->fEnabled ? ButtonStateOn : ButtonStateDisabledOn); }
}  // namespace

void RadioSet::Select(ButtonView* button) {
  if (fMembers.empty()) return;
  if (!button && !fAllowNone) return;
  for (ButtonView* b : fMembers) {
    if (b == button) TurnOn(b);
    else TurnOff(b);
  }
}

bool RadioSet::ButtonStateWillChange(ButtonView* button, int32_t event, int modifiers) {
  if (!button) return false;
  if (event == 1 || event == 3 || event == 5) {
    for (ButtonView* b : fMembers)
      if (b && b != button) TurnOff(b);
    return fClient ? fClient->SelectionChanged(this, button, event, modifiers) : false;
  }
  if (fAllowNone && fClient) return fClient->SelectionChanged(this, nullptr, event, modifiers);
  return false;
}

// ------------------------------------------------------------ ProgressBar

Rect ProgressBar::BarRect(const Rect& bounds, float progress) {
  Rect b = bounds.Normalized();
  Rect bar{b.x + 1, b.y + 1, (b.x + b.width - 1) * progress - (b.x + 1), (b.y + b.height - 1) - (b.y + 1)};
  // At 0 the formula gives a width of -1 (a sliver left of the inside);
  // nothing is shown then, and never more than the inside.
  if (!(bar.width > 0)) bar.width = 0;
  return bar;
}

void ProgressBar::Draw(Orvanta::DrawingContext& context) {
  Rect b = GetBounds().Normalized();
  context.FillRect(b, Color{15.0f / 255, 20.0f / 255, 75.0f / 255, 1});
  Orvanta::Path outline;
  outline.MoveTo(Point{b.x, b.y});
  outline.LineTo(Point{b.x + b.width, b.y});
  outline.LineTo(Point{b.x + b.width, b.y + b.height});
  outline.LineTo(Point{b.x, b.y + b.height});
  outline.LineTo(Point{b.x, b.y});
  context.StrokePath(outline, Color{0, 0, 0, 1}, 1);
  Rect bar = BarRect(b, fProgress);
  if (bar.width > 0) context.FillRect(bar, Color{0.54f, 0.86f, 0.96f, 1});
  context.FillRect(Rect{b.x, b.y, b.width, (b.y + b.height) / 2 - b.y}, Color{1, 1, 1, 0.11f});
}
