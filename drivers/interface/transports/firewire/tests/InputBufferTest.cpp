// One receive ring on the bus, its packets written by hand: a ring's d
// data packets copied as d - s ending one client period and s starting the
// next, the client slots' byte 0 left alone, and the updater's variant
// copying nothing.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "drivers/interface/shell/BufferPool.h"
#include "drivers/interface/transports/firewire/CallbackQueue.h"
#include "drivers/interface/transports/firewire/FireWireStreamFormat.h"
#include "drivers/interface/transports/firewire/InputBufferFireWire.h"
#include "drivers/interface/transports/firewire/tests/FireWireTestSupport.h"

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

}  // namespace
}  // namespace fw_test
