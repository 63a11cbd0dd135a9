// A text Value: it stores and announces its text like every text Value; its
// number conversions all give 0.
#pragma once

#include "mixer/model/values/Value.h"

class ValueString : public Value {
 public:
  ValueString(Device* device, ParamID id, int surfaceKind, int parameterBit, int mix,
              int channel);

  float PositionFromValue(float) override { return 0.0f; }
  float ValueFromPosition(float) override { return 0.0f; }
  float ValueToDisplay(float) override { return 0.0f; }
  float DisplayToValue(float) override { return 0.0f; }
  // A 'TEXT' item of the text when the value is stored.
  ItemPtr MakeItem() override;
};
