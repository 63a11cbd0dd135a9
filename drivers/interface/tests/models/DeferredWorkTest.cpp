// The model's deferred work on a booted machine's delayed work queue: the
// poll that status words ask for (one at a time, none while the device is
// being removed) and the bus-reset work.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "drivers/interface/models/ModelFactory.h"
#include "drivers/interface/shell/RemoveGate.h"
#include "drivers/interface/testing/InterfaceDriverMachine.h"
#include "drivers/interface/tests/models/ModelTestSupport.h"
#include "platform/wdm/ke.h"
#include "platform/wdm/pool.h"
#include "platform/win32/clock.h"
#include "platform/win32/testing/TestSupport.h"

namespace {

using model_test::FakeAudioDevice;
using model_test::FakeProvider;

// Counts events from the work queue's thread; the test waits for a count.
class Counter {
 public:
  void Add() {
    std::lock_guard<std::mutex> lock(fMutex);
    ++fCount;
    fChanged.notify_all();
  }
  bool WaitFor(int count) {
    std::unique_lock<std::mutex> lock(fMutex);
    return fChanged.wait_for(lock, std::chrono::seconds(20), [&] { return fCount >= count; });
  }
  int Count() {
    std::lock_guard<std::mutex> lock(fMutex);
    return fCount;
  }

 private:
  std::mutex fMutex;
  std::condition_variable fChanged;
  int fCount = 0;
};

// A model whose poll can be held until the test lets it go.
class PollingModel final : public Driver {
 public:
  using Driver::Driver;
  ~PollingModel() override { ReleaseTransport(); }
  NTSTATUS InitializeHardware() override { return STATUS_SUCCESS; }
  void ReadBootVersion(PKEVENT, uint32_t, char16_t*) override {}
  bool HandleStatusFlags(uint32_t) override { return false; }
  bool CheckConnection() override {
    const bool answer = __atomic_load_n(&answers, __ATOMIC_SEQ_CST);
    fConnected = answer ? 1 : 0;
    return answer;
  }
  uint32_t ComputeClockConfig(StatusBlock*, const ClockRoute&, uint32_t, uint32_t, uint32_t) override { return 0; }
  uint32_t ClockToInternal(uint32_t word) override { return word; }
  void PrepareStart(StatusBlock*, uint32_t, const void*) override {}
  void Poll() override {
    {
      std::unique_lock<std::mutex> lock(fHold);
      fReleased.wait_for(lock, std::chrono::seconds(20), [&] { return !held; });
    }
    Driver::Poll();
    polls.Add();
  }
  void Release() {
    std::lock_guard<std::mutex> lock(fHold);
    held = false;
    fReleased.notify_all();
  }
  bool WorkQueued() const { return __atomic_load_n(&fWorkQueued, __ATOMIC_SEQ_CST) != 0; }
  // The work routine still uses the model after the poll.
  static void WaitUntilIdle() { ASSERT_TRUE(platform::wdm::SettleKernel()); }

  Counter polls;
  bool held = false;
  bool answers = true;

 private:
  std::mutex fHold;
  std::condition_variable fReleased;
};

FakeProvider* gNext = nullptr;
TransportProvider* MakeProvider(ProviderKind, uint32_t, const DeviceContext&) {
  FakeProvider* provider = gNext;
  gNext = nullptr;
  return provider;
}

class DeferredWorkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(machine.Loaded());
    Driver::SetProviderMaker(&MakeProvider);
    context.deviceObject = machine.ControlDevice();
    context.ioGuard = &guard;
  }
  void TearDown() override {
    if (model) {
      model->Release();
      model->WaitUntilIdle();
      delete model;
    }
    Driver::SetProviderMaker(nullptr);
  }
  void Make(uint32_t busKind, uint32_t product) {
    provider = new FakeProvider;
    gNext = provider;
    model = new (std::nothrow) PollingModel(product, context, ModelFactory::ForProduct(product, busKind),
                                            FindModelDescriptor(12), busKind);
    ASSERT_NE(model, nullptr);
    ASSERT_EQ(model->GetProvider(), provider);
    model->SetAudioDevice(&device);
    ASSERT_EQ(model->Start(), STATUS_SUCCESS);
  }

  interface_testing::InterfaceDriverMachine machine;
  RemoveGate guard;
  DeviceContext context;
  FakeProvider* provider = nullptr;
  PollingModel* model = nullptr;
  FakeAudioDevice device;
};

TEST_F(DeferredWorkTest, StatusWordPollBitsQueueOnePollAtATime) {
  Make(kBusFireWire, 21);
  model->held = true;
  model->HandleStatusWord(0x08FFFFFF);  // bit 27
  model->HandleStatusWord(0x10FFFFFF);  // bit 28, while the first waits
  model->HandleStatusWord(0x40FFFFFF);  // bit 30
  model->Release();
  ASSERT_TRUE(model->polls.WaitFor(1));
  model->WaitUntilIdle();
  EXPECT_EQ(model->polls.Count(), 1);
  EXPECT_EQ(provider->generationUpdates, 1);
  EXPECT_EQ(device.reloads, 1);
  EXPECT_EQ(guard.InFlight(), 1);  // the guard's hold was given back

  // Once the poll has run, the next status word queues another.
  model->HandleStatusWord(0x08FFFFFF);
  ASSERT_TRUE(model->polls.WaitFor(2));
}

TEST_F(DeferredWorkTest, StatusWordsWithoutPollBitsOrWithBit31QueueNothing) {
  Make(kBusFireWire, 21);
  model->HandleStatusWord(0x01FFFFFF);
  model->HandleStatusWord(0xD8FFFFFF);  // poll bits, but no events
  EXPECT_FALSE(model->WorkQueued());
}

TEST_F(DeferredWorkTest, NoPollWhileTheDeviceIsBeingRemoved) {
  Make(kBusFireWire, 21);
  guard.CloseAndWait();
  model->QueueDeferredWork();
  EXPECT_FALSE(model->WorkQueued());
  EXPECT_EQ(guard.Refused(), 1);
  guard.Reopen();
  model->QueueDeferredWork();
  ASSERT_TRUE(model->polls.WaitFor(1));
}

TEST_F(DeferredWorkTest, APollThatCannotBeQueuedDoesNotBlockTheNext) {
  Make(kBusFireWire, 21);
  platform::wdm::Pool::SetFailureHook([](POOL_TYPE, SIZE_T, ULONG tag) { return tag == DriverPool::kTag; });
  model->QueueDeferredWork();
  platform::wdm::Pool::SetFailureHook({});
  EXPECT_FALSE(model->WorkQueued());
  EXPECT_EQ(guard.InFlight(), 1);
  model->QueueDeferredWork();
  ASSERT_TRUE(model->polls.WaitFor(1));
}

TEST_F(DeferredWorkTest, BusResetWorkResetsUsbEngines) {
  Make(kBusUSB, 53);
  model->QueueBusResetWork();
  ASSERT_TRUE(platform::wdm::SettleKernel());
  EXPECT_EQ(provider->resetsPending, 1);
  EXPECT_EQ(device.resets, std::vector<uint32_t>{3});
}

TEST_F(DeferredWorkTest, BusResetWorkOnFireWireOnlyMarksTheProvider) {
  Make(kBusFireWire, 21);
  model->QueueBusResetWork();
  ASSERT_TRUE(platform::wdm::SettleKernel());
  EXPECT_EQ(provider->resetsPending, 1);
  EXPECT_TRUE(device.resets.empty());
  // Once it has run, the next bus reset queues the work again.
  model->QueueBusResetWork();
  ASSERT_TRUE(platform::wdm::SettleKernel());
  EXPECT_EQ(provider->resetsPending, 2);
}

}  // namespace

namespace {

// A unit that stops answering is polled again after a pause on the machine
// clock, a bounded number of times, instead of at once and forever.
TEST_F(DeferredWorkTest, AUnitThatDoesNotAnswerIsPolledAFewTimesASecondAndThenLeftAlone) {
  platform::testing::ScopedManualClock clock;
  Make(kBusFireWire, 21);
  const platform::Ticks ms = platform::kTicksPerMillisecond;
  __atomic_store_n(&model->answers, false, __ATOMIC_SEQ_CST);
  model->QueueDeferredWork();
  ASSERT_TRUE(model->polls.WaitFor(1));
  ASSERT_TRUE(platform::wdm::SettleKernel());
  EXPECT_EQ(model->polls.Count(), 1);
  // Nothing until the pause has passed.
  platform::wdm::AdvanceAndSettle((Driver::kPollRetryDelayMs - 1) * ms);
  EXPECT_EQ(model->polls.Count(), 1);
  platform::wdm::AdvanceAndSettle(1 * ms);
  EXPECT_EQ(model->polls.Count(), 2);
  // One second holds at most four polls.
  platform::wdm::AdvanceAndSettle(1000 * ms);
  EXPECT_EQ(model->polls.Count(), 6);
  // Then the retries run out.
  platform::wdm::AdvanceAndSettle(20'000 * ms);
  EXPECT_EQ(model->polls.Count(), 1 + static_cast<int>(Driver::kPollRetryLimit));
  platform::wdm::AdvanceAndSettle(20'000 * ms);
  EXPECT_EQ(model->polls.Count(), 1 + static_cast<int>(Driver::kPollRetryLimit));
  EXPECT_EQ(platform::wdm::NextTimerDue(), platform::kNever);

  // A unit that answered again gets its retries back when it next goes away.
  __atomic_store_n(&model->answers, true, __ATOMIC_SEQ_CST);
  model->QueueDeferredWork();
  ASSERT_TRUE(platform::wdm::SettleKernel());
  EXPECT_EQ(model->GetPollRetries(), 0u);
  const int before = model->polls.Count();
  __atomic_store_n(&model->answers, false, __ATOMIC_SEQ_CST);
  model->QueueDeferredWork();
  ASSERT_TRUE(platform::wdm::SettleKernel());
  platform::wdm::AdvanceAndSettle(Driver::kPollRetryDelayMs * ms);
  EXPECT_EQ(model->polls.Count(), before + 2);
  // Teardown cancels the pending retry.
}

}  // namespace
