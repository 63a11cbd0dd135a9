// The control-surface plug-in module as the console loads it: its COM
// entry, then the real host on a real effects-mixer model driving a
// simulated Mackie Control over virtual MIDI ports, and the surface list in
// the registry.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <future>
#include <thread>

#include "hardware/surfaces/MackieSurface.h"
#include "mixer/app/PlugInHost.h"
#include "framework/app/tests/AppTestSupport.h"
#include "mixer/controls/testing/ConsoleBench.h"
#include "mixer/model/device/Device.h"
#include "platform/com/libloaderapi.h"
#include "platform/com/objbase.h"
#include "platform/mfc/shellapi.h"
#include "platform/mfc/versionhelpers.h"
#include "platform/win32/clock.h"
#include "platform/win32/errors.h"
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
