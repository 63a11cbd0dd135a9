// The second-generation unit's sync word (clock source 5) and its byte
// stream: the word after a lead of 33 frames names the position of the
// period's first frame; a lead one frame short, or a word not finished in
// the period, gives none; at the doubled rate the odd frames of a packet
// do not count and the result doubles with its low bit from byte 0 bit 2;
// the bytes of byte 5 bit 5 wait for the transport, at most 150. Through
// the input buffer, the engine's period read decodes the same frames it
// copies.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "drivers/interface/transports/usb/InputBufferUSBTavrikmk2.h"
#include "drivers/interface/transports/usb/SyncWordDecoder.h"

namespace {

using Frame = std::vector<uint8_t>;

// A frame whose word line (byte 0 bit 1) is `high`.
Frame Line(bool high, bool bit2 = true) {
  Frame f(8, 0);
  f[0] = static_cast<uint8_t>((high ? 2 : 0) | (bit2 ? 4 : 0));
  return f;
}

// `lead` frames high, the start bit, then the word (a 1 is the line low).
std::vector<Frame> Word(uint32_t lead, uint32_t word) {
  std::vector<Frame> frames(lead, Line(true));
  frames.push_back(Line(false));
  for (int b = 31; b >= 0; --b) frames.push_back(Line(((word >> b) & 1) == 0));
  return frames;
}

uint32_t Decode(SyncWordDecoder& d, const std::vector<Frame>& frames, bool doubled = false) {
  d.BeginPeriod();
  for (size_t i = 0; i < frames.size(); ++i) d.Frame(frames[i].data(), !doubled || i % 2 == 0, doubled);
  return d.Result();
}

TEST(SyncWordDecoder, TheWordAfterALeadOf33NamesThePeriodsFirstFrame) {
  constexpr uint32_t kWord = 0x12345678;
  struct Case {
    uint32_t lead, before;
    uint32_t expected;
  } cases[] = {
      // n = the frames counted up to the word's last bit.
      {33, 0, kWord - (33 + 1 + 32) - SyncWordDecoder::kWordOffset},
      {40, 5, kWord - (5 + 40 + 1 + 32) - SyncWordDecoder::kWordOffset},
      {32, 0, 0},  // a lead one frame short
  };
  for (const Case& c : cases) {
    SyncWordDecoder d;
    std::vector<Frame> frames(c.before, Line(false));
    for (const Frame& f : Word(c.lead, kWord)) frames.push_back(f);
    frames.push_back(Line(true));
    EXPECT_EQ(Decode(d, frames), c.expected) << "lead " << c.lead << ", " << c.before << " frames before";
  }
}

TEST(SyncWordDecoder, AWordOverTwoPeriodsCountsTheSecondPeriodsFramesOnly) {
  SyncWordDecoder d;
  const std::vector<Frame> frames = Word(35, 6000000);
  const std::vector<Frame> first(frames.begin(), frames.begin() + 50);
  const std::vector<Frame> second(frames.begin() + 50, frames.end());
  EXPECT_EQ(Decode(d, first), 0u) << "no word ended in the first period";
  EXPECT_EQ(Decode(d, second), 6000000u - static_cast<uint32_t>(second.size()) - SyncWordDecoder::kWordOffset);
  EXPECT_EQ(Decode(d, {Line(true)}), 0u) << "the next period ends no word";
}

TEST(SyncWordDecoder, AtTheDoubledRateOnlyEvenFramesCountAndTheResultDoubles) {
  for (bool bit2 : {true, false}) {
    SyncWordDecoder d;
    std::vector<Frame> frames;
    // Each counted frame is followed by an odd one with the line the
    // other way, which the word must not see.
    const std::vector<Frame> word = Word(33, 7000000);
    for (size_t i = 0; i < word.size(); ++i) {
      Frame f = word[i];
      if (i + 1 == word.size() && !bit2) f[0] &= static_cast<uint8_t>(~4);
      frames.push_back(f);
      frames.push_back(Line((word[i][0] & 2) == 0));
    }
    const uint32_t n = static_cast<uint32_t>(word.size());
    const uint32_t expected = 2 * (7000000u - n - SyncWordDecoder::kWordOffset) + (bit2 ? 0 : 1);
    EXPECT_EQ(Decode(d, frames, true), expected) << "bit 2 " << bit2;
  }
}

// Byte 5 bit 5 of every frame: a start bit, then 8 bits.
void PutBytes(std::vector<Frame>* frames, const std::vector<uint8_t>& bytes) {
  auto bit = [&](bool on) {
    Frame f = Line(true);
    f[5] = on ? 0x20 : 0;
    frames->push_back(f);
  };
  for (uint8_t b : bytes) {
    bit(false);
    bit(true);
    for (int i = 7; i >= 0; --i) bit(((b >> i) & 1) != 0);
  }
}

TEST(SyncWordDecoder, TheByteStreamWaitsForTheTransportAtMost150Bytes) {
  SyncWordDecoder d;
  std::vector<Frame> frames;
  PutBytes(&frames, {0xA5, 0x00, 0xFF, 0x3C});
  Decode(d, frames, true);
  uint32_t count = 0;
  const uint8_t* data = nullptr;
  ASSERT_TRUE(d.TakeBytes(&count, &data));
  ASSERT_EQ(count, 4u);
  EXPECT_EQ(std::vector<uint8_t>(data, data + count), (std::vector<uint8_t>{0xA5, 0x00, 0xFF, 0x3C}));
  EXPECT_FALSE(d.TakeBytes(&count, &data)) << "taken once";

  frames.clear();
  PutBytes(&frames, std::vector<uint8_t>(160, 0x81));
  Decode(d, frames);
  ASSERT_TRUE(d.TakeBytes(&count, &data));
  EXPECT_EQ(count, SyncWordDecoder::kMaxBytes);
  EXPECT_EQ(data[149], 0x81);
}

// Through the input buffer: four packets of eight frames a period, the
// word's frames in the data packets the unit wrote.
TEST(SyncWordDecoder, ThePeriodReadDecodesTheFramesItCopies) {
  const StreamFormat layout = {16, 16, 14, 6, 0, 16, 14, 6, 0, 12, 12, nullptr};
  const uint32_t frameBytes = layout.receiveQuadlets * 4;
  std::vector<uint8_t> ring(InputBufferUSBTavrikmk2::kRingBytes, 0);
  InputBufferUSBTavrikmk2 buffer;
  ASSERT_TRUE(buffer.Initialize(8, 4, 1, &layout, ring.data(), nullptr, nullptr, nullptr));
  std::vector<Frame> line(10, Line(false));
  for (const Frame& f : Word(40, 0x01000000)) line.push_back(f);
  while (line.size() % 32) line.push_back(Line(true));
  uint32_t slot = 0;
  auto put = [&](uint8_t tag, uint8_t counter, const Frame* frames) {
    uint8_t* s = ring.data() + slot++ * 1024;
    s[2] = static_cast<uint8_t>(counter << 3);
    if (frames)
      for (uint32_t f = 0; f < 8; ++f) std::copy(frames[f].begin(), frames[f].end(), s + 8 + f * frameBytes);
    s[6] = static_cast<uint8_t>(tag << 4);
  };
  for (int i = 0; i < 6; ++i) put(0xE, 0, nullptr);
  std::vector<int32_t> block(16 * 16 * 2, 0);
  std::vector<uint32_t> words;
  uint8_t counter = 0;
  for (size_t period = 0; period < line.size() / 32; ++period) {
    for (uint32_t k = 0; k < 4; ++k) {
      counter = static_cast<uint8_t>(counter + 8);
      put(0xD, counter, &line[period * 32 + k * 8]);
    }
    buffer.Scan();
    uint32_t word = 0xFFFFFFFF;
    buffer.ReadPeriod(block.data(), &word);
    words.push_back(word);
  }
  // The word's last bit: frame 10 + 40 + 1 + 31 = 82, in the third period
  // (frames 64-95), the 19th counted there.
  ASSERT_EQ(words.size(), 3u);
  EXPECT_EQ(words[0], 0u);
  EXPECT_EQ(words[1], 0u);
  EXPECT_EQ(words[2], 0x01000000u - 19 - SyncWordDecoder::kWordOffset);
}

}  // namespace
