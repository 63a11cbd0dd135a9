// A Value that keeps what its creator stored against the console's ordinary
// roads of change: controls, control surfaces, the hardware, undo and loaded
// configurations leave it alone. SetFromControlNoGang, SetValue and
// SetDefault still work, so a change made through them is stored, announced
// and sent.
#pragma once

#include "mixer/model/values/Value.h"

class ValueSimpleConst : public Value {
 public:
  using Value::Value;

  void ApplyUndo(const Orvanta::UndoItem* item) override;
  void SetFromControl(float position, int flags, Sender sender) override;
  void SetFromDisplay(float display, int flags) override;
  void SetFromHardware(float v, int flags = 0) override;
  void UpdateFromHardware(float v, int flags = 0) override;
  void UpdateFromHardwareAndNotify(float v, int flags = 0) override;
  void ApplyItem(const ItemPtr& item, bool force) override;
};
