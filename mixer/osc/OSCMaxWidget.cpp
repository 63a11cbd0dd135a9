#include "mixer/osc/OSCMaxWidget.h"

#include <algorithm>

#include "mixer/osc/OSCWidgetSupport.h"

namespace OSC {

void MaxWidget::Configure(Device* device, ParamID first, ParamID second) {
  fBindingTemplates.clear();
  fDevice = device;
  fFirstID = first;
  fSecondID = second;
  OSCBinding output;
  output.flags = OSCBinding::kFloat;
  fBindingTemplates[first].push_back(output);
  fBindingTemplates[second].push_back(output);
}

void MaxWidget::ParameterChanged(OSCDevice* client, ParamID) {
  Value* first = CheckedValue(fDevice, fFirstID);
  Value* second = CheckedValue(fDevice, fSecondID);
  if (first && second)
    SendFloat(client, fURL, std::max(first->GetPositionFromHardware(), second->GetPositionFromHardware()));
}

void MaxWidget::Blank(OSCDevice* client) { SendFloat(client, fURL, 0.0f); }

}  // namespace OSC
