// The cut list over the editor harness's scripted sequences: segments
// classified by their render trees and media, nested sequences followed,
// lookups by time, and refreshes that walk only what changed. Every text,
// node and segments ID the editor hands out must come back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/hosts/premiere/PlaybackHost.h"
#include "platform/hosts/premiere/PremiereHost.h"
#include "platform/win32/debugapi.h"
#include "plugins/premiere/CutList.h"

using namespace premiere_host;
using zarn::CutList;
using zarn::MasterCutList;

namespace {

constexpr int64_t kSecond = 254016000000LL;
constexpr int64_t kFrame2997 = kSecond * 1001 / 30000;
constexpr int32_t kTimeline = 1;
constexpr int32_t kNestedTimeline = 7;
// 'dvsd' as the editor writes a four-character code: a decimal number.
constexpr uint32_t kDVSD = 0x64767364;
constexpr uint32_t kYellowCode = 0x76323130;  // 'v210', which the test oracle rates yellow
constexpr uint32_t kRedCode = 0x61766331;     // 'avc1', which it rates red

struct Oracle : CutList::Oracle {
  int32_t RateStream(uint32_t subtype, int32_t fieldType, int32_t width, int32_t height, int32_t aspectNum,
                     int32_t aspectDen, int64_t frameDuration) override {
    fCalls.push_back({subtype, fieldType, width, height, aspectNum, aspectDen, frameDuration});
    if (subtype == kYellowCode) return 2;
    if (subtype == kRedCode) return 1;
    return 0;
  }
  struct Call {
    uint32_t subtype;
    int32_t fieldType, width, height, aspectNum, aspectDen;
    int64_t frameDuration;
  };
  std::vector<Call> fCalls;
};

using Props = std::map<std::string, std::string>;

Props MediaProps(uint32_t subtype = kDVSD, const char* speed = "1.0") {
  return {{"MediaNode::StreamFrameVidSubType", std::to_string(subtype)},
          {"MediaNode::StreamFieldType", "2"},
          {"MediaNode::StreamFrameWidth", "720"},
          {"MediaNode::StreamFrameHeight", "480"},
          {"MediaNode::StreamPixelAspectRatioNum", "10"},
          {"MediaNode::StreamPixelAspectRatioDen", "11"},
          {"MediaNode::StreamFrameRate", std::to_string(kFrame2997)},
          {"MediaNode::ClipSpeed", speed}};
}

PlaybackHost::NodePtr Media(Props props) { return PlaybackHost::MakeNode("RenderableNodeMediaImpl", std::move(props)); }
PlaybackHost::NodePtr Clip(std::vector<PlaybackHost::NodePtr> inputs, int32_t operators = 0) {
  auto clip = PlaybackHost::MakeNode("RenderableNodeClipImpl", {}, std::move(inputs));
  clip->fOperatorCount = operators;
  return clip;
}
PlaybackHost::NodePtr Compositor(std::vector<PlaybackHost::NodePtr> inputs) {
  return PlaybackHost::MakeNode("RenderableNodeCompositorImpl", {}, std::move(inputs));
}
PlaybackHost::NodePtr RTClip(uint32_t subtype = kDVSD) { return Clip({Media(MediaProps(subtype))}); }
PlaybackHost::NodePtr NestedClip(int32_t timeline) {
  return Clip({Media({{"MediaNode::NestedSequenceTimelineID", std::to_string(timeline)}})});
}

PlaybackHost::Segment Seg(int64_t start, int64_t end, std::string hash, PlaybackHost::NodePtr node,
                          int64_t offset = 0) {
  return {start, end, offset, std::move(hash), std::move(node)};
}

class CutListTest : public ::testing::Test {
 protected:
  void TearDown() override {
    fList.reset();
    EXPECT_EQ(fHost.Holds(kSegmentSuiteName, 2), 0);
    EXPECT_EQ(fHost.Holds(kMemoryManagerSuiteName, 2), 0);
    EXPECT_TRUE(fHost.Faults().empty()) << fHost.Faults().front();
  }
  MasterCutList& List() {
    if (!fList) fList = std::make_unique<MasterCutList>(&fHost.GetBasicSuite(), &fOracle, kTimeline);
    return *fList;
  }
  void Update() {
    List().Update();
    fPlayback.CheckWalkReleased("the end of a refresh");
  }
  std::pair<int64_t, int32_t> Look(int64_t time) {
    int64_t boundary = -1;
    int32_t answer = -1;
    List().Lookup(time, boundary, answer);
    return {boundary, answer};
  }
  PremiereHost fHost;
  PlaybackHost fPlayback{fHost};
  Oracle fOracle;
  std::unique_ptr<MasterCutList> fList;
};

}  // namespace

TEST_F(CutListTest, LookupsAnswerGapsEndsAndKindsWithTheirBoundaries) {
  fPlayback.SetTimeline(kTimeline, {Seg(10 * kSecond, 20 * kSecond, "a", Compositor({RTClip()})),
                                     Seg(20 * kSecond, 30 * kSecond, "b", Compositor({RTClip(kRedCode)})),
                                     Seg(40 * kSecond, 50 * kSecond, "c", Compositor({RTClip(kYellowCode)}))});
  Update();
  struct Case {
    int64_t time;
    int64_t boundary;
    int32_t answer;
  };
  const Case cases[] = {
      {0, 10 * kSecond, 0},                       // before the first segment
      {10 * kSecond, 20 * kSecond, 0},            // real time
      {20 * kSecond - 1, 20 * kSecond, 0},
      {20 * kSecond, 30 * kSecond, 1},            // needs rendering
      {35 * kSecond, 40 * kSecond, 0},            // a gap
      {45 * kSecond, 50 * kSecond, 2},            // yellow
      {50 * kSecond, CutList::kNoBoundary, 0},    // at the last end
      {900 * kSecond, CutList::kNoBoundary, 0},   // after it
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.time);
    EXPECT_EQ(Look(c.time), std::make_pair(c.boundary, c.answer));
  }
}

TEST_F(CutListTest, EachRenderTreeIsClassifiedAsItsMediaAndNodesSay) {
  Props missing = MediaProps();
  missing.erase("MediaNode::StreamPixelAspectRatioDen");
  Props offline = MediaProps();
  offline["MediaNode::MediaIsOffline"] = "1";
  Props online = MediaProps();
  online["MediaNode::MediaIsOffline"] = "0";
  struct Case {
    const char* name;
    PlaybackHost::NodePtr node;
    int32_t kind;
    size_t oracleCalls;
  };
  const Case cases[] = {
      {"a clip at speed 1.0 rated real time", Compositor({RTClip()}), CutList::kRealTime, 1},
      {"a clip at speed 0.995", Compositor({Clip({Media(MediaProps(kDVSD, "0.995"))})}), CutList::kRealTime, 1},
      {"a clip at speed 1.5", Compositor({Clip({Media(MediaProps(kDVSD, "1.5"))})}), CutList::kNeedsRender, 0},
      {"a clip at speed 0.5", Compositor({Clip({Media(MediaProps(kDVSD, "0.5"))})}), CutList::kNeedsRender, 0},
      {"offline media", Compositor({Clip({Media(offline)})}), CutList::kRealTime, 0},
      {"media not offline", Compositor({Clip({Media(online)})}), CutList::kRealTime, 1},
      {"a missing media property", Compositor({Clip({Media(missing)})}), CutList::kNeedsRender, 0},
      {"media the oracle rates red", Compositor({RTClip(kRedCode)}), CutList::kNeedsRender, 1},
      {"media the oracle rates yellow", Compositor({RTClip(kYellowCode)}), CutList::kYellow, 1},
      {"a clip with an effect", Compositor({Clip({Media(MediaProps())}, 1)}), CutList::kNeedsRender, 0},
      {"a transition input", Compositor({RTClip(), PlaybackHost::MakeNode("RenderableNodeTransitionImpl"), RTClip()}),
       CutList::kNeedsRender, 1},
      {"two real-time clips", Compositor({RTClip(), RTClip()}), CutList::kRealTime, 2},
      {"a red input before a yellow one", Compositor({RTClip(kRedCode), RTClip(kYellowCode)}), CutList::kNeedsRender,
       2},
      {"a yellow input before a red one", Compositor({RTClip(kYellowCode), RTClip(kRedCode)}), CutList::kNeedsRender,
       2},
      {"a multicam of one clip", PlaybackHost::MakeNode("RenderableNodeMulticamImpl", {}, {RTClip()}),
       CutList::kRealTime, 1},
      {"the editor's rendered preview", PlaybackHost::MakeNode("RenderableNodePreviewImpl"),
       CutList::kRenderedPreview, 0},
      {"a bare clip as the segment's node", RTClip(), CutList::kNeedsRender, 0},
  };
  int index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fOracle.fCalls.clear();
    // A fresh hash each time, so the refresh classifies again.
    fPlayback.SetTimeline(kTimeline, {Seg(0, kSecond, "case" + std::to_string(index++), c.node)});
    Update();
    ASSERT_EQ(List().GetSegments().size(), 1u);
    EXPECT_EQ(List().GetSegments()[0].kind, c.kind);
    EXPECT_EQ(fOracle.fCalls.size(), c.oracleCalls);
  }
}

TEST_F(CutListTest, TheOracleIsAskedWithTheStreamAsTheMediaDescribesIt) {
  fPlayback.SetTimeline(kTimeline, {Seg(0, kSecond, "a", Compositor({RTClip()}))});
  platform::ClearDebugOutput();
  Update();
  ASSERT_EQ(fOracle.fCalls.size(), 1u);
  const Oracle::Call& call = fOracle.fCalls[0];
  EXPECT_EQ(call.subtype, kDVSD);
  EXPECT_EQ(call.fieldType, 2);
  EXPECT_EQ(call.width, 720);
  EXPECT_EQ(call.height, 480);
  EXPECT_EQ(call.aspectNum, 10);
  EXPECT_EQ(call.aspectDen, 11);
  EXPECT_EQ(call.frameDuration, kFrame2997);
  // Refresh depth 0, compositor +2, clip +1, media +1.
  EXPECT_NE(platform::DebugOutputText().find("    Subtype dvsd lower 720x480 (10,11) 29.970: RT\n"), std::string::npos)
      << platform::DebugOutputText();
}

TEST_F(CutListTest, AnUnexpectedClipInputIsSkippedWithItsTypeTracedAtItsIndent) {
  auto clip = Clip({PlaybackHost::MakeNode("RenderableNodeSolidImpl"), Media(MediaProps())});
  fPlayback.SetTimeline(kTimeline, {Seg(0, kSecond, "a", Compositor({clip}))});
  platform::ClearDebugOutput();
  Update();
  EXPECT_EQ(List().GetSegments()[0].kind, CutList::kRealTime);
  EXPECT_NE(platform::DebugOutputText().find("   Unexpected type RenderableNodeSolidImpl\n"), std::string::npos)
      << platform::DebugOutputText();
}

TEST_F(CutListTest, ANestedSequenceUsedTwiceIsWalkedOnceAndAnswersForBoth) {
  // The nested sequence: real time for its first 5 s, red after.
  fPlayback.SetTimeline(kNestedTimeline, {Seg(0, 5 * kSecond, "n1", Compositor({RTClip()})),
                                          Seg(5 * kSecond, 60 * kSecond, "n2", Compositor({RTClip(kRedCode)}))});
  // Used at 10 s from its start, and at 30 s from its 3 s mark; the second
  // use ends at 34 s, before the nested segment's end.
  fPlayback.SetTimeline(kTimeline, {Seg(10 * kSecond, 20 * kSecond, "u1", Compositor({NestedClip(kNestedTimeline)})),
                                     Seg(30 * kSecond, 34 * kSecond, "u2", Compositor({NestedClip(kNestedTimeline)}),
                                         3 * kSecond)});
  Update();
  EXPECT_EQ(fPlayback.TimelineWalks(kNestedTimeline), 1);
  EXPECT_EQ(List().NestedCount(), 1u);
  EXPECT_EQ(fOracle.fCalls.size(), 2u);
  struct Case {
    int64_t time;
    int64_t boundary;
    int32_t answer;
  };
  const Case cases[] = {
      {12 * kSecond, 15 * kSecond, 0},  // nested 2 s: real time up to nested 5 s
      {16 * kSecond, 20 * kSecond, 1},  // nested 6 s: red; nested end 60 s clamped to 20 s
      {30 * kSecond, 32 * kSecond, 0},  // nested 3 s
      {33 * kSecond, 34 * kSecond, 1},  // never beyond the outer end
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.time);
    EXPECT_EQ(Look(c.time), std::make_pair(c.boundary, c.answer));
  }
}

TEST_F(CutListTest, AnUnchangedRefreshClassifiesNothingAndCarriesNestedListsOver) {
  fPlayback.SetTimeline(kNestedTimeline, {Seg(0, 60 * kSecond, "n1", Compositor({RTClip(kYellowCode)}))});
  fPlayback.SetTimeline(kTimeline, {Seg(0, 10 * kSecond, "a", Compositor({RTClip()})),
                                     Seg(10 * kSecond, 20 * kSecond, "b", Compositor({NestedClip(kNestedTimeline)}))});
  Update();
  const int nodes = fPlayback.SegmentNodesAcquired(kTimeline);
  const CutList* nested = List().FindNested(kNestedTimeline);
  ASSERT_NE(nested, nullptr);
  fOracle.fCalls.clear();
  Update();
  Update();
  EXPECT_EQ(fPlayback.SegmentNodesAcquired(kTimeline), nodes);
  EXPECT_EQ(fPlayback.TimelineWalks(kNestedTimeline), 1);
  EXPECT_TRUE(fOracle.fCalls.empty());
  EXPECT_EQ(List().FindNested(kNestedTimeline), nested);
  EXPECT_EQ(Look(15 * kSecond), std::make_pair(20 * kSecond, 2));
  EXPECT_EQ(Look(5 * kSecond), std::make_pair(10 * kSecond, 0));
}

TEST_F(CutListTest, ANestedListNoSegmentReachesAnyMoreIsDeleted) {
  fPlayback.SetTimeline(kNestedTimeline, {Seg(0, 60 * kSecond, "n1", Compositor({RTClip()}))});
  fPlayback.SetTimeline(kTimeline, {Seg(0, 10 * kSecond, "b", Compositor({NestedClip(kNestedTimeline)}))});
  Update();
  EXPECT_EQ(List().NestedCount(), 1u);
  EXPECT_EQ(fHost.Holds(kSegmentSuiteName, 2), 2);
  fPlayback.SetTimeline(kTimeline, {Seg(0, 10 * kSecond, "c", Compositor({RTClip(kRedCode)}))});
  Update();
  EXPECT_EQ(List().NestedCount(), 0u);
  EXPECT_EQ(List().FindNested(kNestedTimeline), nullptr);
  EXPECT_EQ(fHost.Holds(kSegmentSuiteName, 2), 1);
  EXPECT_EQ(fHost.Holds(kMemoryManagerSuiteName, 2), 1);
  EXPECT_EQ(Look(5 * kSecond), std::make_pair(10 * kSecond, 1));
}

TEST(CutListWithoutSuitesTest, WithoutTheSegmentSuiteTheListStaysEmptyAndReleasesWhatItGot) {
  PremiereHost host;
  PlaybackHost playback(host, {"MediaCore Video Segment Suite 2"});
  Oracle oracle;
  {
    MasterCutList list(&host.GetBasicSuite(), &oracle, kTimeline);
    EXPECT_EQ(host.Holds(kMemoryManagerSuiteName, 2), 1);
    list.Update();
    EXPECT_TRUE(list.GetSegments().empty());
    int64_t boundary = 0;
    int32_t answer = -1;
    list.Lookup(kSecond, boundary, answer);
    EXPECT_EQ(boundary, CutList::kNoBoundary);
    EXPECT_EQ(answer, 0);
  }
  EXPECT_EQ(host.Holds(kMemoryManagerSuiteName, 2), 0);
  EXPECT_TRUE(host.Faults().empty()) << host.Faults().front();
}
