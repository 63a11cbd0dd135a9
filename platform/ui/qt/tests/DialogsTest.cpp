// The file dialogs' record handling and the ANSI message box, answered by
// scripted handlers.
#include <gtest/gtest.h>

#include <string>

#include "platform/ui/commdlg.h"
#include "platform/ui/testing/ScriptedDialogs.h"

namespace {

// The filter of one type xml: the all-types entry, then the type's own.
const char16_t kFilter[] = u"(*.xml)\0*.xml\0xml(*.xml)\0*.xml\0\0";

class FileDialogTest : public ::testing::Test {
 protected:
  OPENFILENAMEW Record() {
    OPENFILENAMEW record{};
    record.lStructSize = sizeof(OPENFILENAMEW);
    record.lpstrFilter = kFilter;
    record.lpstrFile = fFile;
    record.nMaxFile = 1024;
    record.lpstrFileTitle = fTitle;
    record.nMaxFileTitle = 1024;
    return record;
  }
  char16_t fFile[1024] = {0};
  char16_t fTitle[1024] = {0};
  platform::ui::testing::ScriptedFileDialogs fDialogs;
};

TEST_F(FileDialogTest, TheHandlerSeesTheRecordAndItsAnswerComesBack) {
  std::u16string suggested = u"Mix 100%.xml";
  suggested.copy(fFile, suggested.size());
  OPENFILENAMEW record = Record();
  record.lpstrInitialDir = u"C:\\Users\\me";
  record.Flags = OFN_PATHMUSTEXIST;
  fDialogs.Choose(u"C:\\Users\\me\\Scenes\\Live.set.xml", 2);
  ASSERT_TRUE(GetSaveFileNameW(&record));
  ASSERT_EQ(fDialogs.Requests().size(), 1u);
  const platform::ui::FileDialogRequest& request = fDialogs.Requests()[0];
  EXPECT_TRUE(request.save);
  ASSERT_EQ(request.filters.size(), 2u);
  EXPECT_EQ(request.filters[0].first, u"(*.xml)");
  EXPECT_EQ(request.filters[0].second, u"*.xml");
  EXPECT_EQ(request.filters[1].first, u"xml(*.xml)");
  EXPECT_EQ(request.filterIndex, 1u) << "index 0 picks the first entry";
  EXPECT_EQ(request.file, u"Mix 100%.xml") << "shown exactly as written";
  EXPECT_EQ(request.initialDir, u"C:\\Users\\me");
  EXPECT_EQ(request.flags, static_cast<DWORD>(OFN_PATHMUSTEXIST));
  EXPECT_EQ(std::u16string(fFile), u"C:\\Users\\me\\Scenes\\Live.set.xml");
  EXPECT_EQ(std::u16string(fTitle), u"Live.set.xml");
  EXPECT_EQ(record.nFilterIndex, 2u);
  EXPECT_EQ(record.nFileOffset, 19);
  EXPECT_EQ(std::u16string(fFile + record.nFileExtension), u"xml");
}

TEST_F(FileDialogTest, CancelAndFailuresAnswerFalseWithTheirCodes) {
  OPENFILENAMEW record = Record();
  fDialogs.Cancel();
  EXPECT_FALSE(GetOpenFileNameW(&record));
  EXPECT_EQ(CommDlgExtendedError(), 0u) << "a cancel is no error";
  EXPECT_FALSE(fDialogs.Requests()[0].save);

  record.lStructSize = 40;
  EXPECT_FALSE(GetOpenFileNameW(&record));
  EXPECT_EQ(CommDlgExtendedError(), static_cast<DWORD>(CDERR_STRUCTSIZE));
  EXPECT_EQ(fDialogs.Requests().size(), 1u) << "no dialog for a bad record";

  record = Record();
  record.nMaxFile = 10;
  fDialogs.Choose(u"C:\\a rather long name.xml");
  EXPECT_FALSE(GetOpenFileNameW(&record));
  EXPECT_EQ(CommDlgExtendedError(), static_cast<DWORD>(FNERR_BUFFERTOOSMALL));
  EXPECT_EQ(fFile[0], 26) << "the units the path needs, with its zero";
  EXPECT_EQ(record.nFilterIndex, 0u) << "nothing else is written";
}

TEST_F(FileDialogTest, WithoutHandlerOffscreenEveryDialogIsCancelled) {
  platform::ui::SetFileDialogHandler(nullptr);
  OPENFILENAMEW record = Record();
  EXPECT_FALSE(GetOpenFileNameW(&record));
  EXPECT_EQ(CommDlgExtendedError(), 0u);
  EXPECT_EQ(fFile[0], 0);
}

TEST(MessageBoxTest, AnsiTextIsConvertedAndRecorded) {
  platform::ui::testing::ScriptedMessageBoxes boxes;
  boxes.Answer(IDNO);
  EXPECT_EQ(MessageBoxA(nullptr, "caf\xE9 100%", "Title", MB_YESNO | MB_ICONWARNING), IDNO);
  EXPECT_EQ(MessageBoxA(nullptr, "second", nullptr, MB_OK), IDOK);
  ASSERT_EQ(boxes.Boxes().size(), 2u);
  EXPECT_EQ(boxes.Boxes()[0].text, u"caf\u00E9 100%");
  EXPECT_EQ(boxes.Boxes()[0].caption, u"Title");
  EXPECT_EQ(boxes.Boxes()[0].style, 0x34u);
  EXPECT_EQ(boxes.Boxes()[1].caption, u"Error") << "the default caption";
}

// A box that nobody answers (no handler, no screen) gives its default
// button: the second one where the flags ask for it, so that a question
// whose safe answer is Cancel (0x131) is not taken for OK.
TEST(MessageBoxTest, AnUnansweredBoxGivesItsDefaultButton) {
  struct Case {
    UINT style;
    int answer;
  };
  const Case cases[] = {
      {MB_OKCANCEL | MB_ICONWARNING | MB_DEFBUTTON2, IDCANCEL},  // 0x131
      {MB_OKCANCEL | MB_ICONWARNING, IDOK},
      {MB_RETRYCANCEL | MB_ICONWARNING, IDRETRY},
      {MB_RETRYCANCEL | MB_DEFBUTTON2, IDCANCEL},
      {MB_YESNO | MB_DEFBUTTON2, IDNO},
      {MB_OK | MB_DEFBUTTON2, IDOK},
  };
  platform::ui::SetMessageBoxHandler(nullptr);
  for (const Case& c : cases) EXPECT_EQ(MessageBoxW(nullptr, u"unanswered", u"Title", c.style), c.answer) << c.style;
}

}  // namespace
