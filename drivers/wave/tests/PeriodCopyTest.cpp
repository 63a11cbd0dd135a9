#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <vector>

#include "drivers/wave/common/HostBuffers.h"
#include "drivers/wave/common/PeriodCopy.h"

namespace {

using wave::BlockLayout;
using wave::PeriodLayout;

struct Case {
  const char* name;
  BlockLayout block;
  uint32_t bytesPerSample;
  bool capture;
  int32_t parent;  // the parent sample before (24-bit value for packed)
  int32_t host;    // the host sample (16-bit values in the low half)
  int32_t parentAfter;
  int32_t hostAfter;  // capture: what the host receives
};

// One output or input channel, one sub-block: every frame carries the
// same pair, so each case checks all 16 samples of the slot.
const Case kCases[] = {
    {"interface 32 saturates up", BlockLayout::Interface, 4, false, 1, INT_MAX, INT_MAX, 0},
    {"interface 32 saturates down", BlockLayout::Interface, 4, false, -1, INT_MIN, INT_MIN, 0},
    {"interface 32 adds", BlockLayout::Interface, 4, false, 5, 7, 12, 0},
    {"interface 16 shifts and saturates", BlockLayout::Interface, 2, false, 0x10000, 0x7FFF, INT_MAX, 0},
    {"interface 16 adds below", BlockLayout::Interface, 2, false, 3, -2, 3 - 2 * 65536, 0},
    {"interface 32 capture", BlockLayout::Interface, 4, true, 0x12345678, 0, 0x12345678, 0x12345678},
    {"interface 16 capture", BlockLayout::Interface, 2, true, static_cast<int32_t>(0xFEDC5678), 0,
     static_cast<int32_t>(0xFEDC5678), static_cast<int16_t>(0xFEDC)},
    {"card slots 32 wraps", BlockLayout::CardSlots, 4, false, 1, INT_MAX, INT_MIN, 0},
    {"card slots 32 capture", BlockLayout::CardSlots, 4, true, -77, 0, -77, -77},
    {"card packed 16 keeps the low byte", BlockLayout::CardPacked, 2, false, 0x123456, 0x0001, 0x123556, 0},
    {"card packed 16 wraps in 16 bits", BlockLayout::CardPacked, 2, false, 0x7FFF80, 0x0001, -8388480, 0},
    {"card packed 32 adds the upper 24 bits", BlockLayout::CardPacked, 4, false, 0x10, 0x100, 0x11, 0},
    {"card packed 32 wraps in 24 bits", BlockLayout::CardPacked, 4, false, 0x7FFFFF, 0x100, -8388608, 0},
    {"card packed 32 capture", BlockLayout::CardPacked, 4, true, 0x123456, 0, 0x123456, 0x12345600},
    {"card packed 16 capture", BlockLayout::CardPacked, 2, true, -0x123456, 0, -0x123456, -0x1235},
};

class Block {
 public:
  explicit Block(const PeriodLayout& l) : fLayout(l), fBytes(static_cast<size_t>(l.parentStride) * l.subBlocks) {}
  uint8_t* Slot(uint32_t subBlock, uint32_t k) {
    return fBytes.data() + static_cast<size_t>(subBlock) * fLayout.parentStride + fLayout.channelOffset +
           static_cast<size_t>(k) * fLayout.slotBytes;
  }
  int32_t Get(uint32_t subBlock, uint32_t k, uint32_t j) {
    if (fLayout.block == BlockLayout::CardPacked) return wave::PackedSample(Slot(subBlock, k), j);
    int32_t v;
    std::memcpy(&v, Slot(subBlock, k) + 4 * j, 4);
    return v;
  }
  void Set(uint32_t subBlock, uint32_t k, uint32_t j, int32_t v) {
    if (fLayout.block == BlockLayout::CardPacked) return wave::StorePackedSample(Slot(subBlock, k), j, v);
    std::memcpy(Slot(subBlock, k) + 4 * j, &v, 4);
  }
  uint8_t* Bytes() { return fBytes.data(); }

 private:
  PeriodLayout fLayout;
  std::vector<uint8_t> fBytes;
};

int32_t HostAt(const std::vector<uint8_t>& host, uint32_t bytesPerSample, size_t index) {
  if (bytesPerSample == 2) {
    int16_t v;
    std::memcpy(&v, host.data() + 2 * index, 2);
    return v;
  }
  int32_t v;
  std::memcpy(&v, host.data() + 4 * index, 4);
  return v;
}

void PutHost(std::vector<uint8_t>& host, uint32_t bytesPerSample, size_t index, int32_t v) {
  if (bytesPerSample == 2) {
    const auto s = static_cast<int16_t>(v);
    std::memcpy(host.data() + 2 * index, &s, 2);
  } else {
    std::memcpy(host.data() + 4 * index, &v, 4);
  }
}

TEST(PeriodCopyTest, ConvertersOverAllSixFamilies) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    PeriodLayout l;
    wave::FillPeriodLayout(l, c.block, 2, 2, 1, 1, 1, c.bytesPerSample, c.capture);
    Block block(l);
    std::vector<uint8_t> host(l.bytesPerPeriod);
    for (uint32_t j = 0; j < 16; ++j) {
      block.Set(0, 0, j, c.parent);
      PutHost(host, c.bytesPerSample, j, c.host);
    }
    l.convert(l, host.data(), block.Bytes());
    for (uint32_t j = 0; j < 16; ++j) {
      EXPECT_EQ(block.Get(0, 0, j), c.parentAfter) << "frame " << j;
      // Playback leaves its host period silent; capture fills it.
      EXPECT_EQ(HostAt(host, c.bytesPerSample, j), c.capture ? c.hostAfter : 0) << "frame " << j;
    }
  }
}

TEST(PeriodCopyTest, CardSixteenBitSlotsGoByChannelPairs) {
  PeriodLayout play;
  wave::FillPeriodLayout(play, BlockLayout::CardSlots, 2, 4, 2, 2, 2, 2, false);
  Block block(play);
  std::vector<uint8_t> host(play.bytesPerPeriod);
  for (size_t f = 0; f < 32; ++f) {
    PutHost(host, 2, 2 * f, 0x0001);
    PutHost(host, 2, 2 * f + 1, static_cast<int16_t>(0x8002));
  }
  for (uint32_t s = 0; s < 2; ++s) block.Set(s, 1, 5, 0x10);
  play.convert(play, host.data(), block.Bytes());
  EXPECT_EQ(block.Get(1, 0, 3), 0x00010000);
  EXPECT_EQ(static_cast<uint32_t>(block.Get(1, 1, 3)), 0x80020000u);
  EXPECT_EQ(static_cast<uint32_t>(block.Get(0, 1, 5)), 0x80020010u);

  PeriodLayout capture;
  wave::FillPeriodLayout(capture, BlockLayout::CardSlots, 2, 4, 2, 0, 2, 2, true);
  Block in(capture);
  for (uint32_t s = 0; s < 2; ++s)
    for (uint32_t j = 0; j < 16; ++j) {
      in.Set(s, 0, j, 0x11112222);
      in.Set(s, 1, j, 0x33334444);
    }
  capture.convert(capture, host.data(), in.Bytes());
  uint32_t word;
  std::memcpy(&word, host.data() + 4 * 17, 4);
  EXPECT_EQ(word, 0x33331111u);
}

TEST(PeriodCopyTest, ChannelOffsetsInEachParentLayout) {
  struct Offset {
    BlockLayout block;
    bool capture;
    uint32_t channel;
    uint32_t slot;        // expected slot of the channel in the sub-block
    uint32_t slotsPerRow;  // with 3 outputs and 2 inputs
  };
  const Offset offsets[] = {
      {BlockLayout::Interface, false, 2, 2, 5},  {BlockLayout::Interface, true, 1, 4, 5},
      {BlockLayout::CardSlots, false, 0, 1, 7},  {BlockLayout::CardSlots, true, 1, 5, 7},
      {BlockLayout::CardPacked, false, 2, 3, 7}, {BlockLayout::CardPacked, true, 0, 4, 7},
  };
  for (const Offset& o : offsets) {
    PeriodLayout l;
    wave::FillPeriodLayout(l, o.block, 2, 3, 4, o.channel, 1, 4, o.capture);
    const uint32_t slotBytes = o.block == BlockLayout::CardPacked ? 48 : 64;
    EXPECT_EQ(l.channelOffset, o.slot * slotBytes);
    EXPECT_EQ(l.parentStride, o.slotsPerRow * slotBytes);
    EXPECT_EQ(l.bytesPerPeriod, 4u * 16 * 4);
  }
}

TEST(PeriodCopyTest, PackedSlotsAreSoxBigEndian24BitWithEachWordSwapped) {
  FILE* pipe = popen("sox -n -r 48000 -c 1 -t raw -e signed -b 24 -B - synth 16s sine 1000 2>/dev/null", "r");
  ASSERT_NE(pipe, nullptr);
  uint8_t sox[48];
  const size_t got = fread(sox, 1, sizeof(sox), pipe);
  pclose(pipe);
  ASSERT_EQ(got, sizeof(sox)) << "sox is needed for this test";
  // The samples sox wrote, from its big-endian stream.
  std::vector<uint8_t> host(16 * 4);
  for (uint32_t j = 0; j < 16; ++j) {
    int32_t s = (sox[3 * j] << 16) | (sox[3 * j + 1] << 8) | sox[3 * j + 2];
    if (s & 0x800000) s -= 0x1000000;
    PutHost(host, 4, j, static_cast<int32_t>(static_cast<uint32_t>(s) << 8));
  }
  PeriodLayout l;
  wave::FillPeriodLayout(l, BlockLayout::CardPacked, 0, 1, 1, 0, 1, 4, false);
  std::vector<uint8_t> block(l.parentStride, 0);
  l.convert(l, host.data(), block.data());
  for (uint32_t w = 0; w < 12; ++w)
    for (uint32_t b = 0; b < 4; ++b)
      EXPECT_EQ(block[l.channelOffset + 4 * w + b], sox[4 * w + 3 - b]) << "word " << w << " byte " << b;
}

TEST(PeriodCopyTest, PlaybackPeriodNotRewrittenPlaysSilence) {
  PeriodLayout l;
  wave::FillPeriodLayout(l, BlockLayout::Interface, 0, 2, 2, 0, 2, 4, false);
  wave::CyclicBuffer buffer(l);
  auto* dma = new (NonPagedPool, ZARN_POOL_TAG("ZARN")) wave::StreamDmaChannel(wave::WaveParent::Interface);
  dma->AddRef();
  ASSERT_EQ(buffer.AttachDmaChannel(dma), STATUS_SUCCESS);
  EXPECT_EQ(buffer.AttachDmaChannel(dma), STATUS_INVALID_PARAMETER);
  dma->Release();
  for (uint32_t i = 0; i < buffer.LengthSamples(); ++i) reinterpret_cast<int32_t*>(buffer.Host())[i] = 1000 + i;
  std::vector<int32_t> parent(2 * 2 * 16);
  for (int cycle = 0; cycle < 2; ++cycle) {
    for (int period = 0; period < 2; ++period) {
      std::fill(parent.begin(), parent.end(), 0);
      buffer.ConvertPeriod(reinterpret_cast<uint8_t*>(parent.data()));
      const int32_t expected = cycle == 0 ? 1000 + period * 64 : 0;
      EXPECT_EQ(parent[0], expected) << "cycle " << cycle << " period " << period;
    }
  }
  EXPECT_EQ(buffer.PositionSamples(), 0u);
}

}  // namespace
