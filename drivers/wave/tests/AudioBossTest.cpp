// The interface wave driver loaded on its device over the real interface
// driver: the subdevices it registers from the endpoint plan, render before
// capture, and the registry entries it writes for each (device classes,
// the audio host's buffer size, the MMDevices store), read back from the
// hive; the driver without an interface driver; detach and reattach.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "drivers/interface/host/DriverHoster.h"
#include "drivers/interface/host/SelectorSwitch.h"
#include "drivers/interface/testing/InterfaceDriverMachine.h"
#include "drivers/interface/testing/TestAudioUnit.h"
#include "drivers/wave/common/EndpointPlan.h"
#include "drivers/wave/common/KeepAlive.h"
#include "drivers/wave/common/ParentCalls.h"
#include "drivers/wave/common/WaveSession.h"
#include "drivers/wave/interface/AudioBoss.h"
#include "drivers/wave/tests/WaveTestSupport.h"
#include "platform/ks/adapter.h"
#include "platform/win32/errors.h"
#include "platform/win32/registry.h"
#include "platform/win32/testing/TestSupport.h"
#include "platform/wdm/Machine.h"

namespace {

using wave_test::kDeviceClasses;
using wave_test::kRenderClass;
using wave_test::kCaptureClass;
using wave_test::kAudioClass;
using wave_test::kRealtimeClass;
using wave_test::RegistryText;
using interface_testing::TestAudioUnit;
using platform::RegistryValue;
constexpr uint64_t kUnique = 0x5A524E0012345678ull;
constexpr const char16_t* kService = u"ZFWAWave64";
const std::u16string kStore = u"\\Registry\\Machine\\Software\\Microsoft\\Windows\\CurrentVersion\\MMDevices\\Audio\\";

// The driver's device instance as the machine enumerated it.
std::u16string Instance() {
  return RegistryText(platform::wdm::Machine::ServiceKeyPath(u"ZFWAWave64") + u"\\Enum", u"0");
}

std::u16string InterfaceKey(const std::u16string& category) {
  std::u16string hashed = Instance();
  for (char16_t& c : hashed)
    if (c == u'\\') c = u'#';
  return kDeviceClasses + category + u"\\##?#" + hashed + u"#" + category;
}

class AudioBossTest : public ::testing::Test {
 protected:
  void SetUp() override { platform::wdm::SetWindowsVersion(platform::wdm::WindowsVersion{}); wave::ForgetWaveOsClass(); }
  void Boot(uint32_t waveFlags, bool withInterface = true) {
    TestAudioUnit::Options options;
    options.inputGroups = options.outputGroups = fGroups;
    options.inputs = options.outputs = 0;
    for (const auto& g : fGroups) options.inputs += g.size;
    options.outputs = options.inputs;
    options.loopback = true;
    options.periodRate = 48000;
    TestAudioUnit::sNextOptions = options;
    DriverHoster::SetAudioDeviceCreator(&TestAudioUnit::Create);
    fMachine = std::make_unique<interface_testing::InterfaceDriverMachine>(fHost ? fHost : &fSwitch);
    ASSERT_TRUE(fMachine->Loaded());
    wave_test::SetWaveFlags(waveFlags);
    if (withInterface) {
      ASSERT_TRUE(wave_test::AddConnectedInterface(kUnique));
      if (fRate) {
        ASSERT_TRUE(wave_test::HoldInterfaceRate(fRate));
      }
    } else {
      fMachine->Machine().UnloadDriver(u"ZarnFWA");
    }
    fMachine->Machine().RegisterDriver(kService, &wave::ZFWAWaveDriverEntry);
    fStart = fMachine->Machine().AddRootDevice(kService, {u"ZarnFWAudio64\\zfwawave64"}, &fPdo);
  }
  void TearDown() override {
    if (fPdo && fMachine) fMachine->Machine().RemoveDevice(fPdo);
    wave_test::ForgetKernelClients();
    DriverHoster::DestroyInstance();
    fMachine.reset();
    DriverHoster::SetAudioDeviceCreator(nullptr);
    TestAudioUnit::sNextOptions = TestAudioUnit::Options{};
    platform::wdm::SetWindowsVersion(platform::wdm::WindowsVersion{});
    wave::ForgetWaveOsClass();
  }
  static std::vector<std::u16string> Names() {
    std::vector<std::u16string> names;
    for (const auto& s : platform::ks::Subdevices()) names.push_back(s.name);
    return names;
  }

  // Waits (in real time, bounded) until `count` test units are connected.
  static bool UnitsConnected(size_t count) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (;;) {
      const auto live = TestAudioUnit::Live();
      size_t connected = 0;
      for (auto* unit : live) connected += unit->IsConnected();
      if (connected >= count) return true;
      if (std::chrono::steady_clock::now() > until) return false;
      platform::wdm::SettleKernel();
      std::this_thread::yield();
    }
  }
  // Removes the wave device and unloads the driver; true when it left
  // nothing behind.
  bool RemoveAndUnload(std::string* report) {
    if (fPdo && fMachine->Machine().RemoveDevice(fPdo) != STATUS_SUCCESS) return false;
    fPdo = nullptr;
    platform::wdm::UnloadReport unload;
    if (fMachine->Machine().UnloadDriver(kService, &unload) != STATUS_SUCCESS) return false;
    *report = unload.Describe();
    return unload.Clean();
  }

  platform::testing::ScopedManualClock fClock;
  SelectorSwitch fSwitch;
  // The interface driver's operations (null: fSwitch).
  ApiMethodHost* fHost = nullptr;
  std::vector<TestAudioUnit::ChannelGroup> fGroups = {{8, u"Analog"}, {2, u"S/PDIF"}, {2, u"UNUSED"}};
  // The interface's rate before the wave driver starts (0: as it comes).
  uint32_t fRate = 0;
  std::unique_ptr<interface_testing::InterfaceDriverMachine> fMachine;
  PDEVICE_OBJECT fPdo = nullptr;
  NTSTATUS fStart = STATUS_UNSUCCESSFUL;
};

std::u16string HostKey(const std::u16string& friendlyName) {
  return u"\\Registry\\Machine\\Software\\Cakewalk Music Software\\Hardware\\" + friendlyName;
}

TEST_F(AudioBossTest, PairsBecomeCyclicSubdevicesWithTheirInterfaceEntries) {
  Boot(2);
  ASSERT_EQ(fStart, STATUS_SUCCESS);
  const std::vector<std::u16string> names = Names();
  // Five pairs a direction, render first; the "UNUSED" group has none.
  ASSERT_EQ(names.size(), 10u);
  EXPECT_EQ(names[0], u"FWAudioA5A524E0012345678ZARN Analog 1 1-2Output1");
  EXPECT_EQ(names[3], u"FWAudioA5A524E0012345678ZARN Analog 7 7-8Output4");
  EXPECT_EQ(names[4], u"FWAudioA5A524E0012345678ZARN S?PDIF 1 1-2Output5");
  EXPECT_EQ(names[5], u"FWAudioA5A524E0012345678ZARN Analog 1 1-2Input1");

  const std::u16string render = InterfaceKey(kRenderClass);
  // The test adds the wave child on the root bus (whose instance numbers
  // go on counting in one program).
  EXPECT_EQ(Instance().rfind(u"ROOT\\ZarnFWAudio64\\zfwawave64\\", 0), 0u);
  EXPECT_EQ(RegistryText(render, u"DeviceInstance"), Instance());
  const std::u16string params = render + u"\\#" + names[4] + u"\\Device Parameters";
  EXPECT_EQ(RegistryText(params, u"CLSID"), u"{17CCA71B-ECD7-11D0-B908-00A0C9223196}");
  EXPECT_EQ(RegistryText(params, u"FriendlyName"), u"ZARN S/PDIF 1 1-2");
  const std::u16string capture = InterfaceKey(kCaptureClass) + u"\\#" + names[5] + u"\\Device Parameters";
  EXPECT_EQ(RegistryText(capture, u"FriendlyName"), u"ZARN Analog 1 1-2");
  // A cyclic subdevice has no real-time entry; the audio entry's own key
  // (and its "Control") is removed again once written.
  EXPECT_NE(platform::RegistryOpenKey(InterfaceKey(kRealtimeClass) + u"\\#" + names[0]), ERROR_SUCCESS);
  EXPECT_EQ(RegistryText(InterfaceKey(kAudioClass), u"DeviceInstance"), Instance());
  EXPECT_NE(platform::RegistryOpenKey(InterfaceKey(kAudioClass) + u"\\#" + names[0] + u"\\Control"), ERROR_SUCCESS);

  // The audio host's buffer size: the period in frames (blocks of 16).
  StatusBlock status{};
  const uint32_t blocks = DriverHoster::Instance(&status)->GetBufferSize(&status);
  RegistryValue size;
  ASSERT_EQ(platform::RegistryQueryValue(
                u"\\Registry\\Machine\\Software\\Cakewalk Music Software\\Hardware\\ZARN S/PDIF 1 1-2", u"BufferSize",
                &size),
            ERROR_SUCCESS);
  ASSERT_EQ(size.data.size(), 4u);
  uint32_t frames = 0;
  std::memcpy(&frames, size.data.data(), 4);
  EXPECT_EQ(frames, blocks * 16);
  // The interface's default period: 512 frames in 32 blocks.
  EXPECT_EQ(blocks, 32u);
  EXPECT_EQ(frames, 512u);
  ASSERT_NE(wave::CurrentAudioBoss(), nullptr);
  EXPECT_EQ(wave::CurrentAudioBoss()->Endpoints(), 10u);
}

TEST_F(AudioBossTest, WaveRTByFlagAndOsClass) {
  struct Case {
    uint32_t flags;
    ULONG major, minor;
    USHORT servicePack;
    bool rt;
    size_t count;
    const char16_t* first;
  };
  const Case cases[] = {
      {6, 10, 0, 0, true, 10, u"FWAudioRTA5A524E0012345678ZARN Analog 1 1-2Output1"},
      {4, 6, 1, 0, true, 4, u"FWAudioRTA5A524E0012345678ZARN Analog 1Output1"},
      // Class 3: cyclic whatever bit 2 says, no friendly name in the name.
      {6, 5, 1, 3, false, 10, u"FWAudioA5A524E0012345678Output1"},
      {10, 10, 0, 0, false, 20, u"FWAudioA5A524E0012345678ZARN Analog 1 1Output1"},
  };
  for (const Case& c : cases) {
    platform::wdm::WindowsVersion version;
    version.major = c.major;
    version.minor = c.minor;
    version.servicePackMajor = c.servicePack;
    platform::wdm::SetWindowsVersion(version);
    wave::ForgetWaveOsClass();
    Boot(c.flags);
    ASSERT_EQ(fStart, STATUS_SUCCESS) << c.flags;
    const std::vector<std::u16string> names = Names();
    ASSERT_EQ(names.size(), c.count) << c.flags;
    EXPECT_EQ(names[0], c.first);
    const bool realtime = platform::RegistryOpenKey(InterfaceKey(kRealtimeClass) + u"\\#" + names[0]) == ERROR_SUCCESS;
    EXPECT_EQ(realtime, c.rt) << c.flags;
    TearDown();
    fPdo = nullptr;
    platform::RegistryDeleteKey(u"\\Registry\\Machine\\System\\CurrentControlSet\\Control\\DeviceClasses", true);
  }
}

TEST_F(AudioBossTest, StoredFormatsFollowTheInterfaceRate) {
  // Endpoints of the store before the driver starts: ours at 44100, another
  // driver's, and ours again past the 51 examined.
  auto endpoint = [](int n, const std::u16string& device) {
    const std::u16string key = kStore + u"Render\\{ep" + (n < 10 ? u"0" : u"") + std::u16string(1, u'0' + n / 10) +
                               std::u16string(1, u'0' + n % 10) + u"}\\Properties";
    platform::RegistryCreateKey(key);
    const std::vector<BYTE> text = platform::RegistryStringData(device);
    platform::RegistrySetValue(key, u"{233164c8-1b2c-4c7d-bc68-b671687a2567},1", REG_SZ, text.data(), text.size());
    std::vector<BYTE> format(8 + 18, 0);
    const uint32_t rate = 44100, average = 44100 * 8;
    const uint16_t align = 8;
    std::memcpy(format.data() + 12, &rate, 4);
    std::memcpy(format.data() + 16, &average, 4);
    std::memcpy(format.data() + 20, &align, 2);
    platform::RegistrySetValue(key, u"{e4870e26-3cc5-4cd2-ba46-ca0a9a70ed04},0", REG_BINARY, format.data(),
                               format.size());
    return key;
  };
  const std::u16string ours = endpoint(0, u"{2}.\\\\?\\ZarnFWAudio64#zfwawave64#0000#x");
  const std::u16string other = endpoint(1, u"{2}.\\\\?\\HDAUDIO#func_01#0000#x");
  for (int n = 2; n < 51; ++n) endpoint(n, u"{2}.\\\\?\\HDAUDIO#func_01#0000#x");
  const std::u16string late = endpoint(51, u"{2}.\\\\?\\ZarnFWAudio64#zfwawave64#0000#x");
  fRate = 48000;
  Boot(2);
  ASSERT_EQ(fStart, STATUS_SUCCESS);
  auto rateOf = [](const std::u16string& key, uint32_t* average) {
    RegistryValue v;
    uint32_t rate = 0;
    if (platform::RegistryQueryValue(key, u"{e4870e26-3cc5-4cd2-ba46-ca0a9a70ed04},0", &v) == ERROR_SUCCESS &&
        v.data.size() == 26) {
      std::memcpy(&rate, v.data.data() + 12, 4);
      std::memcpy(average, v.data.data() + 16, 4);
    }
    return rate;
  };
  StatusBlock status{};
  const uint32_t running = DriverHoster::Instance(&status)->GetSampleRate(&status);
  ASSERT_EQ(running, 48000u);
  uint32_t average = 0;
  EXPECT_EQ(rateOf(ours, &average), running);
  EXPECT_EQ(average, running * 8);
  EXPECT_EQ(rateOf(other, &average), 44100u);
  EXPECT_EQ(rateOf(late, &average), 44100u);
  platform::RegistryDeleteKey(kStore, true);
}

TEST_F(AudioBossTest, RemovedTheDriverLetsGoOfItsSubdevicesSessionAndClient) {
  Boot(6);
  ASSERT_EQ(fStart, STATUS_SUCCESS);
  ASSERT_EQ(Names().size(), 10u);
  ASSERT_EQ(fMachine->Machine().RemoveDevice(fPdo), STATUS_SUCCESS);
  fPdo = nullptr;
  EXPECT_TRUE(Names().empty());
  EXPECT_EQ(wave::CurrentAudioBoss(), nullptr);
  EXPECT_EQ(wave::WaveSession::Current(wave::WaveParent::Interface), nullptr);
  EXPECT_EQ(ZFWAKernelCurrentClient(), nullptr);
  EXPECT_EQ(wave::KeepAlive::Current(wave::KeepAliveKind::WaveCyclic), nullptr);
  EXPECT_EQ(wave::KeepAlive::Current(wave::KeepAliveKind::WaveRT), nullptr);
  // The driver unloads and leaves nothing behind (what the interface
  // driver allocated while serving it is the interface driver's).
  std::string report;
  EXPECT_TRUE(RemoveAndUnload(&report)) << report;
}

TEST_F(AudioBossTest, WithoutTheInterfaceDriverNoEndpoints) {
  Boot(2, false);
  EXPECT_EQ(fStart, STATUS_SUCCESS);
  EXPECT_TRUE(Names().empty());
}

TEST_F(AudioBossTest, DetachStopsTheSessionAndReattachWithSameCountsStartsIt) {
  Boot(2);
  ASSERT_EQ(fStart, STATUS_SUCCESS);
  wave::AudioBoss* boss = wave::CurrentAudioBoss();
  ASSERT_NE(boss, nullptr);
  wave::WaveSession* session = wave::WaveSession::Current(wave::WaveParent::Interface);
  ASSERT_NE(session, nullptr);
  static_cast<ChildContext*>(boss)->Detach();
  EXPECT_FALSE(session->Started());
  EXPECT_FALSE(ZFWAKernelEnabled());
  EXPECT_TRUE(static_cast<ChildContext*>(boss)->Reattach());
  EXPECT_TRUE(session->Started());
  EXPECT_TRUE(ZFWAKernelEnabled());
}

TEST_F(AudioBossTest, DetachReachesNothingAndReattachWithChangedCountsStartsNothing) {
  Boot(2);
  ASSERT_EQ(fStart, STATUS_SUCCESS);
  auto* context = static_cast<ChildContext*>(wave::CurrentAudioBoss());
  wave::WaveSession* session = wave::WaveSession::Current(wave::WaveParent::Interface);
  ASSERT_NE(session, nullptr);
  context->Detach();
  // Every operation answers 0 and leaves its StatusBlock as it was.
  StatusBlock status{};
  status.code = 77;
  EXPECT_EQ(wave::CallParent(&ZFWAKernelDispatch, &status, wave::kOpGetInputChannelCount), 0u);
  EXPECT_EQ(status.code, 77u);
  EXPECT_EQ(ZFWAKernelCurrentClient(), nullptr);
  ASSERT_TRUE(context->Reattach());
  status.code = 0;
  EXPECT_EQ(wave::CallParent(&ZFWAKernelDispatch, &status, wave::kOpGetInputChannelCount), 12u);

  // A second interface: the counts change, so reattaching answers false
  // and the session stays stopped.
  TestAudioUnit::Options second;
  second.inputs = second.outputs = 4;
  second.inputGroups = second.outputGroups = {{4, u"Line"}};
  TestAudioUnit::sNextOptions = second;
  StatusBlock hostStatus{};
  static char model;
  DriverHoster::Instance(&hostStatus)->AddDevice(reinterpret_cast<Driver*>(&model), kUnique + 1, 12);
  platform::wdm::AdvanceAndSettle(DriverHoster::kSettleMs * platform::kTicksPerMillisecond);
  ASSERT_TRUE(UnitsConnected(2));
  context->Detach();
  EXPECT_FALSE(session->Started());
  EXPECT_FALSE(context->Reattach());
  EXPECT_FALSE(session->Started());
  status.code = 0;
  EXPECT_EQ(wave::CallParent(&ZFWAKernelDispatch, &status, wave::kOpGetInputChannelCount), 16u);
}

TEST_F(AudioBossTest, EndpointDescriptionsAreSetOnlyWhereTheDeviceTextIsExact) {
  const std::u16string prefix =
      u"{2}.\\\\?\\ZarnFWAudio64#zfwawave64#0000#{6994ad04-93ef-11d0-a3cc-00a0c9223196}\\";
  const std::u16string render = u"FWAudioA5A524E0012345678ZARN Analog 1 1-2Output1";
  const std::u16string capture = u"FWAudioA5A524E0012345678ZARN Analog 1 1-2Input1";
  std::u16string otherCase = prefix + render;
  otherCase.replace(otherCase.find(u"ZarnFWAudio64"), 13, u"ZARNFWAUDIO64");
  std::u16string otherInstance = prefix + render;
  otherInstance.replace(otherInstance.find(u"#0000#"), 6, u"#0001#");
  struct Endpoint {
    const char16_t* store;
    const char16_t* key;
    std::u16string device;
    const char16_t* description;  // null: none set
  };
  const Endpoint endpoints[] = {
      {u"Render", u"{exact}", prefix + render, u"ZARN Analog 1 1-2"},
      {u"Render", u"{case}", otherCase, nullptr},
      {u"Render", u"{instance}", otherInstance, nullptr},
      {u"Render", u"{longer}", prefix + render + u"0", nullptr},
      {u"Render", u"{shorter}", (prefix + render).substr(0, prefix.size() + render.size() - 1), nullptr},
      // A capture subdevice's text in the render store is not looked for.
      {u"Render", u"{capture}", prefix + capture, nullptr},
      {u"Capture", u"{exact}", prefix + capture, u"ZARN Analog 1 1-2"},
      // Past 51 other endpoints of the store: still looked at.
      {u"Render", u"{zlate}", prefix + u"FWAudioA5A524E0012345678ZARN Analog 3 3-4Output2", u"ZARN Analog 3 3-4"},
  };
  auto properties = [](const Endpoint& e) {
    return kStore + e.store + u"\\" + e.key + u"\\Properties";
  };
  for (int n = 0; n < 52; ++n) {
    const std::u16string key = kStore + u"Render\\{other" + std::u16string(1, u'0' + n / 10) +
                               std::u16string(1, u'0' + n % 10) + u"}\\Properties";
    platform::RegistryCreateKey(key);
    const std::vector<BYTE> text = platform::RegistryStringData(u"{2}.\\\\?\\HDAUDIO#func_01#0000#x");
    platform::RegistrySetValue(key, u"{233164c8-1b2c-4c7d-bc68-b671687a2567},1", REG_SZ, text.data(), text.size());
  }
  for (const Endpoint& e : endpoints) {
    platform::RegistryCreateKey(properties(e));
    const std::vector<BYTE> text = platform::RegistryStringData(e.device);
    platform::RegistrySetValue(properties(e), u"{233164c8-1b2c-4c7d-bc68-b671687a2567},1", REG_SZ, text.data(),
                               text.size());
  }
  Boot(2);
  ASSERT_EQ(fStart, STATUS_SUCCESS);
  ASSERT_EQ(Names()[0], render);
  for (const Endpoint& e : endpoints) {
    const std::u16string got = RegistryText(properties(e), u"{a45c254e-df1c-4efd-8020-67d146a850e0},2");
    EXPECT_EQ(got, e.description ? e.description : u"<missing>") << std::string(e.key, e.key + 8);
  }
  platform::RegistryDeleteKey(kStore, true);
}

TEST_F(AudioBossTest, AFailingInterfaceEntryEndsTheStartWithItsStatus) {
  // On a newer system the subdevice name carries the friendly name, and a
  // "\" in it makes the third endpoint's interface key a path whose parent
  // does not exist: that entry fails.
  fGroups = {{2, u"A"}, {2, u"B"}, {2, u"C\\D"}};
  platform::RegistryDeleteKey(u"\\Registry\\Machine\\Software\\Cakewalk Music Software", true);
  Boot(0);
  EXPECT_EQ(fStart, STATUS_OBJECT_NAME_NOT_FOUND);
  fPdo = nullptr;
  // The endpoints before it were made whole (their buffer size is written
  // last); the device did not start, so its subdevices went with it.
  EXPECT_TRUE(platform::RegistryOpenKey(HostKey(u"ZARN A 1")) == ERROR_SUCCESS);
  EXPECT_TRUE(platform::RegistryOpenKey(HostKey(u"ZARN B 1")) == ERROR_SUCCESS);
  EXPECT_FALSE(platform::RegistryOpenKey(HostKey(u"ZARN C")) == ERROR_SUCCESS);
  EXPECT_TRUE(Names().empty());
  EXPECT_EQ(wave::CurrentAudioBoss(), nullptr);
  EXPECT_EQ(wave::WaveSession::Current(wave::WaveParent::Interface), nullptr);
  std::string report;
  EXPECT_TRUE(RemoveAndUnload(&report)) << report;
}

TEST_F(AudioBossTest, LongAndBackslashedChannelNamesAreCutOrGoDeeper) {
  // Class 3: the subdevice names leave the friendly name out.
  platform::wdm::WindowsVersion version;
  version.major = 5;
  version.minor = 1;
  version.servicePackMajor = 3;
  platform::wdm::SetWindowsVersion(version);
  wave::ForgetWaveOsClass();
  const std::u16string longName(600, u'x');
  fGroups = {{2, longName}, {2, u"Main\\Bus"}};
  platform::RegistryDeleteKey(u"\\Registry\\Machine\\Software\\Cakewalk Music Software", true);
  Boot(2);
  ASSERT_EQ(fStart, STATUS_SUCCESS);
  ASSERT_EQ(Names().size(), 4u);
  // The channel name arrives cut to the name buffer; the friendly name and
  // the registry paths built from it stay whole around it.
  const std::u16string params = InterfaceKey(kRenderClass) + u"\\#" + Names()[0] + u"\\Device Parameters";
  const std::u16string friendly = RegistryText(params, u"FriendlyName");
  ASSERT_NE(friendly, u"<missing>");
  EXPECT_EQ(friendly.rfind(u"ZARN xxx", 0), 0u);
  EXPECT_EQ(friendly.substr(friendly.size() - 4), u" 1-2");
  EXPECT_LT(friendly.size(), 5u + wave::EndpointPlan::kChannelNameChars + 4);
  EXPECT_EQ(platform::RegistryOpenKey(HostKey(friendly)), ERROR_SUCCESS);
  // A "\" in the friendly name: the buffer size sits one key deeper.
  RegistryValue size;
  EXPECT_EQ(platform::RegistryQueryValue(HostKey(u"ZARN Main\\Bus 1 1-2"), u"BufferSize", &size), ERROR_SUCCESS);
  EXPECT_EQ(platform::RegistryOpenKey(HostKey(u"ZARN Main")), ERROR_SUCCESS);
  std::string report;
  EXPECT_TRUE(RemoveAndUnload(&report)) << report;
}

// The interface driver's operations, but the flags read reports that the
// driver's key could not be opened (and answers 6, as the driver does).
class FlagsKeyFails : public ApiMethodHost {
 public:
  uint32_t CallMethod(ApiSession& session, uint32_t selector, uint64_t paramBlock) override {
    if (selector != 164) return fInner.CallMethod(session, selector, paramBlock);
    uint64_t statusAddress = 0;
    std::memcpy(&statusAddress, reinterpret_cast<const void*>(static_cast<uintptr_t>(paramBlock)), 8);
    if (statusAddress) reinterpret_cast<StatusBlock*>(static_cast<uintptr_t>(statusAddress))->code = 2;
    return 6;
  }
  void ClientRegistered(uint32_t id, uint64_t session, FILE_OBJECT* file) override {
    fInner.ClientRegistered(id, session, file);
  }
  void SessionDetaching(uint64_t session, FILE_OBJECT* file) override { fInner.SessionDetaching(session, file); }

 private:
  SelectorSwitch fInner;
};

TEST_F(AudioBossTest, AFlagsReadReportedAsFailedFallsBackToCyclicPairs) {
  FlagsKeyFails host;
  fHost = &host;
  Boot(8);
  ASSERT_EQ(fStart, STATUS_SUCCESS);
  // Not mono (the stored 8), not WaveRT (the 6 answered): pairs.
  const std::vector<std::u16string> names = Names();
  ASSERT_EQ(names.size(), 10u);
  EXPECT_EQ(names[0], u"FWAudioA5A524E0012345678ZARN Analog 1 1-2Output1");
  TearDown();
  fPdo = nullptr;
}

}  // namespace
