// The pedal service on the real interface driver with test units behind
// it: the keystrokes of a pedal key, the single instance, the hidden
// window, and connecting and disconnecting on its 500 ms tick as
// interfaces come and go.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

#include "clientapi/fw/InterfaceApi.h"
#include "clientapi/fw/InterfaceOperations.h"
#include "consoles/pedal-service/ZFWAKeys.h"
#include "consoles/pedal-service/ZFWAKeysApp.h"
#include "drivers/interface/host/DriverHoster.h"
#include "drivers/interface/host/SelectorSwitch.h"
#include "drivers/interface/testing/InterfaceDriverMachine.h"
#include "drivers/interface/testing/TestAudioUnit.h"
#include "platform/ui/dbt.h"
#include "platform/ui/input.h"
#include "platform/ui/keyboard.h"
#include "platform/ui/messages.h"
#include "platform/ui/qt/surfaces.h"
#include "platform/ui/testing/ScriptedDialogs.h"
#include "platform/ui/window.h"
#include "platform/ui/window_system.h"
#include "platform/win32/clock.h"
#include "platform/win32/device_broadcast.h"
#include "platform/win32/errors.h"
#include "platform/win32/handles.h"
#include "platform/win32/sync.h"
#include "platform/win32/testing/TestSupport.h"

namespace {

using interface_testing::TestAudioUnit;
using pedalservice::ZFWAKeys;
using pedalservice::ZFWAKeysApp;

constexpr GUID kInterfaceClass = {0x8CE6EECA, 0xFE3B, 0x4CE3, {0x88, 0xF4, 0x16, 0xA1, 0xB9, 0x6A, 0x56, 0x5B}};

// The real switch, counting the operations that reach it.
class CountingSwitch : public SelectorSwitch {
 public:
  uint32_t CallMethod(ApiSession& session, uint32_t selector, uint64_t paramBlock) override {
    ++fCalls;
    return SelectorSwitch::CallMethod(session, selector, paramBlock);
  }
  size_t fCalls = 0;
};

struct Key {
  WORD vk;
  bool down;
  bool operator==(const Key& other) const { return vk == other.vk && down == other.down; }
};
std::ostream& operator<<(std::ostream& out, const Key& k) { return out << k.vk << (k.down ? " down" : " up"); }

std::vector<Key> SentKeys() {
  std::vector<Key> keys;
  for (const KEYBDINPUT& k : platform::ui::SentKeyboardInput()) keys.push_back({k.wVk, !(k.dwFlags & KEYEVENTF_KEYUP)});
  return keys;
}

class ZFWAKeysTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The keys go to the focus window of this program, not to an X server.
    unsetenv("DISPLAY");
    platform::ui::EnsureQtWindowSystem();
    platform::ui::ClearSentKeyboardInput();
    platform::ui::ResetKeyboardState();
    TestAudioUnit::sNextOptions = TestAudioUnit::Options{};
    DriverHoster::SetAudioDeviceCreator(TestAudioUnit::Create);
  }
  void TearDown() override {
    fApp.reset();
    if (HWND window = Window()) DestroyWindow(window);
    Pump();
    zarnfw::DestroyApiSession();
    if (fMachine) {
      DriverHoster::DestroyInstance();
      fMachine.reset();
    }
    DriverHoster::SetAudioDeviceCreator(nullptr);
  }

  void BootDriver() {
    fMachine = std::make_unique<interface_testing::InterfaceDriverMachine>(&fSwitch);
    ASSERT_TRUE(fMachine->Loaded());
  }
  TestAudioUnit* AddUnit(uint64_t unique) {
    StatusBlock status{};
    DriverHoster* host = DriverHoster::Instance(&status);
    host->AddDevice(reinterpret_cast<Driver*>(&fModelToken), unique, 12);
    auto* unit = static_cast<TestAudioUnit*>(host->FindDevice(unique + 0x100));
    if (unit) unit->SetConnected(true);
    return unit;
  }
  void RemoveUnit(TestAudioUnit* unit) {
    StatusBlock status{};
    DriverHoster::Instance(&status)->RemoveDevice(unit);
  }
  uint32_t DriverClients() {
    StatusBlock status{};
    DriverHoster* host = DriverHoster::Instance(&status);
    return host ? host->ClientCount() : 0;
  }

  static void Pump() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }
  // One tick of the service's timer on the manual clock.
  static void Tick() {
    Pump();
    platform::Clock::AdvanceMs(ZFWAKeys::kTickMs);
    Pump();
  }
  static HWND Window() { return FindWindowW(nullptr, ZFWAKeys::kTitle); }
  static ZFWAKeys* Service() {
    HWND window = Window();
    return window ? reinterpret_cast<ZFWAKeys*>(GetWindowLongPtrW(window, GWLP_USERDATA)) : nullptr;
  }
  // The keys of a pedal event come from the session's notification thread.
  static std::vector<Key> WaitForKeys(size_t count) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (platform::ui::SentKeyboardInput().size() < count && std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return SentKeys();
  }
  // Starts the service as the program does.
  void Start() {
    fApp = std::make_unique<ZFWAKeysApp>();
    ASSERT_TRUE(fApp->InitInstance());
    ASSERT_NE(Service(), nullptr);
  }

  platform::testing::ScopedMachineRoot fRoot;
  platform::testing::ScopedManualClock fClock;
  platform::ui::testing::ScriptedMessageBoxes fBoxes;
  CountingSwitch fSwitch;
  std::unique_ptr<interface_testing::InterfaceDriverMachine> fMachine;
  char fModelToken = 0;
  std::unique_ptr<ZFWAKeysApp> fApp;
};

struct KeystrokeCase {
  uint32_t keyLParam;
  uint32_t packedKey;
  std::vector<Key> expected;
};

TEST_F(ZFWAKeysTest, APedalKeyIsTypedModifiersFirstAndReleasedInTheSameOrder) {
  const std::vector<KeystrokeCase> cases = {
      // CTRL+SHIFT+F5
      {0x003F0001, 0x7405,
       {{17, true}, {16, true}, {116, true}, {116, false}, {17, false}, {16, false}}},
      {0x001E0001, 'A' << 8, {{'A', true}, {'A', false}}},
      {0x00200001, ('D' << 8) | 7,
       {{17, true}, {18, true}, {16, true}, {'D', true}, {'D', false}, {17, false}, {18, false}, {16, false}}},
      {0, 0x7405, {}},
  };
  for (const KeystrokeCase& c : cases) {
    platform::ui::ClearSentKeyboardInput();
    ZFWAKeys::PlayKeystroke(c.keyLParam, c.packedKey);
    EXPECT_EQ(SentKeys(), c.expected) << std::hex << c.packedKey;
    for (const KEYBDINPUT& k : platform::ui::SentKeyboardInput()) {
      EXPECT_EQ(k.wScan, k.wVk) << "the scan code field carries the key code";
      EXPECT_EQ(k.time, 0u);
      EXPECT_EQ(k.dwExtraInfo, 0u);
      EXPECT_TRUE(k.dwFlags == 0 || k.dwFlags == KEYEVENTF_KEYUP);
    }
  }
}

// Without an X server the keys reach the focus window of the program as key
// messages, in order, with the key state following.
TEST_F(ZFWAKeysTest, WithoutADisplayTheKeysReachTheFocusWindow) {
  static std::vector<std::pair<UINT, WPARAM>> seen;
  static bool ctrlSeenDown = false;
  seen.clear();
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof windowClass;
  windowClass.lpszClassName = u"PedalKeysTarget";
  windowClass.lpfnWndProc = [](HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
    if (message == WM_KEYDOWN || message == WM_KEYUP) {
      seen.emplace_back(message, wParam);
      if (message == WM_KEYDOWN && wParam == VK_F5) ctrlSeenDown = (GetKeyState(VK_CONTROL) & 0x8000) != 0;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
  };
  RegisterClassExW(&windowClass);
  HWND target = CreateWindowExW(0, u"PedalKeysTarget", u"Target", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, nullptr,
                                nullptr, nullptr, nullptr);
  ASSERT_NE(target, nullptr);
  ShowWindow(target, SW_SHOW);
  SetForegroundWindow(target);
  ASSERT_EQ(GetFocus(), target);
  // From another thread, as the notification thread sends them.
  std::thread([] { ZFWAKeys::PlayKeystroke(0x003F0001, 0x7405); }).join();
  Pump();
  const std::vector<std::pair<UINT, WPARAM>> expected = {
      {WM_KEYDOWN, 17}, {WM_KEYDOWN, 16}, {WM_KEYDOWN, 116}, {WM_KEYUP, 116}, {WM_KEYUP, 17}, {WM_KEYUP, 16}};
  EXPECT_EQ(seen, expected);
  EXPECT_TRUE(ctrlSeenDown);
  EXPECT_FALSE(GetKeyState(VK_CONTROL) & 0x8000) << "released at the end";
  INPUT bad{};
  EXPECT_EQ(SendInput(1, &bad, 12), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  DestroyWindow(target);
}

TEST_F(ZFWAKeysTest, ASecondStartEndsAtOnceWithoutTouchingTheDriver) {
  BootDriver();
  ASSERT_NE(AddUnit(0x40), nullptr);
  HANDLE held = CreateMutexW(nullptr, FALSE, ZFWAKeysApp::kMutexName);
  ASSERT_NE(held, nullptr);
  const size_t calls = fSwitch.fCalls;
  {
    ZFWAKeysApp second;
    EXPECT_FALSE(second.InitInstance());
    EXPECT_EQ(second.ExitInstance(), 0);
  }
  EXPECT_EQ(Window(), nullptr);
  Tick();
  EXPECT_EQ(fSwitch.fCalls, calls);
  EXPECT_EQ(DriverClients(), 0u);
  CloseHandle(held);
}

TEST_F(ZFWAKeysTest, TheHiddenWindowConnectsOnItsFirstTickAndTypesThePedalKeys) {
  BootDriver();
  TestAudioUnit* unit = AddUnit(0x40);
  ASSERT_NE(unit, nullptr);
  StatusBlock s{};
  zarnfw::SetPedalEnabled(&s, 1);
  zarnfw::SetPedalKey(&s, 0, 0x003F0001, 0x7405);    // pressed: CTRL+SHIFT+F5
  zarnfw::SetPedalKey(&s, 1, 0x001E0001, 'A' << 8);  // released: A
  Start();
  HWND window = Window();
  EXPECT_FALSE(IsWindowVisible(window)) << "never shown";
  WCHAR className[64] = {};
  GetClassNameW(window, className, 64);
  EXPECT_EQ(std::u16string(className).rfind(u"Afx:", 0), 0u);
  EXPECT_EQ(GetWindowLongPtrW(window, GWL_STYLE) & WS_OVERLAPPEDWINDOW, WS_OVERLAPPEDWINDOW);
  EXPECT_EQ(Service()->State(), ZFWAKeys::kConnect);
  const uint32_t before = DriverClients();
  Tick();
  ASSERT_TRUE(Service()->HasClient());
  EXPECT_NE(Service()->ClientId(), 0u);
  EXPECT_EQ(DriverClients(), before + 1);

  unit->PressPedal(true);
  const std::vector<Key> pressed = {{17, true}, {16, true}, {116, true}, {116, false}, {17, false}, {16, false}};
  EXPECT_EQ(WaitForKeys(6), pressed);
  platform::ui::ClearSentKeyboardInput();
  unit->PressPedal(false);
  EXPECT_EQ(WaitForKeys(2), (std::vector<Key>{{'A', true}, {'A', false}}));
  EXPECT_TRUE(fBoxes.Boxes().empty());
}

TEST_F(ZFWAKeysTest, TheLastInterfaceGoingUnregistersOnTheNextTickAndAnArrivalRegistersAgain) {
  BootDriver();
  TestAudioUnit* first = AddUnit(0x40);
  TestAudioUnit* second = AddUnit(0x41);
  ASSERT_TRUE(first && second);
  Start();
  Tick();
  ASSERT_TRUE(Service()->HasClient());
  const uint32_t registered = DriverClients();

  // One interface of two goes: nothing changes.
  RemoveUnit(first);
  Pump();
  EXPECT_EQ(Service()->State(), ZFWAKeys::kIdle);
  Tick();
  EXPECT_TRUE(Service()->HasClient());
  EXPECT_EQ(DriverClients(), registered);

  // The last one goes: the next tick unregisters and lets the session go.
  RemoveUnit(second);
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (Service()->State() != ZFWAKeys::kDisconnect && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_EQ(Service()->State(), ZFWAKeys::kDisconnect);
  EXPECT_TRUE(Service()->HasClient()) << "only on the tick";
  Tick();
  EXPECT_FALSE(Service()->HasClient());
  EXPECT_EQ(DriverClients(), registered - 1);
  Tick();
  EXPECT_FALSE(Service()->HasClient()) << "no arrival, no new client";

  // An interface arrives: the tick after the arrival registers anew.
  ASSERT_NE(AddUnit(0x42), nullptr);
  platform::BroadcastDeviceInterfaceChange(kInterfaceClass, u"\\\\?\\ZARN#0x42", true);
  Pump();
  EXPECT_EQ(Service()->State(), ZFWAKeys::kConnect);
  EXPECT_FALSE(Service()->HasClient());
  Tick();
  EXPECT_TRUE(Service()->HasClient());
  EXPECT_EQ(DriverClients(), registered);
}

TEST_F(ZFWAKeysTest, WithoutADriverNoBoxAppearsAndTheServiceWaitsForAnArrival) {
  Start();
  Tick();
  EXPECT_FALSE(Service()->HasClient());
  EXPECT_EQ(Service()->State(), ZFWAKeys::kIdle);
  EXPECT_TRUE(fBoxes.Boxes().empty());
  Tick();
  EXPECT_FALSE(Service()->HasClient()) << "no retry without an arrival";

  BootDriver();
  ASSERT_NE(AddUnit(0x40), nullptr);
  platform::BroadcastDeviceInterfaceChange(kInterfaceClass, u"\\\\?\\ZARN#0x40", true);
  Tick();
  Tick();
  EXPECT_TRUE(Service()->HasClient());
  EXPECT_TRUE(fBoxes.Boxes().empty());
}

// The window's destruction lets the client go before anything else, so a
// pedal event after it types nothing and finds no object; the program's
// loop ends.
TEST_F(ZFWAKeysTest, DestroyingTheWindowUnregistersFirstAndEndsTheLoop) {
  BootDriver();
  TestAudioUnit* unit = AddUnit(0x40);
  ASSERT_NE(unit, nullptr);
  StatusBlock s{};
  zarnfw::SetPedalEnabled(&s, 1);
  zarnfw::SetPedalKey(&s, 0, 0x003F0001, 0x7405);
  Start();
  Tick();
  ASSERT_TRUE(Service()->HasClient());
  const uint32_t registered = DriverClients();
  EXPECT_EQ(SendMessageW(Window(), WM_QUERYENDSESSION, 0, 0), TRUE);
  DestroyWindow(Window());
  EXPECT_EQ(Window(), nullptr);
  EXPECT_EQ(DriverClients(), registered - 1);
  MSG msg{};
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_QUIT));
  EXPECT_EQ(fApp->ExitInstance(), 0);
  unit->PressPedal(true);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_TRUE(platform::ui::SentKeyboardInput().empty());
  // The mutex went with ExitInstance: the service may start again.
  fApp.reset();
  Start();
}

}  // namespace
