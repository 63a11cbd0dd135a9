// A Value that ignores hardware reports for two seconds after the console
// changed it, so that the hardware's report of the old value cannot move the
// control back.
#pragma once

#include "mixer/model/values/Value.h"

class ValueTimer : public Value {
 public:
  static constexpr double kHoldSeconds = 2.0;

  ValueTimer(Device* device, ParamID id, int surfaceKind, int parameterBit, int mix, int channel)
      : Value(device, id, surfaceKind, parameterBit, mix, channel) {}

  void SetValue(float v, int flags, Sender sender) override;
  void ApplyUndo(const Orvanta::UndoItem* item) override;
  void ApplyItem(const ItemPtr& item, bool force) override;
  void UpdateFromHardware(float v, int flags = 0) override;
  void UpdateFromHardwareAndNotify(float v, int flags = 0) override;

  // Seconds since 2001-01-01 until which reports are ignored; 0 at creation.
  double HoldUntil() const { return fHoldUntil; }
  // Hardware reports are ignored for the next two seconds, as after a change
  // from the console (a core device that set the Value itself says so).
  void HoldReports() { StartHold(); }

 protected:
  void StartHold();
  // The report arrives while the hold lasts.
  bool IsHeld() const;

 private:
  double fHoldUntil = 0.0;
};
