#include "mixer/Source/Device/ChannelStripMap.h"

#include <gtest/gtest.h>

#include <set>

namespace {

using List = std::vector<uint32_t>;
constexpr uint32_t kNone = ChannelStripMap::kNone;

class SetClient : public ChannelStripMap::CoreDeviceClient {
 public:
  bool IsChannelEnabled(const ChannelStripMap* map, uint32_t channel) override {
    fAskedBy = map;
    return fEnabled.count(channel) != 0;
  }
  std::set<uint32_t> fEnabled;
  const ChannelStripMap* fAskedBy = nullptr;
};

List StripOfEachChannel(const ChannelStripMap& map) {
  List strips;
  for (uint32_t c = 0; c < map.ChannelCount(); ++c) strips.push_back(map.StripOfChannel(c));
  return strips;
}

List VisibleStrips(const ChannelStripMap& map) {
  List strips;
  for (uint32_t p = 0; p < map.VisibleStripCount(); ++p) strips.push_back(map.VisibleStripAt(p));
  return strips;
}

List EnabledChannels(const ChannelStripMap& map) {
  List channels;
  for (uint32_t p = 0; p < map.EnabledChannelCount(); ++p)
    channels.push_back(map.EnabledChannelAt(p));
  return channels;
}

std::vector<List> Strips(const ChannelStripMap& map) {
  std::vector<List> strips;
  for (uint32_t s = 0; s < map.StripCount(); ++s) strips.push_back(map.ChannelsOfStrip(s));
  return strips;
}

TEST(ChannelStripMap, WithoutClientNothingIsShown) {
  ChannelStripMap map(nullptr, 8);
  map.Refresh();
  EXPECT_EQ(map.EnabledChannelCount(), 0u);
  EXPECT_EQ(map.VisibleStripCount(), 0u);
  EXPECT_EQ(map.FirstChannelOfStrip(0), kNone);
  EXPECT_EQ(map.EnabledChannelPosition(0), kNone);
  EXPECT_EQ(map.StripPosition(0), kNone);
  EXPECT_EQ(map.EnabledChannelAt(0), kNone);
  // The grouping itself is there: eight mono strips.
  EXPECT_EQ(StripOfEachChannel(map), (List{0, 1, 2, 3, 4, 5, 6, 7}));
}

TEST(ChannelStripMap, JoinGivesAStereoStripAndShiftsTheRest) {
  SetClient client;
  client.fEnabled = {0, 1, 2, 3, 4, 5, 6, 7};
  ChannelStripMap map(&client, 8);
  map.JoinPair(0);
  EXPECT_EQ(client.fAskedBy, &map);  // the join refreshed
  EXPECT_EQ(StripOfEachChannel(map), (List{0, 0, 1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(map.StripCount(), 7u);
  EXPECT_TRUE(map.IsStereoStrip(0));
  EXPECT_TRUE(map.IsStereoStrip(1));
  EXPECT_FALSE(map.IsStereoStrip(2));
  EXPECT_EQ(VisibleStrips(map), (List{0, 1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(map.FirstChannelOfStrip(1), 2u);
  EXPECT_EQ(map.PartnerChannel(0), 1u);
}

TEST(ChannelStripMap, JoiningAllPairsOfA32ChannelMap) {
  SetClient client;
  ChannelStripMap map(&client, 32);
  for (uint32_t s = 0; s < 16; ++s) map.JoinPair(s);
  ASSERT_EQ(map.StripCount(), 16u);
  for (uint32_t s = 0; s < 16; ++s) EXPECT_EQ(map.ChannelsOfStrip(s), (List{2 * s, 2 * s + 1}));
  EXPECT_EQ(map.StripOfChannel(31), 15u);
}

TEST(ChannelStripMap, JoinThenSplitRestoresTheMapExactly) {
  SetClient client;
  client.fEnabled = {0, 1, 2, 3, 4, 5, 6, 7, 8};
  ChannelStripMap map(&client, 9);
  map.JoinPair(0);  // {0,1},{2},{3},...
  map.Refresh();
  const List strips = StripOfEachChannel(map);
  const std::vector<List> grouping = Strips(map);
  const List visible = VisibleStrips(map);
  map.JoinPair(2);  // strip 2 holds channel 3, which joins its even neighbour
  EXPECT_EQ(map.ChannelsOfStrip(1), (List{2, 3}));
  map.SplitPair(1);
  EXPECT_EQ(StripOfEachChannel(map), strips);
  EXPECT_EQ(Strips(map), grouping);
  EXPECT_EQ(VisibleStrips(map), visible);
}

TEST(ChannelStripMap, JoinAndSplitThatChangeNothing) {
  SetClient client;
  ChannelStripMap map(&client, 5);
  map.JoinPair(0);
  const std::vector<List> joined = Strips(map);
  map.JoinPair(0);   // already stereo
  map.JoinPair(99);  // past the end
  map.JoinPair(3);   // channel 4 has no partner in a 5-channel map
  map.SplitPair(1);  // mono
  map.SplitPair(99);
  EXPECT_EQ(Strips(map), joined);
}

TEST(ChannelStripMap, JoinOnAnOddChannelUsesItsEvenNeighbour) {
  SetClient client;
  ChannelStripMap map(&client, 8);
  map.JoinPair(5);  // strip 5 holds channel 5
  EXPECT_EQ(map.ChannelsOfStrip(4), (List{4, 5}));
  EXPECT_EQ(map.StripOfChannel(6), 5u);
}

TEST(ChannelStripMap, StereoStripWithOnlyItsOddChannelPresentShowsOnce) {
  SetClient client;
  client.fEnabled = {0, 13};
  ChannelStripMap map(&client, 16);
  map.JoinPair(12);
  EXPECT_EQ(EnabledChannels(map), (List{0, 13}));
  EXPECT_EQ(VisibleStrips(map), (List{0, 12}));
  EXPECT_EQ(map.FirstChannelOfStrip(1), 12u);
  EXPECT_EQ(map.EnabledChannelPosition(13), 1u);
  EXPECT_EQ(map.EnabledChannelPosition(12), kNone);

  client.fEnabled = {12, 13};
  map.Refresh();
  EXPECT_EQ(VisibleStrips(map), (List{12}));  // both channels, one strip
}

TEST(ChannelStripMap, Lookups) {
  SetClient client;
  client.fEnabled = {2, 3, 4, 5, 9};
  ChannelStripMap map(&client, 10);
  map.JoinPair(2);  // {2,3}
  // strips: 0:{0} 1:{1} 2:{2,3} 3:{4} 4:{5} 5:{6} 6:{7} 7:{8} 8:{9}
  EXPECT_EQ(VisibleStrips(map), (List{2, 3, 4, 8}));
  const struct {
    uint32_t strip;
    uint32_t partner;
    uint32_t position;
  } kStrips[] = {{2, 3, 0}, {3, 5, 1}, {4, 4, 2}, {8, 8, 3}, {0, 1, kNone}, {9, kNone, kNone}};
  for (const auto& c : kStrips) {
    EXPECT_EQ(map.PartnerChannel(c.strip), c.partner) << c.strip;
    EXPECT_EQ(map.StripPosition(c.strip), c.position) << c.strip;
  }
  EXPECT_EQ(map.StripOfChannel(10), kNone);
  EXPECT_FALSE(map.IsStereoStrip(10));
  EXPECT_EQ(map.FirstChannelOfStrip(3), 9u);
  EXPECT_EQ(map.FirstChannelOfStrip(4), kNone);
  EXPECT_EQ(map.VisibleStripAt(4), kNone);
}

TEST(ChannelStripMap, ResetToMonoKeepsTheShownListsUntilRefresh) {
  SetClient client;
  client.fEnabled = {0, 1};
  ChannelStripMap map(&client, 4);
  map.JoinPair(0);
  EXPECT_EQ(VisibleStrips(map), (List{0}));
  map.ResetToMono();
  EXPECT_EQ(StripOfEachChannel(map), (List{0, 1, 2, 3}));
  EXPECT_EQ(VisibleStrips(map), (List{0}));
  map.Refresh();
  EXPECT_EQ(VisibleStrips(map), (List{0, 1}));
}

}  // namespace
