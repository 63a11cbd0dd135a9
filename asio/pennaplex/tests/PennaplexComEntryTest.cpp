// The module "ZARNPennaplexASIO" as hosts reach it, on the COM base kit:
// its class object and factory, the creation function's own unknown, the
// driver's interface by its class id, references shared with an owning
// unknown, and the module free to unload once the last is gone; and a host
// that finds it in the driver list and creates it with CoCreateInstance.
#include <gtest/gtest.h>

#include "asio/kit/DriverInstall.h"
#include "asio/kit/KitModule.h"
#include "asio/kit/testing/KitModuleChecks.h"
#include "asio/pennaplex/PennaplexASIO.h"
#include "hardware/servicehost/PennaplexServiceHostBench.h"
#include "platform/asio/QRFX_Asio.h"
#include "platform/com/libloaderapi.h"
#include "platform/com/objbase.h"

namespace {

constexpr CLSID kOtherClass = {0xEFEDBA18, 0x60E3, 0x4C87, {0x90, 0x04, 0x97, 0x2D, 0x8B, 0x4E, 0x83, 0x67}};
constexpr CLSID kPciClass = {0x35E63F41, 0xC4BD, 0x11D1, {0x85, 0xB2, 0x00, 0x10, 0x4B, 0x2E, 0xDC, 0x4D}};

using Outer = zarnkit::testing::CountingOuter;

// The module keeps its process-wide service host and service list from
// its first load to the process's end, as in a host: so the suite shares
// one machine and one load of the module.
class PennaplexComEntry : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    fBench = new hardware::PennaplexServiceHostBench;
    ASSERT_TRUE(fBench->Booted());
    ASSERT_TRUE(zarnkit::InstallAsioDriver(ZARN_PENNAPLEX_ASIO_MODULE, zarnasio::kPennaplexModulePath,
                                           zarnasio::kPennaplexClassID, zarnasio::kPennaplexListName));
    fModule = LoadLibraryW(zarnasio::kPennaplexModulePath);
  }
  static void TearDownTestSuite() {
    if (fModule) FreeLibrary(fModule);
    fModule = nullptr;
    delete fBench;
    fBench = nullptr;
  }
  void SetUp() override {
    ASSERT_NE(fModule, nullptr);
    fGetClassObject = reinterpret_cast<LPFNGETCLASSOBJECT>(GetProcAddress(fModule, "DllGetClassObject"));
    fCanUnloadNow = reinterpret_cast<LPFNCANUNLOADNOW>(GetProcAddress(fModule, "DllCanUnloadNow"));
    ASSERT_NE(fGetClassObject, nullptr);
    ASSERT_NE(fCanUnloadNow, nullptr);
    ASSERT_NE(GetProcAddress(fModule, "DllMain"), nullptr);
    ASSERT_EQ(fCanUnloadNow(), S_OK) << "an earlier case left an object alive";
  }
  IClassFactory* Factory() {
    void* object = nullptr;
    EXPECT_EQ(fGetClassObject(zarnasio::kPennaplexClassID, IID_IClassFactory, &object), S_OK);
    return static_cast<IClassFactory*>(object);
  }

  static hardware::PennaplexServiceHostBench* fBench;
  static HMODULE fModule;
  LPFNGETCLASSOBJECT fGetClassObject = nullptr;
  LPFNCANUNLOADNOW fCanUnloadNow = nullptr;
};

hardware::PennaplexServiceHostBench* PennaplexComEntry::fBench = nullptr;
HMODULE PennaplexComEntry::fModule = nullptr;

TEST_F(PennaplexComEntry, TheClassObjectIsAFactoryForTheTablesClassOnly) {
  EXPECT_EQ(fCanUnloadNow(), S_OK);
  void* object = reinterpret_cast<void*>(1);
  EXPECT_EQ(fGetClassObject(kOtherClass, IID_IClassFactory, &object), CLASS_E_CLASSNOTAVAILABLE);
  EXPECT_EQ(object, nullptr);
  EXPECT_EQ(fGetClassObject(kPciClass, IID_IClassFactory, &object), CLASS_E_CLASSNOTAVAILABLE);
  EXPECT_EQ(fGetClassObject(zarnasio::kPennaplexClassID, zarnasio::kPennaplexClassID, &object), E_NOINTERFACE);
  EXPECT_EQ(fCanUnloadNow(), S_OK) << "nothing was made";
  zarnkit::testing::ExpectFactoryCountsAndLocksTheModule(fGetClassObject, fCanUnloadNow, zarnasio::kPennaplexClassID);
}

// The creation answers the object's own unknown; the driver's class id
// gives its interface; the interface's references are the object's; the
// last release destroys it and the module may unload.
TEST_F(PennaplexComEntry, TheDriversUnknownInterfaceAndReferencesAreOneObjects) {
  IClassFactory* factory = Factory();
  void* object = nullptr;
  ASSERT_EQ(factory->CreateInstance(nullptr, IID_IUnknown, &object), S_OK);
  factory->Release();
  auto* unknown = static_cast<IUnknown*>(object);
  void* self = nullptr;
  ASSERT_EQ(unknown->QueryInterface(IID_IUnknown, &self), S_OK);
  EXPECT_EQ(self, unknown) << "the own unknown answers itself";
  unknown->Release();
  void* asio = nullptr;
  ASSERT_EQ(unknown->QueryInterface(zarnasio::kPennaplexClassID, &asio), S_OK);
  auto* driver = static_cast<IASIO*>(asio);
  EXPECT_NE(static_cast<void*>(driver), static_cast<void*>(unknown));
  // One object, one count: the unknown's reference and the interface's.
  EXPECT_EQ(driver->AddRef(), 3u);
  EXPECT_EQ(unknown->Release(), 2u);
  void* back = nullptr;
  ASSERT_EQ(driver->QueryInterface(IID_IUnknown, &back), S_OK);
  EXPECT_EQ(back, unknown) << "the interface's unknown is the object's own";
  EXPECT_EQ(static_cast<IUnknown*>(back)->Release(), 2u);
  EXPECT_EQ(driver->Release(), 1u);
  void* none = reinterpret_cast<void*>(1);
  EXPECT_EQ(driver->QueryInterface(kOtherClass, &none), E_NOINTERFACE);
  EXPECT_EQ(none, nullptr);
  char name[32] = {};
  driver->getDriverName(name);
  EXPECT_STREQ(name, "ZARN Pennaplex ASIO");
  EXPECT_EQ(fCanUnloadNow(), S_FALSE);
  EXPECT_EQ(driver->Release(), 0u);
  EXPECT_EQ(fCanUnloadNow(), S_OK) << "the last release destroyed the driver";

  // A request for another interface leaves nothing alive.
  factory = Factory();
  EXPECT_EQ(factory->CreateInstance(nullptr, kOtherClass, &object), E_NOINTERFACE);
  EXPECT_EQ(object, nullptr);
  factory->Release();
  EXPECT_EQ(fCanUnloadNow(), S_OK);
}

// An aggregating owner holds the object by its own unknown; the driver's
// interface counts on the owner.
TEST_F(PennaplexComEntry, AnOwningUnknownCountsTheDriversReferences) {
  IClassFactory* factory = Factory();
  Outer outer;
  void* object = reinterpret_cast<void*>(1);
  EXPECT_EQ(factory->CreateInstance(&outer, zarnasio::kPennaplexClassID, &object), CLASS_E_NOAGGREGATION);
  EXPECT_EQ(object, nullptr);
  ASSERT_EQ(factory->CreateInstance(&outer, IID_IUnknown, &object), S_OK);
  factory->Release();
  auto* inner = static_cast<IUnknown*>(object);
  void* asio = nullptr;
  ASSERT_EQ(inner->QueryInterface(zarnasio::kPennaplexClassID, &asio), S_OK);
  EXPECT_EQ(outer.refs, 2u) << "the interface's reference went to the owner";
  auto* driver = static_cast<IASIO*>(asio);
  driver->AddRef();
  EXPECT_EQ(outer.refs, 3u);
  driver->Release();
  driver->Release();
  EXPECT_EQ(outer.refs, 1u);
  EXPECT_EQ(fCanUnloadNow(), S_FALSE) << "the owner still holds it";
  EXPECT_EQ(inner->Release(), 0u);
  EXPECT_EQ(fCanUnloadNow(), S_OK);
}

// A host lists the installed driver, creates it with CoCreateInstance (its
// class id as class and interface) and reaches the interface through it.
TEST_F(PennaplexComEntry, AHostFindsTheDriverInTheListAndCreatesIt) {
  const uint32_t slot = fBench->Plug(73, 0x00C0FFEE);
  ASSERT_NE(slot, 0u);
  QRFX_Asio list;
  const int index = list.IndexOf("ZARN Pennaplex ASIO");
  ASSERT_GE(index, 0);
  IASIO* driver = list.LoadDriver(index);
  ASSERT_NE(driver, nullptr);
  ASSERT_EQ(driver->init(nullptr), ASIOTrue);
  int32_t inputs = 0, outputs = 0;
  EXPECT_EQ(driver->getChannels(&inputs, &outputs), ASE_OK);
  EXPECT_EQ(inputs, 6);
  EXPECT_EQ(outputs, 8);
  list.ReleaseDriver(index);
  EXPECT_FALSE(list.IsLoaded(index));
  EXPECT_EQ(fCanUnloadNow(), S_OK);
  fBench->Pull(slot);
}

}  // namespace
