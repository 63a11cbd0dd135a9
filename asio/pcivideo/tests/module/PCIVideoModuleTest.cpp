// The module "ZARNPCIVideoASIO" as hosts and the video library reach it:
// installed and listed as the installer does, its class object and
// factory, the creation function's own unknown, the stream interface and
// the extensions interface by their ids with one reference count, the
// module free to unload once the last is gone, the A/V sync exports found
// by name and acting only while a driver lives, and a host that creates
// the driver from the list.
#include <gtest/gtest.h>

#include "asio/kit/DriverInstall.h"
#include "asio/kit/testing/KitModuleChecks.h"
#include "asio/pcivideo/PCIVideoASIO.h"
#include "platform/asio/QRFX_Asio.h"
#include "platform/com/libloaderapi.h"
#include "platform/com/objbase.h"

namespace {

constexpr CLSID kOtherClass = {0x31E1525E, 0x34AE, 0x4C91, {0x8B, 0x29, 0x3B, 0xC7, 0x4A, 0x1E, 0x68, 0x1E}};
constexpr CLSID kUsbClass = {0xEFEDBA18, 0x60E3, 0x4C87, {0x90, 0x04, 0x97, 0x2D, 0x8B, 0x4E, 0x83, 0x66}};

using Outer = zarnkit::testing::CountingOuter;

using IsInUse = int (*)();
using Flag = void (*)(int);
using Start = void (*)(uint32_t, uint32_t);

class PCIVideoModule : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(zarnkit::InstallAsioDriver(ZARN_PCIVIDEO_ASIO_MODULE, zarnasio::kPCIVideoModulePath,
                                           zarnasio::kPCIVideoClassID, zarnasio::kPCIVideoListName));
    fModule = LoadLibraryW(reinterpret_cast<LPCWSTR>(zarnasio::kPCIVideoModulePath));
  }
  static void TearDownTestSuite() {
    if (fModule) FreeLibrary(fModule);
    fModule = nullptr;
  }
  void SetUp() override {
    ASSERT_NE(fModule, nullptr);
    fGetClassObject = reinterpret_cast<LPFNGETCLASSOBJECT>(GetProcAddress(fModule, "DllGetClassObject"));
    fCanUnloadNow = reinterpret_cast<LPFNCANUNLOADNOW>(GetProcAddress(fModule, "DllCanUnloadNow"));
    ASSERT_NE(fGetClassObject, nullptr);
    ASSERT_NE(fCanUnloadNow, nullptr);
    ASSERT_EQ(fCanUnloadNow(), S_OK) << "an earlier case left an object alive";
  }
  IClassFactory* Factory() {
    void* object = nullptr;
    EXPECT_EQ(fGetClassObject(zarnasio::kPCIVideoClassID, IID_IClassFactory, &object), S_OK);
    return static_cast<IClassFactory*>(object);
  }
  template <typename T>
  T Export(const char* name) {
    return reinterpret_cast<T>(GetProcAddress(fModule, name));
  }

  static HMODULE fModule;
  LPFNGETCLASSOBJECT fGetClassObject = nullptr;
  LPFNCANUNLOADNOW fCanUnloadNow = nullptr;
};

HMODULE PCIVideoModule::fModule = nullptr;

TEST_F(PCIVideoModule, TheClassObjectIsAFactoryForTheDriversClassOnly) {
  void* object = reinterpret_cast<void*>(1);
  EXPECT_EQ(fGetClassObject(kOtherClass, IID_IClassFactory, &object), CLASS_E_CLASSNOTAVAILABLE);
  EXPECT_EQ(object, nullptr);
  EXPECT_EQ(fGetClassObject(kUsbClass, IID_IClassFactory, &object), CLASS_E_CLASSNOTAVAILABLE);
  EXPECT_EQ(fCanUnloadNow(), S_OK) << "nothing was made";
  zarnkit::testing::ExpectFactoryCountsAndLocksTheModule(fGetClassObject, fCanUnloadNow, zarnasio::kPCIVideoClassID);
}

// The creation answers the object's own unknown; the class id gives the
// stream interface and the extensions id the extensions, all counting on
// one object; the last release destroys it, the exports stop acting and
// the module may unload.
TEST_F(PCIVideoModule, TheDriversUnknownInterfacesAndReferencesAreOneObjects) {
  const auto isInUse = Export<IsInUse>("IsASIOInUse");
  ASSERT_NE(isInUse, nullptr);
  EXPECT_EQ(isInUse(), 0);
  IClassFactory* factory = Factory();
  void* object = nullptr;
  ASSERT_EQ(factory->CreateInstance(nullptr, IID_IUnknown, &object), S_OK);
  factory->Release();
  EXPECT_EQ(isInUse(), 1);
  auto* unknown = static_cast<IUnknown*>(object);
  void* asio = nullptr;
  ASSERT_EQ(unknown->QueryInterface(zarnasio::kPCIVideoClassID, &asio), S_OK);
  auto* driver = static_cast<IASIO*>(asio);
  EXPECT_NE(static_cast<void*>(driver), static_cast<void*>(unknown));
  void* extensions = nullptr;
  ASSERT_EQ(driver->QueryInterface(zarnasio::kASIOExtensionsID, &extensions), S_OK);
  auto* more = static_cast<ZARNAsio::ASIOExtensions*>(extensions);
  EXPECT_NE(extensions, asio);
  // One object, one count: the unknown's, the stream interface's and the
  // extensions' references.
  EXPECT_EQ(more->AddRef(), 4u);
  EXPECT_EQ(unknown->Release(), 3u);
  void* back = nullptr;
  ASSERT_EQ(more->QueryInterface(IID_IUnknown, &back), S_OK);
  EXPECT_EQ(back, unknown) << "the interface's unknown is the object's own";
  EXPECT_EQ(static_cast<IUnknown*>(back)->Release(), 3u);
  EXPECT_EQ(more->Reserved(), 0);
  EXPECT_EQ(more->Release(), 2u);
  EXPECT_EQ(more->Release(), 1u);
  void* none = reinterpret_cast<void*>(1);
  EXPECT_EQ(driver->QueryInterface(kOtherClass, &none), E_NOINTERFACE);
  EXPECT_EQ(none, nullptr);
  char name[32] = {};
  driver->getDriverName(name);
  EXPECT_STREQ(name, "ZARN PCI Video ASIO");
  EXPECT_EQ(driver->getDriverVersion(), 1);
  EXPECT_EQ(fCanUnloadNow(), S_FALSE);
  EXPECT_EQ(driver->Release(), 0u);
  EXPECT_EQ(fCanUnloadNow(), S_OK) << "the last release destroyed the driver";
  EXPECT_EQ(isInUse(), 0) << "no driver object is left";

  // A request for another interface leaves nothing alive.
  factory = Factory();
  EXPECT_EQ(factory->CreateInstance(nullptr, kOtherClass, &object), E_NOINTERFACE);
  EXPECT_EQ(object, nullptr);
  factory->Release();
  EXPECT_EQ(fCanUnloadNow(), S_OK);
  EXPECT_EQ(isInUse(), 0);
}

// An aggregating owner holds the object by its own unknown; both
// interfaces count on the owner.
TEST_F(PCIVideoModule, AnOwningUnknownCountsTheDriversReferences) {
  IClassFactory* factory = Factory();
  Outer outer;
  void* object = reinterpret_cast<void*>(1);
  EXPECT_EQ(factory->CreateInstance(&outer, zarnasio::kPCIVideoClassID, &object), CLASS_E_NOAGGREGATION);
  EXPECT_EQ(object, nullptr);
  ASSERT_EQ(factory->CreateInstance(&outer, IID_IUnknown, &object), S_OK);
  factory->Release();
  auto* inner = static_cast<IUnknown*>(object);
  void* asio = nullptr;
  ASSERT_EQ(inner->QueryInterface(zarnasio::kPCIVideoClassID, &asio), S_OK);
  void* extensions = nullptr;
  ASSERT_EQ(inner->QueryInterface(zarnasio::kASIOExtensionsID, &extensions), S_OK);
  EXPECT_EQ(outer.refs, 3u) << "the interfaces' references went to the owner";
  static_cast<IASIO*>(asio)->Release();
  static_cast<ZARNAsio::ASIOExtensions*>(extensions)->Release();
  EXPECT_EQ(outer.refs, 1u);
  EXPECT_EQ(fCanUnloadNow(), S_FALSE) << "the owner still holds it";
  EXPECT_EQ(inner->Release(), 0u);
  EXPECT_EQ(fCanUnloadNow(), S_OK);
}

// The video library's calls reach a live driver and do nothing without
// one; the library finds the module by its file name.
TEST_F(PCIVideoModule, TheAVSyncExportsAreFoundByNameAndActOnlyOnALiveDriver) {
  HMODULE byName = nullptr;
  ASSERT_TRUE(GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                                 reinterpret_cast<LPCWSTR>(u"ZARNPCIVIDEOASIO.DRV"), &byName));
  EXPECT_EQ(byName, fModule);
  const auto isInUse = Export<IsInUse>("IsASIOInUse");
  const auto enable = Export<Flag>("EnableASIOAVSyncDelay");
  const auto prepare = Export<Flag>("PrepareASIOAVSyncDelay");
  const auto start = Export<Start>("StartASIOAVSyncDelay");
  const auto mute = Export<Flag>("MuteCallbacksForASIOAVSyncDelay");
  const auto overrideRate = Export<Flag>("OverrideASIOSampleRate");
  ASSERT_TRUE(isInUse && enable && prepare && start && mute && overrideRate);
  // Without a driver: nothing to act on, nothing fails.
  enable(1);
  prepare(3);
  start(1000, 480);
  mute(1);
  overrideRate(44100);
  EXPECT_EQ(isInUse(), 0);

  IClassFactory* factory = Factory();
  void* object = nullptr;
  ASSERT_EQ(factory->CreateInstance(nullptr, zarnasio::kPCIVideoClassID, &object), S_OK);
  factory->Release();
  auto* driver = static_cast<IASIO*>(object);
  ASSERT_EQ(driver->init(nullptr), ASIOTrue) << "a machine without a card";
  EXPECT_EQ(isInUse(), 1);
  // Without a card the exports still reach the driver and fail nothing.
  enable(1);
  start(1000, 480);
  overrideRate(44100);
  ASIOSampleRate rate = 0;
  EXPECT_EQ(driver->getSampleRate(&rate), ASE_NotPresent);
  EXPECT_EQ(driver->Release(), 0u);
  EXPECT_EQ(isInUse(), 0);
  EXPECT_EQ(fCanUnloadNow(), S_OK);
}

// A host lists the installed driver, creates it with CoCreateInstance (its
// class id as class and interface) and reaches the interface through it.
TEST_F(PCIVideoModule, AHostFindsTheDriverInTheListAndCreatesIt) {
  QRFX_Asio list;
  const int index = list.IndexOf("ZARN PCI Video ASIO");
  ASSERT_GE(index, 0);
  IASIO* driver = list.LoadDriver(index);
  ASSERT_NE(driver, nullptr);
  ASSERT_EQ(driver->init(nullptr), ASIOTrue);
  char name[32] = {};
  driver->getDriverName(name);
  EXPECT_STREQ(name, "ZARN PCI Video ASIO");
  int32_t inputs = 0, outputs = 0;
  EXPECT_EQ(driver->getChannels(&inputs, &outputs), ASE_OK);
  EXPECT_EQ(inputs, 1) << "no card: the counts before init found one";
  EXPECT_EQ(outputs, 1);
  EXPECT_EQ(driver->createBuffers(nullptr, 0, 1, nullptr), ASE_NotPresent);
  list.ReleaseDriver(index);
  EXPECT_FALSE(list.IsLoaded(index));
  EXPECT_EQ(fCanUnloadNow(), S_OK);
}

}  // namespace
