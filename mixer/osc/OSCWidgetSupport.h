// Small helpers shared by the widgets: sending one value to the client and
// reading a parameter's position.
#pragma once

#include "mixer/model/device/Device.h"
#include "mixer/model/values/Value.h"
#include "mixer/osc/OSCDevice.h"

namespace OSC {

inline void SendFloat(OSCDevice* client, const UString& url, float value) {
  if (client) client->SendMessage(OSCQueuedMessage(url, value, client->GetEndpoint()));
}
inline void SendText(OSCDevice* client, const UString& url, const UString& text) {
  if (client) client->SendMessage(OSCQueuedMessage(url, text, client->GetEndpoint()));
}
inline Value* CheckedValue(Device* device, ParamID id) {
  return device ? device->GetValueByIDChecked(id) : nullptr;
}

}  // namespace OSC
