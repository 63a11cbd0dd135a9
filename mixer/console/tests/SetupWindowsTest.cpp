// The USB setup windows and their menus: both models' routing codes as
// tables, the menus' entries, checks, hidden PreEffects and pop-up rule,
// the windows' binding to the routing Values, the labels, the buffer
// multiplier's presence, a source choice that moves the tap with the menu,
// the scope check boxes and the close command.
#include <cstring>
#include <memory>

#include "framework/app/CommandRecord.h"
#include "framework/app/PopUpOwner.h"
#include "framework/items/LocalizedString.h"
#include "framework/ui/SubView.h"
#include "framework/ui/Window.h"
#include "mixer/analysis/views/ScopeTextView.h"
#include "mixer/console/PennaplexSetup.h"
#include "mixer/console/SetupMenus.h"
#include "mixer/console/USBHostRouting.h"
#include "mixer/console/WindowManagerClient.h"
#include "mixer/console/tests/ConsoleTestSupport.h"
#include "mixer/model/device/FirmwareVersion.h"
#include "mixer/model/usb/DevicePennaplex.h"
#include "platform/ui/menus.h"
#include "platform/ui/window_system.h"

namespace {

using namespace usb_routing;
using console_test::FromHardware;

struct CodeRow {
  int32_t source;
  int32_t tap;
  int32_t code;
};

TEST(USBHostRouting, TheFirstModelsCodes) {
  const CodeRow rows[] = {{2, 0, 2},     {3, 1, 7},     {5, 2, 13},    {4, 1, 8},     {14, 0, 14},   {23, 2, 23},
                          {30, 0, 30},   {30, 1, 24},   {35, 1, 29},   {30, 2, 30},   {256, 0, 256}, {257, 1, 259},
                          {256, 2, 260}, {99, 1, 2},    {0, 0, 2}};
  for (const CodeRow& r : rows) EXPECT_EQ(EncodeHostRoutingPXI(r.source, r.tap), r.code) << r.source << "/" << r.tap;
  struct Decoded {
    int32_t code;
    int32_t source;
    int32_t tap;
  };
  const Decoded decoded[] = {{7, 3, 1},    {2, 2, 0},    {13, 5, 2},   {19, 19, 0},  {24, 30, 1},  {29, 35, 1},
                             {30, 30, 2},  {256, 256, 0}, {259, 257, 1}, {261, 257, 2}};
  for (const Decoded& d : decoded) {
    int32_t source = -1, tap = -1;
    DecodeHostRoutingPXI(d.code, &source, &tap);
    EXPECT_EQ(source, d.source) << d.code;
    EXPECT_EQ(tap, d.tap) << d.code;
  }
  // Output 30 at tap 0 encodes 30, which reads back as tap 2.
  int32_t source = -1, tap = -1;
  DecodeHostRoutingPXI(EncodeHostRoutingPXI(30, 0), &source, &tap);
  EXPECT_EQ(source, 30);
  EXPECT_EQ(tap, 2);
  // A code the model lacks leaves both.
  source = 4, tap = 1;
  DecodeHostRoutingPXI(40, &source, &tap);
  EXPECT_EQ(source, 4);
  EXPECT_EQ(tap, 1);
  EXPECT_TRUE(IsMixSourcePXI(14));
  EXPECT_FALSE(IsMixSourcePXI(24));
  EXPECT_TRUE(SetPreEffectsAllowedPXI(5));
  EXPECT_FALSE(SetPreEffectsAllowedPXI(30));
  EXPECT_FALSE(SetPreEffectsAllowedPXI(256));
}

TEST(USBHostRouting, TheSecondModelsCodes) {
  const CodeRow rows[] = {{8, 0, 8},   {9, 1, 13},  {11, 2, 19}, {20, 1, 20}, {27, 0, 27},   {40, 0, 28},
                          {42, 0, 30}, {45, 1, 39}, {41, 2, 41}, {257, 2, 261}, {3, 0, 8}};
  for (const CodeRow& r : rows) EXPECT_EQ(EncodeHostRoutingPXII(r.source, r.tap), r.code) << r.source << "/" << r.tap;
  // Code 30 is output 42 (LineOut1) at tap 0.
  int32_t source = -1, tap = -1;
  DecodeHostRoutingPXII(30, &source, &tap);
  EXPECT_EQ(source, 42);
  EXPECT_EQ(tap, 0);
  for (int32_t code = 8; code <= 45; ++code) {
    int32_t s = -1, t = -1;
    DecodeHostRoutingPXII(code, &s, &t);
    EXPECT_EQ(EncodeHostRoutingPXII(s, t), code) << "every code reads back: " << code;
  }
  EXPECT_TRUE(HasPreEffectsPXII(43));
  EXPECT_TRUE(HasPreEffectsPXII(256));
  EXPECT_FALSE(HasPreEffectsPXII(22));
  EXPECT_TRUE(IsMixSourcePXII(27));
}

class SetupMenusTest : public console_test::ConsoleTest {};

TEST_F(SetupMenusTest, EntriesChecksAndHiddenPreEffects) {
  USBRoutingMenuPXI routing;
  routing.Rebuild();
  EXPECT_EQ(routing.ItemCount(), 22 + 3) << "22 entries and three separators";
  routing.SetCurrentCode(7);
  routing.Rebuild();
  EXPECT_TRUE(routing.CurrentName().IsEmpty()) << "7 is no entry";
  EXPECT_EQ(routing.GetCheckedItem(), 0);
  routing.SetCurrentCode(31);
  routing.Rebuild();
  EXPECT_EQ(routing.CurrentName(), Orvanta::GetLocalizedString("MainOut2"));
  EXPECT_EQ(routing.GetCheckedItem(), 18) << "four inputs, ten mixes, two separators, MainOut1";
  USBRoutingMenuPXII second;
  second.Rebuild();
  EXPECT_EQ(second.ItemCount(), 20 + 3);

  USBPrePostEffectsRoutingMenu tap;
  tap.SetCurrentCode(0);
  tap.Rebuild();
  EXPECT_EQ(tap.ItemCount(), 3);
  tap.SetPreEffectsHidden(true);
  EXPECT_EQ(tap.CurrentCode(), 1) << "moved to PostEQ";
  EXPECT_EQ(tap.ItemCount(), 2);
  tap.SetPreEffectsHidden(false);
  EXPECT_EQ(tap.CurrentCode(), 1) << "not moved back";
  EXPECT_EQ(tap.ItemCount(), 3);
  tap.SetCurrentCode(0);
  tap.SetPreEffectsHidden(true);
  EXPECT_EQ(tap.CurrentName(), Orvanta::GetLocalizedString("PostEQ"));

  HostBufferMultiplierMenu buffer;
  buffer.Rebuild();
  EXPECT_EQ(buffer.ItemCount(), 5);
  SampleRateMenu rate;
  rate.SetCurrentCode(88200);
  EXPECT_EQ(rate.CurrentName(), UString(u"88200"));
}

// A choice reaches the item listener with the code; a one-item menu and a
// hidden menu do not pop up.
TEST_F(SetupMenusTest, ChoicesAndThePopUpRule) {
  struct Listener : Orvanta::MenuItemSelectedListener {
    void MenuItemSelected(Orvanta::DynamicMenu*, int, ULONG_PTR code) override { codes.push_back(int(code)); }
    std::vector<int> codes;
  } listener;
  ConsoleBench bench(-1, 300, 100, u"Setup menus");
  auto& menu = bench.Add(std::make_unique<HostBufferMultiplierMenu>(), 10, 10);
  menu.fItemListener = &listener;
  std::vector<int> popups;
  platform::ui::SetPopupMenuHandler([&](HMENU menu, UINT, int, int, HWND) -> UINT {
    popups.push_back(GetMenuItemCount(menu));
    return GetMenuItemID(menu, 3);  // the fourth item: 8
  });
  Orvanta::SetPopUpOwnerWindow(bench.GetNativeWindow());
  bench.Show();
  bench.Input().Click(30, 20);
  bench.Pump();
  ASSERT_EQ(popups.size(), 1u);
  EXPECT_EQ(popups[0], 5);
  ASSERT_EQ(listener.codes.size(), 1u);
  EXPECT_EQ(listener.codes[0], 8);
  EXPECT_EQ(menu.CurrentCode(), 8);
  menu.SetShown(false);
  bench.Input().Click(30, 20);
  bench.Pump();
  EXPECT_EQ(popups.size(), 1u) << "a menu that is not shown does not pop up";
  // A tap menu with PreEffects hidden still pops up with two entries.
  auto& tap = bench.Add(std::make_unique<USBPrePostEffectsRoutingMenu>(), 150, 10);
  tap.SetPreEffectsHidden(true);
  bench.Input().Click(170, 20);
  bench.Pump();
  ASSERT_EQ(popups.size(), 2u);
  EXPECT_EQ(popups[1], 2);
  // A menu of one entry offers no choice: it does not pop up, and its entry
  // stays current.
  struct OneEntry : SetupMenu {
    OneEntry() { Add(5, UString(u"Only")); }
  };
  auto& single = bench.Add(std::make_unique<OneEntry>(), 150, 50);
  single.fItemListener = &listener;
  single.SetCurrentCode(5);
  bench.Input().Click(170, 60);
  bench.Pump();
  EXPECT_EQ(popups.size(), 2u) << "a one-item menu does not pop up";
  EXPECT_EQ(listener.codes.size(), 1u);
  EXPECT_EQ(single.CurrentCode(), 5);
  EXPECT_EQ(single.ItemCount(), 1) << "rebuilt on the click";
  platform::ui::SetPopupMenuHandler(nullptr);
  Orvanta::SetPopUpOwnerWindow(nullptr);
}

class RecordingManager : public WindowManagerClient {
 public:
  void WindowClosedNotification(Orvanta::View* view) override { fClosed.push_back(view); }
  void ContentSizeChanged(Orvanta::View*, float, float) override {}
  void ConsoleWidthChanged(ConsoleUI*, int) override {}
  void EndExclusiveWindow() override {}
  std::vector<Orvanta::View*> fClosed;
};

class SetupWindowTest : public console_test::ConsoleTest {
 protected:
  void Make(int type) {
    fBench = std::make_unique<ConsoleBench>(type, 100, 100, u"Setup bench", console_test::FreshUID());
    fWindow = std::make_unique<Orvanta::Window>(nullptr, UString(u"Setup"), 400, 300, 4, nullptr);
    if (type == 17)
      fSetup = std::make_unique<PennaplexISetup>(nullptr, &fBench->GetDevice(), fWindow.get(), &fManager, nullptr);
    else
      fSetup = std::make_unique<PennaplexIISetup>(nullptr, &fBench->GetDevice(), fWindow.get(), &fManager, nullptr);
  }
  void TearDown() override {
    fSetup.reset();
    fWindow.reset();
    fBench.reset();
  }
  Device& D() { return fBench->GetDevice(); }
  Value* Routing(uint32_t n) { return D().GetValue(kHostInputProperty, n, kHostInput, kHostInputAssign); }

  RecordingManager fManager;
  std::unique_ptr<ConsoleBench> fBench;
  std::unique_ptr<Orvanta::Window> fWindow;
  std::unique_ptr<USBSetupWindow> fSetup;
};

TEST_F(SetupWindowTest, TheFirstModelShowsAndWritesItsRouting) {
  Make(17);
  ASSERT_EQ(fSetup->ChannelCount(), 4);
  EXPECT_EQ(fSetup->GetFrame().width, 400);
  for (int n = 0; n < 4; ++n) EXPECT_EQ(fSetup->Source(n), 2 + n) << "before attaching";
  ASSERT_NE(Routing(0), nullptr);
  FromHardware(Routing(0), 7);
  FromHardware(Routing(1), 16);
  fSetup->AttachDevice();
  EXPECT_EQ(fSetup->Source(0), 3) << "GuitarIn";
  EXPECT_EQ(fSetup->Tap(0), 1) << "PostEQ";
  EXPECT_EQ(fSetup->SourceMenu(0).CurrentName(), Orvanta::GetLocalizedString("GuitarIn"));
  EXPECT_EQ(fSetup->Source(1), 16);
  EXPECT_FALSE(fSetup->TapMenu(1).GetNode().IsVisible()) << "a mix has no tap";
  EXPECT_TRUE(fSetup->TapMenu(0).GetNode().IsVisible());
  // A later change from the interface shows at once.
  FromHardware(Routing(0), 31);
  EXPECT_EQ(fSetup->Source(0), 31);
  EXPECT_EQ(fSetup->Tap(0), 2);

  // Channel 2 on input 4 at PreEffects; choosing MainOut1 hides PreEffects,
  // moves the tap to PostEQ and writes the PostEQ code the menus show.
  FromHardware(Routing(2), 4);
  ASSERT_EQ(fSetup->Tap(2), 0);
  fSetup->MenuItemSelected(&fSetup->SourceMenu(2), 0, 30);
  EXPECT_TRUE(fSetup->TapMenu(2).IsPreEffectsHidden());
  EXPECT_EQ(fSetup->TapMenu(2).CurrentCode(), 1);
  EXPECT_EQ(fSetup->Tap(2), 1);
  EXPECT_EQ(Routing(2)->GetValue(), 24.0f) << "MainOut1 at PostEQ";
  // Then a mix: the tap menu goes, the mix code itself is written.
  fSetup->MenuItemSelected(&fSetup->SourceMenu(2), 0, 18);
  EXPECT_FALSE(fSetup->TapMenu(2).GetNode().IsVisible());
  EXPECT_EQ(Routing(2)->GetValue(), 18.0f);
  // Back to an input: PreEffects is offered again, the tap stays PostEQ.
  fSetup->MenuItemSelected(&fSetup->SourceMenu(2), 0, 5);
  EXPECT_FALSE(fSetup->TapMenu(2).IsPreEffectsHidden());
  EXPECT_EQ(Routing(2)->GetValue(), 9.0f) << "LineIn2 at PostEQ";
  fSetup->MenuItemSelected(&fSetup->TapMenu(2), 0, 0);
  EXPECT_EQ(Routing(2)->GetValue(), 5.0f);
  fSetup->DetachDevice();
  EXPECT_EQ(Routing(0)->ListenerCount(), 0);
}

TEST_F(SetupWindowTest, TheSecondModelsRoutingAndRate) {
  Make(23);
  ASSERT_EQ(fSetup->ChannelCount(), 2);
  ASSERT_NE(Routing(1), nullptr);
  FromHardware(Routing(1), 30);
  fSetup->AttachDevice();
  EXPECT_EQ(fSetup->Source(1), 42) << "LineOut1";
  EXPECT_EQ(fSetup->Tap(1), 0);
  EXPECT_FALSE(fSetup->TapMenu(1).IsPreEffectsHidden());
  fSetup->MenuItemSelected(&fSetup->SourceMenu(0), 0, 40);
  EXPECT_EQ(Routing(0)->GetValue(), static_cast<float>(EncodeHostRoutingPXII(40, fSetup->Tap(0))));
  auto& second = static_cast<PennaplexIISetup&>(*fSetup);
  if (Value* rate = D().GetDeviceValue(kSampleRate)) {
    FromHardware(rate, 96000);
    EXPECT_EQ(second.RateMenu().CurrentCode(), 96000);
    fSetup->MenuItemSelected(&second.RateMenu(), 0, 44100);
    EXPECT_EQ(rate->GetValue(), 44100.0f);
    EXPECT_TRUE(second.RateOutlineDrawn());
  }
}

// The labels: firmware, serial, and the driver as the version, three
// spaces and the build; without device parameter 6 no buffer controls.
TEST_F(SetupWindowTest, LabelsAndTheBufferMultipliersPresence) {
  Make(17);
  fSetup->AttachDevice();
  FirmwareVersion version;
  const UString firmware = D().GetFirmwareVersion(version) ? version.ToString() : UString();
  EXPECT_EQ(fSetup->FirmwareLabel().GetLayout() != nullptr, true);
  EXPECT_EQ(fSetup->SerialLabel().GetFrame().x, 100);
  Value* driver = D().GetDeviceValue(kDriverVersion);
  Value* build = D().GetDeviceValue(32);
  ASSERT_NE(driver, nullptr);
  ASSERT_NE(build, nullptr);
  {
    const uint32_t packed = (3u << 24) | (12u << 16);
    float f;
    std::memcpy(&f, &packed, sizeof f);
    driver->SetFromHardware(f);
    const uint32_t number = 4567;
    std::memcpy(&f, &number, sizeof f);
    build->SetFromHardware(f);
    fSetup->AttachDevice();
    ScopeTextView expected;
    expected.SetText(UString(u"3.12   4567"));
    expected.FitToText();
    EXPECT_EQ(fSetup->DriverLabel().GetFrame().width, expected.GetFrame().width);
  }
  Value* buffer = D().GetDeviceValue(6);
  EXPECT_EQ(fSetup->BufferMenu().GetNode().IsVisible(), buffer != nullptr);
  EXPECT_EQ(fSetup->BufferLabel().GetNode().IsVisible(), buffer != nullptr);
  EXPECT_EQ(fSetup->BufferOutlineDrawn(), buffer != nullptr);
  if (buffer) {
    fSetup->MenuItemSelected(&fSetup->BufferMenu(), 0, 4);
    EXPECT_EQ(buffer->GetValue(), 4.0f);
    // The interface's multiplier shows when the window attaches.
    FromHardware(buffer, 14);
    fSetup->AttachDevice();
    EXPECT_EQ(fSetup->BufferMenu().CurrentCode(), 14);
    EXPECT_EQ(fSetup->BufferMenu().CurrentName(), Orvanta::GetLocalizedString("HostBufferMultiplier14"));
  }
  // The close command goes to the window manager with the window's view.
  EXPECT_TRUE(fSetup->CanHandle(Orvanta::CommandRecord{2, 2}));
  EXPECT_FALSE(fSetup->HandleCommand(Orvanta::CommandRecord{3, 3}));
  EXPECT_TRUE(fSetup->HandleCommand(Orvanta::CommandRecord{2, 2}));
  ASSERT_EQ(fManager.fClosed.size(), 1u);
  EXPECT_EQ(fManager.fClosed[0], fSetup->GetContentView());
}

// A device without device parameter 6 gets no buffer label, menu or outline;
// the same window on a device with it shows all three.
TEST_F(SetupWindowTest, WithoutTheBufferParameterNoBufferControls) {
  struct NoBuffer : DevicePennaplex {
    using DevicePennaplex::DevicePennaplex;
    Value* GetDeviceValue(uint32_t parameter) override {
      return parameter == 6 ? nullptr : DevicePennaplex::GetDeviceValue(parameter);
    }
  };
  DeviceInfo info;
  info.fDeviceType = 17;
  info.fName = UString(u"USB one");
  info.fUniqueID = UString(console_test::FreshUID());
  for (bool without : {true, false}) {
    SCOPED_TRACE(without);
    std::unique_ptr<DevicePennaplex> device =
        without ? std::make_unique<NoBuffer>(info) : std::make_unique<DevicePennaplex>(info);
    ASSERT_EQ(device->GetDeviceValue(6) == nullptr, without);
    Orvanta::Window window(nullptr, UString(u"Setup"), 400, 300, 4, nullptr);
    PennaplexISetup setup(nullptr, device.get(), &window, &fManager, nullptr);
    setup.AttachDevice();
    EXPECT_EQ(setup.BufferMenu().GetNode().IsVisible(), !without);
    EXPECT_EQ(setup.BufferLabel().GetNode().IsVisible(), !without);
    EXPECT_EQ(setup.BufferOutlineDrawn(), !without);
    // The routing is bound either way.
    EXPECT_NE(setup.RoutingValue(0), nullptr);
    setup.DetachDevice();
  }
}

TEST_F(SetupWindowTest, TheScopeCheckBoxesChooseTheAnalysisInputs) {
  Make(17);
  Value* left = D().GetDeviceValue(kScopeLHostInID);
  Value* right = D().GetDeviceValue(kScopeRHostInID);
  if (!left || !right) GTEST_SKIP() << "the model has no scope inputs";
  FromHardware(left, 2);
  FromHardware(right, 9);
  fSetup->AttachDevice();
  auto& first = static_cast<PennaplexISetup&>(*fSetup);
  EXPECT_EQ(first.ScopeBox(false, 2).GetState(), ButtonStateOn);
  EXPECT_EQ(first.ScopeBox(false, 0).GetState(), ButtonStateOff);
  for (int n = 0; n < 4; ++n) EXPECT_EQ(first.ScopeBox(true, n).GetState(), ButtonStateOff) << "9 is no box";
  first.ScopeBox(true, 3).TryState(ButtonStatePressingOff, 0);
  first.ScopeBox(true, 3).TryState(ButtonStateOn, 0);
  EXPECT_EQ(right->GetValue(), 3.0f);
  FromHardware(left, 0);
  EXPECT_EQ(first.ScopeBox(false, 0).GetState(), ButtonStateOn);
  EXPECT_EQ(first.ScopeBox(false, 2).GetState(), ButtonStateOff);
}

}  // namespace
