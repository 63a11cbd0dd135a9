#include "framework/items/Item.h"

#include <ostream>

#include "framework/core/NumberTexts.h"
#include "framework/items/XMLWriter.h"

namespace Orvanta {

Item::Item(OSType type, const UString& name) : fType(type), fName(name) {}

Item::~Item() = default;

bool Item::GetAttribute(const UString& name, UString& value) const {
  for (const ItemAttribute& attribute : fAttributes) {
    if (attribute.fName == name) {
      value = attribute.fValue;
      return true;
    }
  }
  return false;
}

void Item::WriteElement(XMLWriter& writer) {
  if (!fComment.IsEmpty()) {
    UString comment = fComment;
    for (int at = comment.Find(UString(u"--")); at >= 0; at = comment.Find(UString(u"--")))
      comment.erase(static_cast<size_t>(at), 1);
    writer.NewLine();
    writer.WriteComment(comment);
  }
  writer.StartElement(OSTypeToUString(fType));
  writer.WriteAttribute(UString(u"name"), fName);
  // The kind writes "value" and "size" itself. An attribute name given twice
  // is written once (its first value), since a repeated attribute makes the
  // file unreadable.
  std::vector<const UString*> written;
  for (const ItemAttribute& attribute : fAttributes) {
    if (attribute.fName == UString(u"name") || attribute.fName == UString(u"value") ||
        attribute.fName == UString(u"size"))
      continue;
    bool repeated = false;
    for (const UString* name : written) repeated = repeated || *name == attribute.fName;
    if (repeated) continue;
    written.push_back(&attribute.fName);
    writer.WriteAttribute(attribute.fName, attribute.fValue);
  }
  WriteValue(writer);
  fDirty = false;
  writer.EndElement();
}

void Item::WriteDocument(const std::shared_ptr<Item>& item, std::ostream* stream) {
  if (!stream) return;
  XMLWriter writer(*stream);
  writer.StartElement(UString(u"resource_list"));
  if (item) item->WriteElement(writer);
  writer.EndElement();
  writer.Flush();
}

}  // namespace Orvanta
