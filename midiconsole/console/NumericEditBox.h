// An integer field with a range: up and down step the shown number within
// the range, escape shows the stored value again, and when the field loses
// the focus a number inside the range becomes the stored value (and
// MessageReceived (the box, 0) is sent) while one outside it is refused
// with the "Invalid Number" box and the stored value shown again. The
// number may be shown in lower-case hexadecimal.
#pragma once

#include <cstdint>

#include "midiconsole/console/TextEditBox.h"

namespace Orvanta {

class NumericEditBox : public TextEditBox {
 public:
  // Stores the range, clears the hexadecimal flag, sets the box up with
  // centred text and shows "0".
  void Setup(View& parent, const Point& origin, int minimum, int maximum, float width, bool frameless);
  // The number the text shows (beyond the 32-bit range the nearest limit).
  int GetValue() const;
  // Nothing while the box has the focus or for a value outside the range;
  // otherwise the value is stored and shown.
  void SetValue(int value);
  int GetStoredValue() const { return fValue; }
  void SetHexadecimal(bool hexadecimal) { fHexadecimal = hexadecimal; }
  bool IsHexadecimal() const { return fHexadecimal; }
  bool IsFocused() const { return fFocused; }
  int GetMinimum() const { return fMinimum; }
  int GetMaximum() const { return fMaximum; }
  // The text form of a number: decimal, or hexadecimal digits without prefix.
  UString TextOf(int value) const;
  // The number of a text as the box reads it, without limit.
  int64_t ReadNumber(const UString& text) const;

  bool AcceptInput(OSTextEdit* field, const UString& text, int modifiers, char keyCode) override;
  void EditingChanged(OSTextEdit* field, bool editing) override;

 private:
  int fValue = 1;
  int fMinimum = 0;
  int fMaximum = 0;
  bool fFocused = false;
  bool fHexadecimal = false;
};

}  // namespace Orvanta
