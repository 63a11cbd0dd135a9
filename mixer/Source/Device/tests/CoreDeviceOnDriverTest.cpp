// The effects-mixer core device against the real interface driver: the
// control device, selector switch and driver host, with a test unit behind
// them whose mixer-message, stream and meter queues the test fills as the
// interface would. A second transceiver plays the interface's end of the
// link.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "clientapi/fw/InterfaceApi.h"
#include "clientapi/fw/InterfaceOperations.h"
#include "drivers/interface/testing/TestAudioUnit.h"
#include "mixer/Source/Device/AnalysisSampleBlock.h"
#include "mixer/Source/Device/CoreDeviceWinFWFX.h"
#include "mixer/Source/Device/testing/CoreDeviceOnDriver.h"
#include "mixer/Source/Device/tests/MixerMessageTestSupport.h"
#include "mixer/model/params/ParamID.h"
#include "mixer/model/values/Value.h"
#include "mixer/model/wire/ParamIDTavrikmk3Converter.h"
#include "platform/win32/testing/TestSupport.h"

using namespace mixer_msg_test;
using interface_testing::TestAudioUnit;

namespace {

// Before the driver and the link's ends are built, gone after them.
struct MachineRootAndClock {
  platform::testing::ScopedMachineRoot fRoot;
  platform::testing::ScopedManualClock fClock;
};

class CoreDeviceOnDriverTest : public ::testing::Test,
                               protected MachineRootAndClock,
                               protected coredevice_testing::CoreDeviceOnDriver {
 protected:
  void SetUp() override { ASSERT_TRUE(StartCoreDevice(u"FX-UNIT-2")); }
  void TearDown() override { StopCoreDevice(); }
};

// The link comes up over the driver's message queues, and a pan change on
// the model's Value reaches the interface as a wire write.
TEST_F(CoreDeviceOnDriverTest, ModelChangesReachTheInterfaceThroughTheDriver) {
  Ticks(8);
  ASSERT_EQ(fCore->Transceiver().LinkState(), 2u);
  ASSERT_EQ(fInterface->LinkState(), 2u);
  fInterfaceLog.fLog.clear();
  Value* pan = fDevice->GetValueByID(BuildParamID(kBusInputProperty, 0, 1, kInputPan));
  ASSERT_NE(pan, nullptr);
  pan->SetValue(0.25f, 0, nullptr);
  Ticks(2);
  const std::string expected =
      "f " + Hex(ParamIDToWireAddress(BuildParamID(kBusInputProperty, 0, 1, kInputPan))) + " 0.25";
  const auto& log = fInterfaceLog.fLog;
  EXPECT_NE(std::find(log.begin(), log.end(), expected), log.end());
  // The interface's own change comes back the same way.
  fInterface->WriteFloat(ParamIDToWireAddress(BuildParamID(kBusInputProperty, 0, 1, kInputPan)), -0.5f);
  Ticks(2);
  EXPECT_EQ(pan->GetValue(), -0.5f);
}

// The meter stream and the analysis samples come from the unit's queues.
TEST_F(CoreDeviceOnDriverTest, MeterStreamAndAnalysisSamplesFromTheUnitsQueues) {
  StatusBlock status{};
  EXPECT_EQ(zarnfw::GetMixerMessageMaxSize(&status, coredevice_testing::CoreDeviceOnDriver::kDeviceID), 248u);
  EXPECT_EQ(status.code, 0u);
  AnalysisSampleBlock block{};
  fCore->ReadAnalysisSamples(&block);
  EXPECT_EQ(block.fCount, 0u);
  fUnit->QueueMeterBytes(0, std::vector<uint8_t>(192, 0x31));
  fUnit->QueueMeterBytes(1, std::vector<uint8_t>(192, 0x32));
  fCore->ReadAnalysisSamples(&block);
  EXPECT_NE(block.fCount, 0u);
  EXPECT_EQ(block.fFirst[0], 0x31u);
  EXPECT_EQ(block.fSecond[191], 0x32u);

  fUnit->QueueStreamBytes({1, 2, 3, 4, 5, 6});
  MeterStreamRequest request{4, 1};
  MeterStreamRecord record{};
  fCore->ReadMeterStream(&request, &record);
  EXPECT_EQ(record.fCount, 4u);
  EXPECT_EQ(record.fBytes[3], 4u);
  EXPECT_EQ(fUnit->QueuedStreamBytes(), 1u);
  request = {4, 0};
  fCore->ReadMeterStream(&request, &record);
  EXPECT_EQ(record.fCount, 0u);  // fewer than wanted: nothing taken
  EXPECT_EQ(fUnit->QueuedStreamBytes(), 1u);
}

}  // namespace
