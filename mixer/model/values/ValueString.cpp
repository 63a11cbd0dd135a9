#include "mixer/model/values/ValueString.h"

#include "framework/items/UStringItem.h"

ValueString::ValueString(Device* device, ParamID id, int surfaceKind, int parameterBit, int mix,
                         int channel)
    : Value(device, id, surfaceKind, parameterBit, mix, channel) {
  fKind = kTextKind;
}

Value::ItemPtr ValueString::MakeItem() {
  if (!fStored) return nullptr;
  return Orvanta::UStringItem::Create(fItemKey, fText);
}
