// The device page on the real driver: the rows it lays out per interface
// model and sample rate, the page of an interface the driver does not use,
// the information line it hands the host, and its row and check-box
// handlers.
#include "consoles/audio-console/tests/PageOnDriver.h"

#include "platform/mfc/dialogs.h"

namespace audioconsole_testing {
namespace {

using Labels = std::vector<std::u16string>;

class DeviceTabTest : public PageOnDriver {};

struct RowCase {
  uint32_t model;
  uint32_t rate;
  bool videoSync;
  Labels options;  // the driver's model-specific option names
  Labels rows;     // every label shown, in row order
};

const Labels kTavrikOpticals = {u"Optical Input A:", u"Optical Output A:", u"Optical Input B:", u"Optical Output B:"};

Labels Join(std::initializer_list<Labels> parts) {
  Labels all;
  for (const Labels& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

const Labels kQuivenBanks = {u"Analog Input:",  u"Analog Output:", u"AES/EBU Input:",
                             u"AES/EBU Output:", u"ADAT Input:",    u"ADAT Output:"};
const Labels kSdiBanks = {u"SDI Input:", u"SDI/HDMI Output:"};
const Labels kQuivenTail = {u"Sample Rate Convert:", u"Additional Audio Delay:", u"Programmable Meters:"};

TEST_F(DeviceTabTest, RowsFollowTheModelAndTheSampleRate) {
  const std::vector<RowCase> cases = {
      {7, 44100, false, {}, {u"Phones Assignment:", u"Main Out Volume"}},
      {12, 48000, false, {}, Join({{u"Phones Assign:"}, kTavrikOpticals, {u"Main Out Assign:", u"Return Assign:"}})},
      {12, 96000, false, {},
       Join({{u"Phones Assign:"}, kTavrikOpticals, {u"Main Out Assign:", u"Return Assign:", u"Word Out:"}})},
      {12, 192000, false, {}, {u"Phones Assign:", u"Main Out Assign:", u"Return Assign:", u"Word Out:"}},
      {13, 96000, false, {},
       Join({{u"Phones Assign:"},
             kTavrikOpticals,
             {u"Main Out Assign:", u"Return Assign:", u"Programmable Meters:", u"Sample Rate Convert:", u"Word Out:"}})},
      {13, 176400, false, {}, {u"Phones Assign:", u"Main Out Assign:", u"Return Assign:", u"Word Out:"}},
      {10, 48000, false, {}, Join({{u"Phones Assignment:"}, kQuivenBanks, kSdiBanks, kQuivenTail})},
      {10, 88200, false, {}, Join({{u"Phones Assignment:"}, kQuivenBanks, kSdiBanks, kQuivenTail, {u"Word Out:"}})},
      {10, 48000, true, {}, Join({{u"Phones Assignment:"}, kQuivenBanks, kQuivenTail})},
      {10, 176400, false, {}, Join({kQuivenTail, {u"Word Out:"}})},
      {11, 96000, true, {}, Join({{u"Phones Assignment:"}, kQuivenBanks, kQuivenTail, {u"Word Out:"}})},
      {14, 192000, false, {}, {u"Phones Assign:", u"Main Out Assign:", u"Return Assign:"}},
      {22, 192000, false, {}, {u"Phones Assign:", u"Main Out Assign:", u"Return Assign:"}},
      {22, 48000, false, {},
       {u"Phones Assign:", u"Optical Input A:", u"Optical Output A:", u"Main Out Assign:", u"Return Assign:"}},
      {17, 48000, false, {}, {u"Optical Input:", u"Optical Output:"}},
      {25, 48000, false, {}, {u"Optical Input:", u"Optical Output:"}},
      {0, 48000, false, {}, {u"Optical Input:", u"Optical Output:", u"Monitor Input:"}},
      {6, 48000, false, {}, {u"Phones Assignment:"}},
      {7, 44100, false, {u"Clock Mode", u"Meter Hold"},
       {u"Phones Assignment:", u"Main Out Volume", u"Clock Mode", u"Meter Hold"}},
      // The largest layout fills all thirteen rows: options would run past
      // the page and are left out.
      {10, 96000, false, {u"Clock Mode", u"Meter Hold"},
       Join({{u"Phones Assignment:"}, kQuivenBanks, kSdiBanks, kQuivenTail, {u"Word Out:"}})},
      // Past the sixth option menu nothing more is listed.
      {6, 48000, false, {u"O1", u"O2", u"O3", u"O4", u"O5", u"O6", u"O7", u"O8"},
       {u"Phones Assignment:", u"O1", u"O2", u"O3", u"O4", u"O5", u"O6"}},
  };
  for (const RowCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << "model " << c.model << " at " << c.rate << " Hz, video sync " << c.videoSync
                                      << ", " << c.options.size() << " options");
    if (&c != &cases.front()) SetUp();
    // Codes without a device class of the driver's own come from a unit
    // made as another model.
    const bool foreign = c.model == 17 || c.model == 25;
    TestAudioUnit* unit = AddUnit(foreign ? 12 : c.model);
    ASSERT_NE(unit, nullptr);
    if (foreign) unit->ReportModelCode(c.model);
    unit->videoSync = c.videoSync;
    unit->optionNames = c.options;
    unit->optionChoiceNames = {u"Off", u"On"};
    SetRate(c.rate);
    MakePage();
    ShowPage();
    EXPECT_EQ(ShownLabels(), c.rows);
    ASSERT_EQ(fTab->Menus().size(), c.rows.size());
    for (size_t r = 0; r < c.rows.size(); ++r) {
      EXPECT_EQ(fTab->Menus()[r]->ControlId(), 1100 + r);
      EXPECT_TRUE(fTab->Combo(static_cast<int>(r)).IsWindowVisible()) << r;
    }
    for (size_t r = c.rows.size(); r < 13; ++r) EXPECT_FALSE(fTab->Combo(static_cast<int>(r)).IsWindowVisible()) << r;
    EXPECT_EQ(fTab->SyncCheck().IsWindowVisible() != FALSE, c.model == 10 || c.model == 11);
    EXPECT_FALSE(fTab->RateNotice().IsWindowVisible());
    TearDown();
  }
}

TEST_F(DeviceTabTest, WithNoDeviceThePageCallsTheDriverNotAtAll) {
  TestAudioUnit* unit = AddUnit(10);
  ASSERT_NE(unit, nullptr);
  MakePage(0);
  ShowPage();
  fTab->Refresh();
  unit->ClearCalls();
  const size_t before = fSwitch.CallCount();
  fTab->OnSelChangeRow(1100);
  fTab->OnSyncClicked();
  fTab->Refresh();
  EXPECT_EQ(fSwitch.CallCount(), before);
  EXPECT_TRUE(unit->Calls().empty());
  EXPECT_TRUE(fHost->fFooters.empty());
}

TEST_F(DeviceTabTest, AnInterfaceNotInUseShowsOnlyTheRateNotice) {
  TestAudioUnit* unit = AddUnit(12);
  ASSERT_NE(unit, nullptr);
  unit->SetConnected(false);
  MakePage();
  ShowPage();
  EXPECT_TRUE(ShownLabels().empty());
  EXPECT_FALSE(fTab->RateNotice().IsWindowVisible()) << "it runs at the current rate";
  ASSERT_EQ(fHost->fFooters.size(), 1u);
  EXPECT_EQ(fHost->fFooters.back(), u"firmware: 1.23, boot: 0.9");

  unit->supportedRateMults = 0x14;  // not at the base rates
  fTab->RefreshIfActive();
  EXPECT_TRUE(ShownLabels().empty());
  EXPECT_TRUE(fTab->RateNotice().IsWindowVisible());
  EXPECT_EQ(fTab->RateNotice().GetWindowText(), u"This device does not support the current sample rate");
  EXPECT_FALSE(fTab->SyncCheck().IsWindowVisible());
  ASSERT_EQ(fHost->fFooters.size(), 2u);
  EXPECT_EQ(fHost->fFooters.back(), u"firmware: 1.23, boot: 0.9");
  EXPECT_TRUE(fTab->Menus().empty());
}

TEST_F(DeviceTabTest, TheFooterTellsTheOpticalFormatFirmwareBootAndSerial) {
  struct FooterCase {
    uint32_t model;
    uint32_t rate;
    uint32_t rateState;
    const char16_t* boot;
    std::u16string footer;
  };
  const std::vector<FooterCase> cases = {
      {12, 96000, (1u << 17) | (1u << 23), u"0.9", u"Type I ADAT Banks:  A In, B Out\nfirmware: 1.23, boot: 0.9"},
      {12, 96000, 1u << 19, u"0.9", u"Type I ADAT Bank:  A Out\nfirmware: 1.23, boot: 0.9"},
      {12, 192000, (1u << 17) | (1u << 19) | (1u << 21), u"2.0",
       u"Type I ADAT Banks:  A In, A Out, B In\nfirmware: 1.23, boot: 2.0"},
      {12, 96000, 0, u"0.9", u"firmware: 1.23, boot: 0.9"},
      {12, 48000, 1u << 19, u"0.9", u"firmware: 1.23, boot: 0.9"},
      {12, 48000, 0, u"v0", u"firmware: 1.23"},
      {22, 48000, 0, u"v0", u"firmware: 1.23\nsn: PL1600004660"},
  };
  for (const FooterCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << "model " << c.model << " at " << c.rate << " state " << c.rateState);
    if (&c != &cases.front()) SetUp();
    TestAudioUnit* unit = AddUnit(c.model);
    ASSERT_NE(unit, nullptr);
    unit->rateState = c.rateState;
    unit->bootVersion = c.boot;
    SetRate(c.rate);
    MakePage();
    ShowPage();
    ASSERT_FALSE(fHost->fFooters.empty());
    EXPECT_EQ(fHost->fFooters.back(), c.footer);
    TearDown();
  }
}

TEST_F(DeviceTabTest, TheBandwidthMessageIsShownOncePerProcess) {
  platform::ui::testing::ScriptedMessageBoxes boxes;
  TestAudioUnit* first = AddUnit(12);
  TestAudioUnit* second = AddUnit(13, kOtherUnique);
  ASSERT_TRUE(first && second);
  first->transportReady = false;
  second->transportReady = false;
  MakePage();
  ShowPage();
  fTab->SetDevice(static_cast<uint32_t>(kOtherDevice), 0);
  fTab->RefreshIfActive();
  fTab->SetDevice(static_cast<uint32_t>(kDevice), 0);
  fTab->RefreshIfActive();
  ASSERT_EQ(boxes.Boxes().size(), 1u);
  EXPECT_EQ(boxes.Boxes()[0].caption, u"1394 Error");
  EXPECT_EQ(boxes.Boxes()[0].text.rfind(u"1394 bandwidth not available. If you are running Windows XP SP2 install the "
                                        u"hotfix located at: ",
                                        0),
            0u);
  EXPECT_EQ(boxes.Boxes()[0].style & MB_ICONERROR, static_cast<UINT>(MB_ICONERROR));
}

TEST_F(DeviceTabTest, SwitchingInterfaceTabsRefreshesTheShownPageForTheNewUnit) {
  TestAudioUnit* tavrik = AddUnit(12);
  TestAudioUnit* vindle = AddUnit(7, kOtherUnique);
  ASSERT_TRUE(tavrik && vindle);
  vindle->firmwareVersion = u"4.5";
  MakePage();
  ShowPage();
  EXPECT_EQ(ShownLabels().front(), u"Phones Assign:");
  fTab->SetDevice(static_cast<uint32_t>(kOtherDevice), 0);
  ASSERT_TRUE(fTab->IsWindowVisible());
  fTab->RefreshIfActive();
  EXPECT_EQ(ShownLabels(), (Labels{u"Phones Assignment:", u"Main Out Volume"}));
  EXPECT_EQ(fHost->fFooters.back(), u"firmware: 4.5, boot: 0.9");
  fTab->active = 0;  // the General page is selected
  fTab->SetDevice(static_cast<uint32_t>(kDevice), 0);
  fTab->RefreshIfActive();
  EXPECT_EQ(ShownLabels().size(), 2u) << "no refresh while the General page is selected";
}

TEST_F(DeviceTabTest, RowChangesAndTheSyncBoxReachTheInterfaceAndErrorsAreShown) {
  platform::ui::testing::ScriptedMessageBoxes boxes;
  TestAudioUnit* unit = AddUnit(10);
  ASSERT_NE(unit, nullptr);
  unit->optionNames = {u"Clock Mode"};
  unit->optionChoiceNames = {u"Internal", u"External"};
  unit->syncToVideo = 1;
  MakePage();
  ShowPage();
  EXPECT_EQ(fTab->SyncCheck().GetCheck(), BST_CHECKED);
  ASSERT_EQ(fTab->Menus().size(), 13u);
  unit->ClearCalls();
  // A pick in the ADAT output row (row 6) as the list tells its page.
  HWND page = fTab->GetSafeHwnd();
  fTab->Combo(6).SetCurSel(2);
  SendMessageW(page, WM_COMMAND, MAKEWPARAM(1106, CBN_SELCHANGE), reinterpret_cast<LPARAM>(fTab->Combo(6).m_hWnd));
  EXPECT_TRUE(Called(*unit, "SetBankMode 2 1 2")) << ::testing::PrintToString(unit->Calls());
  // The check box turns over on its click and the page sends its state.
  fTab->SyncCheck().SendMessage(BM_CLICK);
  EXPECT_EQ(fTab->SyncCheck().GetCheck(), BST_UNCHECKED);
  EXPECT_TRUE(Called(*unit, "SetSyncAudioToVideo 0"));
  // A refused change is shown in the driver error box; the page stays.
  unit->failNextSet = 6;
  fTab->SyncCheck().SendMessage(BM_CLICK);
  ASSERT_EQ(boxes.Boxes().size(), 1u);
  EXPECT_EQ(boxes.Boxes()[0].caption, u"ZARN Audio");
  unit->failNextSet = 11;
  fTab->Combo(0).SetCurSel(1);
  SendMessageW(page, WM_COMMAND, MAKEWPARAM(1100, CBN_SELCHANGE), reinterpret_cast<LPARAM>(fTab->Combo(0).m_hWnd));
  EXPECT_EQ(boxes.Boxes().size(), 1u) << "the phones row has no error to give";
  fTab->Combo(6).SetCurSel(0);
  SendMessageW(page, WM_COMMAND, MAKEWPARAM(1106, CBN_SELCHANGE), reinterpret_cast<LPARAM>(fTab->Combo(6).m_hWnd));
  ASSERT_EQ(boxes.Boxes().size(), 2u);
  EXPECT_TRUE(fTab->IsWindowVisible());
  EXPECT_EQ(unit->bankModes[2], 2u) << "the refused mode was not set";
  // Enter on the page is the console's OK; Escape does nothing.
  SendMessageW(page, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
  SendMessageW(page, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
  EXPECT_EQ(fHost->fOKs, 1);
  EXPECT_TRUE(fTab->IsWindowVisible());
}

}  // namespace
}  // namespace audioconsole_testing
