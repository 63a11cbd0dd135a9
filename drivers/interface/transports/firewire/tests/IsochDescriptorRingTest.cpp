// The isochronous descriptor ring on the simulated 1394 bus, and the
// callback queue that reports its progress.
#include <atomic>
#include <mutex>
#include <thread>
#include <utility>

#include "drivers/interface/transports/firewire/CallbackQueue.h"
#include "drivers/interface/transports/firewire/IsochDescriptorRing.h"
#include "drivers/interface/transports/firewire/tests/FireWireTestSupport.h"
#include "platform/win32/clock.h"

namespace fw_test {
namespace {

class Recorder final : public RingClient, public RingFaultClient, public DescriptorClient {
 public:
  void OnListComplete(IsochDescriptorRing*, uint64_t) override {
    std::lock_guard<std::mutex> lock(fLock);
    ++lists;
  }
  void OnRingFault(IsochDescriptorRing*, NTSTATUS status) override {
    std::lock_guard<std::mutex> lock(fLock);
    faults.push_back(status);
  }
  void OnDescriptors(uint32_t first, uint32_t count, uint64_t) override {
    std::lock_guard<std::mutex> lock(fLock);
    progress.emplace_back(first, count);
  }
  std::mutex fLock;
  int lists = 0;
  std::vector<NTSTATUS> faults;
  std::vector<std::pair<uint32_t, uint32_t>> progress;
};

class RingBench : public FireWireBench {
 protected:
  void SetUp() override {
    FireWireBench::SetUp();
    IsochDescriptorRing::SetIntermediateInterval(16);
    fQueue = new (std::nothrow) CallbackQueue;
    IRB irb{};
    irb.FunctionNumber = REQUEST_ISOCH_ALLOCATE_CHANNEL;
    irb.u.IsochAllocateChannel.nRequestedChannel = ISOCH_ANY_CHANNEL;
    ASSERT_EQ(SubmitIrbAndWait(&irb, fPdo), STATUS_SUCCESS);
    fChannel = irb.u.IsochAllocateChannel.Channel;
    irb = IRB{};
    irb.FunctionNumber = REQUEST_ISOCH_ALLOCATE_RESOURCES;
    irb.u.IsochAllocateResources.fulFlags = RESOURCE_USED_IN_TALKING;
    irb.u.IsochAllocateResources.nChannel = fChannel;
    irb.u.IsochAllocateResources.nMaxBytesPerFrame = 64;
    irb.u.IsochAllocateResources.nNumberOfBuffers = 64;
    irb.u.IsochAllocateResources.nMaxBufferSize = 64;
    ASSERT_EQ(SubmitIrbAndWait(&irb, fPdo), STATUS_SUCCESS);
    fResource = irb.u.IsochAllocateResources.hResource;
  }
  void TearDown() override {
    if (fResource) {
      IRB irb{};
      irb.FunctionNumber = REQUEST_ISOCH_FREE_RESOURCES;
      irb.u.IsochFreeResources.hResource = fResource;
      EXPECT_EQ(SubmitIrbAndWait(&irb, fPdo), STATUS_SUCCESS);
      irb = IRB{};
      irb.FunctionNumber = REQUEST_ISOCH_FREE_CHANNEL;
      irb.u.IsochFreeChannel.nChannel = fChannel;
      EXPECT_EQ(SubmitIrbAndWait(&irb, fPdo), STATUS_SUCCESS);
    }
    delete fQueue;
    FireWireBench::TearDown();
  }
  IsochDescriptorRing* MakeRing(uint32_t count) {
    auto* ring = new (std::nothrow) IsochDescriptorRing(fQueue, fPdo, count, &fRecorder, &fRecorder);
    for (uint32_t i = 0; i < count; ++i) EXPECT_EQ(ring->AddDescriptor(fBuffers[i], 16, false), STATUS_SUCCESS);
    ring->SetResource(fResource);
    return ring;
  }
  void Talk(bool on) {
    IRB irb{};
    irb.FunctionNumber = on ? REQUEST_ISOCH_TALK : REQUEST_ISOCH_STOP;
    if (on) irb.u.IsochTalk.hResource = fResource;
    else irb.u.IsochStop.hResource = fResource;
    ASSERT_EQ(SubmitIrbAndWait(&irb, fPdo), STATUS_SUCCESS);
  }

  CallbackQueue* fQueue = nullptr;
  Recorder fRecorder;
  ULONG fChannel = 64;
  HANDLE fResource = nullptr;
  uint32_t fBuffers[64][16] = {};
};

TEST_F(RingBench, TheDescriptorClientHearsOfEverySixteenAndTheListEndAsTheCyclesRun) {
  IsochDescriptorRing* ring = MakeRing(64);
  ring->SetDescriptorClient(&fRecorder);
  EXPECT_EQ(ring->Attach(0), 0u);
  Settle();
  EXPECT_EQ(ring->GetState(), IsochDescriptorRing::kAttached);
  EXPECT_NE(ring->Descriptor(15)->Callback, nullptr);
  EXPECT_NE(ring->Descriptor(31)->Callback, nullptr);
  EXPECT_EQ(ring->Descriptor(47)->Callback, nullptr) << "47 is not below 63 - 16";
  EXPECT_TRUE(reinterpret_cast<uintptr_t>(ring->Descriptor(63)->Context2) & IsochDescriptorRing::kIntermediateFlag);

  Talk(true);
  platform::Clock::Advance(40 * 1250);  // 40 cycles: two reports so far
  Settle();
  fQueue->WaitIdle();
  {
    std::lock_guard<std::mutex> lock(fRecorder.fLock);
    EXPECT_EQ(fRecorder.progress, (std::vector<std::pair<uint32_t, uint32_t>>{{0, 16}, {16, 16}}));
    EXPECT_EQ(fRecorder.lists, 0);
  }
  platform::Clock::Advance(24 * 1250);
  Settle();
  fQueue->WaitIdle();
  Settle();
  {
    std::lock_guard<std::mutex> lock(fRecorder.fLock);
    EXPECT_EQ(fRecorder.progress, (std::vector<std::pair<uint32_t, uint32_t>>{{0, 16}, {16, 16}, {32, 32}}));
    EXPECT_EQ(fRecorder.lists, 1);
    EXPECT_TRUE(fRecorder.faults.empty());
  }
  EXPECT_EQ(ring->GetState(), IsochDescriptorRing::kDetached) << "the list end detaches";
  EXPECT_EQ(fBuses->AttachedLists1394(), 0u);
  Talk(false);
  delete ring;
}

TEST_F(RingBench, TwoAttachesBeforeTheFirstRunsQueueOnlyOne) {
  IsochDescriptorRing* ring = MakeRing(8);
  fBuses->Pause1394(true);
  EXPECT_EQ(ring->Attach(0), 0u);  // sent; its completion waits on the bus
  EXPECT_NE(ring->Attach(0), 0u) << "the attach entry is queued already";
  EXPECT_NE(ring->Attach(4), 0u);
  fBuses->Pause1394(false);
  Settle();
  EXPECT_EQ(fBuses->AttachedLists1394(), 1u);
  EXPECT_EQ(ring->GetState(), IsochDescriptorRing::kAttached);
  // Once the attach completed its entry can be queued again.
  delete ring;
  EXPECT_EQ(fBuses->AttachedLists1394(), 0u);
}

TEST_F(RingBench, ARingDestroyedWhileAttachedDetachesBeforeItIsFreed) {
  IsochDescriptorRing* ring = MakeRing(16);
  EXPECT_EQ(ring->Attach(0), 0u);
  Settle();
  ASSERT_EQ(ring->GetState(), IsochDescriptorRing::kAttached);
  EXPECT_EQ(fBuses->AttachedLists1394(), 1u);
  delete ring;
  EXPECT_EQ(fBuses->AttachedLists1394(), 0u);
  EXPECT_TRUE(fRecorder.faults.empty());
}

TEST_F(RingBench, AnAttachOnAResourceTheBusDoesNotKnowReportsAFault) {
  IsochDescriptorRing* ring = MakeRing(4);
  ring->SetResource(reinterpret_cast<HANDLE>(0x1234));
  EXPECT_EQ(ring->Attach(0), 0u);
  Settle();
  EXPECT_EQ(ring->GetState(), IsochDescriptorRing::kFailed);
  {
    std::lock_guard<std::mutex> lock(fRecorder.fLock);
    EXPECT_EQ(fRecorder.faults.size(), 1u);
  }
  delete ring;
}

struct OrderLog {
  std::mutex lock;
  std::vector<int> order;
  KEVENT started;
  KEVENT release;
};

OrderLog* gLog = nullptr;

void Blocker(void*, uint64_t) {
  KeSetEvent(&gLog->started, IO_NO_INCREMENT, FALSE);
  KeWaitForSingleObject(&gLog->release, Executive, KernelMode, FALSE, nullptr);
  std::lock_guard<std::mutex> lock(gLog->lock);
  gLog->order.push_back(0);
}

void Note(void* context, uint64_t) {
  std::lock_guard<std::mutex> lock(gLog->lock);
  gLog->order.push_back(static_cast<int>(reinterpret_cast<intptr_t>(context)));
}

// A new queue whose worker runs the blocker until the log's release.
CallbackQueue* QueueHeldByABlocker(OrderLog& log) {
  gLog = &log;
  KeInitializeEvent(&log.started, NotificationEvent, FALSE);
  KeInitializeEvent(&log.release, NotificationEvent, FALSE);
  auto* queue = new (std::nothrow) CallbackQueue;
  queue->Post(Blocker, nullptr, 0);
  KeWaitForSingleObject(&log.started, Executive, KernelMode, FALSE, nullptr);
  return queue;
}

TEST(CallbackQueueTest, FirstFlagEntriesRunBeforeTheOthersAndTheOthersBySequenceByte) {
  OrderLog log;
  CallbackQueue* queue = QueueHeldByABlocker(log);
  auto seq = [](int8_t s) { return static_cast<uint64_t>(static_cast<uint8_t>(s)) << 24; };
  queue->Post(Note, reinterpret_cast<void*>(5), seq(5));
  queue->Post(Note, reinterpret_cast<void*>(2), seq(2));
  queue->Post(Note, reinterpret_cast<void*>(-3), seq(-3));  // a sequence that wrapped: earliest
  queue->Post(Note, reinterpret_cast<void*>(100), CallbackQueue::kFirstFlag | seq(9));
  queue->Post(Note, reinterpret_cast<void*>(22), seq(2));  // equal to an earlier one: after it
  queue->Post(Note, reinterpret_cast<void*>(101), CallbackQueue::kFirstFlag | seq(1));
  KeSetEvent(&log.release, IO_NO_INCREMENT, FALSE);
  queue->WaitIdle();
  EXPECT_EQ(log.order, (std::vector<int>{0, 100, 101, -3, 2, 22, 5}));
  queue->Shutdown();
  queue->Post(Note, reinterpret_cast<void*>(7), 0);  // no worker: dropped
  delete queue;
  EXPECT_EQ(log.order.size(), 7u);
  gLog = nullptr;
}

struct WorkerRun {
  CallbackQueue* queue;
  bool onWorker = false;
  bool nestedOnWorker = false;
};

void NoteOnWorker(void* context, uint64_t) {
  auto* run = static_cast<WorkerRun*>(context);
  run->onWorker = run->queue->OnWorker();
  Note(reinterpret_cast<void*>(50), 0);
}

void RunNested(void* context, uint64_t) {
  // Called on the worker itself: runs at once instead of waiting for itself.
  auto* run = static_cast<WorkerRun*>(context);
  run->nestedOnWorker = run->queue->RunOnWorker(NoteOnWorker, run);
}

TEST(CallbackQueueTest, RunOnWorkerRunsOnTheWorkerAheadOfTheQueueAndReturnsAfterward) {
  OrderLog log;
  CallbackQueue* queue = QueueHeldByABlocker(log);
  EXPECT_FALSE(queue->OnWorker());
  queue->Post(Note, reinterpret_cast<void*>(1), 0);
  WorkerRun run{queue};
  std::atomic<bool> returned{false};
  std::vector<int> seenOnReturn;
  std::thread caller([&] {
    EXPECT_TRUE(queue->RunOnWorker(NoteOnWorker, &run));
    std::lock_guard<std::mutex> lock(log.lock);
    seenOnReturn = log.order;
    returned = true;
  });
  // The caller waits while the worker is busy...
  while (queue->QueuedCount() < 2) std::this_thread::yield();
  EXPECT_FALSE(returned.load());
  KeSetEvent(&log.release, IO_NO_INCREMENT, FALSE);
  caller.join();
  // ...and returns once its callback ran, on the worker, before the entry
  // queued ahead of it.
  EXPECT_TRUE(run.onWorker);
  ASSERT_GE(seenOnReturn.size(), 2u);
  EXPECT_EQ(seenOnReturn[0], 0);
  EXPECT_EQ(seenOnReturn[1], 50);
  queue->WaitIdle();
  EXPECT_EQ(log.order, (std::vector<int>{0, 50, 1}));
  // From an entry on the worker it runs inline.
  run.onWorker = false;
  queue->Post(RunNested, &run, 0);
  queue->WaitIdle();
  EXPECT_TRUE(run.nestedOnWorker);
  EXPECT_TRUE(run.onWorker);
  EXPECT_EQ(log.order, (std::vector<int>{0, 50, 1, 50}));
  // Without a worker nothing runs.
  queue->Shutdown();
  EXPECT_FALSE(queue->RunOnWorker(NoteOnWorker, &run));
  EXPECT_EQ(log.order.size(), 4u);
  delete queue;
  gLog = nullptr;
}

}  // namespace
}  // namespace fw_test
