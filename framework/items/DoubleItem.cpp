#include "framework/items/DoubleItem.h"

#include "framework/core/NumberTexts.h"
#include "framework/items/XMLWriter.h"

namespace Orvanta {

DoubleItem::DoubleItem(const UString& name, double value) : Item(kDoubleType, name), fValue(value) {}

std::shared_ptr<DoubleItem> DoubleItem::Create(const UString& name, double value) {
  return std::shared_ptr<DoubleItem>(new DoubleItem(name, value));
}

void DoubleItem::WriteValue(XMLWriter& writer) { writer.WriteAttribute(UString(u"value"), DoubleToUString(fValue)); }

std::shared_ptr<DoubleItem> ToDoubleItem(const ItemPtr& item) { return std::dynamic_pointer_cast<DoubleItem>(item); }

}  // namespace Orvanta
