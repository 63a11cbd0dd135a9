// The 'DBLE' kind: one double, written as a fixed-point text.
#pragma once

#include "framework/items/Item.h"

namespace Orvanta {

class DoubleItem : public Item {
 public:
  static std::shared_ptr<DoubleItem> Create(const UString& name, double value);
  void WriteValue(XMLWriter& writer) override;

  double GetValue() const { return fValue; }
  // Stores the value only; the owner sets the dirty flag with it.
  void SetValue(double value) { fValue = value; }

 private:
  DoubleItem(const UString& name, double value);
  double fValue;
};

std::shared_ptr<DoubleItem> ToDoubleItem(const ItemPtr& item);

}  // namespace Orvanta
