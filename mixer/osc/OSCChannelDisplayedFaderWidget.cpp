#include "mixer/osc/OSCChannelDisplayedFaderWidget.h"

#include "mixer/osc/OSCWidgetSupport.h"

namespace OSC {

namespace {
constexpr uint32_t kBusInputKind = 2;
constexpr uint32_t kInputFader = 4;
constexpr uint32_t kChannelDisplayedFader = 9;
}  // namespace

void ChannelDisplayedFaderWidget::Configure(Device* device, int32_t mix, int32_t input, bool asText,
                                            const UString& url) {
  fBindingTemplates.clear();
  fDevice = device;
  fFaderBinding = OSCBinding();
  fFaderBinding.paramID = BuildParamID(kBusInputKind, uint32_t(mix) & 0xFF, uint32_t(input) & 0xFF, kInputFader);
  fFaderBinding.flags = asText ? OSCBinding::kFloatAsString : OSCBinding::kFloat;
  fFaderBinding.url = url;
  fDisplayedBinding = fFaderBinding;
  fDisplayedBinding.paramID = BuildParamID(kBusInputKind, uint32_t(mix) & 0xFF, uint32_t(input) & 0xFF,
                                           kChannelDisplayedFader);
  fBindingTemplates[fFaderBinding.paramID].push_back(fFaderBinding);
  fBindingTemplates[fDisplayedBinding.paramID].push_back(fDisplayedBinding);
}

void ChannelDisplayedFaderWidget::SendDisplayed(OSCDevice* client, Value* displayed) {
  if (IsText())
    SendText(client, fDisplayedBinding.url, displayed->TextOfValue(displayed->GetValue()));
  else
    SendFloat(client, fDisplayedBinding.url, displayed->GetPositionFromHardware());
}

void ChannelDisplayedFaderWidget::ParameterChanged(OSCDevice* client, ParamID id) {
  if (id == 0 || (id != fFaderBinding.paramID && id != fDisplayedBinding.paramID)) return;
  if (Value* displayed = CheckedValue(fDevice, fDisplayedBinding.paramID)) SendDisplayed(client, displayed);
}

void ChannelDisplayedFaderWidget::MessageReceived(OSCDevice* client, ParamID id, const OSCQueuedMessage& message) {
  Value* received = fDevice ? fDevice->GetValueByID(id) : nullptr;
  if (!received) return;
  received->SetFromControlNoGang(message.value, client);
  received->CommitEdit();
  if (IsText()) SendText(client, fDisplayedBinding.url, received->TextOfValue(received->GetValue()));
}

void ChannelDisplayedFaderWidget::Blank(OSCDevice* client) {
  if (IsText())
    SendText(client, fDisplayedBinding.url, UString(u"--"));
  else
    SendFloat(client, fDisplayedBinding.url, 0.0f);
}

}  // namespace OSC
