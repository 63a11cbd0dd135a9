// A two-digit counter field of the SMPTE counter, drawn in seven-segment
// digits and edited from the keyboard: a click takes the focus, digits
// type a new value (refused beyond the maximum), up and down step with
// wrap-around, escape restores the value the field had when it took the
// focus, return leaves, and tab, left and right ask the owner to move the
// focus on.
#pragma once

#include <cstdint>

#include "framework/ui/View.h"

namespace Orvanta {

class BigNum;

class BigNumListener {
 public:
  virtual ~BigNumListener() = default;
  virtual void MoveFocus(BigNum* counter, bool forward) = 0;
  virtual void ValueChanged() = 0;
};

class BigNum : public View {
 public:
  enum EntryState { kNotFocused = 0, kFocused = 1, kOneDigit = 2, kTwoDigits = 3 };

  // Places the field in the parent at the origin, two digit pictures wide
  // and one high, for values 0 to `maximum`.
  void Setup(View& parent, const Point& origin, uint8_t maximum, BigNumListener* listener);
  // Redraws with the digits of the value; the listener is not told.
  void SetValue(uint8_t value);
  uint8_t GetValue() const { return fValue; }
  uint8_t GetMaximum() const { return fMaximum; }
  int GetEntryState() const { return fEntryState; }

  bool SupportsFeature(int feature) override;
  void Draw(DrawingContext& context) override;
  bool KeyDown(const UString& text, int modifiers, char keyCode) override;
  void MouseDown(const Point& local, int modifiers, bool doubleClick) override;
  void FocusChanged(bool focused) override;

 private:
  void ChooseDigits();

  uint8_t fValue = 0;
  uint8_t fSavedValue = 0;
  uint8_t fMaximum = 0;
  uint8_t fMinimum = 0;
  const char* fTens = nullptr;
  const char* fUnits = nullptr;
  int fEntryState = kNotFocused;
  BigNumListener* fListener = nullptr;
};

}  // namespace Orvanta
