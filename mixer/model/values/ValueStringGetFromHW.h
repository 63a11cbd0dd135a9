// A text Value read from the hardware on demand: every GetText asks the core
// device, and a configuration item is made from the hardware's current text.
#pragma once

#include "mixer/model/values/Value.h"

class ValueStringGetFromHW : public Value {
 public:
  ValueStringGetFromHW(Device* device, ParamID id, int surfaceKind, int parameterBit, int mix,
                       int channel);

  float PositionFromValue(float) override { return 0.0f; }
  float ValueFromPosition(float) override { return 0.0f; }
  float ValueToDisplay(float) override { return 0.0f; }
  float DisplayToValue(float) override { return 0.0f; }
  // Only when stored and a core device is attached: reads the text first.
  ItemPtr MakeItem() override;
};
