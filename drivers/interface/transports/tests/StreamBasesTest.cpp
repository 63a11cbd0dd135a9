// The stream engine and buffer bases: the tick window, the output capacity,
// the sample and event writes, rate codes, bus-time arithmetic and the
// clock-source publishing into the shared stream status.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>

#include "drivers/interface/host/EngineSyncBlock.h"
#include "drivers/interface/transports/IOManager.h"
#include "drivers/interface/shell/BufferPool.h"
#include "drivers/interface/transports/InputBuffer.h"
#include "drivers/interface/transports/OutputProgram.h"
#include "drivers/interface/transports/SharedStreamStatus.h"
#include "drivers/interface/transports/StreamUnits.h"
#include "drivers/interface/transports/tests/TransportTestSupport.h"

// The engines see the shell's engine sync block as their shared status:
// the user count is its first word and the engines' words fit inside it.
static_assert(offsetof(SharedStreamStatus, users) == offsetof(EngineSyncBlock, streamingDevices));
static_assert(offsetof(SharedStreamStatus, reference) == offsetof(EngineSyncBlock, engineWords));
static_assert(sizeof(SharedStreamStatus) <= sizeof(EngineSyncBlock));
static_assert(alignof(EngineSyncBlock) >= alignof(SharedStreamStatus));

namespace {

using transport_test::ArrayOutputBuffer;

class PlainInputBuffer final : public InputBuffer {
 public:
  void EnableInput(bool) override {}
  void FeedStatus(bool) override {}
  const void* GetLayout() override { return nullptr; }
  void PrepareMidi() override {}
  void CopyFrames(uint32_t, const void*, void*) override {}
};

class PlainEngine final : public IOManager {
 public:
  void EnableMidi(bool) override {}
  void GetMeasuredRate(FixedPoint64* rate) override { *rate = FixedPoint64(); }
  void ReadInput(int32_t*, int32_t*, uint64_t*, uint64_t*) override {}
  bool TakeSyncBytes(uint32_t*, const uint8_t**) override { return false; }
  void WriteOutput(const int32_t*, const int32_t*) override {}
  uint32_t SendMidiBytes(void*, const uint8_t*, uint32_t) override { return 0; }
  void Stop() override {}
  bool IsLocked() override { return false; }
  const void* GetChannelLayout() override { return nullptr; }
  uint32_t GetFramesPerPeriod() override { return 0; }
  void Start() override { fAppliedClockSource = fClockSource; }
  void Halt() override {}
  void NotifyPeriod(uint32_t) override {}
};

// The window in long double: (8000 / rate) x 0x0C000000 at 95 % of
// 44.1 kHz and 104.5 % of 48 kHz, scaled by n / 8.
long double ModelTicks(int n, int perEight) {
  const long double rate = static_cast<long double>(n * perEight / 8);
  return 8000.0L / rate * 201326592.0L;
}

TEST(TickWindow, FollowsTheFormulaAndHalvesWithTheFramesPerPacket) {
  PlainInputBuffer buffer;
  EXPECT_EQ(buffer.SetFormat(8, 10, 0, 0, 2), 0);
  EXPECT_EQ(buffer.PacketQuadlets(), 2 + 8 * 10);
  EXPECT_NEAR(buffer.MaxTicksPerFrame(), 38'444'032, 1000);
  EXPECT_NEAR(buffer.MinTicksPerFrame(), 32'109'504, 1000);
  for (int n : {8, 16, 32}) {
    SCOPED_TRACE(n);
    const TickWindow w = ComputeTickWindow(n);
    // The fixed-point steps stay within a few ticks of the exact value.
    EXPECT_NEAR(w.maxTicksPerFrame, ModelTicks(n, 41895), 4);
    EXPECT_NEAR(w.minTicksPerFrame, ModelTicks(n, 50160), 4);
    const TickWindow eight = ComputeTickWindow(8);
    EXPECT_NEAR(w.maxTicksPerFrame, eight.maxTicksPerFrame * 8 / n, 2);
    EXPECT_NEAR(w.minTicksPerFrame, eight.minTicksPerFrame * 8 / n, 2);
  }
  // Measured periods are clamped into the window.
  EXPECT_EQ(buffer.ClampTicksPerFrame(1), buffer.MinTicksPerFrame());
  EXPECT_EQ(buffer.ClampTicksPerFrame(0x7FFFFFFF), buffer.MaxTicksPerFrame());
  EXPECT_EQ(buffer.ClampTicksPerFrame(33'554'432), 33'554'432);
}

TEST(OutputProgram, TakesItsScratchRecordFromThePoolAndTheTickWindow) {
  struct Program final : OutputProgram {
    using OutputProgram::OutputProgram;
    void CopyOutput(const int32_t*) override {}
    uint32_t SendMidiBytes(const uint8_t*, uint32_t) override { return 0; }
  };
  BufferPool* pool = new (std::nothrow) BufferPool;
  ASSERT_TRUE(pool->Construct(65536));
  // Push the pool's cursor to just before a 4 KiB boundary.
  ASSERT_NE(pool->Allocate(4096 - 24, 1, 0), nullptr);
  int client = 0;
  Program program(pool, 16, nullptr, &client);
  const uintptr_t scratch = reinterpret_cast<uintptr_t>(program.Scratch());
  ASSERT_NE(scratch, 0u);
  EXPECT_EQ(scratch % 16, 0u);
  EXPECT_EQ(scratch / 4096, (scratch + 7) / 4096);
  EXPECT_EQ(program.ClientWord(), &client);
  EXPECT_EQ(program.MaxTicksPerFrame(), ComputeTickWindow(16).maxTicksPerFrame);
  EXPECT_EQ(program.ClampTicksPerFrame(0), ComputeTickWindow(16).minTicksPerFrame);
  Program without(nullptr, 8, nullptr, nullptr);
  EXPECT_EQ(without.Scratch(), nullptr);
  delete pool;
}

TEST(OutputBuffer, CapacityIsThePeriodAtTheSlowestRateRoundedToTheStep) {
  const struct {
    int32_t frames, step, capacity;
  } cases[] = {
      {128, 1, 196},   // 128 x 64000 / 41895 = 195, + 1
      {128, 8, 200},   // (195 + 8) / 8 = 25 steps
      {512, 8, 784},   // 782 + 8 -> 98 steps
      {512, 16, 784},  // (782 + 16) / 16 = 49 steps
      {1024, 32, 1568},
      {16, 8, 32},  // 24 + 8 -> 4 steps
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.frames * 100 + c.step);
    struct Stepped final : OutputBuffer {
      Stepped(int32_t f, int32_t s) : OutputBuffer(8, f, 2, s) {}
      uint8_t* FrameData(int32_t) override { return nullptr; }
    } stepped(c.frames, c.step);
    EXPECT_EQ(stepped.CapacityFrames(), c.capacity);
    EXPECT_EQ(stepped.CapacityFrames() % c.step, 0);
  }
}

TEST(OutputBuffer, WriteSample16IsBigEndianInTheSlotAndSkipsMissingPackets) {
  ArrayOutputBuffer buffer(8, 16, 3);
  buffer.WriteSample16(9, static_cast<int16_t>(0x1234), 2);
  const uint8_t* slot = buffer.bytes.data() + 9 * 12 + 2 * 3;
  EXPECT_EQ(slot[0], 0x12);
  EXPECT_EQ(slot[1], 0x34);
  EXPECT_EQ(slot[2], 0x00);
  EXPECT_EQ(slot[3], 0xEE);  // the next slot is untouched
  EXPECT_EQ(buffer.Sample16(9, 2), 0x1234);
  buffer.WriteSample16(3, -2, 0);
  EXPECT_EQ(buffer.Sample16(3, 0), -2);
  // Frame 16 lies in packet 2, which has no frame data: nothing changes.
  const std::vector<uint8_t> before = buffer.bytes;
  buffer.WriteSample16(16, 0x7FFF, 0);
  buffer.WriteEvent(16, 0x8000, true);
  EXPECT_EQ(buffer.bytes, before);
}

TEST(OutputBuffer, EventPositionNeverPassesLimitMinusThree) {
  for (int32_t scale : {0x180000, 0x1000000, 0x2EE0000, 0x7FF8000}) {
    SCOPED_TRACE(scale);
    ArrayOutputBuffer buffer(8, 8, 2);
    buffer.SetEventScale(scale);
    const uint32_t limit = static_cast<uint32_t>(scale) >> 15;
    uint32_t highest = 0;
    for (uint32_t fraction = 0; fraction <= 0xFFFF; ++fraction) {
      buffer.WriteEvent(5, fraction, (fraction & 1) != 0);
      const uint8_t* at = buffer.bytes.data() + 5 * 8 + 2;
      const uint16_t word = static_cast<uint16_t>(at[0] | (at[1] << 8));
      ASSERT_EQ(word & 0x1000, 0x1000);
      ASSERT_EQ((word & 0x2000) != 0, (fraction & 1) != 0);
      const uint32_t position = word & 0x0FFF;
      ASSERT_LE(position, limit - 3) << fraction;
      highest = std::max(highest, position);
    }
    EXPECT_EQ(highest, limit - 3);
  }
  // Another byte offset, marker and level bit.
  ArrayOutputBuffer buffer(8, 8, 2);
  buffer.SetEventScale(0x1000000);
  buffer.SetEventFormat(4, 0x4000, 0x8000);
  buffer.WriteEvent(1, 0x8000, true);
  const uint8_t* at = buffer.bytes.data() + 8 + 4;
  EXPECT_EQ(at[0] | (at[1] << 8), 0x4000 | 0x8000 | 256);
}

TEST(StreamUnits, RatesMultipliersAndCycleArithmetic) {
  const uint32_t rates[] = {44100, 48000, 88200, 96000, 176400, 192000};
  for (int32_t code = 0; code < 6; ++code) EXPECT_EQ(RateFromCode(code), rates[code]);
  for (int32_t code : {6, 7, 100, -1}) EXPECT_EQ(RateFromCode(code), 0u);
  EXPECT_EQ(RateMultiplierFromCode(1), 1u);
  EXPECT_EQ(RateMultiplierFromCode(3), 2u);
  EXPECT_EQ(RateMultiplierFromCode(4), 4u);
  const struct {
    double difference, wrapped;
  } wraps[] = {{-4001, 3999}, {4001, -3999}, {-4000, -4000}, {4000, 4000}, {12001.5, -3998.5}, {-0.25, -0.25}};
  for (const auto& w : wraps) {
    EXPECT_DOUBLE_EQ(WrapCycles(FixedPoint64::FromDouble(w.difference)).ToDouble(), w.wrapped) << w.difference;
  }
  EXPECT_EQ(CyclesToTicks(FixedPoint64::FromDouble(1.5)), 0x12000000);
  EXPECT_DOUBLE_EQ(BusTimeToCycles(4096 * 7, 0x06000000).ToDouble(), 7.5);
  EXPECT_DOUBLE_EQ(BusWordToCycles((3u << 25) | (100u << 12) | 1536).ToDouble(), 100.5);
}

TEST(IOManager, ClockSourcePublishingAndTheAppliedSource) {
  SharedStreamStatus status{};
  status.clockSource = 77;
  PlainEngine engine;
  engine.SetStatus(&status);
  EXPECT_EQ(engine.GetAppliedClockSource(), 0);
  engine.SetClockSource({6, 0, {}});
  EXPECT_EQ(engine.GetClockSource(), 6);
  EXPECT_FALSE(engine.IsPublishing());
  EXPECT_EQ(status.clockSource, 77);  // not published
  EXPECT_EQ(engine.GetAppliedClockSource(), 0);  // nothing applied before Start
  engine.SetClockSource({3, 1, {}});
  EXPECT_EQ(status.clockSource, 3);
  engine.Start();
  EXPECT_EQ(engine.GetAppliedClockSource(), 3);
  // The FireWire-only slots keep their base answers.
  EXPECT_EQ(engine.GetReceiveDescriptorCount(), 0u);
  EXPECT_TRUE(engine.AttachBuffers());
}

}  // namespace
