// The shell namespace's display names: a full path parsed into one item
// per part, the parent folder of the last item and its in-folder name as
// the machine's shell shows it, the STRRET answer copied and freed, and
// every piece handed back to the task allocator.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/com/shlobj.h"

namespace {

using platform::com::LiveShellObjects;
using platform::com::SetShellStepFailure;
using platform::com::ShellStep;

// The parts of an item list, in order.
std::vector<std::u16string> Parts(PCIDLIST_ABSOLUTE list) {
  std::vector<std::u16string> parts;
  for (const BYTE* at = reinterpret_cast<const BYTE*>(list);;) {
    USHORT cb = 0;
    std::memcpy(&cb, at, sizeof cb);
    if (cb == 0) break;
    std::u16string part((cb - sizeof cb) / 2, u'\0');
    std::memcpy(part.data(), at + sizeof cb, part.size() * 2);
    parts.push_back(part);
    at += cb;
  }
  return parts;
}

class ShellNamespaceTest : public ::testing::Test {
 protected:
  ShellNamespaceTest() : fLive(LiveShellObjects()) {}
  ~ShellNamespaceTest() override {
    SetShellStepFailure(ShellStep::kNone);
    EXPECT_EQ(LiveShellObjects(), fLive) << "every folder and allocation was given back";
  }
  // The in-folder name of the path's file, through the four steps.
  static HRESULT InFolderName(const char16_t* path, std::u16string* name, UINT units = 64) {
    PIDLIST_ABSOLUTE list = nullptr;
    HRESULT result = SHParseDisplayName(path, nullptr, &list, 0, nullptr);
    if (FAILED(result)) return result;
    IShellFolder* folder = nullptr;
    PCUITEMID_CHILD child = nullptr;
    result = SHBindToParent(list, IID_IShellFolder, reinterpret_cast<void**>(&folder), &child);
    if (SUCCEEDED(result)) {
      STRRET answer{};
      result = folder->GetDisplayNameOf(child, SHGDN_INFOLDER, &answer);
      if (SUCCEEDED(result)) {
        std::vector<WCHAR> buffer(units, u'#');
        result = StrRetToBufW(&answer, child, buffer.data(), units);
        *name = buffer.data();
        if (FAILED(result) && answer.uType == STRRET_WSTR) CoTaskMemFree(answer.pOleStr);
      }
      folder->Release();
    }
    CoTaskMemFree(list);
    return result;
  }
  int fLive;
};

TEST_F(ShellNamespaceTest, AFullPathGivesOneItemPerPartAndTheFileNameWithItsExtension) {
  PIDLIST_ABSOLUTE list = nullptr;
  ASSERT_EQ(SHParseDisplayName(u"C:\\Program Files\\Capture\\\\Capture Tool.EXE", nullptr, &list, 0, nullptr), S_OK);
  EXPECT_EQ(Parts(list), (std::vector<std::u16string>{u"C:", u"Program Files", u"Capture", u"Capture Tool.EXE"}));
  CoTaskMemFree(list);
  std::u16string name;
  EXPECT_EQ(InFolderName(u"C:\\Program Files\\Capture\\Capture Tool.EXE", &name), S_OK);
  EXPECT_EQ(name, u"Capture Tool.EXE") << "the machine's shell shows extensions";
  EXPECT_EQ(InFolderName(u"\\\\studio\\share\\Editor.exe", &name), S_OK);
  EXPECT_EQ(name, u"Editor.exe");
  EXPECT_EQ(InFolderName(u"C:/Tools/Player.exe", &name), S_OK);
  EXPECT_EQ(name, u"Player.exe");
  EXPECT_EQ(InFolderName(u"C:\\Tools\\Capture Tool.exe", &name, 8), S_OK);
  EXPECT_EQ(name, u"Capture") << "cut to the buffer and terminated";
}

TEST_F(ShellNamespaceTest, APathThatNamesNoFileIsRefused) {
  PIDLIST_ABSOLUTE list = reinterpret_cast<PIDLIST_ABSOLUTE>(&list);
  for (const char16_t* path : {u"", u"Tool.exe", u"C:\\", u"C:", u"\\Tools\\Tool.exe"}) {
    EXPECT_EQ(SHParseDisplayName(path, nullptr, &list, 0, nullptr), E_INVALIDARG) << "a path of no file";
    EXPECT_EQ(list, nullptr);
  }
  EXPECT_EQ(SHParseDisplayName(nullptr, nullptr, &list, 0, nullptr), E_INVALIDARG);
  const std::u16string tooLong = u"C:\\" + std::u16string(256, u'x');
  EXPECT_EQ(SHParseDisplayName(tooLong.c_str(), nullptr, &list, 0, nullptr), E_INVALIDARG) << "a part of 256 units";
}

TEST_F(ShellNamespaceTest, TheFolderAnswersItsInterfacesOnly) {
  PIDLIST_ABSOLUTE list = nullptr;
  ASSERT_EQ(SHParseDisplayName(u"C:\\Tools\\Tool.exe", nullptr, &list, 0, nullptr), S_OK);
  const IID other = {0x12345678, 0x1234, 0x1234, {1, 2, 3, 4, 5, 6, 7, 8}};
  void* folder = &list;
  PCUITEMID_CHILD child = nullptr;
  EXPECT_EQ(SHBindToParent(list, other, &folder, &child), E_NOINTERFACE);
  EXPECT_EQ(folder, nullptr);
  ASSERT_EQ(SHBindToParent(list, IID_IUnknown, &folder, &child), S_OK);
  auto* unknown = static_cast<IUnknown*>(folder);
  void* shellFolder = nullptr;
  ASSERT_EQ(unknown->QueryInterface(IID_IShellFolder, &shellFolder), S_OK);
  EXPECT_EQ(static_cast<IShellFolder*>(shellFolder)->Release(), 1u);
  EXPECT_EQ(unknown->Release(), 0u);
  CoTaskMemFree(list);
}

TEST_F(ShellNamespaceTest, AnAnswerInTheRecordOrBehindTheItemIsCopiedToo) {
  WCHAR buffer[16];
  STRRET answer{};
  answer.uType = STRRET_CSTR;
  std::strcpy(answer.cStr, "Deck.exe");
  ASSERT_EQ(StrRetToBufW(&answer, nullptr, buffer, 16), S_OK);
  EXPECT_EQ(std::u16string(buffer), u"Deck.exe");
  const char item[] = "\x0A\x00name=Deck2";
  answer.uType = STRRET_OFFSET;
  answer.uOffset = 7;
  ASSERT_EQ(StrRetToBufW(&answer, reinterpret_cast<PCUITEMID_CHILD>(item), buffer, 16), S_OK);
  EXPECT_EQ(std::u16string(buffer), u"Deck2");
  EXPECT_EQ(StrRetToBufW(&answer, nullptr, buffer, 16), E_INVALIDARG);
  EXPECT_EQ(StrRetToBufW(&answer, reinterpret_cast<PCUITEMID_CHILD>(item), buffer, 0), E_INVALIDARG);
}

TEST_F(ShellNamespaceTest, AStepSetToFailFailsAndLeavesNothingBehind) {
  for (ShellStep step : {ShellStep::kParse, ShellStep::kBindToParent, ShellStep::kDisplayName, ShellStep::kStrRet}) {
    SetShellStepFailure(step);
    std::u16string name = u"unchanged";
    EXPECT_EQ(InFolderName(u"C:\\Tools\\Tool.exe", &name), E_FAIL) << static_cast<int>(step);
    if (step == ShellStep::kStrRet) {
      EXPECT_EQ(name, u"") << "the buffer is emptied";
    }
  }
  SetShellStepFailure(ShellStep::kNone);
  std::u16string name;
  EXPECT_EQ(InFolderName(u"C:\\Tools\\Tool.exe", &name), S_OK);
  EXPECT_EQ(name, u"Tool.exe");
}

}  // namespace
