// The cut list's refresh of an unchanged 1,000-segment sequence with 20
// nested sequences against its first walk (the anchor): a refresh of what
// did not change should cost at most a tenth of it. Its lookup against a
// plain std::upper_bound over the same segment ends (the anchor): at most
// three times.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "platform/hosts/premiere/PlaybackHost.h"
#include "platform/hosts/premiere/PremiereHost.h"
#include "plugins/premiere/CutList.h"

using namespace premiere_host;

namespace {

constexpr int64_t kSegmentTicks = 254016000000LL / 4;
constexpr int kSegments = 1000;
constexpr int kNested = 20;

struct RealTimeOracle : zarn::CutList::Oracle {
  int32_t RateStream(uint32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int64_t) override { return 0; }
};

PlaybackHost::NodePtr Media(std::map<std::string, std::string> props) {
  return PlaybackHost::MakeNode("RenderableNodeMediaImpl", std::move(props));
}

PlaybackHost::NodePtr Composite(PlaybackHost::NodePtr media) {
  return PlaybackHost::MakeNode("RenderableNodeCompositorImpl", {},
                                {PlaybackHost::MakeNode("RenderableNodeClipImpl", {}, {std::move(media)})});
}

struct Sequence {
  Sequence() {
    const std::map<std::string, std::string> stream = {
        {"MediaNode::StreamFrameVidSubType", "1685480292"}, {"MediaNode::StreamFieldType", "2"},
        {"MediaNode::StreamFrameWidth", "720"},             {"MediaNode::StreamFrameHeight", "480"},
        {"MediaNode::StreamPixelAspectRatioNum", "10"},     {"MediaNode::StreamPixelAspectRatioDen", "11"},
        {"MediaNode::StreamFrameRate", "8475667200"},       {"MediaNode::ClipSpeed", "1"}};
    for (int n = 0; n < kNested; ++n) {
      std::vector<PlaybackHost::Segment> nested;
      for (int i = 0; i < 10; ++i)
        nested.push_back({i * kSegmentTicks, (i + 1) * kSegmentTicks, 0, "n" + std::to_string(n * 100 + i),
                          Composite(Media(stream))});
      playback.SetTimeline(100 + n, std::move(nested));
    }
    std::vector<PlaybackHost::Segment> segments;
    for (int i = 0; i < kSegments; ++i) {
      auto media = i % (kSegments / kNested) == 0
                       ? Media({{"MediaNode::NestedSequenceTimelineID", std::to_string(100 + i / (kSegments / kNested))}})
                       : Media(stream);
      segments.push_back({i * kSegmentTicks, (i + 1) * kSegmentTicks, 0, "s" + std::to_string(i), Composite(media)});
      ends.push_back((i + 1) * kSegmentTicks);
    }
    playback.SetTimeline(1, std::move(segments));
  }
  PremiereHost host;
  PlaybackHost playback{host};
  RealTimeOracle oracle;
  std::vector<int64_t> ends;
};

// Each benchmark's own sequence, gone when it ends: only one video editor
// host stands at a time, and the program's other benchmarks make theirs.
std::unique_ptr<Sequence> NewSequence() { return std::make_unique<Sequence>(); }

void BM_FirstWalk(benchmark::State& state) {
  const std::unique_ptr<Sequence> owned = NewSequence();
  Sequence& s = *owned;
  for (auto _ : state) {
    zarn::MasterCutList list(&s.host.GetBasicSuite(), &s.oracle, 1);
    list.Update();
    benchmark::DoNotOptimize(list.GetSegments().data());
  }
}
BENCHMARK(BM_FirstWalk);

void BM_UnchangedUpdate(benchmark::State& state) {
  const std::unique_ptr<Sequence> owned = NewSequence();
  Sequence& s = *owned;
  zarn::MasterCutList list(&s.host.GetBasicSuite(), &s.oracle, 1);
  list.Update();
  for (auto _ : state) {
    list.Update();
    benchmark::DoNotOptimize(list.GetSegments().data());
  }
}
BENCHMARK(BM_UnchangedUpdate);

void BM_UpperBound(benchmark::State& state) {
  const std::unique_ptr<Sequence> owned = NewSequence();
  Sequence& s = *owned;
  int64_t time = 0;
  for (auto _ : state) {
    auto found = std::upper_bound(s.ends.begin(), s.ends.end(), time);
    benchmark::DoNotOptimize(found);
    time = (time + 7919LL * 1000003) % (kSegments * kSegmentTicks);
  }
}
BENCHMARK(BM_UpperBound);

void BM_Lookup(benchmark::State& state) {
  const std::unique_ptr<Sequence> owned = NewSequence();
  Sequence& s = *owned;
  zarn::MasterCutList list(&s.host.GetBasicSuite(), &s.oracle, 1);
  list.Update();
  int64_t time = 0;
  for (auto _ : state) {
    int64_t boundary = 0;
    int32_t answer = 0;
    list.Lookup(time, boundary, answer);
    benchmark::DoNotOptimize(boundary);
    time = (time + 7919LL * 1000003) % (kSegments * kSegmentTicks);
  }
}
BENCHMARK(BM_Lookup);

}  // namespace
