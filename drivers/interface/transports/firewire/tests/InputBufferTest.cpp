// One receive ring on the bus, its packets written by hand: a ring's d
// data packets copied as d - s ending one client period and s starting the
// next, the client slots' byte 0 left alone, the updater's variant
// copying nothing, and the interface's timecode edge words reaching the
// timecode reader.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "drivers/interface/shell/BufferPool.h"
#include "drivers/interface/transports/SMPTEReader.h"
#include "drivers/interface/transports/TimecodeEngine.h"
#include "drivers/interface/transports/firewire/CallbackQueue.h"
#include "drivers/interface/transports/firewire/FireWireStreamFormat.h"
#include "drivers/interface/transports/firewire/InputBufferFireWire.h"
#include "drivers/interface/transports/firewire/tests/FireWireTestSupport.h"
#include "hardware/firewire/SignalSources.h"

namespace fw_test {
namespace {

class RingRead : public FireWireBench {
 protected:
  void SetUp() override {
    FireWireBench::SetUp();
    fPool.Construct(64 * 1024);
    fFormat = {4, 4, 2, 0, 0, 4, 2, 0, 0, firewire::QuadletsPerFrame(4), firewire::QuadletsPerFrame(4), nullptr};
  }
  void TearDown() override {
    delete fBuffer;
    fQueue.Shutdown();
    FireWireBench::TearDown();
  }
  // A ring of `packets` packets, data packets carrying frame numbers from
  // `first` on in channel 0 (and 1000 + that in channel 1); `empty` marks
  // the CIP-only ones.
  void Make(uint32_t variant, uint32_t packets, const std::vector<bool>& empty, uint32_t first) {
    fBuffer = new (std::nothrow) InputBufferFireWire({variant, 2, 0, false});
    ASSERT_EQ(fBuffer->Initialize(&fQueue, fPdo, &fPool, 8, &fFormat, 1, packets, true, nullptr, nullptr, nullptr,
                                  false),
              STATUS_SUCCESS);
    const uint32_t q = fFormat.receiveQuadlets;
    uint32_t frame = first, cycle = 100;
    for (uint32_t p = 0; p < packets; ++p, ++cycle) {
      uint8_t* b = fBuffer->PacketAt(p);
      const uint32_t length = empty[p] ? 8 : 4 * (8 * q + 2);
      const uint32_t header = length << 16;
      std::memcpy(b + 4, &header, 4);
      if (empty[p]) continue;
      for (uint32_t f = 0; f < 8; ++f, ++frame) {
        uint8_t* fr = b + 16 + f * q * 4;
        const uint32_t stamp = ((cycle + 3) % 8000) << 12 | (f * 384);
        fr[0] = static_cast<uint8_t>(stamp >> 24), fr[1] = static_cast<uint8_t>(stamp >> 16);
        fr[2] = static_cast<uint8_t>(stamp >> 8), fr[3] = static_cast<uint8_t>(stamp);
        for (uint32_t ch = 0; ch < 2; ++ch) {
          const uint32_t v = frame + ch * 1000;
          fr[4 + 3 * ch] = static_cast<uint8_t>(v >> 16);
          fr[5 + 3 * ch] = static_cast<uint8_t>(v >> 8);
          fr[6 + 3 * ch] = static_cast<uint8_t>(v);
        }
      }
    }
  }
  static uint32_t At(const std::vector<int32_t>& area, uint32_t frame, uint32_t ch) {
    return static_cast<uint32_t>(area[(frame / 16) * 4 * 16 + ch * 16 + frame % 16]);
  }

  CallbackQueue fQueue;
  BufferPool fPool;
  StreamFormat fFormat{};
  InputBufferFireWire* fBuffer = nullptr;
};

TEST_F(RingRead, DataPacketsEndOnePeriodAndTheSurplusStartsTheNext) {
  // Four data packets (32 frames), one CIP-only packet among them; the
  // client period holds 4 packets: surplus 1 puts 3 at the end of area A
  // (from packet position 1) and the fourth at the start of area B.
  Make(4, 5, {false, true, false, false, false}, 500);
  fBuffer->SetPeriodFrames(32);
  firewire::PeriodMeasurement m;
  ASSERT_TRUE(fBuffer->MeasurePeriod(&m, nullptr));
  EXPECT_EQ(m.dataPackets, 4u);
  std::vector<int32_t> a(2 * 4 * 16, 0x11), b(2 * 4 * 16, 0x22);
  uint32_t firstTime = 0;
  fBuffer->ReadPeriod(3, a.data(), 1, 1, b.data(), 0, nullptr, nullptr, nullptr, &firstTime);
  for (uint32_t f = 0; f < 8; ++f) EXPECT_EQ(At(a, f, 0), 0x11u) << "packet position 0 is the last period's";
  for (uint32_t f = 8; f < 32; ++f) {
    EXPECT_EQ(At(a, f, 0), ((492 + f) << 8) | 0x11) << f;
    EXPECT_EQ(At(a, f, 1), ((1492 + f) << 8) | 0x11) << f;
  }
  for (uint32_t f = 0; f < 8; ++f) EXPECT_EQ(At(b, f, 0), ((524 + f) << 8) | 0x22) << f;
  EXPECT_EQ(At(b, 8, 0), 0x22u) << "one packet only";
  EXPECT_EQ(firstTime, 103u << 12) << "the first frame's word as received";
  // A copy that would start before the area or run past it writes only
  // what lies inside.
  std::vector<int32_t> c(2 * 4 * 16, 0);
  fBuffer->ReadPeriod(4, c.data(), -1, 0, nullptr, 0, nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(At(c, 0, 0) >> 8, 508u) << "the first packet fell before the area";
  std::vector<int32_t> d(2 * 4 * 16, 0);
  fBuffer->ReadPeriod(4, d.data(), 2, 0, nullptr, 0, nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(At(d, 31, 0) >> 8, 515u) << "the last two packets were beyond it";
}

TEST_F(RingRead, TheUpdatersVariantCopiesNothing) {
  Make(5, 4, {false, false, false, false}, 0);
  fBuffer->SetPeriodFrames(32);
  ASSERT_TRUE(fBuffer->MeasurePeriod(nullptr, nullptr));
  std::vector<int32_t> a(2 * 4 * 16, 0x33), b(2 * 4 * 16, 0x44);
  uint32_t firstTime = 7;
  fBuffer->ReadPeriod(3, a.data(), 1, 1, b.data(), 0, nullptr, nullptr, nullptr, &firstTime);
  for (int32_t v : a) EXPECT_EQ(v, 0x33);
  for (int32_t v : b) EXPECT_EQ(v, 0x44);
  EXPECT_EQ(firstTime, 7u);
}

// Timecode edges the interface found itself, one word a frame: form A in
// payload bytes 4-5 (bit 15, the position in the low 12 bits), form B in
// payload bytes 0-1 (bit 12, the position from bit 1). Three seconds of
// LTC at 30 frames a second, at 48 kHz, an edge at the start of each frame
// where the track changes sign: the reader locks on them and decodes the
// time the track started at; a variant without edge input feeds it nothing.
TEST_F(RingRead, EdgeWordsOfTheInterfaceLockTheTimecodeReader) {
  const struct {
    uint32_t variant;
    bool edges;
    bool formB;
  } cases[] = {{3, true, false}, {7, true, true}, {6, true, true}, {2, false, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.variant);
    TimecodeEngine timecode;
    timecode.SetSampleRate(48000);
    timecode.SetFormat(3, 3);  // 30 frames, non-drop
    timecode.SetReaderSource(0, TimecodeEngine::kEdges);
    hardware::LtcSignal ltc(48000, 30, 0.5);
    constexpr uint32_t kPackets = 40;
    delete fBuffer;
    fBuffer = nullptr;
    Make(c.variant, kPackets, std::vector<bool>(kPackets, false), 0);
    fBuffer->SetOwnerWord(reinterpret_cast<uintptr_t>(&timecode));
    const uint32_t q = fFormat.receiveQuadlets;
    constexpr uint64_t kTicksPerFrame = 512;  // 24.576 MHz / 48 kHz
    uint64_t frame = 0, edges = 0;
    bool high = ltc.Sample(0) > 0;
    for (uint32_t ring = 0; ring < 3 * 48000 / (8 * kPackets); ++ring) {
      for (uint32_t p = 0; p < kPackets; ++p) {
        uint8_t* packet = fBuffer->PacketAt(p);
        for (uint32_t f = 0; f < 8; ++f, ++frame) {
          uint8_t* fr = packet + 16 + f * q * 4;
          const uint64_t t = frame * kTicksPerFrame;
          const uint32_t stamp = static_cast<uint32_t>(((t / 3072 + 3) % 8000) << 12 | (t % 3072));
          fr[0] = static_cast<uint8_t>(stamp >> 24), fr[1] = static_cast<uint8_t>(stamp >> 16);
          fr[2] = static_cast<uint8_t>(stamp >> 8), fr[3] = static_cast<uint8_t>(stamp);
          uint8_t* payload = fr + 4;
          std::memset(payload, 0, 12);
          const bool now = ltc.Sample(frame) > 0;
          if (now == high) continue;
          high = now;
          ++edges;
          const uint16_t word = c.formB ? 0x1000 : 0x8000;
          uint8_t* at = c.formB ? payload : payload + 4;
          at[0] = static_cast<uint8_t>(word), at[1] = static_cast<uint8_t>(word >> 8);
        }
      }
      ASSERT_TRUE(fBuffer->MeasurePeriod(nullptr, nullptr)) << ring;
      const uint64_t before = static_cast<uint64_t>(timecode.SamplePosition());
      EXPECT_EQ(fBuffer->HardwareTimecode(), c.edges ? before : 0u) << "the position taken first";
    }
    EXPECT_GT(edges, 3u * 30 * 80) << "one or two edges a bit";
    uint8_t digits[8] = {};
    timecode.GetTimeDigits(true, digits);
    if (c.edges) {
      EXPECT_EQ(timecode.Reader().State(), static_cast<uint32_t>(SMPTEReader::kLocked));
      EXPECT_EQ(digits[0] * 10 + digits[1], 1) << "hours";
      EXPECT_EQ(digits[2] * 10 + digits[3], 0) << "minutes";
      EXPECT_LE(digits[4] * 10 + digits[5], 3) << "seconds";
      EXPECT_GT(timecode.Reader().FramesDecoded(), 60u);
    } else {
      EXPECT_NE(timecode.Reader().State(), static_cast<uint32_t>(SMPTEReader::kLocked));
      EXPECT_EQ(timecode.Reader().FramesDecoded(), 0u);
    }
  }
}

}  // namespace
}  // namespace fw_test
