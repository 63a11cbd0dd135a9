#include "mixer/osc/OSCStereoLevelMeterWidget.h"

#include <algorithm>

#include "mixer/osc/OSCWidgetSupport.h"

namespace OSC {

void StereoLevelMeterWidget::Configure(Device* device, ParamID meter, ParamID partnerMeter, ParamID stereo) {
  fBindingTemplates.clear();
  fDevice = device;
  fMeterID = meter;
  fPartnerMeterID = partnerMeter;
  fStereoID = stereo;
  OSCBinding output;
  output.flags = OSCBinding::kFloat;
  for (ParamID id : {meter, partnerMeter, stereo}) fBindingTemplates[id].push_back(output);
}

void StereoLevelMeterWidget::ParameterChanged(OSCDevice* client, ParamID) {
  Value* meter = CheckedValue(fDevice, fMeterID);
  Value* partner = CheckedValue(fDevice, fPartnerMeterID);
  Value* stereo = CheckedValue(fDevice, fStereoID);
  if (!meter || !partner || !stereo) return;
  float level = meter->GetPositionFromHardware();
  if (stereo->GetPositionFromHardware() == 1.0f) level = std::max(level, partner->GetPositionFromHardware());
  SendFloat(client, fURL, level);
}

void StereoLevelMeterWidget::Blank(OSCDevice* client) { SendFloat(client, fURL, 0.0f); }

}  // namespace OSC
