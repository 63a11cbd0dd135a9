// The second-generation USB streams without a bus: the output program's
// plans as the unit reads their headers (empty packets, the period
// marker, the format packet after a resync, plans longer than one
// transfer buffer) and the client frames reaching the packets in order
// across the packets a plan carries; the input scan over a ring the test
// writes (the first five packets dropped, the running frame count, the
// error bit asking for an engine reset, the frame period and position
// measured across the wrap of the unit's 27-bit counter).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <vector>

#include "drivers/interface/transports/SMPTEReader.h"
#include "drivers/interface/transports/TimecodeEngine.h"
#include "drivers/interface/transports/tests/LtcTestSupport.h"
#include "drivers/interface/transports/usb/InputBufferUSBTavrikmk2.h"
#include "drivers/interface/transports/usb/OutputProgramUSBTavrikmk2.h"
#include "drivers/interface/transports/usb/USBClock.h"
#include "drivers/interface/transports/usb/USBFrameSampler.h"
#include "platform/win32/clock.h"

namespace {

constexpr int32_t kTicks48k = static_cast<int32_t>(int64_t{8000} * 0x0C000000 / 48000);

// 14 channels in 16 slots from byte 6, both directions.
StreamFormat Layout() { return {16, 16, 14, 6, 0, 16, 14, 6, 0, 12, 12, nullptr}; }

class OutputPlans : public ::testing::Test {
 protected:
  void Make(uint32_t g, uint32_t e) {
    fProgram.reset(new (std::nothrow) OutputProgramUSBTavrikmk2(nullptr, nullptr, g, e, &fLayout));
    ASSERT_NE(fProgram, nullptr);
    for (auto& b : fMemory) b.assign(OutputBufferUSBTavrikmk2::kTransferBytes, 0);
    for (int i = 0; i < 3; ++i) {
      fSets[0][i] = fMemory[i].data();
      fSets[1][i] = fMemory[3 + i].data();
    }
    ASSERT_EQ(fProgram->Prepare(fSets[0], fSets[1], nullptr, nullptr, nullptr), STATUS_SUCCESS);
    fProgram->SetPeriod(kTicks48k * (g / 8));
  }
  OutputBufferUSBTavrikmk2* Planned() { return fProgram->LastPlanned(); }
  bool InBuffer(const uint8_t* p, int index) {
    return p >= fMemory[index].data() && p < fMemory[index].data() + fMemory[index].size();
  }

  StreamFormat fLayout = Layout();
  std::unique_ptr<OutputProgramUSBTavrikmk2> fProgram;
  std::vector<uint8_t> fMemory[6];
  uint8_t* fSets[2][3] = {};
};

TEST_F(OutputPlans, AnEmptyPacketIs24BytesEndingItsPayloadFieldInFFAnd7F) {
  uint8_t h[24];
  OutputBufferUSBTavrikmk2::WriteHeader(h, 0, 0, OutputBufferUSBTavrikmk2::kEmptyTag, false);
  EXPECT_EQ(h[16], 0xFF);
  EXPECT_EQ(h[17], 0x7F);
  EXPECT_EQ(h[18], 0x04);
  EXPECT_EQ(h[20], 0xE0);
  EXPECT_EQ(h[22], 0x20);
  // A data packet of 8 frames of 48 bytes: 0x3FF - 384 = 0x27F.
  OutputBufferUSBTavrikmk2::WriteHeader(h, 384, 384, OutputBufferUSBTavrikmk2::kDataTag, true);
  EXPECT_EQ(h[17], 0x27F >> 3);
  EXPECT_EQ(h[16], ((0x27F >> 6) << 4) | ((0x27F >> 6) & 0xF));
  EXPECT_EQ(h[20], 0xD4) << "tag 0xD, locked";
}

TEST_F(OutputPlans, APeriodHasItsMarkerWhereTheCountdownReaches18AndTheFormatPacketAfterAResync) {
  const uint32_t e = 32;
  Make(8, e);
  fProgram->RequestResync();
  ASSERT_TRUE(fProgram->Plan());
  OutputBufferUSBTavrikmk2* b = Planned();
  uint32_t data = 0, markerAt = 0, markers = 0, formats = 0, formatIndex = 0;
  for (uint32_t i = 0; i < b->PlannedPackets(); ++i) {
    const uint8_t* p = b->PacketAt(i);
    const uint8_t tag = p[20] >> 4;
    if (tag == OutputBufferUSBTavrikmk2::kDataTag) ++data;
    if (p[22] & 0x80) {
      ++markers;
      markerAt = data;
    }
    if (tag == OutputBufferUSBTavrikmk2::kFormatTag) {
      ++formats;
      formatIndex = i;
      EXPECT_EQ(b->PacketLength(i), 24u);
      // Input format value Q x 30 + 1, output Q x 30 (Q = 12).
      EXPECT_EQ(((p[18] & 3) << 8) | p[19], 12u * 30 + 1);
      EXPECT_EQ(((p[20] & 3) << 8) | p[21], 12u * 30);
    }
  }
  EXPECT_EQ(b->PlannedPackets() % 8, 0u) << "whole frames of eight microframes";
  EXPECT_EQ(data + fProgram->Carried(), e) << "every packet placed or carried";
  EXPECT_EQ(markers, 1u);
  // The first data packet starts the countdown at e; the marker is the
  // one where it reaches 18.
  EXPECT_EQ(markerAt, e - 17);
  EXPECT_EQ(formats, 1u);
  EXPECT_LT(formatIndex, 16u);
  // The resync is served: the next plan has no format packet.
  ASSERT_TRUE(fProgram->Plan());
  for (uint32_t i = 0; i < Planned()->PlannedPackets(); ++i)
    EXPECT_NE(Planned()->PacketAt(i)[20] >> 4, OutputBufferUSBTavrikmk2::kFormatTag);
}

// An engine's shift request: up to four packets more or fewer than a
// period are placed, the time moves by them (handed to the engine once),
// and the period marker keeps its place 17 data packets before the end.
TEST_F(OutputPlans, AShiftRequestIsTakenUpToFourPacketsAndTheMarkerKeepsItsPlaceFromTheEnd) {
  const uint32_t e = 64;
  struct Shift {
    int32_t asked;
    int32_t taken;
  };
  for (const Shift c : {Shift{0, 0}, Shift{2, 2}, Shift{4, 4}, Shift{9, 4}, Shift{-3, -3}, Shift{-9, -4}}) {
    SCOPED_TRACE(c.asked);
    Make(8, e);
    const int64_t before = fProgram->NextTime();
    fProgram->SetPendingShift(c.asked);
    ASSERT_TRUE(fProgram->Plan());
    uint32_t data = 0, markerAt = 0;
    for (uint32_t i = 0; i < Planned()->PlannedPackets(); ++i) {
      const uint8_t* p = Planned()->PacketAt(i);
      if ((p[20] >> 4) == OutputBufferUSBTavrikmk2::kDataTag) ++data;
      if (p[22] & 0x80) markerAt = data;
    }
    EXPECT_EQ(static_cast<int64_t>(data + fProgram->Carried()), static_cast<int64_t>(e) + c.taken);
    EXPECT_EQ(markerAt, e + c.taken - 17);
    const int64_t m = fProgram->CyclesPerPacket();
    EXPECT_EQ(fProgram->NextTime() - before, (static_cast<int64_t>(e) + c.taken) * m);
    EXPECT_EQ(fProgram->TakeShiftTime(), c.taken * m);
    EXPECT_EQ(fProgram->TakeShiftTime(), 0);
    // The request is served once.
    const int64_t next = fProgram->NextTime();
    ASSERT_TRUE(fProgram->Plan());
    EXPECT_EQ(fProgram->NextTime() - next, static_cast<int64_t>(e) * m);
  }
}

TEST_F(OutputPlans, APlanOfMoreThan768PacketsGoesOnInTheNextTransferBuffer) {
  Make(8, 640);  // 640 packets of 8 frames at 48 kHz: about 853 microframes
  ASSERT_TRUE(fProgram->Plan());
  OutputBufferUSBTavrikmk2* b = Planned();
  ASSERT_GT(b->PlannedPackets(), 768u);
  // The start's empty packets hold transfer buffer 0; the plan begins in 1.
  EXPECT_TRUE(InBuffer(b->PacketAt(0), 1));
  EXPECT_TRUE(InBuffer(b->PacketAt(767), 1));
  EXPECT_TRUE(InBuffer(b->PacketAt(768), 2));
  EXPECT_TRUE(InBuffer(b->PacketAt(b->PlannedPackets() - 1), 2));
}

TEST_F(OutputPlans, ClientFramesReachThePacketsInOrderAcrossTheCarriedPackets) {
  for (const uint32_t g : {8u, 16u}) {
    SCOPED_TRACE(g);
    const uint32_t e = 16 / (g / 8);  // 128 frames a period
    Make(g, e);
    const uint32_t frames = g * e;
    std::vector<int32_t> client(16 * 16 * (frames / 16), 0);
    std::vector<uint32_t> heard;
    uint32_t next = 1, carried = 0;
    for (int period = 0; period < 40; ++period) {
      ASSERT_TRUE(fProgram->Plan());
      carried += fProgram->Carried() ? 1 : 0;
      for (uint32_t f = 0; f < frames; ++f, ++next) client[(f / 16) * 256 + f % 16] = static_cast<int32_t>(next << 8);
      fProgram->CopyOutput(client.data());
      OutputBufferUSBTavrikmk2* b = Planned();
      for (uint32_t k = 0; k < b->DataPackets(); ++k)
        for (uint32_t f = 0; f < g; ++f) {
          const uint8_t* s = b->FrameData(static_cast<int32_t>(k)) + f * 48 + 6;
          heard.push_back(uint32_t{s[0]} << 16 | uint32_t{s[1]} << 8 | s[2]);
        }
    }
    EXPECT_GT(carried, 0u) << "some plans carried packets";
    ASSERT_GT(heard.size(), 30u * frames);
    for (uint32_t i = 0; i < heard.size(); ++i) ASSERT_EQ(heard[i], i + 1) << "frame " << i;
  }
}

// ---- the input scan ----

// The unit's packet in a slot of the ring: its tag, the frame counter and
// stamp B.
void PutPacket(uint8_t* ring, uint32_t slot, uint8_t tag, uint8_t counter, uint32_t stampB = 0, bool error = false) {
  uint8_t* s = ring + static_cast<size_t>(slot % InputBufferUSBTavrikmk2::kSlots) * InputBufferUSBTavrikmk2::kSlotBytes;
  s[2] = static_cast<uint8_t>(counter << 3);
  s[4] = static_cast<uint8_t>(stampB >> 8);
  s[5] = static_cast<uint8_t>(stampB);
  s[7] = static_cast<uint8_t>(stampB >> 16);
  s[6] = static_cast<uint8_t>(((stampB >> 24) & 7) | (error ? 8 : 0) | tag << 4);
}

class InputScan : public ::testing::Test {
 protected:
  void SetUp() override {
    fRing.assign(InputBufferUSBTavrikmk2::kRingBytes, 0);
    ASSERT_TRUE(fBuffer.Initialize(8, 4, 1, &fLayout, fRing.data(), nullptr, nullptr, nullptr));
    fBuffer.SetHooks({&Locked, nullptr, nullptr, nullptr, &Reset, this});
  }
  static bool Locked(void* context) { return static_cast<InputScan*>(context)->fLocked; }
  static void Reset(void* context, uint32_t reason) { static_cast<InputScan*>(context)->fResets.push_back(reason); }
  void Put(uint32_t slot, uint8_t tag, uint8_t counter, uint32_t stampB = 0, bool error = false) {
    PutPacket(fRing.data(), slot, tag, counter, stampB, error);
  }
  uint8_t TagAt(uint32_t slot) { return fRing[slot * 1024 + 6] >> 4; }

  StreamFormat fLayout = Layout();
  std::vector<uint8_t> fRing;
  InputBufferUSBTavrikmk2 fBuffer;
  bool fLocked = false;
  std::vector<uint32_t> fResets;
};

TEST_F(InputScan, TheFirstFivePacketsAreDroppedAndScanningBeginsAtTheSixth) {
  for (uint32_t i = 0; i < 5; ++i) Put(i, 0xE, static_cast<uint8_t>(i));
  fBuffer.Scan();
  EXPECT_TRUE(fBuffer.Searching()) << "five packets are not enough";
  for (uint32_t i = 0; i < 5; ++i) EXPECT_EQ(TagAt(i), 0xA) << i;
  Put(5, 0xE, 5);
  Put(6, 0xE, 6);
  fBuffer.Scan();
  EXPECT_FALSE(fBuffer.Searching());
  EXPECT_EQ(fBuffer.ScanSlot(), 7u) << "the sixth and seventh were taken";
  EXPECT_EQ(TagAt(5), 0xA);
  EXPECT_EQ(TagAt(6), 0xA);
}

TEST_F(InputScan, ARestartPacketSetsTheRunningCountTo15AndDataPacketsTakeTheirFrames) {
  for (uint32_t i = 0; i < 6; ++i) Put(i, 0xE, 0);
  fBuffer.Scan();
  ASSERT_FALSE(fBuffer.Searching());
  struct Step {
    uint8_t tag, counter;
    uint32_t running;
  } steps[] = {{0xC, 3, 15}, {0xE, 9, 21}, {0xD, 15, 19}, {0xD, 21, 17}, {0xE, 27, 23}, {0xC, 1, 15}, {0xD, 7, 13}};
  uint32_t slot = 6;
  for (const Step& st : steps) {
    Put(slot++, st.tag, st.counter);
    fBuffer.Scan();
    EXPECT_EQ(fBuffer.RunningCount(), st.running) << "tag " << int{st.tag} << " counter " << int{st.counter};
  }
  EXPECT_EQ(fBuffer.Written(), 3u) << "the data packets entered the table";
  // The counter counts modulo 32: 13 -> 31 is 18 frames, 31 -> 5 six.
  Put(slot++, 0xE, 13);
  Put(slot++, 0xE, 31);
  Put(slot++, 0xE, 5);
  fBuffer.Scan();
  EXPECT_EQ(fBuffer.RunningCount(), 43u);
}

TEST_F(InputScan, TheErrorBitInMoreThanFiveScansWhileLockedAsksReason18) {
  for (uint32_t i = 0; i < 6; ++i) Put(i, 0xE, 0);
  fBuffer.Scan();
  fLocked = true;
  uint32_t slot = 6;
  for (int scan = 0; scan < 5; ++scan) {
    Put(slot, 0xD, static_cast<uint8_t>(slot * 8), 0, true);
    ++slot;
    fBuffer.Scan();
  }
  EXPECT_TRUE(fResets.empty()) << "five scans with errors are tolerated";
  Put(slot, 0xD, static_cast<uint8_t>(slot * 8), 0, true);
  ++slot;
  fBuffer.Scan();
  EXPECT_EQ(fResets, (std::vector<uint32_t>{18}));
  // Not locked: errors ask nothing.
  fResets.clear();
  fLocked = false;
  for (int scan = 0; scan < 8; ++scan) {
    Put(slot, 0xD, static_cast<uint8_t>(slot * 8), 0, true);
    ++slot;
    fBuffer.Scan();
  }
  Put(slot, 0xD, static_cast<uint8_t>(slot * 8), 0, true);
  ++slot;
  fBuffer.Scan();
  EXPECT_TRUE(fResets.empty());
}

TEST(InputStamps, StampsAreTakenInTheUnitsByteOrder) {
  uint8_t s[8] = {0x12, 0x34, 0x05 | 0xF8, 0x56, 0x9A, 0xBC, 0x03 | 0xD0, 0xDE};
  EXPECT_EQ(InputBufferUSBTavrikmk2::StampA(s), 0x05561234u);
  EXPECT_EQ(InputBufferUSBTavrikmk2::StampB(s), 0x03DE9ABCu);
  EXPECT_EQ(InputBufferUSBTavrikmk2::Tag(s), 0xD);
}

// The unit's sample counter has 27 bits: a measurement whose two stamps
// lie on either side of its wrap spans the same counts as any other, so
// the frame period stays what it was before the wrap and the position
// moves on by the frames between (44.1, 48 and 96 kHz, the unit's clock
// a little fast or slow).
TEST(InputStamps, AMeasurementAcrossTheCountersWrapKeepsTheFramePeriodAndThePosition) {
  // The clock's refresh and its frame sampler wait on the machine clock,
  // which stands still here: only the nominal device ratio is used.
  struct StillClock {
    StillClock() : stall(USBFrameSampler::SetStall([](ULONG) {})) { platform::Clock::SetManual(true); }
    ~StillClock() {
      USBFrameSampler::SetStall(stall);
      platform::Clock::SetManual(false);
    }
    USBFrameSampler::Stall stall;
  } still;
  struct Case {
    uint32_t g;
    uint32_t countsPerPacket;  // 6144 counts a cycle
  };
  const Case cases[] = {{8, 8917}, {8, 8192}, {8, 8193}, {16, 8192}, {16, 8191}};
  const StreamFormat layout = Layout();
  constexpr uint32_t kE = 4, kPackets = 8 * kE;  // packets between two measurements
  constexpr uint32_t kWrap = InputBufferUSBTavrikmk2::kCountMask + 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.g << " frames, " << c.countsPerPacket << " counts a packet");
    USBClock clock(nullptr, nullptr, USBClock::kSecondGenerationRate);
    std::vector<uint8_t> ring(InputBufferUSBTavrikmk2::kRingBytes, 0);
    InputBufferUSBTavrikmk2 buffer;
    ASSERT_TRUE(buffer.Initialize(c.g, kE, c.g / 8, &layout, ring.data(), nullptr, &clock, nullptr));
    uint32_t slot = 0;
    uint8_t counter = 0;
    // The second measurement ends half its span past the wrap.
    uint32_t stamp = kWrap - (2 * kPackets + kPackets / 2) * c.countsPerPacket;
    auto put = [&](uint8_t tag) { PutPacket(ring.data(), slot++, tag, counter, stamp); };
    auto data = [&](uint32_t packets) {
      for (uint32_t i = 0; i < packets; ++i) {
        counter = static_cast<uint8_t>((counter + c.g) & 31);
        stamp = (stamp + c.countsPerPacket) & InputBufferUSBTavrikmk2::kCountMask;
        put(InputBufferUSBTavrikmk2::kDataTag);
      }
      buffer.Scan();
    };
    for (int i = 0; i < 6; ++i) put(InputBufferUSBTavrikmk2::kRestartTag);
    buffer.Scan();
    ASSERT_FALSE(buffer.Searching());
    data(kPackets);
    FixedPoint64 position[3];
    int32_t ticks[3] = {};
    ASSERT_FALSE(buffer.GetPositionTime(&position[0], &ticks[0])) << "one stamp measures nothing";
    data(kPackets);
    ASSERT_TRUE(buffer.GetPositionTime(&position[1], &ticks[1]));
    const uint32_t before = stamp;
    data(kPackets);
    ASSERT_LT(stamp, before) << "the counter wrapped in the second measurement";
    ASSERT_TRUE(buffer.GetPositionTime(&position[2], &ticks[2])) << "the span across the wrap was refused";
    // 16.16 ticks a frame: 0x0C000000 a cycle of 6144 counts.
    const double expected = 65536.0 * 3072 * c.countsPerPacket / (6144.0 * c.g);
    EXPECT_NEAR(ticks[1], expected, 8);
    EXPECT_NEAR(ticks[2], ticks[1], 8);
    EXPECT_EQ(buffer.MeasuredTicks(), ticks[2]);
    const double second = 8000, span = static_cast<double>(kPackets) * c.countsPerPacket / 6144.0;
    const double moved = std::fmod(position[2].ToDouble() - position[1].ToDouble() + second, second);
    EXPECT_NEAR(moved, span, 1e-3) << "cycles between the two positions";
  }
}

}  // namespace

// ---- the timecode input ----

// The reader's three modes on the input table, period by period, with the
// unit's stamps 8192 counts a packet apart (48 kHz at 8 frames a packet):
// LTC at 25 frames a second on input 2 (libltc's track) decodes as
// successive frames; edge words (bit 15, position) reach the reader only
// once the engine has been locked for more than six periods; without a
// timecode input every frame counts one sample.
class TimecodeInput : public ::testing::Test {
 protected:
  struct StillClock {
    StillClock() : stall(USBFrameSampler::SetStall([](ULONG) {})) { platform::Clock::SetManual(true); }
    ~StillClock() {
      USBFrameSampler::SetStall(stall);
      platform::Clock::SetManual(false);
    }
    USBFrameSampler::Stall stall;
  };
  static constexpr uint32_t kG = 8, kE = 4, kFrameBytes = 48;
  void SetUp() override {
    fRing.assign(InputBufferUSBTavrikmk2::kRingBytes, 0);
    ASSERT_TRUE(fBuffer.Initialize(kG, kE, 1, &fLayout, fRing.data(), nullptr, &fClock, nullptr));
    fTimecode.SetSampleRate(48000);
    fTimecode.SetFormat(25, 25);
    for (int i = 0; i < 6; ++i) Put(InputBufferUSBTavrikmk2::kRestartTag, nullptr);
    fBuffer.Scan();
    ASSERT_FALSE(fBuffer.Searching());
  }
  // One packet: its frames from `fill` (frame index in the stream, frame
  // bytes), stamped.
  void Put(uint8_t tag, const std::function<void(uint64_t, uint8_t*)>& fill) {
    uint8_t* s = fRing.data() + static_cast<size_t>(fSlot % InputBufferUSBTavrikmk2::kSlots) * InputBufferUSBTavrikmk2::kSlotBytes;
    std::memset(s + 8, 0, kG * kFrameBytes);
    if (fill)
      for (uint32_t f = 0; f < kG; ++f) fill(fFrame + f, s + 8 + f * kFrameBytes);
    if (tag == InputBufferUSBTavrikmk2::kDataTag) {
      fCounter = static_cast<uint8_t>((fCounter + kG) & 31);
      fStamp = (fStamp + 8192) & InputBufferUSBTavrikmk2::kCountMask;
      fFrame += kG;
    }
    PutPacket(fRing.data(), fSlot++, tag, fCounter, fStamp);
  }
  // One period of data packets, scanned and measured, then its timecode.
  int64_t Period(const std::function<void(uint64_t, uint8_t*)>& fill, bool locked) {
    for (uint32_t p = 0; p < kE; ++p) Put(InputBufferUSBTavrikmk2::kDataTag, fill);
    fBuffer.Scan();
    FixedPoint64 position;
    int32_t ticks = 0;
    fBuffer.GetPositionTime(&position, &ticks);
    return fBuffer.ProcessTimecode(&fTimecode, locked);
  }

  StillClock fStill;
  USBClock fClock{nullptr, nullptr, USBClock::kSecondGenerationRate};
  StreamFormat fLayout = Layout();
  std::vector<uint8_t> fRing;
  InputBufferUSBTavrikmk2 fBuffer;
  TimecodeEngine fTimecode;
  uint32_t fSlot = 0;
  uint8_t fCounter = 0;
  // The clock stands uncalibrated: its conversion reaches 2^26 counts either
  // side of its reference, so the stamps start that far before it and the
  // test's 96,000 frames (2^26.6 counts) stay within its reach.
  uint32_t fStamp = (InputBufferUSBTavrikmk2::kCountMask + 1) - (1u << 26) + 8192;
  uint64_t fFrame = 0;
};

TEST_F(TimecodeInput, LtcOnTheTimecodeChannelDecodesFrameAfterFrame) {
  fTimecode.SetReaderSource(2, TimecodeEngine::kAudio);
  const transport_test::LtcTrack track = transport_test::EncodeWithLibltc(48000, 25, 1, 0, 0, 0, 50);
  ASSERT_GT(track.samples.size(), 48000u);
  auto fill = [&](uint64_t frame, uint8_t* bytes) {
    const int16_t v = frame < track.samples.size() ? track.samples[frame] : 0;
    // Input 2: 24-bit big-endian from the layout's sample offset.
    bytes[fLayout.receiveSampleOffset + 6] = static_cast<uint8_t>(static_cast<uint16_t>(v) >> 8);
    bytes[fLayout.receiveSampleOffset + 7] = static_cast<uint8_t>(v);
  };
  std::vector<uint32_t> frames;
  uint32_t decoded = 0;
  while (fFrame + kG * kE <= track.samples.size()) {
    Period(fill, true);
    if (fTimecode.Reader().FramesDecoded() != decoded) {
      decoded = fTimecode.Reader().FramesDecoded();
      const auto& d = fTimecode.Reader().Decoded();
      const uint32_t hours = d.hoursTens * 10 + d.hoursUnits, minutes = d.minutesTens * 10 + d.minutesUnits;
      // The reader's frame field is the whole frame number.
      const uint32_t seconds = d.secondsTens * 10 + d.secondsUnits, frame = d.frame;
      frames.push_back(((hours * 60 + minutes) * 60 + seconds) * 25 + frame);
    }
  }
  ASSERT_GT(frames.size(), 40u) << "the reader decoded the track";
  for (size_t i = 1; i < frames.size(); ++i) EXPECT_EQ(frames[i], frames[i - 1] + 1) << i;
  EXPECT_EQ(frames.front() / (25 * 3600), 1u) << "from 01:00:00:00";
}

TEST_F(TimecodeInput, EdgesReachTheReaderOnlyAfterSixLockedPeriodsAndEveryFrameCounts) {
  fTimecode.SetReaderSource(2, TimecodeEngine::kEdges);
  // An edge every 24 frames: a run of zero bits at 25 frames a second.
  auto fill = [&](uint64_t frame, uint8_t* bytes) {
    if (frame % 24 == 0) {
      bytes[4] = 0x00;
      bytes[5] = 0x80;
    }
  };
  uint64_t position = fTimecode.SamplePosition();
  for (int period = 1; period <= 6; ++period) {
    EXPECT_EQ(Period(fill, true), static_cast<int64_t>(position)) << "the position before the frames";
    EXPECT_EQ(fBuffer.TimecodeLockCount(), static_cast<uint32_t>(period));
    EXPECT_EQ(fTimecode.SamplePosition(), static_cast<int64_t>(position + kG * kE)) << "every frame counted";
    position = fTimecode.SamplePosition();
  }
  // Beside the samples' count the edges make bits once they are taken.
  const uint32_t bits = fTimecode.Reader().BitsSinceSync();
  for (int period = 0; period < 20; ++period) Period(fill, true);
  EXPECT_GT(fTimecode.Reader().BitsSinceSync(), bits);
  Period(fill, false);
  EXPECT_EQ(fBuffer.TimecodeLockCount(), 0u) << "an unlocked period starts the count again";
}

TEST_F(TimecodeInput, WithoutATimecodeInputEveryFrameCountsOneSample) {
  fTimecode.SetReaderSource(0, TimecodeEngine::kNone);
  const int64_t start = fTimecode.SamplePosition();
  for (int period = 0; period < 5; ++period) EXPECT_EQ(Period(nullptr, false), start + period * kG * kE);
  EXPECT_EQ(fTimecode.SamplePosition(), start + 5 * kG * kE);
}
