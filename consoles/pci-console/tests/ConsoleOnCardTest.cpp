// The console logic on the booted machine: the card driver on a simulated
// card behind its bridge, with breakout boxes on its links, the console's
// main dialog on screen (headless) and every driver call the real one.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <thread>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/ui/testing/WindowLook.h"
#include "clientapi/sl/CardApi.h"
#include "clientapi/sl/CardOperations.h"
#include "clientapi/sl/ZARN_Exception.h"
#include "consoles/pci-console/ConsoleResources.h"
#include "consoles/pci-console/ConsoleShell.h"
#include "consoles/pci-console/WindowsSLGuiAdapter.h"
#include "drivers/pcicard/SLDriver.h"
#include "consoles/pci-console/tests/ConsoleCardFixture.h"
#include "clientapi/common/ApiDispatcher.h"
#include "hardware/pcicard/BreakoutBox.h"
#include "platform/mfc/ansi.h"
#include "platform/mfc/versionhelpers.h"
#include "platform/ui/testing/ScriptedDialogs.h"
#include "platform/ui/qt/surfaces.h"
#include "platform/ui/window_system.h"
#include "platform/win32/machine_root.h"
#include "platform/win32/testing/TestSupport.h"

namespace {

using namespace pci_console;
using Model = hardware::BreakoutBox::Model;
using Fixture = ConsoleCardFixture;

class ConsoleOnCard : public ConsoleCardFixture {};

uint32_t Rate() {
  StatusBlock s{};
  return zarn::GetSampleRate(&s);
}
uint32_t Clock() {
  StatusBlock s{};
  return zarn::GetClockSource(&s);
}
void Input(uint32_t k, uint32_t* active, uint32_t* enabled) {
  StatusBlock s{};
  zarn::GetInputInfo(&s, k, active, enabled, nullptr, 0);
}
int32_t OutputSource(uint32_t k) {
  StatusBlock s{};
  uint32_t active = 0, source = 0;
  zarn::GetOutputInfo(&s, k, &active, &source);
  // The driver keeps a source as a byte: -1 is 0xFF.
  return static_cast<int8_t>(source & 0xFF);
}
uint64_t InterfaceId(uint32_t slot) {
  StatusBlock s{};
  uint64_t id = 0;
  zarn::GetInterfaceId(&s, &id, sizeof id, slot);
  return id;
}

TEST_F(ConsoleOnCard, StartUpFillsThePanelFromTheCard) {
  BootWith({{0, Model::kPyrrin}, {1, Model::kTrosk}});
  OpenConsole();
  EXPECT_EQ(ComboTexts(kRateCombo), (std::vector<std::string>{"44100", "48000", "88200", "96000"}));
  EXPECT_EQ(Selected(kRateCombo), "44100");
  const std::vector<std::string> clocks = ComboTexts(kClockCombo);
  ASSERT_FALSE(clocks.empty());
  EXPECT_EQ(clocks[0], "PCI-KQR: Internal");
  EXPECT_EQ(Selected(kClockCombo), "PCI-KQR: Internal");
  EXPECT_GT(IndexOf(clocks, "Trosk: Bank B Optical"), 0) << "an interface's sources carry its slot name";
  EXPECT_GT(IndexOf(clocks, "Pyrrin: Word Clock In"), 0);
  EXPECT_EQ(ComboTexts(kBufferCombo),
            (std::vector<std::string>{"16", "32", "64", "128", "256", "512", "1024", "2048"}));
  EXPECT_EQ(ComboTexts(kInterfaceCombo), (std::vector<std::string>{"Pyrrin", "Trosk"}));
  EXPECT_EQ(Selected(kInterfaceCombo), "Pyrrin");
  EXPECT_EQ(Text(kLinkLabel), "Strandlok: 1");
  EXPECT_EQ(Console().ShownSlot(), 0);
  {
    // As a person reads it: no bare key, no cut caption, no control over another.
    ShowWindow(fDialog, SW_SHOW);
    const auto look = platform::ui::testing::WindowLook::Look(fDialog, "pci-console-look");
    EXPECT_FALSE(look.Texts().empty());
    EXPECT_TRUE(look.Faults().empty()) << look.Report();
  }
  // The status line from the card's own counts.
  StatusBlock s{};
  const uint32_t in = zarn::GetEnabledInputCount(&s), out = zarn::GetEnabledOutputCount(&s);
  const uint32_t bytes = zarn::IsFeatureSupported(&s, 4) ? 3 : 4;
  char expected[160];
  std::snprintf(expected, sizeof expected,
                "Total PCI Use: Inputs enabled %u, Outputs enabled %u, Aprx %.2f MB per second.", in, out,
                (in + out + 2) * 44100.0 * bytes / 1048576.0);
  EXPECT_EQ(Text(kStatusLine), expected);
  // Stereo rows without source choice: one per pair, an input and an
  // output check box each.
  EXPECT_FALSE(Console().RoutingSupported());
  EXPECT_FALSE(Console().RoutingEnabled()) << "every bank of a fresh card is uniform";
  // Dynamic ids come from 101 up, one per control.
  std::set<int32_t> ids;
  for (int32_t i = 0; i < Console().Controls().Count(); ++i) {
    const int32_t id = Console().Controls().Item<ControlRecord>(i).id;
    EXPECT_GT(id, 100);
    EXPECT_TRUE(ids.insert(id).second) << id;
    EXPECT_NE(GetDlgItem(fDialog, id), nullptr) << id;
  }
  EXPECT_EQ(Text(Console().Controls().Item<ControlRecord>(0).id), "Bank A:");
  Console().OnCheckBox(kRoutingCheck, true);
  Idle();
  ASSERT_TRUE(Console().RoutingEnabled());
  const int32_t row34 = Console().ControlOf(SLConsole::kRowLabel, 2);
  ASSERT_NE(row34, 0);
  EXPECT_EQ(Text(row34), "3-4");
  EXPECT_EQ(Console().ControlOf(SLConsole::kRowLabel, 3), 0) << "odd channels get no row of their own";
  EXPECT_NE(Console().ControlOf(SLConsole::kInputCheck, 2), 0);
  EXPECT_NE(Console().ControlOf(SLConsole::kOutputCheck, 2), 0);
  // The headers without source choice.
  std::vector<std::string> headers;
  for (int32_t i = 0; i < Console().Controls().Count(); ++i) {
    const ControlRecord& r = Console().Controls().Item<ControlRecord>(i);
    if (r.kind == SLConsole::kRowLabel && r.index == 0 && headers.size() < 4) headers.push_back(Text(r.id));
  }
  EXPECT_EQ(headers, (std::vector<std::string>{"Enable", "Input", "Enable", "Output"}));
}

TEST_F(ConsoleOnCard, CancelRestoresTheStartAndOkKeepsTheChanges) {
  BootWith({{0, Model::kPyrrin}});
  const uint32_t rate = Rate(), clock = Clock();
  uint32_t active = 0, enabled = 0;
  Input(0, &active, &enabled);
  ASSERT_TRUE(active);
  for (bool ok : {false, true}) {
    SCOPED_TRACE(ok ? "OK" : "Cancel");
    OpenRouting();
    // The user's clicks, with the console's timer between them.
    Console().OnComboSelect(kRateCombo, IndexOf(ComboTexts(kRateCombo), "48000"));
    Idle();
    Console().OnComboSelect(kClockCombo, IndexOf(ComboTexts(kClockCombo), "PCI-KQR: ADAT"));
    Idle();
    Console().OnCheckBox(Console().ControlOf(SLConsole::kInputCheck, 0), !enabled);
    Idle();
    EXPECT_EQ(Rate(), 48000u);
    EXPECT_NE(Clock(), clock);
    uint32_t a = 0, e = 0, partner = 0;
    Input(0, &a, &e);
    EXPECT_EQ(e, enabled ? 0u : 1u);
    Input(1, &a, &partner);
    EXPECT_EQ(partner, e) << "inputs change in pairs";
    if (ok) Console().CommitSettings();
    CloseConsole();
    Input(0, &a, &e);
    if (ok) {
      EXPECT_EQ(Rate(), 48000u);
      EXPECT_NE(Clock(), clock);
      EXPECT_EQ(e, enabled ? 0u : 1u);
    } else {
      EXPECT_EQ(Rate(), rate);
      EXPECT_EQ(Clock(), clock);
      EXPECT_EQ(e, enabled);
    }
  }
}

TEST_F(ConsoleOnCard, OutputChecksMoveBothChannelsOfThePairAndTheStatusLineFollows) {
  BootWith({{0, Model::kPyrrin}});
  OpenRouting();
  const int32_t output = Console().ControlOf(SLConsole::kOutputCheck, 4);
  ASSERT_NE(output, 0);
  const std::string before = Text(kStatusLine);
  Console().OnCheckBox(output, false);
  Idle();
  EXPECT_EQ(OutputSource(4), -2);
  EXPECT_EQ(OutputSource(5), -2) << "the partner follows";
  EXPECT_NE(Text(kStatusLine), before);
  // A re-read of the panel makes its rows anew, under new ids.
  Console().OnCheckBox(Console().ControlOf(SLConsole::kOutputCheck, 4), true);
  EXPECT_EQ(OutputSource(4), -1);
  EXPECT_EQ(OutputSource(5), -1);
  EXPECT_EQ(Text(kStatusLine), before);
}

TEST_F(ConsoleOnCard, BankModeOffersDisableAndTheTroskClockRulesSwitchBankAndClock) {
  BootWith({{0, Model::kTrosk}});
  platform::ui::testing::ScriptedMessageBoxes boxes;
  OpenConsole();
  const uint64_t trosk = InterfaceId(0);
  ASSERT_NE(trosk, 0u);
  // Bank mode: every bank is made uniform and its combo gains "Disable".
  Console().OnCheckBox(kRoutingCheck, false);
  Idle();
  EXPECT_FALSE(Console().RoutingEnabled());
  EXPECT_EQ(Console().LayoutState(), 0);
  const int32_t bankB = Console().ControlOf(SLConsole::kFormatCombo, 1);
  ASSERT_NE(bankB, 0);
  const std::vector<std::string> formats = ComboTexts(bankB);
  ASSERT_GE(formats.size(), 2u);
  EXPECT_EQ(formats.back(), "Disable");
  // Disabling bank B of a Trosk sets it to format 0 and disables its channels.
  StatusBlock s{};
  Console().OnComboSelect(bankB, static_cast<int>(formats.size()));
  Idle();
  EXPECT_EQ(zarn::GetBankFormat(&s, trosk, 1), 0u);
  for (uint32_t k = 8; k < 16; ++k) EXPECT_EQ(OutputSource(k), -2) << k;
  // Bank B back on a format other than ADAT (format 1), then its optical
  // input chosen as the clock: bank B goes back to ADAT, with message 5000.
  Console().OnComboSelect(Console().ControlOf(SLConsole::kFormatCombo, 1), 2);
  Idle();
  ASSERT_EQ(zarn::GetBankFormat(&s, trosk, 1), 1u);
  Console().OnComboSelect(kClockCombo, IndexOf(ComboTexts(kClockCombo), "Trosk: Bank B Optical"));
  Idle();
  EXPECT_EQ(zarn::GetBankFormat(&s, trosk, 1), 0u);
  ASSERT_EQ(boxes.Boxes().size(), 1u);
  EXPECT_EQ(boxes.Boxes()[0].text,
            u"You can only slave to optical when ADAT is selected on the corresponding bank. The bank has been "
            u"switched to ADAT for you.");
  EXPECT_EQ(zarn::GetInterfaceSyncBank(&s, trosk), 2u);
  // Bank B leaving ADAT while it is the clock reference: the card's own
  // clock, with message 5001.
  Console().OnComboSelect(Console().ControlOf(SLConsole::kFormatCombo, 1), 2);
  ASSERT_EQ(boxes.Boxes().size(), 2u);
  EXPECT_EQ(boxes.Boxes()[1].text,
            u"You can not slave to optical unless ADAT is selected on this bank.  The clock mode has been switched "
            u"to Strandlok internal.");
  EXPECT_EQ(Clock(), 0u);
  EXPECT_EQ(Selected(kClockCombo), "PCI-KQR: Internal");
}

TEST_F(ConsoleOnCard, SavedSettingsSurviveACancelAndALoadKeepsTheRunningRate) {
  BootWith({{0, Model::kPyrrin}});
  platform::ui::testing::ScriptedFileDialogs files;
  const uint32_t rate = Rate();
  OpenRouting();
  WhileClockRuns([&] { Console().OnComboSelect(kRateCombo, IndexOf(ComboTexts(kRateCombo), "96000")); });
  Idle();
  ASSERT_EQ(Rate(), 96000u);
  // At 96 kHz the base multiple is 2: the buffer list runs 32 to 4096.
  EXPECT_EQ(ComboTexts(kBufferCombo).front(), "32");
  EXPECT_EQ(ComboTexts(kBufferCombo).back(), "4096");
  files.Choose(u"C:\\studio.KQR");
  Console().OnButton(kSaveButton);
  Idle();
  WhileClockRuns([&] { CloseConsole(); });
  EXPECT_EQ(Rate(), rate) << "Cancel after Save still restores the start";
  std::error_code ignored;
  EXPECT_GT(std::filesystem::file_size(platform::MachineRoot() + "/drive_c/studio.KQR", ignored), 0u);

  OpenRouting();
  const int32_t output = Console().ControlOf(SLConsole::kOutputCheck, 0);
  ASSERT_NE(output, 0);
  Console().OnCheckBox(output, false);
  ASSERT_EQ(OutputSource(0), -2);
  Idle();
  files.Choose(u"C:\\studio.KQR");
  Console().OnButton(kLoadButton);
  EXPECT_EQ(Rate(), rate) << "the file's rate is not applied";
  EXPECT_EQ(OutputSource(0), -1) << "its channel enables are";
  EXPECT_EQ(Selected(kRateCombo), std::to_string(rate));
  Console().CommitSettings();
}

// Load... hands the driver no file longer than its longest settings
// stream, and says so; a file the driver refuses is shown with the
// driver's word for it. Neither changes the card.
TEST_F(ConsoleOnCard, LoadShowsAFileTooLongAndTheDriversRefusalAndAppliesNeither) {
  BootWith({{0, Model::kPyrrin}});
  EXPECT_EQ(SLConsole::kLongestSettingsFile, sl::SLDriver::kMaxSettingsBytes);
  platform::ui::testing::ScriptedFileDialogs files;
  platform::ui::testing::ScriptedMessageBoxes boxes;
  OpenRouting();
  files.Choose(u"C:\\studio.KQR");
  Console().OnButton(kSaveButton);
  Idle();
  const std::string saved = platform::MachineRoot() + "/drive_c/studio.KQR";
  std::vector<char> bytes(std::filesystem::file_size(saved));
  {
    std::ifstream in(saved, std::ios::binary);
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  ASSERT_GT(bytes.size(), 100u);
  // Output 0's enable (channel 0's byte after the 96 input records): off
  // in the files, on at the card.
  ASSERT_EQ(OutputSource(0), -1);
  const size_t output0 = 39 + 12 * 96 + 2;
  ASSERT_EQ(static_cast<uint8_t>(bytes[output0]), 0xFF);
  bytes[output0] = static_cast<char>(0xFE);
  auto write = [&](const std::string& name, const std::vector<char>& content) {
    std::ofstream out(platform::MachineRoot() + "/drive_c/" + name, std::ios::binary);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
  };
  std::vector<char> longer = bytes;
  longer.resize(SLConsole::kLongestSettingsFile + 1, 0);
  write("longer.KQR", longer);
  std::vector<char> huge = bytes;
  huge.resize(64u << 20, 0);
  write("huge.KQR", huge);
  write("cut.KQR", std::vector<char>(bytes.begin(), bytes.begin() + 100));
  size_t shown = boxes.Boxes().size();
  for (const char16_t* name : {u"C:\\longer.KQR", u"C:\\huge.KQR"}) {
    files.Choose(name);
    Console().OnButton(kLoadButton);
    ASSERT_EQ(boxes.Boxes().size(), ++shown) << "a refusal is shown";
    EXPECT_NE(boxes.Boxes().back().text.find(u"longer than any configuration"), std::u16string::npos);
    EXPECT_EQ(OutputSource(0), -1) << "nothing of the file applies";
  }
  // The driver refuses a stream that ends early: its error, shown.
  files.Choose(u"C:\\cut.KQR");
  Console().OnButton(kLoadButton);
  ASSERT_EQ(boxes.Boxes().size(), ++shown);
  EXPECT_NE(boxes.Boxes().back().text.find(u"bad parameter"), std::u16string::npos);
  EXPECT_EQ(OutputSource(0), -1);
  // The same stream whole and of the limit's length is applied.
  bytes.resize(SLConsole::kLongestSettingsFile, 0);
  write("limit.KQR", bytes);
  files.Choose(u"C:\\limit.KQR");
  Console().OnButton(kLoadButton);
  EXPECT_EQ(boxes.Boxes().size(), shown);
  EXPECT_EQ(OutputSource(0), -2);
  Console().CommitSettings();
}

TEST_F(ConsoleOnCard, ADriverEventDuringAClickDropsTheClickAndRereadsThePanel) {
  BootWith({{0, Model::kPyrrin}});
  OpenRouting();
  const int32_t output = Console().ControlOf(SLConsole::kOutputCheck, 0);
  ASSERT_NE(output, 0);
  // Another program changes the rate: the driver tells every client.
  StatusBlock s{};
  zarn::SetSampleRate(&s, 48000, 0);
  ASSERT_EQ(s.code, 0u) << s.text;
  for (int i = 0; i < 200 && !Console().RefreshPending(); ++i) Run(1);
  ASSERT_TRUE(Console().RefreshPending()) << "the event reached the console";
  Console().OnCheckBox(output, false);
  EXPECT_EQ(OutputSource(0), -1) << "the click was dropped";
  EXPECT_FALSE(Console().RefreshPending());
  EXPECT_EQ(Selected(kRateCombo), "48000") << "the panel was read anew";
}

}  // namespace

namespace {

TEST_F(ConsoleOnCard, ACardWithoutBoxesOffersTwoRatesAndTheShortBufferListOnlyAboveVersionFour) {
  BootWith({});
  OpenConsole();
  EXPECT_EQ(ComboTexts(kRateCombo), (std::vector<std::string>{"44100", "48000"}))
      << "the card answers no rate at index 2";
  EXPECT_EQ(Text(kStatusLine), "Total PCI Use: Inputs enabled 0, Outputs enabled 0, Aprx 0.00 MB per second.");
  // The buffer ids carry the multiple above the size.
  const GrowableArray& buffers = Console().Items(kBufferCombo);
  ASSERT_EQ(buffers.Count(), 8);
  EXPECT_EQ(buffers.Item<ComboItem>(0).id, (1 << 16) | 1);
  EXPECT_EQ(buffers.Item<ComboItem>(7).id, (16 << 16) | 8);
  CloseConsole();
  platform::mfc::SetSystemVersion(4, 0);
  OpenConsole();
  EXPECT_EQ(ComboTexts(kBufferCombo), (std::vector<std::string>{"128", "256", "512", "1024", "2048"}));
  CloseConsole();
  platform::mfc::SetSystemVersion(10, 0);
}

TEST_F(ConsoleOnCard, AStreamingClientKeepsTheConsoleOutAndTheConsoleSignsOffWhenItGoes) {
  BootWith({{0, Model::kPyrrin}});
  sl::SLDriver* card = sl::SLDriver::GetCardObject();
  ASSERT_NE(card, nullptr);
  StatusBlock s{};
  const uint32_t player = zarn::RegisterClient(&s, 1, ClientTarget{});
  ASSERT_NE(player, 0u) << s.text;
  zarn::StartClientAudio(&s, player);
  ASSERT_EQ(s.code, 0u) << s.text;
  RegisterConsoleDialogClass(nullptr, false);
  fDialog = CreateDialogParamW(nullptr, MAKEINTRESOURCEW(kMainDialog), nullptr,
                               [](HWND, UINT, WPARAM, LPARAM) -> INT_PTR { return FALSE; }, 0);
  fAdapter = std::make_unique<WindowsSLGuiAdapter>(nullptr);
  fAdapter->SetWindow(fDialog);
  uint32_t thrown = 0;
  try {
    fAdapter->Console().StartUp();
  } catch (uint32_t code) {
    thrown = code;
  }
  EXPECT_EQ(thrown, SLConsole::kCardInUse);
  EXPECT_EQ(ConsoleStringById(3102), "The Strandlok card is currently in use. Quit other applications and try again.");
  EXPECT_EQ(card->ClientCount(), 2u);
  // The player shares this process's session with the console, so the
  // session the console lets go takes it along.
  CloseConsole();
  EXPECT_EQ(card->ClientCount(), 0u);
  EXPECT_FALSE(zarn::Dispatcher().HasSession());
  // A console that started signs off and lets the session go.
  OpenConsole();
  EXPECT_EQ(card->ClientCount(), 1u);
  CloseConsole();
  EXPECT_EQ(card->ClientCount(), 0u);
  EXPECT_FALSE(zarn::Dispatcher().HasSession());
}

// Item texts come from driver names of any length: a combo item keeps 63
// characters and its terminator.
TEST_F(ConsoleOnCard, LongDriverNamesAreCutToTheItemsRoom) {
  auto box = std::make_shared<hardware::BreakoutBox>(Model::kNano);
  hardware::BreakoutBox::Descriptor d;
  d.name = "Nanobox with a name that runs on";
  d.bankKinds = {0};
  d.bankNames = {""};
  d.channelCounts = {8};
  d.clockKinds = {0, 127};
  d.clockNames = {"", "An external clock source with a long name"};
  const uint8_t bitmaps[8] = {0x7F, 0x01, 0, 0, 0x7F, 0x01, 0, 0};
  std::memcpy(d.bitmaps, bitmaps, 8);
  box->SetDescriptor(d);
  BootWithBoxes({{0, box}});
  OpenConsole();
  const std::vector<std::string> clocks = ComboTexts(kClockCombo);
  bool cut = false;
  for (const std::string& c : clocks) {
    EXPECT_LE(c.size(), 63u) << c;
    cut |= c.size() == 63 && c.rfind("Nanobox with a name that runs o: An external", 0) == 0;
  }
  // The driver keeps 31 characters of a slot name; the item cuts the rest.
  EXPECT_TRUE(cut) << "the long source's item is there, cut at 63 characters";
}

}  // namespace


namespace {

// While the console is signed in the card is not the wave devices': the
// card's wave child goes, and comes back when the console signs off.
TEST_F(ConsoleOnCard, TheWaveDevicesLoseTheCardWhileTheConsoleIsSignedIn) {
  BootWith({{0, Model::kPyrrin}});
  auto children = [&] { return fMachine->Children(fBuses->ChildOf(fSlots[1])).size(); };
  ASSERT_EQ(children(), 1u);
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    OpenConsole();
    EXPECT_EQ(children(), 0u);
    CloseConsole();
    Run(20);
    EXPECT_EQ(children(), 1u);
  }
}

// The clock list: the card's own sources under their numbers, then per
// present slot its video source (4 + slot) and its interface's sources as
// ((8 + slot) << 16) | source. A source the card cannot take (1, and the
// video of an interface without video sync) is not offered.
TEST_F(ConsoleOnCard, TheClockListCarriesTheSourceCodesAndFindsTheCurrentSource) {
  BootWith({{0, Model::kPyrrin}, {1, Model::kTroskmk3}});
  OpenConsole();
  const std::vector<std::pair<int32_t, std::string>> expected = {
      {0, "PCI-KQR: Internal"},
      {2, "PCI-KQR: ADAT"},
      {3, "PCI-KQR: SMPTE"},
      {(8 << 16) | 0, "Pyrrin: Internal"},
      {(8 << 16) | 1, "Pyrrin: Word Clock In"},
      {(8 << 16) | 2, "Pyrrin: AES-EBU"},
      {5, "Troskmk3: Video"},
      {(9 << 16) | 0, "Troskmk3: Word Clock In"},
      {(9 << 16) | 1, "Troskmk3: Bank A Optical"},
      {(9 << 16) | 2, "Troskmk3: Bank B Optical"},
      {(9 << 16) | 3, "Troskmk3: Bank C Optical"},
      {(9 << 16) | 4, "Troskmk3: SPDIF"},
  };
  std::vector<std::pair<int32_t, std::string>> items;
  const GrowableArray& clocks = Console().Items(kClockCombo);
  for (int32_t i = 0; i < clocks.Count(); ++i) items.emplace_back(clocks.Item<ComboItem>(i).id, clocks.Item<ComboItem>(i).text);
  EXPECT_EQ(items, expected);
  EXPECT_EQ(ComboTexts(kClockCombo).size(), expected.size());
  // A choice sets the card's source and the slot's sync bank (the driver
  // answers all ones for none); read back, the panel finds the same item.
  constexpr uint32_t kNoSyncBank = 0xFFFFFFFF;
  StatusBlock s{};
  const struct {
    std::string item;
    uint32_t clock;
    uint32_t syncBank;  // of the Troskmk3
  } cases[] = {
      {"Troskmk3: Word Clock In", 9, 0},
      {"Troskmk3: Video", 5, kNoSyncBank},
      {"Troskmk3: SPDIF", 9, 4},
      {"Pyrrin: AES-EBU", 8, kNoSyncBank},
      {"PCI-KQR: SMPTE", 3, kNoSyncBank},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.item);
    Choose(kClockCombo, c.item);
    Idle();
    EXPECT_EQ(Clock(), c.clock);
    EXPECT_EQ(zarn::GetInterfaceSyncBank(&s, InterfaceId(1)), c.syncBank);
    // Kept with OK; a console started anew reads the card's source.
    Console().CommitSettings();
    CloseConsole();
    OpenConsole();
    EXPECT_EQ(Selected(kClockCombo), c.item);
  }
}

TEST_F(ConsoleOnCard, AnInterfaceClockWhoseSlotIsGoneIsNotShownAsChosen) {
  BootWith({{0, Model::kPyrrin}, {1, Model::kTrosk}});
  OpenConsole();
  Choose(kClockCombo, "Pyrrin: Word Clock In");
  Idle();
  ASSERT_EQ(Clock(), 8u);
  // The box goes; the user has the card look for its interfaces again.
  fCard->PullBox(0);
  WhileClockRuns([&] { Console().OnButton(kRefreshButton); });
  Idle();
  StatusBlock s{};
  ASSERT_EQ(zarn::IsInterfacePresent(&s, 0), 0u) << "the driver still has the box";
  ASSERT_EQ(Clock(), 8u) << "the driver kept the clock of the box that went";
  EXPECT_EQ(IndexOf(ComboTexts(kClockCombo), "Pyrrin: Word Clock In"), 0);
  EXPECT_GT(IndexOf(ComboTexts(kClockCombo), "Trosk: Word Clock In"), 0);
  EXPECT_EQ(SendMessageA(GetDlgItem(fDialog, kClockCombo), CB_GETCURSEL, 0, 0), -1);
  EXPECT_EQ(Selected(kClockCombo), "");
}

// Eight inputs and eight outputs at 44.1 kHz, three bytes a sample on the
// bus: (8 + 8 + 2) x 44100 x 3 bytes a second.
TEST_F(ConsoleOnCard, TheStatusLineCountsTheEnabledChannelsAndTheBusBytes) {
  BootWithBoxes({{0, Nano({8}, 8)}});
  OpenConsole();
  ASSERT_EQ(Rate(), 44100u);
  const char* expected = "Total PCI Use: Inputs enabled 8, Outputs enabled 8, Aprx 2.27 MB per second.";
  EXPECT_EQ(Text(kStatusLine), expected);
  EXPECT_STREQ(Console().StatusText(), expected);
  // A pair off: (6 + 6 + 2) x 44100 x 3.
  Click(kRoutingCheck, true);
  Click(Console().ControlOf(SLConsole::kOutputCheck, 0), false);
  Click(Console().ControlOf(SLConsole::kInputCheck, 0), false);
  EXPECT_EQ(Text(kStatusLine), "Total PCI Use: Inputs enabled 6, Outputs enabled 6, Aprx 1.77 MB per second.");
}

// OK keeps the routing mode in the preferences and has the driver save its
// own, once, after the changes.
TEST_F(ConsoleOnCard, OkSavesTheRoutingModeAndTheDriversPreferences) {
  BootWith({{0, Model::kPyrrin}});
  std::atomic<int> saves{0};
  zarn::Dispatcher().SetCallObserver([&](uint32_t opcode, const void*, uint32_t) { saves += opcode == 18; });
  OpenRouting();
  ASSERT_EQ(fAdapter->ReadPref(SLConsole::kPrefTag, 129, 0), 0u) << "a fresh machine has no preferences";
  Choose(kRateCombo, "48000");
  Idle();
  Click(Console().ControlOf(SLConsole::kOutputCheck, 2), false);
  EXPECT_EQ(saves, 0) << "nothing is saved before OK";
  EXPECT_NE(SavedDriverSettings(), LiveSettings());
  Console().CommitSettings();
  EXPECT_EQ(saves, 1);
  EXPECT_EQ(SavedDriverSettings(), LiveSettings()) << "the driver saved the state the card runs with";
  EXPECT_EQ(fAdapter->ReadPref(SLConsole::kPrefTag, 129, 0), 1u);
  CloseConsole();
  zarn::Dispatcher().SetCallObserver(nullptr);
  EXPECT_EQ(saves, 1);
  EXPECT_EQ(Rate(), 48000u);
}

// Save... keeps the preferences and the driver's saved state new; a
// Cancel after it still puts the running card back as it was.
TEST_F(ConsoleOnCard, SaveThenCancelLeavesTheFileAndThePreferencesNewAndTheCardAsItWas) {
  AnswerSourceRouting();
  BootWith({{0, Model::kPyrrin}});
  platform::ui::testing::ScriptedFileDialogs files;
  const std::vector<uint8_t> start = LiveSettings();
  const uint32_t rate = Rate();
  OpenRouting();
  Click(kMonoCheck, true);
  ASSERT_TRUE(Console().MonoRouting());
  Choose(kRateCombo, "48000");
  Idle();
  const std::vector<uint8_t> changed = LiveSettings();
  ASSERT_NE(changed, start);
  files.Choose(u"C:\\session.KQR");
  Console().OnButton(kSaveButton);
  Idle();
  CloseConsole();
  EXPECT_EQ(Rate(), rate);
  EXPECT_EQ(LiveSettings(), start) << "Cancel restores the start";
  EXPECT_EQ(SavedDriverSettings(), changed) << "the driver's saved preferences hold the saved state";
  std::FILE* f = std::fopen((platform::MachineRoot() + "/drive_c/session.KQR").c_str(), "rb");
  ASSERT_NE(f, nullptr);
  std::vector<uint8_t> file(changed.size() + 16);
  file.resize(std::fread(file.data(), 1, file.size(), f));
  std::fclose(f);
  EXPECT_EQ(file, changed);
  // The preferences a new console reads.
  WindowsSLGuiAdapter reader(nullptr);
  EXPECT_EQ(reader.ReadPref(SLConsole::kPrefTag, 128, 0), 1u) << "mono routing";
  EXPECT_EQ(reader.ReadPref(SLConsole::kPrefTag, 129, 0), 1u) << "routing";
  OpenConsole();
  EXPECT_TRUE(Console().RoutingEnabled());
  EXPECT_TRUE(Console().MonoRouting());
}

}  // namespace
