// A label with the display name of the strip that holds a channel, mono or
// a stereo pair.
#pragma once

#include "mixer/osc/OSCWidget.h"

class Device;

namespace OSC {

class StereoNameWidget : public Widget {
 public:
  void Configure(Device* device, int32_t channel, bool isOutput);
  void SetURL(const UString& url) { fURL = url; }
  void ParameterChanged(OSCDevice* client, ParamID id) override;
  void MessageReceived(OSCDevice*, ParamID, const OSCQueuedMessage&) override {}
  void Blank(OSCDevice* client) override;

 private:
  Device* fDevice = nullptr;
  int32_t fChannel = 0;
  bool fIsOutput = false;
  UString fURL;
  int32_t fNameArgument = 0;
};

}  // namespace OSC
