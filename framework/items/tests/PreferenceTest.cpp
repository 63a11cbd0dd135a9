// Preferences: the process-wide tree in "Preferences.xml", typed access by
// section and key, and when the file is written.
#include <unistd.h>

#include "framework/core/FileSpecification.h"
#include "framework/items/ApplicationName.h"
#include "framework/items/Preference.h"
#include "framework/items/ResourceAccess.h"
#include "framework/items/tests/ItemTestSupport.h"
#include "platform/win32/files.h"

namespace Orvanta {
namespace {

using testing::Fixture;
using testing::ReadHostFile;
using testing::WriteHostFile;

bool QuorlaName(UString& name) {
  name = UString(u"Quorla FX");
  return true;
}

class PreferenceTest : public ::testing::Test {
 protected:
  PreferenceTest() {
    Preference::ForgetTree();
    SetApplicationNameSource(QuorlaName);
  }
  ~PreferenceTest() override {
    Preference::ForgetTree();
    SetApplicationNameSource(nullptr);
  }

  // The host path of the preferences file of "Quorla FX".
  std::string HostFile(const char* name = "Preferences.xml") const {
    FileSpecification folder(FileSpecification::LocalAppDataFolder().GetPlainPath() + UString(u"\\ZARN\\Quorla FX"));
    return platform::HostPathUtf8(FileSpecification(folder, UString(name, UString::kASCII)).GetNarrowPath());
  }
  bool FileExists(const char* name = "Preferences.xml") const { return access(HostFile(name).c_str(), F_OK) == 0; }

  platform::testing::ScopedMachineRoot fRoot;
};

TEST_F(PreferenceTest, FirstRunWritesTheApplicationContainerWithTheEmptySection) {
  { Preference mixer(u"Mixer"); }
  EXPECT_EQ(ReadHostFile(HostFile()), Fixture("first_run.xml"));
  EXPECT_EQ(HostFile().rfind(fRoot.Path() + "/drive_c/", 0), 0u) << HostFile();
}

TEST_F(PreferenceTest, TheFileOfTheQuorlaExample) {
  {
    Preference mixer(u"Mixer");
    mixer.SetSInt32(u"Volume", 3);
    mixer.SetUString(u"Title", u"A&B");
  }
  EXPECT_EQ(ReadHostFile(HostFile()), Fixture("quorla_fx.xml"));
}

TEST_F(PreferenceTest, ValuesAreTypedAndSharedBetweenPreferences) {
  {
    Preference writer(u"Mixer");
    writer.SetSInt32(u"Volume", 3);
    writer.SetFloat(u"Gain", 0.1f);
    writer.SetUString(u"Name", u"Main");
  }
  Preference reader(u"Mixer");
  int32_t volume = 0;
  EXPECT_TRUE(reader.GetSInt32(u"Volume", volume));
  EXPECT_EQ(volume, 3);
  float gain = 0;
  EXPECT_FALSE(reader.GetFloat(u"Volume", gain));
  EXPECT_TRUE(reader.GetFloat(u"Gain", gain));
  EXPECT_EQ(gain, 0.1f);
  UString name;
  EXPECT_TRUE(reader.GetUString(u"Name", name));
  EXPECT_EQ(name, UString(u"Main"));
  EXPECT_FALSE(reader.GetUString(u"Volume", name));
  EXPECT_NE(ReadHostFile(HostFile()).find("<DBLE name=\"Gain\" value=\"0.100000\"/>"), std::string::npos);

  // A new process reads the file: the float comes back as the same float.
  Preference::ForgetTree();
  Preference again(u"Mixer");
  EXPECT_TRUE(again.GetFloat(u"Gain", gain));
  EXPECT_EQ(gain, 0.1f);
  int32_t untouched = 77;
  EXPECT_FALSE(again.GetSInt32(u"Missing", untouched));
  EXPECT_EQ(untouched, 77);
}

TEST_F(PreferenceTest, SettingAnEqualValueStillRewritesTheFile) {
  { Preference(u"Mixer").SetSInt32(u"Volume", 3); }
  std::remove(HostFile().c_str());
  { Preference(u"Mixer").SetSInt32(u"Volume", 3); }
  EXPECT_TRUE(FileExists());
  // Without any set nothing is written.
  std::remove(HostFile().c_str());
  { Preference mixer(u"Mixer"); }
  EXPECT_FALSE(FileExists());
}

TEST_F(PreferenceTest, AKeyOfAnotherKindGetsANewItemBesideTheOld) {
  Preference mixer(u"Mixer");
  mixer.SetSInt32(u"Key", 1);
  mixer.SetUString(u"Key", u"text");
  int32_t number = 0;
  EXPECT_FALSE(mixer.GetSInt32(u"Key", number));
  UString text;
  EXPECT_TRUE(mixer.GetUString(u"Key", text));
}

TEST_F(PreferenceTest, TwoSectionsShareOneTree) {
  Preference mixer(u"Mixer");
  mixer.SetSInt32(u"Volume", 1);
  {
    Preference osc(u"OSC");
    osc.SetSInt32(u"Port", 8000);
  }
  ContainerItemPtr tree = ReadItemFile(FileSpecification(
      FileSpecification::LocalAppDataFolder().GetPlainPath() + UString(u"\\ZARN\\Quorla FX\\Preferences.xml")));
  ASSERT_TRUE(tree);
  EXPECT_EQ(tree->GetName(), UString(u"Quorla FX"));
  ASSERT_TRUE(tree->FindContainer(u"Mixer"));
  EXPECT_TRUE(tree->FindContainer(u"Mixer")->FindSInt32(u"Volume"));
  EXPECT_TRUE(tree->FindContainer(u"OSC")->FindSInt32(u"Port"));
}

// Broken XML, and XML that is well formed but holds no item tree: either
// is kept as Preferences.xml.bak and replaced by a tree that reads back.
TEST_F(PreferenceTest, AnUnreadableFileIsKeptAsideAndReplaced) {
  const char* const unreadable[] = {"these bytes are no XML", "<?xml version=\"1.0\"?>\n<notes>no items</notes>\n",
                                    "<?xml version=\"1.0\"?>\n<!-- nothing -->\n<empty/>\n"};
  for (const char* bytes : unreadable) {
    Preference::ForgetTree();
    std::remove(HostFile("Preferences.xml.bak").c_str());
    WriteHostFile(HostFile(), bytes);
    {
      Preference mixer(u"Mixer");
      mixer.SetSInt32(u"Volume", 2);
    }
    EXPECT_EQ(ReadHostFile(HostFile("Preferences.xml.bak")), bytes);
    Preference::ForgetTree();
    Preference mixer(u"Mixer");
    int32_t volume = 0;
    EXPECT_TRUE(mixer.GetSInt32(u"Volume", volume)) << bytes;
    EXPECT_EQ(volume, 2) << bytes;
  }
}

// A file whose items are of other kinds than the program keeps under their
// keys (a text where a number goes, a number where a section goes): the
// program goes on with its defaults, the user's bytes are kept aside as
// Preferences.xml.bak before the first save writes over them, and the file
// it then writes reads back with its own values.
TEST_F(PreferenceTest, AFileOfOtherKindsIsKeptAsideAndTheDefaultsUsed) {
  const std::string bytes =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n\n<resource_list>\n\t<XSET name=\"Quorla FX\">\n"
      "\t\t<XSET name=\"Mixer\">\n\t\t\t<TEXT name=\"Volume\">loud</TEXT>\n\t\t</XSET>\n"
      "\t\t<SINT name=\"OSC\" value=\"4\"/>\n\t</XSET>\n</resource_list>\n";
  struct Case {
    const char* section;
    const char* key;
  } cases[] = {{"Mixer", "Volume"}, {"OSC", "Port"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.section);
    Preference::ForgetTree();
    std::remove(HostFile("Preferences.xml.bak").c_str());
    WriteHostFile(HostFile(), bytes);
    ::testing::internal::CaptureStdout();
    {
      Preference section(UString(c.section, UString::kASCII));
      int32_t value = 11;
      EXPECT_FALSE(section.GetSInt32(UString(c.key, UString::kASCII), value));
      EXPECT_EQ(value, 11) << "the default stands";
      section.SetSInt32(UString(c.key, UString::kASCII), 5);
    }
    const std::string printed = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(printed.find("is kept as"), std::string::npos) << printed;
    EXPECT_EQ(ReadHostFile(HostFile("Preferences.xml.bak")), bytes);
    Preference::ForgetTree();
    Preference again(UString(c.section, UString::kASCII));
    int32_t value = 0;
    EXPECT_TRUE(again.GetSInt32(UString(c.key, UString::kASCII), value));
    EXPECT_EQ(value, 5);
  }
  // A file of the program's own kinds (as it writes them) is nothing to
  // keep.
  std::remove(HostFile().c_str());
  Preference::ForgetTree();
  { Preference(u"Mixer").SetSInt32(u"Volume", 2); }
  Preference::ForgetTree();
  std::remove(HostFile("Preferences.xml.bak").c_str());
  {
    Preference mixer(u"Mixer");
    int32_t volume = 0;
    EXPECT_TRUE(mixer.GetSInt32(u"Volume", volume));
    mixer.SetSInt32(u"Volume", 6);
  }
  EXPECT_FALSE(FileExists("Preferences.xml.bak"));
}

// A file the program reads but would not write back as it stands (an
// element of a kind it does not know, a number that is no number, another
// layout) keeps the user's bytes aside at the first save over it.
TEST_F(PreferenceTest, AFileThatWouldNotWriteBackIsKeptAsideAtTheFirstSave) {
  const std::string head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n\n<resource_list>\n\t<XSET name=\"Quorla FX\">\n";
  const std::string tail = "\t</XSET>\n</resource_list>\n";
  const std::string files[] = {
      head + "\t\t<XSET name=\"Mixer\">\n\t\t\t<COLR name=\"Tint\" value=\"red\"/>\n\t\t</XSET>\n" + tail,
      head + "\t\t<XSET name=\"Mixer\">\n\t\t\t<SINT name=\"Gain\" value=\"loud\"/>\n\t\t</XSET>\n" + tail,
      "<resource_list><XSET name=\"Quorla FX\"><XSET name=\"Mixer\"/></XSET></resource_list>",
  };
  for (const std::string& bytes : files) {
    SCOPED_TRACE(bytes);
    Preference::ForgetTree();
    std::remove(HostFile("Preferences.xml.bak").c_str());
    WriteHostFile(HostFile(), bytes);
    {
      Preference mixer(u"Mixer");
      mixer.SetSInt32(u"Volume", 4);
    }
    EXPECT_EQ(ReadHostFile(HostFile("Preferences.xml.bak")), bytes);
    Preference::ForgetTree();
    Preference again(u"Mixer");
    int32_t volume = 0;
    EXPECT_TRUE(again.GetSInt32(u"Volume", volume));
    EXPECT_EQ(volume, 4);
  }
  // The program's own file writes back as it is: nothing to keep.
  Preference::ForgetTree();
  std::remove(HostFile("Preferences.xml.bak").c_str());
  { Preference(u"Mixer").SetSInt32(u"Volume", 5); }
  EXPECT_FALSE(FileExists("Preferences.xml.bak"));
}

TEST_F(PreferenceTest, WithoutApplicationTheProductNameNamesTheFolder) {
  SetApplicationNameSource(nullptr);
  ResourceAccess::Instance().Initialize(u"Quorla FX");
  { Preference mixer(u"Mixer"); }
  EXPECT_TRUE(FileExists());
}

TEST_F(PreferenceTest, AFailedSaveIsReportedAndTriedAgainLater) {
  { Preference mixer(u"Mixer"); }
  // A folder where the file should be: the file cannot replace it.
  std::remove(HostFile().c_str());
  std::filesystem::create_directory(HostFile());
  Preference::ForgetTree();
  int code = 0;
  try {
    Preference mixer(u"Mixer");
    mixer.SetSInt32(u"Volume", 5);
  } catch (int thrown) {
    code = thrown;
  }
  EXPECT_EQ(code, -50);
  EXPECT_TRUE(std::filesystem::is_directory(HostFile()));
  // The change is still pending: the next Preference writes it.
  std::filesystem::remove(HostFile());
  { Preference other(u"Other"); }
  EXPECT_NE(ReadHostFile(HostFile()).find("<SINT name=\"Volume\" value=\"5\"/>"), std::string::npos);
}

TEST_F(PreferenceTest, AFailureWhileUnwindingIsOnlyPrinted) {
  std::filesystem::create_directories(HostFile());
  EXPECT_THROW(
      {
        Preference mixer(u"Mixer");
        mixer.SetSInt32(u"Volume", 5);
        throw std::runtime_error("user action failed");
      },
      std::runtime_error);
}

}  // namespace
}  // namespace Orvanta
