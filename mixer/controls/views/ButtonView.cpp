#include "mixer/controls/views/ButtonView.h"

#include "framework/items/LocalizedString.h"
#include "framework/ui/DrawingContext.h"
#include "framework/ui/PngImage.h"
#include "mixer/controls/views/ControlValues.h"
#include "mixer/model/values/Value.h"
#include "mixer/pages/UIImageNames.h"

using Orvanta::Point;
using Orvanta::Rect;

int ModifiersToGangFlags(int modifiers) {
  int flags = 0;
  if (modifiers & kModifierShift) flags |= 1;
  if (modifiers & kModifierCtrl) flags |= 2;
  if (modifiers & kModifierAlt) flags |= 4;
  return flags;
}

// ------------------------------------------------------------ ButtonView

bool ButtonView::NotifyClient(int32_t newState, int modifiers) {
  return fClient ? fClient->ButtonStateWillChange(this, newState, modifiers) : true;
}

void ButtonView::SetState(int32_t state) {
  fState = state;
  Invalidate();
}

void ButtonView::SetOn(bool on) {
  if (on) fState = fEnabled ? ButtonStateOn : ButtonStateDisabledOn;
  else fState = fEnabled ? ButtonStateOff : ButtonStateDisabledOff;
  Invalidate();
}

void ButtonView::TryState(int32_t state, int modifiers) { Ask(state, modifiers); }

void ButtonView::Ask(int32_t state, int modifiers) {
  if (NotifyClient(state, modifiers)) fState = state;
  Invalidate();
}

void ButtonView::MouseDown(const Point&, int modifiers, bool) {
  if (!fEnabled) return;
  if (fMomentary || fState == ButtonStateOff)
    Ask(ButtonStatePressingOn, modifiers);
  else if (fState == ButtonStateOn)
    TryState(fClickTurnsOff ? ButtonStatePressingOff : ButtonStatePressingOn, modifiers);
}

void ButtonView::MouseDragged(const Point& point, int modifiers) {
  if (!fEnabled) return;
  Rect bounds = GetBounds();
  bool inside = bounds.width > 0 && bounds.height > 0 && bounds.Contains(point);
  if (inside) {
    if (fState == ButtonStateOff) Ask(ButtonStatePressingOn, modifiers);
    else if (fState == ButtonStateOn)
      TryState(fClickTurnsOff ? ButtonStatePressingOff : ButtonStatePressingOn, modifiers);
  } else {
    if (fState == ButtonStatePressingOff) Ask(ButtonStateOn, modifiers);
    else if (fState == ButtonStatePressingOn) TryState(fClickTurnsOff ? ButtonStateOff : ButtonStateOn, modifiers);
  }
}

void ButtonView::MouseUp(int modifiers) {
  if (!fEnabled) return;
  if (!fMomentary || (modifiers & kModifierAlt)) {
    if (fState == ButtonStatePressingOff) Ask(ButtonStateOff, modifiers);
    else if (fState == ButtonStatePressingOn) Ask(ButtonStateOn, modifiers);
  } else {
    Ask(ButtonStateOff, modifiers);
  }
}

// ------------------------------------------------------------ image rects

ButtonImageRects ButtonImageRects::Row(float w, float h, float y) {
  ButtonImageRects rects;
  rects.r[0] = rects.r[1] = rects.r[8] = rects.r[9] = Rect{0, 0, w, h};
  for (int s = 0; s < 6; ++s) rects.r[s + 2] = Rect{s * w, y, w, h};
  return rects;
}

// ------------------------------------------------------------ GeneralButtonController

GeneralButtonController::GeneralButtonController(Orvanta::PngImage* image, float width, float height,
                                                 const ButtonImageRects& rects)
    : fImage(image), fRects(rects) {
  SetFrameSize(width, height);
}

GeneralButtonController::~GeneralButtonController() {
  if (fValue) fValue->RemoveListener(this);
}

int32_t GeneralButtonController::PictureOfState() const {
  int32_t p = fState;
  if (!fEnabled && fState >= 0 && fState <= 3) {
    if (fState == 0 || fState == 2) p = 4;
    else p = fDisabledShowsOff ? 4 : 5;
  }
  return p;
}

void GeneralButtonController::Draw(Orvanta::DrawingContext& context) {
  int32_t p = PictureOfState();
  if (p < 0 || p > 5) return;
  const Rect& r0 = fRects.r[0];
  const Rect& origin = fRects.r[p + 2];
  if (fImage) {
    Orvanta::DrawingContext::WithSavedState saved(context);
    context.ClipToRect(r0);
    context.DrawImage(*fImage, Point{r0.x - origin.x, r0.y - origin.y});
  }
  if (!fLabel.IsEmpty()) {
    const Rect& label = (p == 2 || p == 3) ? fRects.r[9] : fRects.r[8];
    if (label.width > 0 && label.height > 0) context.DrawText(Orvanta::GetLocalizedString(fLabel), 2, label);
  }
}

bool GeneralButtonController::NotifyClient(int32_t newState, int modifiers) { return UserPress(newState, modifiers); }

bool GeneralButtonController::UserPress(int32_t newState, int modifiers) {
  if (fClient && !fClient->ButtonStateWillChange(this, newState, modifiers)) return false;
  if (fValue && newState >= 0 && newState <= 3) {
    float target = (newState == 0 || newState == 2) ? 0.0f : 1.0f;
    if (CurrentPosition(*fValue) != target) {
      fValue->SetFromControl(target, ModifiersToGangFlags(modifiers), nullptr);
      if (!fSuppressCommit) fValue->CommitEdit();
    }
  }
  return true;
}

void GeneralButtonController::SetValue(Value* value) {
  if (fValue) fValue->RemoveListener(this);
  fValue = value;
  if (!fValue) {
    ShowPosition(0.0f);
    return;
  }
  fValue->AddListener(this);
  ShowPosition(CurrentPosition(*fValue) == 1.0f ? 1.0f : 0.0f);
}

void GeneralButtonController::ClearValue() {
  if (fValue) fValue->RemoveListener(this);
  fValue = nullptr;
}

void GeneralButtonController::ShowPosition(float position) {
  if (position == 1.0f) {
    if (fState != ButtonStateOn && fState != ButtonStatePressingOn) fState = ButtonStateOn;
  } else if (position == 0.0f) {
    if (fState != ButtonStateOff && fState != ButtonStatePressingOff) fState = ButtonStateOff;
  }
  Invalidate();
}

void GeneralButtonController::PositionChanged(Value*, float position) { ShowPosition(position); }

HalfButtonLeft::HalfButtonLeft(float width, float height)
    : GeneralButtonController(GetUIImage(ui_image::kHalfButtons), width, height,
                              ButtonImageRects::Row(width, height, 0)) {}
HalfButtonRight::HalfButtonRight(float width, float height)
    : GeneralButtonController(GetUIImage(ui_image::kHalfButtons), width, height,
                              ButtonImageRects::Row(width, height, 20)) {}
GreenButton::GreenButton()
    : GeneralButtonController(GetUIImage(ui_image::kColorButtons), 24, 17, ButtonImageRects::Row(24, 17, 0)) {}
RedButton::RedButton()
    : GeneralButtonController(GetUIImage(ui_image::kColorButtons), 24, 17, ButtonImageRects::Row(24, 17, 17)) {}
YellowButton::YellowButton()
    : GeneralButtonController(GetUIImage(ui_image::kColorButtons), 24, 17, ButtonImageRects::Row(24, 17, 34)) {}

// ------------------------------------------------------------ single to stereo

GeneralButtonControllerSingleToStereo::~GeneralButtonControllerSingleToStereo() { ClearValue(); }

bool GeneralButtonControllerSingleToStereo::UserPress(int32_t newState, int modifiers) {
  // The stereo button tells its client but cannot be refused.
  if (fClient) fClient->ButtonStateWillChange(this, newState, modifiers);
  float target = (newState == 1 || newState == 3) ? 1.0f : 0.0f;
  int gang = ModifiersToGangFlags(modifiers);
  for (Value* v : {fLeft, fRight})
    if (v && CurrentPosition(*v) != target) v->SetFromControl(target, gang, AsSender(this));
  if (!fSuppressCommit) {
    if (fLeft) fLeft->CommitEdit();
    else if (fRight) fRight->CommitEdit();
  }
  return true;
}

void GeneralButtonControllerSingleToStereo::ClearValue() {
  if (fLeft) fLeft->RemoveListener(this);
  if (fRight && fRight != fLeft) fRight->RemoveListener(this);
  fLeft = fRight = nullptr;
  GeneralButtonController::ClearValue();
}

void GeneralButtonControllerSingleToStereo::SetValues(Value* left, Value* right) {
  ClearValue();
  fLeft = left;
  fRight = right;
  if (fLeft) fLeft->AddListener(this);
  if (fRight && fRight != fLeft) fRight->AddListener(this);
  PositionChanged(nullptr, 0);
}

void GeneralButtonControllerSingleToStereo::PositionChanged(Value*, float) {
  bool lit = (fLeft && CurrentPosition(*fLeft) == 1.0f) || (fRight && CurrentPosition(*fRight) == 1.0f);
  ShowPosition(lit ? 1.0f : 0.0f);
}

// ------------------------------------------------------------ ButtonRadioSet

ButtonRadioSet::ButtonRadioSet(ButtonView* forZero, ButtonView* forOne) : fZero(forZero), fOne(forOne) {
  if (fZero) fZero->SetClient(this);
  if (fOne) fOne->SetClient(this);
}

ButtonRadioSet::~ButtonRadioSet() {
  if (fValue) fValue->RemoveListener(this);
  if (fZero && fZero->GetClient() == this) fZero->SetClient(nullptr);
  if (fOne && fOne->GetClient() == this) fOne->SetClient(nullptr);
}

void ButtonRadioSet::SetValue(Value* value) {
  if (fValue) fValue->RemoveListener(this);
  fValue = value;
  if (!fValue) return;
  fValue->AddListener(this);
  Select(PositionIndex(CurrentPosition(*fValue)) != 0);
}

void ButtonRadioSet::Select(bool one) {
  ButtonView* on = one ? fOne : fZero;
  ButtonView* off = one ? fZero : fOne;
  if (off && (off->fState == ButtonStateOn || off->fState == ButtonStatePressingOn)) off->SetState(ButtonStateOff);
  if (on && (on->fState == ButtonStateOff || on->fState == ButtonStatePressingOff)) on->SetState(ButtonStateOn);
}

void ButtonRadioSet::PositionChanged(Value* value, float position) {
  if (value != fValue || !fActive) return;
  if (position == 1.0f) {
    if (fOne && fOne->fState == ButtonStateOn) return;
    Select(true);
  } else if (position == 0.0f) {
    Select(false);
  }
}

bool ButtonRadioSet::ButtonStateWillChange(ButtonView* button, int32_t newState, int modifiers) {
  if (!fActive) return true;
  switch (newState) {
    case ButtonStateOff:
      button->SetState(ButtonStateOn);
      return false;
    case ButtonStatePressingOff:
      button->SetState(ButtonStatePressingOn);
      return false;
    case ButtonStateOn:
    case ButtonStatePressingOn: {
      ButtonView* other = button == fZero ? fOne : fZero;
      if (other) other->SetState(ButtonStateOff);
      WriteValue(button == fZero ? 0.0f : 1.0f, modifiers);
      return true;
    }
    default: return true;
  }
}

void ButtonRadioSet::WriteValue(float v, int modifiers) {
  if (!fValue) return;
  fValue->SetFromControl(v, ModifiersToGangFlags(modifiers), nullptr);
  fValue->CommitEdit();
}

// ------------------------------------------------------------ FourStatePhaseButton

FourStatePhaseButton::FourStatePhaseButton() : fImage(GetUIImage(ui_image::kPhaseFourState)) {
  SetFrameSize(23, 20);
}

FourStatePhaseButton::~FourStatePhaseButton() { ClearValues(); }

void FourStatePhaseButton::ClearValues() {
  if (fFirst) fFirst->RemoveListener(this);
  if (fSecond && fSecond != fFirst) fSecond->RemoveListener(this);
  fFirst = fSecond = nullptr;
}

void FourStatePhaseButton::SetValue(Value* value) {
  ClearValues();
  fSingle = 1;
  fFirst = value;
  if (fFirst) {
    fFirst->AddListener(this);
    PositionChanged(fFirst, CurrentPosition(*fFirst));
  }
}

void FourStatePhaseButton::SetValues(Value* first, Value* second) {
  ClearValues();
  fSingle = 0;
  fFirst = first;
  fSecond = second;
  if (fFirst) fFirst->AddListener(this);
  if (fSecond && fSecond != fFirst) fSecond->AddListener(this);
  if (fFirst) PositionChanged(fFirst, CurrentPosition(*fFirst));
}

int32_t FourStatePhaseButton::StateFromValues(bool first, bool second) {
  if (first && second) return 4;
  if (first) return 2;
  if (second) return 6;
  return 0;
}

bool FourStatePhaseButton::IsPressedFormOf(int32_t pressed, int32_t steady) {
  return (pressed == 1 && steady == 2) || (pressed == 3 && steady == 4) || (pressed == 5 && steady == 6) ||
         (pressed == 7 && steady == 0);
}

void FourStatePhaseButton::PositionChanged(Value* value, float) {
  int32_t steady;
  if (!fSingle && fFirst && fSecond && (value == fFirst || value == fSecond))
    steady = StateFromValues(CurrentPosition(*fFirst) == 1.0f, CurrentPosition(*fSecond) == 1.0f);
  else if (fSingle && fFirst)
    steady = CurrentPosition(*fFirst) == 1.0f ? 4 : 0;
  else
    return;
  if (fState == steady || IsPressedFormOf(fState, steady)) return;
  fState = steady;
  Invalidate();
}

void FourStatePhaseButton::Write(float first, float second, bool gang, int modifiers) {
  int flags = gang ? ModifiersToGangFlags(modifiers) : 0;
  if (fFirst) fFirst->SetFromControl(first, flags, AsSender(this));
  if (fSecond && !fSingle) fSecond->SetFromControl(second, flags, AsSender(this));
  if (fFirst) fFirst->CommitEdit();
  Invalidate();
}

void FourStatePhaseButton::Enter(int modifiers) {
  if (!fSingle) {
    switch (fState) {
      case 0: fState = 1; Write(1, 0, false, modifiers); break;
      case 2: fState = 3; Write(1, 1, true, modifiers); break;
      case 4: fState = 5; Write(0, 1, false, modifiers); break;
      case 6: fState = 7; Write(0, 0, true, modifiers); break;
      default: break;
    }
  } else {
    if (fState == 0) {
      fState = 3;
      Write(1, 0, true, modifiers);
    } else if (fState == 4) {
      fState = 7;
      Write(0, 0, true, modifiers);
    }
  }
}

void FourStatePhaseButton::Leave(int modifiers) {
  if (!fSingle) {
    switch (fState) {
      case 1: fState = 0; Write(0, 0, true, modifiers); break;
      case 3: fState = 2; Write(1, 0, false, modifiers); break;
      case 5: fState = 4; Write(1, 1, true, modifiers); break;
      case 7: fState = 6; Write(0, 1, false, modifiers); break;
      default: break;
    }
  } else {
    if (fState == 3) {
      fState = 0;
      Write(0, 0, true, modifiers);
    } else if (fState == 7) {
      fState = 4;
      Write(1, 0, true, modifiers);
    }
  }
}

void FourStatePhaseButton::MouseDown(const Point&, int modifiers, bool) { Enter(modifiers); }

void FourStatePhaseButton::MouseDragged(const Point& point, int modifiers) {
  Rect bounds = GetBounds();
  bool inside = bounds.width > 0 && bounds.height > 0 && bounds.Contains(point);
  if (inside) Enter(modifiers);
  else Leave(modifiers);
}

void FourStatePhaseButton::MouseUp(int modifiers) {
  if (!fSingle) {
    switch (fState) {
      case 1: fState = 2; Write(1, 0, false, modifiers); break;
      case 3: fState = 4; Write(1, 1, true, modifiers); break;
      case 5: fState = 6; Write(0, 1, false, modifiers); break;
      case 7: fState = 0; Write(0, 0, true, modifiers); break;
      default: break;
    }
  } else {
    if (fState == 3) {
      fState = 4;
      Write(1, 0, true, modifiers);
    } else if (fState == 7) {
      fState = 0;
      Write(0, 0, true, modifiers);
    }
  }
}

void FourStatePhaseButton::Draw(Orvanta::DrawingContext& context) {
  static const Point kOrigins[8] = {{0, 0},  {23, 20}, {23, 0}, {69, 20},
                                    {69, 0}, {46, 20}, {46, 0}, {0, 20}};
  if (!fImage || fState < 0 || fState > 7) return;
  Orvanta::DrawingContext::WithSavedState saved(context);
  context.ClipToRect(Rect{0, 0, 23, 20});
  context.DrawImage(*fImage, Point{-kOrigins[fState].x, -kOrigins[fState].y});
}

// ------------------------------------------------------------ one-third buttons

namespace {
ButtonImageRects OneThirdRects(float y) {
  ButtonImageRects rects = ButtonImageRects::Row(40, 20, y);
  rects.r[0] = rects.r[1] = rects.r[8] = rects.r[9] = Rect{0, 0, 40, 20};
  return rects;
}
}  // namespace

OneThirdButtonSingleToStereoLeft::OneThirdButtonSingleToStereoLeft()
    : GeneralButtonControllerSingleToStereo(GetUIImage(ui_image::kHalfButtons), 28, 20, OneThirdRects(0)) {}
OneThirdButtonSingleToStereoRight::OneThirdButtonSingleToStereoRight()
    : GeneralButtonControllerSingleToStereo(GetUIImage(ui_image::kHalfButtons), 28, 20, OneThirdRects(20)) {}
void OneThirdButtonSingleToStereoLeft::Draw(Orvanta::DrawingContext& c) { OneThirdButtonDraw(c, *this); }
void OneThirdButtonSingleToStereoRight::Draw(Orvanta::DrawingContext& c) { OneThirdButtonDraw(c, *this); }

void OneThirdButtonDraw(Orvanta::DrawingContext& context, GeneralButtonController& button) {
  const int32_t p = button.PictureOfState();
  if (p < 0 || p > 5 || !button.fImage) return;
  const Rect& r0 = button.fRects.r[0];
  const Rect& o = button.fRects.r[p + 2];
  {
    Orvanta::DrawingContext::WithSavedState saved(context);
    context.ClipToRect(Rect{0, 0, 18, 20});
    context.DrawImage(*button.fImage, Point{r0.x - o.x, r0.y - o.y});
  }
  Orvanta::DrawingContext::WithSavedState saved(context);
  context.ClipToRect(Rect{18, 0, 10, 20});
  context.DrawImage(*button.fImage, Point{r0.x + 18 - (o.x + 30), r0.y - o.y});
}

// ------------------------------------------------------------ OSButton

OSButton::OSButton(Orvanta::PngImage* image, float width, float height, const OSButtonImageRects& rects)
    : fRects(rects), fImage(image) {
  SetFrameSize(width, height);
}

void OSButton::SetEnabled(bool enabled) {
  fEnabled = enabled ? 1 : 0;
  if (!enabled) fPressed = 0;
  View::SetEnabled(enabled);
}

void OSButton::MouseDown(const Point&, int, bool) {
  if (!fEnabled) return;
  fPressed = 1;
  Invalidate();
}

void OSButton::MouseDragged(const Point& point, int) {
  if (!fEnabled) return;
  Rect bounds = GetBounds();
  uint8_t inside = bounds.width > 0 && bounds.height > 0 && bounds.Contains(point) ? 1 : 0;
  if (inside == fPressed) return;
  fPressed = inside;
  Invalidate();
}

void OSButton::MouseUp(int modifiers) {
  if (!fPressed) return;
  fPressed = 0;
  Invalidate();
  if (fClient && fEnabled) fClient->ButtonClicked(this, modifiers);
}

void OSButton::Draw(Orvanta::DrawingContext& context) {
  const Rect& origin = fPressed ? fRects.r[1] : fRects.r[0];
  const float alpha = context.GetAlpha();
  if (!fEnabled) context.SetAlpha(0.6f);
  if (fImage) context.DrawImage(*fImage, Point{-origin.x, -origin.y});
  const Rect& label = fPressed ? fRects.r[4] : fRects.r[3];
  if (!fLabel.IsEmpty() && label.width > 0 && label.height > 0)
    context.DrawText(Orvanta::GetLocalizedString(fLabel), 2, label);
  if (!fEnabled) context.SetAlpha(alpha);
}

namespace {
OSButtonImageRects PopupRects(float row) {
  OSButtonImageRects rects;
  rects.r[0] = Rect{0, row * 29, 66, 29};
  rects.r[1] = Rect{66, row * 29, 66, 29};
  rects.r[2] = Rect{0, 0, 66, 29};
  rects.r[3] = Rect{0, 0, 66, 28};
  rects.r[4] = Rect{0, 1, 66, 28};
  return rects;
}
}  // namespace

OSButtonPopupOK::OSButtonPopupOK() : OSButton(GetUIImage(ui_image::kPopupButtons), 66, 29, PopupRects(0)) {
  SetLabel(UString(u"ok"));
  SetFont(1, 11, Orvanta::Color{0, 0, 0, 1});
}
OSButtonPopupCancel::OSButtonPopupCancel() : OSButton(GetUIImage(ui_image::kPopupButtons), 66, 29, PopupRects(1)) {
  SetLabel(UString(u"cancel"));
  SetFont(1, 11, Orvanta::Color{0, 0, 0, 1});
}
OSButtonPopupOKGray::OSButtonPopupOKGray() : OSButton(GetUIImage(ui_image::kPopupButtons), 66, 29, PopupRects(2)) {
  SetLabel(UString(u"ok"));
  SetFont(1, 11, Orvanta::Color{0, 0, 0, 1});
}
OSButtonPopupCancelGray::OSButtonPopupCancelGray()
    : OSButton(GetUIImage(ui_image::kPopupButtons), 66, 29, PopupRects(2)) {
  SetLabel(UString(u"cancel"));
  SetFont(1, 11, Orvanta::Color{0, 0, 0, 1});
}

// ------------------------------------------------------------ PauseButton

PauseButton::PauseButton() : fImage(GetUIImage(93)) { SetFrameSize(10, 10); }

bool PauseButton::NotifyClient(int32_t newState, int modifiers) {
  if (fClient) fClient->ButtonStateWillChange(this, newState, modifiers);
  const bool on = newState == 1 || newState == 3 || newState == 5;
  if (on && !fPaused) {
    fPaused = 1;
    fPhase = 1;
    SetInterval(1.0);
    Start();
  } else if (!on && fPaused) {
    fPaused = 0;
    fPhase = 1;
    Stop();
  }
  return true;
}

void PauseButton::TimerFired() {
  fPhase = fPhase ? 0 : 1;
  Invalidate();
}

void PauseButton::Draw(Orvanta::DrawingContext& context) {
  if (!fPhase || !fImage) return;
  float x = 0;
  switch (fState) {
    case 1: x = 10; break;
    case 3:
    case 5: x = 30; break;
    case 2:
    case 4: x = 20; break;
    default: x = 0; break;
  }
  Orvanta::DrawingContext::WithSavedState saved(context);
  context.ClipToRect(Rect{0, 0, 10, 10});
  context.DrawImage(*fImage, Point{-x, 0});
}
