// The built RJVideoPlugIn module as the sequencer meets it: installed and
// registered as the installer does, made by CoCreateInstance, unloaded once
// it allows it.
#include <gtest/gtest.h>

#include "platform/com/libloaderapi.h"
#include "platform/com/objbase.h"
#include "platform/hosts/sequencer/SequencerHost.h"
#include "platform/win32/errors.h"

namespace {

constexpr char16_t kModulePath[] = u"C:\\Program Files (x86)\\ZARN\\RJVideoPlugIn\\RJVideoPlugIn.dll";

class WorkstationModuleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(sequencer::InstallPlugIn(ZARN_RJ_PLUGIN, kModulePath));
    ASSERT_EQ(CoInitialize(nullptr), S_OK);
  }
  void TearDown() override { CoUninitialize(); }
};

TEST_F(WorkstationModuleTest, MadeByCoCreateInstanceAndUnloadedWhenNothingLives) {
  sequencer::HostPlugIn plugIn;
  ASSERT_EQ(sequencer::CreatePlugIn(plugIn), S_OK);
  ASSERT_TRUE(plugIn);
  EXPECT_EQ(platform::com::LoadedServerCount(), 1);
  sequencer::HostDeviceList list;
  ASSERT_EQ(plugIn.CreateDeviceList(list), S_OK);
  // A machine without video devices: the host's first index is refused.
  sequencer::HostDevice device;
  EXPECT_EQ(list.GetDevice(0, device), static_cast<HRESULT>(0x80040201u));
  EXPECT_TRUE(list.Devices().empty());

  // Alive objects keep the module loaded.
  CoFreeUnusedLibraries();
  EXPECT_EQ(platform::com::LoadedServerCount(), 1);
  list = sequencer::HostDeviceList();
  CoFreeUnusedLibraries();
  EXPECT_EQ(platform::com::LoadedServerCount(), 1);
  plugIn = sequencer::HostPlugIn();
  CoFreeUnusedLibraries();
  EXPECT_EQ(platform::com::LoadedServerCount(), 0);
}

TEST_F(WorkstationModuleTest, ExportsAnswerOnlyThePlugInsClass) {
  HMODULE module = LoadLibraryW(reinterpret_cast<LPCWSTR>(kModulePath));
  ASSERT_NE(module, nullptr) << "error " << GetLastError();
  auto getClassObject = reinterpret_cast<LPFNGETCLASSOBJECT>(GetProcAddress(module, "DllGetClassObject"));
  auto canUnloadNow = reinterpret_cast<LPFNCANUNLOADNOW>(GetProcAddress(module, "DllCanUnloadNow"));
  ASSERT_NE(getClassObject, nullptr);
  ASSERT_NE(canUnloadNow, nullptr);
  void* object = reinterpret_cast<void*>(1);
  EXPECT_EQ(getClassObject(sequencer::kIPlugIn, IID_IClassFactory, &object), CLASS_E_CLASSNOTAVAILABLE);
  EXPECT_EQ(object, nullptr);
  EXPECT_EQ(canUnloadNow(), S_OK);
  IClassFactory* factory = nullptr;
  ASSERT_EQ(getClassObject(sequencer::kVideoPlugInClass, IID_IClassFactory, reinterpret_cast<void**>(&factory)), S_OK);
  EXPECT_EQ(canUnloadNow(), S_FALSE);
  IUnknown* outer = factory;
  EXPECT_EQ(factory->CreateInstance(outer, sequencer::kIPlugIn, &object), CLASS_E_NOAGGREGATION);
  EXPECT_EQ(factory->LockServer(TRUE), S_OK);
  factory->Release();
  EXPECT_EQ(canUnloadNow(), S_FALSE);
  ASSERT_EQ(getClassObject(sequencer::kVideoPlugInClass, IID_IClassFactory, reinterpret_cast<void**>(&factory)), S_OK);
  EXPECT_EQ(factory->LockServer(FALSE), S_OK);
  EXPECT_EQ(factory->LockServer(FALSE), S_OK);  // the factory's own 1
  EXPECT_EQ(factory->LockServer(FALSE), E_FAIL);
  EXPECT_EQ(factory->LockServer(TRUE), S_OK);
  factory->Release();
  EXPECT_EQ(canUnloadNow(), S_OK);
  FreeLibrary(module);
}

}  // namespace
