#include "framework/items/ItemFile.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "framework/core/FileSpecification.h"
#include "framework/core/NumberTexts.h"
#include "framework/items/ContainerItem.h"
#include "framework/items/DoubleItem.h"
#include "framework/items/OSTypeItem.h"
#include "framework/items/RawDataItem.h"
#include "framework/items/SInt32Item.h"
#include "framework/items/UStringItem.h"
#include "framework/items/XMLParser.h"
#include "platform/win32/files.h"

namespace Orvanta {

namespace {

constexpr OSType kWindowsPlatform = MakeOSType("Wind");

double TextToDouble(const UString& text) {
  std::string bytes = text.ToBytes(UString::kASCII, 'x');
  return std::strtod(bytes.c_str(), nullptr);
}

// The digit pairs a hexadecimal text supplies, counted as HexTextToBytes
// reads them (low 8 bits of each unit, other characters skipped).
size_t HexPairCount(const UString& text) {
  size_t digits = 0;
  for (char16_t unit : text) {
    char c = static_cast<char>(unit & 0xFF);
    if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')) ++digits;
  }
  return digits / 2;
}

ItemPtr ReadRawData(XMLParser& parser, const ItemAttributeList& attributes, const UString& name) {
  UString sizeText;
  int32_t size = XMLParser::FindAttribute(attributes, UString(u"size"), sizeText) ? UStringToInt(sizeText) : 0;
  UString text = parser.ReadElementText();
  if (size < 0) throw -50;
  // The buffer holds no more than the text supplies, so a stated size that
  // the file cannot back allocates nothing huge and leaves no byte unset.
  size_t pairs = HexPairCount(text);
  int32_t count = static_cast<size_t>(size) < pairs ? size : static_cast<int32_t>(pairs);
  auto buffer = std::make_shared<RawDataBuffer>(count);
  HexTextToBytes(text, buffer->fBytes.get(), static_cast<size_t>(count));
  return RawDataItem::Create(buffer, name);
}

// Builds the item of one named element; empty for an unknown kind.
ItemPtr ReadItem(XMLParser& parser, const ItemAttributeList& attributes, const UString& name, OSType language) {
  UString value;
  bool hasValue = XMLParser::FindAttribute(attributes, UString(u"value"), value);
  switch (UStringToOSType(parser.GetName())) {
    case kSInt32Type:
      return SInt32Item::Create(name, hasValue ? UStringToInt(value) : 0);
    case kDoubleType:
      return DoubleItem::Create(name, hasValue ? TextToDouble(value) : 0.0);
    case kOSTypeType:
      return OSTypeItem::Create(name, UStringToOSType(value));
    case kUStringType:
      return UStringItem::Create(name, hasValue ? value : parser.ReadElementText());
    case kRawDataType:
      return ReadRawData(parser, attributes, name);
    case kContainerType: {
      std::shared_ptr<ContainerItem> container = ContainerItem::Create(name);
      ParseSerialXML(parser, container, language);
      return container;
    }
    default:
#ifndef NDEBUG
      std::printf("ParseSerialXML: unknown type!\n");
#endif
      return ItemPtr();
  }
}

void CollectDirtyItems(const ItemPtr& item, std::vector<ItemPtr>& dirty) {
  if (item->GetDirtyFlag()) dirty.push_back(item);
  if (ContainerItemPtr container = ToContainerItem(item)) {
    for (size_t at = 0; at < container->GetItemCount(); ++at)
      if (ItemPtr child = container->GetItem(at)) CollectDirtyItems(child, dirty);
  }
}

}  // namespace

void ParseSerialXML(XMLParser& parser, const std::shared_ptr<ContainerItem>& container, OSType language) {
  ItemPtr previous;
  while (parser.NextElement()) {
    ItemAttributeList attributes;
    parser.ReadAttributes(attributes);
    UString text;
    OSType elementLanguage = kEnglishUSLanguage;
    if (XMLParser::FindAttribute(attributes, UString(u"lang"), text)) elementLanguage = UStringToOSType(text);
    if (XMLParser::FindAttribute(attributes, UString(u"platform"), text) && UStringToOSType(text) != kWindowsPlatform) {
      parser.SkipElement();
      continue;
    }
    ItemPtr item;
    UString name;
    if (XMLParser::FindAttribute(attributes, UString(u"name"), name)) {
      item = ReadItem(parser, attributes, name, language);
      if (item) item->SetAttributes(std::move(attributes));
    }
    // Elements still open inside this one (the children of a name-less
    // element, elements within a leaf's content) land in the same container.
    ParseSerialXML(parser, container, language);
    if (item) {
      // A localised entry replaces the default entry right before it.
      if (elementLanguage != kEnglishUSLanguage && elementLanguage == language && previous &&
          previous->GetName() == item->GetName() && previous->GetType() == item->GetType())
        container->RemoveItem(previous);
      if (elementLanguage == kEnglishUSLanguage || elementLanguage == language) container->AddItem(item);
      previous = item;
    }
    parser.SkipElement();
  }
  container->SetDirty(false);
}

std::shared_ptr<ContainerItem> ReadItemStream(std::istream* stream) {
  if (!stream) return std::shared_ptr<ContainerItem>();
  XMLParser parser(*stream);
  std::shared_ptr<ContainerItem> items = ContainerItem::Create(UString());
  ParseSerialXML(parser, items, kEnglishUSLanguage);
  return ToContainerItem(items->GetItem(0));
}

std::shared_ptr<ContainerItem> ReadItemFile(const FileSpecification& file) {
  if (file.GetVolume().IsEmpty() || GetFileAttributesW(file.GetPath().CStr()) == INVALID_FILE_ATTRIBUTES)
    return std::shared_ptr<ContainerItem>();
  const std::string hostPath = platform::HostPathUtf8(file.GetNarrowPath());
  platform::RemoveStaleTemporaries(hostPath);  // what saves killed mid-write left
  std::ifstream stream(hostPath, std::ios::in | std::ios::binary);
  return ReadItemStream(&stream);
}

void WriteItemFile(const FileSpecification& file, const ItemPtr& item) {
  if (file.GetVolume().IsEmpty() || !item) return;
  std::vector<ItemPtr> dirty;
  CollectDirtyItems(item, dirty);
  std::ostringstream bytes;
  try {
    Item::WriteDocument(item, &bytes);
    std::string hostPath = platform::HostPathUtf8(file.GetNarrowPath());
    if (hostPath.empty() || !platform::WriteFileAtomically(hostPath, bytes.str())) throw -50;
  } catch (...) {
    for (const ItemPtr& changed : dirty) changed->SetDirty(true);
    throw;
  }
}

}  // namespace Orvanta
