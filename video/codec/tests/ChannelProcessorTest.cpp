// Parallel frame work: how RunChannels splits the channels of a frame
// between the thread pool and the caller, and what it does when the pool,
// a state or the countdown's event cannot be had.
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <mutex>
#include <set>

#include "platform/win32/handles.h"
#include "platform/win32/sync.h"
#include "platform/win32/threadpool.h"
#include "platform/win32/threads.h"
#include "video/codec/ChannelProcessor.h"
#include "video/codec/CodecCpu.h"
#include "video/codec/src/CountdownEvent.h"

namespace {

class RecordingProcessor : public ChannelProcessor {
 public:
  struct Run {
    int times = 0;
    DWORD thread = 0;
    State* state = nullptr;
    size_t handles = 0;
  };

  explicit RecordingProcessor(int lastPoolChannel) : fLastPoolChannel(lastPoolChannel) {
    fCallerDone = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  }
  ~RecordingProcessor() override { CloseHandle(fCallerDone); }

  std::unique_ptr<State> CreateState() override {
    std::lock_guard<std::mutex> lock(fLock);
    if (fStatesMade++ == fFailState) return nullptr;
    return std::make_unique<State>();
  }

  void ProcessChannel(State* state, int channel) override {
    DWORD self = GetCurrentThreadId();
    {
      std::lock_guard<std::mutex> lock(fLock);
      Run& run = fRuns[channel];
      ++run.times;
      run.thread = self;
      run.state = state;
      run.handles = platform::OpenHandleCount();
    }
    // Pool channels wait for the caller's last channel, so a split that
    // ran them one after the other on one thread would never finish, and
    // the caller must wait for them before RunChannels returns.
    if (self == fCaller) {
      SetEvent(fCallerDone);
    } else if (channel <= fLastPoolChannel) {
      fPoolWaitResult = WaitForSingleObject(fCallerDone, 20'000);
    }
  }

  DWORD fCaller = GetCurrentThreadId();
  int fLastPoolChannel;
  int fFailState = -1;
  int fStatesMade = 0;
  HANDLE fCallerDone;
  std::atomic<DWORD> fPoolWaitResult{WAIT_OBJECT_0};
  std::mutex fLock;
  std::map<int, Run> fRuns;
};

struct Split {
  int channels;
  int processors;
  int groups;             // distinct states the channels ran with
  int firstCallerChannel; // channels from here on run on the caller
  int refusals = 0;
  int failState = -1;     // CreateState call that answers null
  int failEvents = 0;
};

class RunChannelsTest : public testing::TestWithParam<Split> {
 protected:
  void TearDown() override {
    CodecCpu::SetProcessorCount(fMachineProcessors);
    platform::RefuseNextWorkItems(0);
    CountdownEvent::FailNextCreations(0);
  }
  const int fMachineProcessors = CodecCpu::ProcessorCount();
};

}  // namespace

TEST_P(RunChannelsTest, SplitsTheChannels) {
  const Split& split = GetParam();
  CodecCpu::SetProcessorCount(split.processors);
  platform::RefuseNextWorkItems(split.refusals);
  CountdownEvent::FailNextCreations(split.failEvents);
  RecordingProcessor processor(split.firstCallerChannel - 1);
  processor.fFailState = split.failState;
  size_t handlesBefore = platform::OpenHandleCount();
  processor.RunChannels(split.channels);

  EXPECT_EQ(processor.fPoolWaitResult.load(), WAIT_OBJECT_0);
  ASSERT_EQ(processor.fRuns.size(), static_cast<size_t>(split.channels));
  std::set<ChannelProcessor::State*> states;
  std::map<ChannelProcessor::State*, std::set<DWORD>> threadsOfState;
  for (auto& [channel, run] : processor.fRuns) {
    SCOPED_TRACE(testing::Message() << "channel " << channel);
    EXPECT_EQ(run.times, 1);
    EXPECT_NE(run.state, nullptr);
    states.insert(run.state);
    threadsOfState[run.state].insert(run.thread);
    if (channel >= split.firstCallerChannel) {
      EXPECT_EQ(run.thread, processor.fCaller);
    } else {
      EXPECT_NE(run.thread, processor.fCaller);
    }
    // One group: no countdown event exists while the channels run.
    if (split.groups == 1 && split.failState < 0 && split.refusals == 0 && split.failEvents == 0) {
      EXPECT_EQ(run.handles, handlesBefore);
    }
  }
  EXPECT_EQ(static_cast<int>(states.size()), split.groups);
  // One state per work item made and the caller's: a single group makes no
  // item, and without the countdown's event no item is made at all.
  if (split.groups == 1 && split.refusals == 0) {
    EXPECT_EQ(processor.fStatesMade, 1);
  }
  for (auto& [state, threads] : threadsOfState) EXPECT_EQ(threads.size(), 1u);
  // The event is closed and every state destroyed before the call returns.
  EXPECT_EQ(platform::OpenHandleCount(), handlesBefore);
}

INSTANTIATE_TEST_SUITE_P(
    Splits, RunChannelsTest,
    testing::Values(
        // One channel: the caller alone, with one state and no event.
        Split{1, 1, 1, 0}, Split{1, 8, 1, 0}, Split{1, 16, 1, 0},
        // Four channels on eight processors: three workers of one channel each.
        Split{4, 8, 4, 3},
        // Six on two: two groups of three.
        Split{6, 2, 2, 3},
        // Six on sixteen: five workers, the caller takes the sixth.
        Split{6, 16, 6, 5},
        // The other machines: four and six processors, and few channels on many.
        Split{4, 4, 4, 3}, Split{6, 6, 6, 5}, Split{6, 4, 3, 4}, Split{4, 2, 2, 2}, Split{2, 16, 2, 1},
        Split{6, 8, 6, 5}, Split{4, 6, 4, 3},
        // A single processor: everything on the caller.
        Split{2, 1, 1, 0}, Split{4, 1, 1, 0},
        // A pool refusing every item: all on the caller, with its own state.
        Split{6, 16, 1, 0, 5}, Split{4, 8, 1, 0, 3},
        // A countdown without its event: nothing may be queued.
        Split{4, 8, 1, 0, 0, -1, 1}, Split{6, 2, 1, 0, 0, -1, 1}));

TEST(RunChannels, AGroupWithoutAStateRunsOnTheCaller) {
  const int machine = CodecCpu::ProcessorCount();
  CodecCpu::SetProcessorCount(8);
  // The second CreateState is the state of channel 1's group.
  RecordingProcessor processor(0);
  processor.fFailState = 1;
  processor.RunChannels(4);
  CodecCpu::SetProcessorCount(machine);
  ASSERT_EQ(processor.fRuns.size(), 4u);
  EXPECT_NE(processor.fRuns[0].thread, processor.fCaller);
  EXPECT_EQ(processor.fRuns[1].thread, processor.fCaller);
  EXPECT_NE(processor.fRuns[2].thread, processor.fCaller);
  EXPECT_EQ(processor.fRuns[3].thread, processor.fCaller);
  EXPECT_EQ(processor.fRuns[1].state, processor.fRuns[3].state);
  for (auto& [channel, run] : processor.fRuns) EXPECT_EQ(run.times, 1) << channel;
}

TEST(RunChannels, NoChannelsDoNothing) {
  RecordingProcessor processor(-1);
  processor.RunChannels(0);
  processor.RunChannels(-3);
  EXPECT_TRUE(processor.fRuns.empty());
  EXPECT_EQ(processor.fStatesMade, 0);
}
