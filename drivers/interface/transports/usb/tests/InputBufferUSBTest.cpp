// The first-generation input buffer on a ring written as the unit writes
// it: marked packets found and taken in order past empty microframes, a
// period copied into client blocks at each rate multiplier, MIDI bytes
// and device packets picked out, and timecode samples counted at the
// stream's rate.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "drivers/interface/models/Driver.h"
#include "drivers/interface/models/ModelDescriptor.h"
#include "drivers/interface/transports/TimecodeEngine.h"
#include "drivers/interface/transports/usb/InputBufferUSB.h"
#include "platform/wdm/Machine.h"

namespace {

constexpr uint32_t kSlots = 12;
constexpr uint32_t kQuadlets = 9;  // (12 & 2) + 3 * (12 / 4)
constexpr uint32_t kFrameBytes = kQuadlets * 4;
constexpr uint32_t kChannels = 8;
constexpr uint32_t kSampleOffset = 12;

// A model class of a given model code that keeps the device packets it is
// handed (the first byte of each).
class PacketModel final : public Driver {
 public:
  PacketModel(uint32_t modelCode, DeviceContext& context)
      : Driver(0, context, nullptr, FindModelDescriptor(modelCode), 0) {}
  NTSTATUS InitializeHardware() override { return STATUS_SUCCESS; }
  void ReadBootVersion(PKEVENT, uint32_t, char16_t*) override {}
  bool HandleStatusFlags(uint32_t) override { return false; }
  uint32_t ComputeClockConfig(StatusBlock*, const ClockRoute&, uint32_t, uint32_t, uint32_t) override { return 0; }
  uint32_t ClockToInternal(uint32_t word) override { return word; }
  void PrepareStart(StatusBlock*, uint32_t, const void*) override {}
  void HandleDevicePacket(const uint8_t* bytes) override { packets.push_back(bytes); }
  std::vector<const uint8_t*> packets;
};

class InputRing : public ::testing::Test {
 protected:
  void Make(uint32_t g, uint32_t e, uint32_t multiplier, Driver* model = nullptr) {
    fG = g;
    fE = e;
    fStride = g * kFrameBytes;
    fRing.assign(static_cast<size_t>(InputBufferUSB::kRingPackets) * fStride, 0);
    fLayout = {kChannels, kSlots, kChannels, kSampleOffset, 0, kSlots, kChannels, kSampleOffset, 0,
               kQuadlets, kQuadlets, model};
    fBuffer.reset(new (std::nothrow) InputBufferUSB);
    ASSERT_NE(fBuffer, nullptr);
    ASSERT_TRUE(fBuffer->Initialize(g, e, multiplier, &fLayout, fRing.data(), static_cast<uint32_t>(fRing.size())));
    fBuffer->SetHostHooks({&InputRing::PostMidi, &InputRing::Listeners, this});
  }
  uint8_t* Frame(uint32_t packet, uint32_t f) { return &fRing[static_cast<size_t>(packet) * fStride + f * kFrameBytes]; }
  // Packet `index` as the unit writes it: the frames numbered from
  // index * g, each sample (frame << 4 | channel) in 24 bits, the mark.
  void Write(uint32_t index) {
    for (uint32_t f = 0; f < fG; ++f) {
      uint8_t* frame = Frame(index, f);
      for (uint32_t c = 0; c < kChannels; ++c) {
        const uint32_t v = Sample(index * fG + f, c);
        frame[kSampleOffset + 3 * c] = static_cast<uint8_t>(v >> 16);
        frame[kSampleOffset + 3 * c + 1] = static_cast<uint8_t>(v >> 8);
        frame[kSampleOffset + 3 * c + 2] = static_cast<uint8_t>(v);
      }
    }
    Frame(index, 0)[11] = InputBufferUSB::kWrittenMark;
  }
  static uint32_t Sample(uint32_t frame, uint32_t channel) { return ((frame << 4) | channel) & 0xFFFFFF; }
  static void PostMidi(void* context, uint32_t, const uint8_t* bytes, uint32_t count) {
    auto* self = static_cast<InputRing*>(context);
    self->fMidi.insert(self->fMidi.end(), bytes, bytes + count);
  }
  static bool Listeners(void* context) { return static_cast<InputRing*>(context)->fListeners; }

  platform::wdm::Machine fMachine;
  uint32_t fG = 0, fE = 0, fStride = 0;
  std::vector<uint8_t> fRing;
  StreamFormat fLayout = {};
  std::unique_ptr<InputBufferUSB> fBuffer;
  std::vector<uint8_t> fMidi;
  bool fListeners = true;
};

TEST_F(InputRing, AScanTakesTheMarkedPacketsPastEmptyMicroframesAndKeepsTheLastForLater) {
  Make(8, 8, 1);
  // Empty microframes at 3 and 7, marked packets up to 12.
  const uint32_t marked[] = {0, 1, 2, 4, 5, 6, 8, 9, 10, 11, 12};
  for (uint32_t i : marked) Write(i);
  fBuffer->Scan();
  EXPECT_TRUE(fBuffer->Synchronised());
  // 12 waits: nothing after it tells yet whether 13 is an empty microframe.
  EXPECT_EQ(fBuffer->LastTaken(), 10u);
  for (uint32_t i : marked) EXPECT_EQ(Frame(i, 0)[11], i == 12 ? 0xAA : 0) << "packet " << i;
  // The next packets: 12 is taken now, after the empty 13.
  for (uint32_t i = 14; i < 22; ++i) Write(i);
  fBuffer->Scan();
  EXPECT_EQ(fBuffer->LastTaken(), 8u);  // 12, 14 .. 20
  EXPECT_EQ(Frame(20, 0)[11], 0);
  EXPECT_EQ(Frame(21, 0)[11], 0xAA);
}

TEST_F(InputRing, ATakeFarFromAPeriodDropsTheSynchronisation) {
  Make(8, 8, 1);
  for (uint32_t i = 0; i < 30; ++i) Write(i);
  fBuffer->Scan();
  EXPECT_EQ(fBuffer->LastTaken(), 29u);
  EXPECT_FALSE(fBuffer->Synchronised());
  // The step passed over the waiting packet 29; found again from 30, the
  // newest (37) waiting.
  for (uint32_t i = 30; i < 38; ++i) Write(i);
  fBuffer->Scan();
  EXPECT_EQ(fBuffer->LastTaken(), 7u);
  EXPECT_EQ(Frame(29, 0)[11], 0xAA);
  EXPECT_EQ(Frame(30, 0)[11], 0);
  EXPECT_TRUE(fBuffer->Synchronised());
}

struct CopyCase {
  uint32_t g;
  uint32_t multiplier;
};

class PeriodCopy : public InputRing, public ::testing::WithParamInterface<CopyCase> {};

TEST_P(PeriodCopy, APeriodLandsInTheClientBlocksEightPacketsBehindTheNewest) {
  const uint32_t g = GetParam().g;
  const uint32_t e = 128 / g;
  Make(g, e, GetParam().multiplier);
  // Six periods written and scanned one by one, nothing read meanwhile.
  uint32_t written = 0;
  for (int period = 0; period < 6; ++period) {
    for (uint32_t k = 0; k < e; ++k) Write(written++);
    fBuffer->Scan();
  }
  const uint32_t taken = written - 1;  // the newest waits
  const uint32_t firstPacket = taken - (e + 8);
  const uint32_t s = kChannels * 16;
  std::vector<int32_t> client(128 / 16 * s, 0x5A5A5A5A);
  fBuffer->ReadPeriod(e, client.data());
  for (uint32_t k = 0; k < 128; ++k) {
    for (uint32_t c = 0; c < kChannels; ++c) {
      const uint32_t slot = static_cast<uint32_t>(client[(k / 16) * s + c * 16 + k % 16]);
      ASSERT_EQ(slot >> 8, Sample(firstPacket * g + k, c)) << "frame " << k << " channel " << c;
      ASSERT_EQ(slot & 0xFF, 0x5Au) << "byte 0 of the slot is left alone";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Multipliers, PeriodCopy,
                         ::testing::Values(CopyCase{8, 1}, CopyCase{16, 2}, CopyCase{32, 4}),
                         [](const auto& info) { return "Times" + std::to_string(info.param.multiplier); });

TEST_F(InputRing, MidiBytesAreTheFlaggedOnesOtherThanActiveSensingAndOnlyWhileEnabled) {
  Make(8, 8, 1);
  auto midi = [&](uint32_t packet, uint32_t f, uint8_t byte, bool flag) {
    Frame(packet, f)[9] = byte;
    Frame(packet, f)[10] = flag ? 1 : 0;
  };
  Write(0);
  midi(0, 0, 0x90, true);
  midi(0, 1, 0xFE, true);
  midi(0, 2, 0x40, false);
  midi(0, 3, 0x7F, true);
  Write(1);
  midi(1, 0, 0x80, true);
  Write(2);
  Write(3);
  fBuffer->Scan();
  EXPECT_TRUE(fMidi.empty()) << "input not enabled";
  for (uint32_t i = 0; i < 4; ++i) Frame(i, 0)[11] = 0;
  Write(4);
  midi(4, 5, 0x91, true);
  midi(4, 6, 0xFE, true);
  Write(5);
  Write(6);
  EXPECT_FALSE(fBuffer->Enable(true));
  EXPECT_TRUE(fBuffer->Enable(true));
  fBuffer->Scan();
  EXPECT_EQ(fMidi, (std::vector<uint8_t>{0x91}));
}

struct DeviceCase {
  uint32_t modelCode;
  bool listeners;
  uint32_t expectedPerPacket;
  uint32_t offset;
};

class DevicePackets : public InputRing, public ::testing::WithParamInterface<DeviceCase> {};

TEST_P(DevicePackets, FramesGoToTheModelAsItsCodeAsks) {
  DeviceContext context{};
  std::unique_ptr<PacketModel> owned(new (std::nothrow) PacketModel(GetParam().modelCode, context));
  ASSERT_NE(owned, nullptr);
  PacketModel& model = *owned;
  Make(8, 4, 1, &model);
  fListeners = GetParam().listeners;
  EXPECT_EQ(fBuffer->DeviceDataOffset(), GetParam().offset);
  for (uint32_t i = 0; i < 40; ++i) {
    Write(i);
    // Byte 6 runs 4 .. 11 over a packet's frames.
    for (uint32_t f = 0; f < 8; ++f) Frame(i, f)[6] = static_cast<uint8_t>(4 + f);
    if (i % 4 == 3) fBuffer->Scan();
  }
  fBuffer->FeedStatus(false);
  EXPECT_TRUE(model.packets.empty()) << "not locked";
  fBuffer->FeedStatus(true);
  ASSERT_EQ(model.packets.size(), 4 * GetParam().expectedPerPacket);
  for (const uint8_t* p : model.packets) {
    const size_t at = static_cast<size_t>(p - fRing.data());
    EXPECT_EQ(at % kFrameBytes, GetParam().offset);
    if (GetParam().offset == 6) {
      EXPECT_GT(*p, 7);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Models, DevicePackets,
                         ::testing::Values(DeviceCase{18, true, 8, 0}, DeviceCase{6, true, 4, 6},
                                           DeviceCase{9, true, 4, 6}, DeviceCase{21, true, 4, 6},
                                           DeviceCase{6, false, 0, 6}),
                         [](const auto& info) {
                           return "Code" + std::to_string(info.param.modelCode) +
                                  (info.param.listeners ? "Listened" : "Unlistened");
                         });

struct TimecodeCase {
  uint32_t rate;
  uint32_t g;
  uint32_t multiplier;
  uint32_t readerMode;
};

class TimecodeCount : public InputRing, public ::testing::WithParamInterface<TimecodeCase> {};

TEST_P(TimecodeCount, TheReadersSamplePositionFollowsTheFramesTaken) {
  const auto& p = GetParam();
  Make(p.g, 128 / p.g, p.multiplier);
  std::unique_ptr<TimecodeEngine> owned(new (std::nothrow) TimecodeEngine);
  ASSERT_NE(owned, nullptr);
  TimecodeEngine& timecode = *owned;
  timecode.SetSampleRate(p.rate);
  timecode.SetReaderSource(0, p.readerMode);
  timecode.ApplySettings();
  ASSERT_EQ(timecode.Multiplier(), p.multiplier);
  fBuffer->SetTimecode(&timecode, nullptr);
  fBuffer->ArmTimecode(true);
  uint32_t written = 0, taken = 0;
  for (int period = 0; period < 5; ++period) {
    for (uint32_t k = 0; k < 128 / p.g; ++k) Write(written++);
    fBuffer->Scan();
    taken += fBuffer->LastTaken();
  }
  // One base-rate sample every multiplier frames: the position in frames
  // at the stream's rate is the frames taken.
  EXPECT_EQ(timecode.SamplePosition(), static_cast<int64_t>(taken) * p.g);
}

INSTANTIATE_TEST_SUITE_P(Rates, TimecodeCount,
                         ::testing::Values(TimecodeCase{48000, 8, 1, TimecodeEngine::kEdges},
                                           TimecodeCase{96000, 16, 2, TimecodeEngine::kEdges},
                                           TimecodeCase{192000, 32, 4, TimecodeEngine::kEdges},
                                           TimecodeCase{96000, 16, 2, TimecodeEngine::kNone}),
                         [](const auto& info) {
                           return std::to_string(info.param.rate) +
                                  (info.param.readerMode == TimecodeEngine::kEdges ? "Edges" : "NoInput");
                         });

}  // namespace
