// Windows paths under the machine root: the path forms, case-insensitive
// lookup of existing entries, and that no path leaves the root.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/win32/files.h"
#include "platform/win32/machine_root.h"
#include "platform/win32/testing/TestSupport.h"

namespace fs = std::filesystem;

namespace {

void Touch(const std::string& host) {
  fs::create_directories(fs::path(host).parent_path());
  std::ofstream(host) << "x";
}

class PathsTest : public ::testing::Test {
 protected:
  platform::testing::ScopedMachineRoot fRoot;
  std::string Root() const { return fRoot.Path(); }
};

TEST_F(PathsTest, PathFormsMapUnderTheRoot) {
  fs::create_directories(Root() + "/unc/server/share");
  fs::create_directories(Root() + "/drive_d");
  struct Case {
    const char16_t* windows;
    std::string host;  // relative to the root; empty: no host path
  } cases[] = {
      {u"C:\\Users\\Ann\\AppData\\Local", "/drive_c/Users/Ann/AppData/Local"},
      {u"c:/temp/file.txt", "/drive_c/temp/file.txt"},
      {u"C:\\", "/drive_c"},
      {u"C:", "/drive_c"},
      {u"\\\\?\\C:\\Data\\x.xml", "/drive_c/Data/x.xml"},
      {u"\\\\?\\UNC\\server\\share\\dir\\f.xml", "/unc/server/share/dir/f.xml"},
      {u"\\\\server\\share\\dir\\f.xml", "/unc/server/share/dir/f.xml"},
      {u"//server/share", "/unc/server/share"},
      {u"D:\\a", "/drive_d/a"},
      {u"C:\\a\\.\\b\\..\\c", "/drive_c/a/c"},
      {u"C:\\a\\\\b\\", "/drive_c/a/b"},
      {u"C:\\name.  ", "/drive_c/name"},             // trailing dots and blanks dropped
      {u"\\\\?\\C:\\name.", "/drive_c/name."},       // but kept in the literal form
      {u"C:\\..\\..\\etc\\passwd", "/drive_c/etc/passwd"},  // never above the drive
      {u"\\\\server\\share\\..\\..\\x", "/unc/server/share/x"},
      {u"\\Data", "/drive_c/Data"},                 // rooted: drive C:
      {u"relative\\f", "/drive_c/relative/f"},       // relative: from C:\ .
      {u"C:\\caf\u00e9", "/drive_c/caf\xc3\xa9"},
      {u"Q:\\x", ""},                               // no such drive
      {u"\\\\nobody\\share\\x", ""},                // no such share
      {u"\\\\server", ""},                          // no share named
      {u"\\\\.\\ZarnFWA", ""},                      // a device
      {u"C:\\a<b", ""},                             // forbidden character
      {u"C:\\a\\b:c", ""},
      {u"", ""},
  };
  int row = 0;
  for (const auto& c : cases) {
    std::string expected = c.host.empty() ? std::string() : Root() + c.host;
    EXPECT_EQ(platform::HostPath(c.windows), expected) << "row " << row;
    ++row;
  }
}

TEST_F(PathsTest, ExistingEntriesAreFoundWhateverTheCase) {
  Touch(Root() + "/drive_c/Users/Ann/AppData/Local/ZARN/Preferences.xml");
  Touch(Root() + "/drive_c/Data/\xc3\x84rger.txt");  // "Ärger.txt"
  EXPECT_EQ(platform::HostPath(u"c:\\USERS\\ann\\appdata\\LOCAL\\zarn\\preferences.XML"),
            Root() + "/drive_c/Users/Ann/AppData/Local/ZARN/Preferences.xml");
  // Latin-1 letters fold too.
  EXPECT_EQ(platform::HostPath(u"C:\\data\\\u00e4RGER.TXT"), Root() + "/drive_c/Data/\xc3\x84rger.txt");
  // Missing parts keep the case they were given in; the existing prefix is found.
  EXPECT_EQ(platform::HostPath(u"C:\\DATA\\New Folder\\File.TXT"), Root() + "/drive_c/Data/New Folder/File.TXT");
  // An exact match wins over one that differs in case.
  Touch(Root() + "/drive_c/Data/mixed");
  Touch(Root() + "/drive_c/Data/MIXED");
  EXPECT_EQ(platform::HostPath(u"C:\\Data\\MIXED"), Root() + "/drive_c/Data/MIXED");
  EXPECT_EQ(platform::HostPath(u"C:\\Data\\mixed"), Root() + "/drive_c/Data/mixed");
  // The share's own names fold as well.
  fs::create_directories(Root() + "/unc/Server/Share/Dir");
  EXPECT_EQ(platform::HostPath(u"\\\\SERVER\\share\\dir"), Root() + "/unc/Server/Share/Dir");
  // The narrow form is UTF-8.
  EXPECT_EQ(platform::HostPathUtf8("C:\\DATA\\\xc3\xa4rger.txt"), Root() + "/drive_c/Data/\xc3\x84rger.txt");
}

TEST_F(PathsTest, MachineRootSwitchesAndKeepsItsFolders) {
  EXPECT_EQ(platform::MachineRoot(), Root());
  EXPECT_TRUE(fs::is_directory(Root() + "/drive_c"));
  {
    platform::testing::ScopedMachineRoot nested;
    EXPECT_NE(platform::MachineRoot(), Root());
    EXPECT_EQ(platform::HostPath(u"C:\\x").rfind(nested.Path(), 0), 0u);
  }
  EXPECT_EQ(platform::MachineRoot(), Root());
}

}  // namespace
