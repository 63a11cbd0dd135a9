// The client's output into the transmit frames: the top three bytes of
// each sample, per-channel gain and the mirrored pair, frames beyond the
// period and slots beyond the frame left alone.
#include <gtest/gtest.h>

#include <vector>

#include "drivers/interface/transports/firewire/FireWireStreamFormat.h"

namespace {

struct Group {
  std::vector<std::vector<uint8_t>> buffers;
  std::vector<firewire::TransmitPacket> packets;
  Group(uint32_t count, uint32_t frames, uint32_t q) {
    for (uint32_t i = 0; i < count; ++i) {
      buffers.emplace_back(8 + frames * q * 4, 0);
      packets.push_back({buffers.back().data(), 2 + frames * q, frames});
    }
  }
  uint32_t Slot(uint32_t packet, uint32_t frame, uint32_t q, uint32_t byte) const {
    const uint8_t* p = buffers[packet].data() + 8 + frame * q * 4 + 4 + byte;
    return (uint32_t{p[0]} << 16) | (uint32_t{p[1]} << 8) | p[2];
  }
};

TEST(CopyOutput, SamplesGainsAndTheMirroredPairLandInTheirSlots) {
  const uint32_t q = firewire::QuadletsPerFrame(10);  // 9 quadlets: 32 payload bytes
  const uint32_t channelsPerBlock = 4;
  std::vector<int32_t> client(channelsPerBlock * 16, 0);
  for (uint32_t c = 0; c < channelsPerBlock; ++c)
    for (uint32_t f = 0; f < 16; ++f) client[c * 16 + f] = static_cast<int32_t>(((c + 1) << 20 | f << 8) << 8 | 0x7F);
  const struct {
    const char* name;
    bool gain, mirror;
  } cases[] = {{"plain", false, false}, {"gain", true, false}, {"mirror", false, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Group g(2, 8, q);
    firewire::OutputScaling scaling;
    scaling.gain = c.gain;
    for (uint32_t k = 0; k < 32; ++k) scaling.gains[k] = k == 1 ? 0x2000 : 0x4000;  // channel 1 at half
    scaling.mirror = c.mirror;
    scaling.mirrorPair = 2;
    scaling.mirrorOffset = 0;
    scaling.mirrorGain = 128 * 128;  // unity
    firewire::CopyOutput(g.packets.data(), 2, q, 16, channelsPerBlock, 6, 4, client.data(), &scaling);
    for (uint32_t f = 0; f < 16; ++f) {
      const uint32_t p = f / 8, k = f % 8;
      for (uint32_t ch = 0; ch < 4; ++ch) {
        uint32_t expected = static_cast<uint32_t>(client[ch * 16 + f]) >> 8;
        if (c.gain && ch == 1) expected = static_cast<uint32_t>(client[ch * 16 + f] >> 9) & 0xFFFFFF;
        EXPECT_EQ(g.Slot(p, k, q, 6 + 3 * ch), expected) << f << " " << ch;
      }
      if (c.mirror) {
        EXPECT_EQ(g.Slot(p, k, q, 0), static_cast<uint32_t>(client[2 * 16 + f]) >> 8);
        EXPECT_EQ(g.Slot(p, k, q, 3), static_cast<uint32_t>(client[3 * 16 + f]) >> 8);
      } else {
        EXPECT_EQ(g.Slot(p, k, q, 0), 0u);
      }
      EXPECT_EQ(g.Slot(p, k, q, 6 + 12), 0u) << "past the channels";
    }
  }
  // Fewer frames than the packets hold: the rest stay zero; channels that
  // do not fit in the frame are not written.
  Group g(2, 8, q);
  firewire::CopyOutput(g.packets.data(), 2, q, 12, channelsPerBlock, 6, 40, client.data(), nullptr);
  EXPECT_NE(g.Slot(1, 3, q, 6), 0u);
  EXPECT_EQ(g.Slot(1, 4, q, 6), 0u) << "frame 12 is past the period";
  EXPECT_EQ(g.buffers[0].size(), 8u + 8 * q * 4) << "nothing written past the packet";
}

}  // namespace
