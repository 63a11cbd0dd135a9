#include "mixer/osc/OSCToggleWidget.h"

#include "mixer/osc/OSCWidgetSupport.h"

namespace OSC {

void ToggleWidget::Configure(Device* device, ParamID id, const UString& url) {
  fBindingTemplates.clear();
  fDevice = device;
  fBinding = OSCBinding();
  fBinding.paramID = id;
  fBinding.flags = OSCBinding::kFloat;
  fBinding.url = url;
  if (fIndicatorURL.IsEmpty()) fIndicatorURL = url;
  fBindingTemplates[id].push_back(fBinding);
}

void ToggleWidget::ParameterChanged(OSCDevice* client, ParamID) {
  if (fBinding.paramID == 0) return;
  Value* value = CheckedValue(fDevice, fBinding.paramID);
  if (value && !fIndicatorURL.IsEmpty()) SendFloat(client, fIndicatorURL, value->GetPositionFromHardware());
}

void ToggleWidget::MessageReceived(OSCDevice* client, ParamID, const OSCQueuedMessage& message) {
  // Only a press counts; the release of a momentary button is ignored.
  if (fBinding.paramID == 0 || message.value != 1.0f) return;
  Value* value = CheckedValue(fDevice, fBinding.paramID);
  if (!value) return;
  const float next = value->GetPositionFromHardware() != 1.0f ? 1.0f : 0.0f;
  value->SetFromControlNoGang(next, client);
  value->CommitEdit();
  // The sender does not hear its own change through the server.
  if (!fIndicatorURL.IsEmpty() && fIndicatorURL != fBinding.url)
    SendFloat(client, fIndicatorURL, value->GetPositionFromHardware());
}

void ToggleWidget::Blank(OSCDevice* client) {
  if (!fIndicatorURL.IsEmpty()) SendFloat(client, fIndicatorURL, 0.0f);
}

}  // namespace OSC
