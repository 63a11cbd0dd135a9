// A Value that shows one of two other Values, chosen by a third: without a
// selector the first source, otherwise the second when the selector's
// position is exactly 1.0. It listens to all three, so its listeners always
// see the active source's value, and its changes go to the active source.
#pragma once

#include "mixer/model/values/UIControl.h"
#include "mixer/model/values/Value.h"

class ValueMultiplexor : public Value, public UIControl {
 public:
  ValueMultiplexor(Device* device, ParamID id, int surfaceKind, int parameterBit, int mix,
                   int channel)
      : Value(device, id, surfaceKind, parameterBit, mix, channel) {}
  ~ValueMultiplexor() override;

  void SetSources(Value* first, Value* second, Value* selector);
  // Stops listening to the sources and forgets them.
  void ClearSources();
  Value* Active();

  float PositionFromValue(float v) override;
  float ValueFromPosition(float position) override;
  float ValueToDisplay(float v) override;
  float DisplayToValue(float display) override;
  void SetValue(float v, int flags, Sender sender) override;

  void PositionChanged(Value* changed, float position) override;

 private:
  Value* fFirst = nullptr;
  Value* fSecond = nullptr;
  Value* fSelector = nullptr;
};
