#include "mixer/osc/OSCEncoderWidget.h"

#include "mixer/osc/OSCWidgetSupport.h"

namespace OSC {

void EncoderWidget::Configure(Device* device, ParamID id, const UString& url) {
  fBindingTemplates.clear();
  fDevice = device;
  fBinding = OSCBinding();
  fBinding.paramID = id;
  fBinding.flags = OSCBinding::kFloat;
  fBinding.url = url;
  fBindingTemplates[id].push_back(fBinding);
}

void EncoderWidget::ParameterChanged(OSCDevice* client, ParamID) {
  if (fBinding.paramID == 0) return;
  if (Value* value = CheckedValue(fDevice, fBinding.paramID))
    SendFloat(client, fBinding.url, value->GetPositionFromHardware());
}

void EncoderWidget::MessageReceived(OSCDevice* client, ParamID, const OSCQueuedMessage& message) {
  if (fBinding.paramID == 0) return;
  Value* value = CheckedValue(fDevice, fBinding.paramID);
  if (!value) return;
  float next = fIncrement * message.value + value->GetPositionFromHardware();
  if (next > value->GetMaximum()) next = value->GetMaximum();
  if (next < value->GetMinimum()) next = value->GetMinimum();
  value->SetFromControlNoGang(next, client);
  value->CommitEdit();
}

void EncoderWidget::Blank(OSCDevice* client) { SendFloat(client, fBinding.url, 0.0f); }

}  // namespace OSC
