// XMLParser: the item files' reader over libxml2's text reader. It walks
// elements one level at a time and turns every message of the XML library
// into the framework's generic error.
#pragma once

#include <iosfwd>

#include "framework/items/Item.h"

struct _xmlTextReader;

namespace Orvanta {

class XMLParser {
 public:
  // Node types of the XML library that the walk tells apart.
  static constexpr int kElementNode = 1;
  static constexpr int kTextNode = 3;
  static constexpr int kCDataNode = 4;
  static constexpr int kProcessingInstructionNode = 7;
  static constexpr int kEndElementNode = 15;

  // Where the walk stands in the current element.
  static constexpr int kBeforeElement = 0;
  static constexpr int kAtStart = 1;
  static constexpr int kInside = 2;
  static constexpr int kAtEnd = 3;

  // Reads the stream through; loads no external entity, DTD or network
  // resource. Throws std::bad_alloc when the reader cannot be made.
  explicit XMLParser(std::istream& stream);
  ~XMLParser();
  XMLParser(const XMLParser&) = delete;
  XMLParser& operator=(const XMLParser&) = delete;

  // The next node (or the one already taken), passing processing
  // instructions over unless asked for them; false at the end of the
  // document. Throws the integer -50 once the XML library has reported
  // anything.
  bool ReadNode(int& type, bool withInstructions = false);
  // Moves to the start of the next element inside the current one.
  bool NextElement();
  // Moves past the end of the current element.
  void SkipElement();
  // The current element's local name.
  UString GetName() const;
  // All attributes of the current element, in document order.
  void ReadAttributes(ItemAttributeList& list);
  static bool FindAttribute(const ItemAttributeList& list, const UString& name, UString& value);
  // The text content of the current element, up to its first child element.
  UString ReadElementText();

  int GetPosition() const { return fPosition; }
  int GetDepth() const { return fDepth; }
  // The line of the XML library's last message, 0 when there was none.
  int GetErrorLine() const { return fErrorLine; }

  // Called by the XML library for each message.
  void RecordError(int line);

 private:
  _xmlTextReader* fReader = nullptr;
  std::istream* fStream;
  int fPosition = kBeforeElement;
  int fDepth = 0;
  bool fEmpty = false;
  bool fPending = false;
  bool fError = false;
  int fErrorLine = 0;
  void* fPreviousLoader = nullptr;
  XMLParser* fOuter = nullptr;
};

}  // namespace Orvanta
