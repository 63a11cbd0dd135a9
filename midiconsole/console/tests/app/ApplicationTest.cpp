// The console's application: one instance per machine, the File menu and
// its command words, which items the chain of command enables, the start
// without interfaces and the end half a second after the last window.
#include "midiconsole/console/tests/app/AppTestSupport.h"

#include "midiconsole/console/BrennafordError.h"
#include "platform/win32/errors.h"
#include "platform/win32/handles.h"
#include "platform/win32/sync.h"

namespace app_test {
namespace {

using Orvanta::CommandRecord;

struct Item {
  std::string text;
  uint32_t word;
  uint16_t shortcut;
};

std::vector<Item> Items(Orvanta::OSMenuHandle& menu) {
  std::vector<Item> items;
  for (int i = 1; i <= menu.GetItemCount(); ++i) {
    uint16_t key = 0;
    menu.GetItemShortcutKey(i, &key);
    items.push_back(Item{Narrow(menu.GetItemText(i)), menu.GetItemData(i), key});
  }
  return items;
}

constexpr uint32_t Word(uint16_t menu, uint16_t item) { return static_cast<uint32_t>(menu) << 16 | item; }

// The fixed part of the menu after the interfaces' items.
const std::vector<Item> kFixedItems = {
    {"", 0, 0},
    {"Load Configuration...", Word(2, 1), 'O'},
    {"Save Configuration...", Word(2, 3), 'S'},
    {"Refresh", Word(5, 253), 'R'},
    {"Reset to factory settings", Word(5, 254), 0},
    {"", 0, 0},
    {"Configure Digital Chronvale", Word(5, 252), 'D'},
    {"", 0, 0},
    {"Rescan", Word(5, 255), 0},
    {"", 0, 0},
    {"Close", Word(2, 2), 'W'},
};

void ExpectItems(const std::vector<Item>& actual, const std::vector<Item>& expected) {
  ASSERT_EQ(actual.size(), expected.size());
  for (size_t i = 0; i < actual.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(actual[i].text, expected[i].text);
    EXPECT_EQ(actual[i].word, expected[i].word);
    EXPECT_EQ(actual[i].shortcut, expected[i].shortcut);
  }
}

bool Enabled(uint16_t menu, uint16_t item) {
  auto& chain = Orvanta::ChainOfCommand::Instance();
  return chain.CanHandle(chain.GetTarget(), CommandRecord{menu, item});
}

using ApplicationTest = AppTest;

TEST_F(ApplicationTest, TwoInterfacesGiveTheirModelNamesAndTheFixedCommands) {
  Plug(5);
  Plug(3);
  Start();
  ASSERT_EQ(fApp->GetDeviceCount(), 2u);
  std::vector<Item> expected = {{"MIDI Chronvale AV", Word(5, 0), '1'}, {"MIDI Ferrow XT", Word(5, 1), '2'}};
  // The list reports the interfaces in the order of their output ports.
  if (Narrow(Device(0).GetTitle()) == "MIDI Ferrow XT") std::swap(expected[0].text, expected[1].text);
  expected.insert(expected.end(), kFixedItems.begin(), kFixedItems.end());
  ExpectItems(Items(Menu()), expected);
  // The menu bar holds the File menu and nothing else.
  EXPECT_EQ(fApp->GetMenuCount(), 1);
  EXPECT_EQ(fApp->GetMenu(0).GetNativeMenu(), Menu().GetNativeMenu());
  EXPECT_EQ(Narrow(Menu().GetTitle()), "File");

  // A device window is active: it takes the device commands.
  Device(1).Activated(Device(1).GetWindow(), true);
  for (uint16_t item : {1, 3}) EXPECT_TRUE(Enabled(2, item)) << item;
  for (uint16_t item : {253, 254, 252, 255, 0, 1}) EXPECT_TRUE(Enabled(5, item)) << item;
  // An inactive device window takes none of them.
  Device(1).Activated(Device(1).GetWindow(), false);
  for (uint16_t item : {1, 3}) EXPECT_FALSE(Enabled(2, item)) << item;
  EXPECT_FALSE(Enabled(5, 253));
  EXPECT_TRUE(Enabled(5, 255));
  // The synchroniser window is active: only Configure, the windows, Close
  // and Rescan stay.
  fApp->GetSetup().Activated(fApp->GetSetup().GetWindow(), true);
  for (uint16_t item : {1, 3}) EXPECT_FALSE(Enabled(2, item)) << item;
  EXPECT_TRUE(Enabled(2, 2));
  EXPECT_FALSE(Enabled(5, 253));
  EXPECT_FALSE(Enabled(5, 254));
  EXPECT_TRUE(Enabled(5, 252));
  EXPECT_TRUE(Enabled(5, 255));

  // A closed window comes back through its item.
  Device(0).Show(false);
  EXPECT_EQ(Device(0).GetWindow(), nullptr);
  EXPECT_TRUE(Orvanta::ChainOfCommand::Instance().HandleCommand(CommandRecord{5, 0}));
  ASSERT_NE(Device(0).GetWindow(), nullptr);
  EXPECT_TRUE(IsWindowVisible(Device(0).GetWindow()->GetNativeWindow()));
}

TEST_F(ApplicationTest, TheTenthInterfaceHasNoShortcut) {
  Plug(5);
  for (int n = 2; n <= 10; ++n) Plug(5, 1, std::to_string(n) + "- ");
  Start();
  ASSERT_EQ(fApp->GetDeviceCount(), 10u);
  const std::vector<Item> items = Items(Menu());
  for (size_t i = 0; i < 10; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(items[i].text, "MIDI Ferrow XT");
    EXPECT_EQ(items[i].word, Word(5, static_cast<uint16_t>(i)));
    EXPECT_EQ(items[i].shortcut, i < 9 ? '1' + i : 0);
  }
}

TEST_F(ApplicationTest, WithoutInterfacesTheSetupOpensAndClosingItEndsTheProgram) {
  Start();
  EXPECT_EQ(fApp->GetDeviceCount(), 0u);
  ExpectItems(Items(Menu()), kFixedItems);
  EXPECT_TRUE(fApp->GetSetup().IsWindowShown());
  // Configure needs a device window; Rescan never does.
  Orvanta::ChainOfCommand::Instance().SetTarget(fApp.get());
  EXPECT_FALSE(Enabled(5, 252));
  EXPECT_TRUE(Enabled(5, 255));
  EXPECT_FALSE(Enabled(2, 1));

  Run(2000);
  EXPECT_FALSE(fQuit);
  fApp->GetSetup().CloseRequested(fApp->GetSetup().GetWindow());
  EXPECT_FALSE(fApp->GetSetup().IsWindowShown());
  Run(500);
  EXPECT_TRUE(fQuit);
}

TEST_F(ApplicationTest, ClosingTheLastDeviceWindowEndsTheProgram) {
  Plug(5);
  Start();
  ASSERT_EQ(fApp->GetDeviceCount(), 1u);
  EXPECT_FALSE(fApp->GetSetup().IsWindowShown());
  Run(1000);
  EXPECT_FALSE(fQuit);
  // Close (2, 2) from the File menu, answered by the active window.
  Device(0).Activated(Device(0).GetWindow(), true);
  EXPECT_TRUE(Orvanta::ChainOfCommand::Instance().HandleCommand(CommandRecord{2, 2}));
  EXPECT_EQ(Device(0).GetWindow(), nullptr);
  Run(500);
  EXPECT_TRUE(fQuit);
  // The quit took the windows and the interfaces' items with it.
  EXPECT_EQ(fApp->GetDeviceCount(), 0u);
  EXPECT_EQ(Menu().GetItemCount(), 0);
}

TEST_F(ApplicationTest, ASecondStartReturnsAtOnceAndLeavesTheFirstAlone) {
  Plug(5);
  HANDLE first = CreateMutexW(nullptr, FALSE, Orvanta::kBrennafordRunOnceMutexName);
  ASSERT_NE(first, nullptr);
  Start();
  ASSERT_EQ(fApp->GetDeviceCount(), 1u);
  HWND window = Device(0).GetWindow()->GetNativeWindow();
  const int items = Menu().GetItemCount();
  EXPECT_EQ(Orvanta::BrennafordMain(nullptr, nullptr, u"", 1), 0);
  EXPECT_EQ(Orvanta::Application::GetApplication(), fApp.get());
  EXPECT_EQ(fApp->GetDeviceCount(), 1u);
  ASSERT_NE(Device(0).GetWindow(), nullptr);
  EXPECT_EQ(Device(0).GetWindow()->GetNativeWindow(), window);
  EXPECT_TRUE(IsWindowVisible(window));
  EXPECT_EQ(Menu().GetItemCount(), items);
  Run(100);
  EXPECT_FALSE(fQuit);
  CloseHandle(first);
}

TEST_F(ApplicationTest, RescanReopensEveryWindowWhereItWas) {
  Plug(5);
  Start();
  Device(0).GetWindow()->SetPosition(Orvanta::Point{140, 160});
  Step();
  const Orvanta::Point before = Device(0).GetWindow()->GetRootView().ConvertToScreen(Orvanta::Point{0, 0});
  // Rescan from the active window: it passes the command on and goes.
  Device(0).Activated(Device(0).GetWindow(), true);
  EXPECT_TRUE(Orvanta::ChainOfCommand::Instance().HandleCommand(CommandRecord{5, 255}));
  Step();
  ASSERT_EQ(fApp->GetDeviceCount(), 1u);
  ASSERT_NE(Device(0).GetWindow(), nullptr);
  const Orvanta::Point after = Device(0).GetWindow()->GetRootView().ConvertToScreen(Orvanta::Point{0, 0});
  EXPECT_EQ(after.x, before.x);
  EXPECT_EQ(after.y, before.y);
}

TEST_F(ApplicationTest, AWindowWhosePortIsTakenStaysInTheMenuWithoutItsName) {
  MultiportInterface& taken = Plug(5);
  Plug(3);
  // Another program holds the Ferrow's input.
  UINT input = 0;
  for (UINT i = 0; i < midiInGetNumDevs(); ++i) {
    MIDIINCAPSA caps{};
    if (midiInGetDevCapsA(i, &caps, sizeof caps) == MMSYSERR_NOERROR && taken.PortName() == caps.szPname) input = i;
  }
  HMIDIIN other = nullptr;
  ASSERT_EQ(midiInOpen(&other, input, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
  Start();
  ASSERT_EQ(fApp->GetDeviceCount(), 2u);
  ASSERT_EQ(fBoxes.Boxes().size(), 1u);
  EXPECT_EQ(Narrow(UString(fBoxes.Boxes()[0].caption.c_str())), "Brennaford Error");
  size_t failed = 2;
  for (size_t i = 0; i < 2; ++i)
    if (!Device(i).GetWindow()) failed = i;
  ASSERT_LT(failed, 2u);
  const std::vector<Item> items = Items(Menu());
  EXPECT_EQ(items[failed].text, "");
  EXPECT_EQ(items[failed].word, Word(5, static_cast<uint16_t>(failed)));
  EXPECT_EQ(items[1 - failed].text, "MIDI Chronvale AV");
  midiInClose(other);
}

// A window that cannot be built is tried once more; a second failure
// leaves that interface out and says so once.
int gFailures = 0;
std::unique_ptr<Orvanta::DeviceDlg> FailingWindow() {
  if (gFailures > 0) {
    --gFailures;
    throw BrennafordError{"DeviceDlg", 1, 3};
  }
  return std::make_unique<Orvanta::DeviceDlg>();
}

TEST_F(ApplicationTest, AWindowThatFailsToBuildIsTriedOnceMoreThenLeftOut) {
  Plug(5);
  Plug(3);
  Orvanta::Application::StartRecord start;
  start.name = UString(Orvanta::kBrennafordName);
  fApp = std::make_unique<Orvanta::BrennafordApp>(start);
  fApp->SetWindowFactory(&FailingWindow);
  gFailures = 1;  // the first attempt fails, the second builds it
  fApp->WillRun();
  EXPECT_EQ(fApp->GetDeviceCount(), 2u);
  EXPECT_TRUE(fBoxes.Boxes().empty());
  EXPECT_EQ(Menu().GetItemData(2), Word(5, 1));

  gFailures = 3;  // both attempts of the first interface, then one of the second
  Orvanta::ChainOfCommand::Instance().SetTarget(fApp.get());
  Orvanta::ChainOfCommand::Instance().HandleCommand(CommandRecord{5, 255});
  ASSERT_EQ(fApp->GetDeviceCount(), 1u);
  ASSERT_EQ(fBoxes.Boxes().size(), 1u);
  EXPECT_EQ(Narrow(UString(fBoxes.Boxes()[0].caption.c_str())), "Brennaford Error");
  // The one left is item 1 with Ctrl+1; the fixed items follow.
  const std::vector<Item> items = Items(Menu());
  EXPECT_EQ(items[0].word, Word(5, 0));
  EXPECT_EQ(items[0].shortcut, '1');
  EXPECT_EQ(items[1].text, "");
  EXPECT_EQ(items.size(), 1 + kFixedItems.size());
  EXPECT_EQ(gFailures, 0);
}

}  // namespace
}  // namespace app_test
