// The control-surface plug-in module as the console loads it: its COM
// entry, then the real host on a real effects-mixer model driving a
// simulated Mackie Control over virtual MIDI ports, and the surface list in
// the registry.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <future>
#include <thread>

#include "hardware/surfaces/HuiSurface.h"
#include "hardware/surfaces/MackieSurface.h"
#include "hardware/surfaces/Sak2kSurface.h"
#include "mixer/app/DeviceControllerClient.h"
#include "mixer/app/PlugInHost.h"
#include "surface/ControlSurface.h"
#include "framework/app/tests/AppTestSupport.h"
#include "mixer/controls/testing/ConsoleBench.h"
#include "mixer/model/device/Device.h"
#include "platform/com/libloaderapi.h"
#include "platform/com/objbase.h"
#include "platform/mfc/shellapi.h"
#include "platform/mfc/versionhelpers.h"
#include "platform/win32/clock.h"
#include "platform/win32/errors.h"
#include "platform/win32/files.h"
#include "platform/win32/registry.h"
#include "platform/winmm/mmsystem.h"
#include "platform/winmm/virtual_ports.h"
#include "surface/SurfaceList.h"

namespace {

using QuorlaPlugInApi::CLSID_QuorlaControlSurfaces;
using QuorlaPlugInApi::IControlSurfacePlugInInterface;
using QuorlaPlugInApi::PlugInCommandRequest;
using QuorlaPlugInApi::PlugInValueRequest;
using Bytes = std::vector<uint8_t>;

constexpr char16_t kModulePath[] = u"C:\\Program Files\\ZARN\\Quorla FX\\QuorlaMackieSupport.dll";
constexpr char16_t kListKey[] = u"HKEY_LOCAL_MACHINE\\SOFTWARE\\ZARN\\Quorla Control Surface";
constexpr char16_t kSetupKey[] =
    u"HKEY_CURRENT_USER\\SOFTWARE\\Classes\\CLSID\\{659AF8A5-CB7E-11D7-A2F1-000A959C6214}\\DeviceSetup";

// Moves the manual clock on whenever a machine thread sleeps (the surfaces
// pause 250 ms after blanking), so the code under test never waits for real.
class ClockPump {
 public:
  ClockPump() : fThread([this] {
      while (!fStop) {
        if (platform::Clock::WaitForBlockedThreads(1, 5) && !fStop) {
          const auto next = platform::Clock::NextDeadline();
          const auto now = platform::Clock::Now();
          if (next != platform::kNever && next > now) platform::Clock::Advance(next - now);
        }
      }
    }) {}
  ~ClockPump() {
    fStop = true;
    fThread.join();
  }

 private:
  std::atomic<bool> fStop{false};
  std::thread fThread;
};

// Registers the module's class as an installer would.
void InstallModule() {
  ASSERT_TRUE(platform::com::InstallModule(ZARN_SURFACE_MODULE, kModulePath));
  ASSERT_EQ(platform::com::RegisterInprocServer(CLSID_QuorlaControlSurfaces, kModulePath), ERROR_SUCCESS);
}

class SurfaceModuleTest : public Orvanta::testing::ManualClockTest {
 protected:
  SurfaceModuleTest() {
    InstallModule();
    fModule = LoadLibraryW(reinterpret_cast<LPCWSTR>(kModulePath));
    EXPECT_NE(fModule, nullptr);
    fGet = reinterpret_cast<LPFNGETCLASSOBJECT>(GetProcAddress(fModule, "DllGetClassObject"));
    fCanUnload = reinterpret_cast<LPFNCANUNLOADNOW>(GetProcAddress(fModule, "DllCanUnloadNow"));
  }
  ~SurfaceModuleTest() override {
    if (fModule) FreeLibrary(fModule);
  }
  HMODULE fModule = nullptr;
  LPFNGETCLASSOBJECT fGet = nullptr;
  LPFNCANUNLOADNOW fCanUnload = nullptr;
};

TEST_F(SurfaceModuleTest, ClassObjectFactoryAndPlugInInterfaces) {
  ASSERT_TRUE(fGet && fCanUnload);
  void* object = reinterpret_cast<void*>(1);
  // {00020400-0000-0000-C000-000000000046}
  const IID dispatch = {0x00020400, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
  const CLSID other = {0x12345678, 0, 0, {0, 0, 0, 0, 0, 0, 0, 1}};
  EXPECT_EQ(fGet(other, IID_IClassFactory, &object), CLASS_E_CLASSNOTAVAILABLE);
  EXPECT_EQ(fGet(CLSID_QuorlaControlSurfaces, dispatch, &object), E_NOINTERFACE);
  EXPECT_EQ(fGet(other, dispatch, &object), E_NOINTERFACE);
  EXPECT_EQ(object, nullptr);

  testing::internal::CaptureStdout();
  IClassFactory* factory = nullptr;
  ASSERT_EQ(fGet(CLSID_QuorlaControlSurfaces, IID_IClassFactory, reinterpret_cast<void**>(&factory)), S_OK);
  EXPECT_EQ(fCanUnload(), S_FALSE);
  void* none = nullptr;
  EXPECT_EQ(factory->QueryInterface(QuorlaPlugInApi::IID_IControlSurfacePlugInInterface, &none), E_NOINTERFACE);
  EXPECT_EQ(none, nullptr);
  IControlSurfacePlugInInterface* plugIn = nullptr;
  ASSERT_EQ(factory->CreateInstance(nullptr, CLSID_QuorlaControlSurfaces, reinterpret_cast<void**>(&plugIn)), S_OK);
  void* byInterface = nullptr;
  void* byUnknown = nullptr;
  EXPECT_EQ(plugIn->QueryInterface(QuorlaPlugInApi::IID_IControlSurfacePlugInInterface, &byInterface), S_OK);
  EXPECT_EQ(plugIn->QueryInterface(IID_IUnknown, &byUnknown), S_OK);
  EXPECT_EQ(byInterface, plugIn);
  EXPECT_EQ(byUnknown, plugIn);
  EXPECT_EQ(plugIn->QueryInterface(dispatch, &none), E_NOINTERFACE);
  EXPECT_EQ(plugIn->GetApiVersion(), 1u);
  // A failed creation leaves no object behind.
  void* failed = nullptr;
  EXPECT_EQ(factory->CreateInstance(nullptr, dispatch, &failed), E_NOINTERFACE);
  EXPECT_EQ(failed, nullptr);
  const std::string trace = testing::internal::GetCapturedStdout();
  EXPECT_NE(trace.find("PlugIn DllGetClassObject\n"), std::string::npos);
  EXPECT_NE(trace.find("PlugIn SimpleQueryInterface\n"), std::string::npos);
  EXPECT_NE(trace.find("PlugIn CreateInstance\n"), std::string::npos);

  // GetInfo: the menu title, the configuration program, nothing else.
  PlugInCommandRequest info{};
  info.sender = reinterpret_cast<QuorlaPlugInApi::QuorlaPlugInHost*>(&info);
  info.kind = 4;
  info.parameter = 1;
  EXPECT_EQ(plugIn->GetInfo(&info), 1);
  EXPECT_STREQ(info.text, "Quorla Control Surfaces");
  info.parameter = 2;
  EXPECT_EQ(plugIn->GetInfo(&info), 1);
  EXPECT_EQ(info.value, 1u);
  PlugInCommandRequest before = info;
  info.parameter = 3;
  EXPECT_EQ(plugIn->GetInfo(&info), 0);
  EXPECT_EQ(std::memcmp(&before.value, &info.value, sizeof(info.value) + sizeof(info.text)), 0);
  info.sender = nullptr;
  info.parameter = 1;
  EXPECT_EQ(plugIn->GetInfo(&info), 0);

  // Kind 8 code 2 starts the configuration program by its full path in the
  // module's folder.
  std::promise<platform::mfc::ShellStart> started;
  platform::mfc::RegisterProgram(u"C:\\Program Files\\ZARN\\Quorla FX\\QuorlaMackieConfig.exe",
                                 [&](const platform::mfc::ShellStart& start) { started.set_value(start); });
  WCHAR modulePath[1024] = {};
  const DWORD pathLength = GetModuleFileNameW(fModule, modulePath, 1024);
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(modulePath), pathLength), kModulePath);
  PlugInCommandRequest configure{};
  configure.kind = 8;
  configure.parameter = 2;
  plugIn->HandleCommand(&configure);
  auto seenFuture = started.get_future();
  ASSERT_EQ(seenFuture.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  const platform::mfc::ShellStart seen = seenFuture.get();
  EXPECT_EQ(seen.verb, u"open");
  EXPECT_EQ(seen.file, u"C:\\Program Files\\ZARN\\Quorla FX\\QuorlaMackieConfig.exe");
  EXPECT_EQ(seen.directory, u"C:\\Program Files\\ZARN\\Quorla FX\\");
  EXPECT_EQ(seen.show, SW_SHOW);
  platform::mfc::ForgetPrograms();

  EXPECT_EQ(plugIn->Release(), 2u);
  EXPECT_EQ(plugIn->Release(), 1u);
  EXPECT_EQ(factory->Release(), 0u);
  EXPECT_EQ(fCanUnload(), S_FALSE);  // the plug-in still lives
  EXPECT_EQ(plugIn->Release(), 0u);
  EXPECT_EQ(fCanUnload(), S_OK);
}

// ----------------------------------------------------------------- the registry list

class SurfaceListTest : public Orvanta::testing::ManualClockTest {
 protected:
  ~SurfaceListTest() override { platform::mfc::SetSystemVersion(10, 0); }
};

TEST_F(SurfaceListTest, WrittenListReadsBackByNameAndRaisesTheFlagOnce) {
  platform::winmm::VirtualPortPair a("Surface Port A"), b("Surface Port B"), c("Surface Port C");
  const uint32_t ia = SurfaceList::FindMidiInByName("surface port a");
  const uint32_t ib = SurfaceList::FindMidiInByName("SURFACE PORT B");
  const uint32_t ic = SurfaceList::FindMidiOutByName("Surface Port C");
  ASSERT_NE(ia, kUnresolvedPort);
  ASSERT_NE(ib, kUnresolvedPort);
  ASSERT_NE(ic, kUnresolvedPort);
  EXPECT_EQ(SurfaceList::FindMidiInByName("No Such Port"), kUnresolvedPort);
  // An old subkey goes before the new list is written.
  ASSERT_EQ(platform::RegistryCreateKey(std::u16string(kSetupKey) + u"\\Stale"), ERROR_SUCCESS);
  SurfaceList::WriteSurfaceList({{ia, ia, 20, 0, 1}, {ib, ib, 21, 0, 0}, {ic, ic, 16, 3, 0}});
  platform::RegistryKeyInfo keyInfo{};
  ASSERT_EQ(platform::RegistryQueryKeyInfo(kSetupKey, &keyInfo), ERROR_SUCCESS);
  EXPECT_EQ(keyInfo.subKeys, 3u);
  platform::RegistryValue value{};
  ASSERT_EQ(platform::RegistryQueryValue(std::u16string(kSetupKey) + u"\\Surface1", u"kMidiInStr", &value),
            ERROR_SUCCESS);
  EXPECT_EQ(value.type, static_cast<DWORD>(REG_SZ));
  EXPECT_EQ(value.data.size(), 128u);
  ASSERT_EQ(platform::RegistryQueryValue(std::u16string(kSetupKey) + u"\\Surface2", u"kDevType", &value),
            ERROR_SUCCESS);
  EXPECT_EQ(value.type, static_cast<DWORD>(REG_DWORD));

  auto list = SurfaceList::ReadSurfaceList();
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0].fMidiIn, ia);
  EXPECT_EQ(list[0].fType, 20u);
  EXPECT_EQ(list[0].fGroupPos, 1u);
  EXPECT_EQ(list[2].fGroupID, 3u);
  EXPECT_TRUE(SurfaceList::TakeChangePending());
  EXPECT_FALSE(SurfaceList::TakeChangePending());

  // A surface whose port is unplugged is left out.
  {
    platform::winmm::VirtualPortPair gone("Gone Port");
    const uint32_t ig = SurfaceList::FindMidiInByName("Gone Port");
    SurfaceList::WriteSurfaceList({{ia, ia, 20, 0, 0}, {ig, ig, 20, 1, 0}});
  }
  list = SurfaceList::ReadSurfaceList();
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].fMidiIn, ia);

  // Version 5 keeps the list under the machine's key.
  platform::mfc::SetSystemVersion(5, 1);
  EXPECT_FALSE(SurfaceList::UsePerUserKey());
  platform::RegistryDeleteKey(
      u"HKEY_LOCAL_MACHINE\\SOFTWARE\\Classes\\CLSID\\{659AF8A5-CB7E-11D7-A2F1-000A959C6214}\\DeviceSetup", true);
  EXPECT_TRUE(SurfaceList::ReadSurfaceList().empty());
  SurfaceList::WriteSurfaceList({{ib, ib, 32, 0, 0}});
  ASSERT_EQ(platform::RegistryQueryKeyInfo(
                u"HKEY_LOCAL_MACHINE\\SOFTWARE\\Classes\\CLSID\\{659AF8A5-CB7E-11D7-A2F1-000A959C6214}\\DeviceSetup",
                &keyInfo),
            ERROR_SUCCESS);
  EXPECT_EQ(keyInfo.subKeys, 1u);
  platform::mfc::SetSystemVersion(6, 0);
  EXPECT_TRUE(SurfaceList::UsePerUserKey());
  EXPECT_EQ(SurfaceList::ReadSurfaceList().size(), 1u);
}

}  // namespace

namespace {

class RecordingClient : public DeviceControllerClient {
 public:
  void RefreshFromDevice() override {}
  void ShowConsolePage(ParamID) override { ++fShown; }
  int fShown = 0;
};

std::u16string ClassText() {
  WCHAR text[39];
  StringFromGUID2(CLSID_QuorlaControlSurfaces, text, 39);
  return std::u16string(reinterpret_cast<const char16_t*>(text));
}

// The console's host on a real effects-mixer model with the plug-in module
// listed and enabled, and a Mackie Control extender at position 1 and a
// main unit at position 2 of one group.
class MackieSliceTest : public Orvanta::testing::ManualClockTest {
 protected:
  MackieSliceTest() : fDevice(CreateBenchDevice(12)) {
    InstallModule();
    const std::u16string key = std::u16string(kListKey) + u"\\Quorla";
    EXPECT_EQ(platform::RegistryCreateKey(key), ERROR_SUCCESS);
    const auto data = platform::RegistryStringData(ClassText());
    EXPECT_EQ(platform::RegistrySetValue(key, u"clsid", REG_SZ, data.data(), static_cast<DWORD>(data.size())),
              ERROR_SUCCESS);
    fCore.LayOut(*fDevice);
    fDevice->SetCoreDevice(&fCore);
    fDevice->ForAllValues(Device::kAttachCoreDevice);
    fMain = std::make_unique<hardware::MackieSurface>("Mackie Main");
    fExtender = std::make_unique<hardware::MackieSurface>("Mackie Extender", true);
    SurfaceList::WriteSurfaceList({{In("Mackie Main"), Out("Mackie Main"), kSurfaceMackie, 0, 2},
                                   {In("Mackie Extender"), Out("Mackie Extender"), kSurfaceMackieExtender, 0, 1}});
    fHost = std::make_unique<PlugInHost>(nullptr, nullptr, fDevice.get(), &fClient);
  }
  ~MackieSliceTest() override {
    fHost.reset();
    fDevice->SetCoreDevice(nullptr);
    fDevice->ForAllValues(Device::kAttachCoreDevice);
  }
  static uint32_t In(const char* name) { return SurfaceList::FindMidiInByName(name); }
  static uint32_t Out(const char* name) { return SurfaceList::FindMidiOutByName(name); }
  // The unit's choice is remembered across hosts: toggle only when needed.
  void Enable(bool on = true) {
    ASSERT_EQ(fHost->GetPlugIns().size(), 1u);
    if (fHost->GetPlugIns()[0].fEnabled != on) {
      ASSERT_TRUE(fHost->HandleCommand(Orvanta::CommandRecord{PlugInHost::kFirstPlugInMenu, 3}));
    }
    ASSERT_EQ(fHost->GetPlugIns()[0].fEnabled, on);
  }
  // One device tick after the surfaces' input has arrived.
  void Tick() {
    platform::winmm::WaitForDelivery();
    fHost->DeliverQueue();
    fHost->Idle();
  }
  uint32_t Query(uint32_t kind, uint32_t selector, uint32_t mix = 0, uint32_t channel = 0) {
    PlugInValueRequest request{};
    request.kind = kind;
    request.parameter = selector;
    request.mix = mix;
    request.channel = channel;
    EXPECT_TRUE(fHost->Query(&request)) << kind << "/" << selector << " channel " << channel;
    return request.value;
  }
  std::string QueryText(uint32_t kind, uint32_t selector, uint32_t mix = 0, uint32_t channel = 0) {
    PlugInValueRequest request{};
    request.kind = kind;
    request.parameter = selector;
    request.mix = mix;
    request.channel = channel;
    fHost->Query(&request);
    return request.text;
  }
  static std::string Padded(std::string text) {
    text.resize(7, ' ');
    return text;
  }

  ClockPump fPump;
  BenchCoreDevice fCore;
  std::unique_ptr<Device> fDevice;
  RecordingClient fClient;
  std::unique_ptr<hardware::MackieSurface> fMain;
  std::unique_ptr<hardware::MackieSurface> fExtender;
  std::unique_ptr<PlugInHost> fHost;
};

TEST_F(MackieSliceTest, GroupShowsConsecutiveChannelsAndFollowsTheModel) {
  Enable();
  const uint32_t channels = Query(1, 2048);
  ASSERT_GE(channels, 9u);
  EXPECT_TRUE(fMain->PortsOpen());
  EXPECT_TRUE(fExtender->PortsOpen());
  // The extender (position 1) shows channels 0-7, the main unit 8-15.
  EXPECT_EQ(fExtender->StripText(0), Padded(QueryText(1, 1024, 0, 0)));
  EXPECT_EQ(fMain->StripText(0), Padded(QueryText(1, 1024, 0, 8)));
  for (uint32_t s = 0; s < 8; ++s) {
    if (8 + s >= channels) {
      EXPECT_EQ(fMain->StripText(static_cast<int>(s)), "       ") << s;
    }
  }
  // Title: interface name, " Quorla DSP - ", mix name, 54 characters.
  const std::string title = QueryText(2, 16) + " Quorla DSP - " + QueryText(2, 8);
  EXPECT_EQ(fMain->Display().substr(0, std::min<size_t>(54, title.size())), title.substr(0, 54));
  EXPECT_TRUE(fMain->Lamp(0x32));  // channel view

  // The first tick sends every motor fader; strip 1 of the main unit shows
  // channel 9's level.
  Tick();
  EXPECT_EQ(fMain->Fader(1), ScaleValue(Query(1, 128, 0, 9), 32768, 16383));
  EXPECT_EQ(fMain->Fader(8), ScaleValue(Query(2, 4, 0), 32768, 16383));

  // Moving the main unit's fader 0 sets channel 8's level in the mix as
  // three Sets; the model keeps the value.
  fMain->MoveFader(0, 8191);
  Tick();
  EXPECT_EQ(Query(1, 128, 0, 8), ScaleValue(8191, 16383, 32768));
  EXPECT_EQ(fHost->GetModifiers(), 0u);

  // Mute on the extender's strip 3 toggles channel 3; the model's change
  // comes back as the lamp.
  const uint32_t muted = Query(1, 64, 0, 3);
  fExtender->Press(0x13);
  fExtender->Release(0x13);
  Tick();
  EXPECT_EQ(Query(1, 64, 0, 3), muted ? 0u : 1u);
  Tick();
  EXPECT_EQ(fExtender->Lamp(0x13), !muted);

  // Solo the same way; the solo lamp blinks every 45 units while soloed.
  fExtender->Press(0x0A);
  Tick();
  ASSERT_EQ(Query(1, 32, 0, 2), 1u);
  Tick();
  EXPECT_TRUE(fExtender->Lamp(0x0A));
  std::vector<bool> blink;
  for (int i = 0; i < 4; ++i) {
    platform::Clock::AdvanceMs(800);
    Tick();
    blink.push_back(fMain->Lamp(0x73));
  }
  EXPECT_NE(blink[0], blink[1]);
  EXPECT_NE(blink[1], blink[2]);
  fExtender->Press(0x0A);
  Tick();
  ASSERT_EQ(Query(1, 32, 0, 2), 0u);
  for (int i = 0; i < 3; ++i) {
    platform::Clock::AdvanceMs(800);
    Tick();
    EXPECT_FALSE(fMain->Lamp(0x73)) << i;
  }

  // A knob turn on the extender's strip 2: B0 12 43 turns pan down by 6.
  const uint32_t pan = Query(1, 16, 0, 2);
  fExtender->SendRaw({0xB0, 0x12, 0x43});
  Tick();
  EXPECT_EQ(Query(1, 16, 0, 2), pan >= 6 ? pan - 6 : 0u);
  fExtender->SendRaw({0xB0, 0x12, 0x01});
  Tick();
  EXPECT_EQ(Query(1, 16, 0, 2), (pan >= 6 ? pan - 6 : 0u) + 1);

  // System messages are not faders: a clock byte leaves the mix level.
  const uint32_t level = Query(2, 4, 0);
  fMain->SendRaw({0xF8});
  fMain->SendRaw({0xFE});
  Tick();
  EXPECT_EQ(Query(2, 4, 0), level);
}

TEST_F(MackieSliceTest, DetachBlanksAndClosesAndRebuildsKeepBanks) {
  Enable();
  Tick();
  EXPECT_TRUE(fMain->PortsOpen());
  // Disabling the plug-in for this unit detaches the only host.
  Enable(false);
  EXPECT_FALSE(fMain->PortsOpen());
  EXPECT_FALSE(fExtender->PortsOpen());
  EXPECT_EQ(fMain->Display(), std::string(112, ' '));
  for (uint8_t note : {0x10, 0x08, 0x18, 0x32, 0x73}) EXPECT_FALSE(fMain->Lamp(note)) << int(note);
  for (int f = 0; f < 9; ++f) EXPECT_EQ(fMain->Fader(f), 0) << f;

  // Attached again it rebuilds; a port added later rebuilds on the next
  // 5-second check, the saved list is taken once.
  Enable();
  EXPECT_TRUE(fMain->PortsOpen());
  fMain->ClearReceived();
  Tick();
  platform::Clock::AdvanceMs(2000);
  Tick();
  const auto quiet = fMain->Received().size();
  platform::winmm::VirtualPortPair another("Another Port");
  platform::Clock::AdvanceMs(5200);
  Tick();
  EXPECT_GT(fMain->Received().size(), quiet);
  EXPECT_TRUE(fMain->PortsOpen());
  EXPECT_EQ(fExtender->StripText(0), Padded(QueryText(1, 1024, 0, 0)));
  // Nothing changed: the next check builds nothing.
  platform::Clock::AdvanceMs(5200);
  Tick();
  fMain->ClearReceived();
  platform::Clock::AdvanceMs(5200);
  Tick();
  for (const auto& m : fMain->Received()) EXPECT_NE(m[0], 0xF0) << "a rebuild redrew the display";
}

// The same host with a simulated HUI (group 0) and a simulated SAC-2K
// (group 1) on their own ports, each showing channels from 0.
class HuiSak2kSliceTest : public Orvanta::testing::ManualClockTest {
 protected:
  HuiSak2kSliceTest() : fDevice(CreateBenchDevice(12)) {
    InstallModule();
    const std::u16string key = std::u16string(kListKey) + u"\\Quorla";
    EXPECT_EQ(platform::RegistryCreateKey(key), ERROR_SUCCESS);
    const auto data = platform::RegistryStringData(ClassText());
    EXPECT_EQ(platform::RegistrySetValue(key, u"clsid", REG_SZ, data.data(), static_cast<DWORD>(data.size())),
              ERROR_SUCCESS);
    fCore.LayOut(*fDevice);
    fDevice->SetCoreDevice(&fCore);
    fDevice->ForAllValues(Device::kAttachCoreDevice);
    fHui = std::make_unique<hardware::HuiSurface>("Studio HUI");
    fSak = std::make_unique<hardware::Sak2kSurface>("Studio SAC");
    SurfaceList::WriteSurfaceList(
        {{SurfaceList::FindMidiInByName("Studio HUI"), SurfaceList::FindMidiOutByName("Studio HUI"), kSurfaceHUI, 0, 0},
         {SurfaceList::FindMidiInByName("Studio SAC"), SurfaceList::FindMidiOutByName("Studio SAC"), kSurfaceSak2k, 1,
          0}});
    fHost = std::make_unique<PlugInHost>(nullptr, nullptr, fDevice.get(), &fClient);
    EXPECT_EQ(fHost->GetPlugIns().size(), 1u);
    if (!fHost->GetPlugIns().empty() && !fHost->GetPlugIns()[0].fEnabled) {
      EXPECT_TRUE(fHost->HandleCommand(Orvanta::CommandRecord{PlugInHost::kFirstPlugInMenu, 3}));
    }
  }
  ~HuiSak2kSliceTest() override {
    fHost.reset();
    fDevice->SetCoreDevice(nullptr);
    fDevice->ForAllValues(Device::kAttachCoreDevice);
  }
  void Tick() {
    platform::winmm::WaitForDelivery();
    fHost->DeliverQueue();
    fHost->Idle();
    platform::winmm::WaitForDelivery();
  }
  uint32_t Query(uint32_t kind, uint32_t selector, uint32_t mix = 0, uint32_t channel = 0) {
    PlugInValueRequest request{};
    request.kind = kind;
    request.parameter = selector;
    request.mix = mix;
    request.channel = channel;
    EXPECT_TRUE(fHost->Query(&request)) << kind << "/" << selector << " channel " << channel;
    return request.value;
  }
  std::string QueryText(uint32_t kind, uint32_t selector, uint32_t mix = 0, uint32_t channel = 0) {
    PlugInValueRequest request{};
    request.kind = kind;
    request.parameter = selector;
    request.mix = mix;
    request.channel = channel;
    fHost->Query(&request);
    return request.text;
  }
  static std::string Padded(std::string text, size_t size) {
    text.resize(size, ' ');
    return text;
  }

  ClockPump fPump;
  BenchCoreDevice fCore;
  std::unique_ptr<Device> fDevice;
  RecordingClient fClient;
  std::unique_ptr<hardware::HuiSurface> fHui;
  std::unique_ptr<hardware::Sak2kSurface> fSak;
  std::unique_ptr<PlugInHost> fHost;
};

TEST_F(HuiSak2kSliceTest, AHuiShowsAndDrivesTheMix) {
  ASSERT_TRUE(fHui->PortsOpen());
  Tick();
  // Strips of four characters, the knob mode and the title.
  EXPECT_EQ(fHui->StripText(0), Padded(QueryText(1, 1024, 0, 0), 4));
  EXPECT_EQ(fHui->StripText(1), Padded(QueryText(1, 1024, 0, 1), 4));
  EXPECT_EQ(fHui->ModeText(), "Pan ");
  EXPECT_EQ(fHui->MainDisplay().substr(0, 40), Padded("Quorla DSP - " + QueryText(2, 16), 40).substr(0, 40));
  // The motor faders follow the channel levels in 9 bits.
  EXPECT_EQ(fHui->Fader(1), ScaleValue(Query(1, 128, 0, 1), 32768, 511));

  // A fader moved to the top sets 32768; to the bottom 0.
  fHui->MoveFader(2, 511);
  Tick();
  EXPECT_EQ(Query(1, 128, 0, 2), 32768u);
  fHui->MoveFader(2, 2);
  Tick();
  EXPECT_EQ(Query(1, 128, 0, 2), 0u);

  // Zone 3 port 3 toggles strip 3's solo; the lamp (zone 3, port 3) follows.
  const uint32_t solo = Query(1, 32, 0, 3);
  fHui->Press(3, 3);
  fHui->Release(3, 3);
  Tick();
  EXPECT_EQ(Query(1, 32, 0, 3), solo ? 0u : 1u);
  Tick();
  EXPECT_EQ(fHui->Lamp(3, 3), !solo);

  // A knob turned up by 2 (doubled) moves strip 1's pan by 4.
  const uint32_t pan = Query(1, 16, 0, 1);
  fHui->Turn(1, 2, true);
  Tick();
  EXPECT_EQ(Query(1, 16, 0, 1), std::min(pan + 4, 128u));

  // The host pings every 750 ms; the surface answers and nothing changes.
  const int pings = fHui->Pings();
  for (int i = 0; i < 3; ++i) {
    platform::Clock::AdvanceMs(800);
    Tick();
  }
  EXPECT_GE(fHui->Pings(), pings + 2);
  // Active sensing from the surface moves no fader.
  const uint32_t level = Query(1, 128, 0, 0);
  fHui->SendRaw({0xFE});
  Tick();
  EXPECT_EQ(Query(1, 128, 0, 0), level);

  // Disabling the plug-in closes the ports.
  ASSERT_TRUE(fHost->HandleCommand(Orvanta::CommandRecord{PlugInHost::kFirstPlugInMenu, 3}));
  EXPECT_FALSE(fHui->PortsOpen());
}

TEST_F(HuiSak2kSliceTest, ASak2kStartsSwitchesLayersAndDrivesTheMix) {
  ASSERT_TRUE(fSak->PortsOpen());
  Tick();
  EXPECT_GE(fSak->Starts(), 1);
  // The title row and five characters of each strip at columns 43 + 10 s.
  EXPECT_EQ(fSak->Row(2).substr(0, 13), "Quorla DSP - ");
  EXPECT_EQ(fSak->Row(2).substr(60, 20), " TALKBACK LISTENBACK");
  EXPECT_EQ(fSak->Row(0).substr(43, 5), Padded(QueryText(1, 1024, 0, 0), 5));
  EXPECT_EQ(fSak->Row(1).substr(53, 5), Padded(QueryText(1, 1024, 0, 5), 5));
  EXPECT_EQ(fSak->Fader(0), ScaleValue(Query(1, 128, 0, 0), 32768, 127));

  // A fader at the top sets 32768.
  fSak->MoveFader(0, 127);
  Tick();
  EXPECT_EQ(Query(1, 128, 0, 0), 32768u);

  // Button 0 switches to the solo layer (its lamp lights); button 3 then
  // solos strip 2's channel and its solo lamp (B0 25 03) lights.
  EXPECT_FALSE(fSak->Lamp(0x00));
  fSak->Press(0);
  Tick();
  EXPECT_TRUE(fSak->Lamp(0x00));
  ASSERT_EQ(Query(1, 32, 0, 2), 0u);
  fSak->Press(3);
  Tick();
  EXPECT_EQ(Query(1, 32, 0, 2), 1u);
  Tick();
  EXPECT_TRUE(fSak->Lamp(0x03, true));
  // Back to the mute layer.
  fSak->Press(0);
  Tick();
  EXPECT_FALSE(fSak->Lamp(0x00));

  // A knob: 03 turns strip 4's pan up by 3, 7D down by 3.
  const uint32_t pan = Query(1, 16, 0, 4);
  fSak->Turn(4, 0x03);
  Tick();
  EXPECT_EQ(Query(1, 16, 0, 4), std::min(pan + 3, 128u));
  fSak->Turn(4, 0x7D);
  Tick();
  EXPECT_EQ(Query(1, 16, 0, 4), std::min(pan + 3, 128u) - 3);
}

}  // namespace
