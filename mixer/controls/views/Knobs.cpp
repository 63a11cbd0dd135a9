#include "mixer/controls/views/Knobs.h"

#include <algorithm>
#include <cmath>

#include "framework/items/LocalizedString.h"
#include "framework/ui/DrawingContext.h"
#include "framework/ui/Path.h"
#include "framework/ui/PngImage.h"
#include "mixer/controls/views/ButtonView.h"
#include "mixer/controls/views/ControlValues.h"
#include "mixer/model/values/Value.h"
#include "mixer/pages/UIImageNames.h"

using Orvanta::Color;
using Orvanta::Point;
using Orvanta::Rect;

namespace {

constexpr float kPi = 3.14159265358979323846f;
constexpr float kDeg = kPi / 180.0f;
const Color kValueBlue{0.54f, 0.86f, 0.96f, 1.0f};
const Color kBlack{0, 0, 0, 1};

float StepOf(int precision) {
  switch (precision) {
    case 1: return 0.001f;
    case 2: return 0.0001f;
    default: return 0.01f;
  }
}

}  // namespace

void GeneralKnobClient::KnobHover(GeneralKnob*, bool) {}

float KnobAngle(float p) { return p * 3 * kPi / 2 + 3 * kPi / 4; }

int KnobFrame(float p) { return static_cast<int>(static_cast<unsigned>(p * 56 + 4)); }

// ------------------------------------------------------------ GeneralKnob

GeneralKnob::GeneralKnob()
    : fRotation(GetUIImage(ui_image::kKnobRotation)), fLit(GetUIImage(ui_image::kKnobLit)) {
  SetFrameSize(36, 36);
}

bool GeneralKnob::SupportsFeature(int feature) {
  return feature == Orvanta::kFeatureMouseDown || feature == Orvanta::kFeatureHover ||
         feature == Orvanta::kFeatureNewBuffer;
}

void GeneralKnob::SetPosition(float position) {
  if (fDragging || !IsControlPosition(position)) return;
  fPosition = position;
  Invalidate();
}

void GeneralKnob::ArcAngles(float* start, float* end) const {
  const float p = fPosition;
  const float theta = KnobAngle(p);
  switch (fArcStyle) {
    case 1: *start = 135 * kDeg; *end = theta; break;
    case 2: *start = theta; *end = 405 * kDeg; break;
    case 3: {
      float a = std::fabs(0.5f - p) * 3 * kPi / 2;
      *start = 270 * kDeg - a;
      *end = 270 * kDeg + a;
      break;
    }
    case 4: {
      float f = p * 3 * kPi / 4;
      *start = 270 * kDeg - f;
      *end = 270 * kDeg + f;
      break;
    }
    case 5: {
      float f = (1 - p) * 3 * kPi / 4;
      *start = 270 * kDeg - f;
      *end = 270 * kDeg + f;
      break;
    }
    case 6:
      *start = std::min(theta, 270 * kDeg);
      *end = std::max(theta, 270 * kDeg);
      break;
    default:
      *start = theta - 15 * kDeg;
      *end = theta + 15 * kDeg;
      break;
  }
}

void GeneralKnob::Draw(Orvanta::DrawingContext& context) {
  const int d = fEnabled ? KnobFrame(fPosition) : 0;
  if (fRotation) {
    Orvanta::DrawingContext::WithSavedState saved(context);
    context.ClipToRect(Rect{5, 5, 26, 26});
    context.DrawImage(*fRotation, Point{5.0f - (d % 8) * 26.0f, 5.0f - (d / 8) * 26.0f});
  }
  float start = 0;
  float end = 0;
  ArcAngles(&start, &end);
  DrawLitArc(context, start, end);
}

void GeneralKnob::DrawLitArc(Orvanta::DrawingContext& context, float start, float end) {
  // A zero sweep lights nothing (styles 3 and 6 at the centre).
  if (!(end > start) || !fLit) return;
  const Point centre{18, 18};
  Orvanta::Path pie;
  pie.MoveTo(centre);
  pie.LineTo(Point{centre.x + 18 * std::cos(start), centre.y + 18 * std::sin(start)});
  pie.ArcTo(centre, 18, start, end);
  pie.LineTo(centre);
  Orvanta::DrawingContext::WithSavedState saved(context);
  context.ClipToPath(pie);
  context.DrawImage(*fLit, Point{-fColour * 36.0f, 0});
}

void GeneralKnob::MouseHover(bool left, const Point&, int) {
  if (fClient) fClient->KnobHover(this, !left);
}

void GeneralKnob::MouseDown(const Point& local, int modifiers, bool doubleClick) {
  if (!fEnabled) return;
  const float size = HitSize();
  if (!Rect{0, 0, size, size}.Contains(local)) return;
  if (doubleClick) {
    fPosition = fDefault;
    UserChange(fPosition, modifiers);
    Invalidate();
    fDragging = 0;
    return;
  }
  fDragging = 1;
  // Hidden while dragging; the framework shows it again where it was.
  SetMouseHidden(false);
}

void GeneralKnob::MouseDragged(const Point& delta, int modifiers) {
  if (!fEnabled || !fDragging) return;
  const int precision = (modifiers & fFineMask) ? fFinePrecision : fCoarsePrecision;
  fPosition = std::clamp(fPosition + (delta.x - delta.y) * StepOf(precision), 0.0f, 1.0f);
  UserChange(fPosition, modifiers);
  Invalidate();
}

void GeneralKnob::MouseUp(int) {
  if (!fEnabled) return;
  fDragging = 0;
  SetMouseHidden(true);
}

void GeneralKnob::UserChange(float position, int modifiers) {
  if (fClient) fClient->KnobChanged(this, position, modifiers);
}

// ------------------------------------------------------------ controllers

GeneralKnobController::~GeneralKnobController() { ClearValue(); }

void GeneralKnobController::SetValue(Value* value) {
  ClearValue();
  fValue = value;
  if (!fValue) return;
  fValue->AddListener(this);
  SetPosition(CurrentPosition(*fValue));
  fDefault = fValue->DefaultPosition();
}

void GeneralKnobController::ClearValue() {
  if (fValue) fValue->RemoveListener(this);
  fValue = nullptr;
}

void GeneralKnobController::UserChange(float position, int modifiers) {
  GeneralKnob::UserChange(position, modifiers);
  if (!fValue) return;
  fValue->SetFromControl(position, ModifiersToGangFlags(modifiers), AsSender(this));
  fValue->CommitEdit();
}

void GeneralKnobController::PositionChanged(Value*, float position) { SetPosition(position); }

// ------------------------------------------------------------ SmallKnob

SmallKnob::SmallKnob(uint32_t colour) {
  SetColor(colour);
  if (!IsControlPosition(fPosition)) fPosition = 0.5f;
  SetFrameSize(31, 31);
  Invalidate();
}

void SmallKnob::SetColor(uint32_t colour) {
  fColourIndex = colour;
  const int number = colour >= 1 && colour <= 7 ? ui_image::kSmallKnobBlack + static_cast<int>(colour)
                                                 : ui_image::kSmallKnobBlack;
  fImage = GetUIImage(number);
  Invalidate();
}

void SmallKnob::Draw(Orvanta::DrawingContext& context) {
  if (!fImage) return;
  const int frame = KnobFrame(fPosition);
  context.DrawImage(*fImage, Point{-31.0f * (frame % 8), -31.0f * (frame / 8)});
}

void SmallKnob::MouseHover(bool left, const Point& local, int) {
  // The leave notification carries (0, 0), outside the square: the client
  // hears hovering, never its end.
  (void)left;
  if (fClient && local.x >= 6 && local.x <= 25 && local.y >= 6 && local.y <= 25) fClient->KnobHover(this, true);
}

SmallKnobController::~SmallKnobController() { ClearValue(); }

void SmallKnobController::SetValue(Value* value) {
  ClearValue();
  fValue = value;
  if (!fValue) return;
  fValue->AddListener(this);
  SetPosition(CurrentPosition(*fValue));
  fDefault = fValue->DefaultPosition();
}

void SmallKnobController::ClearValue() {
  if (fValue) fValue->RemoveListener(this);
  fValue = nullptr;
}

void SmallKnobController::UserChange(float position, int modifiers) {
  GeneralKnob::UserChange(position, modifiers);
  if (!fValue) return;
  fValue->SetFromControl(position, ModifiersToGangFlags(modifiers), nullptr);
  fValue->CommitEdit();
}

void SmallKnobController::PositionChanged(Value*, float position) { SetPosition(position); }

// ------------------------------------------------------------ knob with text

GeneralKnobWithStringController::GeneralKnobWithStringController(bool large)
    : fValueTextRect{50, 24, large ? 50.0f : 24.0f, 12},
      fLabelRect{44, 6, large ? 53.0f : 32.0f, 11},
      fLarge(large ? 1 : 0),
      fWell(GetUIImage(large ? 68 : 69)),
      fGlare(GetUIImage(large ? 61 : ui_image::kKnobGlare)) {
  SetFrameSize(large ? 105 : 82, 43);
  AddSubView(fKnob, 5, 6);
  fKnob.SetVisible(true);
  fKnob.fClient = this;
}

GeneralKnobWithStringController::~GeneralKnobWithStringController() {
  if (fValue) fValue->RemoveListener(this);
}

void GeneralKnobWithStringController::SetValue(Value* value) {
  if (fValue) fValue->RemoveListener(this);
  fValue = value;
  if (fValue) {
    fValue->AddListener(this);
    float p = CurrentPosition(*fValue);
    if (IsControlPosition(p)) fLastPosition = p;
    fKnob.SetPosition(p);
    fKnob.fDefault = fValue->DefaultPosition();
  }
  Invalidate();
}

void GeneralKnobWithStringController::ClearValue() {
  if (fValue) fValue->RemoveListener(this);
  fValue = nullptr;
  Invalidate();
}

void GeneralKnobWithStringController::PositionChanged(Value*, float position) {
  if (IsControlPosition(position) && !fKnob.fDragging) fLastPosition = position;
  fKnob.SetPosition(position);
  Invalidate();
}

void GeneralKnobWithStringController::KnobChanged(GeneralKnob*, float position, int modifiers) {
  fLastPosition = position;
  if (Value* v = ShownValue()) {
    v->SetFromControl(position, ModifiersToGangFlags(modifiers), AsSender(this));
    v->CommitEdit();
  }
  Invalidate();
}

void GeneralKnobWithStringController::Draw(Orvanta::DrawingContext& context) {
  if (fDrawWell && fWell) context.DrawImage(*fWell, Point{0, 0});
  if (Value* v = ShownValue()) {
    context.SetFont(1, 11, kValueBlue);
    context.DrawText(ValueText(*v), 2, fValueTextRect);
  }
  if (fGlare) context.DrawImage(*fGlare, Point{48, 22});
  if (!fLabel.IsEmpty()) {
    context.SetFont(1, fLabelSize, kBlack);
    context.DrawText(Orvanta::GetLocalizedString(fLabel), 3, fLabelRect);
  }
}

GeneralKnobWithStringControllerAndMultiplexor::~GeneralKnobWithStringControllerAndMultiplexor() { ClearValues(); }

Value* GeneralKnobWithStringControllerAndMultiplexor::ShownValue() {
  if (fSelector && CurrentPosition(*fSelector) == 1.0f) return fB;
  return fA;
}

void GeneralKnobWithStringControllerAndMultiplexor::SetValues(Value* a, Value* b, Value* selector) {
  ClearValues();
  fA = a;
  fB = b;
  fSelector = selector;
  for (Value* v : {fA, fB, fSelector})
    if (v) v->AddListener(this);
  ShowSelected();
}

void GeneralKnobWithStringControllerAndMultiplexor::ClearValues() {
  Value* values[] = {fA, fB, fSelector};
  for (int i = 0; i < 3; ++i) {
    bool seen = false;
    for (int j = 0; j < i; ++j) seen = seen || values[j] == values[i];
    if (values[i] && !seen) values[i]->RemoveListener(this);
  }
  fA = fB = fSelector = nullptr;
  GeneralKnobWithStringController::ClearValue();
}

void GeneralKnobWithStringControllerAndMultiplexor::ShowSelected() {
  if (Value* v = ShownValue()) {
    fKnob.SetPosition(CurrentPosition(*v));
    fKnob.fDefault = v->DefaultPosition();
  }
  Invalidate();
}

void GeneralKnobWithStringControllerAndMultiplexor::PositionChanged(Value* value, float position) {
  if (value && value == fSelector) {
    ShowSelected();
  } else if (value && value == ShownValue()) {
    GeneralKnobWithStringController::PositionChanged(value, position);
  }
}

// ------------------------------------------------------------ DualTrimController

DualTrimController::DualTrimController()
    : fWell(GetUIImage(66)), fGlare(GetUIImage(67)), fLeft(std::make_unique<SmallKnob>(0)),
      fRight(std::make_unique<SmallKnob>(0)) {
  SetFrameSize(82, 43);
  AddSubView(*fLeft, -1, -4);
  AddSubView(*fRight, 50, -4);
  fLeft->SetVisible(true);
  fRight->SetVisible(true);
  fLeft->fClient = this;
  fRight->fClient = this;
}

DualTrimController::~DualTrimController() { ClearValues(); }

void DualTrimController::ClearValues() {
  Value* values[] = {fLeftA, fLeftB, fLeftSelector, fRightA, fRightB, fRightSelector};
  for (int i = 0; i < 6; ++i) {
    bool seen = false;
    for (int j = 0; j < i; ++j) seen = seen || values[j] == values[i];
    if (values[i] && !seen) values[i]->RemoveListener(this);
  }
  fLeftA = fLeftB = fLeftSelector = fRightA = fRightB = fRightSelector = nullptr;
  Invalidate();
}

void DualTrimController::SetValues(Value* left, Value* right) {
  SetMultiplexedValues(left, nullptr, nullptr, right, nullptr, nullptr);
  fSimple = 1;
}

void DualTrimController::SetMultiplexedValues(Value* leftA, Value* leftB, Value* leftSelector, Value* rightA,
                                              Value* rightB, Value* rightSelector) {
  ClearValues();
  fSimple = 0;
  fLeftA = leftA;
  fLeftB = leftB;
  fLeftSelector = leftSelector;
  fRightA = rightA;
  fRightB = rightB;
  fRightSelector = rightSelector;
  Value* values[] = {fLeftA, fLeftB, fLeftSelector, fRightA, fRightB, fRightSelector};
  for (int i = 0; i < 6; ++i) {
    bool seen = false;
    for (int j = 0; j < i; ++j) seen = seen || values[j] == values[i];
    if (values[i] && !seen) values[i]->AddListener(this);
  }
  Show(*fLeft, LeftShown(), &fLeftLast);
  Show(*fRight, RightShown(), &fRightLast);
}

Value* DualTrimController::LeftShown() const {
  if (fSimple || !fLeftSelector) return fLeftA;
  return CurrentPosition(*fLeftSelector) == 1.0f ? fLeftB : fLeftA;
}

Value* DualTrimController::RightShown() const {
  if (fSimple || !fRightSelector) return fRightA;
  return CurrentPosition(*fRightSelector) == 1.0f ? fRightB : fRightA;
}

void DualTrimController::Show(SmallKnob& knob, Value* value, float* last) {
  if (!value) return;
  float p = CurrentPosition(*value);
  knob.SetPosition(p);
  knob.fDefault = value->DefaultPosition();
  if (IsControlPosition(p) && !knob.fDragging) *last = p;
  Invalidate();
}

void DualTrimController::KnobChanged(GeneralKnob* knob, float position, int modifiers) {
  const bool left = knob == fLeft.get();
  Value* target = left ? LeftShown() : RightShown();
  (left ? fLeftLast : fRightLast) = position;
  if (target) {
    target->SetFromControl(position, ModifiersToGangFlags(modifiers), AsSender(this));
    target->CommitEdit();
  }
  Invalidate();
}

void DualTrimController::PositionChanged(Value* value, float) {
  if (!value) return;
  if (value == fLeftSelector || value == LeftShown()) Show(*fLeft, LeftShown(), &fLeftLast);
  if (value == fRightSelector || value == RightShown()) Show(*fRight, RightShown(), &fRightLast);
}

void DualTrimController::Draw(Orvanta::DrawingContext& context) {
  if (fDrawWell && fWell) context.DrawImage(*fWell, Point{0, 0});
  if (!fLabel.IsEmpty()) {
    context.SetFont(1, fLabelSize, kBlack);
    context.DrawText(Orvanta::GetLocalizedString(fLabel), 2, Rect{24, 6, 32, 11});
  }
  context.SetFont(1, 11, kValueBlue);
  if (Value* v = LeftShown()) context.DrawText(ValueText(*v), 2, Rect{10, 24, 24, 12});
  if (Value* v = RightShown()) context.DrawText(ValueText(*v), 2, Rect{45, 24, 24, 12});
  if (fGlare) context.DrawImage(*fGlare, Point{7, 22});
}
