#include "mixer/Source/Device/ModelServices.h"

#include <algorithm>

#include "mixer/Source/Device/ChannelStripMap.h"
#include "mixer/Source/Device/CoreDevice.h"
#include "mixer/Source/Device/CoreDeviceHelpers.h"

namespace coredevice_standin {

UString Value::GetText() {
  if (fReadOnDemand && fHardwareLink) fHardwareLink->GetParamText(fParamID, fText);
  return fText;
}

void Value::AddListener(UIControl* control) {
  if (std::find(fListeners.begin(), fListeners.end(), control) == fListeners.end())
    fListeners.push_back(control);
}

Value* Device::AddValue(ParamID id) {
  std::unique_ptr<Value>& slot = fValues[id];
  if (!slot) slot = std::make_unique<Value>(this, id);
  return slot.get();
}

Value* Device::GetValueCheckedByID(ParamID id) const {
  const auto it = fValues.find(id);
  return it == fValues.end() ? nullptr : it->second.get();
}

Value* Device::GetInputValue(uint32_t channel, uint32_t section, uint32_t parameter) const {
  if (channel >= fInputCount || channel > 0xFF || section > 0xFF || parameter > 0xFF)
    return nullptr;
  return GetValueCheckedByID(MakeParamID(kInputProperty, uint8_t(channel), uint8_t(section),
                                         uint8_t(parameter)));
}

Value* Device::GetOutputValue(uint32_t channel, uint32_t section, uint32_t parameter) const {
  if (channel >= fOutputCount || channel > 0xFF || section > 0xFF || parameter > 0xFF)
    return nullptr;
  return GetValueCheckedByID(MakeParamID(kOutputProperty, uint8_t(channel), uint8_t(section),
                                         uint8_t(parameter)));
}

Value* Device::GetDeviceValue(uint32_t parameter) const {
  if (parameter > 0xFF) return nullptr;
  return GetValueCheckedByID(MakeParamID(kDeviceProperty, 0, 0, uint8_t(parameter)));
}

Value* Device::StripValue(bool output, uint32_t position, uint32_t section, uint32_t parameter,
                          uint32_t side) const {
  if (!fCoreDevice || side > 1) return nullptr;
  ChannelStripMap& map = output ? fCoreDevice->OutputStripMap() : fCoreDevice->InputStripMap();
  if (position >= map.VisibleStripCount()) return nullptr;
  const uint32_t channel = side == 0 ? map.FirstChannelOfStrip(position)
                                     : map.PartnerChannel(map.VisibleStripAt(position));
  if (channel == ChannelStripMap::kNone) return nullptr;
  return output ? GetOutputValue(channel, section, parameter)
                : GetInputValue(channel, section, parameter);
}

Value* Device::GetInputStripValue(uint32_t position, uint32_t section, uint32_t parameter,
                                  uint32_t side) const {
  return StripValue(false, position, section, parameter, side);
}

Value* Device::GetOutputStripValue(uint32_t position, uint32_t section, uint32_t parameter,
                                   uint32_t side) const {
  return StripValue(true, position, section, parameter, side);
}

bool Device::HasCapability(int code) const {
  return std::find(fCapabilities.begin(), fCapabilities.end(), code) != fCapabilities.end();
}

void Device::GetScopeSourceValues(Value** first, Value** second) const {
  if (fScopeSources[0]) *first = fScopeSources[0];
  if (fScopeSources[1]) *second = fScopeSources[1];
}

void Device::ForAllValues(int operation) {
  if (operation != 2) return;
  for (auto& [id, value] : fValues) value->SetHardwareLink(fCoreDevice);
}

}  // namespace coredevice_standin
