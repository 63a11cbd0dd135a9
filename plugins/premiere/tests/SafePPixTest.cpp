// Shared handles on the editor's frames: the last one to let go gives the
// frame back exactly once; buffers of the output size are pooled, others
// disposed through the editor's PPix suite.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "platform/hosts/premiere/PlaybackHost.h"
#include "platform/hosts/premiere/PremiereHost.h"
#include "plugins/premiere/PPixPools.h"
#include "plugins/premiere/SafePPix.h"

using namespace premiere_host;
using zarn::SafePPix;

namespace {

struct CountingDisposer : SafePPix::PPixDisposer {
  void DisposePPix(int32_t kind, void* frame) override { fCalls.emplace_back(kind, frame); }
  std::vector<std::pair<int32_t, void*>> fCalls;
};

class FramePoolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const void* suite = nullptr;
    ASSERT_EQ(fHost.AcquireSuite(kPPixSuiteName, 1, &suite), 0);
    fPools.SetPPixSuite(suite);
    fPools.SetOutputSize(1920, 1080);
  }
  void TearDown() override {
    fPools.Clear();
    fHost.ReleaseSuite(kPPixSuiteName, 1);
    fPlayback.CheckFramesDisposed("the end of the test");
    EXPECT_TRUE(fHost.Faults().empty()) << fHost.Faults().front();
  }
  struct Disposer : SafePPix::PPixDisposer {
    explicit Disposer(zarn::PPixPools& pools) : fPools(pools) {}
    void DisposePPix(int32_t kind, void* frame) override { fPools.DisposePPix(kind, frame); }
    zarn::PPixPools& fPools;
  };
  PremiereHost fHost;
  PlaybackHost fPlayback{fHost};
  zarn::PPixPools fPools;
  Disposer fDisposer{fPools};
};

}  // namespace

TEST(SafePPixTest, TheLastOfTwoHandlesDisposesOnce) {
  CountingDisposer disposer;
  int frame = 0;
  {
    SafePPix first(&disposer, SafePPix::kHostFrame, &frame);
    {
      SafePPix second(first);
      EXPECT_EQ(second.Get(), &frame);
    }
    EXPECT_TRUE(disposer.fCalls.empty());
    EXPECT_EQ(first.Get(), &frame);
  }
  ASSERT_EQ(disposer.fCalls.size(), 1u);
  EXPECT_EQ(disposer.fCalls[0], std::make_pair(int32_t{SafePPix::kHostFrame}, static_cast<void*>(&frame)));
}

TEST(SafePPixTest, AssignmentSharesDropsTheOldFrameAndKeepsItselfAlive) {
  CountingDisposer disposer;
  int a = 0, b = 0;
  SafePPix first(&disposer, SafePPix::kHostFrame, &a);
  SafePPix& alias = first;
  first = alias;
  EXPECT_TRUE(disposer.fCalls.empty());
  EXPECT_EQ(first.Get(), &a);

  SafePPix other(&disposer, SafePPix::kBGRAPool, &b);
  first = other;  // the only handle on a goes
  ASSERT_EQ(disposer.fCalls.size(), 1u);
  EXPECT_EQ(disposer.fCalls[0].second, &a);
  EXPECT_EQ(first.Get(), &b);
  other.Reset();
  EXPECT_EQ(other.Get(), nullptr);
  EXPECT_EQ(disposer.fCalls.size(), 1u);
  first.Reset();
  ASSERT_EQ(disposer.fCalls.size(), 2u);
  EXPECT_EQ(disposer.fCalls[1], std::make_pair(int32_t{SafePPix::kBGRAPool}, static_cast<void*>(&b)));
}

TEST(SafePPixTest, AHandleWithoutDisposerOrFrameReleasesNothing) {
  CountingDisposer disposer;
  int frame = 0;
  { SafePPix orphan(nullptr, SafePPix::kHostFrame, &frame); }
  { SafePPix empty(&disposer, SafePPix::kHostFrame, nullptr); }
  { SafePPix none; EXPECT_EQ(none.Get(), nullptr); }
  EXPECT_TRUE(disposer.fCalls.empty());
}

TEST(SafePPixTest, CopiesAndDropsOnManyThreadsDisposeExactlyOnce) {
  CountingDisposer disposer;
  int frame = 0;
  {
    SafePPix shared(&disposer, SafePPix::kHostFrame, &frame);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
      threads.emplace_back([&shared] {
        for (int i = 0; i < 2000; ++i) {
          SafePPix copy(shared);
          SafePPix other;
          other = copy;
          copy.Reset();
        }
      });
    for (auto& thread : threads) thread.join();
    EXPECT_TRUE(disposer.fCalls.empty());
  }
  EXPECT_EQ(disposer.fCalls.size(), 1u);
}

TEST_F(FramePoolTest, BuffersOfTheOutputSizeArePooledOthersDisposed) {
  struct Case {
    const char* name;
    int32_t kind;
    int32_t width, height;
    bool pooled;
  };
  const Case cases[] = {
      {"hardware buffer of the output size", SafePPix::kHardwarePool, 1920, 1080, true},
      {"BGRA buffer of the output size", SafePPix::kBGRAPool, 1920, 1080, true},
      {"hardware buffer of an old output size", SafePPix::kHardwarePool, 720, 486, false},
      {"BGRA buffer one line short", SafePPix::kBGRAPool, 1920, 1079, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PPixHand frame = fPlayback.NewFrame(c.width, c.height, 0x61726762);
    { SafePPix handle(&fDisposer, c.kind, frame); }
    EXPECT_EQ(fPlayback.IsLive(frame), c.pooled);
    EXPECT_EQ(fPools.PoolSize(c.kind), c.pooled ? 1u : 0u);
    EXPECT_EQ(fPools.TakeFromPool(c.kind), c.pooled ? frame : nullptr);
    if (c.pooled) fPlayback.Dispose(frame);
  }
}

TEST_F(FramePoolTest, ABufferReturnedAfterTheOutputSizeChangedIsDisposed) {
  PPixHand frame = fPlayback.NewFrame(1920, 1080, 0x61726762);
  SafePPix handle(&fDisposer, SafePPix::kHardwarePool, frame);
  fPools.SetOutputSize(1280, 720);
  handle.Reset();
  EXPECT_FALSE(fPlayback.IsLive(frame));
  EXPECT_EQ(fPlayback.Disposals(frame), 1);
  EXPECT_EQ(fPools.PoolSize(SafePPix::kHardwarePool), 0u);
}

TEST_F(FramePoolTest, HostFramesAreDisposedAndPoolsGiveFramesBackInOrderOrAtClear) {
  PPixHand render = fPlayback.NewFrame(1920, 1080, 0x61726762);
  { SafePPix handle(&fDisposer, SafePPix::kHostFrame, render); }
  EXPECT_EQ(fPlayback.Disposals(render), 1);

  PPixHand first = fPlayback.NewFrame(1920, 1080, 0x61726762);
  PPixHand second = fPlayback.NewFrame(1920, 1080, 0x61726762);
  { SafePPix a(&fDisposer, SafePPix::kBGRAPool, first); }
  { SafePPix b(&fDisposer, SafePPix::kBGRAPool, second); }
  EXPECT_EQ(fPools.TakeFromPool(SafePPix::kBGRAPool), first);
  { SafePPix again(&fDisposer, SafePPix::kBGRAPool, first); }
  fPools.Clear();
  EXPECT_EQ(fPlayback.Disposals(first), 1);
  EXPECT_EQ(fPlayback.Disposals(second), 1);
  // An unknown kind goes nowhere and is not disposed.
  PPixHand odd = fPlayback.NewFrame(1920, 1080, 0x61726762);
  fPools.DisposePPix(7, odd);
  EXPECT_TRUE(fPlayback.IsLive(odd));
  fPlayback.Dispose(odd);
}
