// The control-surface host against a real plug-in module registered in the
// machine's registry and created by CoCreateInstance: loading, the menu and
// its options, the queue and the tick, Query and Set, following, and the
// registry texts that do not fit their buffers.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "framework/app/MenuRegistry.h"
#include "framework/items/Preference.h"
#include "mixer/Source/Device/ChannelStripMap.h"
#include "mixer/app/PlugInHost.h"
#include "mixer/app/PlugInList.h"
#include "mixer/app/tests/AppTestSupport.h"
#include "mixer/app/tests/plugin/TestSurfaceState.h"
#include "mixer/model/params/ParamID.h"
#include "mixer/model/values/Value.h"
#include "platform/com/libloaderapi.h"
#include "platform/com/objbase.h"
#include "platform/ui/menus.h"
#include "platform/win32/errors.h"
#include "platform/win32/registry.h"
#include "mixer/model/models/CreateDeviceFX.h"

namespace {

using QuorlaPlugInApi::PlugInValueRequest;
using Orvanta::testing::AdvanceAndPump;

constexpr char16_t kModulePath[] = u"C:\\Program Files\\ZARN\\Quorla FX\\TestSurfaces.dll";
constexpr char16_t kListKey[] = u"HKEY_LOCAL_MACHINE\\SOFTWARE\\ZARN\\Quorla Control Surface";

std::u16string ClassText(unsigned n) {
  WCHAR text[39];
  StringFromGUID2(test_surface::ClassID(n), text, 39);
  return std::u16string(reinterpret_cast<const char16_t*>(text));
}

void SetString(const std::u16string& key, const std::u16string& name, const std::u16string& text) {
  ASSERT_EQ(platform::RegistryCreateKey(key), ERROR_SUCCESS);
  const auto data = platform::RegistryStringData(text);
  ASSERT_EQ(platform::RegistrySetValue(key, name, REG_SZ, data.data(), static_cast<DWORD>(data.size())), ERROR_SUCCESS);
}

class RecordingClient : public DeviceControllerClient {
 public:
  void RefreshFromDevice() override {}
  void ShowConsolePage(ParamID id) override { fShown.push_back(id); }
  std::vector<ParamID> fShown;
};

PlugInValueRequest Request(uint32_t kind, uint32_t parameter, uint32_t mix = 0, uint32_t channel = 0,
                           uint32_t value = 0) {
  PlugInValueRequest request{};
  request.kind = kind;
  request.parameter = parameter;
  request.mix = mix;
  request.channel = channel;
  request.value = value;
  return request;
}

class PlugInHostTest : public app_testing::ConsoleTest {
 protected:
  PlugInHostTest() : fDevice(CreateBenchDevice(12)) {
    platform::RegistryDeleteKey(kListKey, true);
    PlugInHost::ForgetGlobalOptions();
    EXPECT_TRUE(platform::com::InstallModule(ZARN_TEST_SURFACE_MODULE, kModulePath));
    fModule = LoadLibraryW(reinterpret_cast<LPCWSTR>(kModulePath));
    EXPECT_NE(fModule, nullptr);
    auto stateOf = reinterpret_cast<test_surface::StateFunction>(GetProcAddress(fModule, "TestSurfaceStateOf"));
    fState = stateOf ? stateOf() : nullptr;
    EXPECT_NE(fState, nullptr);
    *fState = test_surface::State{};
    fCore.LayOut(*fDevice);
    fDevice->SetCoreDevice(&fCore);
    fDevice->ForAllValues(Device::kAttachCoreDevice);
  }
  ~PlugInHostTest() override {
    fHost.reset();
    fDevice->SetCoreDevice(nullptr);
    fDevice->ForAllValues(Device::kAttachCoreDevice);
    if (fModule) FreeLibrary(fModule);
    platform::RegistryDeleteKey(kListKey, true);
  }
  // Lists class n under a sub-key and registers its module.
  void List(unsigned n, const std::u16string& subKey = {}) {
    const std::u16string name = subKey.empty() ? u"Surface" + std::u16string(1, char16_t(u'A' + n % 26)) +
                                                     std::u16string(1, char16_t(u'a' + n / 26))
                                               : subKey;
    SetString(std::u16string(kListKey) + u"\\" + name, u"clsid", ClassText(n));
    ASSERT_EQ(platform::com::RegisterInprocServer(test_surface::ClassID(n), kModulePath), ERROR_SUCCESS);
  }
  PlugInHost& MakeHost() {
    fHost = std::make_unique<PlugInHost>(nullptr, nullptr, fDevice.get(), &fClient);
    return *fHost;
  }
  static std::vector<std::u16string> Texts(Orvanta::OSMenuHandle& menu) {
    std::vector<std::u16string> texts;
    for (int i = 1; i <= menu.GetItemCount(); ++i) texts.push_back(menu.GetItemText(i).Units());
    return texts;
  }
  static bool Checked(Orvanta::OSMenuHandle& menu, int index) {
    return (GetMenuState(menu.GetNativeMenu(), static_cast<UINT>(index - 1), MF_BYPOSITION) & MF_CHECKED) != 0;
  }
  void Toggle(PlugInHost& host, size_t k) {
    ASSERT_TRUE(host.HandleCommand(Orvanta::CommandRecord{static_cast<uint16_t>(128 + k), 3}));
  }
  std::vector<std::string> Logged(const std::string& prefix) {
    std::vector<std::string> out;
    for (const auto& line : fState->log)
      if (line.find(prefix) != std::string::npos) out.push_back(line);
    return out;
  }

  BenchCoreDevice fCore;
  std::unique_ptr<Device> fDevice;
  RecordingClient fClient;
  std::unique_ptr<PlugInHost> fHost;
  HMODULE fModule = nullptr;
  test_surface::State* fState = nullptr;
};

TEST_F(PlugInHostTest, WithoutTheRegistryKeyTheMenuHoldsOnlyTheGlobalItems) {
  PlugInHost& host = MakeHost();
  EXPECT_TRUE(host.GetPlugIns().empty());
  EXPECT_EQ(Texts(host.GetControlSurfacesMenu()),
            (std::vector<std::u16string>{u"Application Follows Control Surface", u"Share Surfaces with Other Applications",
                                         u"", u"Configure OSC Devices..."}));
  EXPECT_EQ(host.GetControlSurfacesMenu().GetTitle(), UString(u"Control Surfaces"));
  EXPECT_EQ(fDevice->GetPlugInHost(), &host);
  // The OSC item belongs to the device list.
  EXPECT_FALSE(host.CanHandle(Orvanta::CommandRecord{10, 5}));
  fHost.reset();
  EXPECT_EQ(fDevice->GetPlugInHost(), nullptr);
}

TEST_F(PlugInHostTest, ListedPlugInsLoadOnceWithTheirNamesAndSubmenus) {
  List(test_surface::kSurfaceA);
  List(test_surface::kSurfaceA, u"SameAgain");  // one object listed under two sub-keys
  List(test_surface::kSurfaceB);
  List(test_surface::kVersionTwo);
  List(test_surface::kLongName);
  PlugInHost& host = MakeHost();
  ASSERT_EQ(host.GetPlugIns().size(), 3u);
  std::vector<std::string> names;
  for (const auto& record : host.GetPlugIns()) names.push_back(record.fName);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{std::string(63, 'L'), "Surface A", "Surface B"}));
  for (const auto& record : host.GetPlugIns()) EXPECT_FALSE(record.fEnabled);
  // The list holds every object it created (the version-2 one too) until
  // the host goes.
  EXPECT_EQ(fState->liveObjects, 4);
  Orvanta::OSMenuHandle& menu = host.GetControlSurfacesMenu();
  ASSERT_EQ(menu.GetItemCount(), 2 + 3 + 2);
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(menu.GetItemText(3 + k).ToUTF8(), std::string(host.GetPlugIns()[k].fName));
    const Orvanta::OSMenuHandle* submenu = Orvanta::FindRegisteredMenu(menu.GetItemSubMenuID(3 + k));
    ASSERT_TRUE(submenu);
    Orvanta::OSMenuHandle items = *submenu;
    // "Configure..." only for the plug-in that has a configuration program.
    const bool configurable = std::string(host.GetPlugIns()[k].fName) == "Surface B";
    EXPECT_EQ(Texts(items), configurable ? (std::vector<std::u16string>{u"Enabled", u"Configure..."})
                                         : (std::vector<std::u16string>{u"Enabled"}));
  }
  fHost.reset();
  EXPECT_EQ(fState->liveObjects, 0);
}

TEST_F(PlugInHostTest, TheQueueReachesEveryEnabledPlugInInLoadOrderAndIsAlwaysEmptied) {
  List(test_surface::kSurfaceA);
  List(test_surface::kSurfaceB);
  PlugInHost& host = MakeHost();
  ASSERT_EQ(host.GetPlugIns().size(), 2u);
  const std::string first = std::string(host.GetPlugIns()[0].fName);
  Toggle(host, 0);
  Toggle(host, 1);
  EXPECT_EQ(Logged("attach").size(), 2u);
  fState->log.clear();
  for (uint32_t i = 0; i < 3; ++i) host.QueueValueChange(MakeSurfaceAddress(1, 128, 0, int32_t(i)), 10.0f + i);
  host.DeliverQueue();
  host.Idle();
  const auto commands = Logged("command");
  ASSERT_EQ(commands.size(), 6u);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(commands[i].substr(0, first.size()), first);
  EXPECT_EQ(commands[0].substr(first.size()), ": command 1 128 0 0 10 []");
  EXPECT_EQ(host.QueuedCount(), 0u);

  // A channel name arrives as 7-bit bytes.
  fState->log.clear();
  host.QueueTextChange(MakeSurfaceAddress(1, 256, 0, 2), UString(u"Gr\u00fcn Kick"));
  host.DeliverQueue();
  EXPECT_EQ(Logged("command")[0].substr(first.size()), ": command 1 256 0 2 0 [Gr n Kick]");
  // A long one: 63 bytes and the zero.
  fState->log.clear();
  host.QueueTextChange(MakeSurfaceAddress(1, 256, 0, 2), UString(std::u16string(100, u'x')));
  ASSERT_EQ(host.GetQueue().size(), 1u);
  EXPECT_EQ(host.GetQueue()[0].text[63], '\0');
  EXPECT_EQ(std::string(host.GetQueue()[0].text), std::string(63, 'x'));
  host.DeliverQueue();
  EXPECT_EQ(Logged("command")[0].substr(first.size()), ": command 1 256 0 2 0 [" + std::string(63, 'x') + "]");

  // Refresh reaches every loaded plug-in, enabled or not.
  Toggle(host, 1);
  fState->log.clear();
  host.Refresh();
  EXPECT_EQ(Logged("command 8 1 0 0 0").size(), 2u);
}

TEST_F(PlugInHostTest, AThrowingPlugInStopsTheTicksDeliveryAndTheQueueStillEmpties) {
  List(test_surface::kThrower);
  List(test_surface::kSurfaceA);
  PlugInHost& host = MakeHost();
  ASSERT_EQ(host.GetPlugIns().size(), 2u);
  Toggle(host, 0);
  Toggle(host, 1);
  const bool throwerFirst = std::string(host.GetPlugIns()[0].fName) == "Surface 5";
  host.QueueValueChange(MakeSurfaceAddress(1, 128, 0, 0), 1.0f);
  host.QueueValueChange(MakeSurfaceAddress(1, 128, 0, 1), 1.0f);
  host.DeliverQueue();
  EXPECT_EQ(host.QueuedCount(), 0u);
  EXPECT_EQ(Logged("command").size(), throwerFirst ? 0u : 2u);
}

TEST_F(PlugInHostTest, WithoutPlugInsTheQueueIsEmptyAfterEveryTick) {
  PlugInHost& host = MakeHost();
  Value* fader = fDevice->GetBusInputStripValueForBus(0, 0, kChannelDisplayedFader, 0);
  ASSERT_TRUE(fader);
  for (int tick = 0; tick < 300; ++tick) {
    fader->SetFromControl(tick % 2 ? 0.3f : 0.6f, 0, nullptr);
    host.DeliverQueue();
    host.Idle();
    ASSERT_EQ(host.QueuedCount(), 0u);
  }
}

TEST_F(PlugInHostTest, QueryAnswersCountsCapabilitiesValuesAndTexts) {
  PlugInHost& host = MakeHost();
  const uint32_t strips = fCore.InputStripMap().StripCount();
  ASSERT_GT(strips, 0u);
  auto count = Request(1, 2048, 99, 99);
  EXPECT_TRUE(host.Query(&count));
  EXPECT_EQ(count.value, strips);
  auto mixes = Request(2, 64, 99);
  EXPECT_TRUE(host.Query(&mixes));
  EXPECT_EQ(mixes.value, fDevice->MixCount());
  auto outside = Request(1, 128, 0, strips, 1234);
  EXPECT_FALSE(host.Query(&outside));
  EXPECT_EQ(outside.value, 1234u);
  auto missing = Request(1, 512, 0, 0, 77);  // no short names on this model: no Value
  if (!fDevice->GetInputStripValue(0, 0, kInputShort8CharName, 0)) {
    EXPECT_FALSE(host.Query(&missing));
    EXPECT_EQ(missing.value, 77u);
  }

  // Display values beyond the word saturate instead of being undefined
  // (a closed fader in dB: AClosedFaderQueriedByThePlugIn...).
  EXPECT_EQ(PlugInHost::SaturatedWord(-INFINITY), std::numeric_limits<int32_t>::min());
  EXPECT_EQ(PlugInHost::SaturatedWord(INFINITY), std::numeric_limits<int32_t>::max());
  EXPECT_EQ(PlugInHost::SaturatedWord(NAN), 0);
  EXPECT_EQ(PlugInHost::SaturatedWord(-12.9f), -12);

  // The bus name with its output name; a long one cut to 63 bytes.
  Value* name = fDevice->GetBusValue(0, 0, kBusName);
  ASSERT_TRUE(name);
  name->SetString(UString(u"Main"), nullptr);
  fCore.fTexts[fDevice->GetBusValue(0, 0, kBusOutputName)->GetParamID()] = UString(u"Out 1-2");
  auto busName = Request(2, 8, 0);
  EXPECT_TRUE(host.Query(&busName));
  EXPECT_STREQ(busName.text, "Main - Out 1-2");
  name->SetString(UString(std::u16string(70, u'n')), nullptr);
  EXPECT_TRUE(host.Query(&busName));
  EXPECT_EQ(strlen(busName.text), 63u);
  EXPECT_EQ(std::string(busName.text, 10), std::string(10, 'n'));
  auto deviceName = Request(2, 16, 0);
  EXPECT_TRUE(host.Query(&deviceName));
  EXPECT_EQ(std::string(deviceName.text), fDevice->GetName().ToUTF8());
}

// A model whose two inputs have a trim and a boost and nothing else.
class TrimAndBoostDevice : public Device {
 public:
  TrimAndBoostDevice() : Device(Info()) {
    fInputCount = 2;
    fMixCount = 1;
    for (uint32_t c = 0; c < 2; ++c) {
      fTrim[c] = std::make_unique<Value>(this, BuildParamID(1, c, 0, kInputTrim), -1, -1, -1, -1);
      fBoost[c] = std::make_unique<Value>(this, BuildParamID(1, c, 0, kInputBoost), -1, -1, -1, -1);
    }
  }
  static DeviceInfo Info() {
    DeviceInfo info;
    info.fUniqueID = UString(u"trim-and-boost");
    return info;
  }
  Value* GetInputValue(uint32_t channel, uint32_t section, uint32_t parameter) override {
    if (channel >= 2 || section != 0) return nullptr;
    if (parameter == kInputTrim) return fTrim[channel].get();
    if (parameter == kInputBoost) return fBoost[channel].get();
    return nullptr;
  }
  Value* GetInputStripValue(uint32_t strip, uint32_t section, uint32_t parameter, uint32_t side) override {
    return side == 0 ? GetInputValue(strip, section, parameter) : nullptr;
  }
  Value* GetBusValue(uint32_t, uint32_t, uint32_t) override { return nullptr; }
  Value* GetBusInputValue(uint32_t, uint32_t, uint32_t) override { return nullptr; }
  Value* GetOutputValue(uint32_t, uint32_t, uint32_t) override { return nullptr; }
  Value* GetDeviceValue(uint32_t) override { return nullptr; }
  void ForAllValues(int) override {}
  std::unique_ptr<Value> fTrim[2];
  std::unique_ptr<Value> fBoost[2];
};

TEST_F(PlugInHostTest, TheCapabilityWordOfAStripWithTrimAndBoostOnlyIs0xF6) {
  TrimAndBoostDevice device;
  BenchCoreDevice core;
  core.LayOut(device);
  device.SetCoreDevice(&core);
  PlugInHost host(nullptr, nullptr, &device, nullptr);
  auto capability = Request(1, 1, 0, 1);
  EXPECT_TRUE(host.Query(&capability));
  EXPECT_EQ(capability.value, 0xF6u);
  auto pad = Request(1, 8, 0, 1, 9);
  EXPECT_FALSE(host.Query(&pad));
  EXPECT_EQ(pad.value, 9u) << "a missing Value leaves the word";
  device.SetCoreDevice(nullptr);
}

TEST_F(PlugInHostTest, QueryWithoutACoreDeviceCountsNoStrips) {
  fDevice->SetCoreDevice(nullptr);
  fDevice->ForAllValues(Device::kAttachCoreDevice);
  PlugInHost& host = MakeHost();
  auto count = Request(1, 2048);
  EXPECT_TRUE(host.Query(&count));
  EXPECT_EQ(count.value, 0u);
  auto fader = Request(1, 128, 0, 0, 5);
  EXPECT_FALSE(host.Set(&fader));
}

TEST_F(PlugInHostTest, SetChangesValuesAsUserEditsAndEachTickEndsWithOneCommit) {
  PlugInHost& host = MakeHost();
  Value* fader = fDevice->GetBusInputStripValueForBus(0, 0, kChannelDisplayedFader, 0);
  ASSERT_TRUE(fader);
  fCore.ClearLog();
  auto set = Request(1, 128, 0, 0, 40);
  EXPECT_TRUE(host.Set(&set));
  EXPECT_NEAR(fader->DisplayValue(), 40.0f, 1e-3);
  auto read = Request(1, 128, 0, 0);
  EXPECT_TRUE(host.Query(&read));
  EXPECT_EQ(read.value, 40u);
  EXPECT_FALSE(fCore.SetsOf(fader->GetParamID()).empty()) << "the simulated unit receives it";
  auto mute = Request(1, 64, 0, 0, 1);
  EXPECT_TRUE(host.Set(&mute));
  EXPECT_EQ(fCore.fCommits, 0);
  host.Idle();
  EXPECT_EQ(fCore.fCommits, 1);
  host.Idle();
  EXPECT_EQ(fCore.fCommits, 1) << "no changes, no commit";

  // Talkback with modifier bit 4 toggles whatever the value word says.
  Value* talkback = fDevice->GetDeviceValue(kTalkbackEnable);
  ASSERT_TRUE(talkback);
  auto modifiers = Request(2, 1024, 0, 0, 4);
  EXPECT_TRUE(host.Set(&modifiers));
  EXPECT_EQ(host.GetModifiers(), 4u);
  const float start = talkback->DisplayValue();
  for (int call = 0; call < 3; ++call) {
    auto toggle = Request(2, 128, 0, 0, 1);
    EXPECT_TRUE(host.Set(&toggle));
    EXPECT_FLOAT_EQ(talkback->DisplayValue(), (call % 2 == 0) == (start == 1.0f) ? 0.0f : 1.0f);
  }
  auto unlisted = Request(2, 32, 0);
  EXPECT_FALSE(host.Set(&unlisted));
  auto beyond = Request(2, 4, fDevice->MixCount());
  EXPECT_FALSE(host.Set(&beyond));
}

TEST_F(PlugInHostTest, TwoFaderSetsWithinATenthOfASecondShowTheParameterOnce) {
  PlugInHost& host = MakeHost();
  ASSERT_TRUE(host.HandleCommand(Orvanta::CommandRecord{10, 1}));  // follow on
  auto set = Request(1, 128, 1, 0, 0);
  EXPECT_TRUE(host.Set(&set));
  AdvanceAndPump(50);
  EXPECT_TRUE(host.Set(&set));
  EXPECT_EQ(fClient.fShown.size(), 1u);
  EXPECT_FLOAT_EQ(fDevice->GetDeviceValue(kActiveBus)->DisplayValue(), static_cast<float>(fDevice->BusToMix(1)));
  AdvanceAndPump(60);
  EXPECT_TRUE(host.Set(&set));
  EXPECT_EQ(fClient.fShown.size(), 2u);

  // Kind 8 parameter 4 follows the mix only with the follow flag on.
  auto show = Request(8, 4, 2);
  EXPECT_FALSE(host.Set(&show));
  EXPECT_FLOAT_EQ(fDevice->GetDeviceValue(kActiveBus)->DisplayValue(), static_cast<float>(fDevice->BusToMix(2)));
  ASSERT_TRUE(host.HandleCommand(Orvanta::CommandRecord{10, 1}));  // follow off
  auto back = Request(8, 4, 0);
  host.Set(&back);
  EXPECT_FLOAT_EQ(fDevice->GetDeviceValue(kActiveBus)->DisplayValue(), static_cast<float>(fDevice->BusToMix(2)));
}

TEST_F(PlugInHostTest, ThePlugInCallsQueryAndSetFromItsIdle) {
  List(test_surface::kSurfaceA);
  PlugInHost& host = MakeHost();
  Toggle(host, 0);
  fState->idleQueries = {Request(1, 2048)};
  fState->idleSets = {Request(2, 4, 0, 0, 10)};
  host.DeliverQueue();
  host.Idle();
  ASSERT_EQ(fState->results.size(), 2u);
  EXPECT_EQ(fState->results[0], 1);
  EXPECT_EQ(fState->answers[0].value, fCore.InputStripMap().StripCount());
  EXPECT_EQ(fState->results[1], 1);
  EXPECT_NEAR(fDevice->GetBusValue(0, 0, kBusFader)->DisplayValue(), 10.0f, 1e-3);
  EXPECT_EQ(fCore.fCommits, 1);
}

// A fader that shows its gain in dB: closed it reads -inf, below zero NaN.
class DbFader : public Value {
 public:
  using Value::Value;
  float ValueToDisplay(float v) override { return 20.0f * std::log10(v); }
  float DisplayToValue(float display) override { return std::pow(10.0f, display / 20.0f); }
};

// A model of one mix whose three inputs have nothing but such a fader.
class DbFaderDevice : public Device {
 public:
  DbFaderDevice() : Device(Info()) {
    fInputCount = 3;
    fMixCount = 1;
    for (uint32_t c = 0; c < 3; ++c)
      fFader[c] = std::make_unique<DbFader>(this, BuildParamID(2, 0, c, kChannelDisplayedFader), -1, -1, -1, -1);
  }
  static DeviceInfo Info() {
    DeviceInfo info;
    info.fUniqueID = UString(u"db-faders");
    return info;
  }
  Value* GetInputValue(uint32_t, uint32_t, uint32_t) override { return nullptr; }
  Value* GetInputStripValue(uint32_t, uint32_t, uint32_t, uint32_t) override { return nullptr; }
  Value* GetBusValue(uint32_t, uint32_t, uint32_t) override { return nullptr; }
  Value* GetBusInputValue(uint32_t bus, uint32_t channel, uint32_t parameter) override {
    return bus == 0 && channel < 3 && parameter == kChannelDisplayedFader ? fFader[channel].get() : nullptr;
  }
  Value* GetOutputValue(uint32_t, uint32_t, uint32_t) override { return nullptr; }
  Value* GetDeviceValue(uint32_t) override { return nullptr; }
  void ForAllValues(int) override {}
  std::unique_ptr<DbFader> fFader[3];
};

TEST_F(PlugInHostTest, AClosedFaderQueriedByThePlugInAnswersTheMostNegativeWord) {
  List(test_surface::kSurfaceA);
  DbFaderDevice device;
  BenchCoreDevice core;
  core.SetInputChannelCount(3);
  device.SetCoreDevice(&core);
  {
    PlugInHost host(nullptr, nullptr, &device, nullptr);
    ASSERT_EQ(host.GetPlugIns().size(), 1u);
    Toggle(host, 0);
    device.fFader[0]->SetFromHardware(0.0f, 0);   // closed: -inf dB
    device.fFader[1]->SetFromHardware(-1.0f, 0);  // NaN
    device.fFader[2]->SetFromHardware(0.5f, 0);   // -6.02 dB
    ASSERT_TRUE(std::isinf(device.fFader[0]->DisplayValue()) && device.fFader[0]->DisplayValue() < 0);
    ASSERT_TRUE(std::isnan(device.fFader[1]->DisplayValue()));
    ASSERT_EQ(device.GetBusInputStripValueForBus(0, 0, kChannelDisplayedFader, 0), device.fFader[0].get());
    fState->idleQueries = {Request(1, 128, 0, 0, 1234), Request(1, 128, 0, 1, 1234), Request(1, 128, 0, 2, 1234)};
    host.DeliverQueue();
    host.Idle();
    ASSERT_EQ(fState->results.size(), 3u);
    for (int result : fState->results) EXPECT_EQ(result, 1);
    EXPECT_EQ(static_cast<int32_t>(fState->answers[0].value), std::numeric_limits<int32_t>::min());
    EXPECT_EQ(static_cast<int32_t>(fState->answers[1].value), 0);
    EXPECT_EQ(static_cast<int32_t>(fState->answers[2].value), -6) << "toward zero";
  }
  device.SetCoreDevice(nullptr);
}

TEST_F(PlugInHostTest, TheSurfaceModifierWordGangsAStripSet) {
  PlugInHost& host = MakeHost();
  Value* first = fDevice->GetBusInputStripValueForBus(0, 0, kInputMute, 0);
  Value* second = fDevice->GetBusInputStripValueForBus(0, 1, kInputMute, 0);
  ASSERT_TRUE(first && second);
  ASSERT_EQ(first->DisplayValue(), 0.0f);
  ASSERT_EQ(second->DisplayValue(), 0.0f);
  // Without modifiers only the strip asked for changes.
  auto mute = Request(1, 64, 0, 0, 1);
  EXPECT_TRUE(host.Set(&mute));
  EXPECT_EQ(first->DisplayValue(), 1.0f);
  EXPECT_EQ(second->DisplayValue(), 0.0f);
  // The surface holds the gang-all modifier: every strip of the mix follows.
  auto modifiers = Request(2, 1024, 0, 0, Value::kGangAll);
  EXPECT_TRUE(host.Set(&modifiers));
  auto unmute = Request(1, 64, 0, 0, 0);
  first->SetFromControl(1.0f, 0, nullptr);
  second->SetFromControl(1.0f, 0, nullptr);
  EXPECT_TRUE(host.Set(&unmute));
  EXPECT_EQ(first->DisplayValue(), 0.0f);
  EXPECT_EQ(second->DisplayValue(), 0.0f) << "ganged by the surface's modifier word";
}

TEST_F(PlugInHostTest, SharingDetachesInTheBackgroundAndEnabledStatesArePerUnit) {
  List(test_surface::kSurfaceA);
  {
    PlugInHost& host = MakeHost();
    Toggle(host, 0);
    fState->log.clear();
    host.SetActive(false);
    host.SetActive(true);
    EXPECT_TRUE(fState->log.empty()) << "share off: nothing happens";
    ASSERT_TRUE(host.HandleCommand(Orvanta::CommandRecord{10, 2}));  // share on
    EXPECT_TRUE(Checked(host.GetControlSurfacesMenu(), 2));
    host.SetActive(false);
    EXPECT_EQ(Logged("detach").size(), 1u);
    host.SetActive(true);
    EXPECT_EQ(Logged("attach").size(), 1u);
  }
  fHost.reset();
  // A second unit of the same model: its own preference group.
  DeviceInfo other = fDevice->GetDeviceInfo();
  other.fUniqueID = UString(u"ZARN Tavrikmk3_other");
  std::unique_ptr<Device> second = CreateDeviceFX(other);
  {
    PlugInHost otherHost(nullptr, nullptr, second.get(), nullptr);
    ASSERT_EQ(otherHost.GetPlugIns().size(), 1u);
    EXPECT_FALSE(otherHost.GetPlugIns()[0].fEnabled);
  }
  PlugInHost& again = MakeHost();
  ASSERT_EQ(again.GetPlugIns().size(), 1u);
  EXPECT_TRUE(again.GetPlugIns()[0].fEnabled) << "remembered for the first unit";
}

TEST_F(PlugInHostTest, FollowIsCheckedAtOnceAndRememberedOnceTheHostIsGone) {
  {
    PlugInHost& host = MakeHost();
    EXPECT_FALSE(Checked(host.GetControlSurfacesMenu(), 1));
    ASSERT_TRUE(host.HandleCommand(Orvanta::CommandRecord{10, 1}));
    EXPECT_TRUE(Checked(host.GetControlSurfacesMenu(), 1));
    Orvanta::Preference::ForgetTree();
    int32_t stored = 0;
    Orvanta::Preference prefs(UString(u"GlobalPlugInPrefs"));
    EXPECT_FALSE(prefs.GetSInt32(UString(u"UIShouldFollowSurfaces"), stored)) << "not before the host is gone";
  }
  fHost.reset();
  PlugInHost::ForgetGlobalOptions();
  Orvanta::Preference::ForgetTree();
  EXPECT_TRUE(PlugInHost::FollowsSurfaces());
}

TEST_F(PlugInHostTest, AThirtyThirdPlugInHasASubmenuWhoseCommandsAreNotHandled) {
  for (unsigned n = 6; n <= 38; ++n) List(n);
  PlugInHost& host = MakeHost();
  ASSERT_EQ(host.GetPlugIns().size(), 33u);
  EXPECT_NE(host.GetControlSurfacesMenu().GetItemSubMenuID(2 + 33), 0);
  EXPECT_FALSE(host.CanHandle(Orvanta::CommandRecord{160, 3}));
  EXPECT_FALSE(host.HandleCommand(Orvanta::CommandRecord{160, 3}));
  EXPECT_TRUE(host.HandleCommand(Orvanta::CommandRecord{159, 3}));
  EXPECT_TRUE(host.GetPlugIns()[31].fEnabled);
}

TEST_F(PlugInHostTest, RegistryTextsThatFillTheirBuffersAreNotRead) {
  // A "clsid" of 128 units (256 bytes) with no room for its end: skipped.
  SetString(std::u16string(kListKey) + u"\\Long", u"clsid", ClassText(1) + std::u16string(128 - 38, u'x'));
  // A class whose module path fills 512 bytes.
  ASSERT_EQ(platform::com::RegisterInprocServer(test_surface::ClassID(2), kModulePath), ERROR_SUCCESS);
  SetString(u"HKEY_CLASSES_ROOT\\CLSID\\" + ClassText(2) + u"\\InprocServer32", u"",
            std::u16string(kModulePath) + std::u16string(256 - std::u16string(kModulePath).size(), u'y'));
  SetString(std::u16string(kListKey) + u"\\PathTooLong", u"clsid", ClassText(2));
  EXPECT_FALSE(PlugInList::ServerExists(ClassText(2).c_str()));
  PlugInHost& host = MakeHost();
  EXPECT_TRUE(host.GetPlugIns().empty());
  // A well-formed entry still loads.
  ASSERT_EQ(platform::com::RegisterInprocServer(test_surface::ClassID(2), kModulePath), ERROR_SUCCESS);
  EXPECT_TRUE(PlugInList::ServerExists(ClassText(2).c_str()));
}

TEST_F(PlugInHostTest, AModulePathThatFillsItsBufferCountsOnlyWithItsEnd) {
  // A module whose path is 255 units long: with its zero it fills the
  // 512-byte buffer exactly.
  const std::u16string folder = u"C:\\Program Files\\ZARN\\Quorla FX\\";
  const std::u16string path = folder + std::u16string(255 - folder.size() - 4, u'p') + u".dll";
  ASSERT_EQ(path.size(), 255u);
  ASSERT_TRUE(platform::com::InstallModule(ZARN_TEST_SURFACE_MODULE, path));
  ASSERT_EQ(platform::com::RegisterInprocServer(test_surface::ClassID(6), path), ERROR_SUCCESS);
  const std::u16string server = u"HKEY_CLASSES_ROOT\\CLSID\\" + ClassText(6) + u"\\InprocServer32";
  auto setRaw = [&](const std::u16string& units) {
    ASSERT_EQ(platform::RegistrySetValue(server, u"", REG_SZ, reinterpret_cast<const BYTE*>(units.data()),
                                         static_cast<DWORD>(units.size() * sizeof(char16_t))),
              ERROR_SUCCESS);
  };
  // The path and its zero: whole, and the module exists.
  setRaw(path + std::u16string(1, u'\0'));
  EXPECT_TRUE(PlugInList::ServerExists(ClassText(6).c_str()));
  // 256 units without a zero, whose first 255 name the module: the host
  // cannot know where the path ends and must not cut it to the module's.
  setRaw(path + u"q");
  EXPECT_FALSE(PlugInList::ServerExists(ClassText(6).c_str()));
  // A short path without its zero is ended in the buffer.
  ASSERT_TRUE(platform::com::InstallModule(ZARN_TEST_SURFACE_MODULE, kModulePath));
  setRaw(kModulePath);
  EXPECT_TRUE(PlugInList::ServerExists(ClassText(6).c_str()));
}

}  // namespace
