// The timecode console on the booted machine: the card driver on the
// simulated card behind its bridge with a Pyrrin and a Trosk on its links,
// the console started as a user starts it, every driver call the real one.
// Its screenshot is read back against the console's own bitmap files, and
// synthesised clicks and keys set the frame rate and the generator's start.
#include <gtest/gtest.h>

#include <cstring>

// Before Qt, whose keyword macros the card's headers would meet.
#include "drivers/pcicard/tests/CardMachineFixture.h"
#include "drivers/pcicard/tests/LtcCapture.h"
#include "hardware/pcicard/BreakoutBox.h"

#include <QtCore/Qt>

#include "clientapi/sl/CardApi.h"
#include "clientapi/sl/CardOperations.h"
#include "consoles/smpte-console/console/SMPTEApp.h"
#include "consoles/smpte-console/console/SMPTEApplet.h"
#include "consoles/smpte-console/console/SMPTEConsole.h"
#include "consoles/smpte-console/tests/ToolkitTestSupport.h"
#include "platform/mfc/dialogs.h"
#include "platform/ui/menus.h"
#include "platform/ui/testing/WindowInput.h"
#include "platform/ui/testing/WindowLook.h"
#include "platform/ui/testing/WindowPixels.h"
#include "platform/ui/window_system.h"
#include "platform/win32/testing/TestSupport.h"
#include "platform/win32/clock.h"

namespace smpte_console::testing {
namespace {

using platform::ui::testing::WindowInput;
using platform::ui::testing::WindowPixels;
using Model = hardware::BreakoutBox::Model;

// A picture's pixels as the capture compares them (opaque ARGB).
std::vector<uint32_t> Opaque(const Picture& picture) {
  std::vector<uint32_t> argb(picture.rgb.size());
  for (size_t i = 0; i < argb.size(); ++i) argb[i] = 0xFF000000u | picture.rgb[i];
  return argb;
}

class ConsoleOnMachineTest : public CardMachineFixture {
 protected:
  void SetUp() override {
    CardMachineFixture::SetUp();
    platform::ui::EnsureQtWindowSystem();
    ASSERT_TRUE(SMPTEApplet::RegisterResources());
    fCard = Card(4);
    fCard->PlugBox(0, std::make_shared<hardware::BreakoutBox>(Model::kPyrrin));
    fCard->PlugBox(1, std::make_shared<hardware::BreakoutBox>(Model::kTrosk));
    Boot({std::make_shared<hardware::CardBridge>("PCIBridge", 0x104C0001), fCard});
    StatusBlock s{};
    const uint32_t client = zarn::RegisterClient(&s, 1, ClientTarget{});
    ASSERT_NE(client, 0u) << s.text;
    Run(600);
    zarn::UnregisterClient(&s, client);
    platform::ui::SetPopupMenuHandler([this](HMENU menu, UINT, int, int, HWND) -> UINT {
      for (int i = 0; i < GetMenuItemCount(menu); ++i) {
        char16_t text[128] = {};
        GetMenuStringW(menu, static_cast<UINT>(i), text, 128, MF_BYPOSITION);
        if (fWanted == text) return static_cast<UINT>(i + 1);
      }
      ADD_FAILURE() << "no menu item as wanted";
      return 0;
    });
    platform::ui::SetMessageBoxHandler([this](HWND, const char16_t* text, const char16_t*, UINT) {
      fBoxes.push_back(text);
      return IDOK;
    });
  }
  void TearDown() override {
    platform::mfc::SetModalDialogHook(nullptr);
    platform::ui::SetPopupMenuHandler(nullptr);
    platform::ui::SetMessageBoxHandler(nullptr);
    zarn::DestroyApiSession();
    CardMachineFixture::TearDown();
  }
  // The user pauses: the card's periods run, driver events arrive and the
  // console's idle steps follow.
  void Pause(int milliseconds) {
    for (int i = 0; i < milliseconds; i += 50) {
      Run(50);
      WindowInput::Pump();
    }
  }

  // Machine time passes until an idle step has just run, so the displays
  // and lamps show the card as it is now.
  void Settle() {
    Run(120);
    WindowInput::Pump();
  }

  platform::testing::ScopedMachineRoot fRoot;
  std::shared_ptr<hardware::PciKqrCard> fCard;
  std::u16string fWanted;
  std::vector<std::u16string> fBoxes;
};

TEST_F(ConsoleOnMachineTest, OpensOnTheCardStripesTimecodeFromTheTypedStartAndReadsTheCardsInput) {
  bool shown = false;
  platform::mfc::SetModalDialogHook([&](HWND dialog, WORD) {
    shown = true;
    auto* applet = dynamic_cast<SMPTEApplet*>(AfxGetApp()->m_pMainWnd);
    ASSERT_NE(applet, nullptr);
    SMPTEConsole& console = *applet->Console();
    WindowInput input(dialog);
    Pause(300);

    // The console as it opens on a fresh card: the background without the
    // level legend, both displays at 00:00:00:00, every lamp unlit.
    const WindowPixels shot = WindowPixels::Capture(dialog, "smpte-console-on-machine");
    // As a person reads it: no bare key, no cut caption, no control over another.
    const auto look = platform::ui::testing::WindowLook::Look(dialog, "smpte-console-look");
    EXPECT_FALSE(look.Texts().empty());
    EXPECT_TRUE(look.Faults().empty()) << look.Report();
    ASSERT_EQ(shot.Width(), 488);
    ASSERT_EQ(shot.Height(), 268);
    const Picture background = ReadPicture(10043);
    ASSERT_EQ(background.width, 487);
    EXPECT_TRUE(shot.RegionMatches(0, 0, Opaque(background), background.width, 0, 0, 240, 16));
    EXPECT_TRUE(shot.RegionMatches(0, 200, Opaque(background), background.width, 0, 200, 80, 30));
    for (const SmpteDisplay* display : {&console.fReaderDisplay, &console.fGeneratorDisplay})
      for (int field = 0; field < 4; ++field) EXPECT_EQ(display->FieldAt(field).value, 0);
    EXPECT_TRUE(shot.RegionMatches(10, 20, [&] {
      std::vector<uint32_t> generator;
      for (int y = 0; y < 50; ++y)
        for (int x = 0; x < 228; ++x) generator.push_back(shot.At(244 + x, 20 + y));
      return generator;
    }(), 228, 0, 0, 228, 50, 0)) << "the two displays show different times";
    const Picture lamps = ReadPicture(10044);
    const std::vector<uint32_t> lampPixels = Opaque(lamps);
    const struct {
      int x, column;
    } lampPlaces[] = {{11, 0}, {69, 54}, {127, 108}, {185, 162}, {420, 0}};
    for (const auto& lamp : lampPlaces)
      EXPECT_TRUE(shot.RegionMatches(lamp.x, 74, lampPixels, lamps.width, lamp.column, 17, 54, 17))
          << "lamp at " << lamp.x << " is lit";
    // The pop-ups' labels, drawn in white over their fields.
    EXPECT_EQ(console.fSource.Text(), u"None");
    EXPECT_EQ(console.fDestination.Text(), u"None");
    EXPECT_EQ(console.fAddress.Text(), u"none");
    EXPECT_EQ(console.fClockAddress.Text(), u"PCI-KQR: Internal / Internal");
    EXPECT_EQ(console.fFrameRate.Text(), u"30 fps");
    int x = 0, y = 0;
    EXPECT_TRUE(shot.FirstBrighter(365, 234, 88, 12, 200, &x, &y));
    EXPECT_TRUE(shot.FirstBrighter(87, 234, 181, 12, 200, &x, &y));
    // The interfaces' clock sources are in the clock list.
    bool interfaceEntry = false;
    for (const auto& entry : console.ClockList()) interfaceEntry |= entry.code >= 8 * 65536;
    EXPECT_TRUE(interfaceEntry);

    // 25 fps: the driver takes it under the timecode role, which it has
    // back afterwards, and its event refreshes the label.
    fWanted = u"25 fps";
    input.Click(365 + 20, 234 + 5);
    Pause(300);
    StatusBlock s{};
    EXPECT_EQ(zarn::GetSMPTEFrameRate(&s), 1u);
    EXPECT_EQ(zarn::GetSMPTEFrameFormat(&s), 1u);
    char16_t owner[64] = {};
    EXPECT_EQ(zarn::GetSMPTEOwner(&s, owner, 64), 0u);
    EXPECT_EQ(console.fFrameRate.Text(), u"25 fps");
    EXPECT_FALSE(console.fReaderDisplay.IsDropFrame());

    // The start time 01:00:00:00, typed into the generator's hours; Stripe
    // turns Regenerate off (generation mode 0) and starts the generator.
    fWanted = u"";
    input.Click(442 + 5, 170 + 5);  // Regenerate off: the display is editable
    Pause(200);
    EXPECT_EQ(zarn::GetSMPTEGenerationMode(&s), 0u);
    ASSERT_TRUE(console.fGeneratorDisplay.IsEditable());
    const Rect hours = console.fGeneratorDisplay.FieldAt(SmpteDisplay::kHours).rect;
    input.Click(244 + hours.left + 4, 20 + hours.top + 4);
    input.Key(Qt::Key_0, u"0");
    input.Key(Qt::Key_1, u"1");
    input.Key(Qt::Key_Return);
    EXPECT_EQ(console.fGeneratorDisplay.FieldAt(SmpteDisplay::kHours).value, 1);
    EXPECT_EQ(console.fGeneratorDisplay.FrameCount(2500), 90000u);
    // The card's timecode output, captured from before Stripe on.
    const std::string capture = fRoot.Path() + "/card-ltc.wav";
    std::string error;
    ASSERT_TRUE(fCard->SetTimecodeCapture(capture, &error)) << error;
    input.Click(442 + 5, 150 + 5);
    Pause(200);
    EXPECT_EQ(zarn::GetSMPTEGenerationMode(&s), 0u);
    EXPECT_TRUE(console.fStripe.IsOn()) << "the generator runs";
    EXPECT_FALSE(console.fGeneratorDisplay.IsEditable());

    // Ten seconds of machine time: libltc reads 01:00:00:00 first, then
    // every frame of 25 fps in order without a gap.
    Pause(10000 - 200);
    Settle();
    const uint32_t sent = fCard->DspWord(fCard->ControlBlockAddress() + 76);
    const WindowPixels later = WindowPixels::Capture(dialog, "smpte-console-striping");
    {
      const auto striping = platform::ui::testing::WindowLook::Look(dialog, "smpte-console-look-striping");
      EXPECT_TRUE(striping.Faults().empty()) << striping.Report();
    }
    ASSERT_TRUE(fCard->SetTimecodeCapture("", &error)) << error;
    uint32_t rate = 0;
    const std::vector<pcicard_test::Time> frames = pcicard_test::DecodeWav(capture, 25, &rate, &error);
    ASSERT_FALSE(frames.empty()) << error;
    EXPECT_EQ(rate, zarn::GetSampleRate(&s));
    EXPECT_EQ(frames.front().hours, 1);
    EXPECT_EQ(frames.front().minutes, 0);
    EXPECT_EQ(frames.front().seconds, 0);
    EXPECT_EQ(frames.front().frame, 0);
    auto count = [](const pcicard_test::Time& t) {
      return ((t.hours * 60 + t.minutes) * 60 + t.seconds) * 25 + t.frame;
    };
    int outOfOrder = 0;
    for (size_t i = 1; i < frames.size(); ++i) outOfOrder += count(frames[i]) != count(frames[i - 1]) + 1;
    EXPECT_EQ(outOfOrder, 0);
    EXPECT_GE(frames.size(), 10u * 25 - 1);
    // The generator display in the later picture: the time the card sends,
    // within one frame, and no longer the start.
    EXPECT_NEAR(static_cast<double>(console.fGeneratorDisplay.FrameCount(2500)), sent, 1.0);
    EXPECT_NEAR(static_cast<double>(console.fGeneratorDisplay.FrameCount(2500)), count(frames.back()), 2.0);
    EXPECT_EQ(console.fGeneratorDisplay.FieldAt(SmpteDisplay::kHours).value, 1);
    EXPECT_FALSE(later.RegionMatches(244, 20, [&] {
      std::vector<uint32_t> start;
      for (int y = 0; y < 50; ++y)
        for (int x = 0; x < 228; ++x) start.push_back(shot.At(244 + x, 20 + y));
      return start;
    }(), 228, 0, 0, 228, 50, 0)) << "the generator display still shows 00:00:00:00";

    // LTC at 25 fps on the card's timecode input, read from the first
    // source with the SMPTE clock: the reader display shows the code read
    // within one frame, the Address and Clock lamps are lit.
    ASSERT_TRUE(fCard->SetTimecodeInput("ltc:25"));
    const int64_t inputFrom = platform::Clock::Now();
    char16_t sourceName[128] = {};
    const uint32_t source = zarn::GetSMPTESourceAtIndex(&s, 0);
    ASSERT_NE(source, 0u);
    zarn::GetSMPTESourceName(&s, source, sourceName, 128);
    fWanted = sourceName;
    input.Click(115 + 20, 117 + 5);
    Pause(200);
    EXPECT_EQ(zarn::GetSMPTESource(&s), source);
    EXPECT_EQ(console.fSource.Text(), fWanted);
    fWanted = u"PCI-KQR: SMPTE / SMPTE";
    input.Click(87 + 20, 234 + 5);
    Pause(1000);
    Settle();
    EXPECT_EQ(zarn::GetClockSource(&s), 3u);
    EXPECT_EQ(console.fClockAddress.Text(), fWanted);
    // The input's code began at 01:00:00:00 when it was plugged in.
    const double read =
        90000.0 + static_cast<double>(platform::Clock::Now() - inputFrom) * 25 / platform::kTicksPerSecond;
    EXPECT_NEAR(static_cast<double>(console.fReaderDisplay.FrameCount(2500)), read, 1.0);
    EXPECT_TRUE(console.fAddressLamp.IsOn());
    EXPECT_TRUE(console.fClockLamp.IsOn());
    EXPECT_FALSE(console.fFreewheelLamp.IsOn());
    const WindowPixels reading = WindowPixels::Capture(dialog, "smpte-console-reading");
    {
      // Reading, with the source and clock chosen: their names in their menus.
      const auto look = platform::ui::testing::WindowLook::Look(dialog, "smpte-console-look-reading");
      EXPECT_TRUE(look.Drew(std::u16string(console.fSource.Text()))) << "the source's name is shown";
      EXPECT_TRUE(look.Faults().empty()) << look.Report();
    }
    for (const auto& lamp : {lampPlaces[1], lampPlaces[2]})
      EXPECT_TRUE(reading.RegionMatches(lamp.x, 74, lampPixels, lamps.width, lamp.column, 0, 54, 17))
          << "lamp at " << lamp.x << " is not lit";
    EXPECT_TRUE(fBoxes.empty()) << (fBoxes.empty() ? "" : "a box: ");
    SendMessageW(dialog, WM_CLOSE, 0, 0);
    WindowInput::Pump();
  });
  SMPTEApp app;
  EXPECT_FALSE(app.InitInstance());
  EXPECT_TRUE(shown);
  EXPECT_EQ(app.LastOutcome(), SMPTEApp::Outcome::kRan);
}

}  // namespace
}  // namespace smpte_console::testing
