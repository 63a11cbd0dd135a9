// A label with the name of the output a bus goes to.
#pragma once

#include "mixer/osc/OSCWidget.h"

class Device;

namespace OSC {

class BusOutputNameWidget : public Widget {
 public:
  void Configure(Device* device, int32_t bus);
  void SetURL(const UString& url) { fURL = url; }
  void ParameterChanged(OSCDevice* client, ParamID id) override;
  void MessageReceived(OSCDevice*, ParamID, const OSCQueuedMessage&) override {}
  void Blank(OSCDevice* client) override;

 private:
  Device* fDevice = nullptr;
  ParamID fAssignID = 0;
  ParamID fNameID = 0;
  UString fURL;
};

}  // namespace OSC
