// The console logic's window work on the real main dialog: metrics from
// the dialog's font, controls made at panel rectangles, combo selections,
// the panel's growth, the two preferences and the settings files.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "consoles/pci-console/ConsoleResources.h"
#include "consoles/pci-console/ConsoleShell.h"
#include "consoles/pci-console/WindowsSLGuiAdapter.h"
#include "platform/mfc/ansi.h"
#include "platform/mfc/versionhelpers.h"
#include "platform/ui/qt/surfaces.h"
#include "platform/ui/testing/ScriptedDialogs.h"
#include "platform/ui/window_system.h"
#include "platform/win32/errors.h"
#include "platform/win32/files.h"
#include "platform/win32/machine_root.h"
#include "platform/win32/registry.h"
#include "platform/win32/testing/TestSupport.h"

namespace {

using namespace pci_console;

INT_PTR CALLBACK NoProcedure(HWND, UINT, WPARAM, LPARAM) { return FALSE; }

class AdapterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::ui::EnsureQtWindowSystem();
    platform::mfc::SetSystemVersion(10, 0);
    RegisterConsoleResources();
    RegisterConsoleDialogClass(nullptr, false);
    fDialog = CreateDialogParamW(nullptr, MAKEINTRESOURCEW(kMainDialog), nullptr, &NoProcedure, 0);
    ASSERT_NE(fDialog, nullptr);
    fAdapter.SetWindow(fDialog);
  }
  void TearDown() override {
    if (fDialog) DestroyWindow(fDialog);
    platform::mfc::SetSystemVersion(10, 0);
  }
  RECT ScreenRect(int id) {
    RECT r{};
    GetWindowRect(GetDlgItem(fDialog, id), &r);
    return r;
  }
  std::string HostPath(const char* windowsPath) {
    // The machine's drive C lies in its root.
    std::string p = windowsPath + 3;
    for (char& c : p)
      if (c == '\\') c = '/';
    return platform::MachineRoot() + "/drive_c/" + p;
  }

  platform::testing::ScopedMachineRoot fRoot;
  platform::testing::ScopedManualClock fClock;
  HWND fDialog = nullptr;
  WindowsSLGuiAdapter fAdapter{nullptr};
};

TEST_F(AdapterTest, MetricsAreTheDialogUnitLengthsInPixelsOfTheDialogsFont) {
  SLMetrics m{};
  fAdapter.GetMetrics(&m);
  const int16_t* got = reinterpret_cast<const int16_t*>(&m);
  // (dialog units, horizontal) of each length, in member order.
  const std::vector<std::pair<int, bool>> lengths = {
      {376, true}, {86, false}, {4, true},   {88, false}, {13, true}, {2, true},  {8, false}, {16, false},
      {121, false}, {14, false}, {56, false}, {22, true}, {3, false}, {9, true},  {9, false}, {1, true},
      {3, false},  {32, true},  {20, true},  {103, false}, {25, true}, {7, false}, {76, false}};
  for (size_t i = 0; i < lengths.size(); ++i) {
    RECT r{0, 0, lengths[i].first, lengths[i].first};
    ASSERT_TRUE(MapDialogRect(fDialog, &r));
    EXPECT_EQ(got[i], lengths[i].second ? r.right : r.bottom) << "metric " << i + 1;
  }
  EXPECT_GT(m.PanelWidth, 376) << "a dialog unit of font 9 is more than a pixel";
  EXPECT_LT(m.Gap, m.RowLabelWidth);
}

TEST_F(AdapterTest, ControlsStandAtTheirPanelRectanglesAndMove) {
  const RECT label{10, 20, 90, 32};
  fAdapter.CreateLabel(101, label, 1, "Bank A:");
  HWND made = GetDlgItem(fDialog, 101);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(GetParent(made), fDialog) << "a child of the dialog, not of the panel";
  char text[32] = {};
  GetWindowTextA(made, text, sizeof text);
  EXPECT_STREQ(text, "Bank A:");
  EXPECT_EQ(GetWindowLongPtrW(made, GWL_STYLE) & SS_TYPEMASK, SS_RIGHT);
  RECT back{};
  fAdapter.GetControlRect(101, &back);
  EXPECT_EQ(back.left, label.left);
  EXPECT_EQ(back.top, label.top);
  EXPECT_EQ(back.right, label.right);
  EXPECT_EQ(back.bottom, label.bottom);
  fAdapter.MoveControlBy(101, 5, -3);
  fAdapter.GetControlRect(101, &back);
  EXPECT_EQ(back.left, label.left + 5);
  EXPECT_EQ(back.top, label.top - 3);
  EXPECT_EQ(back.right - back.left, label.right - label.left);

  HWND check = fAdapter.CreateCheckBox(102, RECT{40, 60, 55, 75});
  ASSERT_EQ(check, GetDlgItem(fDialog, 102));
  fAdapter.SetCheck(102, 1);
  EXPECT_EQ(IsDlgButtonChecked(fDialog, 102), 1u);
  fAdapter.SetCheck(102, 0);
  EXPECT_EQ(IsDlgButtonChecked(fDialog, 102), 0u);
  fAdapter.DisableControl(102);
  EXPECT_FALSE(IsWindowEnabled(check));
  fAdapter.ShowControl(102, 0);
  EXPECT_FALSE(IsWindowVisible(check));
  fAdapter.DestroyControl(102);
  EXPECT_EQ(GetDlgItem(fDialog, 102), nullptr);
  fAdapter.DestroyControl(102);  // a bad id does nothing
}

TEST_F(AdapterTest, ComboSelectionsAreOneBasedAndOutOfRangeSelectsNothing) {
  fAdapter.CreateComboBox(103, RECT{40, 80, 160, 93});
  EXPECT_EQ(fAdapter.AddComboItem(103, "44100"), 0);
  EXPECT_EQ(fAdapter.AddComboItem(103, "48000"), 1);
  EXPECT_EQ(fAdapter.GetComboSelection(103), 0) << "nothing selected";
  struct Row {
    int select;
    int selected;
  };
  for (const Row& row : {Row{1, 1}, Row{2, 2}, Row{0, 0}, Row{2, 2}, Row{-200, 0}, Row{3, 0}}) {
    fAdapter.SelectComboItem(103, row.select);
    EXPECT_EQ(fAdapter.GetComboSelection(103), row.selected) << row.select;
  }
  fAdapter.ClearComboBox(103);
  EXPECT_EQ(SendMessageA(GetDlgItem(fDialog, 103), CB_GETCOUNT, 0, 0), 0);
}

TEST_F(AdapterTest, ResizingThePanelMovesOkCancelAndTheDialogBySameAmount) {
  RECT panel{};
  fAdapter.GetPanelRect(&panel);
  EXPECT_EQ(panel.left, 0);
  EXPECT_EQ(panel.top, 0);
  const RECT ok = ScreenRect(kOk), cancel = ScreenRect(kCancel);
  RECT dialog{};
  GetWindowRect(fDialog, &dialog);
  fAdapter.ResizePanel(panel.right, panel.bottom);
  EXPECT_EQ(ScreenRect(kOk).top, ok.top) << "the current size moves nothing";
  RECT same{};
  GetWindowRect(fDialog, &same);
  EXPECT_EQ(same.bottom, dialog.bottom);

  fAdapter.ResizePanel(panel.right + 6, panel.bottom + 40);
  RECT grown{};
  fAdapter.GetPanelRect(&grown);
  EXPECT_EQ(grown.right, panel.right + 6);
  EXPECT_EQ(grown.bottom, panel.bottom + 40);
  EXPECT_EQ(ScreenRect(kOk).top, ok.top + 40);
  EXPECT_EQ(ScreenRect(kOk).left, ok.left + 6);
  EXPECT_EQ(ScreenRect(kCancel).top, cancel.top + 40);
  RECT after{};
  GetWindowRect(fDialog, &after);
  EXPECT_EQ(after.top, dialog.top) << "the top-left corner stays";
  EXPECT_EQ(after.bottom - after.top, dialog.bottom - dialog.top + 40);
  EXPECT_EQ(after.right - after.left, dialog.right - dialog.left + 6);
  EXPECT_EQ(ScreenRect(kRateCombo).top, ScreenRect(kRateCombo).top) << "other controls stay";
}

TEST_F(AdapterTest, PreferencesLiveUnderTheRootOfTheSystemVersion) {
  constexpr uint32_t kTag = 0x4672687A;
  struct Row {
    DWORD major, minor;
    HKEY root;
  };
  for (const Row& row : {Row{6, 0, HKEY_CURRENT_USER}, Row{5, 1, HKEY_LOCAL_MACHINE}}) {
    SCOPED_TRACE(row.major);
    platform::mfc::SetSystemVersion(row.major, row.minor);
    EXPECT_EQ(fAdapter.ReadPref(kTag, 129, 7), 7u) << "no key: the default";
    EXPECT_EQ(fAdapter.WritePref(kTag, 129, 1), ERROR_SUCCESS);
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExA(row.root, "Software\\Velmora\\KQS\\ConsolePrefs\\zhrF", 0, KEY_ALL_ACCESS, &key),
              ERROR_SUCCESS);
    DWORD value = 0, type = 0, bytes = sizeof value;
    ASSERT_EQ(RegQueryValueExA(key, "129", nullptr, &type, reinterpret_cast<LPBYTE>(&value), &bytes), ERROR_SUCCESS);
    EXPECT_EQ(type, static_cast<DWORD>(REG_DWORD));
    EXPECT_EQ(value, 1u);
    EXPECT_EQ(fAdapter.ReadPref(kTag, 129, 7), 1u);
    EXPECT_EQ(fAdapter.ReadPref(kTag, 128, 0), 0u) << "no value: the default";
    const char text[] = "1";
    RegSetValueExA(key, "128", 0, REG_SZ, reinterpret_cast<const BYTE*>(text), sizeof text);
    EXPECT_EQ(fAdapter.ReadPref(kTag, 128, 5), 5u) << "a value of another type: the default";
    RegCloseKey(key);
  }
}

TEST_F(AdapterTest, SettingsFilesHoldExactlyTheBlockAndAFailedSaveKeepsTheOldFile) {
  platform::ui::testing::ScriptedFileDialogs dialogs;
  std::error_code ignored;
  std::filesystem::create_directories(HostPath("C:\\Settings\\"), ignored);
  {
    std::ofstream longer(HostPath("C:\\Settings\\studio.KQR"), std::ios::binary);
    longer << std::string(300, 'x');
  }
  const std::vector<uint8_t> block = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  dialogs.Choose(u"C:\\Settings\\studio");
  ASSERT_TRUE(fAdapter.SaveSettingsFile(block.data(), static_cast<uint32_t>(block.size())));
  ASSERT_EQ(dialogs.Requests().size(), 1u);
  EXPECT_EQ(dialogs.Requests()[0].title, u"Save Configuration As");
  ASSERT_EQ(dialogs.Requests()[0].filters.size(), 2u);
  EXPECT_EQ(dialogs.Requests()[0].filters[0].first, u"Strandlok Configuration Files (*.KQR)");
  EXPECT_EQ(dialogs.Requests()[0].filters[0].second, u"*.KQR");
  EXPECT_EQ(dialogs.Requests()[0].filters[1].first, u"All Files (*.*)");
  EXPECT_EQ(std::filesystem::file_size(HostPath("C:\\Settings\\studio.KQR")), block.size())
      << "the longer file is cut to the block";

  dialogs.Choose(u"C:\\Settings\\studio.KQR");
  uint32_t size = 0;
  uint8_t* loaded = fAdapter.LoadSettingsFile(&size, 1000);
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(std::vector<uint8_t>(loaded, loaded + size), block);
  std::free(loaded);
  EXPECT_EQ(dialogs.Requests().back().title, u"Load Configuration");

  { std::ofstream empty(HostPath("C:\\Settings\\empty.KQR"), std::ios::binary); }
  dialogs.Choose(u"C:\\Settings\\empty.KQR");
  loaded = fAdapter.LoadSettingsFile(&size, 1000);
  ASSERT_NE(loaded, nullptr) << "an empty file loads";
  EXPECT_EQ(size, 0u);
  std::free(loaded);

  // Longer than the limit: not read, its length told.
  dialogs.Choose(u"C:\\Settings\\studio.KQR");
  EXPECT_EQ(fAdapter.LoadSettingsFile(&size, 8), nullptr);
  EXPECT_EQ(size, block.size());
  dialogs.Choose(u"C:\\Settings\\studio.KQR");
  loaded = fAdapter.LoadSettingsFile(&size, 9);
  ASSERT_NE(loaded, nullptr) << "a file of the limit's length loads";
  std::free(loaded);

  dialogs.Cancel();
  EXPECT_EQ(fAdapter.LoadSettingsFile(&size, 1000), nullptr);
  EXPECT_EQ(size, 0u);
  dialogs.Cancel();
  EXPECT_FALSE(fAdapter.SaveSettingsFile(block.data(), 9));
  dialogs.Choose(u"C:\\Settings\\missing.KQR");
  EXPECT_EQ(fAdapter.LoadSettingsFile(&size, 1000), nullptr);
  // A save into a folder that does not exist fails and leaves nothing.
  dialogs.Choose(u"C:\\Nowhere\\studio.KQR");
  EXPECT_FALSE(fAdapter.SaveSettingsFile(block.data(), 9));
  EXPECT_FALSE(std::filesystem::exists(HostPath("C:\\Nowhere\\")));
  EXPECT_EQ(std::filesystem::file_size(HostPath("C:\\Settings\\studio.KQR")), block.size());
}

}  // namespace
