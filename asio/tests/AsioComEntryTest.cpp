// The module "ZARN PCI ASIO Driver" as hosts reach it: its class object,
// its factory's counts and locks, and a host that finds it in the driver
// list, creates it with CoCreateInstance and streams on the booted card.
#include <gtest/gtest.h>

#include <chrono>

#include "asio/AsioDriver.h"
#include "asio/DriverInstall.h"
#include "asio/tests/AsioHostFixture.h"
#include "platform/asio/QRFX_Asio.h"
#include "platform/com/libloaderapi.h"
#include "platform/com/objbase.h"

namespace {

// {00020400-0000-0000-C000-000000000046}
constexpr IID kIDispatch = {0x00020400, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
constexpr CLSID kOtherClass = {0x35E63F41, 0xC4BD, 0x11D1, {0x85, 0xB2, 0x00, 0x10, 0x4B, 0x2E, 0xDC, 0x4E}};

class AsioComEntry : public AsioHostFixture {
 protected:
  void SetUp() override {
    AsioHostFixture::SetUp();
    ASSERT_TRUE(zarnasio::InstallDriver(ZARN_PCI_ASIO_MODULE));
    fModule = LoadLibraryW(zarnasio::kModulePath);
    ASSERT_NE(fModule, nullptr);
    fGetClassObject = reinterpret_cast<LPFNGETCLASSOBJECT>(GetProcAddress(fModule, "DllGetClassObject"));
    fCanUnloadNow = reinterpret_cast<LPFNCANUNLOADNOW>(GetProcAddress(fModule, "DllCanUnloadNow"));
    ASSERT_NE(fGetClassObject, nullptr);
    ASSERT_NE(fCanUnloadNow, nullptr);
  }
  void TearDown() override {
    if (fModule) FreeLibrary(fModule);
    AsioHostFixture::TearDown();
  }
  IClassFactory* Factory() {
    void* object = nullptr;
    EXPECT_EQ(fGetClassObject(zarnasio::kDriverClassID, IID_IClassFactory, &object), S_OK);
    return static_cast<IClassFactory*>(object);
  }

  HMODULE fModule = nullptr;
  LPFNGETCLASSOBJECT fGetClassObject = nullptr;
  LPFNCANUNLOADNOW fCanUnloadNow = nullptr;
};

TEST_F(AsioComEntry, TheClassObjectIsAFactoryOfOneReferenceForTheDriversClassOnly) {
  EXPECT_EQ(fCanUnloadNow(), S_OK);
  IClassFactory* factory = Factory();
  ASSERT_NE(factory, nullptr);
  // One reference: the next makes two, its release one again.
  EXPECT_EQ(factory->AddRef(), 2u);
  EXPECT_EQ(factory->Release(), 1u);
  EXPECT_EQ(fCanUnloadNow(), S_FALSE);
  void* same = nullptr;
  EXPECT_EQ(factory->QueryInterface(IID_IUnknown, &same), S_OK);
  EXPECT_EQ(same, factory);
  factory->Release();
  void* none = reinterpret_cast<void*>(1);
  EXPECT_EQ(factory->QueryInterface(kIDispatch, &none), E_NOINTERFACE);
  EXPECT_EQ(none, nullptr);
  EXPECT_EQ(factory->Release(), 0u);
  EXPECT_EQ(fCanUnloadNow(), S_OK);

  struct Case {
    const char* what;
    CLSID clsid;
    IID iid;
    HRESULT result;
  };
  for (const Case& c : {Case{"another class", kOtherClass, IID_IClassFactory, CLASS_E_CLASSNOTAVAILABLE},
                        Case{"another class as unknown", kOtherClass, IID_IUnknown, CLASS_E_CLASSNOTAVAILABLE},
                        Case{"a dispatch interface", zarnasio::kDriverClassID, kIDispatch, E_NOINTERFACE}}) {
    void* object = reinterpret_cast<void*>(1);
    EXPECT_EQ(fGetClassObject(c.clsid, c.iid, &object), c.result) << c.what;
    EXPECT_EQ(object, nullptr) << c.what;
    // Nothing was made.
    EXPECT_EQ(fCanUnloadNow(), S_OK) << c.what;
  }
}

TEST_F(AsioComEntry, CreateInstanceAnswersTheClassIDWithTheDriverAndLockServerHoldsTheModule) {
  // A driver that goes away sleeps on the machine clock (no card here).
  std::atomic<bool> stop{false};
  std::thread clock([&] {
    while (!stop.load()) {
      platform::Clock::AdvanceMs(1);
      std::this_thread::yield();
    }
  });
  struct Join {
    std::atomic<bool>& stop;
    std::thread& thread;
    ~Join() {
      stop = true;
      thread.join();
    }
  } join{stop, clock};
  IClassFactory* factory = Factory();
  ASSERT_NE(factory, nullptr);
  void* object = nullptr;
  ASSERT_EQ(factory->CreateInstance(nullptr, zarnasio::kDriverClassID, &object), S_OK);
  auto* driver = static_cast<IASIO*>(object);
  char name[32] = {};
  driver->getDriverName(name);
  EXPECT_STREQ(name, "ZARN PCI ASIO Driver");
  // The object's one reference is the caller's.
  EXPECT_EQ(driver->AddRef(), 2u);
  driver->Release();
  // Another interface: nothing created, nothing left alive.
  void* none = reinterpret_cast<void*>(1);
  EXPECT_EQ(factory->CreateInstance(nullptr, kIDispatch, &none), E_NOINTERFACE);
  EXPECT_EQ(none, nullptr);
  // No aggregation for an interface other than the plain unknown.
  EXPECT_EQ(factory->CreateInstance(reinterpret_cast<IUnknown*>(driver), zarnasio::kDriverClassID, &none),
            E_NOINTERFACE);
  EXPECT_EQ(driver->Release(), 0u);
  // Only the factory is left.
  EXPECT_EQ(fCanUnloadNow(), S_FALSE);
  EXPECT_EQ(factory->LockServer(TRUE), S_OK);
  EXPECT_EQ(factory->Release(), 0u);
  EXPECT_EQ(fCanUnloadNow(), S_FALSE);
  // The lock is the module's, not the factory's: a new factory unlocks it.
  IClassFactory* again = Factory();
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->LockServer(FALSE), S_OK);
  EXPECT_EQ(again->Release(), 0u);
  EXPECT_EQ(fCanUnloadNow(), S_OK);
}

TEST_F(AsioComEntry, AHostFindsTheDriverInItsListCreatesItAndStreamsOnTheCard) {
  BootCard();
  QRFX_Asio list;
  // Listed by the name the mixer console opens the card's stream by; the
  // driver names itself after its deliverable.
  const int index = list.IndexOf("ZARN PCI ASIO");
  ASSERT_GE(index, 0);
  IASIO* driver = list.LoadDriver(index);
  ASSERT_NE(driver, nullptr);
  char name[32] = {};
  driver->getDriverName(name);
  EXPECT_STREQ(name, "ZARN PCI ASIO Driver");
  ASSERT_EQ(driver->init(nullptr), ASIOTrue);
  int32_t inputs = 0, outputs = 0;
  ASSERT_EQ(driver->getChannels(&inputs, &outputs), ASE_OK);
  EXPECT_GT(outputs, 0);
  int32_t frames = 0;
  ASSERT_EQ(driver->getBufferSize(&frames, &frames, &frames, &frames), ASE_OK);
  ASSERT_EQ(driver->getBufferSize(nullptr, nullptr, &frames, nullptr), ASE_OK);
  ASSERT_EQ(CreateBuffers(driver, 2, frames), ASE_OK);
  ASSERT_EQ(driver->start(), ASE_OK);
  RunStreaming(200);
  // The module's session is its own: its records are waited for here.
  for (int i = 0; i < 5000; ++i) {
    {
      std::lock_guard<std::mutex> lock(TheHost().lock);
      if (TheHost().switches >= 5) break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  driver->stop();
  {
    std::lock_guard<std::mutex> lock(TheHost().lock);
    TheHost().driver = nullptr;
    // The module's own session delivered the periods.
    EXPECT_GE(TheHost().switches, 5);
  }
  std::atomic<bool> done{false};
  std::thread releaser([&] {
    list.ReleaseDriver(index);
    done = true;
  });
  for (int i = 0; i < 10000 && !done.load(); ++i) {
    std::this_thread::yield();
    Run(5);
  }
  releaser.join();
  EXPECT_EQ(fCanUnloadNow(), S_OK);
}

}  // namespace
