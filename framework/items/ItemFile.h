// Item files: an item tree as an XML document, written byte for byte as the
// framework's programs have always stored it and read back into the same
// tree.
#pragma once

#include <iosfwd>
#include <memory>

#include "framework/items/Item.h"

namespace Orvanta {

class ContainerItem;
class FileSpecification;
class XMLParser;

// The language of entries without a "lang" attribute.
inline constexpr OSType kEnglishUSLanguage = MakeOSType("enus");

// Reads the elements inside the parser's current element into `container`.
// Elements without a name are transparent; elements for another platform
// or another language are left out. Throws the integer -50 on any XML error
// and on a 'DATA' element with a negative size.
void ParseSerialXML(XMLParser& parser, const std::shared_ptr<ContainerItem>& container, OSType language);

// The first 'XSET' of an item document; empty for a null stream or a
// document without one.
std::shared_ptr<ContainerItem> ReadItemStream(std::istream* stream);

// The tree stored in a file; empty when the file does not exist. Throws the
// integer -50 when the file is no readable item file.
std::shared_ptr<ContainerItem> ReadItemFile(const FileSpecification& file);

// Stores the tree as the file (nothing without a volume or an item). The
// bytes go to a temporary name that then replaces the file, so the old file
// stays whole when writing fails; the failure throws the integer -50 and
// leaves the items' dirty flags as they were.
void WriteItemFile(const FileSpecification& file, const ItemPtr& item);

}  // namespace Orvanta
