// The numeric entry field of the analysis control panels: a typing
// NumericTextEditField whose text area is the top-left 50 x 12, whatever
// frame the panel gives it. Its value, rules and colours are the panel's.
#pragma once

#include "mixer/controls/fields/NumericField.h"

class AnalysisToolsNumericField : public NumericTextEditField {
 public:
  static constexpr float kTextWidth = 50, kTextHeight = 12;

  AnalysisToolsNumericField() {
    SetSize(kTextWidth, kTextHeight);
    SetTextRect(0, 0, kTextWidth, kTextHeight);
    Invalidate();
  }
};
