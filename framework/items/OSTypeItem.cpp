#include "framework/items/OSTypeItem.h"

#include "framework/core/NumberTexts.h"
#include "framework/items/XMLWriter.h"

namespace Orvanta {

OSTypeItem::OSTypeItem(const UString& name, OSType value) : Item(kOSTypeType, name), fValue(value) {}

std::shared_ptr<OSTypeItem> OSTypeItem::Create(const UString& name, OSType value) {
  return std::shared_ptr<OSTypeItem>(new OSTypeItem(name, value));
}

void OSTypeItem::WriteValue(XMLWriter& writer) { writer.WriteAttribute(UString(u"value"), OSTypeToUString(fValue)); }

std::shared_ptr<OSTypeItem> ToOSTypeItem(const ItemPtr& item) { return std::dynamic_pointer_cast<OSTypeItem>(item); }

}  // namespace Orvanta
