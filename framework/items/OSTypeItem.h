// The 'OSTY' kind: one four-character code.
#pragma once

#include "framework/items/Item.h"

namespace Orvanta {

class OSTypeItem : public Item {
 public:
  static std::shared_ptr<OSTypeItem> Create(const UString& name, OSType value);
  void WriteValue(XMLWriter& writer) override;

  OSType GetValue() const { return fValue; }
  // Stores the value only; the owner sets the dirty flag with it.
  void SetValue(OSType value) { fValue = value; }

 private:
  OSTypeItem(const UString& name, OSType value);
  OSType fValue;
};

std::shared_ptr<OSTypeItem> ToOSTypeItem(const ItemPtr& item);

}  // namespace Orvanta
