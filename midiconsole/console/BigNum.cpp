#include "midiconsole/console/BigNum.h"

#include "framework/ui/DrawingContext.h"
#include "midiconsole/console/SkinDrawing.h"
#include "midiconsole/console/SkinImageNames.h"

namespace Orvanta {

namespace {
constexpr char kTabKey = 9;
constexpr char kReturnKey = 13;
constexpr char kEscapeKey = 27;
constexpr char kLeftKey = 28;
constexpr char kRightKey = 29;
constexpr char kUpKey = 30;
constexpr char kDownKey = 31;
}  // namespace

void BigNum::Setup(View& parent, const Point& origin, uint8_t maximum, BigNumListener* listener) {
  fMaximum = maximum;
  fListener = listener;
  ChooseDigits();
  parent.AddSubView(*this, origin);
  SetFrameSize(2 * SkinWidth(skin::kCounterDigits[0]), SkinHeight(skin::kCounterDigits[0]));
  SetVisible(true);
  Invalidate();
}

void BigNum::SetValue(uint8_t value) {
  fValue = value;
  ChooseDigits();
  Invalidate();
}

void BigNum::ChooseDigits() {
  fTens = skin::kCounterDigits[(fValue / 10) % 10];
  fUnits = skin::kCounterDigits[fValue % 10];
}

bool BigNum::SupportsFeature(int feature) {
  return feature == kFeatureMouseDown || feature == kFeatureFocus || feature == kFeatureNewBuffer;
}

void BigNum::Draw(DrawingContext& context) {
  const Rect bounds = GetBounds();
  if (fTens) DrawSkin(context, fTens, Point{0, 0});
  if (fUnits) DrawSkin(context, fUnits, Point{bounds.width / 2, 0});
  if (fEntryState != kNotFocused) context.FillRect(bounds, Color{0.2f, 1, 1, 0.35f});
}

void BigNum::MouseDown(const Point&, int, bool) { SetFocus(true); }

void BigNum::FocusChanged(bool focused) {
  if (focused) {
    fSavedValue = fValue;
    fEntryState = kFocused;
  } else {
    fEntryState = kNotFocused;
  }
  Invalidate();
}

bool BigNum::KeyDown(const UString& text, int, char keyCode) {
  switch (keyCode) {
    case kTabKey:
    case kLeftKey:
    case kRightKey:
      if (fListener) fListener->MoveFocus(this, keyCode != kLeftKey);
      return true;
    case kEscapeKey:
      fValue = fSavedValue;
      [[fallthrough]];
    case kReturnKey:
      SetFocus(false);
      break;
    case kUpKey:
      fValue = fValue >= fMaximum ? fMinimum : static_cast<uint8_t>(fValue + 1);
      fEntryState = kFocused;
      break;
    case kDownKey:
      fValue = fValue <= fMinimum ? fMaximum : static_cast<uint8_t>(fValue - 1);
      fEntryState = kFocused;
      break;
    default: {
      if (text.IsEmpty() || text[0] < u'0' || text[0] > u'9') return true;
      const int digit = text[0] - u'0';
      int value = -1;
      int next = fEntryState;
      if (fEntryState == kFocused) {
        value = digit;
        next = kOneDigit;
      } else if (fEntryState == kOneDigit) {
        value = fValue * 10 + digit;
        next = kTwoDigits;
      }
      if (value >= fMinimum && value <= fMaximum) {
        fValue = static_cast<uint8_t>(value);
        fEntryState = next;
      }
      break;
    }
  }
  ChooseDigits();
  Invalidate();
  if (fListener) fListener->ValueChanged();
  return true;
}

}  // namespace Orvanta
