// The resource locator: the Resources folder of an installed program, the
// language folders and their search order, whole files and the warning box.
#include <filesystem>

#include "framework/core/FileSpecification.h"
#include "framework/items/FileContents.h"
#include "framework/items/ResourceAccess.h"
#include "framework/items/WarningMessage.h"
#include "framework/items/tests/ItemTestSupport.h"
#include "platform/win32/files.h"
#include "platform/win32/locale.h"

namespace Orvanta {
namespace {

using testing::WriteHostFile;

class ResourceAccessTest : public ::testing::Test {
 protected:
  ResourceAccessTest() {
    fAccess.Initialize(u"Audio\\Quorla FX");
    fAccess.SetLanguage(LanguageCode());
    fResources = fAccess.GetResourcesFolder();
    fHostResources = platform::HostPathUtf8(fResources.GetNarrowPath());
  }

  // Installs language folders (and files in them) below the Resources folder.
  void Install(const std::string& relativePath, const std::string& bytes = "") {
    if (relativePath.back() == '/')
      std::filesystem::create_directories(fHostResources + "/" + relativePath);
    else
      WriteHostFile(fHostResources + "/" + relativePath, bytes);
  }

  // The search list as folder names, for comparing with a line of text.
  std::string SearchOrder() const {
    std::string order;
    for (const FileSpecification& folder : fAccess.GetSearchList()) {
      if (!order.empty()) order += ' ';
      order += folder.GetName().ToUTF8();
    }
    return order;
  }

  platform::testing::ScopedMachineRoot fRoot;
  ResourceAccess& fAccess = ResourceAccess::Instance();
  FileSpecification fResources;
  std::string fHostResources;
};

TEST_F(ResourceAccessTest, ResourcesLieInTheProgramFilesFolderOfTheMachine) {
  EXPECT_EQ(fResources.GetPlainPath(), UString(u"C:\\Program Files (x86)\\ZARN\\Audio\\Quorla FX\\Resources"));
  EXPECT_EQ(fHostResources.rfind(fRoot.Path() + "/drive_c/", 0), 0u) << fHostResources;
  EXPECT_EQ(fAccess.GetProductName(), UString(u"Audio\\Quorla FX"));
}

TEST_F(ResourceAccessTest, GermanUserWithOnlyEnglishInstalled) {
  Install("en.lproj/");
  Install("English.lproj/");
  Install("de.lproj");  // a file, not a folder
  fAccess.SetLanguage(LanguageCode("deDE"));
  EXPECT_EQ(SearchOrder(), "Resources en.lproj English.lproj");
}

TEST_F(ResourceAccessTest, LanguageCodesComeFromTheLocale) {
  struct Case {
    LANGID language;
    const char* code;
  } cases[] = {
      {MAKELANGID(LANG_GERMAN, SUBLANG_DEFAULT), "deDE"},
      {MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US), "enUS"},
      {MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_UK), "enGB"},
      {0x7FFF, ""},
  };
  for (const Case& c : cases) {
    LanguageCode code = ResourceAccess::LanguageCodeOf(c.language);
    EXPECT_EQ(std::string(code.fCode, 4), std::string(LanguageCode(c.code).fCode, 4)) << c.code;
  }
  ASSERT_TRUE(platform::SetUserLocale("de-DE"));
  LanguageCode user = ResourceAccess::UserLanguageCode();
  platform::SetUserLocale("en-US");
  EXPECT_EQ(std::string(user.fCode, 4), "deDE");
}

TEST_F(ResourceAccessTest, GermanUserInterfaceSearchesGermanThenEnglish) {
  Install("en.lproj/");
  Install("de.lproj/");
  ASSERT_TRUE(platform::SetUserLocale("de-DE"));
  fAccess.SetLanguage(ResourceAccess::UserLanguageCode());
  platform::SetUserLocale("en-US");
  EXPECT_EQ(SearchOrder(), "Resources de.lproj en.lproj");
}

TEST_F(ResourceAccessTest, EveryLanguageFolderInOrderAndOnlyOnce) {
  for (const char* folder : {"de_DE.lproj/", "de.lproj/", "en_US.lproj/", "en.lproj/", "English.lproj/"})
    Install(folder);
  fAccess.SetLanguage(LanguageCode("deDE"));
  EXPECT_EQ(SearchOrder(), "Resources de_DE.lproj de.lproj en_US.lproj en.lproj English.lproj");
  fAccess.SetLanguage(LanguageCode("enUS"));
  EXPECT_EQ(SearchOrder(), "Resources en_US.lproj en.lproj English.lproj");
  fAccess.SetLanguage(LanguageCode("de"));
  EXPECT_EQ(SearchOrder(), "Resources de.lproj en_US.lproj en.lproj English.lproj");
  EXPECT_TRUE(fAccess.AddLanguageFolder(u"de"));
  EXPECT_FALSE(fAccess.AddLanguageFolder(u"fr"));
  EXPECT_EQ(SearchOrder(), "Resources de.lproj en_US.lproj en.lproj English.lproj");
}

TEST_F(ResourceAccessTest, TheResourcesFolderWinsOverLanguageFolders) {
  Install("en.lproj/Strings.xml", "english");
  Install("Strings.xml", "general");
  Install("en.lproj/Only.png", "png");
  Install("en.lproj/Folder.png/");
  fAccess.SetLanguage(LanguageCode("deDE"));
  FileSpecification found = fAccess.FindResource(u"Strings", u"xml");
  EXPECT_EQ(found.GetParentFolder().GetName(), UString(u"Resources"));
  EXPECT_EQ(fAccess.FindResource(u"Only", u"png").GetParentFolder().GetName(), UString(u"en.lproj"));
  EXPECT_TRUE(fAccess.FindResource(u"Folder", u"png").IsEmpty());
  EXPECT_TRUE(fAccess.FindResource(u"Missing", u"xml").IsEmpty());
}

TEST_F(ResourceAccessTest, ASubFolderIsSearchedInEveryFolder) {
  Install("en.lproj/Layouts/Pad.xml", "pad");
  fAccess.SetLanguage(LanguageCode("enUS"));
  FileSpecification found = fAccess.FindResource(u"Pad", u"xml", u"Layouts");
  EXPECT_EQ(found.GetParentFolder().GetParentFolder().GetName(), UString(u"en.lproj"));
  EXPECT_TRUE(fAccess.FindResource(u"Pad", u"xml").IsEmpty());
}

TEST_F(ResourceAccessTest, WithoutInitialisationEveryLookupFailsQuietly) {
  ResourceAccess fresh;
  fresh.SetLanguage(LanguageCode("enUS"));
  EXPECT_TRUE(fresh.GetResourcesFolder().IsEmpty());
  EXPECT_TRUE(fresh.FindResource(u"Strings", u"xml").IsEmpty());
  EXPECT_TRUE(ResourceAccess().GetResourcesFolder().IsEmpty());
}

TEST_F(ResourceAccessTest, FileContentsReadsWholeFiles) {
  std::string bytes(70000, '\0');
  for (size_t at = 0; at < bytes.size(); ++at) bytes[at] = static_cast<char>(at * 7);
  Install("Firmware.bin", bytes);
  Install("Empty.bin", "");
  FileContents firmware(FileSpecification(fResources, UString(u"Firmware.bin")));
  ASSERT_EQ(firmware.GetSize(), bytes.size());
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(firmware.GetData()), firmware.GetSize()), bytes);

  struct Case {
    FileSpecification file;
    const char* what;
  } empties[] = {
      {FileSpecification(fResources, UString(u"Empty.bin")), "empty file"},
      {FileSpecification(fResources, UString(u"Missing.bin")), "missing file"},
      {fResources, "folder"},
      {FileSpecification(UString(u"\\Resources\\Firmware.bin")), "no volume"},
  };
  for (const Case& c : empties) {
    FileContents contents(c.file);
    EXPECT_EQ(contents.GetSize(), 0u) << c.what;
    EXPECT_EQ(contents.GetData(), nullptr) << c.what;
  }
}

struct BoxCall {
  UString text;
  UString caption;
  UINT style = 0;
  int nested = 0;
  int calls = 0;
};
BoxCall gBox;

int RecordingBox(void* owner, LPCWSTR text, LPCWSTR caption, UINT style) {
  EXPECT_EQ(owner, nullptr);
  ++gBox.calls;
  gBox.text = UString(text);
  gBox.caption = UString(caption);
  gBox.style = style;
  // A timer firing while the box is open asks for another one.
  gBox.nested = ShowWarningMessage(u"second", u"again");
  return kButtonOK;
}

TEST(WarningMessageTest, ASecondBoxWhileOneIsOpenAnswersCancel) {
  gBox = BoxCall();
  SetMessageBoxFunction(RecordingBox);
  EXPECT_EQ(ShowWarningMessage(u"Disk full", UString()), kButtonOK);
  EXPECT_EQ(gBox.calls, 1);
  EXPECT_EQ(gBox.nested, kButtonCancel);
  EXPECT_EQ(gBox.text, UString(u"Disk full"));
  EXPECT_EQ(gBox.caption, UString());
  EXPECT_EQ(gBox.style, 0x00050030u);  // OK, warning icon, foreground, topmost
  // Closed again: the next warning is shown.
  EXPECT_EQ(ShowWarningMessage(u"Later", u"Caption"), kButtonOK);
  EXPECT_EQ(gBox.calls, 2);
  // The styled form: its box also answers a nested request with Cancel.
  EXPECT_EQ(ShowWarningMessage(u"Styled", UString(), 48), kButtonOK);
  EXPECT_EQ(gBox.calls, 3);
  EXPECT_EQ(gBox.nested, kButtonCancel);
  EXPECT_EQ(gBox.style, 0x00050030u);
  EXPECT_EQ(gBox.caption, UString(kDefaultWarningTitle));
  // OK and Cancel with a warning icon and Cancel the default (0x131): the
  // box gets the flags as given, the default button among them.
  EXPECT_EQ(ShowWarningMessage(u"Reset?", u"Factory Reset", 0x131), kButtonOK);
  EXPECT_EQ(gBox.calls, 4);
  EXPECT_EQ(gBox.style, 0x00050131u);
  SetMessageBoxFunction(nullptr);
}

}  // namespace
}  // namespace Orvanta
