// The input channel map on a host whose usable channels a test chooses:
// strips partition the 96 channels in order, joins and splits renumber the
// later channels, and the derived lists follow the usable channels.
#include <gtest/gtest.h>

#include <bitset>
#include <string>
#include <vector>

#include "clientapi/sl/InputChannelMap.h"
#include "clientapi/sl/SLHost.h"

namespace {

using zarn::InputChannelMap;
using Channels = std::vector<uint32_t>;
constexpr uint32_t kNone = InputChannelMap::kNone;

class Host : public zarn::CoreDeviceClient {
 public:
  Host() { usable.set(); }
  bool IsInputUsable(uint32_t input) override {
    ++asked;
    return input < 96 && usable[input];
  }
  std::bitset<96> usable;
  int asked = 0;
};

class InputChannelMapTest : public ::testing::Test {
 protected:
  // Every channel's strip number agrees with the strip that lists it, and
  // the strips hold the channels 0..95 in order.
  void ExpectPartition() {
    uint32_t next = 0;
    for (uint32_t s = 0; s < fMap.GetStripCount(); ++s) {
      for (uint32_t channel : fMap.GetStripInputs(s)) {
        EXPECT_EQ(channel, next++) << "strip " << s;
        EXPECT_EQ(fMap.GetInput(channel), s) << "channel " << channel;
      }
    }
    EXPECT_EQ(next, 96u);
  }

  Host fHost;
  InputChannelMap fMap{&fHost};
};

TEST_F(InputChannelMapTest, StartsAsNinetySixMonoStripsAndListsThemAfterARebuild) {
  EXPECT_EQ(fMap.GetEnabledInputCount(), 0u);
  EXPECT_EQ(fHost.asked, 0);
  fMap.Rebuild();
  EXPECT_EQ(fHost.asked, 96);
  ASSERT_EQ(fMap.GetEnabledInputCount(), 96u);
  EXPECT_EQ(fMap.GetStripCount(), 96u);
  for (uint32_t k = 0; k < 96; ++k) {
    EXPECT_EQ(fMap.GetEnabledInput(k), k);
    EXPECT_EQ(fMap.GetEnabledInputChannel(k), k);
    EXPECT_EQ(fMap.FindEnabledInput(k), k);
    EXPECT_EQ(fMap.FindEnabledStrip(k), k);
  }
  ExpectPartition();
}

TEST_F(InputChannelMapTest, JoinsAndSplitsRenumberEveryLaterChannel) {
  fMap.Rebuild();
  fMap.JoinStrip(0);
  EXPECT_EQ(fMap.GetStripInputs(0), (Channels{0, 1}));
  EXPECT_EQ(fMap.GetStripInputs(1), (Channels{2}));
  EXPECT_EQ(fMap.GetInput(2), 1u);
  EXPECT_EQ(fMap.GetInput(95), 94u);
  EXPECT_EQ(fMap.GetStripCount(), 95u);
  EXPECT_EQ(fMap.GetEnabledInputCount(), 95u);
  ExpectPartition();

  fMap.JoinStrip(1);
  EXPECT_EQ(fMap.GetStripInputs(1), (Channels{2, 3}));
  EXPECT_EQ(fMap.GetInput(4), 2u);
  EXPECT_TRUE(fMap.IsStripStereo(1));
  EXPECT_TRUE(fMap.IsInputStereo(3));
  EXPECT_EQ(fMap.GetPartnerInput(1), 3u);
  EXPECT_EQ(fMap.GetPartnerStrip(1), 2u);
  ExpectPartition();

  fMap.SplitStrip(0);
  EXPECT_EQ(fMap.GetStripInputs(0), (Channels{0}));
  EXPECT_EQ(fMap.GetStripInputs(1), (Channels{1}));
  EXPECT_EQ(fMap.GetStripInputs(2), (Channels{2, 3}));
  for (uint32_t channel = 2; channel < 96; ++channel)
    EXPECT_EQ(fMap.GetInput(channel), channel == 3 ? 2u : channel - (channel > 3 ? 1u : 0u));
  EXPECT_EQ(fMap.GetEnabledInputCount(), 95u);
  ExpectPartition();
}

TEST_F(InputChannelMapTest, JoiningAnOddChannelsStripJoinsItToItsEvenPartner) {
  fMap.Rebuild();
  fMap.JoinStrip(5);  // channel 5
  EXPECT_EQ(fMap.GetStripInputs(4), (Channels{4, 5}));
  EXPECT_EQ(fMap.GetStripInputs(5), (Channels{6}));
  EXPECT_EQ(fMap.GetInput(5), 4u);
  ExpectPartition();
  // On the enabled strips: position 4 is now the pair, its partner strip 5.
  EXPECT_TRUE(fMap.IsEnabledStripStereo(4));
  EXPECT_EQ(fMap.GetEnabledStripPartnerInput(4), 5u);
  EXPECT_EQ(fMap.GetPartnerEnabledStrip(4), 5u);
  EXPECT_EQ(fMap.GetEnabledStripInputCount(4), 2u);
  EXPECT_EQ(fMap.GetEnabledInputStrip(5), 4u);  // channel 5, the pair's second
}

TEST_F(InputChannelMapTest, SplittingAMonoOrJoiningAStereoStripChangesNothing) {
  fMap.Rebuild();
  fMap.JoinStrip(0);
  const std::string before = fMap.DumpToDebugger();
  fMap.SplitStrip(1);   // {2}, mono
  fMap.JoinStrip(0);    // {0, 1}, stereo
  fMap.SplitStrip(200);
  fMap.JoinStrip(200);
  fMap.SplitEnabledStrip(500);
  fMap.JoinEnabledStrip(500);
  EXPECT_EQ(fMap.DumpToDebugger(), before);
}

TEST_F(InputChannelMapTest, EnabledStripsFollowTheUsableChannels) {
  fMap.JoinStrip(0);  // {0, 1}
  fMap.JoinStrip(1);  // {2, 3}
  ASSERT_EQ(fMap.GetStripInputs(1), (Channels{2, 3}));
  fHost.usable[2] = fHost.usable[3] = false;
  fMap.Rebuild();
  EXPECT_EQ(fMap.FindEnabledStrip(1), kNone);
  EXPECT_EQ(fMap.GetEnabledInputCount(), 93u);
  EXPECT_EQ(fMap.GetEnabledStrip(1), 2u);
  EXPECT_EQ(fMap.GetInputEnabledStrip(2), kNone);

  fHost.usable[2] = true;
  fMap.Rebuild();
  EXPECT_EQ(fMap.GetEnabledInputCount(), 94u);
  EXPECT_EQ(fMap.GetEnabledStrip(1), 1u);
  EXPECT_EQ(fMap.GetEnabledStrip(2), 2u);
  EXPECT_EQ(fMap.FindEnabledInput(3), kNone);
  EXPECT_EQ(fMap.GetEnabledInputChannel(3), 4u);
  EXPECT_EQ(fMap.GetEnabledInputStrip(2), 1u);  // channel 2
  EXPECT_EQ(fMap.GetEnabledInputStrip(3), 2u);  // channel 4
  EXPECT_TRUE(fMap.IsEnabledStripStereo(1));
}

TEST_F(InputChannelMapTest, EveryLookupPastItsListAnswersNone) {
  fMap.Rebuild();
  for (uint32_t past : {96u, 1000u, 0xFFFFu, 0xFFFFFFFFu}) {
    SCOPED_TRACE(past);
    EXPECT_EQ(fMap.GetInput(past), kNone);
    EXPECT_EQ(fMap.GetEnabledStrip(past), kNone);
    EXPECT_EQ(fMap.GetEnabledInput(past), kNone);
    EXPECT_EQ(fMap.GetEnabledInputChannel(past), kNone);
    EXPECT_EQ(fMap.FindEnabledStrip(past), kNone);
    EXPECT_EQ(fMap.FindEnabledInput(past), kNone);
    EXPECT_EQ(fMap.GetInputEnabledStrip(past), kNone);
    EXPECT_EQ(fMap.GetEnabledInputStrip(past), kNone);
    EXPECT_EQ(fMap.GetStripFirstInput(past), kNone);
    EXPECT_TRUE(fMap.GetStripInputs(past).empty());
    EXPECT_TRUE(fMap.GetEnabledStripInputs(past).empty());
    EXPECT_EQ(fMap.GetStripInputCount(past), kNone);
    EXPECT_EQ(fMap.GetEnabledStripInputCount(past), kNone);
    EXPECT_FALSE(fMap.IsStripStereo(past));
    EXPECT_FALSE(fMap.IsEnabledStripStereo(past));
    EXPECT_FALSE(fMap.IsInputStereo(past));
    EXPECT_FALSE(fMap.IsEnabledInputStereo(past));
    EXPECT_EQ(fMap.GetPartnerInput(past), kNone);
    EXPECT_EQ(fMap.GetEnabledStripPartnerInput(past), kNone);
    EXPECT_EQ(fMap.GetPartnerStrip(past), kNone);
    EXPECT_EQ(fMap.GetPartnerEnabledStrip(past), kNone);
  }
  // A mono strip's partner is its channel's even/odd neighbour.
  EXPECT_EQ(fMap.GetPartnerInput(6), 7u);
  EXPECT_EQ(fMap.GetPartnerInput(7), 6u);
  EXPECT_EQ(fMap.GetPartnerStrip(7), 6u);
  fMap.Clear();
  EXPECT_EQ(fMap.GetStripCount(), 0u);
  EXPECT_EQ(fMap.GetInput(0), kNone);
}

TEST_F(InputChannelMapTest, DumpsTheMapForTheDebugger) {
  fMap.Rebuild();
  const std::string dump = fMap.DumpToDebugger();
  EXPECT_EQ(dump.rfind("fInputs.size() = 96\nfEnabledInputs.size() = 96\nIn:   0 Ch:   0 enIn: 0\n", 0), 0u) << dump;
  EXPECT_NE(dump.find("\nnumber of channel strips = 96\nenabled channel strips = 96\n"), std::string::npos);
  EXPECT_NE(dump.find("Ch:  95 enCh:    95 Ins: 95 \n\n"), std::string::npos);
  fHost.usable[0] = false;
  fMap.Rebuild();
  EXPECT_NE(fMap.DumpToDebugger().find("In:   0 Ch:   0 enIn: 65535\n"), std::string::npos);
}

}  // namespace
