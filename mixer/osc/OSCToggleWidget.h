// A button that flips a switch: a press (1.0) turns the parameter on when
// its position is not 1, else off; an indicator address shows the state.
#pragma once

#include "mixer/osc/OSCWidget.h"

class Device;

namespace OSC {

class ToggleWidget : public Widget {
 public:
  void Configure(Device* device, ParamID id, const UString& url);
  void SetIndicatorURL(const UString& url) { fIndicatorURL = url; }
  const UString& GetIndicatorURL() const { return fIndicatorURL; }
  void ParameterChanged(OSCDevice* client, ParamID id) override;
  void MessageReceived(OSCDevice* client, ParamID id, const OSCQueuedMessage& message) override;
  void Blank(OSCDevice* client) override;

 private:
  Device* fDevice = nullptr;
  OSCBinding fBinding;
  UString fIndicatorURL;
};

}  // namespace OSC
