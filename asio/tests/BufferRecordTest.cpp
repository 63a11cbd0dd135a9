// The host channel's place in the card buffer and its two sample forms:
// offsets and strides from the enabled counts, packed runs of four 24-bit
// samples in three words, and outputs added into the card's samples with
// wrap-around.
#include <gtest/gtest.h>

#include <vector>

#include "asio/BufferRecord.h"

namespace {

using zarnasio::BufferRecord;

TEST(BufferRecord, SlotsFollowTheOutputsThenTheInputsOfEachGroup) {
  struct Case {
    bool input;
    int32_t channel;
    bool packed;
    uint32_t offset, stride;
  };
  // 3 enabled inputs, 5 enabled outputs: 10 slots a group.
  for (const Case& c : {Case{false, 0, false, 16, 160}, Case{false, 4, false, 80, 160}, Case{true, 0, false, 96, 160},
                        Case{true, 2, false, 128, 160}, Case{false, 0, true, 12, 120}, Case{true, 2, true, 96, 120}}) {
    BufferRecord record(c.input, c.channel, 32, c.packed, 3, 5);
    EXPECT_EQ(record.Offset(), c.offset) << c.input << c.channel << c.packed;
    EXPECT_EQ(record.Stride(), c.stride) << c.input << c.channel << c.packed;
    EXPECT_EQ(record.Half(1) - record.Half(0), 32);
  }
}

TEST(BufferRecord, PackedRunsUnpackIntoTheUpperThreeBytes) {
  // s0..s3 = 0x123456, 0xABCDEF, 0x000001, 0xFFFFFF.
  const uint32_t words[12] = {0x123456AB, 0xCDEF0000, 0x01FFFFFF};
  int32_t samples[16] = {};
  BufferRecord::UnpackSlot(words, samples);
  EXPECT_EQ(static_cast<uint32_t>(samples[0]), 0x12345600u);
  EXPECT_EQ(static_cast<uint32_t>(samples[1]), 0xABCDEF00u);
  EXPECT_EQ(static_cast<uint32_t>(samples[2]), 0x00000100u);
  EXPECT_EQ(static_cast<uint32_t>(samples[3]), 0xFFFFFF00u);
}

TEST(BufferRecord, OutputsAreAddedIntoTheCardWithWrapAround) {
  // One input and one output enabled, 16 frames (one group).
  for (bool packed : {false, true}) {
    const uint32_t g = packed ? 12 : 16;
    std::vector<uint32_t> card(3 * g, 0);
    BufferRecord out(false, 0, 16, packed, 1, 1);
    int32_t* half = out.Half(1);
    for (int k = 0; k < 16; ++k) half[k] = static_cast<int32_t>(0x00000100u * static_cast<uint32_t>(k + 1));
    half[15] = static_cast<int32_t>(0x80000000u);
    // The card already carries a sample in the last frame: the sum wraps.
    if (packed) {
      card[g + 11] = 0x00800000u;  // s15 = 0x800000
    } else {
      card[g + 15] = 0x80000000u;
    }
    out.AddOut(card.data(), 1);
    BufferRecord in(true, 0, 16, packed, 1, 1);
    // The output slot (slot 1) read back through an input's slot (slot 2).
    std::vector<uint32_t> asInput(3 * g, 0);
    std::copy(card.begin() + g, card.begin() + 2 * g, asInput.begin() + 2 * g);
    in.CopyIn(asInput.data(), 0);
    for (int k = 0; k < 15; ++k)
      EXPECT_EQ(static_cast<uint32_t>(in.Half(0)[k]), 0x00000100u * static_cast<uint32_t>(k + 1)) << packed << k;
    // 0x80000000 + 0x80000000 wraps to 0 (unpacked); 0x800000 + (-0x800000) is 0 in 24 bits.
    EXPECT_EQ(in.Half(0)[15], 0) << packed;
    // Slots of other channels are untouched.
    for (uint32_t w = 0; w < g; ++w) EXPECT_EQ(card[w], 0u);
    for (uint32_t w = 2 * g; w < 3 * g; ++w) EXPECT_EQ(card[w], 0u);
  }
}

}  // namespace
