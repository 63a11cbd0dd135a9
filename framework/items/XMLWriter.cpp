#include "framework/items/XMLWriter.h"

#include <libxml/tree.h>
#include <libxml/xmlwriter.h>

#include <new>
#include <ostream>
#include <string>

#include "framework/core/UString.h"

namespace Orvanta {

namespace {

// The byte sink of the libxml2 writer. Item files store every line break as
// carriage return and line feed, whatever the stream does by itself.
int WriteToStream(void* context, const char* buffer, int length) {
  auto* stream = static_cast<std::ostream*>(context);
  if (!stream->good()) return -1;
  const char* start = buffer;
  const char* end = buffer + length;
  for (const char* at = buffer; at != end; ++at) {
    if (*at == '\n') {
      stream->write(start, at - start);
      stream->write("\r\n", 2);
      start = at + 1;
    }
  }
  stream->write(start, end - start);
  return stream->good() ? length : -1;
}

// The sink of a document whose stream stores the line breaks itself. A
// failed stream takes nothing more, so the library stops handing bytes.
int WriteToStreamAsIs(void* context, const char* buffer, int length) {
  auto* stream = static_cast<std::ostream*>(context);
  if (!stream->good()) return 0;
  stream->write(buffer, length);
  return stream->good() ? length : 0;
}

int CloseStream(void*) { return 0; }

// XML 1.0 allows no control characters but tab, line feed and carriage
// return, and neither U+FFFE nor U+FFFF; such units are left out so that the
// file reads back. Unpaired surrogates become U+FFFD on the way to UTF-8.
std::string LegalUtf8(const UString& text) {
  UString legal;
  legal.Units().reserve(text.Length());
  for (char16_t unit : text) {
    if ((unit < 0x20 && unit != 0x09 && unit != 0x0A && unit != 0x0D) || unit == 0xFFFE || unit == 0xFFFF)
      continue;
    legal += unit;
  }
  return legal.ToUTF8();
}

constexpr const char* kDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";

const xmlChar* Xml(const std::string& bytes) { return reinterpret_cast<const xmlChar*>(bytes.c_str()); }

}  // namespace

XMLWriter::XMLWriter(std::ostream& stream) : fStream(&stream) {
  Begin(true);
}

XMLWriter::XMLWriter(std::ostream& stream, const UString& docTypeName, const UString& publicID,
                     const UString& systemID)
    : fStream(&stream) {
  Begin(false);
  if (docTypeName.IsEmpty()) return;
  try {
    std::string publicBytes = LegalUtf8(publicID);
    std::string systemBytes = LegalUtf8(systemID);
    Check(xmlTextWriterWriteDTD(fWriter, Xml(LegalUtf8(docTypeName)), publicID.IsEmpty() ? nullptr : Xml(publicBytes),
                                systemID.IsEmpty() ? nullptr : Xml(systemBytes), nullptr));
  } catch (...) {
    xmlFreeTextWriter(fWriter);
    throw;
  }
}

void XMLWriter::Begin(bool crlf) {
  xmlOutputBufferPtr output =
      xmlOutputBufferCreateIO(crlf ? WriteToStream : WriteToStreamAsIs, CloseStream, fStream, nullptr);
  if (!output) throw std::bad_alloc();
  fWriter = xmlNewTextWriter(output);
  if (!fWriter) {
    xmlOutputBufferClose(output);
    throw std::bad_alloc();
  }
  xmlTextWriterSetIndent(fWriter, 0);
  try {
    // The declaration goes out as it stands: a document started through the
    // library would carry an encoding, and with one the library writes
    // characters from U+0080 in attribute values as bytes rather than as
    // character references.
    Check(xmlTextWriterWriteRaw(fWriter, Xml(std::string(kDeclaration))));
    NewLine();
  } catch (...) {
    xmlFreeTextWriter(fWriter);
    throw;
  }
}

XMLWriter::~XMLWriter() {
  xmlTextWriterFlush(fWriter);
  xmlFreeTextWriter(fWriter);
}

void XMLWriter::Check(int result) {
  if (result < 0) throw -50;
}

void XMLWriter::NewLine() {
  std::string line = "\n";
  line.append(fDepth > 0 ? static_cast<size_t>(fDepth) : 0, '\t');
  Check(xmlTextWriterWriteRaw(fWriter, Xml(line)));
  fNewLine = true;
}

void XMLWriter::StartElement(const UString& name) {
  NewLine();
  Check(xmlTextWriterStartElement(fWriter, Xml(LegalUtf8(name))));
  ++fDepth;
  fNewLine = false;
}

void XMLWriter::WriteAttribute(const UString& name, const UString& value) {
  std::string utf8Name = LegalUtf8(name);
  if (xmlValidateName(Xml(utf8Name), 0) != 0) return;
  Check(xmlTextWriterWriteAttribute(fWriter, Xml(utf8Name), Xml(LegalUtf8(value))));
}

void XMLWriter::WriteText(const UString& text) {
  std::string bytes = text == UString(u" ") ? std::string(kSpaceEncoding) : LegalUtf8(text);
  Check(xmlTextWriterWriteString(fWriter, Xml(bytes)));
}

void XMLWriter::WriteComment(const UString& text) {
  std::string bytes = LegalUtf8(text);
  // A comment holds no "--" and does not end in "-", or readers refuse it.
  for (size_t at = bytes.find("--"); at != std::string::npos; at = bytes.find("--", at)) bytes.erase(at, 1);
  if (!bytes.empty() && bytes.back() == '-') bytes += ' ';
  Check(xmlTextWriterWriteComment(fWriter, Xml(bytes)));
}

void XMLWriter::WriteElement(const UString& name, const UString& text) {
  StartElement(name);
  WriteText(text);
  --fDepth;
  Check(xmlTextWriterFullEndElement(fWriter));
  fNewLine = true;
}

void XMLWriter::EndElement() {
  --fDepth;
  if (fNewLine) NewLine();
  Check(xmlTextWriterEndElement(fWriter));
  fNewLine = true;
}

void XMLWriter::Flush() {
  Check(xmlTextWriterFlush(fWriter));
  fStream->flush();
  if (!fStream->good()) throw -50;
}

}  // namespace Orvanta
