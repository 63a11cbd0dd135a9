// XMLWriter: the item files' writer over libxml2's text writer. It adds the
// line breaks, the tab indentation and the rule for one-blank texts, and it
// writes only what an XML reader takes back.
#pragma once

#include <iosfwd>

class UString;
struct _xmlTextWriter;

namespace Orvanta {

class XMLWriter {
 public:
  // The stand-in stored for a text that is exactly one blank, which an XML
  // reader would report as white space.
  static constexpr const char* kSpaceEncoding = "XML_SPACE_ENCODE";

  // Writes the XML declaration and one new line. Throws std::bad_alloc when
  // libxml2 cannot set up its writer, the integer -50 when it fails.
  explicit XMLWriter(std::ostream& stream);
  // A document on a byte stream that keeps its line breaks as the stream
  // stores them (a text-mode stream makes them CR LF): the declaration,
  // one line break, and a document type only when its name is not empty.
  // Once the stream has failed, the writer's sink takes no more bytes.
  XMLWriter(std::ostream& stream, const UString& docTypeName, const UString& publicID, const UString& systemID);
  ~XMLWriter();
  XMLWriter(const XMLWriter&) = delete;
  XMLWriter& operator=(const XMLWriter&) = delete;

  // Closes an open start tag; a line break and one tab per open element.
  void NewLine();
  // A new line, then "<" and the name; the start tag stays open.
  void StartElement(const UString& name);
  // An attribute of the open start tag. A name that is not an XML name is
  // left out, since no reader would take the file back.
  void WriteAttribute(const UString& name, const UString& value);
  // Escaped element text.
  void WriteText(const UString& text);
  // A whole element with its text on one line: a new line, the start tag,
  // the text as WriteText writes it, the end tag.
  void WriteElement(const UString& name, const UString& text);
  // One more or one less level of indentation for what follows; nothing is
  // written.
  void Indent() { ++fDepth; }
  void Outdent() { --fDepth; }
  // "<!--", the text, "-->"; the text is made a legal comment (no "--",
  // no final "-").
  void WriteComment(const UString& text);
  // Ends the current element: "/>" while its start tag is open, else a new
  // line when one was begun and the end tag.
  void EndElement();
  // Hands every byte to the stream; throws the integer -50 when the stream
  // has refused any.
  void Flush();

  int GetDepth() const { return fDepth; }

 private:
  void Check(int result);
  void Begin(bool crlf);

  _xmlTextWriter* fWriter = nullptr;
  std::ostream* fStream;
  int fDepth = 0;
  bool fNewLine = false;
};

}  // namespace Orvanta
