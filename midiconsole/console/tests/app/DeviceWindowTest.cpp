// The device window: its tabs by model, its title, the position and tab it
// keeps in its model's preference group, the space bar's transport, the
// factory reset, saving and loading a configuration, and what the window
// shows of the interface on the screen.
#include "platform/ui/testing/WindowLook.h"
#include "midiconsole/console/tests/app/AppTestSupport.h"

#include <array>
#include <filesystem>

#include "framework/items/ContainerItem.h"
#include "framework/items/ItemFile.h"
#include "midiconsole/console/SkinImageNames.h"
#include "midiconsole/model/TransportProvider.h"
#include "platform/ui/testing/WindowPixels.h"
#include "platform/ui/window.h"

namespace app_test {
namespace {

using Orvanta::CommandRecord;
using Orvanta::Point;

std::vector<std::string> Tabs(Orvanta::DeviceDlg& device) {
  std::vector<std::string> titles;
  for (int i = 0; i < device.Tabs().GetTabCount(); ++i) titles.push_back(Narrow(device.Tabs().GetTab(i).GetTitle()));
  return titles;
}

Point ContentOrigin(Orvanta::DeviceDlg& device) {
  return device.GetWindow()->GetRootView().ConvertToScreen(Point{0, 0});
}

// The synchroniser list naming the simulated box's ports, as the setup
// window writes it.
void ListSynchroniser(const std::string& ports) {
  auto root = Orvanta::ContainerItem::Create(u"Brennaford");
  auto entry = root->AddContainer(u"DQV");
  const UString name(ports.c_str(), UString::kUTF8);
  entry->AddUString(u"in", name);
  entry->AddUString(u"out", name);
  const Orvanta::FileSpecification folder =
      Orvanta::FileSpecification::LocalAppDataFolder().GetChildFolder(u"ZARN").GetChildFolder(u"Brennaford");
  Orvanta::WriteItemFile(Orvanta::FileSpecification(folder, u"DQV.xml"), root);
}

using DeviceWindowTest = AppTest;

TEST_F(DeviceWindowTest, EachModelHasItsTabsAndItsNameAsTitle) {
  struct Case {
    uint32_t model;
    const char* title;
    std::vector<std::string> tabs;
  };
  const std::vector<std::string> common = {"Routings", "Presets", "Mutings", "Mappings", "Sync"};
  auto with = [&](const char* last) {
    std::vector<std::string> tabs = common;
    tabs.push_back(last);
    return tabs;
  };
  const Case cases[] = {
      {3, "MIDI Chronvale AV", with("Pedals/Knobs")},
      {5, "MIDI Ferrow XT", with("Pedal")},
      {6, "Micro Ferrow", with("Pedal")},
      {7, "Digital Chronvale", {"Video", "Sync"}},
  };
  for (const Case& c : cases) {
    if (c.model == 7) {
      PlugSynchroniser();
      ListSynchroniser(hardware::synchroniser::Synchroniser::kDefaultPortName);
    } else {
      Plug(c.model);
    }
  }
  Start();
  ASSERT_EQ(fApp->GetDeviceCount(), 4u);
  for (size_t i = 0; i < 4; ++i) {
    Orvanta::DeviceDlg& device = Device(i);
    const Case* match = nullptr;
    for (const Case& c : cases)
      if (Narrow(device.GetTitle()) == c.title) match = &c;
    ASSERT_NE(match, nullptr) << Narrow(device.GetTitle());
    SCOPED_TRACE(match->title);
    EXPECT_EQ(Tabs(device), match->tabs);
    WCHAR caption[64] = {};
    GetWindowTextW(device.GetWindow()->GetNativeWindow(), caption, 64);
    EXPECT_EQ(Narrow(UString(caption)), match->title);
    EXPECT_EQ(Narrow(device.GetPreferenceGroup()), std::to_string(match->model));
  }
}

TEST_F(DeviceWindowTest, ClosingAndReopeningRestoresThePositionAndTheTab) {
  Plug(5);
  Start();
  Orvanta::DeviceDlg& device = Device(0);
  EXPECT_EQ(device.Tabs().GetSelectedIndex(), 0);
  device.GetWindow()->SetPosition(Point{210, 130});
  device.Tabs().SelectTab(3);
  const Point before = ContentOrigin(device);
  device.CloseRequested(device.GetWindow());
  EXPECT_EQ(device.GetWindow(), nullptr);
  Orvanta::Preference::ForgetTree();  // read back from the file
  EXPECT_EQ(Stored(u"5", u"WindowPosX"), static_cast<int32_t>(before.x));
  EXPECT_EQ(Stored(u"5", u"WindowPosY"), static_cast<int32_t>(before.y) - 20);
  EXPECT_EQ(Stored(u"5", u"ActiveTab"), 3);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(Stored(u"5", (u"Locate" + std::u16string(1, u'0' + i)).c_str()), 0) << i;
  EXPECT_TRUE(Xmllint(PreferencesPath()));
  EXPECT_NE(ReadFile(PreferencesPath()).find("\"WindowPosX\""), std::string::npos);

  device.Show(true);
  ASSERT_NE(device.GetWindow(), nullptr);
  const Point after = ContentOrigin(device);
  EXPECT_EQ(after.x, before.x);
  EXPECT_EQ(after.y, before.y);

  // A new window object of the same model (the next start) opens there,
  // on the stored tab.
  fApp.reset();
  Orvanta::Preference::ForgetTree();
  Start();
  ASSERT_EQ(fApp->GetDeviceCount(), 1u);
  EXPECT_EQ(Device(0).Tabs().GetSelectedIndex(), 3);
  EXPECT_EQ(ContentOrigin(Device(0)).y, before.y);
}

TEST_F(DeviceWindowTest, TwoWindowsOfOneModelShareTheGroupAndTheLastClosedWins) {
  Plug(5);
  Plug(5, 1, "2- ");
  Start();
  ASSERT_EQ(fApp->GetDeviceCount(), 2u);
  Device(0).GetWindow()->SetPosition(Point{100, 100});
  Device(1).GetWindow()->SetPosition(Point{300, 200});
  const Point second = ContentOrigin(Device(1));
  Device(1).Tabs().SelectTab(4);
  Device(1).Show(false);
  Device(0).Show(false);
  Orvanta::Preference::ForgetTree();
  EXPECT_EQ(Stored(u"5", u"WindowPosX"), 100);
  EXPECT_EQ(Stored(u"5", u"ActiveTab"), 0);
  // Both open where the group says; the one closed last decides again.
  Device(0).Show(true);
  Device(1).Show(true);
  EXPECT_EQ(ContentOrigin(Device(1)).x, ContentOrigin(Device(0)).x);
  Device(1).GetWindow()->SetPosition(Point{300, 200});
  Device(0).Show(false);
  Device(1).Show(false);
  Orvanta::Preference::ForgetTree();
  EXPECT_EQ(Stored(u"5", u"WindowPosX"), static_cast<int32_t>(second.x));
  EXPECT_EQ(Stored(u"5", u"ActiveTab"), 4);
}

TEST_F(DeviceWindowTest, TheSpaceBarStartsAndStopsTheTransport) {
  Plug(3);
  Start();
  TransportProvider* transport = Device(0).Transport().GetTransport();
  ASSERT_NE(transport, nullptr);
  struct Case {
    int before;
    int after;
  };
  for (const Case& c : {Case{kTransportStopped, kTransportPlaying}, Case{kTransportPlaying, kTransportStopped},
                        Case{kTransportRecording, kTransportStopped}, Case{kTransportPaused, kTransportStopped}}) {
    SCOPED_TRACE(c.before);
    // A transport pauses only while it plays.
    if (c.before == kTransportPaused) transport->SetTransportState(kTransportPlaying);
    transport->SetTransportState(c.before);
    Step();
    ASSERT_EQ(transport->GetTransportState(), c.before);
    Device(0).KeyDown(UString(u" "), 0, ' ');
    Step();
    EXPECT_EQ(transport->GetTransportState(), c.after);
    EXPECT_EQ(Device(0).Transport().Play().IsOn(), c.after == kTransportPlaying);
    EXPECT_FALSE(Device(0).Transport().Pause().IsOn());
  }
  // Another key does nothing.
  Device(0).KeyDown(UString(u"a"), 0, 'a');
  EXPECT_EQ(transport->GetTransportState(), kTransportStopped);
}

// The AV's counter is the interface's own time code, read by MMC: where
// it stands after the start-up (its start time while nobody located it),
// where a locate put it, and running on with its MTC after play.
TEST_F(DeviceWindowTest, TheAvsCounterShowsTheTimeTheInterfaceStandsAt) {
  MultiportInterface& av = Plug(3);
  Start();
  Run(1500);
  Orvanta::DeviceDlg& device = Device(0);
  const auto standing = av.With([](hardware::midiinterface::MultiportProtocol& p) { return p.Position(); });
  const SYNCCOUNT start = device.Transport().GetEngine()->GetStartTime();
  ASSERT_NE(start.Value(), 0u);
  EXPECT_EQ(standing, (std::array<uint8_t, 4>{start.hours, start.minutes, start.seconds, start.frames}));
  EXPECT_EQ(device.Transport().Counter().GetTime(), start);
  TransportProvider* transport = device.Transport().GetTransport();
  ASSERT_NE(transport, nullptr);
  SYNCCOUNT located{};
  located.hours = 1;
  located.seconds = 30;
  transport->LocateTo(located);
  Run(1200);  // past the page's next once-a-second reading
  EXPECT_EQ(device.Transport().Counter().GetTime(), located);
  transport->SetTransportState(kTransportPlaying);
  Step();
  av.RunMtc(2000);
  Run(100);
  SYNCCOUNT later = located;
  later.seconds = 32;
  EXPECT_EQ(device.Transport().Counter().GetTime(), later);
  transport->SetTransportState(kTransportStopped);
  Run(1200);
  EXPECT_EQ(device.Transport().Counter().GetTime(), later);
}

TEST_F(DeviceWindowTest, AFactoryResetAsksAndOnYesResetsAndReadsTheInterfaceAgain) {
  MultiportInterface& box = Plug(5);
  Start();
  Run(500);
  Orvanta::DeviceDlg& device = Device(0);
  device.Activated(device.GetWindow(), true);
  Sent();
  fBoxes.Answer(IDNO);
  fLoopCalls.clear();
  EXPECT_FALSE(Orvanta::ChainOfCommand::Instance().HandleCommand(CommandRecord{5, 254}));
  ASSERT_EQ(fBoxes.Boxes().size(), 1u);
  EXPECT_EQ(fBoxes.Boxes()[0].style & 0xFF, 52u);
  EXPECT_EQ(Narrow(UString(fBoxes.Boxes()[0].caption.c_str())), "Warning");
  EXPECT_FALSE(device.Progress().IsShown());
  EXPECT_TRUE(fLoopCalls.empty());
  EXPECT_EQ(box.With([](MultiportProtocol& p) { return p.FullResets(); }), 0);
  EXPECT_TRUE(Sent().empty());

  fBoxes.Answer(IDYES);
  // The overlay is up while the interface restarts.
  bool overlayDuringWait = false;
  MIDIMediatorAV::SetMessageLoop([&](unsigned ms) {
    fLoopCalls.push_back(ms);
    if (ms == Orvanta::DeviceDlg::kResetRestartMs)
      overlayDuringWait = device.Progress().IsShown() &&
                          Narrow(device.Progress().GetText()) == "Restoring factory defaults" &&
                          box.With([](MultiportProtocol& p) { return p.FullResets(); }) == 1;
    for (unsigned t = 0; t < ms; t += 10) Step(10);
  });
  Orvanta::ChainOfCommand::Instance().HandleCommand(CommandRecord{5, 254});
  EXPECT_TRUE(overlayDuringWait);
  // 10 ms for the overlay first, the 3 s restart last (the model's own
  // pauses between).
  ASSERT_GE(fLoopCalls.size(), 2u);
  EXPECT_EQ(fLoopCalls.front(), 10u);
  EXPECT_EQ(fLoopCalls.back(), 3000u);
  EXPECT_EQ(box.With([](MultiportProtocol& p) { return p.FullResets(); }), 1);
  EXPECT_FALSE(device.Progress().IsShown());
  // Re-read after the restart: the interface is asked for its data again.
  Run(500);
  bool reread = false;
  for (const Bytes& m : Sent())
    if (m.size() > 6 && m[1] != 0x7F && m[1] != 0x7E) reread = true;
  EXPECT_TRUE(reread);
}

TEST_F(DeviceWindowTest, SavingShowsTheOverlayUntilTheFileIsWrittenAndLoadingReplaysIt) {
  Plug(5);
  Start();
  Run(500);
  Orvanta::DeviceDlg& device = Device(0);
  device.Activated(device.GetWindow(), true);
  std::filesystem::create_directories(fRoot.Path() + "/drive_c/Setups");
  fDialogs.Choose(u"C:\\Setups\\Setup");
  EXPECT_TRUE(Orvanta::ChainOfCommand::Instance().HandleCommand(CommandRecord{2, 3}));
  ASSERT_EQ(fDialogs.Requests().size(), 1u);
  EXPECT_TRUE(device.Progress().IsShown());
  EXPECT_EQ(Narrow(device.Progress().GetText()), "Saving configuration");
  for (int k = 0; k < 500 && device.Progress().IsShown(); ++k) Step(10);
  EXPECT_FALSE(device.Progress().IsShown());
  const std::string path = fRoot.Path() + "/drive_c/Setups/Setup.bfc";
  const std::string file = ReadFile(path);
  ASSERT_GT(file.size(), 40u) << path;
  // The setup file's header: the tag with its NUL, the version 2.0, the
  // model (least significant byte first) and the current setup; then the
  // setups as the interface's own messages.
  EXPECT_EQ(file.substr(0, 16), std::string("ZARN Brennaford\0", 16));
  EXPECT_EQ(file[16], 2);
  EXPECT_EQ(file[17], 0);
  EXPECT_EQ(file.substr(18, 4), std::string("\x05\0\0\0", 4));
  std::vector<Bytes> saved;
  for (size_t at = 23; at < file.size();) {
    const size_t end = file.find('\xF7', at);
    ASSERT_NE(end, std::string::npos);
    ASSERT_EQ(static_cast<uint8_t>(file[at]), 0xF0);
    saved.emplace_back(file.begin() + static_cast<long>(at), file.begin() + static_cast<long>(end) + 1);
    at = end + 1;
  }
  ASSERT_GT(saved.size(), 8u);

  Sent();
  fDialogs.Choose(u"C:\\Setups\\Setup.bfc");
  EXPECT_TRUE(Orvanta::ChainOfCommand::Instance().HandleCommand(CommandRecord{2, 1}));
  EXPECT_FALSE(device.Progress().IsShown());
  Step();
  // Every saved message goes back to the interface, in the file's order.
  const std::vector<Bytes> replayed = Sent();
  size_t next = 0;
  for (const Bytes& m : replayed)
    if (next < saved.size() && m == saved[next]) ++next;
  EXPECT_EQ(next, saved.size());
  EXPECT_TRUE(fBoxes.Boxes().empty());

  // A cancelled dialog does nothing.
  fDialogs.Cancel();
  EXPECT_TRUE(Orvanta::ChainOfCommand::Instance().HandleCommand(CommandRecord{2, 3}));
  EXPECT_FALSE(device.Progress().IsShown());
}

TEST_F(DeviceWindowTest, TheWindowShowsTheInterfacesTimeAndTheRoutingsTab) {
  Plug(5);
  Start();
  Run(1000);
  Orvanta::DeviceDlg& device = Device(0);
  // A model without MMC on "Internal" shows its generator's start time, as
  // the interface keeps it.
  const SYNCCOUNT start = device.Transport().GetEngine()->GetStartTime();
  ASSERT_NE(start.Value(), 0u);
  EXPECT_EQ(device.Transport().Counter().GetTime(), start);
  const platform::ui::testing::WindowPixels shot =
      platform::ui::testing::WindowPixels::Capture(device.GetWindow()->GetNativeWindow(), "device-window");
  ASSERT_GT(shot.Width(), 0);
  EXPECT_EQ(shot.Width(), 477);
  {
    // As a person reads it: no bare key, no cut caption, no control over another.
    // Every page of the window, the one it opens on last.
    const int opened = device.Tabs().GetSelectedIndex();
    for (int tab = 0; tab < device.Tabs().GetTabCount(); ++tab) {
      device.Tabs().SelectTab(tab);
      Run(100);
      const auto look = platform::ui::testing::WindowLook::Look(device.GetWindow()->GetNativeWindow(),
                                                                "midi-console-look-" + std::to_string(tab));
      EXPECT_FALSE(look.Texts().empty());
      EXPECT_TRUE(look.Faults().empty()) << look.Report();
    }
    device.Tabs().SelectTab(opened);
    Run(100);
  }
  auto picture = [](const char* name, std::vector<uint32_t>* pixels) {
    int width = 0, height = 0;
    EXPECT_TRUE(platform::ui::testing::WindowPixels::LoadPng(brennaford_skin::InstalledFolder() + "/" + name + ".png",
                                                             pixels, &width, &height));
    return width;
  };
  // The counter at (255, 15): two digits a field at 1, 51, 103 and 156.
  const int digits[8] = {start.hours / 10, start.hours % 10, start.minutes / 10, start.minutes % 10,
                         start.seconds / 10, start.seconds % 10, start.frames / 10, start.frames % 10};
  Orvanta::SMPTEView& counter = device.Transport().Counter();
  const Point counterAt = counter.ConvertToWindow(Point{0, 0});
  EXPECT_EQ(counterAt.x, 255);
  EXPECT_EQ(counterAt.y, 15);
  for (int k = 0; k < 8; ++k) {
    std::vector<uint32_t> pixels;
    const int width = picture(Orvanta::skin::kCounterDigits[digits[k]], &pixels);
    const Point at = counter.Field(k / 2).ConvertToWindow(Point{k % 2 ? 16.0f : 0.0f, 0});
    // The locate keys at y 38 cover the digits' lowest rows.
    EXPECT_TRUE(shot.RegionMatches(static_cast<int>(at.x), static_cast<int>(at.y), pixels, width, 0, 0, 16, 22)) << k;
  }
  std::vector<uint32_t> wrong;
  const int wrongWidth = picture(Orvanta::skin::kCounterDigits[(digits[0] + 1) % 10], &wrong);
  EXPECT_FALSE(shot.RegionMatches(256, 15, wrong, wrongWidth, 0, 0, 16, 22));
  // The first tab, "Routings", is the selected one: its left end is the
  // lit piece.
  EXPECT_EQ(device.Tabs().GetSelectedIndex(), 0);
  Orvanta::TabControl::Tab& first = device.Tabs().GetTab(0);
  const Point at = first.ConvertToWindow(Point{0, 0});
  std::vector<uint32_t> lit, unlit;
  const int litWidth = picture(Orvanta::skin::kTabOnLeft, &lit);
  const int unlitWidth = picture(Orvanta::skin::kTabOffLeft, &unlit);
  EXPECT_TRUE(shot.RegionMatches(static_cast<int>(at.x) + 3, static_cast<int>(at.y) + 8, lit, litWidth, 3, 8, 4, 12));
  EXPECT_FALSE(
      shot.RegionMatches(static_cast<int>(at.x) + 3, static_cast<int>(at.y) + 8, unlit, unlitWidth, 3, 8, 4, 12));
  EXPECT_EQ(Narrow(first.GetTitle()), "Routings");
}

}  // namespace
}  // namespace app_test
