// The transmit module over the editor harness and the video library's test
// family: the plug-ins Startup describes, the video modes it offers each
// sequence, the stored format and its settings window, and the frames it
// plays with their timecode.
#include <gtest/gtest.h>

#include <QtCore/Qt>

#include <atomic>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "framework/app/Application.h"
#include "framework/app/PopUpOwner.h"
#include "framework/app/UsesGdiPlus.h"
#include "framework/items/Preference.h"
#include "platform/hosts/premiere/PlaybackHost.h"
#include "platform/hosts/premiere/PremiereHost.h"
#include "platform/hosts/premiere/TransmitHost.h"
#include "platform/ui/menus.h"
#include "platform/ui/messages.h"
#include "platform/ui/testing/WindowInput.h"
#include "platform/ui/window.h"
#include "platform/ui/window_system.h"
#include "platform/win32/testing/TestSupport.h"
#include "plugins/premiere/OkCancelBtn.h"
#include "plugins/premiere/Player.h"
#include "plugins/premiere/Transmit.h"
#include "plugins/premiere/TransmitterSetupWnd.h"
#include "plugins/premiere/tests/CaptureTestDevices.h"
#include "plugins/premiere/tests/SettingsWindowTesting.h"
#include "video/lib/PreferredDevice.h"
#include "video/lib/VideoMode.h"
#include "video/lib/testing/TestVideoMode.h"

using namespace premiere_host;
using premiere_test::Family;
using premiere_test::FamilyServiceFactory;
using platform::ui::testing::WindowInput;
using zarn::HostPixelFormat;

namespace {

constexpr int64_t k2997 = 8475667200LL;  // ticks of a frame at 30000/1001
constexpr int64_t k25 = 10160640000LL;
constexpr int64_t k50 = 5080320000LL;
constexpr int64_t k30 = 8467200000LL;

const std::string k10Bit("ZARNXmit\0\1", 10);
const std::string k8Bit("ZARNXmit\0\0", 10);

int32_t Entry(void*, int32_t flag, void*, HostFunction* callbacks) { return zarn::TransmitEntry(flag, callbacks); }

// A window of the test's own that acts when its message comes: the way to
// act while a callback runs its modal loop.
class Actor {
 public:
  Actor() {
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.lpfnWndProc = &Actor::Procedure;
    windowClass.lpszClassName = u"TransmitTestActor";
    RegisterClassExW(&windowClass);
    fWindow = CreateWindowExW(0, u"TransmitTestActor", u"", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    gActor = this;
  }
  ~Actor() {
    DestroyWindow(fWindow);
    UnregisterClassW(u"TransmitTestActor", nullptr);
    gActor = nullptr;
  }
  // Runs `act` once the thread's next message loop takes messages, and
  // again at the next message while it answers false (not ready yet).
  void Post(std::function<bool()> act) {
    fAct = std::move(act);
    fTries = 0;
    PostMessageW(fWindow, WM_APP, 0, 0);
  }
  int Acted() const { return fActed; }

 private:
  static LRESULT CALLBACK Procedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_APP && gActor && gActor->fAct) {
      if (gActor->fAct()) {
        ++gActor->fActed;
        gActor->fAct = nullptr;
      } else if (++gActor->fTries < 1000) {
        PostMessageW(hwnd, WM_APP, 0, 0);
      } else {
        gActor->fAct = nullptr;
        ADD_FAILURE() << "the act never found what it waits for";
      }
      return 0;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
  }
  static inline Actor* gActor = nullptr;
  HWND fWindow = nullptr;
  std::function<bool()> fAct;
  int fTries = 0;
  int fActed = 0;
};

class TransmitTest : public ::testing::Test {
 protected:
  void SetUp() override { UseDevices({{fDevice, Family::kPCI}}); }
  void UseDevices(std::vector<FamilyServiceFactory::Entry> devices) {
    PreferredDevice::SetFactoryMaker([devices] { return std::make_unique<FamilyServiceFactory>(devices); });
  }
  void TearDown() override {
    for (auto& [plugin, record] : fInstances)
      if (record->fInstancePrivate) fTransmit.DisposeInstance(*plugin, *record);
    for (TransmitHost::Plugin* plugin : fStarted)
      if (plugin->fParms.fPluginPrivate) fTransmit.Shutdown(*plugin);
    fTransmit.Unload();
    PreferredDevice::SetFactoryMaker(nullptr);
    fTransmit.FreeSettings();
    for (const char* name : {"Premiere PPix Suite", "Premiere PPix 2 Suite", "Premiere Time Suite"})
      EXPECT_EQ(fHost.Holds(name, 1), 0) << name;
    fPlayback.CheckFramesDisposed("the end of the test");
    EXPECT_TRUE(fHost.Faults().empty()) << fHost.Faults().front();
  }
  // Loads the module and starts one plug-in, which must succeed.
  TransmitHost::Plugin& Start(const std::string& settings = {}) {
    if (!zarn::TransmitModuleLoaded()) {
      EXPECT_EQ(fTransmit.Load(), 0);
    }
    TransmitHost::Plugin& plugin = fTransmit.NewPlugin();
    if (!settings.empty()) fTransmit.SetSettings(plugin, settings);
    EXPECT_GE(fTransmit.Startup(plugin), 0);
    fStarted.push_back(&plugin);
    return plugin;
  }
  TransmitInstanceRecord& Instance(TransmitHost::Plugin& plugin, int32_t width, int32_t height, int64_t duration,
                                   int32_t aspectNumerator = 10, int32_t aspectDenominator = 11,
                                   int32_t fieldType = 2) {
    auto record = std::make_unique<TransmitInstanceRecord>();
    std::memset(record.get(), 0, sizeof(*record));
    record->fWidth = width;
    record->fHeight = height;
    record->fAspectNumerator = aspectNumerator;
    record->fAspectDenominator = aspectDenominator;
    record->fFrameDuration = duration;
    record->fFieldType = fieldType;
    EXPECT_EQ(fTransmit.CreateInstance(plugin, *record), 0);
    fInstances.emplace_back(&plugin, std::move(record));
    return *fInstances.back().second;
  }
  zarn::TransmitInstance& Of(TransmitInstanceRecord& record) {
    return *static_cast<zarn::TransmitInstance*>(record.fInstancePrivate);
  }
  // A host frame whose first bytes count up from `seed`.
  PPixHand Frame(int32_t width, int32_t height, const char (&format)[5], uint8_t seed = 0) {
    PPixHand frame = fPlayback.NewFrame(width, height, HostPixelFormat(format));
    int32_t rowBytes = 0;
    uint8_t* pixels = fPlayback.Pixels(frame, &rowBytes);
    for (size_t i = 0; i < static_cast<size_t>(rowBytes) * static_cast<size_t>(height); ++i)
      pixels[i] = static_cast<uint8_t>(seed + i * 7);
    return frame;
  }

  platform::testing::ScopedMachineRoot fRoot;
  platform::testing::ScopedManualClock fClock;
  PremiereHost fHost;
  PlaybackHost fPlayback{fHost};
  TransmitHost fTransmit{fHost, &Entry};
  std::shared_ptr<TestVideoDevice> fDevice = std::make_shared<TestVideoDevice>();
  std::vector<TransmitHost::Plugin*> fStarted;
  std::vector<std::pair<TransmitHost::Plugin*, std::unique_ptr<TransmitInstanceRecord>>> fInstances;
};

}  // namespace

TEST_F(TransmitTest, StartupDescribesEachDeviceInTurnAndStartsAgainAfterTheLast) {
  auto second = std::make_shared<TestVideoDevice>();
  fDevice->name = u"ZARN PCI Card";
  second->name = u"ZARN FireWire Interface";
  second->fireWireFormats = true;
  UseDevices({{fDevice, Family::kPCI}, {second, Family::kFireWire}});
  ASSERT_EQ(fTransmit.Load(), 0);
  struct Step {
    int32_t result;
    const char16_t* name;
  };
  const Step steps[] = {{1, u"ZARN PCI Card"}, {0, u"ZARN FireWire Interface"}, {1, u"ZARN PCI Card"}};
  for (const Step& s : steps) {
    TransmitHost::Plugin& plugin = fTransmit.NewPlugin();
    EXPECT_EQ(fTransmit.Startup(plugin), s.result);
    fStarted.push_back(&plugin);
    EXPECT_EQ(plugin.fName, s.name);
    EXPECT_NE(+plugin.fParms.fPluginPrivate, nullptr);
    EXPECT_EQ(+plugin.fInfo.fField41, 0);
    EXPECT_EQ(+plugin.fInfo.fField49, 0);
    EXPECT_EQ(+plugin.fInfo.fField53, 1);
    EXPECT_EQ(+plugin.fInfo.fField577, 1);
    EXPECT_EQ(+plugin.fInfo.fField581, 1);
  }
  // Each plug-in holds its three suites until its Shutdown.
  EXPECT_EQ(fHost.Holds("Premiere PPix Suite", 1), 3);
  EXPECT_EQ(fHost.Holds("Premiere Time Suite", 1), 3);
  EXPECT_EQ(fTransmit.Shutdown(*fStarted[0]), 0);
  EXPECT_EQ(+fStarted[0]->fParms.fPluginPrivate, nullptr);
  EXPECT_EQ(fHost.Holds("Premiere PPix 2 Suite", 1), 2);
}

TEST_F(TransmitTest, StartupFailsWithoutTheModuleADeviceOrAConfiguration) {
  // Before the entry and after the host unloaded the module there is no
  // factory.
  ASSERT_EQ(fTransmit.Load(), 0);
  ASSERT_EQ(fTransmit.Unload(), 0);
  TransmitHost::Plugin& unloaded = fTransmit.NewPlugin();
  EXPECT_EQ(fTransmit.Startup(unloaded), -1);
  EXPECT_EQ(+unloaded.fParms.fPluginPrivate, nullptr);

  UseDevices({});
  ASSERT_EQ(fTransmit.Load(), 0);
  TransmitHost::Plugin& none = fTransmit.NewPlugin();
  EXPECT_EQ(fTransmit.Startup(none), -1);
  fTransmit.Unload();

  fDevice->firmwareUpdateMode = true;
  UseDevices({{fDevice, Family::kPCI}});
  ASSERT_EQ(fTransmit.Load(), 0);
  TransmitHost::Plugin& unconfigured = fTransmit.NewPlugin();
  EXPECT_EQ(fTransmit.Startup(unconfigured), -2);
  EXPECT_EQ(+unconfigured.fParms.fPluginPrivate, nullptr);
  // The plug-in that will not be gives its suites back.
  EXPECT_EQ(fHost.Holds("Premiere PPix Suite", 1), 0);
  EXPECT_EQ(fHost.Holds("Premiere Time Suite", 1), 0);
}

TEST_F(TransmitTest, ALongDeviceNameIsCutInsideTheHostsField) {
  fDevice->name = std::u16string(300, u'N');
  TransmitHost::Plugin& plugin = Start();
  // 257 units and the terminator fill the field; the guard bytes around
  // the information stay (a write past it is a fault of the host).
  EXPECT_EQ(plugin.fName, std::u16string(kTransmitNameUnits - 1, u'N'));
  EXPECT_EQ(+plugin.fInfo.fName[kTransmitNameUnits - 1], 0);
  EXPECT_EQ(+plugin.fInfo.fField577, 1);
}

TEST_F(TransmitTest, EachSequenceGetsTheVideoModeTheDeviceOffers) {
  struct Case {
    const char* name;
    std::string settings;
    int32_t width, height, aspectNumerator, aspectDenominator;
    int64_t duration;
    TransmitVideoMode expected;
  };
  const Case cases[] = {
      {"NTSC at 29.97, 8-bit", {}, 720, 480, 10, 11, k2997, {720, 480, 10, 11, 2, HostPixelFormat("uyvy")}},
      {"NTSC 486 lines wide at 29.97, 10-bit", k10Bit, 720, 486, 40, 33, k2997,
       {720, 486, 40, 33, 2, HostPixelFormat("v210")}},
      {"1080 at 25, 10-bit", k10Bit, 1920, 1080, 1, 1, k25, {1920, 1080, 1, 1, 4, HostPixelFormat("v211")}},
      {"PAL at 25", {}, 720, 576, 768, 702, k25, {720, 576, 768, 702, 1, HostPixelFormat("uyvy")}},
      {"wide PAL at 25", k8Bit, 720, 576, 1024, 702, k25, {720, 576, 1024, 702, 1, HostPixelFormat("uyvy")}},
      {"NTSC frame at 50", {}, 720, 480, 10, 11, k50, {1280, 720, 1, 1, 0, HostPixelFormat("uyv7")}},
      {"NTSC frame at 30", {}, 720, 480, 10, 11, k30, {1280, 720, 1, 1, 0, HostPixelFormat("uyv7")}},
      {"720 lines at 29.97, 10-bit", k10Bit, 1280, 720, 1, 1, k2997, {1280, 720, 1, 1, 0, HostPixelFormat("v211")}},
      // A block of another size, without the tag, or with byte 8 set
      // counts as 8-bit.
      {"a longer block", k10Bit + "x", 1920, 1080, 1, 1, k25, {1920, 1080, 1, 1, 4, HostPixelFormat("uyv7")}},
      {"another tag", std::string("ZARNXmiT\0\1", 10), 720, 480, 10, 11, k2997,
       {720, 480, 10, 11, 2, HostPixelFormat("uyvy")}},
      {"byte 8 set", std::string("ZARNXmit\1\1", 10), 720, 480, 10, 11, k2997,
       {720, 480, 10, 11, 2, HostPixelFormat("uyvy")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TransmitHost::Plugin& plugin = Start(c.settings);
    TransmitInstanceRecord& instance = Instance(plugin, c.width, c.height, c.duration, c.aspectNumerator,
                                                c.aspectDenominator);
    TransmitVideoMode mode{};
    ASSERT_EQ(fTransmit.QueryVideoMode(plugin, instance, mode), 0);
    EXPECT_EQ(+mode.fWidth, +c.expected.fWidth);
    EXPECT_EQ(+mode.fHeight, +c.expected.fHeight);
    EXPECT_EQ(+mode.fAspectNumerator, +c.expected.fAspectNumerator);
    EXPECT_EQ(+mode.fAspectDenominator, +c.expected.fAspectDenominator);
    EXPECT_EQ(+mode.fFieldType, +c.expected.fFieldType);
    EXPECT_EQ(+mode.fPixelFormat, +c.expected.fPixelFormat) << std::hex << mode.fPixelFormat;
  }
  TransmitAudioMode audio{};
  ASSERT_EQ(fTransmit.QueryAudioMode(*fStarted[0], *fInstances[0].second, audio), 0);
  EXPECT_EQ(+audio.fField8, 2);
  EXPECT_EQ(+audio.fField12, 100);
  EXPECT_EQ(+audio.fField16, 101);
}

TEST_F(TransmitTest, APushedFramePlaysOnTheDeviceWithItsTimecode) {
  fDevice->sendsTimecode = true;
  TransmitHost::Plugin& plugin = Start();
  TransmitInstanceRecord& instance = Instance(plugin, 720, 486, k2997);
  // Nothing plays while video is inactive; the frame still goes back.
  PPixHand early = Frame(720, 486, "uyvy");
  EXPECT_EQ(fTransmit.PushVideo(plugin, instance, 0, {early}), 0);
  EXPECT_EQ(fPlayback.Disposals(early), 1);
  EXPECT_FALSE(Of(instance).IsFormatReady());

  ASSERT_EQ(fTransmit.Activate(plugin, instance, true), 0);
  EXPECT_EQ(fTransmit.Activate(plugin, instance, true), 0) << "a second activation changes nothing";
  EXPECT_EQ(fDevice->claims.load(), 1);
  auto* mode = static_cast<TestVideoMode*>(Of(instance).GetPlaybackMode());
  ASSERT_NE(mode, nullptr);

  PPixHand frame = Frame(720, 486, "uyvy", 3);
  const int64_t tenthFrame = 10 * k2997;
  ASSERT_EQ(fTransmit.PushVideo(plugin, instance, tenthFrame, {frame}), 0);
  EXPECT_TRUE(Of(instance).IsFormatReady());
  EXPECT_TRUE(mode->IsActive());
  EXPECT_EQ(mode->StartFlags(), static_cast<unsigned>(VideoMode::kDoLowLatency));
  EXPECT_EQ(mode->GetFormat().QTFormat(), 0x32767579UL);
  EXPECT_EQ(mode->GetFormat().Height(), 486);
  ASSERT_EQ(mode->Output().size(), 1u);
  const TestVideoFrame* played = mode->FrameAt(mode->Output().back());
  ASSERT_NE(played, nullptr);
  const uint8_t* pixels = fPlayback.Pixels(frame);
  const unsigned long bytes = mode->GetFormat().BytesPerFrame();
  EXPECT_EQ(std::memcmp(played->GetFramePtr(), pixels, bytes), 0);
  EXPECT_EQ(played->GetTimecode(), 10u) << "00:00:00:10";
  EXPECT_EQ(fPlayback.Disposals(frame), 1);
  ASSERT_EQ(fDevice->sentTimecodes.size(), 1u);
  EXPECT_EQ(fDevice->sentTimecodes[0].frames, 10u);
  EXPECT_FALSE(fDevice->sentTimecodes[0].dropFrame);
}

TEST_F(TransmitTest, FramesOfAnotherFormatOrSizeAreNotPlayedButGoBack) {
  TransmitHost::Plugin& plugin = Start();
  TransmitInstanceRecord& instance = Instance(plugin, 720, 486, k2997);
  ASSERT_EQ(fTransmit.Activate(plugin, instance, true), 0);
  auto* mode = static_cast<TestVideoMode*>(Of(instance).GetPlaybackMode());
  ASSERT_NE(mode, nullptr);
  PPixHand rgb = Frame(720, 486, "bgra");
  EXPECT_EQ(fTransmit.PushVideo(plugin, instance, 0, {rgb}), 0);
  EXPECT_FALSE(Of(instance).IsFormatReady()) << "an RGB frame sets nothing up";
  EXPECT_TRUE(mode->Output().empty());
  EXPECT_EQ(fPlayback.Disposals(rgb), 1);

  PPixHand first = Frame(720, 486, "uyvy");
  PPixHand second = Frame(720, 486, "uyvy");
  EXPECT_EQ(fTransmit.PushVideo(plugin, instance, 0, {first, second}), 0);
  EXPECT_EQ(mode->Output().size(), 1u) << "the first pushed frame plays";
  EXPECT_EQ(fPlayback.Disposals(first), 1);
  EXPECT_EQ(fPlayback.Disposals(second), 1);

  PPixHand smaller = Frame(640, 480, "uyvy");
  EXPECT_EQ(fTransmit.PushVideo(plugin, instance, k2997, {smaller}), 0);
  EXPECT_EQ(mode->Output().size(), 1u);
  EXPECT_EQ(fPlayback.Disposals(smaller), 1);

  // A device that cannot be claimed leaves video inactive.
  TransmitInstanceRecord& refused = Instance(plugin, 720, 486, k2997);
  fDevice->claimAnswers.push_back(false);
  EXPECT_EQ(fTransmit.Activate(plugin, refused, true), -1);
  EXPECT_EQ(Of(refused).GetPlaybackMode(), nullptr);
}

TEST_F(TransmitTest, TimecodeContinuityFollowsThePushedTimes) {
  fDevice->sendsTimecode = true;
  TransmitHost::Plugin& plugin = Start();
  TransmitInstanceRecord& instance = Instance(plugin, 720, 486, k2997);
  ASSERT_EQ(fTransmit.Activate(plugin, instance, true), 0);
  struct Step {
    int64_t frame;
    bool reactivateFirst;
    unsigned long continuity;
  };
  // The first time, one frame on, the same again, one back, a jump, and
  // the next after the video was deactivated and activated again.
  const Step steps[] = {{5, false, 3}, {6, false, 1}, {6, false, 0}, {5, false, 2},
                        {40, false, 3}, {41, true, 3}, {42, false, 1}};
  for (const Step& s : steps) {
    if (s.reactivateFirst) {
      ASSERT_EQ(fTransmit.Activate(plugin, instance, false), 0);
      EXPECT_FALSE(Of(instance).IsFormatReady());
      ASSERT_EQ(fTransmit.Activate(plugin, instance, true), 0);
    }
    ASSERT_EQ(fTransmit.PushVideo(plugin, instance, s.frame * k2997, {Frame(720, 486, "uyvy")}), 0);
  }
  ASSERT_EQ(fDevice->sentTimecodes.size(), std::size(steps));
  for (size_t i = 0; i < std::size(steps); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(fDevice->sentTimecodes[i].continuity, steps[i].continuity);
    EXPECT_EQ(fDevice->sentTimecodes[i].frames, static_cast<unsigned long>(steps[i].frame % 30));
  }
  // A push before the start of the sequence sends no timecode.
  ASSERT_EQ(fTransmit.PushVideo(plugin, instance, -k2997, {Frame(720, 486, "uyvy")}), 0);
  EXPECT_EQ(fDevice->sentTimecodes.size(), std::size(steps));
}

TEST_F(TransmitTest, ConcurrentStartupsDescribeEveryDeviceOnce) {
  // The settings window and Startup run on different host threads; the
  // module's next device is taken in one step, so no device is described
  // twice and none is left out.
  std::vector<FamilyServiceFactory::Entry> devices;
  for (int i = 0; i < 4; ++i) {
    auto device = std::make_shared<TestVideoDevice>();
    device->name = u"ZARN Device " + std::u16string(1, static_cast<char16_t>(u'A' + i));
    devices.emplace_back(device, Family::kPCI);
  }
  UseDevices(devices);
  ASSERT_EQ(fTransmit.Load(), 0);
  std::vector<TransmitHost::Plugin*> plugins;
  for (int i = 0; i < 4; ++i) plugins.push_back(&fTransmit.NewPlugin());
  std::atomic<bool> go{false};
  std::vector<std::thread> threads;
  std::vector<int32_t> results(4, -9);
  for (int i = 0; i < 4; ++i) {
    threads.emplace_back([&, i] {
      while (!go) std::this_thread::yield();
      results[static_cast<size_t>(i)] = fTransmit.Startup(*plugins[static_cast<size_t>(i)]);
    });
  }
  go = true;
  for (auto& t : threads) t.join();
  std::vector<std::u16string> names;
  int last = 0;
  for (int i = 0; i < 4; ++i) {
    fStarted.push_back(plugins[static_cast<size_t>(i)]);
    names.push_back(plugins[static_cast<size_t>(i)]->fName);
    if (results[static_cast<size_t>(i)] == 0) ++last;
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::u16string>{u"ZARN Device A", u"ZARN Device B", u"ZARN Device C",
                                                u"ZARN Device D"}));
  EXPECT_EQ(last, 1) << "only the plug-in of the last device says no more follow";
  EXPECT_EQ(zarn::TransmitNextServiceIndex(), 4u);
}

// ---- the settings window ----

namespace {

class TransmitSetupTest : public TransmitTest {
 protected:
  void SetUp() override {
    premiere_test::PrepareSettingsWindows();
    if (HasFatalFailure()) return;
    fApp = std::make_unique<Orvanta::Application>(Orvanta::Application::StartRecord{});
    TransmitTest::SetUp();
  }
  void TearDown() override {
    platform::ui::SetPopupMenuHandler(nullptr);
    Orvanta::SetPopUpOwnerWindow(nullptr);
    // A reset asked for by a setup the case left unasked is the module's
    // (one for the process): the host takes it, so the next case starts
    // with none pending.
    for (TransmitHost::Plugin* plugin : fStarted) {
      int32_t flag = 0;
      if (plugin->fParms.fPluginPrivate) fTransmit.NeedsReset(*plugin, &flag);
    }
    TransmitTest::TearDown();
    Orvanta::Preference::ForgetTree();
    fApp.reset();
  }
  // The window the module opened over the host's window.
  static HWND SetupWindow() {
    PremiereHost* host = PremiereHost::Current();
    if (!host) return nullptr;
    for (HWND owned : platform::ui::ChildWindowsOf(host->GetMainWindow())) {
      char16_t title[64] = {};
      GetWindowTextW(owned, reinterpret_cast<LPWSTR>(title), 64);
      if (std::u16string(title) == u"ZARN Transmit Settings") return owned;
    }
    return nullptr;
  }
  // In the open window: the format menu's item `index` (1 "8-bit", 2
  // "10-bit") is chosen, then `key` is pressed, or OK clicked for key 0.
  static bool Choose(int index, int key) {
    HWND window = SetupWindow();
    if (!window) {
      return false;
    }
    WindowInput input(window);
    WindowInput::Pump();
    if (index) {
      platform::ui::SetPopupMenuHandler([index](HMENU hmenu, UINT, int, int, HWND) -> UINT {
        return GetMenuItemID(hmenu, index - 1);
      });
      // The menu's field: the menu stands at (30, 58) of the FireWire look
      // and (30, 28) of the PCI one, its field 22 points lower.
      RECT client{};
      GetClientRect(window, &client);
      const int menuTop = client.bottom - client.top == 160 + 18 ? 28 : 58;
      input.Click(30 + 10, menuTop + 22);
      platform::ui::SetPopupMenuHandler(nullptr);
    }
    if (key) {
      input.Key(key, key == Qt::Key_Return ? u"\r" : nullptr);
    } else {
      RECT client{};
      GetClientRect(window, &client);
      const bool pci = client.bottom - client.top == 160 + 18;
      input.Click(pci ? 158 : 133, pci ? 118 : 143);
    }
    return true;
  }
  // Runs the setup request while `act` works the window.
  int32_t RunSetup(TransmitHost::Plugin& plugin, std::function<bool()> act) {
    fActor.Post(std::move(act));
    return fTransmit.SetupDialog(plugin, fHost.GetMainWindow());
  }

  Orvanta::UsesGdiPlus fGdiPlus;
  std::unique_ptr<Orvanta::Application> fApp;
  Actor fActor;
};

}  // namespace

TEST_F(TransmitSetupTest, ConfirmingAnotherFormatWritesTheBlockAndAsksForAResetOnce) {
  TransmitHost::Plugin& plugin = Start();
  int32_t flag = 0;
  EXPECT_EQ(fTransmit.NeedsReset(plugin, &flag), 0);
  EXPECT_EQ(flag, 0);
  EXPECT_EQ(RunSetup(plugin, [] { return Choose(2, 0); }), 0);
  EXPECT_EQ(fActor.Acted(), 1);
  EXPECT_EQ(fTransmit.Settings(plugin), k10Bit);
  EXPECT_EQ(fTransmit.NeedsReset(plugin, &flag), 0);
  EXPECT_EQ(flag, 1);
  flag = 7;
  EXPECT_EQ(fTransmit.NeedsReset(plugin, &flag), 0);
  EXPECT_EQ(flag, 7) << "reported once, then the flag is left alone";

  // The window opens with the stored format checked; confirming it writes
  // nothing and asks for no reset.
  char* block = plugin.fParms.fSettings;
  EXPECT_EQ(RunSetup(plugin, [] { return Choose(0, Qt::Key_Return); }), 0);
  EXPECT_EQ(+plugin.fParms.fSettings, block);
  EXPECT_EQ(fTransmit.Settings(plugin), k10Bit);
  flag = 0;
  fTransmit.NeedsReset(plugin, &flag);
  EXPECT_EQ(flag, 0);

  // Escape leaves the stored format.
  EXPECT_EQ(RunSetup(plugin, [] { return Choose(0, Qt::Key_Escape); }), 0);
  EXPECT_EQ(fTransmit.Settings(plugin), k10Bit);
  fTransmit.NeedsReset(plugin, &flag);
  EXPECT_EQ(flag, 0);

  // Back to 8-bit: the block of the right size is written over in place.
  EXPECT_EQ(RunSetup(plugin, [] { return Choose(1, 0); }), 0);
  EXPECT_EQ(+plugin.fParms.fSettings, block);
  EXPECT_EQ(fTransmit.Settings(plugin), k8Bit);
  fTransmit.NeedsReset(plugin, &flag);
  EXPECT_EQ(flag, 1);
}

TEST_F(TransmitSetupTest, ABlockOfAnotherSizeIsReplacedByATenByteOne) {
  TransmitHost::Plugin& plugin = Start(std::string(32, 'x'));
  EXPECT_EQ(RunSetup(plugin, [] { return Choose(2, 0); }), 0);
  EXPECT_EQ(+plugin.fParms.fSettingsSize, 10);
  EXPECT_EQ(fTransmit.Settings(plugin), k10Bit);
  EXPECT_EQ(fHost.LiveBlocks(), 1u) << "the old block was freed";
}

TEST_F(TransmitSetupTest, TheWindowHasEachLooksLayoutAndReopensWhereItWasClosed) {
  struct Case {
    Family family;
    float height;
    float menuY, okX, okY, cancelX, cancelY;
  };
  const Case cases[] = {{Family::kFireWire, 190, 58, 125, 135, 25, 135}, {Family::kPCI, 160, 28, 150, 110, 75, 110}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.family == Family::kPCI ? "PCI" : "FireWire");
    fDevice->fireWireFormats = c.family == Family::kFireWire;
    VideoConfigPtr config = premiere_test::MakeDevice({c.family});
    auto wnd = Orvanta::TransmitterSetupWnd::Create(UString(u"ZARN Transmit Settings"), fHost.GetMainWindow(), config);
    HWND native = wnd->GetWindow()->GetNativeWindow();
    EXPECT_EQ(GetWindow(native, GW_OWNER), fHost.GetMainWindow());
    char16_t title[64] = {};
    GetWindowTextW(native, reinterpret_cast<LPWSTR>(title), 64);
    EXPECT_EQ(std::u16string(title), u"ZARN Transmit Settings");
    auto& view = *wnd->GetView();
    EXPECT_EQ(view.GetFrame().width, 240);
    EXPECT_EQ(view.GetFrame().height, c.height);
    EXPECT_EQ(view.fFormatMenu->GetFrame().x, 30);
    EXPECT_EQ(view.fFormatMenu->GetFrame().y, c.menuY);
    EXPECT_EQ(view.fOK->GetFrame().x, c.okX);
    EXPECT_EQ(view.fOK->GetFrame().y, c.okY);
    EXPECT_EQ(view.fCancel->GetFrame().x, c.cancelX);
    EXPECT_EQ(view.fCancel->GetFrame().y, c.cancelY);
    EXPECT_EQ(premiere_test::Narrow({view.fFormatMenu->GetItemText(1), view.fFormatMenu->GetItemText(2)}),
              (std::vector<std::string>{"8-bit", "10-bit"}));
    wnd->SetFormat(0x76323130);
    EXPECT_EQ(wnd->GetFormat(), 0x76323130u);
    wnd->SetFormat(0x12345678);
    EXPECT_EQ(wnd->GetFormat(), 0x76323130u) << "a value without an item changes nothing";

    wnd->GetWindow()->SetPosition(Orvanta::Point{210, 170});
    POINT moved{0, 0};
    ClientToScreen(native, &moved);
    wnd.reset();
    {
      Orvanta::Preference position(UString(u"TransmitterSetup"));
      int32_t left = 0, top = 0;
      ASSERT_TRUE(position.GetSInt32(UString(u"Left"), left));
      ASSERT_TRUE(position.GetSInt32(UString(u"Top"), top));
      // Kept as the window's SetPosition reads it back.
      EXPECT_EQ(left, moved.x);
      EXPECT_EQ(top, 170);
    }
    wnd = Orvanta::TransmitterSetupWnd::Create(UString(u"ZARN Transmit Settings"), fHost.GetMainWindow(), config);
    POINT again{0, 0};
    ClientToScreen(wnd->GetWindow()->GetNativeWindow(), &again);
    EXPECT_EQ(again.x, moved.x);
    EXPECT_EQ(again.y, moved.y);
  }
}
