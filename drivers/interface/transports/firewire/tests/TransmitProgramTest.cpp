// The transmit program as the simulated unit hears it: the primers, the
// first data packet's cycle, the counter, the share of packets that carry
// frames, one-frame adjustments and the MIDI schedule.
#include <gtest/gtest.h>

#include "drivers/interface/transports/firewire/tests/StreamBench.h"
#include "platform/win32/clock.h"

namespace fw_test {
namespace {

class TransmitStream : public StreamBench {};

// The packets with frames, in order.
std::vector<hardware::HeardPacket> WithFrames(const std::vector<hardware::HeardPacket>& heard) {
  std::vector<hardware::HeardPacket> out;
  for (const auto& p : heard)
    if (p.frames) out.push_back(p);
  return out;
}

TEST_F(TransmitStream, DataFollowsTheNinetyPrimersOnTheStartCycleWithACountingCounter) {
  Options o;
  ASSERT_TRUE(StartStream(o));
  ASSERT_TRUE(RunUntilState(IOManagerFireWire::kLocked, 2000));
  Run(1000);
  const auto heard = fUnit->HeardPackets();
  size_t first = 0;
  while (first < heard.size() && heard[first].frames == 0) ++first;
  ASSERT_LT(first, heard.size());
  ASSERT_GE(first, 91u) << "ring A's packet and the 90 primers come first";
  EXPECT_EQ(heard[first].cycle % 8000, fEngine->Output()->StartCycle());
  const uint32_t latency = fProvider->GetTransmitLatency();
  // Ring A's packet went out latency + 90 cycles before the first frames;
  // everything between was header-only, one packet a cycle.
  const size_t a = first - (latency + 90);
  EXPECT_EQ(heard[first].cycle - heard[a].cycle, static_cast<int64_t>(latency + 90));
  for (size_t i = a; i < first; ++i) {
    EXPECT_EQ(heard[i].frames, 0u) << i;
    EXPECT_EQ(heard[i].counter, 0u);
    if (i > a) {
      EXPECT_EQ(heard[i].cycle, heard[i - 1].cycle + 1);
    }
  }
  EXPECT_EQ(heard[first].firstStamp, (fEngine->Output()->StartCycle() << 12)) << "presented from the cycle's start";
  EXPECT_EQ(heard[first].counter, 8u);
  EXPECT_EQ(fUnit->CounterErrors(), 0u);
  // At 48 kHz six frames are due a cycle: three packets in four carry eight.
  size_t data = 0, all = 0;
  for (size_t i = first; i < heard.size(); ++i, ++all)
    if (heard[i].frames) ++data;
  EXPECT_NEAR(static_cast<double>(data) / all, 0.75, 0.01);
  EXPECT_EQ(fUnit->LateFrames(), 0u);
}

TEST_F(TransmitStream, AFrameAdjustmentLeavesFramesOutOrAddsOne) {
  Options o;
  ASSERT_TRUE(StartStream(o));
  ASSERT_TRUE(RunUntilState(IOManagerFireWire::kLocked, 2000));
  Run(200);
  auto count = [&](uint32_t frames) {
    size_t n = 0;
    for (const auto& p : fUnit->HeardPackets())
      if (p.frames == frames) ++n;
    return n;
  };
  ASSERT_EQ(count(7), 0u);
  ASSERT_EQ(count(1), 0u);
  fEngine->Output()->SetFrameAdjustment(2);
  Run(200);
  // One frame fewer in the last data packet of each of the next two periods.
  const auto heard = WithFrames(fUnit->HeardPackets());
  std::vector<size_t> short_;
  for (size_t i = 0; i < heard.size(); ++i)
    if (heard[i].frames == 7) short_.push_back(i);
  ASSERT_EQ(short_.size(), 2u);
  EXPECT_EQ(short_[1] - short_[0], fEngine->PacketsPerPeriod()) << "a period apart";
  fEngine->Output()->SetFrameAdjustment(-1);
  Run(200);
  EXPECT_EQ(count(1), 1u) << "one empty packet carried one frame";
  EXPECT_EQ(count(7), 2u);
  EXPECT_EQ(fUnit->CounterErrors(), 0u);
  EXPECT_EQ(fUnit->LateFrames(), 0u);
  EXPECT_EQ(fEngine->GetState(), IOManagerFireWire::kLocked);
}

TEST_F(TransmitStream, MidiBytesArePresentedNoEarlierThanEightCyclesAheadAndSpacedOut) {
  Options o;
  ASSERT_TRUE(StartStream(o));
  const uint8_t bytes[] = {0x90, 0x40, 0x7F, 0x80, 0x40, 0x00};
  EXPECT_EQ(fEngine->SendMidiBytes(nullptr, bytes, 6), 0u) << "only a locked engine sends MIDI";
  ASSERT_TRUE(RunUntilState(IOManagerFireWire::kLocked, 2000));
  Run(3);
  const int64_t now = platform::Clock::Now() * 3072 / 1250;  // offset ticks from cycle 0
  EXPECT_EQ(fEngine->SendMidiBytes(nullptr, bytes, 6), 6u);
  Run(100);
  const auto midi = fUnit->HeardMidi();
  ASSERT_EQ(midi.size(), 6u);
  const int64_t frame = 512;  // 48 kHz in offset ticks
  const int64_t spacing = 2 * 3072 + 1846;
  for (size_t i = 0; i < midi.size(); ++i) {
    EXPECT_EQ(midi[i].byte, bytes[i]);
    EXPECT_GE(midi[i].ticks, now + 8 * 3072) << i;
    if (i) {
      EXPECT_NEAR(midi[i].ticks - midi[i - 1].ticks, spacing, frame) << i;
    }
  }
  EXPECT_LT(midi[0].ticks, now + 8 * 3072 + frame + 3072) << "the first goes as early as allowed";
}

}  // namespace
}  // namespace fw_test
