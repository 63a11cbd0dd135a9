#include "framework/core/FileSpecification.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "platform/win32/errors.h"
#include "platform/win32/files.h"
#include "platform/win32/testing/TestSupport.h"

namespace {

using Orvanta::FileSpecification;

struct ParseCase {
  const char16_t* path;
  bool unc;
  const char16_t* volume;
  const char16_t* folder;
  const char16_t* name;
  const char16_t* longPath;
  const char16_t* plainPath;
};

TEST(FileSpecificationParse, Paths) {
  const ParseCase cases[] = {
      {u"C:\\Users\\Ann\\AppData\\Local", false, u"C:", u"\\Users\\Ann\\AppData", u"Local",
       u"\\\\?\\C:\\Users\\Ann\\AppData\\Local", u"C:\\Users\\Ann\\AppData\\Local"},
      {u"c:/temp/file.txt", false, u"C:", u"\\temp", u"file.txt", u"\\\\?\\C:\\temp\\file.txt",
       u"C:\\temp\\file.txt"},
      {u"\\\\server\\share\\dir\\f.xml", true, u"server\\share", u"\\dir", u"f.xml",
       u"\\\\?\\UNC\\server\\share\\dir\\f.xml", u"\\\\server\\share\\dir\\f.xml"},
      {u"\\\\?\\UNC\\server\\share\\dir\\f.xml", true, u"server\\share", u"\\dir", u"f.xml",
       u"\\\\?\\UNC\\server\\share\\dir\\f.xml", u"\\\\server\\share\\dir\\f.xml"},
      {u"//server/share/dir/f.xml", true, u"server\\share", u"\\dir", u"f.xml",
       u"\\\\?\\UNC\\server\\share\\dir\\f.xml", u"\\\\server\\share\\dir\\f.xml"},
      {u"\\\\?\\D:\\a\\b", false, u"D:", u"\\a", u"b", u"\\\\?\\D:\\a\\b", u"D:\\a\\b"},
      {u"C:\\", false, u"C:", u"", u"", u"\\\\?\\C:\\", u"C:\\"},
      {u"C:", false, u"C:", u"", u"", u"\\\\?\\C:\\", u"C:\\"},
      {u"\\\\server\\share", true, u"server\\share", u"", u"", u"\\\\?\\UNC\\server\\share\\",
       u"\\\\server\\share\\"},
      {u"\\\\server\\share\\", true, u"server\\share", u"", u"", u"\\\\?\\UNC\\server\\share\\",
       u"\\\\server\\share\\"},
      {u"C:\\Data\\Sets\\", false, u"C:", u"\\Data", u"Sets", u"\\\\?\\C:\\Data\\Sets", u"C:\\Data\\Sets"},
      {u"C:\\Data\\\\Sets", false, u"C:", u"\\Data", u"Sets", u"\\\\?\\C:\\Data\\Sets", u"C:\\Data\\Sets"},
      {u"C:\\file", false, u"C:", u"", u"file", u"\\\\?\\C:\\file", u"C:\\file"},
      // Without a drive or share there is no volume.
      {u"\\Data\\x", false, u"", u"\\Data", u"x", u"\\\\?\\\\Data\\x", u"\\Data\\x"},
      {u"1:\\x", false, u"", u"\\1:", u"x", u"\\\\?\\\\1:\\x", u"\\1:\\x"},
  };
  for (const auto& c : cases) {
    const std::string label = UString(c.path).ToUTF8();
    FileSpecification spec{UString(c.path)};
    EXPECT_EQ(spec.IsUNC(), c.unc) << label;
    EXPECT_EQ(spec.GetVolume(), UString(c.volume)) << label;
    EXPECT_EQ(spec.GetFolder(), UString(c.folder)) << label;
    EXPECT_EQ(spec.GetName(), UString(c.name)) << label;
    EXPECT_EQ(spec.GetPath(), UString(c.longPath)) << label << " -> " << spec.GetPath().ToUTF8();
    EXPECT_EQ(spec.GetPlainPath(), UString(c.plainPath)) << label;
    // The long path reads back as the same specification.
    EXPECT_EQ(FileSpecification(spec.GetPath()), spec) << label;
  }
}

TEST(FileSpecificationParse, EmptySpecificationHasNoPaths) {
  FileSpecification empty;
  EXPECT_TRUE(empty.IsEmpty());
  EXPECT_TRUE(FileSpecification(UString()).IsEmpty());
  EXPECT_TRUE(empty.GetPath().IsEmpty());
  EXPECT_TRUE(empty.GetPlainPath().IsEmpty());
  EXPECT_FALSE(empty.Exists());
  std::vector<FileSpecification> files(1), folders(1);
  EXPECT_FALSE(empty.ListFolder(files, folders));
  EXPECT_TRUE(files.empty() && folders.empty());
}

TEST(FileSpecificationParse, ItemInsideFolderAndParent) {
  FileSpecification folder(UString(u"C:\\Users\\Ann\\AppData\\Local\\ZARN\\Quorla FX"));
  FileSpecification item(folder, UString(u"Preferences.xml"));
  EXPECT_EQ(item.GetVolume(), UString(u"C:"));
  EXPECT_EQ(item.GetFolder(), UString(u"\\Users\\Ann\\AppData\\Local\\ZARN\\Quorla FX"));
  EXPECT_EQ(item.GetName(), UString(u"Preferences.xml"));
  EXPECT_EQ(item.GetParentFolder(), folder);
  EXPECT_EQ(item.GetFolderPath(), UString(u"\\\\?\\C:\\Users\\Ann\\AppData\\Local\\ZARN\\Quorla FX"));

  FileSpecification root(UString(u"C:\\"));
  FileSpecification top(root, UString(u"top.txt"));
  EXPECT_EQ(top.GetFolder(), UString());
  EXPECT_EQ(top.GetPath(), UString(u"\\\\?\\C:\\top.txt"));
  EXPECT_EQ(top.GetParentFolder(), root);

  FileSpecification share(UString(u"\\\\srv\\music"));
  FileSpecification onShare(share, UString(u"a.wav"));
  EXPECT_TRUE(onShare.IsUNC());
  EXPECT_EQ(onShare.GetPath(), UString(u"\\\\?\\UNC\\srv\\music\\a.wav"));
}

TEST(FileSpecificationParse, NarrowPathIsUtf8OfPlainPath) {
  FileSpecification spec(UString(u"C:\\Caf\u00E9\\\u266B.xml"));
  EXPECT_EQ(spec.GetNarrowPath(), "C:\\Caf\xC3\xA9\\\xE2\x99\xAB.xml");
}

TEST(FileSpecificationOrder, SharesFirstThenByUnits) {
  std::map<FileSpecification, int> byLocation;
  byLocation[FileSpecification(UString(u"C:\\Data\\a.xml"))] = 1;
  byLocation[FileSpecification(UString(u"C:\\data\\a.xml"))] = 2;
  byLocation[FileSpecification(UString(u"C:\\Data\\a.xml"))] = 3;
  EXPECT_EQ(byLocation.size(), 2u);
  EXPECT_EQ(byLocation.begin()->second, 3);  // "\Data" < "\data"

  FileSpecification share(UString(u"\\\\z\\z\\z"));
  FileSpecification drive(UString(u"A:\\a"));
  EXPECT_TRUE(share < drive);
  EXPECT_FALSE(drive < share);
  EXPECT_TRUE(FileSpecification(UString(u"C:\\x\\b")) < FileSpecification(UString(u"C:\\y\\a")));
  EXPECT_TRUE(FileSpecification(UString(u"C:\\x\\a")) < FileSpecification(UString(u"C:\\x\\b")));
  EXPECT_FALSE(drive < drive);
}

// File-system cases each run on an empty machine of their own.
class FileSpecificationDisk : public ::testing::Test {
 protected:
  static void WriteFile(const FileSpecification& spec, const std::string& bytes) {
    HANDLE file = CreateFileW(spec.GetPath().CStr(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                              nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE) << spec.GetPlainPath().ToUTF8();
    DWORD written = 0;
    ASSERT_TRUE(::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr));
    ASSERT_EQ(written, bytes.size());
    CloseHandle(file);
  }
  static std::string ReadFile(const FileSpecification& spec) {
    HANDLE file = CreateFileW(spec.GetPath().CStr(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return "<missing>";
    std::string bytes(4096, '\0');
    DWORD read = 0;
    ::ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr);
    CloseHandle(file);
    bytes.resize(read);
    return bytes;
  }
  static std::vector<UString> Names(const std::vector<FileSpecification>& specs) {
    std::vector<UString> names;
    for (const auto& s : specs) names.push_back(s.GetName());
    std::sort(names.begin(), names.end());
    return names;
  }

  platform::testing::ScopedMachineRoot fRoot;
};

TEST_F(FileSpecificationDisk, LocalAppDataFolderExists) {
  UString path = Orvanta::GetLocalAppDataPath();
  ASSERT_FALSE(path.IsEmpty());
  FileSpecification folder = FileSpecification::LocalAppDataFolder();
  EXPECT_EQ(folder, FileSpecification(path));
  EXPECT_EQ(folder.GetVolume(), UString(u"C:"));
  EXPECT_EQ(folder.GetName(), UString(u"Local"));
  EXPECT_TRUE(folder.IsFolder());
}

TEST_F(FileSpecificationDisk, GetChildFolderCreatesMissingParents) {
  FileSpecification data(UString(u"C:\\Data"));
  ASSERT_FALSE(data.Exists());
  FileSpecification sets = data.GetChildFolder(UString(u"Sets"));
  EXPECT_EQ(sets, FileSpecification(UString(u"C:\\Data\\Sets")));
  EXPECT_TRUE(data.IsFolder());
  EXPECT_TRUE(sets.IsFolder());

  FileSpecification deep = sets.GetChildFolder(UString(u"a\\b/c"));
  EXPECT_EQ(deep.GetName(), UString(u"c"));
  EXPECT_TRUE(deep.IsFolder());
  EXPECT_TRUE(FileSpecification(UString(u"C:\\Data\\Sets\\a\\b")).IsFolder());

  // The preferences' road: local application data, then two named folders.
  FileSpecification app =
      FileSpecification::LocalAppDataFolder().GetChildFolder(UString(u"ZARN")).GetChildFolder(UString(u"Quorla FX"));
  EXPECT_TRUE(app.IsFolder());
  EXPECT_EQ(app.GetName(), UString(u"Quorla FX"));
}

TEST_F(FileSpecificationDisk, GetChildFolderOfExistingFolderChangesNothing) {
  FileSpecification folder = FileSpecification(UString(u"C:\\")).GetChildFolder(UString(u"Keep"));
  FileSpecification inside(folder, UString(u"note.txt"));
  WriteFile(inside, "kept");
  FileSpecification again = FileSpecification(UString(u"C:\\")).GetChildFolder(UString(u"Keep"));
  EXPECT_EQ(again, folder);
  EXPECT_EQ(ReadFile(inside), "kept");
  // An empty name creates nothing and names the folder itself.
  EXPECT_EQ(folder.GetChildFolder(UString()), folder);
}

TEST_F(FileSpecificationDisk, GetChildFolderThrowsTheErrorWhenItCannotBeMade) {
  FileSpecification file(UString(u"C:\\plain.txt"));
  WriteFile(file, "x");
  try {
    file.GetChildFolder(UString(u"sub"));
    ADD_FAILURE() << "no exception";
  } catch (uint32_t code) {
    EXPECT_NE(code, 0u);
    EXPECT_NE(code, static_cast<uint32_t>(ERROR_FILE_EXISTS));
    EXPECT_NE(code, static_cast<uint32_t>(ERROR_ALREADY_EXISTS));
  }
  EXPECT_EQ(ReadFile(file), "x");
}

TEST_F(FileSpecificationDisk, ListFolderSeparatesFilesAndFolders) {
  FileSpecification folder = FileSpecification(UString(u"C:\\")).GetChildFolder(UString(u"List"));
  WriteFile(FileSpecification(folder, UString(u"b.xml")), "b");
  WriteFile(FileSpecification(folder, UString(u"a.txt")), "a");
  folder.GetChildFolder(UString(u"Sub"));
  WriteFile(FileSpecification(folder.GetChildFolder(UString(u"Sub")), UString(u"deep.txt")), "d");

  std::vector<FileSpecification> files, folders;
  ASSERT_TRUE(folder.ListFolder(files, folders));
  EXPECT_EQ(Names(files), (std::vector<UString>{UString(u"a.txt"), UString(u"b.xml")}));
  EXPECT_EQ(Names(folders), std::vector<UString>{UString(u"Sub")});
  for (const auto& f : files) EXPECT_EQ(f.GetParentFolder(), folder);
  EXPECT_EQ(folders[0], FileSpecification(folder, UString(u"Sub")));

  // A second listing empties the lists first.
  ASSERT_TRUE(folders[0].ListFolder(files, folders));
  EXPECT_EQ(Names(files), std::vector<UString>{UString(u"deep.txt")});
  EXPECT_TRUE(folders.empty());

  FileSpecification empty = folder.GetChildFolder(UString(u"Empty"));
  EXPECT_TRUE(empty.ListFolder(files, folders));
  EXPECT_TRUE(files.empty() && folders.empty());
}

TEST_F(FileSpecificationDisk, ListFolderOfMissingFolderIsFalseAndEmpty) {
  std::vector<FileSpecification> files(2), folders(3);
  EXPECT_FALSE(FileSpecification(UString(u"C:\\Nowhere")).ListFolder(files, folders));
  EXPECT_TRUE(files.empty());
  EXPECT_TRUE(folders.empty());
}

TEST_F(FileSpecificationDisk, CopyToReplacesAndReportsFailure) {
  FileSpecification source(UString(u"C:\\src.xml"));
  WriteFile(source, "<new/>");
  FileSpecification destination = FileSpecification(UString(u"C:\\")).GetChildFolder(UString(u"Dest"));
  WriteFile(FileSpecification(destination, UString(u"src.xml")), "<old, longer content/>");

  FileSpecification copy = source.CopyTo(destination);
  EXPECT_EQ(copy, FileSpecification(destination, UString(u"src.xml")));
  EXPECT_EQ(ReadFile(copy), "<new/>");
  EXPECT_EQ(ReadFile(source), "<new/>");

  EXPECT_TRUE(FileSpecification(UString(u"C:\\missing.xml")).CopyTo(destination).IsEmpty());
  EXPECT_TRUE(source.CopyTo(FileSpecification(UString(u"C:\\NoSuchFolder"))).IsEmpty());
  EXPECT_FALSE(FileSpecification(UString(u"C:\\NoSuchFolder\\src.xml")).Exists());
}

}  // namespace
