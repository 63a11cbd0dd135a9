// What the tests of the core devices that read the driver's mixer image
// share: the booted driver with a test unit of the type under test, the
// console's tick on the manual clock, the operations that reached the
// driver, the unit's sample rate, and a snapshot of every Value to tell
// which ones a tick changed.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "drivers/interface/host/DriverHoster.h"
#include "drivers/interface/host/MixerRecords.h"
#include "drivers/interface/testing/TestAudioUnit.h"
#include "framework/core/FileSpecification.h"
#include "framework/items/ContainerItem.h"
#include "framework/items/ItemFile.h"
#include "framework/items/LocalizedString.h"
#include "framework/items/ResourceAccess.h"
#include "mixer/Source/Device/CoreDeviceTick.h"
#include "mixer/Source/Device/testing/CoreDeviceOnDriver.h"
#include "mixer/app/DeviceControllerClient.h"
#include "mixer/model/params/ParamID.h"
#include "mixer/model/tables/DeviceLegacy.h"
#include "mixer/model/values/Value.h"
#include "platform/win32/clock.h"
#include "platform/win32/shell.h"
#include "platform/win32/testing/TestSupport.h"

namespace image_core_test {

// Before the driver is loaded, gone after it.
struct MachineRootAndClock {
  platform::testing::ScopedMachineRoot fRoot;
  platform::testing::ScopedManualClock fClock;
};

// Counts the owner's refreshes.
class CountingOwner : public DeviceControllerClient {
 public:
  void RefreshFromDevice() override { ++fRefreshes; }
  int fRefreshes = 0;
};

// The controller's side of the tick, counting what it was asked.
class TickHost : public CoreDeviceTickHost {
 public:
  void RefreshFromDevice() override { ++fRefreshes; }
  void RebuildPhonesMenu() override { ++fMenuRebuilds; }
  bool IsReadyForTraffic() override { return true; }
  void OpenOSCBatch() override {}
  void CloseOSCBatch() override {}
  void FlushOSC() override {}
  void PumpControlSurfaces() override {}
  int fRefreshes = 0;
  int fMenuRebuilds = 0;
};

// Every Value of the model by its ParamID, with its value.
inline std::map<ParamID, float> SnapshotValues(Device& device) {
  std::map<ParamID, float> values;
  auto take = [&](uint32_t kind, uint32_t channel, uint32_t section, uint32_t parameter) {
    const ParamID id = BuildParamID(kind, channel, section, parameter);
    if (Value* v = device.GetValueByID(id)) values[id] = v->GetValue();
  };
  for (uint32_t c = 0; c < 32; ++c)
    for (uint32_t p = 0; p < 30; ++p) take(kInputProperty, c, 0, p);
  for (uint32_t m = 0; m < 16; ++m)
    for (uint32_t i = 0; i < 32; ++i)
      for (uint32_t p = 0; p < 12; ++p) take(kBusInputProperty, m, i, p);
  for (uint32_t m = 0; m < 16; ++m)
    for (uint32_t p = 0; p < 11; ++p) take(kBusProperty, m, 0, p);
  for (uint32_t c = 0; c < 32; ++c)
    for (uint32_t p = 0; p < 14; ++p) {
      take(kOutputProperty, c, 0, p);
      take(kOutputProperty, c, kMaster, p);
    }
  for (uint32_t p = 0; p < 33; ++p) take(kDeviceProperty, 0, 0, p);
  return values;
}

// The ParamIDs whose values differ between two snapshots.
inline std::vector<ParamID> ChangedValues(const std::map<ParamID, float>& before,
                                          const std::map<ParamID, float>& after) {
  std::vector<ParamID> changed;
  for (const auto& [id, v] : after) {
    auto it = before.find(id);
    if (it == before.end() || it->second != v) changed.push_back(id);
  }
  return changed;
}

template <class Core>
class ImageCoreDeviceTest : public ::testing::Test,
                            protected MachineRootAndClock,
                            protected coredevice_testing::CoreDeviceOnDriverOf<Core, DeviceLegacy, 2> {
 protected:
  using Base = coredevice_testing::CoreDeviceOnDriverOf<Core, DeviceLegacy, 2>;
  using Base::fCore;
  using Base::fDevice;
  using Base::fSwitch;
  using Base::fUnit;

  // The console's words come from a string table on the machine that
  // translates the two the core devices show, so a test sees the lookup at
  // work; every other word falls back to its key.
  void SetUp() override {
    WCHAR programFiles[260] = {};
    ASSERT_EQ(SHGetFolderPathW(nullptr, CSIDL_PROGRAM_FILESX86, nullptr, 0, programFiles), 0);
    const UString resources = UString(programFiles) + UString(u"\\ZARN\\ImageCoreTests\\Resources");
    SHCreateDirectoryExW(nullptr, resources.CStr(), nullptr);
    auto table = Orvanta::ContainerItem::Create(UString(u"LocalizableStrings"));
    table->AddUString(UString(u"Disabled"), UString(kDisabled));
    table->AddUString(UString(u"Follow Active Mix"), UString(kFollowActiveMix));
    Orvanta::WriteItemFile(Orvanta::FileSpecification(resources + UString(u"\\LocalizableStrings.xml")), table);
    Orvanta::ResourceAccess::Instance().Initialize(UString(u"ImageCoreTests"));
    Orvanta::ResourceAccess::Instance().SetLanguage(Orvanta::LanguageCode("enUS"));
    Orvanta::ForgetLocalizableStrings();
  }
  void TearDown() override {
    Base::StopCoreDevice();
    interface_testing::TestAudioUnit::sNextOptions = {};
    Orvanta::ForgetLocalizableStrings();
  }

  static constexpr char16_t kDisabled[] = u"Aus";
  static constexpr char16_t kFollowActiveMix[] = u"Folgt dem aktiven Mix";

  // The unit of `type` and its core device, owned by fOwner.
  void Start(int32_t type, const char16_t* uniqueID = u"IMAGE-UNIT-1") {
    this->UseDeviceType(type);
    ASSERT_TRUE(this->StartCoreDevice(uniqueID, &fOwner));
  }

  // The console's 30 Hz tick, the clock moved on by one period first.
  void Tick(int n = 1) {
    for (int i = 0; i < n; ++i) {
      platform::Clock::Advance(platform::kTicksPerSecond / 30);
      RunCoreDeviceTick(*fCore, fHost);
    }
  }

  // The driver's rate, without a restart of the (stopped) engine.
  void SetRate(uint32_t rate) {
    StatusBlock status{};
    DriverHoster* host = DriverHoster::Instance(&status);
    const uint32_t mult = rate >= 176400 ? 4 : rate >= 88200 ? 2 : 1;
    host->SetRateMultiplier(&status, mult);
    host->SetSampleRate(&status, rate);
    ASSERT_EQ(status.code, 0u);
    ASSERT_EQ(host->GetSampleRate(&status), rate);
  }

  Value* Find(uint32_t kind, uint32_t channel, uint32_t section, uint32_t parameter) {
    return fDevice->GetValueByID(BuildParamID(kind, channel, section, parameter));
  }
  void Send(uint32_t kind, uint32_t channel, uint32_t section, uint32_t parameter, float v) {
    fCore->SetParamValue(BuildParamID(kind, channel, section, parameter), v, 0);
  }
  std::vector<std::string> Sends() { return fSwitch.Sends(); }
  MixerImage& Panel() { return fUnit->Hardware(); }

  CountingOwner fOwner;
  TickHost fHost;
};

}  // namespace image_core_test
