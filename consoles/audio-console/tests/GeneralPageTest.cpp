// The General page on the real driver: its lists, the slave clock rows of
// the further interfaces with the controls below them moved down, the
// Windows-audio boxes and the pedal with its key selector.
#include <QtCore/Qt>

#include "consoles/audio-console/GeneralPage.h"
#include "consoles/audio-console/KeySelector.h"
#include "consoles/audio-console/tests/PageOnDriver.h"
#include "platform/mfc/versionhelpers.h"
#include "platform/ui/testing/WindowInput.h"
#include "platform/ui/testing/WindowPixels.h"

namespace audioconsole_testing {
namespace {

using audioconsole::GeneralPage;
using platform::ui::testing::WindowInput;

class GeneralPageTest : public PageOnDriver {
 protected:
  void TearDown() override {
    fPage.reset();
    platform::mfc::SetModalDialogHook(nullptr);
    platform::mfc::SetSystemVersion(10, 0);
    PageOnDriver::TearDown();
  }
  void MakeGeneralPage() {
    fHost = std::make_unique<TestHost>();
    ASSERT_TRUE(fHost->Create(kHostTemplate));
    fHost->ShowWindow(SW_SHOW);
    fPage = std::make_unique<GeneralPage>(fHost.get(), nullptr, &fToken, fHost.get());
    ASSERT_TRUE(fPage->Create(GeneralPage::kTemplate, fHost.get()));
    fPage->ShowWindow(SW_SHOW);
    fPage->active = true;
  }
  HWND Item(int id) { return fPage->GetDlgItem(id); }
  int Top(int id) {
    RECT r{};
    GetWindowRect(Item(id), &r);
    POINT p{r.left, r.top};
    ScreenToClient(fPage->GetSafeHwnd(), &p);
    return p.y;
  }
  std::u16string Text(int id) {
    char16_t buffer[256] = {};
    GetWindowTextW(Item(id), reinterpret_cast<LPWSTR>(buffer), 256);
    return buffer;
  }
  static int TemplateTop(int dialogUnits) { return dialogUnits * 13 / 8; }
  std::unique_ptr<GeneralPage> fPage;
};

TEST_F(GeneralPageTest, ListsShowTheDriversRatesAndBufferSamplesAndOneInterfaceHasNoSlaveRows) {
  ASSERT_NE(AddUnit(12), nullptr);
  MakeGeneralPage();
  CComboBox buffers;
  buffers.m_hWnd = Item(GeneralPage::kBufferSize);
  // The driver's sizes 4, 6, 8, 12, 16, 32 and 64 (units of 16 samples).
  const std::vector<std::u16string> expected = {u"64", u"96", u"128", u"192", u"256", u"512", u"1024"};
  EXPECT_EQ(Entries(buffers), expected);
  EXPECT_GE(buffers.GetCurSel(), 0) << "the current size is selected";
  CComboBox rates;
  rates.m_hWnd = Item(GeneralPage::kSampleRate);
  SetRate(96000);
  fPage->Refresh();
  EXPECT_EQ(rates.GetLBText(rates.GetCurSel()), u"96000");
  EXPECT_EQ(rates.GetLBText(0), u"44100");
  // The master clock's name has no ':' with one interface: no slave rows,
  // the lower controls where the template has them.
  for (int r = 0; r < 3; ++r) EXPECT_FALSE(IsWindowVisible(Item(GeneralPage::kFirstSlaveCombo + r)));
  EXPECT_EQ(fPage->Shift(), 0);
  EXPECT_EQ(Top(GeneralPage::kStereoPairs), TemplateTop(69));
  EXPECT_EQ(Top(GeneralPage::kEnablePedal), TemplateTop(125));
  EXPECT_EQ(Top(GeneralPage::kPedalUpText), TemplateTop(171));
}

TEST_F(GeneralPageTest, FourFurtherInterfacesGiveThreeSlaveRowsAndMoveTheLowerControlsBy60) {
  std::vector<TestAudioUnit*> units;
  for (uint64_t u = 0; u < 5; ++u) {
    units.push_back(AddUnit(12, 0x40 + u));
    ASSERT_NE(units.back(), nullptr);
    units.back()->clockSources = {0, 1, 6};
    units.back()->clockSourceNames = {u"Internal", u"Word Clock", u"SMPTE"};
  }
  MakeGeneralPage();
  EXPECT_EQ(fPage->Shift(), 60);
  for (int r = 0; r < 3; ++r) {
    EXPECT_TRUE(IsWindowVisible(Item(GeneralPage::kFirstSlaveCombo + r))) << r;
    EXPECT_EQ(Text(GeneralPage::kFirstSlaveLabel + r).find(u" Clock Source:") != std::u16string::npos, true);
  }
  EXPECT_EQ(Top(GeneralPage::kStereoPairs), TemplateTop(69) + 60);
  EXPECT_EQ(Top(GeneralPage::kPedalUpText), TemplateTop(171) + 60);
  // Row 2 belongs to the third interface (the first gives the master).
  CComboBox row2;
  row2.m_hWnd = Item(GeneralPage::kFirstSlaveCombo + 1);
  ASSERT_EQ(row2.GetCount(), 2);
  row2.SetCurSel(1);
  SendMessageW(fPage->GetSafeHwnd(), WM_COMMAND, MAKEWPARAM(GeneralPage::kFirstSlaveCombo + 1, CBN_SELCHANGE),
               reinterpret_cast<LPARAM>(row2.m_hWnd));
  EXPECT_EQ(units[2]->GetClockChoice(), 1u);
  EXPECT_EQ(units[1]->GetClockChoice(), static_cast<uint32_t>(AudioDevice::kFollowSystemClock));
  EXPECT_EQ(units[3]->GetClockChoice(), static_cast<uint32_t>(AudioDevice::kFollowSystemClock));
  // A refill with the same master moves nothing further.
  fPage->Refresh();
  EXPECT_EQ(Top(GeneralPage::kStereoPairs), TemplateTop(69) + 60);
}

TEST_F(GeneralPageTest, TheWindowsAudioBoxesFollowTheSystemAndTheWaveFlags) {
  ASSERT_NE(AddUnit(12), nullptr);
  StatusBlock s{};
  zarnfw::SetWaveFlags(&s, 4, 2);  // WaveRT on, stereo pairs off
  platform::mfc::SetSystemVersion(5, 1);
  MakeGeneralPage();
  EXPECT_FALSE(IsWindowEnabled(Item(GeneralPage::kWaveRT)));
  EXPECT_EQ(SendMessageW(Item(GeneralPage::kWaveRT), BM_GETCHECK, 0, 0), BST_UNCHECKED);
  ASSERT_TRUE(IsWindowEnabled(Item(GeneralPage::kStereoPairs)));
  SendMessageW(Item(GeneralPage::kStereoPairs), BM_CLICK, 0, 0);
  EXPECT_EQ(zarnfw::GetWaveFlags(&s) & 2, 2u) << "SetWaveFlags (2, 0)";
  SendMessageW(Item(GeneralPage::kStereoPairs), BM_CLICK, 0, 0);
  EXPECT_EQ(zarnfw::GetWaveFlags(&s) & 2, 0u) << "SetWaveFlags (0, 2)";
  EXPECT_EQ(zarnfw::GetWaveFlags(&s) & 4, 4u) << "the other bits kept";

  fPage.reset();
  platform::mfc::SetSystemVersion(10, 0);
  zarnfw::SetWaveFlags(&s, 8, 0);
  MakeGeneralPage();
  EXPECT_FALSE(IsWindowEnabled(Item(GeneralPage::kStereoPairs))) << "bit 8 locks the stereo pairs";
  EXPECT_TRUE(IsWindowEnabled(Item(GeneralPage::kWaveRT)));
  EXPECT_EQ(SendMessageW(Item(GeneralPage::kWaveRT), BM_GETCHECK, 0, 0), BST_CHECKED);
}

TEST_F(GeneralPageTest, ThePedalBoxAndTheKeySelectorStoreThePedalKeys) {
  ASSERT_NE(AddUnit(12), nullptr);
  StatusBlock s{};
  zarnfw::SetPedalEnabled(&s, 1);
  MakeGeneralPage();
  ASSERT_EQ(SendMessageW(Item(GeneralPage::kEnablePedal), BM_GETCHECK, 0, 0), BST_CHECKED);
  EXPECT_EQ(Text(GeneralPage::kPedalDownText), u"None");
  EXPECT_TRUE(IsWindowEnabled(Item(GeneralPage::kSetPedalDown)));

  // "Set" of Pedal Down: CTRL+F5 in the key selector, then OK.
  platform::mfc::SetModalDialogHook([](HWND hwnd, WORD id) {
    EXPECT_EQ(id, audioconsole::KeySelector::kTemplate);
    WindowInput input(hwnd);
    WindowInput::Pump();
    input.KeyDown(Qt::Key_Control, platform::ui::testing::kCtrl);
    input.Key(Qt::Key_F5, nullptr, platform::ui::testing::kCtrl);
    input.KeyUp(Qt::Key_Control);
    SendMessageW(GetDlgItem(hwnd, IDOK), BM_CLICK, 0, 0);
  });
  SendMessageW(Item(GeneralPage::kSetPedalDown), BM_CLICK, 0, 0);
  EXPECT_EQ(Text(GeneralPage::kPedalDownText), u"CTRL - F5");
  uint32_t keyLParam = 0, packedKey = 0;
  zarnfw::GetPedalKey(&s, 0, &keyLParam, &packedKey);
  EXPECT_EQ(packedKey, (116u << 8) | 1u);
  EXPECT_EQ((keyLParam >> 16) & 0xFF, 0x3Fu);
  zarnfw::GetPedalKey(&s, 1, &keyLParam, &packedKey);
  EXPECT_EQ(packedKey, 0u) << "the released pedal's key is untouched";

  // Unticking the box turns the pedal off and empties both key texts.
  SendMessageW(Item(GeneralPage::kEnablePedal), BM_CLICK, 0, 0);
  EXPECT_EQ(zarnfw::GetPedalEnabled(&s), 0u);
  for (int id : {GeneralPage::kSetPedalDown, GeneralPage::kPedalDownLabel, GeneralPage::kSetPedalUp,
                 GeneralPage::kPedalUpLabel})
    EXPECT_FALSE(IsWindowEnabled(Item(id))) << id;
  EXPECT_EQ(Text(GeneralPage::kPedalDownText), u"");
  EXPECT_EQ(Text(GeneralPage::kPedalUpText), u"");
}

// A screenshot of the page of a Tavrikmk3 at 48000 Hz shows the labels and
// the chosen entries of its lists.
TEST_F(GeneralPageTest, AScreenshotShowsTheLabelsAndTheChosenEntries) {
  ASSERT_NE(AddUnit(12), nullptr);
  SetRate(48000);
  MakeGeneralPage();
  const auto shot = platform::ui::testing::WindowPixels::Capture(fHost->GetSafeHwnd(), "general-page-tavrikmk3-48000");
  ASSERT_GT(shot.Width(), 0);
  auto dark = [&](HWND control, int inset) {
    RECT r{};
    GetWindowRect(control, &r);
    POINT a{r.left, r.top}, b{r.right, r.bottom};
    ScreenToClient(fHost->GetSafeHwnd(), &a);
    ScreenToClient(fHost->GetSafeHwnd(), &b);
    int n = 0;
    for (int y = a.y + 3; y < b.y - 3; ++y)
      for (int x = a.x + 3; x < b.x - inset; ++x) {
        const uint32_t p = shot.At(x, y);
        if (((p >> 16) & 0xFF) < 0x80 && ((p >> 8) & 0xFF) < 0x80 && (p & 0xFF) < 0x80) ++n;
      }
    return n;
  };
  for (int id : {GeneralPage::kSampleRate, GeneralPage::kBufferSize, GeneralPage::kMasterClock})
    EXPECT_GT(dark(Item(id), 24), 10) << "the chosen entry of " << id;
  for (int id : {GeneralPage::kStereoPairs, GeneralPage::kEnablePedal, GeneralPage::kPedalDownLabel})
    EXPECT_GT(dark(Item(id), 0), 10) << "the text of " << id;
  EXPECT_EQ(dark(Item(GeneralPage::kFirstSlaveCombo), 0), 0) << "no slave row with one interface";
}

}  // namespace
}  // namespace audioconsole_testing
