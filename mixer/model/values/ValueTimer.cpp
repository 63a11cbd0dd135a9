#include "mixer/model/values/ValueTimer.h"

#include "framework/app/TimeBase.h"
#include "platform/win32/clock.h"

void ValueTimer::StartHold() { fHoldUntil = Orvanta::GetCurrentTime() + kHoldSeconds; }

bool ValueTimer::IsHeld() const {
  FILETIME time;
  GetSystemTimeAsFileTime(&time);
  const uint64_t ticks = uint64_t(time.dwHighDateTime) << 32 | time.dwLowDateTime;
  const double now = double(ticks) / 10000000.0 - Orvanta::kSecondsFrom1601To2001;
  return fHoldUntil > now;
}

void ValueTimer::SetValue(float v, int flags, Sender sender) {
  StartHold();
  Value::SetValue(v, flags, sender);
}

void ValueTimer::ApplyUndo(const Orvanta::UndoItem* item) {
  StartHold();
  Value::ApplyUndo(item);
}

void ValueTimer::ApplyItem(const ItemPtr& item, bool force) {
  StartHold();
  Value::ApplyItem(item, force);
}

void ValueTimer::UpdateFromHardware(float v, int flags) {
  if (IsHeld()) return;
  SetFromHardware(v, flags);
}

void ValueTimer::UpdateFromHardwareAndNotify(float v, int flags) {
  if (IsHeld()) return;
  UpdateFromHardwareQuietly(v, flags);
  NotifyAll();
}
