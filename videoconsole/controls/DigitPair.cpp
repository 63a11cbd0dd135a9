#include "videoconsole/controls/DigitPair.h"

#include <cmath>

#include "framework/ui/DrawingContext.h"
#include "videoconsole/controls/ConsoleText.h"

namespace Orvanta {

namespace {
constexpr float kDigitWidth = 7;
constexpr float kDigitHeight = 20;
// The framework's key codes.
constexpr char kTab = 9;
constexpr char kReturn = 13;
constexpr char kEscape = 27;
constexpr char kLeft = 28;
constexpr char kRight = 29;
constexpr char kUp = 30;
constexpr char kDown = 31;
}  // namespace

Digit::Digit(const TimecodeStyle& style) : fStyle(style) { SetFrameSize(kDigitWidth, kDigitHeight); }

void Digit::SetValue(int value) {
  fValue = value;
  Invalidate();
}

void Digit::SetFocused(bool focused) {
  if (fFocused == focused) return;
  fFocused = focused;
  Invalidate();
}

bool Digit::SupportsFeature(int feature) { return feature == kFeatureNewBuffer; }

void Digit::Draw(DrawingContext& context) {
  if (!IsEnabled()) context.SetAlpha(kDisabledAlpha);
  context.SetFont(fStyle.fontIndex, fStyle.fontSize, fFocused ? fStyle.focused : fStyle.normal);
  const char16_t text[2] = {static_cast<char16_t>(u'0' + fValue), 0};
  context.DrawText(UString(text), 1, Rect{0, 0, 10, GetFrameSize().height});
}

DigitPair::DigitPair(TimecodeNumberListener& listener, int fieldIndex, int maximum, const TimecodeStyle& style)
    : fListener(listener), fIndex(fieldIndex), fMaximum(maximum), fTens(style), fUnits(style) {
  AddSubView(fTens, 0, 0);
  AddSubView(fUnits, kDigitWidth, 0);
  fTens.SetVisible(true);
  fUnits.SetVisible(true);
  SetFrameSize(2 * kDigitWidth, kDigitHeight);
}

DigitPair::~DigitPair() {
  fUnits.RemoveFromSuperView();
  fTens.RemoveFromSuperView();
}

int DigitPair::GetValue() const { return fTens.GetValue() * 10 + fUnits.GetValue(); }

bool DigitPair::Skips() { return fIndex == kFrames && fListener.SkipsFramesZeroAndOne(); }

void DigitPair::SetValue(int value) {
  if (value > fMaximum) value = fMinimum;
  if (value / 10 <= 9) fTens.SetValue(value / 10);
  fUnits.SetValue(value < 2 && Skips() ? 2 : value % 10);
}

void DigitPair::Increment() {
  const int value = GetValue();
  if (value < fMaximum) {
    SetValue(value + 1);
    return;
  }
  // The wrap shows the minimum as it is; the drop rule is taken after the
  // carry, on the time the carry made.
  fTens.SetValue(fMinimum / 10);
  fUnits.SetValue(fMinimum % 10);
  fListener.Carry(fIndex, true);
  // The carry may have moved the time into the first second of a dropping
  // minute (00:00:59;29 up is 00:01:00;02, 00:01:00;29 up is 00:01:01;00):
  // the drop rule is taken on the time after the carry.
  if (fIndex == kFrames) SetValue(GetValue());
}

void DigitPair::Decrement() {
  const int value = GetValue();
  if (value == fMinimum || (value <= 2 && Skips())) {
    SetValue(fMaximum);
    fListener.Carry(fIndex, false);
    return;
  }
  SetValue(value - 1);
}

bool DigitPair::SupportsFeature(int) { return true; }

bool DigitPair::KeyDown(const UString& text, int modifiers, char keyCode) {
  if (modifiers != 0) return false;
  if (text.Length() == 1 && text[0] >= u'0' && text[0] <= u'9') {
    const int typed = text[0] - u'0';
    if (fOneDigitTyped) {
      fOneDigitTyped = false;
      fTens.SetValue(fUnits.GetValue());
    } else {
      fOneDigitTyped = true;
      fTens.SetValue(0);
    }
    fUnits.SetValue(typed);
    return true;
  }
  switch (keyCode) {
    case kTab: fOneDigitTyped = false; fListener.MoveFocus(fIndex, false); return true;
    case kLeft: fOneDigitTyped = false; fListener.MoveFocus(fIndex, true); return true;
    case kRight: fOneDigitTyped = false; fListener.MoveFocus(fIndex, false); return true;
    case kUp: fOneDigitTyped = false; Increment(); return true;
    case kDown: fOneDigitTyped = false; Decrement(); return true;
    case kEscape:
      fOneDigitTyped = false;
      fListener.Revert();
      SetFocus(false);
      return true;
    case kReturn: fOneDigitTyped = false; SetFocus(false); return true;
    default: return false;
  }
}

void DigitPair::MouseDown(const Point& local, int, bool) { fLastMouse = local; }

void DigitPair::MouseDragged(const Point& point, int) {
  const int d = static_cast<int>(std::ceil(fLastMouse.y - point.y));
  if (d > 0) Increment();
  else if (d < 0) Decrement();
  fLastMouse = point;
}

void DigitPair::FocusChanged(bool focused) {
  fOneDigitTyped = false;
  fTens.SetFocused(focused);
  fUnits.SetFocused(focused);
  if (focused) {
    fListener.FocusedFieldChanged(fIndex);
    return;
  }
  if (GetValue() > fMaximum) SetValue(fMaximum);
  fListener.Commit();
  fListener.EditingEnded();
  fListener.FocusedFieldChanged(4);
}

}  // namespace Orvanta
