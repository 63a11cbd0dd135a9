// A meter for a channel that may be half of a stereo pair: while the pair
// is stereo it shows the louder of the two channels.
#pragma once

#include "mixer/osc/OSCWidget.h"

class Device;

namespace OSC {

class StereoLevelMeterWidget : public Widget {
 public:
  void Configure(Device* device, ParamID meter, ParamID partnerMeter, ParamID stereo);
  void SetURL(const UString& url) { fURL = url; }
  void ParameterChanged(OSCDevice* client, ParamID id) override;
  void MessageReceived(OSCDevice*, ParamID, const OSCQueuedMessage&) override {}
  void Blank(OSCDevice* client) override;

 private:
  Device* fDevice = nullptr;
  ParamID fMeterID = 0;
  ParamID fPartnerMeterID = 0;
  ParamID fStereoID = 0;
  UString fURL;
};

}  // namespace OSC
