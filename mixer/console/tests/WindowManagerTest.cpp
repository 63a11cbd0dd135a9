// The window managers with a recording controller: the console's size and
// position from the preferences, the order of building, the close command
// and window closing, the Window menus of both families, exclusive windows
// and the firmware page, activation and the chain of command.
#include <functional>
#include <memory>
#include <string>

#include "framework/app/ChainOfCommand.h"
#include "framework/app/CommandRecord.h"
#include "framework/ui/Window.h"
#include "mixer/console/ConsoleUITavrikmk3.h"
#include "mixer/console/ConsoleUIPennaplex.h"
#include "mixer/console/ConsoleUIPennaplexFirmwareUpdater.h"
#include "mixer/console/WindowManagerFactory.h"
#include "mixer/console/WindowManagerPennaplex.h"
#include "mixer/console/WindowManagerWithAnalysisWindows.h"
#include "mixer/console/tests/ConsoleTestSupport.h"
#include "mixer/strips/ChannelStripScrollUIFX.h"
#include "platform/ui/qt/surfaces.h"
#include "platform/ui/window.h"

namespace {

using console_test::Read;
using console_test::RecordingController;
using console_test::Store;

// A link after the manager in the chain of command: what nobody before took.
class TailHandler : public Orvanta::RequestHandler {
 public:
  bool CanHandle(const Orvanta::CommandRecord&) override { return true; }
  bool HandleCommand(const Orvanta::CommandRecord& command) override {
    fCommands.push_back(command);
    return true;
  }
  std::vector<Orvanta::CommandRecord> fCommands;
};

class WindowManagerTest : public console_test::ConsoleTest {
 protected:
  void Make(int type) {
    fBench = std::make_unique<ConsoleBench>(type, 100, 100, u"Manager bench", console_test::FreshUID());
    fController = std::make_unique<RecordingController>(&fBench->GetDevice());
    fManager = MakeWindowManager(fController.get(), &fTail, &fBench->GetDevice());
    ASSERT_NE(fManager, nullptr);
  }
  void TearDown() override {
    fManager.reset();
    fController.reset();
    fBench.reset();
  }
  WindowManagerWithAnalysisWindows& Manager() { return *static_cast<WindowManagerWithAnalysisWindows*>(fManager.get()); }
  Orvanta::Size ConsoleSize() { return Manager().ConsoleFrame()->GetWindowData()->GetContentSize(); }
  Device& D() { return fBench->GetDevice(); }

  TailHandler fTail;
  std::unique_ptr<ConsoleBench> fBench;
  std::unique_ptr<RecordingController> fController;
  std::unique_ptr<WindowManager> fManager;
};

TEST_F(WindowManagerTest, TheStoredStripCountSizesTheConsole) {
  struct Case {
    int32_t stored;  // INT32_MIN: none
    int strips;
    float width;
  };
  for (Case c : {Case{INT32_MIN, 6, 886}, Case{1, 3, 640}, Case{40, 32, 3018}, Case{9, 9, 1132}}) {
    SCOPED_TRACE(c.stored);
    EXPECT_EQ(ConsoleContentWidth(ConsoleStripCount(c.stored != INT32_MIN, c.stored)), c.width);
    Make(12);
    if (c.stored != INT32_MIN) Store(D(), u"ConsoleWindowWidth", c.stored);
    fManager->OpenWindows();
    ASSERT_NE(Manager().ConsoleFrame(), nullptr);
    auto* contents = static_cast<ConsoleUITavrikmk3*>(fManager->GetConsoleUI());
    ASSERT_NE(contents, nullptr);
    EXPECT_EQ(contents->PreferredStripCount(), c.strips);
    // The window opens at the stored count; the contents then show what
    // the mixes area holds (28 inputs and the master) and resize it.
    const int shown = std::min(c.strips, contents->MaxStrips());
    EXPECT_EQ(contents->StripCount(), shown);
    EXPECT_EQ(ConsoleSize().width, ConsoleContentWidth(shown));
    EXPECT_EQ(ConsoleSize().height, 499);
    EXPECT_NE(contents->InputArea(), nullptr) << "built";
    EXPECT_TRUE(IsWindowVisible(Manager().ConsoleFrame()->GetNativeWindow())) << "shown";
    EXPECT_TRUE(fManager->HasOpenWindow());
    TearDown();
  }
}

// Contents are built, then bound to the device, then the window is shown.
TEST_F(WindowManagerTest, ContentsAreBuiltBoundAndThenShown) {
  Make(12);
  fManager->OpenWindows();
  auto* contents = static_cast<ConsoleUITavrikmk3*>(fManager->GetConsoleUI());
  ASSERT_NE(contents, nullptr);
  // Bound: the strips show the device's strips, the DSP monitor its Value.
  EXPECT_EQ(contents->InputArea()->DeviceStripCount(), D().InputStripCount());
  EXPECT_NE(contents->InputEQEnable(0), nullptr);
  EXPECT_EQ(contents->InputEQEnable(0)->GetEffectsClient(), contents);
  EXPECT_EQ(Manager().WindowOfKind(kWindowConsole)->GetContentView(), contents->GetView());
  EXPECT_EQ(Manager().WindowOfKind(kWindowConsole)->GetRequestHandler(), contents->GetRequestHandler());
  EXPECT_FALSE(Manager().WindowOfKind(kWindowConsole)->IsModalActive());
  fManager->OpenWindows();  // a second opening makes no second window
  EXPECT_EQ(fManager->GetConsoleUI(), contents);
}

// The order of opening, seen from the contents: built, then bound to the
// device, both while the window is still hidden; shown after that.
class OrderedContents : public ConsoleUITavrikmk3 {
 public:
  OrderedContents(Orvanta::RequestHandler* next, Device* device, Orvanta::View* root, WindowManagerClient* manager,
                  DeviceControllerClient* controller, int strips, std::function<bool()> shown,
                  std::vector<std::string>* log)
      : ConsoleUITavrikmk3(next, device, root, manager, controller, strips), fShown(std::move(shown)), fLog(log) {}
  void BuildContents() override {
    fLog->push_back(std::string("build ") + (fShown() ? "shown" : "hidden"));
    ConsoleUITavrikmk3::BuildContents();
  }
  void DeviceChanged() override {
    fLog->push_back(std::string("bind ") + (fShown() ? "shown" : "hidden") + (InputArea() ? " built" : ""));
    ConsoleUITavrikmk3::DeviceChanged();
  }
  std::function<bool()> fShown;
  std::vector<std::string>* fLog;
};

class OrderedManager : public WindowManagerWithAnalysisWindows {
 public:
  OrderedManager(DeviceControllerClient* client, Device* device, std::vector<std::string>* log)
      : WindowManagerWithAnalysisWindows(client, nullptr, device), fLog(log) {}
  std::unique_ptr<ConsoleUI> MakeConsoleUI(Orvanta::View* root, int strips) override {
    fLog->push_back("contents");
    auto shown = [this] { return fConsoleWindow && IsWindowVisible(fConsoleWindow->GetNativeWindow()); };
    return std::make_unique<OrderedContents>(this, fDevice, root, this, fClient, strips, shown, fLog);
  }
  std::vector<std::string>* fLog;
};

TEST_F(WindowManagerTest, TheContentsAreBuiltAndBoundBeforeTheWindowShows) {
  Make(12);
  std::vector<std::string> log;
  OrderedManager manager(fController.get(), &D(), &log);
  manager.OpenWindows();
  ASSERT_NE(manager.ConsoleFrame(), nullptr);
  EXPECT_TRUE(IsWindowVisible(manager.ConsoleFrame()->GetNativeWindow()));
  EXPECT_EQ(log, (std::vector<std::string>{"contents", "build hidden", "bind hidden built"}));
}

TEST_F(WindowManagerTest, TheStoredPositionIsUsedAndKeptOnAMonitorAndClosingWritesIt) {
  Make(12);
  Store(D(), u"ConsoleWindowWidth", 3);  // 640 wide: room on the headless screen
  Store(D(), u"ConsoleWindowPosLeft", 40);
  Store(D(), u"ConsoleWindowPosTop", 30);
  fManager->OpenWindows();
  RECT r{};
  ASSERT_TRUE(GetWindowRect(Manager().ConsoleFrame()->GetNativeWindow(), &r));
  EXPECT_EQ(r.left, 40);
  EXPECT_EQ(r.top, 30);
  // Closed by its close box: the position is stored, the controller told.
  Manager().CloseRequested(Manager().ConsoleFrame());
  EXPECT_EQ(Manager().ConsoleFrame(), nullptr);
  EXPECT_EQ(fManager->GetConsoleUI(), nullptr);
  EXPECT_FALSE(fManager->HasOpenWindow());
  EXPECT_EQ(fController->fWindowsChanged, 1);
  int32_t left = -1, top = -1;
  ASSERT_TRUE(Read(D(), u"ConsoleWindowPosLeft", &left));
  ASSERT_TRUE(Read(D(), u"ConsoleWindowPosTop", &top));
  EXPECT_EQ(left, 40);
  EXPECT_EQ(top, 30);
  // A position far off every monitor comes back onto one.
  Store(D(), u"ConsoleWindowPosLeft", -30000);
  Store(D(), u"ConsoleWindowPosTop", 50000);
  fManager->OpenWindows();
  ASSERT_TRUE(GetWindowRect(Manager().ConsoleFrame()->GetNativeWindow(), &r));
  EXPECT_GT(r.left, -30000);
  EXPECT_LT(r.top, 50000);
  // Only one key stored: the position is not used.
  TearDown();
  Make(12);
  Store(D(), u"ConsoleWindowPosLeft", 300);
  fManager->OpenWindows();
  ASSERT_TRUE(GetWindowRect(Manager().ConsoleFrame()->GetNativeWindow(), &r));
  EXPECT_NE(r.left, 300);
}

// The close command closes the console through the contents; any other
// command goes on along the chain.
TEST_F(WindowManagerTest, TheCloseCommandClosesAndOthersTravelOn) {
  Make(12);
  fManager->OpenWindows();
  ConsoleUI* contents = fManager->GetConsoleUI();
  Orvanta::ChainOfCommand& chain = Orvanta::ChainOfCommand::Instance();
  ASSERT_TRUE(chain.SetTarget(contents->GetRequestHandler()));
  EXPECT_FALSE(contents->GetRequestHandler()->CanHandle(Orvanta::CommandRecord{3, 1}));
  EXPECT_TRUE(chain.HandleCommand(Orvanta::CommandRecord{3, 1}));
  ASSERT_EQ(fTail.fCommands.size(), 1u) << "past the contents and the manager";
  EXPECT_EQ(fTail.fCommands[0].menuID, 3);
  EXPECT_NE(fManager->GetConsoleUI(), nullptr);
  EXPECT_TRUE(contents->GetRequestHandler()->CanHandle(Orvanta::CommandRecord{2, 2}));
  EXPECT_TRUE(chain.HandleCommand(Orvanta::CommandRecord{2, 2}));
  EXPECT_EQ(fManager->GetConsoleUI(), nullptr);
  EXPECT_FALSE(fManager->HasOpenWindow());
  EXPECT_EQ(fTail.fCommands.size(), 1u);
  EXPECT_EQ(fController->fWindowsChanged, 1);
  // The manager's own handler: (2, 2) only while it has a window.
  EXPECT_FALSE(Manager().CanHandle(Orvanta::CommandRecord{2, 2}));
}

TEST_F(WindowManagerTest, WindowMenusOfBothFamilies) {
  struct Case {
    int type;
    size_t entries;
  };
  for (Case c : {Case{12, 6}, Case{22, 6}, Case{17, 7}, Case{23, 7}}) {
    SCOPED_TRACE(c.type);
    Make(c.type);
    fManager->OpenWindows();
    std::vector<WindowMenuItem> items;
    fManager->GetWindowMenuItems(items);
    ASSERT_EQ(items.size(), c.entries);
    EXPECT_EQ(items[0].fText, D().GetName());
    EXPECT_EQ(items[0].fKind, kWindowConsole);
    EXPECT_TRUE(items[0].fMarked) << "the console is open";
    for (size_t i = 1; i < items.size(); ++i) {
      EXPECT_EQ(items[i].fText.ToUTF8().substr(0, 4), "    ");
      EXPECT_TRUE(items[i].fEnabled);
      EXPECT_FALSE(items[i].fMarked) << "no analysis window exists yet";
    }
    if (c.entries == 7) {
      EXPECT_EQ(items[6].fKind, kWindowSetup);
    }
    TearDown();
  }
}

// The first USB interface's firmware page as the exclusive window: the
// menu allows only the console, MakeActive shows the page, the end of the
// exclusive window brings the console.
TEST_F(WindowManagerTest, TheFirmwarePageAsTheExclusiveWindow) {
  Make(17);
  fManager->ShowExclusiveWindow(kWindowFirmware);
  auto& manager = static_cast<WindowManagerPennaplex&>(*fManager);
  ASSERT_NE(manager.FirmwareWindow(), nullptr);
  EXPECT_NE(manager.FirmwareWindow()->GetWindow(), nullptr);
  EXPECT_EQ(manager.ExclusiveKind(), kWindowFirmware);
  EXPECT_EQ(manager.ConsoleFrame(), nullptr);
  std::vector<WindowMenuItem> items;
  fManager->GetWindowMenuItems(items);
  ASSERT_EQ(items.size(), 7u);
  EXPECT_TRUE(items[0].fEnabled);
  for (size_t i = 1; i < items.size(); ++i) EXPECT_FALSE(items[i].fEnabled) << i;
  fManager->MakeActive(true, kWindowConsole);
  EXPECT_EQ(manager.ConsoleFrame(), nullptr) << "the exclusive kind is shown instead";
  EXPECT_EQ(Orvanta::ChainOfCommand::Instance().GetTarget(), manager.FirmwareWindow());
  // The page is modal in its states 1 and 2 only.
  EXPECT_FALSE(fManager->IsModalActive());
  // Opening it again makes no second window.
  Orvanta::Window* window = manager.FirmwareWindow()->GetWindow();
  manager.OpenFirmwareWindow();
  EXPECT_EQ(manager.FirmwareWindow()->GetWindow(), window);
  Manager().EndExclusiveWindow();
  EXPECT_EQ(manager.ExclusiveKind(), kWindowNone);
  EXPECT_EQ(manager.FirmwareWindow(), nullptr);
  ASSERT_NE(manager.ConsoleFrame(), nullptr);
  EXPECT_NE(dynamic_cast<ConsoleUIPennaplex*>(fManager->GetConsoleUI()), nullptr);
  fManager->GetWindowMenuItems(items);
  for (const auto& item : items) EXPECT_TRUE(item.fEnabled);
}

// The second USB interface has no firmware page: asking for it opens the
// normal windows instead of locking the device out of its console.
TEST_F(WindowManagerTest, TheSecondUSBInterfaceOpensItsConsoleForTheFirmwareKind) {
  Make(23);
  fManager->ShowExclusiveWindow(kWindowFirmware);
  EXPECT_EQ(Manager().ExclusiveKind(), kWindowNone);
  ASSERT_NE(Manager().ConsoleFrame(), nullptr);
  fManager->MakeActive(true, kWindowConsole);
  EXPECT_EQ(Orvanta::ChainOfCommand::Instance().GetTarget(), fManager->GetConsoleUI()->GetRequestHandler());
}

// An analysis kind records the exclusive kind and opens its window: the
// tuner's (kind 5) here.
TEST_F(WindowManagerTest, AnAnalysisKindIsRecordedAndOpensItsWindow) {
  Make(12);
  fManager->ShowExclusiveWindow(kWindowTuner);
  EXPECT_EQ(Manager().ExclusiveKind(), kWindowTuner);
  ASSERT_NE(Manager().WindowOfKind(kWindowTuner), nullptr);
  EXPECT_NE(Manager().WindowOfKind(kWindowTuner)->GetWindow(), nullptr);
  EXPECT_FALSE(fManager->IsModalActive());
  fManager->ShowPopup(0, fController.get());  // goes to the exclusive window, which has none
  Manager().EndExclusiveWindow();
  EXPECT_EQ(Manager().ExclusiveKind(), kWindowNone);
}

// Activation makes the window's handler the chain's target and tells the
// controller; the console's width change resizes its window.
TEST_F(WindowManagerTest, ActivationTargetsTheWindowsHandler) {
  Make(12);
  fManager->OpenWindows();
  Orvanta::ChainOfCommand::Instance().SetTarget(&Manager());
  Manager().Activated(Manager().ConsoleFrame(), true);
  EXPECT_EQ(Orvanta::ChainOfCommand::Instance().GetTarget(), fManager->GetConsoleUI()->GetRequestHandler());
  ASSERT_EQ(fController->fActivations.size(), 1u);
  EXPECT_TRUE(fController->fActivations[0]);
  Manager().Activated(nullptr, true);
  EXPECT_EQ(fController->fActivations.size(), 1u) << "a window it does not own";
  Manager().ConsoleWidthChanged(fManager->GetConsoleUI(), 900);
  EXPECT_EQ(ConsoleSize().width, 900);
  EXPECT_EQ(ConsoleSize().height, 499);
  Manager().ConsoleWidthChanged(nullptr, 700);
  EXPECT_EQ(ConsoleSize().width, 900);
  fManager->SetTitle(UString(u"Studio A"));
  wchar_t ignored = 0;
  (void)ignored;
  char16_t title[32] = {};
  GetWindowTextW(Manager().ConsoleFrame()->GetNativeWindow(), title, 32);
  EXPECT_EQ(UString(title), UString(u"Studio A"));
}

// The open state of the analysis and setup windows is written at the end.
TEST_F(WindowManagerTest, TheOpenStateIsWrittenWhenTheManagerGoes) {
  Make(17);
  fManager->OpenWindows();
  Device& device = D();
  fManager.reset();
  for (const char16_t* key : {u"SpectralWindowActive", u"ScopeWindowActive", u"XYWindowActive",
                              u"PhaseWindowActive", u"TunerWindowActive", u"SetupWindowActive"}) {
    int32_t v = -1;
    ASSERT_TRUE(Read(device, key, &v)) << UString(key).ToUTF8();
    EXPECT_EQ(v, 0);
  }
  int32_t left = 0;
  EXPECT_TRUE(Read(device, u"ConsoleWindowPosLeft", &left)) << "the console closed with the manager";
}

TEST_F(WindowManagerTest, TheFactoryPicksTheManagerByFamily) {
  for (int type : {12, 13, 14, 15, 16, 18, 20, 22, 24}) {
    auto device = CreateBenchDevice(type);
    if (!device) continue;
    auto manager = MakeWindowManager(nullptr, nullptr, device.get());
    EXPECT_NE(dynamic_cast<WindowManagerWithAnalysisWindows*>(manager.get()), nullptr) << type;
    EXPECT_EQ(dynamic_cast<WindowManagerPennaplex*>(manager.get()), nullptr) << type;
  }
  auto first = CreateBenchDevice(17);
  EXPECT_NE(dynamic_cast<WindowManagerPennaplex*>(MakeWindowManager(nullptr, nullptr, first.get()).get()), nullptr);
  auto second = CreateBenchDevice(23);
  EXPECT_NE(dynamic_cast<WindowManagerPennaplexII*>(MakeWindowManager(nullptr, nullptr, second.get()).get()),
            nullptr);
  EXPECT_EQ(MakeWindowManager(nullptr, nullptr, nullptr), nullptr);
}

}  // namespace

namespace {

// The USB interfaces' setup window (kind 7): opened from the Window menu's
// kind, marked there, attached to the device, closed with its position.
TEST_F(WindowManagerTest, TheUSBSetupWindowOpensAndClosesWithItsPosition) {
  for (int type : {17, 23}) {
    SCOPED_TRACE(type);
    Make(type);
    fManager->OpenWindows();
    Value* routing = D().GetValue(kHostInputProperty, 0, kHostInput, kHostInputAssign);
    ASSERT_NE(routing, nullptr);
    const int before = routing->ListenerCount();  // the mix master's routing lights
    fManager->MakeActive(true, kWindowSetup);
    ConsoleWindow* setup = Manager().WindowOfKind(kWindowSetup);
    ASSERT_NE(setup, nullptr);
    ASSERT_NE(setup->GetWindow(), nullptr);
    EXPECT_EQ(setup->GetWindow()->GetWindowData()->GetContentSize().width, 400);
    EXPECT_EQ(Orvanta::ChainOfCommand::Instance().GetTarget(), setup->GetRequestHandler());
    std::vector<WindowMenuItem> items;
    fManager->GetWindowMenuItems(items);
    EXPECT_TRUE(items.back().fMarked);
    EXPECT_EQ(routing->ListenerCount(), before + 1) << "attached";
    // The close command of the setup window's own handler.
    EXPECT_TRUE(setup->GetRequestHandler()->HandleCommand(Orvanta::CommandRecord{2, 2}));
    EXPECT_EQ(Manager().WindowOfKind(kWindowSetup), nullptr);
    EXPECT_EQ(routing->ListenerCount(), before);
    int32_t left = 0;
    EXPECT_TRUE(Read(D(), u"SetupWindowLeft", &left));
    TearDown();
  }
  // The effects-mixer interfaces have no setup window.
  Make(12);
  fManager->MakeActive(true, kWindowSetup);
  EXPECT_EQ(Manager().WindowOfKind(kWindowSetup), nullptr);
}

}  // namespace
