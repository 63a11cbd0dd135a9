// A fader for one input of one mix that shows the mix's displayed fader
// level, as a number or as text.
#pragma once

#include "mixer/osc/OSCWidget.h"

class Device;
class Value;

namespace OSC {

class ChannelDisplayedFaderWidget : public Widget {
 public:
  void Configure(Device* device, int32_t mix, int32_t input, bool asText, const UString& url);
  bool IsText() const { return (fDisplayedBinding.flags & OSCBinding::kFloatAsString) != 0; }
  void ParameterChanged(OSCDevice* client, ParamID id) override;
  void MessageReceived(OSCDevice* client, ParamID id, const OSCQueuedMessage& message) override;
  void Blank(OSCDevice* client) override;

 private:
  void SendDisplayed(OSCDevice* client, Value* displayed);

  Device* fDevice = nullptr;
  OSCBinding fFaderBinding;
  OSCBinding fDisplayedBinding;
};

}  // namespace OSC
