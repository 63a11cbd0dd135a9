// The host's driver list and the simulated driver module: the list reads
// "SOFTWARE\ASIO" as the registry answers it, loads a driver by its class
// ID, and the driver's buffer thread runs on the manual machine clock.
#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "platform/asio/QRFX_Asio.h"
#include "platform/asio/asio.h"
#include "platform/asio/simdriver/SimulatedAsio.h"
#include "platform/com/libloaderapi.h"
#include "platform/win32/clock.h"
#include "platform/win32/errors.h"
#include "platform/win32/registry.h"

namespace {

void SetText(const std::u16string& key, const char16_t* name, const char16_t* text) {
  ASSERT_EQ(platform::RegistryCreateKey(key), ERROR_SUCCESS);
  auto data = platform::RegistryStringData(text);
  ASSERT_EQ(platform::RegistrySetValue(key, name, REG_SZ, data.data(), static_cast<DWORD>(data.size())), ERROR_SUCCESS);
}

std::atomic<int> gSwitches{0};
std::atomic<long> gLastIndex{-1};
std::atomic<int32_t> gFirstSample{0};
int32_t* gInputHalves[2] = {nullptr, nullptr};

ASIOTime* SwitchTimeInfo(ASIOTime*, int32_t index, ASIOBool) {
  gLastIndex = index;
  gFirstSample = gInputHalves[index & 1][0];
  ++gSwitches;
  return nullptr;
}
void Switch(int32_t, ASIOBool) {}
void RateChanged(ASIOSampleRate) {}
int32_t Message(int32_t, int32_t, void*, double*) { return 0; }

TEST(AsioDriverListTest, ListsDriversInRegistryOrderWithTheirDescriptions) {
  platform::RegistryDeleteKey(u"HKEY_LOCAL_MACHINE\\SOFTWARE\\ASIO", true);
  SetText(u"HKEY_LOCAL_MACHINE\\SOFTWARE\\ASIO\\Alpha", u"CLSID", u"{00000000-0000-0000-0000-0000000000A1}");
  SetText(u"HKEY_LOCAL_MACHINE\\SOFTWARE\\ASIO\\Alpha", u"Description", u"Alpha Driver");
  // Value names in another case, and no description: the subkey names it.
  SetText(u"HKEY_LOCAL_MACHINE\\SOFTWARE\\ASIO\\Beta", u"clsid", u"{00000000-0000-0000-0000-0000000000B1}");
  // No class ID: not a driver.
  SetText(u"HKEY_LOCAL_MACHINE\\SOFTWARE\\ASIO\\Broken", u"Description", u"Broken");
  QRFX_Asio list;
  ASSERT_EQ(list.DriverNames().size(), 2u);
  EXPECT_EQ(list.DriverNames()[0], "Alpha Driver");
  EXPECT_EQ(list.DriverNames()[1], "Beta");
  EXPECT_EQ(list.IndexOf("Beta"), 1);
  EXPECT_EQ(list.IndexOf("beta"), -1);
  // Listed but not registered as a server: no driver, nothing kept.
  EXPECT_EQ(list.LoadDriver(0), nullptr);
  EXPECT_FALSE(list.IsLoaded(0));
  EXPECT_EQ(list.LoadDriver(7), nullptr);
}

TEST(AsioDriverListTest, SimulatedDriverRunsItsRampOnTheMachineClock) {
  platform::RegistryDeleteKey(u"HKEY_LOCAL_MACHINE\\SOFTWARE\\ASIO", true);
  ASSERT_TRUE(platform::asio::InstallSimulatedDriver(ZARN_AUDIO_ASIO_MODULE));
  HMODULE module = LoadLibraryW(reinterpret_cast<LPCWSTR>(simasio::kModulePath));
  ASSERT_NE(module, nullptr);
  auto configure = reinterpret_cast<simasio::ConfigureFunction>(GetProcAddress(module, "ZarnSimAsioConfigure"));
  auto counters = reinterpret_cast<simasio::CountersFunction>(GetProcAddress(module, "ZarnSimAsioCounters"));
  ASSERT_TRUE(configure && counters);
  simasio::Config config;
  config.inputs = 2;
  config.outputs = 0;
  config.rampStart = 1000;
  config.rampChannelStep = 0;
  configure(&config);
  // The module stays loaded for the program, its counters with it; this
  // run counts from here.
  gSwitches = 0;
  gLastIndex = -1;
  gFirstSample = 0;
  simasio::Counters before{};
  counters(&before);

  platform::Clock::SetManual(true);
  {
    QRFX_Asio list;
    ASSERT_EQ(list.IndexOf("ZARN Audio ASIO"), 0);
    IASIO* driver = list.LoadDriver(0);
    ASSERT_NE(driver, nullptr);
    EXPECT_EQ(list.LoadDriver(0), driver);
    ASIODriverInfo info{};
    ASSERT_EQ(driver->init(&info), ASIOTrue);
    char name[32];
    driver->getDriverName(name);
    EXPECT_STREQ(name, "ZARN Audio ASIO");
    ASIOBufferInfo buffers[2] = {{ASIOTrue, 0, {}}, {ASIOTrue, 1, {}}};
    ASIOCallbacks callbacks{&Switch, &RateChanged, &Message, &SwitchTimeInfo};
    ASSERT_EQ(driver->createBuffers(buffers, 2, 480, &callbacks), ASE_OK);
    gInputHalves[0] = static_cast<int32_t*>(buffers[0].buffers[0]);
    gInputHalves[1] = static_cast<int32_t*>(buffers[0].buffers[1]);
    ASSERT_EQ(driver->start(), ASE_OK);
    ASSERT_TRUE(platform::Clock::WaitForBlockedThreads(1));
    // 480 frames at 48 kHz: one buffer every 10 ms.
    platform::Clock::AdvanceMs(9);
    ASSERT_TRUE(platform::Clock::WaitForBlockedThreads(1));
    EXPECT_EQ(gSwitches, 0);
    platform::Clock::AdvanceMs(1);
    ASSERT_TRUE(platform::Clock::WaitForBlockedThreads(1));
    EXPECT_EQ(gSwitches, 1);
    EXPECT_EQ(gLastIndex, 0);
    EXPECT_EQ(gFirstSample, 1000);
    platform::Clock::AdvanceMs(10);
    ASSERT_TRUE(platform::Clock::WaitForBlockedThreads(1));
    EXPECT_EQ(gSwitches, 2);
    EXPECT_EQ(gLastIndex, 1);
    EXPECT_EQ(gFirstSample, 1480);
    EXPECT_EQ(driver->stop(), ASE_OK);
    EXPECT_EQ(driver->disposeBuffers(), ASE_OK);
    simasio::Counters seen{};
    counters(&seen);
    EXPECT_EQ(seen.instances, 1);
    EXPECT_EQ(seen.bufferSwitches - before.bufferSwitches, 2);
  }
  platform::Clock::SetManual(false);
  simasio::Counters seen{};
  counters(&seen);
  EXPECT_EQ(seen.instances, 0);
  FreeLibrary(module);
}

}  // namespace
