#include <gtest/gtest.h>

#include "mixer/Source/Device/CoreDeviceTick.h"
#include "mixer/Source/Device/tests/FakeCoreDevice.h"

namespace {

using Calls = std::vector<std::string>;

// Records what the tick asks of the controller, in one log with the core
// device's calls.
class RecordingHost : public CoreDeviceTickHost {
 public:
  explicit RecordingHost(FakeCoreDevice& device) : fDevice(device) {}
  void RefreshFromDevice() override { fDevice.Log("RefreshFromDevice"); }
  void RebuildPhonesMenu() override {
    fDevice.Log("RebuildPhonesMenu");
    fMenu = PhonesAssignEntries(fDevice);
  }
  bool IsReadyForTraffic() override { return fReady; }
  void OpenOSCBatch() override { fDevice.Log("OpenOSCBatch"); }
  void CloseOSCBatch() override { fDevice.Log("CloseOSCBatch"); }
  void FlushOSC() override { fDevice.Log("FlushOSC"); }
  void PumpControlSurfaces() override { fDevice.Log("PumpControlSurfaces"); }

  FakeCoreDevice& fDevice;
  bool fReady = true;
  std::vector<PhonesAssignEntry> fMenu;
};

TEST(CoreStatusWord, ClearKeepsTheTransportsStickyBits) {
  const struct {
    uint32_t sticky;
    uint32_t set;
    uint32_t afterClear;
  } kCases[] = {
      {kCoreStickyFireWire, 0x14, 0x10},  {kCoreStickyOther, 0x14, 0x10},
      {kCoreStickyFireWire, 0x84, 0x80},  {kCoreStickyOther, 0x84, 0x00},
      {kCoreStickyFireWire, 0x204, 0x00}, {kCoreStickyFireWire, 0x294, 0x90},
  };
  for (const auto& c : kCases) {
    CoreStatusWord word(c.sticky);
    word.Set(c.set);
    EXPECT_EQ(word.Get(), c.set);
    word.Clear();
    EXPECT_EQ(word.Get(), c.afterClear) << std::hex << c.sticky << " " << c.set;
    word.Clear();
    EXPECT_EQ(word.Get(), c.afterClear);
  }
}

TEST(CoreDeviceTick, OrderOnAnIdleDevice) {
  FakeCoreDevice device;
  RecordingHost host(device);
  RunCoreDeviceTick(device, host);
  EXPECT_EQ(device.fCalls, (Calls{"GetStatusFlags", "OpenOSCBatch", "ExchangeMessages",
                                  "UpdateDeviceState", "CloseOSCBatch", "OpenOSCBatch",
                                  "PollMeters", "CloseOSCBatch", "FlushOSC",
                                  "PumpControlSurfaces"}));
}

TEST(CoreDeviceTick, ChangedStateRefreshesAndRebuildsThePhonesMenuFirst) {
  FakeCoreDevice device;
  device.fPhones = {{UString(u"Follow Active Mix"), kPhonesFollowActiveMix, true},
                    {UString(u"Main 1-2"), 0, false}};
  RecordingHost host(device);
  device.SetStatusFlags(kCoreStatusChanged | kCoreStatusTimecodeChanged);
  RunCoreDeviceTick(device, host);
  ASSERT_GE(device.fCalls.size(), 4u);
  EXPECT_EQ(Calls(device.fCalls.begin(), device.fCalls.begin() + 4),
            (Calls{"GetStatusFlags", "RefreshFromDevice", "RebuildPhonesMenu",
                   "ClearStatusFlags"}));
  EXPECT_EQ(device.fCalls.back(), "PumpControlSurfaces");
  EXPECT_EQ(device.GetStatusFlags(), 0u);
  ASSERT_EQ(host.fMenu.size(), 2u);
  EXPECT_EQ(host.fMenu[0].fValue, 255);
  EXPECT_TRUE(host.fMenu[0].fSelected);
  EXPECT_EQ(host.fMenu[1].fName, UString(u"Main 1-2"));
}

TEST(CoreDeviceTick, OtherFlagsAreClearedWithoutRefresh) {
  FakeCoreDevice device;
  RecordingHost host(device);
  device.SetStatusFlags(kCoreStatusTimecodeChanged);
  RunCoreDeviceTick(device, host);
  EXPECT_EQ(Calls(device.fCalls.begin(), device.fCalls.begin() + 2),
            (Calls{"GetStatusFlags", "ClearStatusFlags"}));
  EXPECT_EQ(device.GetStatusFlags(), 0u);
}

TEST(CoreDeviceTick, RemovedDeviceStaysSilent) {
  for (uint32_t sticky : {kCoreStickyFireWire, kCoreStickyOther}) {
    FakeCoreDevice device(sticky);
    RecordingHost host(device);
    device.SetStatusFlags(kCoreStatusChanged | kCoreStatusNoDevice);  // device removed
    for (int tick = 0; tick < 3; ++tick) {
      device.fCalls.clear();
      RunCoreDeviceTick(device, host);
      EXPECT_EQ(device.fCalls, (Calls{"GetStatusFlags"}));
    }
    device.ClearStatusFlags();
    EXPECT_EQ(device.fStatus.Get(), kCoreStatusNoDevice);
  }
}

TEST(CoreDeviceTick, DeviceAddedSilencesOnlyFireWireTransportsForGood) {
  FakeCoreDevice fireWire(kCoreStickyFireWire);
  FakeCoreDevice usb(kCoreStickyOther);
  RecordingHost fireWireHost(fireWire), usbHost(usb);
  fireWire.SetStatusFlags(kCoreStatusChanged | kCoreStatusDeviceAdded);
  usb.SetStatusFlags(kCoreStatusChanged | kCoreStatusDeviceAdded);
  RunCoreDeviceTick(fireWire, fireWireHost);
  RunCoreDeviceTick(usb, usbHost);
  // Both are silent while the mark is there; a clear from elsewhere drops it
  // on the others only.
  EXPECT_EQ(fireWire.fCalls, (Calls{"GetStatusFlags"}));
  EXPECT_EQ(usb.fCalls, (Calls{"GetStatusFlags"}));
  fireWire.ClearStatusFlags();
  usb.ClearStatusFlags();
  EXPECT_EQ(fireWire.fStatus.Get(), kCoreStatusDeviceAdded);
  EXPECT_EQ(usb.fStatus.Get(), 0u);
}

TEST(CoreDeviceTick, NotReadyForTrafficOnlyPumpsSurfaces) {
  FakeCoreDevice device;
  RecordingHost host(device);
  host.fReady = false;
  RunCoreDeviceTick(device, host);
  EXPECT_EQ(device.fCalls, (Calls{"GetStatusFlags", "PumpControlSurfaces"}));
}

TEST(CoreDeviceTick, ExceptionEndsTheTickAndClosesTheBatch) {
  FakeCoreDevice device;
  RecordingHost host(device);
  device.fThrowInExchange = true;
  EXPECT_NO_THROW(RunCoreDeviceTick(device, host));
  EXPECT_EQ(device.fCalls,
            (Calls{"GetStatusFlags", "OpenOSCBatch", "ExchangeMessages", "CloseOSCBatch"}));
  // The next tick runs as usual.
  device.fThrowInExchange = false;
  device.fCalls.clear();
  RunCoreDeviceTick(device, host);
  EXPECT_EQ(device.fCalls.back(), "PumpControlSurfaces");
}

TEST(CoreDevice, PhonesEntriesStopAtTheFirstMissingIndex) {
  FakeCoreDevice device;
  device.fPhones = {{UString(u"A"), 1, false}, {UString(u"B"), 2, true}};
  const std::vector<PhonesAssignEntry> entries = PhonesAssignEntries(device);
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[1].fName, UString(u"B"));
  device.fPhones.clear();
  EXPECT_TRUE(PhonesAssignEntries(device).empty());
}

}  // namespace
