// The filter buffer, extension completion, the overwrite question and the
// open and save dialogs with their streams, answered by scripted dialogs.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "framework/text/FileDialogs.h"
#include "framework/text/FileTypeFilter.h"
#include "platform/ui/testing/ScriptedDialogs.h"
#include "platform/win32/files.h"
#include "platform/win32/testing/TestSupport.h"

namespace Orvanta {
namespace {

std::u16string BufferOf(const FileTypeFilter& filter) {
  return std::u16string(filter.GetBuffer(), filter.GetBufferLength());
}

TEST(FileTypeFilterTest, OneTypeGivesTheAllTypesEntryAndItsOwn) {
  FileTypeFilter filter;
  filter.Add(UString(u"xml"), UString(u"xml"));
  filter.Build();
  // The literal's own terminator is the last of the three closing zeros:
  // one after the last entry, then two more.
  const char16_t expected[] = u"(*.xml)\0*.xml\0xml(*.xml)\0*.xml\0\0";
  EXPECT_EQ(BufferOf(filter), std::u16string(expected, sizeof expected / 2));
}

TEST(FileTypeFilterTest, SeveralTypesJoinInTheAllTypesEntry) {
  FileTypeFilter filter;
  filter.Add(UString(u"Scenes 100%"), UString(u"xml"));
  filter.Add(UString(u"txt"), UString(u"txt"));
  filter.Build();
  const char16_t expected[] = u"(*.xml,*.txt)\0*.xml;*.txt\0Scenes 100%(*.xml)\0*.xml\0txt(*.txt)\0*.txt\0\0";
  EXPECT_EQ(BufferOf(filter), std::u16string(expected, sizeof expected / 2)) << "texts are copied as they are";
  ASSERT_EQ(filter.GetExtensions().size(), 2u);
  EXPECT_EQ(filter.GetExtensions()[1], UString(u"txt"));
}

TEST(FileExtensionTest, ExtensionsAreFoundAndReplaced) {
  struct Case {
    const char16_t* name;
    const char16_t* extension;
    const char16_t* replaced;
  };
  const Case cases[] = {
      {u"Mix", u"", u"Mix.xml"},           {u"Mix.txt", u"txt", u"Mix.xml"},
      {u"Mix.XML", u"XML", u"Mix.xml"},    {u"Live.set.txt", u"txt", u"Live.set.xml"},
      {u"Trailing.", u"", u"Trailing.xml"}, {u".hidden", u"hidden", u".xml"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(GetExtension(UString(c.name)), UString(c.extension)) << UString(c.name).ToUTF8();
    EXPECT_EQ(ReplaceExtension(UString(c.name), UString(u"xml")), UString(c.replaced)) << UString(c.name).ToUTF8();
  }
}

class SaveTest : public ::testing::Test {
 protected:
  SaveTest() {
    fFolder = platform::HostPath(u"C:\\Users\\me\\Scenes");
    std::filesystem::create_directories(fFolder);
    fFilter.Add(UString(u"xml"), UString(u"xml"));
    fFilter.Build();
  }
  void WriteFile(const std::string& name, const std::string& bytes) {
    std::ofstream(fFolder + "/" + name, std::ios::binary) << bytes;
  }
  std::string ReadFile(const std::string& name) {
    std::ifstream in(fFolder + "/" + name, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
  }

  platform::testing::ScopedMachineRoot fRoot;
  std::string fFolder;
  FileTypeFilter fFilter;
  platform::ui::testing::ScriptedMessageBoxes fBoxes;
  platform::ui::testing::ScriptedFileDialogs fDialogs;
};

TEST_F(SaveTest, ConfirmOverwriteCompletesTheExtensionCaseSensitively) {
  struct Case {
    const char16_t* chosen;
    const char16_t* completed;
  };
  const Case cases[] = {
      {u"C:\\Users\\me\\Scenes\\Mix", u"\\\\?\\C:\\Users\\me\\Scenes\\Mix.xml"},
      {u"C:\\Users\\me\\Scenes\\Mix.txt", u"\\\\?\\C:\\Users\\me\\Scenes\\Mix.xml"},
      {u"C:\\Users\\me\\Scenes\\Mix.XML", u"\\\\?\\C:\\Users\\me\\Scenes\\Mix.xml"},
      {u"C:\\Users\\me\\Scenes\\Mix.xml", u"\\\\?\\C:\\Users\\me\\Scenes\\Mix.xml"},
  };
  for (int index : {0, 1, 7}) {
    for (const Case& c : cases) {
      UString path(c.chosen);
      EXPECT_TRUE(ConfirmOverwrite(fFilter, path, index));
      EXPECT_EQ(path, UString(c.completed)) << UString(c.chosen).ToUTF8() << " at entry " << index;
    }
  }
  EXPECT_TRUE(fBoxes.Boxes().empty()) << "nothing exists, nothing is asked";
}

TEST_F(SaveTest, AnExistingFileIsOverwrittenOnlyAfterYes) {
  WriteFile("Mix.xml", "old");
  UString path(u"C:\\Users\\me\\Scenes\\Mix");
  fBoxes.Answer(IDNO);
  EXPECT_FALSE(ConfirmOverwrite(fFilter, path, 0));
  EXPECT_EQ(path, UString(u"C:\\Users\\me\\Scenes\\Mix")) << "a refusal leaves the path";
  ASSERT_EQ(fBoxes.Boxes().size(), 1u);
  const auto& box = fBoxes.Boxes()[0];
  EXPECT_EQ(box.text, u"Mix.xml already exists at this location. \n\nDo you want to overwrite it?");
  EXPECT_EQ(box.caption, u"Overwrite File");
  EXPECT_EQ(box.style, 0x34u);
  EXPECT_EQ(box.owner, nullptr);
  fBoxes.Answer(IDYES);
  EXPECT_TRUE(ConfirmOverwrite(fFilter, path, 0));
  EXPECT_EQ(path, UString(u"\\\\?\\C:\\Users\\me\\Scenes\\Mix.xml"));
}

TEST_F(SaveTest, SaveDialogWritesTheCompletedFile) {
  FileSpecification suggested(UString(u"C:\\Users\\me\\Scenes\\Suggested.xml"));
  fDialogs.Choose(u"C:\\Users\\me\\Scenes\\Live.txt", 2);
  FileSpecification chosen;
  {
    std::unique_ptr<std::ofstream> out = ShowSaveFileDialog(suggested, FileType{0, UString(u"xml")}, chosen);
    ASSERT_NE(out, nullptr);
    *out << "<scene/>";
  }
  EXPECT_EQ(chosen.GetName(), UString(u"Live.xml"));
  EXPECT_EQ(ReadFile("Live.xml"), "<scene/>");
  EXPECT_FALSE(std::filesystem::exists(fFolder + "/Live.txt"));
  ASSERT_EQ(fDialogs.Requests().size(), 1u);
  const auto& request = fDialogs.Requests()[0];
  EXPECT_TRUE(request.save);
  EXPECT_EQ(request.file, u"Suggested.xml");
  EXPECT_EQ(request.initialDir, u"\\\\?\\C:\\Users\\me\\Scenes");
  EXPECT_EQ(request.flags, static_cast<DWORD>(OFN_NONETWORKBUTTON | OFN_NOREADONLYRETURN | OFN_PATHMUSTEXIST |
                                              OFN_HIDEREADONLY));
  ASSERT_EQ(request.filters.size(), 2u);
  EXPECT_EQ(request.filters[1].first, u"xml(*.xml)");
}

TEST_F(SaveTest, RefusingToOverwriteLeavesFileAndChoice) {
  WriteFile("Mix.xml", "old");
  fDialogs.Choose(u"C:\\Users\\me\\Scenes\\Mix.xml");
  fBoxes.Answer(IDNO);
  FileSpecification chosen(UString(u"C:\\Before.xml"));
  EXPECT_EQ(ShowSaveFileDialog(FileSpecification(), FileType{0, UString(u"xml")}, chosen), nullptr);
  EXPECT_EQ(chosen.GetName(), UString(u"Before.xml"));
  EXPECT_EQ(ReadFile("Mix.xml"), "old");
  EXPECT_EQ(fBoxes.Boxes().size(), 1u) << "asked once";
  EXPECT_EQ(fDialogs.Requests().size(), 1u) << "the dialog is not shown again";
  EXPECT_TRUE(fDialogs.Requests()[0].file.empty());
  EXPECT_TRUE(fDialogs.Requests()[0].initialDir.empty());
}

TEST_F(SaveTest, AFailedWriteKeepsTheOldFile) {
  WriteFile("Mix.xml", "old contents");
  fDialogs.Choose(u"C:\\Users\\me\\Scenes\\Mix.xml");
  fBoxes.Answer(IDYES);
  FileSpecification chosen;
  {
    std::unique_ptr<std::ofstream> out = ShowSaveFileDialog(FileSpecification(), FileType{0, UString(u"xml")}, chosen);
    ASSERT_NE(out, nullptr);
    *out << "half";
    out->setstate(std::ios::badbit);
  }
  EXPECT_EQ(ReadFile("Mix.xml"), "old contents");
  int entries = 0;
  for (const auto& entry : std::filesystem::directory_iterator(fFolder)) {
    (void)entry;
    ++entries;
  }
  EXPECT_EQ(entries, 1) << "no temporary file is left behind";
}

TEST_F(SaveTest, OpenDialogReadsTheChosenFile) {
  WriteFile("Mix.xml", "<mix/>");
  fDialogs.Choose(u"C:\\Users\\me\\Scenes\\Mix.xml");
  FileSpecification chosen;
  std::vector<FileType> types{FileType{0, UString(u"xml")}, FileType{0, UString(u"txt")}};
  std::unique_ptr<std::ifstream> in = ShowOpenFileDialog(types, chosen);
  ASSERT_NE(in, nullptr);
  std::string text;
  *in >> text;
  EXPECT_EQ(text, "<mix/>");
  EXPECT_EQ(chosen.GetName(), UString(u"Mix.xml"));
  const auto& request = fDialogs.Requests()[0];
  EXPECT_FALSE(request.save);
  ASSERT_EQ(request.filters.size(), 3u);
  EXPECT_EQ(request.filters[0].first, u"(*.xml,*.txt)");
  EXPECT_EQ(request.flags, static_cast<DWORD>(OFN_NONETWORKBUTTON | OFN_NOREADONLYRETURN | OFN_HIDEREADONLY));

  fDialogs.Cancel();
  FileSpecification unchanged(UString(u"C:\\Kept.xml"));
  EXPECT_EQ(ShowOpenFileDialog(types, unchanged), nullptr);
  EXPECT_EQ(unchanged.GetName(), UString(u"Kept.xml"));
}

}  // namespace
}  // namespace Orvanta
