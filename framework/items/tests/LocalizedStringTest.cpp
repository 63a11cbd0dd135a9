// Localised strings from the "LocalizableStrings" table of the resources.
#include "framework/core/FileSpecification.h"
#include "framework/items/LocalizedString.h"
#include "framework/items/ResourceAccess.h"
#include "framework/items/tests/ItemTestSupport.h"
#include "platform/win32/files.h"

namespace Orvanta {
namespace {

class LocalizedStringTest : public ::testing::Test {
 protected:
  LocalizedStringTest() {
    ForgetLocalizableStrings();
    ResourceAccess::Instance().Initialize(u"Audio\\Quorla FX");
    ResourceAccess::Instance().SetLanguage(LanguageCode());
    fHostResources = platform::HostPathUtf8(ResourceAccess::Instance().GetResourcesFolder().GetNarrowPath());
    std::filesystem::create_directories(fHostResources + "/en.lproj");
    ResourceAccess::Instance().SetLanguage(LanguageCode("enUS"));
  }
  ~LocalizedStringTest() override { ForgetLocalizableStrings(); }

  void InstallTable(const std::string& bytes) { testing::WriteHostFile(fHostResources + "/en.lproj/LocalizableStrings.xml", bytes); }

  platform::testing::ScopedMachineRoot fRoot;
  std::string fHostResources;
};

const char kTable[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<resource_list>\n<XSET name=\"Strings\">\n"
    "<TEXT name=\"ClickOKToBegin\">Click OK to begin.</TEXT>\n"
    "<TEXT name=\"\xC3\xA9t\xC3\xA9\">summer</TEXT>\n"
    "<SINT name=\"Number\" value=\"5\"/>\n"
    "</XSET>\n</resource_list>";

TEST_F(LocalizedStringTest, KeysFindTheirTextsOrThemselves) {
  InstallTable(kTable);
  EXPECT_EQ(GetLocalizedString(UString(u"ClickOKToBegin")), UString(u"Click OK to begin."));
  EXPECT_EQ(GetLocalizedString("ClickOKToBegin"), UString(u"Click OK to begin."));
  EXPECT_EQ(GetLocalizedString("Cancel"), UString(u"Cancel"));
  EXPECT_EQ(GetLocalizedString("Number"), UString(u"Number"));
  // A byte above 127 stands for the unit of the same value.
  EXPECT_EQ(GetLocalizedString("\xE9t\xE9"), UString(u"summer"));
}

TEST_F(LocalizedStringTest, WithoutTableEveryTextIsEmpty) {
  EXPECT_EQ(GetLocalizedString("ClickOKToBegin"), UString());
  // Loaded once: a table installed later is not seen.
  InstallTable(kTable);
  EXPECT_EQ(GetLocalizedString("ClickOKToBegin"), UString());
}

TEST_F(LocalizedStringTest, AnUnreadableTableFailsUntilItCanBeRead) {
  InstallTable("<resource_list><XSET name=\"Strings\">");
  EXPECT_EQ(testing::ThrownCode([] { GetLocalizedString("ClickOKToBegin"); }), -50);
  EXPECT_EQ(testing::ThrownCode([] { GetLocalizedString("ClickOKToBegin"); }), -50);
  InstallTable(kTable);
  EXPECT_EQ(GetLocalizedString("ClickOKToBegin"), UString(u"Click OK to begin."));
}

}  // namespace
}  // namespace Orvanta

namespace Orvanta {
namespace {

TEST_F(LocalizedStringTest, LoadingAnswersTheTableItMadeTheProcesssOwn) {
  EXPECT_EQ(LoadLocalizableStrings(UString(u"LocalizableStrings"), UString(u"xml")), nullptr);
  InstallTable(kTable);
  std::shared_ptr<ContainerItem> table = LoadLocalizableStrings(UString(u"LocalizableStrings"), UString(u"xml"));
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->GetUStringValue(UString(u"ClickOKToBegin")), UString(u"Click OK to begin."));
}

}  // namespace
}  // namespace Orvanta
