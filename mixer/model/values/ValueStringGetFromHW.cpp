#include "mixer/model/values/ValueStringGetFromHW.h"

#include "framework/items/UStringItem.h"
#include "mixer/Source/Device/CoreDevice.h"

ValueStringGetFromHW::ValueStringGetFromHW(Device* device, ParamID id, int surfaceKind,
                                           int parameterBit, int mix, int channel)
    : Value(device, id, surfaceKind, parameterBit, mix, channel) {
  fKind = kTextKind;
  fReadOnDemand = true;
}

Value::ItemPtr ValueStringGetFromHW::MakeItem() {
  if (!fStored || !fCoreDevice) return nullptr;
  fCoreDevice->GetParamText(fParamID, fText);
  return Orvanta::UStringItem::Create(fItemKey, fText);
}
