// The first-generation USB unit on its own, as the bus drives it: its
// answers to register messages and the test modes that spoil them, its
// notifications, the block writes it hands on, and the frames it presents
// from isochronous OUT packets at their stamps.
#include <gtest/gtest.h>

#include <vector>

#include "hardware/MachineDescription.h"
#include "hardware/usb/FirstGenerationUsbUnit.h"

namespace hardware {
namespace {

using Bytes = std::vector<uint8_t>;

class FirstGenerationUsbUnitTest : public ::testing::Test {
 protected:
  FirstGenerationUsbUnitTest() {
    UsbUnit::DeviceDescriptor d;
    d.idProduct = 53;
    d.bcdDevice = 53;
    fUnit = std::make_unique<FirstGenerationUsbUnit>("Tavrikmk3Hybrid", d, 0x53);
  }
  void Send(int64_t m, Bytes message) {
    fUnit->BulkOut(FirstGenerationUsbUnit::kCommandOut, m, message.data(), static_cast<uint32_t>(message.size()));
  }
  bool Take(int64_t m, Bytes* out) { return fUnit->TakeIn(FirstGenerationUsbUnit::kResponseIn, m, out); }

  std::unique_ptr<FirstGenerationUsbUnit> fUnit;
};

TEST_F(FirstGenerationUsbUnitTest, TestModesDropAnswerWithTheWrongKindOrAnswerLate) {
  fUnit->SetRegister(0x20, 0x01020304);
  const Bytes read = {9, 4, 0x20, 0, 0, 0xF0};
  const Bytes response = {9, 6, 0, 0, 0x20, 0, 0, 0xF0, 4, 3, 2, 1};
  struct Case {
    FirstGenerationUsbUnit::Reply reply;
    int64_t takenAt;  // -1: never
    uint8_t kind;
  };
  for (const Case c : {Case{FirstGenerationUsbUnit::Reply::kNormal, 100, 6}, Case{FirstGenerationUsbUnit::Reply::kDrop, -1, 0},
                       Case{FirstGenerationUsbUnit::Reply::kWrongKind, 100, 2},
                       Case{FirstGenerationUsbUnit::Reply::kLate, 140, 6}}) {
    SCOPED_TRACE(static_cast<int>(c.reply));
    fUnit->SetReply(c.reply, 1, 40);
    Send(100, read);
    Bytes got;
    EXPECT_EQ(Take(139, &got), c.takenAt == 100);
    if (c.takenAt == 140) {
      EXPECT_TRUE(Take(140, &got));
    }
    if (c.takenAt < 0) {
      EXPECT_FALSE(Take(10000, &got));
      continue;
    }
    EXPECT_EQ(got[1], c.kind);
    if (c.kind == 6) {
      EXPECT_EQ(got, response);
    }
    // Only the next request was spoilt.
    Send(200, read);
    ASSERT_TRUE(Take(200, &got));
    EXPECT_EQ(got, response);
  }
}

TEST_F(FirstGenerationUsbUnitTest, NotificationsCarryTheirTagsAndBlockWritesReachTheHandlerBoundedByTheMessage) {
  Bytes status;
  fUnit->SendStatusWord(0x12345678);
  ASSERT_TRUE(Take(0, &status));
  EXPECT_EQ(status, (Bytes{0, 0, 0, 0, 0x00, 0x44, 0x44, 0x00, 0x78, 0x56, 0x34, 0x12}));
  const uint8_t data[3] = {0xA1, 0xA2, 0xA3};
  fUnit->SendStatusBlock(data, 3);
  Bytes block;
  ASSERT_TRUE(Take(0, &block));
  EXPECT_EQ(block, (Bytes{0, 1, 3, 0, 0x00, 0x88, 0x88, 0x00, 0xA1, 0xA2, 0xA3}));
  Bytes handed;
  fUnit->SetBlockHandler([&](uint32_t address, const uint8_t* bytes, uint32_t n) {
    EXPECT_EQ(address, 0x00C00000u);
    handed.assign(bytes, bytes + n);
    return true;
  });
  // A length byte of 200 on a message of 4 data bytes hands on the 4.
  Send(0, {3, 1, 200, 0, 0x00, 0x00, 0xC0, 0x00, 1, 2, 3, 4});
  EXPECT_EQ(handed, (Bytes{1, 2, 3, 4}));
  Bytes ack;
  ASSERT_TRUE(Take(0, &ack));
  EXPECT_EQ(ack[0], 3);
  EXPECT_EQ(ack[1], 2);
}

TEST_F(FirstGenerationUsbUnitTest, OutputFramesArePresentedAtTheirStampsAndEmptyPacketsAndLateFramesCount) {
  ASSERT_TRUE(fUnit->SelectInterface(0, 1));
  Send(800, {1, 0, 0, 0, 0x00, 0x0B, 0, 0xF0, 0x02, 0x00, 0xC0, 0xC0});
  ASSERT_TRUE(fUnit->IsStreaming());
  const auto frames = fUnit->GetProfile().FramesAt(1);
  const uint32_t frameBytes = FirstGenerationUsbUnit::FrameBytes(frames.outSlots);
  const uint32_t offset = frames.outSampleOffset;
  auto packet = [&](int64_t m, int64_t aheadCounts, int32_t sample) {
    Bytes p(frameBytes, 0);
    const uint32_t stamp = fUnit->DeviceCountAt(m * 3072) + static_cast<uint32_t>(aheadCounts);
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(stamp >> (24 - 8 * i));
    p[offset] = static_cast<uint8_t>(sample >> 16);
    p[offset + 1] = static_cast<uint8_t>(sample >> 8);
    p[offset + 2] = static_cast<uint8_t>(sample);
    p[9] = 0x90;
    p[10] = 1;
    fUnit->IsochOut(FirstGenerationUsbUnit::kIsochOut, m, p.data(), frameBytes);
  };
  packet(810, 30000, 0x123456);
  packet(811, 31250, -2);
  fUnit->IsochOut(FirstGenerationUsbUnit::kIsochOut, 812, nullptr, 0);
  packet(813, -7500, 5);  // stamped a microframe before it came
  EXPECT_EQ(fUnit->Capture(0), (std::vector<int32_t>{0x123456, -2, 5}));
  EXPECT_EQ(fUnit->EmptyOutPackets(), 1u);
  EXPECT_EQ(fUnit->OutPackets(), 4u);
  EXPECT_EQ(fUnit->LateFrames(), 1u);
  EXPECT_EQ(fUnit->HeardMidi(), (Bytes{0x90, 0x90, 0x90}));
}

TEST(UsbMachineDescription, FirstGenerationProductsGetTheirUnitWithDriftAndSources) {
  MachineDescription d;
  std::string error;
  ASSERT_TRUE(MachineDescription::Parse("usb A product=53 release=53 drift=-500 sources=counter,silence\nusb B product=99\n",
                                        &d, &error))
      << error;
  MachineDescription again;
  ASSERT_TRUE(MachineDescription::Parse(d.Format(), &again, &error)) << error;
  EXPECT_EQ(again.Format(), d.Format());
  EXPECT_NE(std::dynamic_pointer_cast<FirstGenerationUsbUnit>(MakeUnit(d.units[0])), nullptr);
  EXPECT_EQ(std::dynamic_pointer_cast<FirstGenerationUsbUnit>(MakeUnit(d.units[1])), nullptr);
}

}  // namespace
}  // namespace hardware
