// The simulated breakout boxes from their link side: announcement,
// identity replies, the state they keep and echo, the answer switches and
// the self-describing box's checksummed steps.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "hardware/pcicard/BreakoutBox.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Box = hardware::BreakoutBox;

void Feed(Box& box, const Bytes& m) {
  for (uint8_t b : m) box.Receive(b);
}

Bytes Drain(Box& box) {
  Bytes out;
  uint8_t b = 0;
  while (box.Transmit(&b)) out.push_back(b);
  return out;
}

TEST(BreakoutBox, AnnouncesItselfAndAnswersTheIdentityRequest) {
  struct Case {
    Box::Model model;
    uint8_t family, type;
  };
  for (const Case& c : {Case{Box::Model::kPyrrin, 1, 3}, Case{Box::Model::kMorvath, 1, 6}, Case{Box::Model::kTrosk, 1, 2},
                        Case{Box::Model::kTroskmk3, 1, 4}, Case{Box::Model::kHalvek, 1, 5},
                        Case{Box::Model::kUnknown, 7, 9}}) {
    Box box(c.model, 0x21, 0x10);
    box.PowerUp(2);
    EXPECT_EQ(Drain(box), (Bytes{0xF0, 0x00, 0x00, 0x33, 0x20, 0x02, 0x02, 0x03, 0x52, 0xF7}));
    Feed(box, {0x12, 0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7});  // a stray byte first
    EXPECT_EQ(Drain(box), (Bytes{0xF0, 0x7E, 0x7F, 0x06, 0x02, 0x00, 0x00, 0x33, c.family, 0x00, c.type, 0x00, 0x21,
                                 0x10, 0x00, 0x00, 0xF7}));
  }
}

TEST(BreakoutBox, KeepsItsStateAndEchoesItToTheQueryUnlessSwitchedOff) {
  Box pyrrin(Box::Model::kPyrrin);
  const Bytes state = {0xF0, 0x00, 0x00, 0x33, 0x22, 0x01, 0x00, 0x49, 0x00, 0x10, 0x21, 0x00, 0x00, 0x00, 0x00, 0xF7};
  const Bytes query = {0xF0, 0x00, 0x00, 0x33, 0x23, 0x01, 0xF7};
  Feed(pyrrin, query);
  EXPECT_TRUE(Drain(pyrrin).empty());  // no state yet
  Feed(pyrrin, state);
  Feed(pyrrin, query);
  Bytes echoed = state;
  echoed[9] = 0x00;  // the send flag is not kept
  EXPECT_EQ(Drain(pyrrin), echoed);
  pyrrin.SetAnswer(Box::Answer::kWrong);
  Feed(pyrrin, query);
  EXPECT_NE(Drain(pyrrin), echoed);
  pyrrin.SetAnswer(Box::Answer::kSilent);
  Feed(pyrrin, query);
  EXPECT_TRUE(Drain(pyrrin).empty());

  Box trosk(Box::Model::kTrosk);
  const Bytes troskState = {0xF0, 0x00, 0x00, 0x33, 0x20, 0x7F, 0x02, 0x01, 0x01, 0x00, 0x42, 0x18, 0xF7};
  Feed(trosk, troskState);
  Feed(trosk, {0xF0, 0x00, 0x00, 0x33, 0x20, 0x00, 0x02, 0x20, 0x01, 0xF7});
  EXPECT_EQ(Drain(trosk), troskState);
  EXPECT_EQ(trosk.CountReceived({0xF0, 0x00, 0x00, 0x33, 0x20}), 2u);

  Box mute(Box::Model::kHalvek);
  mute.SetAnswer(Box::Answer::kMute);
  mute.PowerUp(0);
  Feed(mute, {0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7});
  EXPECT_TRUE(Drain(mute).empty());
}

TEST(BreakoutBox, ASelfDescribingBoxAnswersEachStepWithItsChecksum) {
  Box nano(Box::Model::kNano);
  Box::Descriptor d;
  d.name = "Nb";
  d.bankKinds = {0, 127};
  d.bankNames = {"", "Mic"};
  d.channelCounts = {8, 4};
  nano.SetDescriptor(d);
  Feed(nano, {0xF0, 0x00, 0x00, 0x33, 0x20, 0x7F, 0x02, 0x20, 2, 0xF7});
  // Bank count 2, no clock sources, "Nb": sum 2 + 0 + 'N' + 'b' = 178, & 0x7F = 50.
  EXPECT_EQ(Drain(nano), (Bytes{0xF0, 0x00, 0x00, 0x33, 0x20, 0x7F, 50, 2, 0, 'N', 'b', 0xF7}));
  Feed(nano, {0xF0, 0x00, 0x00, 0x33, 0x20, 0x7F, 0x02, 0x20, 7, 1, 0xF7});
  EXPECT_EQ(Drain(nano), (Bytes{0xF0, 0x00, 0x00, 0x33, 0x20, 0x7F, ('M' + 'i' + 'c') & 0x7F, 'M', 'i', 'c', 0xF7}));
  nano.CorruptNextReply(4);
  Feed(nano, {0xF0, 0x00, 0x00, 0x33, 0x20, 0x7F, 0x02, 0x20, 4, 0xF7});
  EXPECT_EQ(Drain(nano), (Bytes{0xF0, 0x00, 0x00, 0x33, 0x20, 0x7F, 12 ^ 1, 8, 4, 0xF7}));
  Feed(nano, {0xF0, 0x00, 0x00, 0x33, 0x20, 0x7F, 0x02, 0x20, 4, 0xF7});
  EXPECT_EQ(Drain(nano), (Bytes{0xF0, 0x00, 0x00, 0x33, 0x20, 0x7F, 12, 8, 4, 0xF7}));
}

// Frames run as the card runs them: the input converters first, then the
// outputs. The outputs play 23 frames after they came, a cable carries
// them at once, the inputs deliver 22 frames after their socket.
TEST(BreakoutBox, ConvertersDelayAndTheCablesLoopOutputsBack) {
  Box box(Box::Model::kPyrrin);
  box.SetInputSine(5, 1000.0, -6.0206);
  // A quarter period in at 48 kHz: the peak, half of full scale.
  EXPECT_NEAR(box.InputSample(5, 12, 48000.0), 8388607 / 2, 2);
  EXPECT_EQ(box.InputSample(6, 12, 48000.0), 0);
  box.LoopOutputsToInputs();
  box.SetLoopback(0, 3);  // input 4 hears output 1 as well as input 1 does
  auto sent = [](uint64_t frame, uint32_t c) { return static_cast<int32_t>(frame * 100 + c) - 5000; };
  for (uint64_t f = 0; f < 200; ++f) {
    int32_t in[Box::kChannels];
    box.ConvertInputs(f, 48000.0, in);
    for (uint32_t c : {0u, 1u, 3u, 5u}) {
      const uint32_t from = c == 3 ? 0 : c;
      int32_t want = 0;
      if (c == 5) want = f >= 22 ? box.InputSample(5, f - 22, 48000.0) : 0;
      else if (f >= 45) want = sent(f - 45, from);
      ASSERT_EQ(in[c], want) << "frame " << f << " input " << c;
    }
    int32_t out[Box::kChannels];
    for (uint32_t c = 0; c < Box::kChannels; ++c) out[c] = sent(f, c);
    box.PlayOutputs(f, 48000.0, out);
  }
  const auto& played = box.Captured(1);
  ASSERT_EQ(played.size(), 200u);
  EXPECT_EQ(box.CaptureStart(), 0u);
  EXPECT_EQ(played[22], 0);
  EXPECT_EQ(played[23], sent(0, 1));
  EXPECT_EQ(played[199], sent(176, 1));
}

uint32_t Le(const std::vector<uint8_t>& b, size_t at, int bytes) {
  uint32_t v = 0;
  for (int i = 0; i < bytes; ++i) v |= static_cast<uint32_t>(b[at + static_cast<size_t>(i)]) << (8 * i);
  return v;
}

// The capture of all 24 outputs as a WAV file at the rate the card runs
// the box at; a new rate starts it afresh, a gap in the frames too, and a
// box with a capture file writes it when it goes.
TEST(BreakoutBox, TheCaptureIsAWavFileAtTheStreamRate) {
  const std::string path = ::testing::TempDir() + "breakout-capture.wav";
  std::remove(path.c_str());
  std::string error;
  {
    Box box(Box::Model::kPyrrin);
    EXPECT_FALSE(box.WriteCaptureWav(path, &error));
    EXPECT_EQ(error, "the box has played nothing");
    int32_t out[Box::kChannels] = {};
    for (uint64_t f = 0; f < 100; ++f) box.PlayOutputs(f, 48000.0, out);
    box.SetStreamRate(96000);
    EXPECT_TRUE(box.Captured(0).empty());
    for (uint64_t f = 1000; f < 1100; ++f) {
      out[2] = static_cast<int32_t>(f) - 1050;
      box.PlayOutputs(f, 96000.0, out);
    }
    // A gap: the card's counter moved on without the box.
    for (uint64_t f = 5000; f < 5040; ++f) {
      out[2] = static_cast<int32_t>(f);
      box.PlayOutputs(f, 96000.0, out);
    }
    ASSERT_EQ(box.Captured(2).size(), 40u);
    EXPECT_EQ(box.CaptureStart(), 5000u);
    box.SetCaptureFile(path);
  }
  std::ifstream file(path, std::ios::binary);
  ASSERT_TRUE(file) << "the box wrote no capture when it went";
  const std::vector<uint8_t> b((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  ASSERT_EQ(b.size(), 44u + 40 * 24 * 3);
  EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "RIFF");
  EXPECT_EQ(Le(b, 22, 2), 24u);     // channels
  EXPECT_EQ(Le(b, 24, 4), 96000u);  // rate
  EXPECT_EQ(Le(b, 34, 2), 24u);     // bits
  // Output 3 of the 24th frame: what came 23 frames before, 5000.
  const size_t at = 44 + (23 * 24 + 2) * 3;
  EXPECT_EQ(Le(b, at, 3), 5000u);
  std::remove(path.c_str());
}

}  // namespace
