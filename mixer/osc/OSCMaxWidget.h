// A meter that shows the larger of two levels, such as a left/right pair.
#pragma once

#include "mixer/osc/OSCWidget.h"

class Device;

namespace OSC {

class MaxWidget : public Widget {
 public:
  void Configure(Device* device, ParamID first, ParamID second);
  void SetURL(const UString& url) { fURL = url; }
  void ParameterChanged(OSCDevice* client, ParamID id) override;
  void MessageReceived(OSCDevice*, ParamID, const OSCQueuedMessage&) override {}
  void Blank(OSCDevice* client) override;

 private:
  Device* fDevice = nullptr;
  ParamID fFirstID = 0;
  ParamID fSecondID = 0;
  UString fURL;
};

}  // namespace OSC
