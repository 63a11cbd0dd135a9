// The XML writer's documents on streams that keep their own line breaks:
// declaration, document type, indentation by depth, one-line elements,
// and failures.
#include <gtest/gtest.h>

#include <sstream>

#include "framework/core/UString.h"
#include "framework/items/XMLWriter.h"

namespace {

using Orvanta::XMLWriter;

std::string Write(void (*body)(XMLWriter&), const UString& docType = UString(), const UString& publicID = UString(),
                  const UString& systemID = UString()) {
  std::ostringstream out;
  {
    XMLWriter writer(out, docType, publicID, systemID);
    body(writer);
  }
  return out.str();
}

TEST(XMLWriterDocument, DeclarationLineBreakAndADocumentTypeOnlyWhenNamed) {
  EXPECT_EQ(Write([](XMLWriter& w) {
              w.StartElement(UString(u"a"));
              w.EndElement();
            }),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n\n<a/>");
  std::string typed = Write(
      [](XMLWriter& w) {
        w.StartElement(UString(u"plist"));
        w.EndElement();
      },
      UString(u"plist"), UString(u"-//Zarn//DTD PLIST 1.0//EN"), UString(u"http://zarn.example/plist.dtd"));
  EXPECT_EQ(typed,
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n"
            "<!DOCTYPE plist PUBLIC \"-//Zarn//DTD PLIST 1.0//EN\" \"http://zarn.example/plist.dtd\">\n<plist/>");
}

TEST(XMLWriterDocument, TabsByDepthEndTagsOnTheirOwnLineOnlyAfterChildren) {
  std::string text = Write([](XMLWriter& w) {
    w.StartElement(UString(u"Main"));
    w.WriteAttribute(UString(u"xmlns"), UString(u"urn:x"));
    w.Indent();
    w.WriteElement(UString(u"Name"), UString(u"a < b"));
    w.StartElement(UString(u"Empty"));
    w.EndElement();
    w.WriteElement(UString(u"Blank"), UString(u" "));
    w.WriteElement(UString(u"None"), UString());
    w.Outdent();
    w.EndElement();
  });
  EXPECT_EQ(text,
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n\n"
            "<Main xmlns=\"urn:x\">\n"
            "\t\t<Name>a &lt; b</Name>\n"
            "\t\t<Empty/>\n"
            "\t\t<Blank>XML_SPACE_ENCODE</Blank>\n"
            "\t\t<None></None>\n"
            "</Main>");
}

TEST(XMLWriterDocument, LibraryFailuresAreThrownAsMinusFifty) {
  std::ostringstream out;
  // A public identifier needs a system identifier.
  EXPECT_THROW(
      {
        try {
          XMLWriter writer(out, UString(u"x"), UString(u"-//x"), UString());
        } catch (int error) {
          EXPECT_EQ(error, -50);
          throw;
        }
      },
      int);
  std::ostringstream other;
  XMLWriter writer(other, UString(), UString(), UString());
  writer.StartElement(UString(u"a"));
  writer.EndElement();
  EXPECT_THROW(writer.EndElement(), int);
}

TEST(XMLWriterDocument, AFailedStreamTakesNothingMoreAndTheFlushSaysSo) {
  std::ostringstream out;
  XMLWriter writer(out, UString(), UString(), UString());
  writer.Flush();
  std::string before = out.str();
  out.setstate(std::ios::failbit);
  writer.StartElement(UString(u"a"));
  writer.WriteText(UString(u"text"));
  writer.EndElement();
  EXPECT_THROW(writer.Flush(), int);
  EXPECT_EQ(out.str(), before);
}

}  // namespace
