#include "midiconsole/console/NumericEditBox.h"

#include <algorithm>
#include <limits>

#include "framework/core/NumberTexts.h"
#include "framework/items/LocalizedString.h"
#include "framework/items/WarningMessage.h"
#include "framework/text/OSTextEdit.h"

namespace Orvanta {

namespace {
constexpr char kEscapeKey = 27;
constexpr char kUpKey = 30;
constexpr char kDownKey = 31;
// Only the first eight characters of a hexadecimal text carry digits.
constexpr size_t kHexDigits = 8;

int HexDigitValue(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}
}  // namespace

void NumericEditBox::Setup(View& parent, const Point& origin, int minimum, int maximum, float width, bool frameless) {
  fMinimum = minimum;
  fMaximum = maximum;
  fHexadecimal = false;
  TextEditBox::Setup(parent, origin, frameless, width);
  fEdit->SetAlignment(2);
  SetText(UString(u"0"));
}

UString NumericEditBox::TextOf(int value) const { return IntToUString(value, !fHexadecimal); }

int64_t NumericEditBox::ReadNumber(const UString& text) const {
  if (!fHexadecimal) return UStringToInt(text);
  // Each digit stands at its place counted from the text's end; a digit
  // placed beyond 63 bits makes the number larger than any range.
  const size_t length = text.Length();
  uint64_t value = 0;
  for (size_t i = 0; i < std::min(length, kHexDigits); ++i) {
    const int digit = HexDigitValue(text[i]);
    if (digit <= 0) continue;
    const size_t shift = 4 * (length - 1 - i);
    if (shift >= 60) return std::numeric_limits<int64_t>::max();
    value += static_cast<uint64_t>(digit) << shift;
    if (value > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return std::numeric_limits<int64_t>::max();
  }
  return static_cast<int64_t>(value);
}

int NumericEditBox::GetValue() const {
  const int64_t number = ReadNumber(GetText());
  return static_cast<int>(std::clamp<int64_t>(number, std::numeric_limits<int32_t>::min(),
                                              std::numeric_limits<int32_t>::max()));
}

void NumericEditBox::SetValue(int value) {
  if (fFocused || value < fMinimum || value > fMaximum) return;
  // The stored value always follows the owner; the text is only replaced
  // when it shows another number.
  fValue = value;
  if (ReadNumber(GetText()) == value) return;
  SetText(TextOf(value));
}

bool NumericEditBox::AcceptInput(OSTextEdit*, const UString&, int, char keyCode) {
  switch (keyCode) {
    case kUpKey: {
      const int shown = GetValue();
      if (shown < fMaximum) SetText(TextOf(shown + 1));
      return false;
    }
    case kDownKey: {
      const int shown = GetValue();
      if (shown > fMinimum) SetText(TextOf(shown - 1));
      return false;
    }
    case kEscapeKey: SetText(TextOf(fValue)); return true;
    default: return true;
  }
}

void NumericEditBox::EditingChanged(OSTextEdit*, bool editing) {
  fFocused = editing;
  if (editing) return;
  const int64_t number = ReadNumber(GetText());
  if (number < fMinimum || number > fMaximum) {
    const UString text = GetLocalizedString("Value must be between ") + TextOf(fMinimum) +
                         GetLocalizedString(" and ") + TextOf(fMaximum) + GetLocalizedString(".");
    ShowWarningMessage(text, GetLocalizedString("Invalid Number"));
    SetValue(fValue);
    return;
  }
  fValue = static_cast<int>(number);
  Send(static_cast<View*>(this), 0);
}

}  // namespace Orvanta
