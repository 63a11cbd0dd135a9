// How the controls read the Value they show: its control position (0 to 1)
// and its value text. One place, so every control reads a Value alike.
#pragma once

#include "framework/core/UString.h"

class Value;

// The Value's control position now (asked of the hardware for Values read
// on demand).
float CurrentPosition(Value& value);
// The Value's display text for its current position ("-12.0 dB").
UString ValueText(Value& value);
// A position truncated to an unsigned index (0 for NaN and negatives, a
// large number for huge ones) without the undefined cast.
unsigned PositionIndex(float position);
inline bool IsControlPosition(float p) { return p >= 0.0f && p <= 1.0f; }

class UIControl;
// A control as the sender of its own writes: the Value skips the listener
// of that address, which is the control's UIControl part (not its view).
inline const void* AsSender(const UIControl* control) { return control; }
