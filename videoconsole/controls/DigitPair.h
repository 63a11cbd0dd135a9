// One two-digit field of a timecode display (hours, minutes, seconds or
// frames): typed into with the keyboard, stepped with the arrow keys or by
// dragging, carrying into the next-higher field like a counter. The value
// goes to the device when the field loses the keyboard focus.
#pragma once

#include "framework/ui/Geometry.h"
#include "framework/ui/View.h"

namespace Orvanta {

// The look of a timecode display, copied into each display.
struct TimecodeStyle {
  int fontIndex = 1;
  int fontSize = 11;
  Color normal;
  Color focused;
  Color caption;
};

// What the fields of a display ask of the display that owns them.
class TimecodeNumberListener {
 public:
  virtual ~TimecodeNumberListener() = default;
  // Focus to the previous (backward) or next field, hours and frames
  // wrapping round.
  virtual void MoveFocus(int fieldIndex, bool backward) = 0;
  // Steps the next-higher field; the hours carry nowhere.
  virtual void Carry(int fieldIndex, bool up) = 0;
  // The drop-frame rule: frames 00 and 01 do not exist in the first second
  // of a minute that is not a multiple of ten.
  virtual bool SkipsFramesZeroAndOne() = 0;
  virtual void Commit() = 0;
  virtual void Revert() = 0;
  virtual void EditingEnded() = 0;
  // The field that has the focus, 4 for none.
  virtual void FocusedFieldChanged(int fieldIndex) = 0;
};

// One decimal digit of a field.
class Digit : public View {
 public:
  explicit Digit(const TimecodeStyle& style);
  int GetValue() const { return fValue; }
  void SetValue(int value);
  bool IsFocused() const { return fFocused; }
  void SetFocused(bool focused);
  // Clicks go through to the field.
  bool SupportsFeature(int feature) override;
  void Draw(DrawingContext& context) override;

 private:
  int fValue = 0;
  bool fFocused = false;
  const TimecodeStyle& fStyle;
};

class DigitPair : public View {
 public:
  static constexpr int kHours = 0;
  static constexpr int kMinutes = 1;
  static constexpr int kSeconds = 2;
  static constexpr int kFrames = 3;

  DigitPair(TimecodeNumberListener& listener, int fieldIndex, int maximum, const TimecodeStyle& style);
  ~DigitPair() override;

  // Tens x 10 + units, as shown (typed values may exceed the maximum).
  int GetValue() const;
  // A value above the maximum shows the minimum; in the frames field the
  // drop-frame rule shows 02 for 00 and 01.
  void SetValue(int value);
  void Increment();
  void Decrement();
  int GetMaximum() const { return fMaximum; }
  void SetMaximum(int maximum) { fMaximum = maximum; }
  int GetFieldIndex() const { return fIndex; }
  bool IsFocused() const { return fTens.IsFocused(); }

  bool SupportsFeature(int feature) override;
  bool KeyDown(const UString& text, int modifiers, char keyCode) override;
  void MouseDown(const Point& local, int modifiers, bool doubleClick) override;
  void MouseDragged(const Point& point, int modifiers) override;
  void FocusChanged(bool focused) override;

 private:
  // The frames field under the drop-frame rule.
  bool Skips();
  TimecodeNumberListener& fListener;
  int fIndex;
  int fMaximum;
  int fMinimum = 0;
  Digit fTens;
  Digit fUnits;
  Point fLastMouse;
  bool fOneDigitTyped = false;
};

}  // namespace Orvanta
