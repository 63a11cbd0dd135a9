// Reading item files: transparent elements, the platform and language
// filters, the text and number rules, raw data and the failures.
#include "framework/core/NumberTexts.h"
#include "framework/items/XMLParser.h"
#include "framework/items/tests/ItemTestSupport.h"

namespace Orvanta {
namespace {

using testing::ReadFromBytes;
using testing::ThrownCode;

// A document around the given elements, as a file would hold it.
std::string Document(const std::string& elements) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<resource_list>\n<XSET name=\"root\">" + elements +
         "</XSET>\n</resource_list>";
}

ContainerItemPtr ReadElements(const std::string& elements) {
  ContainerItemPtr root = ReadFromBytes(Document(elements));
  EXPECT_TRUE(root) << elements;
  return root ? root : ContainerItem::Create(u"missing");
}

// Kind and name of every child, for comparing with a line of text.
std::string Children(const ContainerItemPtr& container) {
  std::string list;
  for (size_t at = 0; at < container->GetItemCount(); ++at) {
    ItemPtr child = container->GetItem(at);
    if (!list.empty()) list += ' ';
    list += OSTypeToUString(child->GetType()).ToUTF8() + ":" + child->GetName().ToUTF8();
  }
  return list;
}

TEST(ItemFileReadTest, KindComesFromTheFirstFourCharactersOfTheElementName) {
  ContainerItemPtr root = ReadElements(
      "<SINTX name=\"a\" value=\"4\"/><XSETS name=\"s\"><SINT name=\"in\" value=\"1\"/></XSETS>"
      "<ABCD name=\"unknown\"/><SIN name=\"short\"/>");
  EXPECT_EQ(Children(root), "SINT:a XSET:s");
  EXPECT_EQ(root->FindSInt32(u"a")->GetValue(), 4);
  EXPECT_TRUE(root->FindContainer(u"s")->FindSInt32(u"in"));
}

TEST(ItemFileReadTest, ElementsWithoutANameAreTransparent) {
  ContainerItemPtr root = ReadElements(
      "<group><SINT name=\"one\" value=\"1\"/><SINT name=\"two\" value=\"2\"/></group>"
      "<TEXT name=\"t\">A<SINT name=\"inner\" value=\"3\"/></TEXT>");
  // The element inside the text's content lands before the text itself.
  EXPECT_EQ(Children(root), "SINT:one SINT:two SINT:inner TEXT:t");
  EXPECT_EQ(root->GetUStringValue(u"t"), UString(u"A"));
}

TEST(ItemFileReadTest, PlatformFilterKeepsOnlyWindowsEntries) {
  ContainerItemPtr root = ReadElements(
      "<SINT name=\"w\" platform=\"Windows\" value=\"1\"/>"
      "<XSET name=\"m\" platform=\"Mac\"><SINT name=\"hidden\" value=\"2\"/></XSET>"
      "<SINT name=\"short\" platform=\"Win\" value=\"3\"/>"
      "<SINT name=\"after\" value=\"4\"/>");
  EXPECT_EQ(Children(root), "SINT:w SINT:after");
}

TEST(ItemFileReadTest, LanguageFilterKeepsDefaultsOrReplacesThemByTheRequestedLanguage) {
  const std::string elements =
      "<TEXT name=\"Hello\">Hello</TEXT><TEXT name=\"Hello\" lang=\"dede\">Hallo</TEXT>"
      "<TEXT name=\"Bye\" lang=\"enus\">Bye</TEXT><TEXT name=\"Only\" lang=\"frfr\">Seul</TEXT>";
  ContainerItemPtr english = ReadElements(elements);
  EXPECT_EQ(Children(english), "TEXT:Hello TEXT:Bye");
  EXPECT_EQ(english->GetUStringValue(u"Hello"), UString(u"Hello"));

  std::istringstream in(Document(elements));
  XMLParser parser(in);
  ContainerItemPtr top = ContainerItem::Create(u"");
  ParseSerialXML(parser, top, MakeOSType("dede"));
  ContainerItemPtr german = ToContainerItem(top->GetItem(0));
  ASSERT_TRUE(german);
  EXPECT_EQ(Children(german), "TEXT:Hello TEXT:Bye");
  EXPECT_EQ(german->GetUStringValue(u"Hello"), UString(u"Hallo"));
}

TEST(ItemFileReadTest, TextRules) {
  struct Case {
    const char* element;
    const char16_t* text;
  } cases[] = {
      {"<TEXT name=\"t\"> </TEXT>", u""},
      {"<TEXT name=\"t\">  </TEXT>", u""},
      {"<TEXT name=\"t\">XML_SPACE_ENCODE</TEXT>", u" "},
      {"<TEXT name=\"t\" value=\"attribute\">content</TEXT>", u"attribute"},
      {"<TEXT name=\"t\"/>", u""},
      {"<TEXT name=\"t\">a&amp;b &#233;<![CDATA[<c>]]></TEXT>", u"a&b \u00E9<c>"},
      {"<TEXT name=\"t\">one\r\ntwo</TEXT>", u"one\ntwo"},
      {"<TEXT name=\"t\">a<!--note-->b</TEXT>", u"a"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.element);
    EXPECT_EQ(ReadElements(c.element)->GetUStringValue(u"t"), UString(c.text));
  }
}

TEST(ItemFileReadTest, NumberRules) {
  ContainerItemPtr root = ReadElements(
      "<DBLE name=\"e\" value=\"1.5e3\"/><DBLE name=\"abc\" value=\"abc\"/><DBLE name=\"none\"/>"
      "<SINT name=\"ws\" value=\" 42abc\"/><SINT name=\"neg\" value=\"-7\"/><SINT name=\"nothing\"/>"
      "<OSTY name=\"o\" value=\"DBLE\"/><OSTY name=\"short\" value=\"ab\"/><DBLE name=\"accent\" value=\"2&#233;5\"/>");
  EXPECT_EQ(root->FindDouble(u"e")->GetValue(), 1500.0);
  EXPECT_EQ(root->FindDouble(u"abc")->GetValue(), 0.0);
  EXPECT_EQ(root->FindDouble(u"none")->GetValue(), 0.0);
  EXPECT_EQ(root->FindDouble(u"accent")->GetValue(), 2.0);
  EXPECT_EQ(root->FindSInt32(u"ws")->GetValue(), 42);
  EXPECT_EQ(root->FindSInt32(u"neg")->GetValue(), -7);
  EXPECT_EQ(root->FindSInt32(u"nothing")->GetValue(), 0);
  EXPECT_EQ(ToOSTypeItem(root->FindItem(kOSTypeType, u"o"))->GetValue(), kDoubleType);
  EXPECT_EQ(ToOSTypeItem(root->FindItem(kOSTypeType, u"short"))->GetValue(), 0x61620000u);
}

std::vector<uint8_t> Bytes(const ContainerItemPtr& root, const char16_t* name) {
  std::shared_ptr<RawDataItem> item = ToRawDataItem(root->FindItem(kRawDataType, name));
  if (!item || !item->GetBuffer()) return {};
  const RawDataBufferPtr& buffer = item->GetBuffer();
  return std::vector<uint8_t>(buffer->fBytes.get(), buffer->fBytes.get() + buffer->fCount);
}

TEST(ItemFileReadTest, RawDataIsBoundedByTheStatedSizeAndByTheDigitsGiven) {
  ContainerItemPtr root = ReadElements(
      "<DATA name=\"d\" size=\"3\">\n0a1B\nff\n</DATA>"
      "<DATA name=\"beyond\" size=\"1\">0102</DATA>"
      "<DATA name=\"short\" size=\"4\">0102</DATA>"
      "<DATA name=\"huge\" size=\"2147483647\">ab</DATA>"
      "<DATA name=\"nosize\">0102</DATA>");
  EXPECT_EQ(Bytes(root, u"d"), (std::vector<uint8_t>{0x0A, 0x1B, 0xFF}));
  EXPECT_EQ(Bytes(root, u"beyond"), (std::vector<uint8_t>{0x01}));
  EXPECT_EQ(Bytes(root, u"short"), (std::vector<uint8_t>{0x01, 0x02}));
  EXPECT_EQ(Bytes(root, u"huge"), (std::vector<uint8_t>{0xAB}));
  EXPECT_TRUE(Bytes(root, u"nosize").empty());
  ASSERT_TRUE(ToRawDataItem(root->FindItem(kRawDataType, u"nosize"))->GetBuffer());
}

TEST(ItemFileReadTest, NegativeRawDataSizeFailsTheRead) {
  EXPECT_EQ(ThrownCode([] { ReadFromBytes(Document("<DATA name=\"d\" size=\"-1\">00</DATA>")); }), -50);
}

TEST(ItemFileReadTest, AttributesStayWithTheItemAndTheTreeIsClean) {
  ContainerItemPtr root = ReadElements("<SINT name=\"a\" lang=\"enus\" x=\"&quot;1&quot;\" value=\"2\"/>");
  std::shared_ptr<SInt32Item> item = root->FindSInt32(u"a");
  ASSERT_TRUE(item);
  ASSERT_EQ(item->GetAttributes().size(), 4u);
  UString value;
  EXPECT_TRUE(item->GetAttribute(u"x", value));
  EXPECT_EQ(value, UString(u"\"1\""));
  EXPECT_TRUE(item->GetAttribute(u"value", value));
  EXPECT_FALSE(root->IsDirty());
}

TEST(ItemFileReadTest, TextBetweenChildrenEndsTheContainer) {
  ContainerItemPtr root =
      ReadElements("<SINT name=\"before\" value=\"1\"/>stray<SINT name=\"after\" value=\"2\"/>");
  EXPECT_EQ(Children(root), "SINT:before");
}

TEST(ItemFileReadTest, CommentsAndInstructionsArePassedOver) {
  ContainerItemPtr root = ReadElements("<!-- a note --><?app data?><SINT name=\"a\" value=\"1\"/>");
  EXPECT_EQ(Children(root), "SINT:a");
}

TEST(ItemFileReadTest, DocumentsWithoutATreeReadAsEmpty) {
  EXPECT_FALSE(ReadFromBytes("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<resource_list></resource_list>"));
  EXPECT_FALSE(ReadFromBytes("<resource_list><SINT name=\"a\" value=\"1\"/><XSET name=\"late\"/></resource_list>"));
  EXPECT_FALSE(ReadItemStream(nullptr));
}

TEST(ItemFileReadTest, AnyXmlErrorFailsTheReadWithTheGenericError) {
  const char* broken[] = {
      "",
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>",
      "not xml at all",
      "<resource_list><XSET name=\"a\">",
      "<resource_list><XSET name=\"a\"/></resource_list><trailing/>",
      "<resource_list><XSET name=\"a\" name=\"b\"/></resource_list>",
      "<resource_list><XSET name=\"&#1;\"/></resource_list>",
      "<resource_list>\xff\xfe</resource_list>",
  };
  for (const char* bytes : broken) {
    SCOPED_TRACE(bytes);
    EXPECT_EQ(ThrownCode([&] { ReadFromBytes(bytes); }), -50);
  }
}

TEST(ItemFileReadTest, ExternalEntitiesAreNotLoaded) {
  std::string secret = platform::testing::MakeTempFolder("entity") + "/secret.txt";
  testing::WriteHostFile(secret, "secret");
  std::string bytes = "<?xml version=\"1.0\"?>\n<!DOCTYPE resource_list [<!ENTITY e SYSTEM \"file://" + secret +
                      "\">]>\n<resource_list><XSET name=\"r\"><TEXT name=\"t\">&e;</TEXT></XSET></resource_list>";
  // The refused entity is an error like any other: the read fails.
  EXPECT_EQ(ThrownCode([&] { ReadFromBytes(bytes); }), -50);
}

TEST(ItemFileReadTest, InternalEntitiesAreSubstituted) {
  std::string bytes =
      "<?xml version=\"1.0\"?>\n<!DOCTYPE resource_list [<!ENTITY who \"world\">]>\n"
      "<resource_list><XSET name=\"r\"><TEXT name=\"t\">hello &who;</TEXT></XSET></resource_list>";
  ContainerItemPtr root = ReadFromBytes(bytes);
  ASSERT_TRUE(root);
  EXPECT_EQ(root->GetUStringValue(u"t"), UString(u"hello world"));
}

}  // namespace
}  // namespace Orvanta
