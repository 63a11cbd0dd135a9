// A Value edited both by ordinary controls and by draggable points on a
// graph (the EQ curve, the compressor's threshold and ratio, the reverb's
// decay curve). Beside its listeners it keeps the graph's control points and
// tells both of every change, each but the one that made it. Its changes go
// to the core device and the OSC clients, never to the control surfaces,
// and a control's gang flags are not used.
#pragma once

#include <vector>

#include "mixer/model/fx/ValuePreemptive.h"

class ValuePreemptiveWithControlPoints : public ValuePreemptive {
 public:
  using ValuePreemptive::ValuePreemptive;
  ~ValuePreemptiveWithControlPoints() override;

  void SetFromControl(float position, int flags, Sender sender) override;
  void SetFromControlNoGang(float position, Sender sender) override;
  void NotifyAll() override;

  // The coordinate handed to control points, and back: the identity here.
  virtual float ControlPointFromValue(float v);
  virtual float ValueFromControlPoint(float coordinate);

  // Tells every control point but the sender; the answer of the last one
  // told (0 when none was).
  int NotifyControlPoints(float v, Sender sender);
  // A control point moved the value.
  void SetFromControlPoint(float coordinate, Sender sender);
  void AddControlPoint(UIControl* control);
  void RemoveControlPoint(UIControl* control);
  const std::vector<UIControl*>& ControlPoints() const { return fControlPoints; }

 protected:
  // Undo, modification count, store, core device (flags 0), OSC with
  // `oscSkip` excluded.
  void StoreAndSend(float v, Sender oscSkip);
  // The reverb's order: control points before the listeners.
  void SetFromControlPointsFirst(float position, Sender sender);
  void NotifyAllPointsFirst();

 private:
  std::vector<UIControl*> fControlPoints;
};
