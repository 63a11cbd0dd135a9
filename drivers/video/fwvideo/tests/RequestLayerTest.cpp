// The IEEE 1394 request layer on the simulated bus with a video node: the
// quadlet requests, the removal gate, the generation retry, the FIFO
// address ranges, and the driver's timer, worker and completion threads and
// its byte queue.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <numeric>
#include <thread>
#include <vector>

#include "drivers/video/fwvideo/FWVideoBusRequest.h"
#include "drivers/video/fwvideo/ByteQueue.h"
#include "drivers/video/fwvideo/CompletionQueue.h"
#include "drivers/video/fwvideo/FifoAddressRange.h"
#include "drivers/video/fwvideo/IsocChannel.h"
#include "drivers/video/fwvideo/FWVideoTimerThread.h"
#include "drivers/video/fwvideo/tests/FWVideoTestSupport.h"
#include "platform/wdm/dbg.h"
#include "platform/win32/clock.h"

namespace {

using hardware::FwVideoNode;
using Role = hardware::FwVideoNode::Role;

class RequestLayerTest : public ::testing::Test {
 protected:
  fwvideo_test::VideoBus fBus;
  fwvideo_test::TestTarget fTarget{fBus.Pdo(Role::kConfig)};
};

TEST_F(RequestLayerTest, QuadletsTravelBigEndianToTheSignExtendedOffset) {
  AsyncWriteRequest* write = AsyncWriteRequest::Create(&fTarget, 48);
  ASSERT_NE(write, nullptr);
  write->SetQuadlet(0x11223344);
  EXPECT_EQ(write->Run(), STATUS_SUCCESS);
  write->Release();
  EXPECT_EQ(fBus.Node().Register(48), 0x11223344u);

  fBus.Node().SetRegister(0x80000010, 0xA5A5A5A5);
  AsyncReadRequest* read = AsyncReadRequest::Create(&fTarget, 0xFFFF80000010ull);
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(read->Run(), STATUS_SUCCESS);
  EXPECT_EQ(read->GetQuadlet(), 0xA5A5A5A5u);
  EXPECT_EQ(read->Irb().u.AsyncRead.DestinationAddress.IA_Destination_Offset.Off_High, 0xFFFF);
  read->Release();
}

TEST_F(RequestLayerTest, OnceClosingBeganRequestsAreRefusedAndNeverReachTheBus) {
  AsyncWriteRequest* write = AsyncWriteRequest::Create(&fTarget, 48);
  ASSERT_NE(write, nullptr);
  fBus.Unit(Role::kConfig).ClearAccesses();
  fTarget.Gate()->CloseAndWait();
  write->SetQuadlet(7);
  EXPECT_EQ(write->Run(), STATUS_DELETE_PENDING);
  write->Release();

  struct Seen {
    int calls = 0;
    NTSTATUS status = STATUS_SUCCESS;
  } seen;
  RawRequest raw;
  ASSERT_TRUE(raw.Init(
      &fTarget,
      [](void* context, NTSTATUS status) {
        auto* s = static_cast<Seen*>(context);
        ++s->calls;
        s->status = status;
      },
      &seen));
  IRB irb{};
  irb.FunctionNumber = REQUEST_ISOCH_QUERY_CYCLE_TIME;
  EXPECT_EQ(raw.Submit(&irb), STATUS_DELETE_PENDING);
  EXPECT_EQ(seen.calls, 1) << "the completion runs at once";
  EXPECT_EQ(seen.status, STATUS_DELETE_PENDING);
  EXPECT_EQ(fTarget.Gate()->Refused(), 2);
  fBus.Settle();
  EXPECT_TRUE(fBus.Unit(Role::kConfig).Accesses().empty());
  EXPECT_EQ(fBus.Node().Register(48), 0u);
}

TEST_F(RequestLayerTest, AnOldGenerationIsReadAgainOnceAndASecondFailureIsReported) {
  struct Case {
    const char* name;
    int resets;  // bus resets the unit meets during the next requests
    bool staleFirst;
    NTSTATUS answer;
    int refreshes;
  };
  for (const Case& c : {Case{"stale generation", 0, true, STATUS_SUCCESS, 1},
                        Case{"reset during the request", 1, false, STATUS_SUCCESS, 1},
                        Case{"reset during both tries", 2, false, STATUS_INVALID_GENERATION, 1},
                        Case{"current generation", 0, false, STATUS_SUCCESS, 0}}) {
    SCOPED_TRACE(c.name);
    fwvideo_test::TestTarget target(fBus.Pdo(Role::kConfig));
    const int before = target.Refreshes();
    fBus.Node().SetRegister(60, 0x600D);
    if (c.staleFirst) fBus.Buses().Reset1394();
    fBus.Unit(Role::kConfig).ResetBusDuringNext(c.resets);
    AsyncReadRequest* read = AsyncReadRequest::Create(&target, 60);
    ASSERT_NE(read, nullptr);
    const NTSTATUS status = read->Run();
    EXPECT_EQ(status, c.answer);
    EXPECT_TRUE(IsGenerationFailure(status) == (c.answer == STATUS_INVALID_GENERATION));
    if (NT_SUCCESS(status)) {
      EXPECT_EQ(read->GetQuadlet(), 0x600Du);
    }
    EXPECT_EQ(target.Refreshes() - before, c.refreshes);
    read->Release();
    fBus.Unit(Role::kConfig).ResetBusDuringNext(0);
  }
  // The bus driver's own bits 8-15 do not hide the family.
  EXPECT_TRUE(IsGenerationFailure(static_cast<NTSTATUS>(0xC0122390)));
  EXPECT_FALSE(IsGenerationFailure(static_cast<NTSTATUS>(0xC0120091)));
}

struct Writes {
  std::atomic<int> count{0};
  std::atomic<ULONG> offset{99};
  std::atomic<ULONG> length{0};
  UCHAR first[4] = {};
};

void OnFifoWrite(void* owner, ULONG offset, ULONG length, const UCHAR* data) {
  auto* w = static_cast<Writes*>(owner);
  w->offset = offset;
  w->length = length;
  std::memcpy(w->first, data, 4);
  ++w->count;
}

TEST_F(RequestLayerTest, AFifoRangeIgnoresWritesLongerThanItsElementsAndKeepsThemInService) {
  Writes writes;
  FifoAddressRange range(&fTarget, OnFifoWrite, &writes);
  ASSERT_TRUE(range.Allocate(4));
  EXPECT_EQ(fBus.Buses().AddressRanges1394(), 1u);
  ULONG high = 0, low = 0;
  ASSERT_TRUE(range.Address(&high, &low));
  EXPECT_EQ(high >> 16, 0xFFC0u) << "the local host's node address";
  EXPECT_EQ(low % 4, 0u);
  fBus.Node().SetRegister(FwVideoNode::kConfigNotifyHigh, high);
  fBus.Node().SetRegister(FwVideoNode::kConfigNotifyLow, low);
  const uint8_t twelve[12] = {9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9};
  // More oversize writes than there are elements: none is used up.
  for (int i = 0; i < FifoAddressRange::kElements + 1; ++i)
    EXPECT_FALSE(fBus.Node().WriteToHost(Role::kConfig, twelve, 12));
  fBus.Settle();
  EXPECT_EQ(writes.count.load(), 0);
  // The unit's status reports, more than there are elements: its input
  // pulled (it loses the lock) and plugged again (the lock comes two
  // frames later, its audio's a frame after that), three reports a turn.
  constexpr int kTurns = FifoAddressRange::kElements / 3 + 1;
  for (int i = 0; i < kTurns; ++i) {
    fBus.Node().SetInputSignal(false);
    fBus.Node().SetInputSignal(true);
    for (int ms = 0; ms < 120; ms += 10) {
      platform::Clock::AdvanceMs(10);
      fBus.Settle();
    }
  }
  EXPECT_EQ(writes.count.load(), 3 * kTurns) << "each element went back after its write";
  EXPECT_EQ(writes.offset.load(), 0u);
  EXPECT_EQ(writes.length.load(), 4u);
  EXPECT_EQ(writes.first[3], FwVideoNode::kStatusGenlocked | FwVideoNode::kStatusAudioLocked);
  // Re-allocating gives a new range; the old one is gone from the bus.
  ASSERT_TRUE(range.Allocate(1024));
  EXPECT_EQ(fBus.Buses().AddressRanges1394(), 1u);
  range.Free();
  EXPECT_EQ(fBus.Buses().AddressRanges1394(), 0u);
}

TEST_F(RequestLayerTest, ChannelsComeFromTheBusAndGoBack) {
  IsocChannel a(&fTarget), b(&fTarget);
  ASSERT_TRUE(a.Allocate());
  ASSERT_TRUE(b.Allocate());
  EXPECT_NE(a.Channel(), b.Channel());
  EXPECT_EQ(fBus.Buses().ChannelsInUse1394(), (1ull << a.Channel()) | (1ull << b.Channel()));
  a.Free();
  EXPECT_EQ(a.Channel(), IsocChannel::kNone);
  b.Free();
  EXPECT_EQ(fBus.Buses().ChannelsInUse1394(), 0u);
}

struct Fired final : TimerCallback {
  std::atomic<int> count{0};
  KEVENT event;
  Fired() { KeInitializeEvent(&event, NotificationEvent, FALSE); }
  void OnTimer() override {
    ++count;
    KeSetEvent(&event, IO_NO_INCREMENT, FALSE);
  }
};

TEST(DriverThreadsTest, ATimerDisarmedBeforeItsSecondRunsNothingAndAnArmedOneRunsOnce) {
  platform::Clock::SetManual(true);
  {
    Fired fired;
    auto* timer = new (std::nothrow) FWVideoTimerThread(&fired);
    ASSERT_NE(timer, nullptr);
    ASSERT_TRUE(timer->Start());
    ASSERT_TRUE(platform::Clock::WaitForBlockedThreads(1));
    timer->Arm(1000);
    platform::wdm::AdvanceAndSettle(500 * platform::kTicksPerMillisecond);
    timer->Disarm();
    platform::wdm::AdvanceAndSettle(2 * platform::kTicksPerSecond);
    ASSERT_TRUE(platform::Clock::WaitForBlockedThreads(1));
    EXPECT_EQ(fired.count.load(), 0);

    timer->Arm(1000);
    platform::wdm::AdvanceAndSettle(999 * platform::kTicksPerMillisecond);
    ASSERT_TRUE(platform::Clock::WaitForBlockedThreads(1));
    EXPECT_EQ(fired.count.load(), 0) << "not before its time";
    platform::wdm::AdvanceAndSettle(platform::kTicksPerMillisecond);
    KeWaitForSingleObject(&fired.event, Executive, KernelMode, FALSE, nullptr);
    EXPECT_EQ(fired.count.load(), 1);
    // Idle, the 180-second expiry runs nothing.
    platform::wdm::AdvanceAndSettle(200 * platform::kTicksPerSecond);
    ASSERT_TRUE(platform::Clock::WaitForBlockedThreads(1));
    EXPECT_EQ(fired.count.load(), 1);
    EXPECT_FALSE(timer->IsArmed());
    timer->Stop();
    delete timer;
  }
  platform::Clock::SetManual(false);
}

// A callback that stays in its run until the test lets it go.
struct Held final : TimerCallback {
  KEVENT entered, gate;
  Held() {
    KeInitializeEvent(&entered, NotificationEvent, FALSE);
    KeInitializeEvent(&gate, NotificationEvent, FALSE);
  }
  void OnTimer() override {
    KeSetEvent(&entered, IO_NO_INCREMENT, FALSE);
    KeWaitForSingleObject(&gate, Executive, KernelMode, FALSE, nullptr);
  }
};

// Stops a timer thread from a system thread of its own (so that the
// machine counts it), then says so.
struct Stopper {
  FWVideoTimerThread* timer;
  std::atomic<bool> stopped{false};
  KEVENT done;
  static void Run(PVOID context) {
    auto* self = static_cast<Stopper*>(context);
    self->timer->Stop();
    self->stopped = true;
    KeSetEvent(&self->done, IO_NO_INCREMENT, FALSE);
    PsTerminateSystemThread(STATUS_SUCCESS);
  }
};

// A stop that comes while the callback runs: the thread disarms (and sets
// its idle due time) after the callback, once the stop asked for its
// immediate wake; it still ends at once, not 180 s later.
TEST(DriverThreadsTest, AStopWhileTheCallbackRunsEndsTheThreadAtOnce) {
  platform::Clock::SetManual(true);
  {
    Held held;
    auto* timer = new (std::nothrow) FWVideoTimerThread(&held);
    ASSERT_NE(timer, nullptr);
    ASSERT_TRUE(timer->Start());
    ASSERT_TRUE(platform::Clock::WaitForBlockedThreads(1));
    timer->Arm(10);
    platform::wdm::AdvanceAndSettle(10 * platform::kTicksPerMillisecond);
    KeWaitForSingleObject(&held.entered, Executive, KernelMode, FALSE, nullptr);
    Stopper stopper;
    stopper.timer = timer;
    KeInitializeEvent(&stopper.done, NotificationEvent, FALSE);
    // The callback asleep on its gate; threads of earlier cases may still
    // sleep too: the count is taken now.
    ASSERT_TRUE(platform::Clock::WaitForMachineThreadsAsleep());
    const int blocked = platform::Clock::BlockedThreads();
    HANDLE handle = nullptr;
    ASSERT_TRUE(NT_SUCCESS(PsCreateSystemThread(&handle, THREAD_ALL_ACCESS, nullptr, nullptr, nullptr, Stopper::Run,
                                                &stopper)));
    ZwClose(handle);
    // The callback waits on its gate, and now Stop on the thread: Stop has
    // set its flag and its expiry.
    ASSERT_TRUE(platform::Clock::WaitForBlockedThreads(blocked + 1));
    KeSetEvent(&held.gate, IO_NO_INCREMENT, FALSE);
    // The clock does not move: either the timer thread ends and Stop
    // returns, or every machine thread sleeps, the timers due by now
    // expired, with the timer thread back on its timer (one more blocked
    // than before the stopper came: the stopper and the timer thread). (A
    // thread that ends leaves the machine's count just before its waiters
    // wake: all may look asleep for a moment then.)
    bool hung = false;
    for (int i = 0; i < 100000 && !stopper.stopped && !hung; ++i) {
      bool asleep = platform::Clock::WaitForMachineThreadsAsleep();
      platform::wdm::SettleKernel(false);
      asleep = platform::Clock::WaitForMachineThreadsAsleep() && asleep;
      hung = asleep && !stopper.stopped && platform::Clock::BlockedThreads() > blocked;
      std::this_thread::yield();
    }
    EXPECT_FALSE(hung) << "the thread waits for its idle due time";
    EXPECT_TRUE(stopper.stopped);
    if (!stopper.stopped) platform::wdm::AdvanceAndSettle(200 * platform::kTicksPerSecond);
    KeWaitForSingleObject(&stopper.done, Executive, KernelMode, FALSE, nullptr);
    delete timer;
  }
  platform::Clock::SetManual(false);
}

struct Ran {
  std::vector<ULONG_PTR> order;
  KPRIORITY priority = 0;
  KEVENT done;
  int throwAt = -1;
};

void RunEntry(void* context, ULONG_PTR argument) {
  auto* ran = static_cast<Ran*>(context);
  ran->priority = KeQueryPriorityThread(KeGetCurrentThread());
  ran->order.push_back(argument);
  if (static_cast<int>(argument) == ran->throwAt) ExRaiseStatus(STATUS_ACCESS_VIOLATION);
  if (argument == 99) KeSetEvent(&ran->done, IO_NO_INCREMENT, FALSE);
}

TEST(DriverThreadsTest, TheCompletionQueueRunsEntriesInOrderAtPriority27AndSurvivesAFault) {
  Ran ran;
  KeInitializeEvent(&ran.done, NotificationEvent, FALSE);
  ran.throwAt = 2;
  platform::wdm::DebugLog::Clear();
  CompletionQueue queue;
  // Entries pushed before the thread runs wait for it.
  for (ULONG_PTR i = 1; i <= 3; ++i) ASSERT_TRUE(queue.Push(RunEntry, &ran, i));
  ASSERT_TRUE(queue.Start());
  KIRQL old;
  KeRaiseIrql(DISPATCH_LEVEL, &old);
  EXPECT_TRUE(queue.Push(RunEntry, &ran, 99)) << "pushes come from DISPATCH_LEVEL";
  KeLowerIrql(old);
  KeWaitForSingleObject(&ran.done, Executive, KernelMode, FALSE, nullptr);
  queue.Stop();
  EXPECT_EQ(ran.order, (std::vector<ULONG_PTR>{1, 2, 3, 99})) << "the fault ended one pass, not the thread";
  EXPECT_EQ(ran.priority, 27);
  EXPECT_TRUE(platform::wdm::DebugLog::Contains("WTF exception handling worker thread!\n"));
  queue.Clear();
  EXPECT_EQ(queue.Pending(), 0u);
}

TEST(DriverThreadsTest, TheByteQueueKeepsOrderAcrossPages) {
  ByteQueue q;
  std::vector<UCHAR> in(ByteQueue::kPageBytes * 2 + 123);
  for (size_t i = 0; i < in.size(); ++i) in[i] = static_cast<UCHAR>(i * 31 + 7);
  ASSERT_TRUE(q.Push(in.data(), 100));
  ASSERT_TRUE(q.Push(in.data() + 100, static_cast<ULONG>(in.size() - 100)));
  EXPECT_EQ(q.Count(), in.size());
  std::vector<UCHAR> out(in.size() + 10);
  ULONG got = q.Pop(out.data(), 5000);
  got += q.Pop(out.data() + got, static_cast<ULONG>(out.size() - got));
  EXPECT_EQ(got, in.size());
  out.resize(got);
  EXPECT_EQ(out, in);
  EXPECT_EQ(q.Count(), 0u);
  EXPECT_EQ(q.Pop(out.data(), 1), 0u);
  ASSERT_TRUE(q.Push(in.data(), 10));
  q.Clear();
  EXPECT_EQ(q.Count(), 0u);
  ASSERT_TRUE(q.Push(in.data() + 3, 2));
  UCHAR two[2];
  EXPECT_EQ(q.Pop(two, 2), 2u);
  EXPECT_EQ(two[1], in[4]);
}

}  // namespace
