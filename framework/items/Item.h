// Data items: the framework's tree of named, typed values. Every kind derives
// from Item; items live on the heap and are always held by shared pointers.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <vector>

#include "framework/core/UString.h"

namespace Orvanta {

class XMLWriter;

using OSType = uint32_t;

// A four-character code from its text, the first character most significant.
constexpr OSType MakeOSType(const char (&text)[5]) {
  return (static_cast<OSType>(static_cast<unsigned char>(text[0])) << 24) |
         (static_cast<OSType>(static_cast<unsigned char>(text[1])) << 16) |
         (static_cast<OSType>(static_cast<unsigned char>(text[2])) << 8) |
         static_cast<OSType>(static_cast<unsigned char>(text[3]));
}

inline constexpr OSType kContainerType = MakeOSType("XSET");
inline constexpr OSType kSInt32Type = MakeOSType("SINT");
inline constexpr OSType kDoubleType = MakeOSType("DBLE");
inline constexpr OSType kOSTypeType = MakeOSType("OSTY");
inline constexpr OSType kUStringType = MakeOSType("TEXT");
inline constexpr OSType kRawDataType = MakeOSType("DATA");

// One attribute of the XML element an item came from.
struct ItemAttribute {
  UString fName;
  UString fValue;
};
using ItemAttributeList = std::vector<ItemAttribute>;

class Item {
 public:
  Item(const Item&) = delete;
  Item& operator=(const Item&) = delete;

  // The own dirty flag; a container also asks its children.
  virtual bool IsDirty() const { return fDirty; }
  virtual ~Item();
  // Writes the kind's value attributes and content.
  virtual void WriteValue(XMLWriter& writer) = 0;

  OSType GetType() const { return fType; }
  const UString& GetName() const { return fName; }
  const UString& GetComment() const { return fComment; }
  // Free text written before the item's element; never read back.
  void SetComment(const UString& comment) { fComment = comment; }
  bool GetDirtyFlag() const { return fDirty; }
  void SetDirty(bool dirty) { fDirty = dirty; }

  // The first extra attribute called exactly `name`; false (value untouched)
  // when there is none.
  bool GetAttribute(const UString& name, UString& value) const;
  const ItemAttributeList& GetAttributes() const { return fAttributes; }
  void SetAttributes(ItemAttributeList attributes) { fAttributes = std::move(attributes); }

  // Writes the item as one element (its comment first) and leaves it clean.
  void WriteElement(XMLWriter& writer);

  // Writes a whole item document ("resource_list" around the item) to the
  // stream; nothing when the stream is null. Throws the integer -50 when the
  // stream refuses the bytes.
  static void WriteDocument(const std::shared_ptr<Item>& item, std::ostream* stream);

 protected:
  Item(OSType type, const UString& name);

 private:
  // Renaming goes through the parent container, which keeps its index.
  friend class ContainerItem;

  OSType fType;
  UString fName;
  UString fComment;
  ItemAttributeList fAttributes;
  bool fDirty = false;
};

using ItemPtr = std::shared_ptr<Item>;

}  // namespace Orvanta
