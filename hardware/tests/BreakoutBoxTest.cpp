// The simulated breakout boxes from their link side: announcement,
// identity replies, the state they keep and echo, the answer switches and
// the self-describing box's checksummed steps.
#include <gtest/gtest.h>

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

TEST(BreakoutBox, ConvertersGenerateTheSineAndTheCableLoopsOutputsBack) {
  Box box(Box::Model::kPyrrin);
  box.SetInputSine(0, 1000.0, -6.0206);
  // A quarter period in at 48 kHz: the peak, half of full scale.
  EXPECT_NEAR(box.InputSample(0, 12, 48000.0), 8388607 / 2, 2);
  EXPECT_EQ(box.InputSample(1, 12, 48000.0), 0);
  box.SetLoopback(0, 1);
  box.OutputSample(0, 1234);
  EXPECT_EQ(box.InputSample(1, 0, 48000.0), 1234);
  EXPECT_EQ(box.Captured(0), (std::vector<int32_t>{1234}));
}

}  // namespace
