// The borderless blue readout the oscilloscope shows above its plot for the
// two ruler positions: a NumericField that draws only its text, straight on
// the window's background, left- or right-aligned 2 px inside its bounds.
// Dragging, the wheel and the double click are the NumericField's.
// UI thread only.
#pragma once

#include "mixer/controls/fields/NumericField.h"

class NumericFieldBlue : public NumericField {
 public:
  static constexpr float kRed = 26 / 255.0f;
  static constexpr float kGreen = 60 / 255.0f;
  static constexpr float kBlue = 134 / 255.0f;

  void Draw(Orvanta::DrawingContext& context) override;
  // Where the text lands for a text width: alignment 1 left, 3 right, any
  // other none (an empty rectangle).
  Orvanta::Rect TextRectFor(float textWidth);
};
