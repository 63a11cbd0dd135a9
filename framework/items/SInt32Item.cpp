#include "framework/items/SInt32Item.h"

#include "framework/core/NumberTexts.h"
#include "framework/items/XMLWriter.h"

namespace Orvanta {

SInt32Item::SInt32Item(const UString& name, int32_t value) : Item(kSInt32Type, name), fValue(value) {}

std::shared_ptr<SInt32Item> SInt32Item::Create(const UString& name, int32_t value) {
  return std::shared_ptr<SInt32Item>(new SInt32Item(name, value));
}

void SInt32Item::WriteValue(XMLWriter& writer) { writer.WriteAttribute(UString(u"value"), IntToUString(fValue)); }

std::shared_ptr<SInt32Item> ToSInt32Item(const ItemPtr& item) { return std::dynamic_pointer_cast<SInt32Item>(item); }

}  // namespace Orvanta
