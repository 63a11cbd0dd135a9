#include "mixer/model/values/UIControl.h"

void UIControl::TextChanged(Value*, const UString&) {}

int UIControl::ValueChanged(Value* value, float position, int) {
  PositionChanged(value, position);
  return 0;
}
