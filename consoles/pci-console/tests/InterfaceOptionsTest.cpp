// The interface option dialogs on the booted card: the dialog each model
// opens, what it reads from the box's options when it opens and what it
// writes on OK, in order, with nothing on Cancel.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "clientapi/common/ApiDispatcher.h"
#include "clientapi/sl/CardApi.h"
#include "clientapi/sl/CardOperations.h"
#include "consoles/pci-console/ConsoleResources.h"
#include "consoles/pci-console/InterfaceOptions.h"
#include "consoles/pci-console/tests/ConsoleCardFixture.h"
#include "platform/mfc/ansi.h"
#include "platform/mfc/dialogs.h"
#include "platform/ui/qt/surfaces.h"
#include "platform/ui/testing/WindowPixels.h"

namespace {

using namespace pci_console;

class InterfaceOptionsTest : public ConsoleCardFixture {
 protected:
  void SetUp() override {
    ConsoleCardFixture::SetUp();
    // The option writes as they leave the console: (option, value).
    zarn::Dispatcher().SetCallObserver([this](uint32_t opcode, const void* block, uint32_t) {
      if (opcode == kSetWordOut) {
        uint32_t mode = 0;
        std::memcpy(&mode, static_cast<const uint8_t*>(block) + 8, 4);
        fWordOutWrites.push_back(mode);
      }
      if (opcode != 123) return;
      const auto* bytes = static_cast<const uint8_t*>(block);
      uint32_t option = 0, get = 0;
      uint64_t address = 0;
      std::memcpy(&option, bytes + 16, 4);
      std::memcpy(&get, bytes + 20, 4);
      std::memcpy(&address, bytes + 24, 8);
      if (get == 0) fWrites.emplace_back(option, *reinterpret_cast<const int32_t*>(static_cast<uintptr_t>(address)));
    });
  }
  void TearDown() override {
    zarn::Dispatcher().SetCallObserver(nullptr);
    platform::mfc::SetModalDialogHook(nullptr);
    // A console that changed the rate puts the start's back as it closes:
    // the links settle on the running clock.
    WhileClockRuns([&] { CloseConsole(); });
    ConsoleCardFixture::TearDown();
  }
  // Button 15 with a script run on the dialog it opens; the dialog's
  // resource id.
  WORD OpenOptions(const std::function<void(HWND)>& script) {
    WORD shown = 0;
    platform::mfc::SetModalDialogHook([&](HWND dialog, WORD id) {
      shown = id;
      script(dialog);
    });
    Console().OnButton(kOptionsButton);
    platform::mfc::SetModalDialogHook(nullptr);
    return shown;
  }
  static void Press(HWND dialog, int id) { SendMessageW(GetDlgItem(dialog, id), BM_CLICK, 0, 0); }
  static void Pick(HWND dialog, int id, int index) {
    SendMessageA(GetDlgItem(dialog, id), CB_SETCURSEL, static_cast<WPARAM>(index), 0);
    SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
  }
  static bool Checked(HWND dialog, int id) { return IsDlgButtonChecked(dialog, id) == BST_CHECKED; }
  static bool Shown(HWND dialog, int id) { return IsWindowVisible(GetDlgItem(dialog, id)) != FALSE; }
  static uint64_t Slot0() {
    StatusBlock s{};
    uint64_t id = 0;
    zarn::GetInterfaceId(&s, &id, sizeof id, 0);
    return id;
  }
  static void SetOption(uint32_t option, int32_t value) {
    StatusBlock s{};
    zarn::InterfaceOption(&s, Slot0(), option, 0, &value, sizeof value);
    ASSERT_EQ(s.code, 0u) << "option " << option << " = " << value << ": " << s.text;
  }
  static int32_t Option(uint32_t option) {
    StatusBlock s{};
    int32_t value = -1;
    zarn::InterfaceOption(&s, Slot0(), option, 1, &value, sizeof value);
    return value;
  }
  std::vector<uint32_t> WrittenOptions() const {
    std::vector<uint32_t> options;
    for (const auto& [option, value] : fWrites) options.push_back(option);
    return options;
  }

  // Boots the card anew with one box for the next case.
  void Reboot(Model model) {
    CloseConsole();
    CardMachineFixture::TearDown();
    CardMachineFixture::SetUp();
    BootWith({{0, model}});
  }

  static constexpr uint32_t kSetWordOut = 165;
  std::vector<std::pair<uint32_t, int32_t>> fWrites;
  std::vector<uint32_t> fWordOutWrites;
};

TEST_F(InterfaceOptionsTest, EachModelOpensItsDialogAndCancelWritesNothing) {
  struct Case {
    Model model;
    WORD dialog;
    const char* caption;
  } const cases[] = {
      {Model::kTrosk, kTroskOptions, "Trosk Options"},
      {Model::kTroskmk3, kTroskmk3Options, "Troskmk3 Interface Options"},
      {Model::kPyrrin, kPyrrinOptions, "Pyrrin Options"},
      {Model::kMorvath, kPyrrinOptions, "Morvath Options"},
      {Model::kHalvek, kHalvekOptions, "Halvek Options"},
      {Model::kNano, kNoOptions, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caption);
    if (c.model == Model::kNano) BootWithBoxes({{0, Nano({8}, 8)}});
    else BootWith({{0, c.model}});
    OpenConsole();
    WCHAR version[256] = {};
    StatusBlock s{};
    zarn::GetInterfaceVersionText(&s, Slot0(), version, 255);
    std::string expected;
    for (const WCHAR* v = version; *v; ++v) expected += static_cast<char>(*v);
    std::string caption, shownVersion, notice;
    fWrites.clear();
    const WORD dialog = OpenOptions([&](HWND d) {
      char text[128] = {};
      GetWindowTextA(d, text, sizeof text);
      caption = text;
      shownVersion = Text(d, 103);
      SendMessageW(d, WM_COMMAND, MAKEWPARAM(IDCANCEL, 0), 0);
    });
    EXPECT_EQ(dialog, c.dialog);
    EXPECT_EQ(caption, c.caption);
    EXPECT_EQ(shownVersion, expected);
    EXPECT_TRUE(fWrites.empty()) << fWrites.size() << " option(s) written";
    CloseConsole();
    CardMachineFixture::TearDown();
    CardMachineFixture::SetUp();
  }
}

TEST_F(InterfaceOptionsTest, ThePyrrinDialogMapsClockAndMirrorAndWritesItsOptionsInOrder) {
  BootWith({{0, Model::kPyrrin}});
  SetOption(6, 8);  // 48 kHz without "Fixed Frequency"
  SetOption(4, 9);  // the inputs 3-4 mirrored
  OpenConsole();
  fWrites.clear();
  bool fixedShown = true, fixedChecked = true, fixedShownAt88 = false;
  std::string clock, mirror, unavailable;
  OpenOptions([&](HWND d) {
    clock = Selected(d, 107);
    mirror = Selected(d, 106);
    fixedChecked = Checked(d, 108);
    unavailable = Text(d, 134);
    // As the user sees it (kept for review under ZARN_SCREENSHOT): each
    // section's picture beside it, its middle darker than the dialog.
    const auto shot = platform::ui::testing::WindowPixels::Capture(d, "pci-console-pyrrin-options");
    for (int id : {109, 110, 124}) {
      RECT r{};
      GetWindowRect(GetDlgItem(d, id), &r);
      POINT middle{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
      ScreenToClient(d, &middle);
      EXPECT_LT(shot.At(middle.x, middle.y) & 0xFF, 0xC0u) << id;
    }
    // "88.2 KHz" with "Fixed Frequency" on, the outputs 11-12 mirrored.
    Pick(d, 107, 5);
    fixedShownAt88 = Shown(d, 108);
    Pick(d, 107, 0);
    fixedShown = Shown(d, 108);
    Pick(d, 107, 5);
    CheckDlgButton(d, 108, BST_CHECKED);
    Pick(d, 106, 5);
    Press(d, IDOK);
  });
  EXPECT_EQ(clock, "48 KHz");
  EXPECT_FALSE(fixedChecked);
  EXPECT_EQ(mirror, "In 3-4");
  EXPECT_EQ(unavailable, "") << "AES/EBU runs at 44.1 kHz";
  EXPECT_TRUE(fixedShownAt88);
  EXPECT_FALSE(fixedShown) << "the system clock has no fixed frequency";
  EXPECT_EQ(WrittenOptions(), (std::vector<uint32_t>{5, 7, 4, 6, 8, 9}));
  EXPECT_EQ(Option(6), 5);
  EXPECT_EQ(Option(4), 5);
}

TEST_F(InterfaceOptionsTest, TheTroskmk3DialogReadsTheLevelBitsAndTheAdatModeOfTheCard) {
  BootWith({{0, Model::kTroskmk3}});
  SetOption(10, 0b0101);
  OpenConsole();
  StatusBlock s{};
  const bool wordOut = zarn::HasWordOut(&s) != 0;
  fWrites.clear();
  std::vector<bool> minusTen;
  bool adatShown = false;
  OpenOptions([&](HWND d) {
    for (int id : {126, 128, 130, 132}) minusTen.push_back(Checked(d, id));
    adatShown = Shown(d, 134) && Shown(d, 135);
    // Analog 3-4 to -10 dBV, and no bank to mirror chosen: that option
    // stays as it is.
    Press(d, 128);
    Pick(d, 104, -1);
    Press(d, IDOK);
  });
  EXPECT_EQ(minusTen, (std::vector<bool>{true, false, true, false}));
  EXPECT_EQ(adatShown, wordOut);
  EXPECT_EQ(WrittenOptions(), (std::vector<uint32_t>{11, 10})) << "no selection, no write of option 0";
  EXPECT_EQ(Option(10), 0b0111);
}

TEST_F(InterfaceOptionsTest, TheHalvekDialogWritesTheWordOutRateThenTheLevels) {
  BootWith({{0, Model::kHalvek}});
  SetOption(10, 0b010);
  OpenConsole();
  fWrites.clear();
  std::vector<bool> minusTen;
  std::string rate;
  OpenOptions([&](HWND d) {
    for (int id : {1003, 1004, 1005}) minusTen.push_back(Checked(d, id));
    rate = Selected(d, 133);
    Press(d, 1000 + 1);  // Analog 9-16 back to +4 dBu
    Press(d, 1005);      // Analog 17-24 to -10 dBV
    Pick(d, 133, 1);
    Press(d, IDOK);
  });
  EXPECT_EQ(minusTen, (std::vector<bool>{false, true, false}));
  EXPECT_EQ(rate, "Match system clock");
  EXPECT_EQ(fWrites, (std::vector<std::pair<uint32_t, int32_t>>{{11, 1}, {10, 0b100}}));
}


// The Morvath shares the Pyrrin's dialog and runs at four times the base
// rate as well.
TEST_F(InterfaceOptionsTest, TheAesEbuDialogOffersNoAesEbuAboveDoubleRateButKeepsTheTimeOuts) {
  BootWith({{0, Model::kMorvath}});
  OpenConsole();
  const struct {
    uint32_t rate;
    const char* notice;
  } cases[] = {
      {96000, ""},
      {176400, "AES/EBU not available at 176400 Hz"},
      {192000, "AES/EBU not available at 192000 Hz"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rate);
    // The user picks the rate in the panel.
    const std::string rate = std::to_string(c.rate);
    ASSERT_GT(IndexOf(ComboTexts(kRateCombo), rate), 0) << testing::PrintToString(ComboTexts(kRateCombo));
    WhileClockRuns([&] { Choose(kRateCombo, rate); });
    Idle();
    StatusBlock s{};
    ASSERT_EQ(zarn::GetSampleRate(&s), c.rate);
    std::string notice;
    std::vector<int> enabled;
    OpenOptions([&](HWND d) {
      notice = Text(d, 134);
      for (int id : {104, 105, 106, 107, 111, 112}) enabled.push_back(IsWindowEnabled(GetDlgItem(d, id)) != FALSE);
      SendMessageW(d, WM_COMMAND, MAKEWPARAM(IDCANCEL, 0), 0);
    });
    EXPECT_EQ(notice, c.notice);
    const int aes = c.notice[0] ? 0 : 1;
    // Steal inputs, rate convert, mirror and clock; then the two time-outs.
    EXPECT_EQ(enabled, (std::vector<int>{aes, aes, aes, aes, 1, 1}));
  }
}

TEST_F(InterfaceOptionsTest, TheTroskDialogOffersTheThreeBanksToMirror) {
  BootWith({{0, Model::kTrosk}});
  SetOption(0, 2);
  OpenConsole();
  std::vector<std::string> banks;
  std::string selected;
  fWrites.clear();
  OpenOptions([&](HWND d) {
    banks = ComboTexts(d, 104);
    selected = Selected(d, 104);
    Pick(d, 104, 1);
    Press(d, IDOK);
  });
  EXPECT_EQ(banks, (std::vector<std::string>{"Bank A", "Bank B", "Bank C"}));
  EXPECT_EQ(selected, "Bank C");
  EXPECT_EQ(fWrites, (std::vector<std::pair<uint32_t, int32_t>>{{0, 1}}));
  EXPECT_EQ(Option(0), 1);
}

// The ADAT mode is the card's: a card of the first class has none, and the
// dialog neither shows nor writes it.
TEST_F(InterfaceOptionsTest, TheTroskmk3DialogShowsAndWritesTheAdatModeOnlyOnACardThatHasIt) {
  const struct {
    uint16_t device;
    uint32_t mode;    // the card's ADAT mode before
    bool shown;
    int checked;      // 134 "Type I", 135 "Type II", 0 neither
    int click;        // the radio the user clicks, 0 none
    std::vector<uint32_t> written;
  } cases[] = {
      {3, 0, false, 0, 0, {}},
      {4, 0, true, 135, 134, {1}},
      {4, 1, true, 134, 135, {0}},
      {4, 1, true, 134, 0, {1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "card " << c.device << ", mode " << c.mode << ", click " << c.click);
    fCardDevice = c.device;
    Reboot(Model::kTroskmk3);
    StatusBlock s{};
    ASSERT_EQ(zarn::HasWordOut(&s) != 0, c.shown);
    if (c.shown) zarn::SetWordOut(&s, c.mode);
    OpenConsole();
    fWordOutWrites.clear();
    bool shown[3] = {};
    int checked = 0;
    OpenOptions([&](HWND d) {
      shown[0] = Shown(d, 134);
      shown[1] = Shown(d, 135);
      shown[2] = Shown(d, 12345);
      checked = Checked(d, 134) ? 134 : Checked(d, 135) ? 135 : 0;
      if (c.click) Press(d, c.click);
      Press(d, IDOK);
    });
    for (bool b : shown) EXPECT_EQ(b, c.shown);
    EXPECT_EQ(checked, c.checked);
    EXPECT_EQ(fWordOutWrites, c.written);
    if (!c.written.empty()) {
      EXPECT_EQ(zarn::GetWordOut(&s), c.written.back());
    }
  }
}

// An option whose combo shows no selection is not written; the dialog's
// other options are, in their order.
TEST_F(InterfaceOptionsTest, NoOptionIsWrittenForAComboWithoutSelection) {
  const struct {
    Model model;
    int combo;  // cleared before OK
    uint32_t option;
    std::vector<uint32_t> written;
  } cases[] = {
      {Model::kTrosk, 104, 0, {}},
      {Model::kTroskmk3, 104, 0, {11, 10}},
      {Model::kTroskmk3, 133, 11, {0, 10}},
      {Model::kPyrrin, 104, 5, {7, 4, 6, 8, 9}},
      {Model::kPyrrin, 106, 4, {5, 7, 6, 8, 9}},
      {Model::kPyrrin, 107, 6, {5, 7, 4, 8, 9}},
      {Model::kPyrrin, 111, 8, {5, 7, 4, 6, 9}},
      {Model::kPyrrin, 112, 9, {5, 7, 4, 6, 8}},
      {Model::kHalvek, 133, 11, {10}},
  };
  bool booted = false;
  Model current = Model::kTrosk;
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "combo " << c.combo << " of option " << c.option);
    if (!booted || c.model != current) {
      Reboot(c.model);
      booted = true;
      current = c.model;
      OpenConsole();
    }
    const int32_t before = Option(c.option);
    fWrites.clear();
    OpenOptions([&](HWND d) {
      Pick(d, c.combo, -1);
      Press(d, IDOK);
    });
    EXPECT_EQ(WrittenOptions(), c.written);
    EXPECT_EQ(Option(c.option), before);
  }
}

}  // namespace
