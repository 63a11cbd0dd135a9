// The listener interface through which a Value drives the controls that show
// it. A Value never owns its listeners; a control removes itself before it
// is destroyed.
#pragma once

class UString;
class Value;

class UIControl {
 public:
  virtual ~UIControl() = default;
  virtual void TextChanged(Value* value, const UString& text);
  // Calls PositionChanged; the flags (a pan mode, for example) are dropped.
  // The answer is handed back to whoever notified.
  virtual int ValueChanged(Value* value, float position, int flags);
  virtual void PositionChanged(Value* value, float position) = 0;
  // Whether the control currently wants updates.
  virtual bool IsActive() { return true; }
};
