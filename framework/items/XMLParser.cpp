#include "framework/items/XMLParser.h"

#include <libxml/parser.h>
#include <libxml/xmlreader.h>

#include <istream>
#include <new>

namespace Orvanta {

namespace {

int ReadFromStream(void* context, char* buffer, int length) {
  auto* stream = static_cast<std::istream*>(context);
  if (stream->bad()) return -1;
  stream->read(buffer, length);
  if (stream->bad()) return -1;
  return static_cast<int>(stream->gcount());
}

int CloseStream(void*) { return 0; }

void RecordMessage(void* context, const char*, xmlParserSeverities, xmlTextReaderLocatorPtr locator) {
  static_cast<XMLParser*>(context)->RecordError(locator ? xmlTextReaderLocatorLineNumber(locator) : 0);
}

// The parser reading on this thread, innermost first.
thread_local XMLParser* tReading = nullptr;

// Item files are self-contained: an external entity or DTD is refused, and
// the read fails rather than going on without its text.
xmlParserInputPtr RefuseExternalEntity(const char*, const char*, xmlParserCtxtPtr) {
  if (tReading) tReading->RecordError(0);
  return nullptr;
}

UString FromUtf8(const xmlChar* bytes) {
  return bytes ? UString(reinterpret_cast<const char*>(bytes), UString::kUTF8) : UString();
}

}  // namespace

XMLParser::XMLParser(std::istream& stream) : fStream(&stream) {
  fPreviousLoader = reinterpret_cast<void*>(xmlGetExternalEntityLoader());
  xmlSetExternalEntityLoader(RefuseExternalEntity);
  fReader = xmlReaderForIO(ReadFromStream, CloseStream, fStream, nullptr, nullptr, XML_PARSE_NOENT | XML_PARSE_NONET);
  if (!fReader) {
    xmlSetExternalEntityLoader(reinterpret_cast<xmlExternalEntityLoader>(fPreviousLoader));
    throw std::bad_alloc();
  }
  xmlTextReaderSetErrorHandler(fReader, RecordMessage, this);
  fOuter = tReading;
  tReading = this;
}

XMLParser::~XMLParser() {
  tReading = fOuter;
  xmlFreeTextReader(fReader);
  xmlSetExternalEntityLoader(reinterpret_cast<xmlExternalEntityLoader>(fPreviousLoader));
}

void XMLParser::RecordError(int line) {
  fError = true;
  fErrorLine = line;
}

bool XMLParser::ReadNode(int& type, bool withInstructions) {
  for (;;) {
    if (fError) throw -50;
    if (fPending) {
      fPending = false;
    } else {
      int result = xmlTextReaderRead(fReader);
      if (result < 0) fError = true;
      if (fError) throw -50;
      if (result == 0) return false;
    }
    type = xmlTextReaderNodeType(fReader);
    if (type == kProcessingInstructionNode && !withInstructions) continue;
    return true;
  }
}

bool XMLParser::NextElement() {
  if (fEmpty || fPosition == kAtEnd) {
    fPosition = kAtEnd;
    return false;
  }
  int type;
  while (ReadNode(type)) {
    switch (type) {
      case kElementNode:
        fPosition = kAtStart;
        fEmpty = xmlTextReaderIsEmptyElement(fReader) == 1;
        ++fDepth;
        return true;
      case kTextNode:
      case kCDataNode:
        fPosition = kInside;
        fPending = true;
        return false;
      case kEndElementNode:
        fPosition = kAtEnd;
        return false;
      default:
        break;
    }
  }
  return false;
}

void XMLParser::SkipElement() {
  if (!fEmpty && fPosition != kAtEnd) {
    int level = 1;
    int type;
    for (;;) {
      if (!ReadNode(type)) return;
      if (type == kElementNode) {
        if (xmlTextReaderIsEmptyElement(fReader) != 1) ++level;
      } else if (type == kEndElementNode) {
        if (level == 1) break;
        --level;
      }
    }
  }
  --fDepth;
  fEmpty = false;
  fPosition = fDepth <= 0 ? kBeforeElement : kInside;
}

UString XMLParser::GetName() const { return FromUtf8(xmlTextReaderConstLocalName(fReader)); }

void XMLParser::ReadAttributes(ItemAttributeList& list) {
  list.clear();
  if (xmlTextReaderMoveToFirstAttribute(fReader) != 1) return;
  do {
    list.push_back({FromUtf8(xmlTextReaderConstName(fReader)), FromUtf8(xmlTextReaderConstValue(fReader))});
  } while (xmlTextReaderMoveToNextAttribute(fReader) == 1);
  xmlTextReaderMoveToElement(fReader);
}

bool XMLParser::FindAttribute(const ItemAttributeList& list, const UString& name, UString& value) {
  for (const ItemAttribute& attribute : list) {
    if (attribute.fName == name) {
      value = attribute.fValue;
      return true;
    }
  }
  return false;
}

UString XMLParser::ReadElementText() {
  UString text;
  if (fEmpty || fPosition == kAtEnd) {
    fPosition = kAtEnd;
    return text;
  }
  int type;
  while (ReadNode(type, true)) {
    if (type == kTextNode || type == kCDataNode) {
      fPosition = kInside;
      text += FromUtf8(xmlTextReaderConstValue(fReader));
    } else if (type == kElementNode) {
      fPosition = kInside;
      fPending = true;
      break;
    } else if (type == kEndElementNode) {
      fPosition = kAtEnd;
      if (text == UString("XML_SPACE_ENCODE", UString::kASCII)) text = UString(u" ");
      break;
    } else if (!text.IsEmpty()) {
      break;
    }
  }
  return text;
}

}  // namespace Orvanta
