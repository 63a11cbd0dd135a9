#include "mixer/model/points/ValuePreemptiveWithControlPoints.h"

#include <algorithm>

#include "mixer/model/values/UIControl.h"

ValuePreemptiveWithControlPoints::~ValuePreemptiveWithControlPoints() = default;

float ValuePreemptiveWithControlPoints::ControlPointFromValue(float v) { return v; }

float ValuePreemptiveWithControlPoints::ValueFromControlPoint(float coordinate) {
  return coordinate;
}

void ValuePreemptiveWithControlPoints::StoreAndSend(float v, Sender oscSkip) {
  RecordUndo(v);
  TrackSaved(v);
  fValue = v;
  SendToCoreDevice(v, 0);
  AnnounceToOSC(oscSkip);
}

void ValuePreemptiveWithControlPoints::SetFromControl(float position, int, Sender sender) {
  const float v = ValueFromPosition(position);
  StoreAndSend(v, nullptr);
  NotifyValueListeners(v, 0, sender);
  NotifyControlPoints(v, sender);
}

void ValuePreemptiveWithControlPoints::SetFromControlNoGang(float position, Sender sender) {
  const float v = ValueFromPosition(position);
  StoreAndSend(v, sender);
  NotifyValueListeners(v, 0, nullptr);
  NotifyControlPoints(v, nullptr);
}

void ValuePreemptiveWithControlPoints::NotifyAll() {
  AnnounceToOSC(nullptr);
  NotifyValueListeners(fValue, 0, nullptr);
  NotifyControlPoints(fValue, nullptr);
}

int ValuePreemptiveWithControlPoints::NotifyControlPoints(float v, Sender sender) {
  const float coordinate = ControlPointFromValue(v);
  int result = 0;
  // A control point may remove itself while it is told.
  for (size_t i = 0; i < fControlPoints.size(); ++i) {
    UIControl* point = fControlPoints[i];
    if (!point || static_cast<const void*>(point) == sender) continue;
    result = point->ValueChanged(this, coordinate, 0);
  }
  return result;
}

void ValuePreemptiveWithControlPoints::SetFromControlPoint(float coordinate, Sender sender) {
  const float v = ValueFromControlPoint(coordinate);
  StoreAndSend(v, nullptr);
  NotifyValueListeners(v, 0, nullptr);
  NotifyControlPoints(v, sender);
}

void ValuePreemptiveWithControlPoints::AddControlPoint(UIControl* control) {
  if (std::find(fControlPoints.begin(), fControlPoints.end(), control) == fControlPoints.end())
    fControlPoints.push_back(control);
}

void ValuePreemptiveWithControlPoints::RemoveControlPoint(UIControl* control) {
  const auto it = std::find(fControlPoints.begin(), fControlPoints.end(), control);
  if (it != fControlPoints.end()) fControlPoints.erase(it);
}

void ValuePreemptiveWithControlPoints::SetFromControlPointsFirst(float position, Sender sender) {
  const float v = ValueFromPosition(position);
  StoreAndSend(v, nullptr);
  NotifyControlPoints(v, sender);
  NotifyValueListeners(v, 0, sender);
}

void ValuePreemptiveWithControlPoints::NotifyAllPointsFirst() {
  AnnounceToOSC(nullptr);
  NotifyControlPoints(fValue, nullptr);
  NotifyValueListeners(fValue, 0, nullptr);
}
