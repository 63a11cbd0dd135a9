// The video console's application on video services of the test's own:
// which windows a show value opens, the DevicesMenu, content sizes, saved
// positions, the service check and the console messages.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "framework/app/ChainOfCommand.h"
#include "framework/items/Preference.h"
#include "platform/ui/messagebox.h"
#include "platform/ui/messages.h"
#include "platform/ui/qt/surfaces.h"
#include "platform/ui/testing/WindowPixels.h"
#include "videoconsole/app/SkinResources.h"
#include "videoconsole/app/ConsoleWindow.h"
#include "videoconsole/messages/ConsoleMessage.h"
#include "videoconsole/tests/VideoConsoleTestSupport.h"

namespace videoconsole_test {
namespace {

using Orvanta::CommandRecord;
using Orvanta::ConsoleWindow;

Orvanta::Size ContentSize(ConsoleWindow* window) {
  RECT client{};
  GetClientRect(window->GetWindow()->GetNativeWindow(), &client);
  return Orvanta::Size{static_cast<float>(client.right), static_cast<float>(client.bottom)};
}

class ConsoleApplicationTest : public AppTest {};

TEST_F(ConsoleApplicationTest, TheShowValueChoosesTheKindsThatOpen) {
  struct Case {
    int show;
    std::vector<std::string> visible;
  } cases[] = {
      {3, {"ZARN Video - Sarvex", "ZARN Video - Quiven4"}},
      {5, {"Audio Setup for Avid - Quiven4", "ZARN Video - Quiven4"}},
      {2, {"ZARN Video - Sarvex"}},
      {4, {"Audio Setup for Avid - Quiven4"}},
      {0, {}},
  };
  Plug(1, u"Sarvex");
  Plug(36, u"Quiven4");
  for (const Case& c : cases) {
    Start(c.show);
    EXPECT_EQ(VisibleTitles(), c.visible) << "show " << c.show;
    // Every window exists, shown or not.
    EXPECT_EQ(App().GetWindowCount(), 3u);
    EXPECT_EQ(App().GetServiceWindowCount(), 2u);
    fApp.reset();
  }
}

TEST_F(ConsoleApplicationTest, FourWithoutAnAvidUnitShowsNothingAndQuitsAtTheFirstCheck) {
  Plug(20, u"Quiven3");
  Start(4);
  EXPECT_TRUE(VisibleTitles().empty());
  EXPECT_EQ(App().GetWindowCount(), 1u);
  Run(990);
  EXPECT_FALSE(fQuit);
  Run(20);
  EXPECT_TRUE(fQuit) << "the first service check, a second after the start, ends the loop";
  EXPECT_FALSE(App().IsRunning());
}

TEST_F(ConsoleApplicationTest, TheDevicesMenuNumbersServicesThatShareASoftwareID) {
  Plug(36, u"Quiven4");
  Plug(36, u"Quiven4");
  Plug(2, u"Gantrel-SDI");
  Start();
  EXPECT_EQ(MenuTexts(), (std::vector<std::string>{"Launch ZARN Audio Setup", "", "Quiven4 1", "Quiven4 2",
                                                   "Gantrel-SDI"}));
  Orvanta::OSMenuHandle& menu = App().GetDevicesMenu();
  EXPECT_EQ(menu.GetItemData(1), 5u << 16 | 255u);
  uint16_t key = 0;
  menu.GetItemShortcutKey(1, &key);
  EXPECT_EQ(key, 'L');
  EXPECT_EQ(menu.GetItemData(4), 5u << 16 | 1u);
  EXPECT_NE(WindowTitled(u"ZARN Video - Quiven4 2"), nullptr);
  EXPECT_NE(WindowTitled(u"Audio Setup for Avid - Quiven4 1"), nullptr);
  EXPECT_NE(WindowTitled(u"ZARN Video - Gantrel-SDI"), nullptr);
}

TEST_F(ConsoleApplicationTest, OnlyTheFirstTenServicesHaveShortcuts) {
  for (int i = 0; i < 11; ++i) Plug(1, u"Sarvex");
  Start(0);
  Orvanta::OSMenuHandle& menu = App().GetDevicesMenu();
  ASSERT_EQ(menu.GetItemCount(), 13);
  for (int i = 0; i < 11; ++i) {
    uint16_t key = 0;
    menu.GetItemShortcutKey(3 + i, &key);
    EXPECT_EQ(key, i < 10 ? '0' + i : 0) << "service " << i;
  }
  EXPECT_EQ(Narrow(menu.GetItemText(13)), "Sarvex 11");
}

TEST_F(ConsoleApplicationTest, EachWindowKindHasItsContentSize) {
  Plug(36, u"Quiven4");
  auto firmware = Plug(2, u"Gantrel-SDI");
  firmware->firmwareMode = true;
  Plug(1, u"Sarvex");
  Start(7);
  EXPECT_EQ(ContentSize(WindowTitled(u"Audio Setup for Avid - Quiven4")), (Orvanta::Size{401, 331}));
  EXPECT_EQ(ContentSize(WindowTitled(u"ZARN Video - Quiven4")), (Orvanta::Size{701, 428}));
  EXPECT_EQ(ContentSize(WindowTitled(u"ZARN Video - Gantrel-SDI")), (Orvanta::Size{400, 200}));
  EXPECT_EQ(ContentSize(WindowTitled(u"ZARN Video - Sarvex")), (Orvanta::Size{700, 497}));
}

TEST_F(ConsoleApplicationTest, EachWindowKindsPictureIsAPngOfItsSizeWithItsGround) {
  using platform::ui::testing::WindowPixels;
  Plug(36, u"Quiven4");
  auto firmware = Plug(2, u"Gantrel-SDI");
  firmware->firmwareMode = true;
  Plug(1, u"Sarvex");
  Start(7);
  struct Case {
    const char16_t* title;
    const char* ground;
    int width, height;
  } cases[] = {
      {u"Audio Setup for Avid - Quiven4", "ConsoleBackground", 401, 331},
      {u"ZARN Video - Quiven4", "ConsoleBackground", 701, 428},
      // The firmware update window is its own grey (0.3, 0.3, 0.3).
      {u"ZARN Video - Gantrel-SDI", nullptr, 400, 200},
      {u"ZARN Video - Sarvex", "PCIConsoleBackground", 700, 497},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Narrow(UString(c.title)));
    ConsoleWindow* window = WindowTitled(c.title);
    ASSERT_NE(window, nullptr);
    window->Show(15);
    Step(0);
    ASSERT_TRUE(window->IsVisible());
    const WindowPixels pixels = WindowPixels::Capture(window->GetWindow()->GetNativeWindow(), "videoconsole-window");
    EXPECT_EQ(pixels.Width(), c.width);
    EXPECT_EQ(pixels.Height(), c.height);
    ASSERT_GT(pixels.Width(), 0) << "the picture was written and read back";
    // The picture as a program writes it is a PNG of the whole window: its
    // signature, then the header chunk with the width and height.
    const std::string file = ::testing::TempDir() + "/videoconsole-window-kind.png";
    ASSERT_TRUE(platform::ui::SaveWindowScreenshot(window->GetWindow()->GetNativeWindow(), file.c_str()));
    std::ifstream in(file, std::ios::binary);
    std::vector<unsigned char> head(24);
    in.read(reinterpret_cast<char*>(head.data()), 24);
    ASSERT_EQ(in.gcount(), 24);
    EXPECT_EQ(std::vector<unsigned char>(head.begin(), head.begin() + 8),
              (std::vector<unsigned char>{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'}));
    EXPECT_EQ(std::string(head.begin() + 12, head.begin() + 16), "IHDR");
    auto bigEndian = [&](int at) { return head[at] << 24 | head[at + 1] << 16 | head[at + 2] << 8 | head[at + 3]; };
    EXPECT_EQ(bigEndian(16), c.width);
    EXPECT_EQ(bigEndian(20), c.height + pixels.MenuBarHeight());
    std::filesystem::remove(file);
    if (!c.ground) {
      for (const auto& [x, y] : {std::pair{2, 2}, std::pair{397, 150}})
        EXPECT_EQ(pixels.At(x, y) & 0xFFFFFFu, 0x4C4C4Cu) << x << "," << y;
      continue;
    }
    // The kind's ground picture fills the content from its top left corner.
    std::vector<uint32_t> ground;
    int groundWidth = 0, groundHeight = 0;
    ASSERT_TRUE(WindowPixels::LoadPng(video_console_skin::InstalledFolder() + "/" + c.ground + ".png", &ground,
                                      &groundWidth, &groundHeight));
    EXPECT_TRUE(pixels.RegionMatches(0, 0, ground, groundWidth, 0, 0, c.width, c.height));
  }
  // The two grounds differ, so a window on the wrong one fails above.
  std::vector<uint32_t> a, b;
  int w = 0, h = 0;
  ASSERT_TRUE(WindowPixels::LoadPng(video_console_skin::InstalledFolder() + "/ConsoleBackground.png", &a, &w, &h));
  ASSERT_TRUE(WindowPixels::LoadPng(video_console_skin::InstalledFolder() + "/PCIConsoleBackground.png", &b, &w, &h));
  EXPECT_NE(a[0], b[0]);
}

TEST_F(ConsoleApplicationTest, ChoosingAServiceInTheMenuBarsDevicesMenuOpensItsWindow) {
  Plug(1, u"Sarvex");
  Plug(36, u"Quiven4");
  Start(2);
  ASSERT_EQ(VisibleTitles(), std::vector<std::string>{"ZARN Video - Sarvex"});
  const HWND card = WindowTitled(u"ZARN Video - Sarvex")->GetWindow()->GetNativeWindow();
  const std::vector<std::string> listed = ChooseInTheDevicesMenu(card, "Quiven4");
  EXPECT_EQ(listed, (std::vector<std::string>{"Launch ZARN Audio Setup    Ctrl+L", "Sarvex    Ctrl+0",
                                              "Quiven4    Ctrl+1"}));
  EXPECT_EQ(VisibleTitles(), (std::vector<std::string>{"ZARN Video - Sarvex", "ZARN Video - Quiven4"}));
}

TEST_F(ConsoleApplicationTest, AServiceOfAnotherSoftwareIDGetsAMenuItemButNoWindow) {
  Plug(99, u"Other");
  Start(15);
  EXPECT_EQ(MenuTexts().back(), "Other");
  ASSERT_EQ(App().GetWindowCount(), 1u);
  EXPECT_EQ(App().GetWindow(0).GetKind(), 0u);
  EXPECT_EQ(App().GetWindow(0).GetWindow(), nullptr);
}

TEST_F(ConsoleApplicationTest, AWindowClosedAndReopenedFromTheMenuComesBackWhereItWas) {
  Plug(36, u"Quiven4");
  Start(5);
  ConsoleWindow* avid = WindowTitled(u"Audio Setup for Avid - Quiven4");
  ConsoleWindow* main = WindowTitled(u"ZARN Video - Quiven4");
  ASSERT_TRUE(avid && main && main->IsVisible());
  SetWindowPos(main->GetWindow()->GetNativeWindow(), nullptr, 70, 40, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  SetWindowPos(avid->GetWindow()->GetNativeWindow(), nullptr, 200, 100, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  PostMessageW(main->GetWindow()->GetNativeWindow(), WM_CLOSE, 0, 0);
  avid->CloseWindow();
  Step();
  EXPECT_EQ(main->GetWindow(), nullptr) << "the close box closes the window";
  {
    Orvanta::Preference position(UString(u"WindowPos36"));
    int32_t left = 0, top = 0;
    EXPECT_TRUE(position.GetSInt32(UString(u"Left"), left) && position.GetSInt32(UString(u"Top"), top));
    EXPECT_EQ(left, 70);
    EXPECT_EQ(top, 40);
    Orvanta::Preference avidPosition(UString(u"WindowPos36A"));
    EXPECT_TRUE(avidPosition.GetSInt32(UString(u"Left"), left));
    EXPECT_EQ(left, 200);
  }
  // Item 2 of the services (index 0) through the chain of command.
  EXPECT_TRUE(Orvanta::ChainOfCommand::Instance().HandleCommand(CommandRecord{5, 0}));
  ASSERT_TRUE(main->IsVisible());
  RECT outer{};
  GetWindowRect(main->GetWindow()->GetNativeWindow(), &outer);
  EXPECT_EQ(outer.left, 70);
  EXPECT_EQ(outer.top, 40);
}

TEST_F(ConsoleApplicationTest, UnpluggingAUnitRemovesItsWindowAndRebuildsTheOthers) {
  auto sarvex = Plug(1, u"Sarvex");
  auto unit = Plug(36, u"Quiven4");
  Start();
  ASSERT_EQ(VisibleTitles().size(), 2u);
  // Held, the old window's configuration cannot share its address with the
  // one a new window makes (a window's own address may come back).
  const Orvanta::ConsoleVideoConfigPtr before = WindowTitled(u"ZARN Video - Sarvex")->GetPanel()->GetVideoConfig();
  Pull(unit);
  Run(1000);
  EXPECT_EQ(VisibleTitles(), std::vector<std::string>{"ZARN Video - Sarvex"});
  EXPECT_EQ(MenuTexts(), (std::vector<std::string>{"Launch ZARN Audio Setup", "", "Sarvex"}));
  EXPECT_EQ(App().GetWindowCount(), 1u);
  ASSERT_NE(App().GetWindow(0).GetPanel(), nullptr);
  EXPECT_NE(App().GetWindow(0).GetPanel()->GetVideoConfig(), before) << "the remaining windows are built anew";
  EXPECT_FALSE(fQuit);
  Pull(sarvex);
  Run(1000);
  EXPECT_TRUE(fQuit) << "nothing is visible any more";
}

TEST_F(ConsoleApplicationTest, ClosingTheLastWindowEndsTheProgram) {
  Plug(1, u"Sarvex");
  Start();
  WindowTitled(u"ZARN Video - Sarvex")->CloseWindow();
  Run(1000);
  EXPECT_TRUE(fQuit);
}

// A panel that refuses to close while its work runs.
class BusyPanel : public Orvanta::Console {
 public:
  explicit BusyPanel(Orvanta::ConsoleVideoConfigPtr config) : fConfig(std::move(config)) {}
  bool IsDeviceGone() override { return false; }
  Orvanta::ConsoleVideoConfigPtr GetVideoConfig() override { return fConfig; }
  bool CanClose() override { return !sBusy; }
  static inline bool sBusy = true;

 private:
  Orvanta::ConsoleVideoConfigPtr fConfig;
};

TEST_F(ConsoleApplicationTest, AWindowWhosePanelRefusesStaysUntilThePanelAgrees) {
  Orvanta::SetPanelFactory([](Orvanta::Window&, Orvanta::PanelKind, const Orvanta::ConsoleVideoConfigPtr& config,
                              const Orvanta::ConsoleVideoService&) {
    return std::unique_ptr<Orvanta::Console>(new BusyPanel(config));
  });
  BusyPanel::sBusy = true;
  auto card = Plug(2, u"Gantrel-SDI");
  card->firmwareMode = true;
  Start();
  ConsoleWindow* updating = WindowTitled(u"ZARN Video - Gantrel-SDI");
  ASSERT_TRUE(updating && updating->IsVisible());
  EXPECT_FALSE(App().CanHandle(CommandRecord{2, 2})) << "Close is refused while the update runs";
  Plug(1, u"Sarvex");
  Run(2000);
  EXPECT_EQ(WindowTitled(u"ZARN Video - Gantrel-SDI"), updating) << "the count changed, the update window stays";
  EXPECT_TRUE(updating->IsVisible());
  BusyPanel::sBusy = false;
  Run(1000);
  EXPECT_EQ(App().GetServiceWindowCount(), 2u) << "rebuilt once the panel agreed";
  EXPECT_TRUE(App().CanHandle(CommandRecord{2, 2}));
}

TEST_F(ConsoleApplicationTest, ShowMessagesOpenThePCIWindowsOnTheirPage) {
  Plug(1, u"Sarvex");
  Plug(20, u"Quiven3");
  Start(0);
  App().MessageReceived(3, 0x12);
  EXPECT_EQ(VisibleTitles(), std::vector<std::string>{"ZARN Video - Sarvex"}) << "FireWire windows stay as they are";
  auto* panel = dynamic_cast<Orvanta::ConsolePanel*>(WindowTitled(u"ZARN Video - Sarvex")->GetPanel());
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(panel->GetSelectedPage(), 0x10);
  App().MessageReceived(3, 0x22);
  EXPECT_EQ(panel->GetSelectedPage(), 0x20);
  // Any type but 2 is a show request.
  App().MessageReceived(1, 5);
  EXPECT_EQ(VisibleTitles(), (std::vector<std::string>{"ZARN Video - Sarvex", "ZARN Video - Quiven3"}));
}

TEST_F(ConsoleApplicationTest, ACaptureRefusalOpensTheFireWireWindowsAndOKLeavesPlaybackOnly) {
  auto card = Plug(1, u"Sarvex");
  auto a = Plug(36, u"Quiven4");
  auto b = Plug(20, u"Quiven3");
  Start(0);
  fBoxes.Answer(IDCANCEL);
  App().MessageReceived(2, 0);
  EXPECT_EQ(VisibleTitles(), (std::vector<std::string>{"ZARN Video - Quiven4", "ZARN Video - Quiven3"}));
  ASSERT_EQ(fBoxes.Boxes().size(), 1u);
  EXPECT_EQ(fBoxes.Boxes()[0].caption, u"Capture Not Possible");
  EXPECT_EQ(fBoxes.Boxes()[0].style, static_cast<UINT>(MB_OKCANCEL | MB_TOPMOST | MB_SETFOREGROUND));
  EXPECT_TRUE(a->writes.empty() && b->writes.empty()) << "Cancel changes nothing";
  fBoxes.Answer(IDOK);
  App().MessageReceived(2, 0);
  EXPECT_EQ(a->writes, std::vector<std::string>{"playback-only 0"});
  EXPECT_EQ(b->writes, std::vector<std::string>{"playback-only 0"});
  EXPECT_TRUE(card->writes.empty());
}

TEST_F(ConsoleApplicationTest, APlaybackRefusalSetsEveryPlaybackClockToInternalOnOK) {
  auto a = Plug(36, u"Quiven4");
  Start(0);
  fBoxes.Answer(IDOK);
  App().MessageReceived(2, 1);
  ASSERT_EQ(fBoxes.Boxes().size(), 1u);
  EXPECT_EQ(fBoxes.Boxes()[0].caption, u"Playback Not Possible");
  EXPECT_EQ(a->writes, std::vector<std::string>{"clock 0 mode 1"});
  // Another notice only opens the windows.
  App().MessageReceived(2, 7);
  EXPECT_EQ(fBoxes.Boxes().size(), 1u);
}

TEST_F(ConsoleApplicationTest, CommandsNeedAWindow) {
  Start();
  EXPECT_FALSE(App().CanHandle(CommandRecord{5, 0}));
  fApp.reset();
  Plug(1, u"Sarvex");
  Start(0);
  EXPECT_TRUE(App().CanHandle(CommandRecord{5, 7}));
  EXPECT_TRUE(App().HandleCommand(CommandRecord{5, 7})) << "an unknown item counts as handled";
  EXPECT_FALSE(App().CanHandle(CommandRecord{1, 1}));
  EXPECT_TRUE(App().HandleCommand(CommandRecord{5, 0}));
  EXPECT_EQ(VisibleTitles(), std::vector<std::string>{"ZARN Video - Sarvex"});
}

}  // namespace
}  // namespace videoconsole_test
