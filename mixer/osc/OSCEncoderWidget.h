// An endless encoder: each tick moves the parameter by the increment times
// the received value, kept inside the parameter's range.
#pragma once

#include "mixer/osc/OSCWidget.h"

class Device;

namespace OSC {

class EncoderWidget : public Widget {
 public:
  void Configure(Device* device, ParamID id, const UString& url);
  void SetIncrement(float increment) { fIncrement = increment; }
  float GetIncrement() const { return fIncrement; }
  void ParameterChanged(OSCDevice* client, ParamID id) override;
  void MessageReceived(OSCDevice* client, ParamID id, const OSCQueuedMessage& message) override;
  void Blank(OSCDevice* client) override;

 private:
  Device* fDevice = nullptr;
  OSCBinding fBinding;
  float fIncrement = 1.0f;
};

}  // namespace OSC
