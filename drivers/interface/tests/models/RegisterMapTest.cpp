// The register addresses of the interface units, their 32-bit forms on the
// USB and FireWire buses, and the reset address.
#include <gtest/gtest.h>

#include "drivers/interface/models/RegisterMap.h"

namespace {

using namespace RegisterMap;

TEST(RegisterMapTest, Addresses) {
  const std::pair<uint64_t, uint64_t> cases[] = {
      {Address(kControlQuadlet), 0xFFFFF0000B00ull},   {Address(kNotifyAddressHigh), 0xFFFFF0000B04ull},
      {Address(kNotifyAddressLow), 0xFFFFF0000B08ull}, {Address(kStreamFormat), 0xFFFFF0000B10ull},
      {Address(kConfigWord), 0xFFFFF0000B14ull},       {Address(kKeldorStatus), 0xFFFFF0000B18ull},
      {Address(kStreamMode), 0xFFFFF0000B1Cull},       {Address(kMeterConfig), 0xFFFFF0000B24ull},
      {Address(kBootVersion), 0xFFFFF0000B28ull},      {Address(kCommand), 0xFFFFF0000B2Cull},
      {Address32(kPanelCommand), 0xF0000B30ull},       {Address(kBlockNotifyHigh), 0xFFFFF0000B38ull},
      {Address(kBlockNotifyLow), 0xFFFFF0000B3Cull},   {Address(kAssignment), 0xFFFFF0000C04ull},
      {Address(kMixerFlagsHigh), 0xFFFFF0000C08ull},   {Address(kMixerFlagsLow), 0xFFFFF0000C14ull},
      {Address(kMixerEnable), 0xFFFFF0000C18ull},      {Address(kInputSettings), 0xFFFFF0000C1Cull},
      {Address(MixOutput(0)), 0xFFFFF0000C20ull},      {Address(MixOutput(3)), 0xFFFFF0000C2Cull},
      {Address(PresetNameQuadlet(3)), 0xFFFFF0000C4Cull}, {Address(kPresetCommand), 0xFFFFF0000C50ull},
      {Address(PanelTextQuadlet(3)), 0xFFFFF0000C6Cull},  {Address32(kInputValues), 0xF0000C70ull},
      {Address32(kInputValuesSecond), 0xF0000C74ull},  {Address32(kInputValuesVindle), 0xF0000C78ull},
      {Address32(kLorvakInputSettings), 0xF0000C80ull}, {Address32(kLorvakPairSettings), 0xF0000C84ull},
      {Address(kItem14), 0xFFFFF0000C90ull},           {Address(kMainConfig), 0xFFFFF0000C94ull},
      {Address(kVideoStatus), 0xFFFFF0000C98ull},      {Address(kTimecodeWord), 0xFFFFF0000C9Cull},
      {Address(kVideoMode), 0xFFFFF0000CA0ull},        {Address(kMonitorBytes), 0xFFFFF0000CA4ull},
      {Address(OutputPairSwitch(2)), 0xFFFFF0000CC8ull}, {Address(MixEntry(0, 0)), 0xFFFFF0004000ull},
      {Address(MixEntry(3, 31)), 0xFFFFF000437Cull},   {Address(DeviceInfoBlock(2)), 0xFFFFF0005020ull},
      {Address32(InputPairing(5)), 0xF0007014ull},     {kMixerMessageWindow, 0xFFFF00010000ull},
      {kHostStatusWord, 0xFFFF00000030ull},
  };
  for (const auto& [actual, expected] : cases) EXPECT_EQ(actual, expected) << std::hex << expected;
}

TEST(RegisterMapTest, ThirtyTwoBitFormReachesTheSameUsbRegister) {
  for (uint32_t offset : {kControlQuadlet, kConfigWord, kPanelCommand, kInputValues, MixEntry(2, 7),
                          InputPairing(31), kLorvakPairSettings}) {
    EXPECT_EQ(UsbRegisterOf(Address(offset)), UsbRegisterOf(Address32(offset))) << std::hex << offset;
    EXPECT_EQ(UsbRegisterOf(Address32(offset)), 0xF0000000u + offset);
    // On FireWire the 32-bit form goes to bus offset 0x0000_F000_xxxx.
    EXPECT_EQ(BusOffsetHigh(Address(offset)), 0xFFFF);
    EXPECT_EQ(BusOffsetHigh(Address32(offset)), 0);
    EXPECT_EQ(BusOffsetLow(Address32(offset)), BusOffsetLow(Address(offset)));
  }
}

TEST(RegisterMapTest, ResetAddressIsTheLowWordOnly) {
  EXPECT_TRUE(IsResetAddress(0xEDECAADAull));
  EXPECT_TRUE(IsResetAddress(0xFFFFEDECAADAull));
  EXPECT_FALSE(IsResetAddress(0xEDECAADBull));
  EXPECT_FALSE(IsResetAddress(Address(kControlQuadlet)));
}

TEST(RegisterMapTest, ControlFlags) {
  EXPECT_EQ(kControlStart, 0xC0C00000u);
  EXPECT_EQ(kControlStop, 0x80800000u);
  EXPECT_EQ(kMaxBlockBytes, 248u);
}

}  // namespace
