// Turns a momentary client button into an on/off switch: each press on the
// button address flips the state and is passed on as the state on the
// output address; the indicator address shows it.
#pragma once

#include "mixer/osc/OSCWidget.h"

namespace OSC {

class ToggleButtonPreprocessingWidget : public PreprocessingWidget {
 public:
  explicit ToggleButtonPreprocessingWidget(OSCDevice* client) : fDevice(client) {}
  void Configure(const UString& buttonURL, const UString& outputURL, const UString& indicatorURL);
  void SetState(bool state) { fState = state; }
  bool GetState() const { return fState; }
  bool Preprocess(const OSCQueuedMessage& in, OSCQueuedMessage& out) override;

 private:
  OSCDevice* fDevice;
  UString fButtonURL;
  UString fOutputURL;
  UString fIndicatorURL;
  bool fState = true;
};

}  // namespace OSC
