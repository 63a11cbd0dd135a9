// The 'SINT' kind: one signed 32-bit integer.
#pragma once

#include "framework/items/Item.h"

namespace Orvanta {

class SInt32Item : public Item {
 public:
  static std::shared_ptr<SInt32Item> Create(const UString& name, int32_t value);
  void WriteValue(XMLWriter& writer) override;

  int32_t GetValue() const { return fValue; }
  // Stores the value only; the owner sets the dirty flag with it.
  void SetValue(int32_t value) { fValue = value; }

 private:
  SInt32Item(const UString& name, int32_t value);
  int32_t fValue;
};

std::shared_ptr<SInt32Item> ToSInt32Item(const ItemPtr& item);

}  // namespace Orvanta
