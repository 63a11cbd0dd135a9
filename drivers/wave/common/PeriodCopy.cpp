#include "drivers/wave/common/PeriodCopy.h"

#include <cstring>

#include "drivers/wave/common/ParentCalls.h"

namespace wave {

namespace {

inline int32_t Load32(const uint8_t* p) {
  int32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
inline void Store32(uint8_t* p, int32_t v) { std::memcpy(p, &v, 4); }
inline uint32_t LoadU32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
inline void StoreU32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }
inline int16_t Load16(const uint8_t* p) {
  int16_t v;
  std::memcpy(&v, p, 2);
  return v;
}
inline void Store16(uint8_t* p, int16_t v) { std::memcpy(p, &v, 2); }

inline int32_t Saturate(int64_t sum) {
  if (sum > 2147483647LL) return 2147483647;
  if (sum < -2147483648LL) return static_cast<int32_t>(-2147483647LL - 1);
  return static_cast<int32_t>(sum);
}

inline int32_t Wrap24(int32_t v) { return static_cast<int32_t>(static_cast<uint32_t>(v) << 8) >> 8; }

// One period, sub-block by sub-block; `perChannel` handles one channel of
// one sub-block: (host sample 0 of the channel, host frame stride, parent
// slot of the channel).
template <typename PerChannel>
inline void EachSubBlock(const PeriodLayout& l, uint8_t* host, uint8_t* block, PerChannel perChannel) {
  uint8_t* parent = block + l.channelOffset;
  const uint32_t frameBytes = l.channels * l.bytesPerSample;
  for (uint32_t s = 0; s < l.subBlocks; ++s) {
    for (uint32_t k = 0; k < l.channels; ++k)
      perChannel(host + k * l.bytesPerSample, frameBytes, parent + k * l.slotBytes);
    if (!l.capture) std::memset(host, 0, l.hostBytesPerSubBlock);
    host += l.hostBytesPerSubBlock;
    parent += l.parentStride;
  }
}

// ---- interface driver: saturating 32-bit samples ----

void InterfacePlay32(const PeriodLayout& l, uint8_t* host, uint8_t* block) {
  EachSubBlock(l, host, block, [](uint8_t* h, uint32_t stride, uint8_t* p) {
    for (uint32_t j = 0; j < 16; ++j, h += stride, p += 4)
      Store32(p, Saturate(static_cast<int64_t>(Load32(p)) + Load32(h)));
  });
}
void InterfacePlay16(const PeriodLayout& l, uint8_t* host, uint8_t* block) {
  EachSubBlock(l, host, block, [](uint8_t* h, uint32_t stride, uint8_t* p) {
    for (uint32_t j = 0; j < 16; ++j, h += stride, p += 4)
      Store32(p, Saturate(static_cast<int64_t>(Load32(p)) + static_cast<int64_t>(Load16(h)) * 65536));
  });
}
void InterfaceCapture32(const PeriodLayout& l, uint8_t* host, uint8_t* block) {
  EachSubBlock(l, host, block, [](uint8_t* h, uint32_t stride, uint8_t* p) {
    for (uint32_t j = 0; j < 16; ++j, h += stride, p += 4) Store32(h, Load32(p));
  });
}
void InterfaceCapture16(const PeriodLayout& l, uint8_t* host, uint8_t* block) {
  EachSubBlock(l, host, block, [](uint8_t* h, uint32_t stride, uint8_t* p) {
    for (uint32_t j = 0; j < 16; ++j, h += stride, p += 4) Store16(h, static_cast<int16_t>(Load32(p) >> 16));
  });
}

// ---- card, 32-bit slots: wrapping ----

void SlotPlay32(const PeriodLayout& l, uint8_t* host, uint8_t* block) {
  EachSubBlock(l, host, block, [](uint8_t* h, uint32_t stride, uint8_t* p) {
    for (uint32_t j = 0; j < 16; ++j, h += stride, p += 4) StoreU32(p, LoadU32(p) + LoadU32(h));
  });
}
void SlotCapture32(const PeriodLayout& l, uint8_t* host, uint8_t* block) {
  InterfaceCapture32(l, host, block);
}
// 16-bit host samples go two channels at a time: one 32-bit host word
// carries the left sample in its low half and the right in its high half.
void SlotPlay16(const PeriodLayout& l, uint8_t* host, uint8_t* block) {
  uint8_t* parent = block + l.channelOffset;
  const uint32_t frameBytes = l.channels * 2;
  for (uint32_t s = 0; s < l.subBlocks; ++s) {
    uint32_t k = 0;
    for (; k + 1 < l.channels; k += 2) {
      uint8_t* h = host + k * 2;
      uint8_t* left = parent + k * l.slotBytes;
      uint8_t* right = left + l.slotBytes;
      for (uint32_t j = 0; j < 16; ++j, h += frameBytes, left += 4, right += 4) {
        const uint32_t word = LoadU32(h);
        StoreU32(left, LoadU32(left) + (word << 16));
        StoreU32(right, LoadU32(right) + (word & 0xFFFF0000u));
      }
    }
    if (k < l.channels) {
      uint8_t* h = host + k * 2;
      uint8_t* p = parent + k * l.slotBytes;
      for (uint32_t j = 0; j < 16; ++j, h += frameBytes, p += 4)
        StoreU32(p, LoadU32(p) + (static_cast<uint32_t>(static_cast<uint16_t>(Load16(h))) << 16));
    }
    std::memset(host, 0, l.hostBytesPerSubBlock);
    host += l.hostBytesPerSubBlock;
    parent += l.parentStride;
  }
}
void SlotCapture16(const PeriodLayout& l, uint8_t* host, uint8_t* block) {
  uint8_t* parent = block + l.channelOffset;
  const uint32_t frameBytes = l.channels * 2;
  for (uint32_t s = 0; s < l.subBlocks; ++s) {
    uint32_t k = 0;
    for (; k + 1 < l.channels; k += 2) {
      uint8_t* h = host + k * 2;
      const uint8_t* left = parent + k * l.slotBytes;
      const uint8_t* right = left + l.slotBytes;
      for (uint32_t j = 0; j < 16; ++j, h += frameBytes, left += 4, right += 4)
        StoreU32(h, (LoadU32(right) & 0xFFFF0000u) | (LoadU32(left) >> 16));
    }
    if (k < l.channels) {
      uint8_t* h = host + k * 2;
      const uint8_t* p = parent + k * l.slotBytes;
      for (uint32_t j = 0; j < 16; ++j, h += frameBytes, p += 4) Store16(h, static_cast<int16_t>(LoadU32(p) >> 16));
    }
    host += l.hostBytesPerSubBlock;
    parent += l.parentStride;
  }
}

// ---- card, packed 24-bit slots: four samples in three little-endian
// words, most significant bit first ----

inline void Unpack(const uint8_t* slot, int32_t s[16]) {
  for (uint32_t g = 0; g < 4; ++g) {
    const uint32_t w0 = LoadU32(slot + g * 12), w1 = LoadU32(slot + g * 12 + 4), w2 = LoadU32(slot + g * 12 + 8);
    s[g * 4 + 0] = Wrap24(static_cast<int32_t>(w0 >> 8));
    s[g * 4 + 1] = Wrap24(static_cast<int32_t>(((w0 & 0xFFu) << 16) | (w1 >> 16)));
    s[g * 4 + 2] = Wrap24(static_cast<int32_t>(((w1 & 0xFFFFu) << 8) | (w2 >> 24)));
    s[g * 4 + 3] = Wrap24(static_cast<int32_t>(w2 & 0xFFFFFFu));
  }
}
inline void Pack(uint8_t* slot, const int32_t s[16]) {
  for (uint32_t g = 0; g < 4; ++g) {
    const uint32_t a = static_cast<uint32_t>(s[g * 4]) & 0xFFFFFFu, b = static_cast<uint32_t>(s[g * 4 + 1]) & 0xFFFFFFu;
    const uint32_t c = static_cast<uint32_t>(s[g * 4 + 2]) & 0xFFFFFFu, d = static_cast<uint32_t>(s[g * 4 + 3]) & 0xFFFFFFu;
    StoreU32(slot + g * 12, (a << 8) | (b >> 16));
    StoreU32(slot + g * 12 + 4, ((b & 0xFFFFu) << 16) | (c >> 8));
    StoreU32(slot + g * 12 + 8, ((c & 0xFFu) << 24) | d);
  }
}

void PackedPlay32(const PeriodLayout& l, uint8_t* host, uint8_t* block) {
  EachSubBlock(l, host, block, [](uint8_t* h, uint32_t stride, uint8_t* p) {
    int32_t s[16];
    Unpack(p, s);
    for (uint32_t j = 0; j < 16; ++j, h += stride) s[j] = Wrap24(s[j] + (Load32(h) >> 8));
    Pack(p, s);
  });
}
void PackedPlay16(const PeriodLayout& l, uint8_t* host, uint8_t* block) {
  EachSubBlock(l, host, block, [](uint8_t* h, uint32_t stride, uint8_t* p) {
    int32_t s[16];
    Unpack(p, s);
    for (uint32_t j = 0; j < 16; ++j, h += stride) {
      const uint32_t high = (static_cast<uint32_t>(s[j]) >> 8) + static_cast<uint32_t>(static_cast<uint16_t>(Load16(h)));
      s[j] = Wrap24(static_cast<int32_t>(((high & 0xFFFFu) << 8) | (static_cast<uint32_t>(s[j]) & 0xFFu)));
    }
    Pack(p, s);
  });
}
void PackedCapture32(const PeriodLayout& l, uint8_t* host, uint8_t* block) {
  EachSubBlock(l, host, block, [](uint8_t* h, uint32_t stride, uint8_t* p) {
    int32_t s[16];
    Unpack(p, s);
    for (uint32_t j = 0; j < 16; ++j, h += stride) Store32(h, static_cast<int32_t>(static_cast<uint32_t>(s[j]) << 8));
  });
}
void PackedCapture16(const PeriodLayout& l, uint8_t* host, uint8_t* block) {
  EachSubBlock(l, host, block, [](uint8_t* h, uint32_t stride, uint8_t* p) {
    int32_t s[16];
    Unpack(p, s);
    for (uint32_t j = 0; j < 16; ++j, h += stride) Store16(h, static_cast<int16_t>(s[j] >> 8));
  });
}

PeriodConverter Choose(BlockLayout block, uint32_t bytesPerSample, bool capture) {
  const bool wide = bytesPerSample == 4;
  switch (block) {
    case BlockLayout::Interface:
      return capture ? (wide ? InterfaceCapture32 : InterfaceCapture16) : (wide ? InterfacePlay32 : InterfacePlay16);
    case BlockLayout::CardSlots:
      return capture ? (wide ? SlotCapture32 : SlotCapture16) : (wide ? SlotPlay32 : SlotPlay16);
    case BlockLayout::CardPacked:
      return capture ? (wide ? PackedCapture32 : PackedCapture16) : (wide ? PackedPlay32 : PackedPlay16);
  }
  return nullptr;
}

}  // namespace

int32_t PackedSample(const uint8_t* slot, uint32_t j) {
  int32_t s[16];
  Unpack(slot, s);
  return s[j & 15];
}

void StorePackedSample(uint8_t* slot, uint32_t j, int32_t sample) {
  int32_t s[16];
  Unpack(slot, s);
  s[j & 15] = Wrap24(sample);
  Pack(slot, s);
}

void FillPeriodLayout(PeriodLayout& l, BlockLayout block, uint32_t inputs, uint32_t outputs, uint32_t subBlocks,
                      uint32_t firstChannel, uint32_t channels, uint32_t bytesPerSample, bool capture) {
  l = PeriodLayout{};
  l.block = block;
  l.capture = capture;
  l.firstChannel = firstChannel;
  l.channels = channels;
  l.bytesPerSample = bytesPerSample == 2 ? 2 : 4;
  l.subBlocks = subBlocks;
  l.samplesPerPeriod = channels * 16 * subBlocks;
  l.bytesPerPeriod = l.samplesPerPeriod * l.bytesPerSample;
  l.hostBytesPerSubBlock = channels * 16 * l.bytesPerSample;
  uint32_t strideSlots, firstSlot;
  if (block == BlockLayout::Interface) {
    strideSlots = inputs + outputs;
    firstSlot = capture ? outputs + firstChannel : firstChannel;
  } else {
    strideSlots = inputs + outputs + 2;
    firstSlot = capture ? outputs + 1 + firstChannel : firstChannel + 1;
  }
  l.slotBytes = block == BlockLayout::CardPacked ? 48 : 64;
  l.parentStride = strideSlots * l.slotBytes;
  l.channelOffset = firstSlot * l.slotBytes;
  l.convert = Choose(block, l.bytesPerSample, capture);
}

void BuildPeriodLayout(PeriodLayout& l, WaveParent parent, uint32_t firstChannel, uint32_t channels,
                       uint32_t bytesPerSample, bool capture) {
  StatusBlock status{};
  const KernelDispatchFunction dispatch = parent == WaveParent::Interface ? &ZFWAKernelDispatch : &SLKernelDispatch;
  if (parent == WaveParent::Interface) {
    const uint32_t inputs = CallParent(dispatch, &status, kOpGetInputChannelCount);
    const uint32_t outputs = CallParent(dispatch, &status, kOpGetOutputChannelCount);
    const uint32_t subBlocks = CallParent(dispatch, &status, kOpGetBufferSize);
    FillPeriodLayout(l, BlockLayout::Interface, inputs, outputs, subBlocks, firstChannel, channels, bytesPerSample,
                     capture);
    return;
  }
  const uint32_t inputs = CallParent(dispatch, &status, kCardGetEnabledInputCount);
  const uint32_t outputs = CallParent(dispatch, &status, kCardGetEnabledOutputCount);
  const uint32_t subBlocks = CallParent(dispatch, &status, kCardGetBufferMultiple) *
                             CallParent(dispatch, &status, kCardGetBufferSize);
  const bool packed = CallParent(dispatch, &status, kCardIsFeatureSupported, kCardFeaturePacked24) != 0;
  FillPeriodLayout(l, packed ? BlockLayout::CardPacked : BlockLayout::CardSlots, inputs, outputs, subBlocks,
                   firstChannel, channels, bytesPerSample, capture);
}

}  // namespace wave
