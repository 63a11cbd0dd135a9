// Notifications that the driver side posts into a session's ring reach the
// registered callbacks in order with their payloads, and the session's
// thread ends cleanly when the session goes, also while a callback waits
// for the API lock.
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "clientapi/common/NotificationCallbacks.h"
#include "clientapi/fw/InterfaceOperations.h"
#include "clientapi/sl/CardOperations.h"
#include "clientapi/tests/ClientApiFixture.h"
#include "drivers/interface/shell/ApiSession.h"
#include "drivers/interface/shell/NotifySink.h"

namespace {

using namespace std::chrono_literals;

struct Delivery {
  uint32_t kind;
  uint64_t context;
  std::vector<uint32_t> words;
  std::vector<uint8_t> stamp;
};

// Collects deliveries from the notification thread; waits are bounded and
// end as soon as the expected count has arrived.
class Collector {
 public:
  void Add(Delivery d) {
    std::lock_guard<std::mutex> lock(fMutex);
    fDeliveries.push_back(std::move(d));
    fChanged.notify_all();
  }
  bool WaitFor(size_t count) {
    std::unique_lock<std::mutex> lock(fMutex);
    return fChanged.wait_for(lock, 10s, [&] { return fDeliveries.size() >= count; });
  }
  std::vector<Delivery> Deliveries() {
    std::lock_guard<std::mutex> lock(fMutex);
    return fDeliveries;
  }

 private:
  std::mutex fMutex;
  std::condition_variable fChanged;
  std::vector<Delivery> fDeliveries;
};

Collector* AsCollector(uint64_t context) { return reinterpret_cast<Collector*>(static_cast<uintptr_t>(context)); }

void OnBufferSwitch(uint64_t context, const void* stamp, uint32_t current, uint32_t other) {
  const auto* bytes = static_cast<const uint8_t*>(stamp);
  AsCollector(context)->Add({0, context, {current, other}, std::vector<uint8_t>(bytes, bytes + 32)});
}
void OnEvent(uint64_t context, uint32_t a, uint32_t b, uint32_t c) { AsCollector(context)->Add({1, context, {a, b, c}, {}}); }
void OnTick(uint64_t context, const void* stamp) {
  const auto* bytes = static_cast<const uint8_t*>(stamp);
  AsCollector(context)->Add({3, context, {}, std::vector<uint8_t>(bytes, bytes + 32)});
}

class NotificationTest : public ClientApiFixture {
 protected:
  // Registers a target with the interface driver and answers it as the
  // driver keeps it (with the session's reference).
  ClientTarget RegisterInterfaceTarget(uint64_t callback) {
    StatusBlock status{};
    const ClientTarget target{callback, clientapi::ContextWord(&fCollector), 0};
    EXPECT_NE(zarnfw::RegisterClient(&status, 1, target), 0u);
    EXPECT_EQ(status.code, 0u);
    auto targets = fInterfaceSwitch.Targets();
    return targets.empty() ? ClientTarget{} : targets.back();
  }

  Collector fCollector;
};

TEST_F(NotificationTest, KindsZeroToThreeArriveInOrderWithTheirPayloads) {
  const ClientTarget events = RegisterInterfaceTarget(clientapi::CallbackWord(&OnEvent));
  ClientTarget ticks = events;
  ticks.callback = clientapi::CallbackWord(&OnTick);
  ClientTarget buffers = events;
  buffers.callback = clientapi::CallbackWord(&OnBufferSwitch);
  ASSERT_NE(events.session, 0u);
  EXPECT_TRUE(zarnfw::Dispatcher().SessionReceivesNotifications());

  const PeriodStamp stamp{0x1122334455667788ull, 0, 0x99AABBCCull, 0};
  ASSERT_TRUE(NotifySink::PostEvent(events, 32, 7, 9));
  ASSERT_TRUE(NotifySink::PostMidiBytes(events, 0x0300, 0x00403C90, 3));
  ASSERT_TRUE(NotifySink::PostTick(ticks, stamp));
  ASSERT_TRUE(NotifySink::PostBufferSwitch(buffers, stamp, 0x00000001DEAD0000ull, 0x00000001BEEF0000ull));
  ASSERT_TRUE(NotifySink::PostEvent(events, 4, 1, 2));
  ASSERT_TRUE(fCollector.WaitFor(5));

  const auto d = fCollector.Deliveries();
  ASSERT_EQ(d.size(), 5u);
  EXPECT_EQ(d[0].kind, 1u);
  EXPECT_EQ(d[0].words, (std::vector<uint32_t>{32, 7, 9}));
  EXPECT_EQ(d[0].context, clientapi::ContextWord(&fCollector));
  EXPECT_EQ(d[1].kind, 1u);  // MIDI bytes use the event form
  EXPECT_EQ(d[1].words, (std::vector<uint32_t>{0x0300, 0x00403C90, 3}));
  EXPECT_EQ(d[2].kind, 3u);
  ASSERT_EQ(d[2].stamp.size(), 32u);
  EXPECT_EQ(std::memcmp(d[2].stamp.data(), &stamp, 32), 0);
  EXPECT_EQ(d[3].kind, 0u);
  EXPECT_EQ(d[3].words, (std::vector<uint32_t>{0xDEAD0000u, 0xBEEF0000u}));
  EXPECT_EQ(std::memcmp(d[3].stamp.data(), &stamp, 32), 0);
  EXPECT_EQ(d[4].words, (std::vector<uint32_t>{4, 1, 2}));
}

TEST_F(NotificationTest, CardSessionDeliversToItsOwnTargets) {
  StatusBlock status{};
  const ClientTarget target{clientapi::CallbackWord(&OnEvent), clientapi::ContextWord(&fCollector), 0};
  ASSERT_NE(zarn::RegisterClient(&status, 1, target), 0u);
  ASSERT_EQ(fCardSwitch.Targets().size(), 1u);
  ASSERT_TRUE(NotifySink::PostEvent(fCardSwitch.Targets()[0], 5, 0, 0));
  ASSERT_TRUE(fCollector.WaitFor(1));
  EXPECT_EQ(fCollector.Deliveries()[0].words[0], 5u);
  EXPECT_TRUE(fInterfaceSwitch.Targets().empty());
}

TEST_F(NotificationTest, AfterTheSessionIsDestroyedNothingMoreIsDelivered) {
  const ClientTarget events = RegisterInterfaceTarget(clientapi::CallbackWord(&OnEvent));
  ASSERT_TRUE(NotifySink::PostEvent(events, 1, 0, 0));
  ASSERT_TRUE(fCollector.WaitFor(1));
  zarnfw::DestroyApiSession();
  EXPECT_FALSE(NotifySink::PostEvent(events, 2, 0, 0));
  EXPECT_EQ(fCollector.Deliveries().size(), 1u);
  EXPECT_FALSE(zarnfw::Dispatcher().HasSession());
}

TEST_F(NotificationTest, UnknownKindsAreConsumedWithoutACall) {
  const ClientTarget events = RegisterInterfaceTarget(clientapi::CallbackWord(&OnEvent));
  EventPayload unknown{};
  unknown.target = events;
  unknown.code = 99;
  ASSERT_TRUE(NotifySink::PostEvent(events, 1, 0, 0));
  ASSERT_TRUE(ApiSession::PostToSession(events.session, 7, &unknown, sizeof(unknown)));
  ASSERT_TRUE(NotifySink::PostEvent(events, 2, 0, 0));
  ASSERT_TRUE(fCollector.WaitFor(2));
  const auto d = fCollector.Deliveries();
  ASSERT_EQ(d.size(), 2u);
  EXPECT_EQ(d[0].words[0], 1u);
  EXPECT_EQ(d[1].words[0], 2u);
}

TEST_F(NotificationTest, RecordsKeepTheirOrderAcrossTheRingsWrap) {
  const ClientTarget events = RegisterInterfaceTarget(clientapi::CallbackWord(&OnEvent));
  constexpr uint32_t kCount = 2500;  // more than twice round the 1024 records
  for (uint32_t i = 0; i < kCount; ++i) {
    // A full ring refuses the post; wait for the reader to make room.
    while (!NotifySink::PostEvent(events, i, 0, 0)) std::this_thread::yield();
  }
  ASSERT_TRUE(fCollector.WaitFor(kCount));
  const auto d = fCollector.Deliveries();
  ASSERT_EQ(d.size(), kCount);
  for (uint32_t i = 0; i < kCount; ++i) ASSERT_EQ(d[i].words[0], i);
}

TEST_F(NotificationTest, SessionWithAnUnusableRingServesCallsButNoNotifications) {
  clientapi_testing::CardControlDevice::SetSpoilRings(true);
  StatusBlock status{};
  const ClientTarget target{clientapi::CallbackWord(&OnEvent), clientapi::ContextWord(&fCollector), 0};
  ASSERT_NE(zarn::RegisterClient(&status, 1, target), 0u);
  EXPECT_EQ(status.code, 0u);
  ASSERT_TRUE(NotifySink::PostEvent(fCardSwitch.Targets()[0], 5, 0, 0));
  fCardSwitch.SetResult(44100);
  EXPECT_EQ(zarn::GetSampleRate(&status), 44100u);
  EXPECT_FALSE(zarn::Dispatcher().SessionReceivesNotifications());
  // The record stays in the ring: nothing drains it.
  zarn::DestroyApiSession();
  EXPECT_TRUE(fCollector.Deliveries().empty());
}

// A callback that calls the API: it waits for the lock while another
// thread destroys the session under that lock. The session's thread is
// joined only once the lock is left, so neither side waits for ever.
struct LockingCallbackState {
  std::mutex mutex;
  std::condition_variable changed;
  bool entered = false;
  bool finished = false;
};

void OnEventCallingTheApi(uint64_t context, uint32_t, uint32_t, uint32_t) {
  auto* state = reinterpret_cast<LockingCallbackState*>(static_cast<uintptr_t>(context));
  {
    std::lock_guard<std::mutex> lock(state->mutex);
    state->entered = true;
    state->changed.notify_all();
  }
  StatusBlock status{};
  zarnfw::GetSampleRate(&status);
  std::lock_guard<std::mutex> lock(state->mutex);
  state->finished = true;
  state->changed.notify_all();
}

TEST_F(NotificationTest, DestroyingTheSessionDoesNotJoinItsThreadUnderTheApiLock) {
  LockingCallbackState state;
  StatusBlock status{};
  const ClientTarget target{clientapi::CallbackWord(&OnEventCallingTheApi), clientapi::ContextWord(&state), 0};
  ASSERT_NE(zarnfw::RegisterClient(&status, 1, target), 0u);
  const ClientTarget kept = fInterfaceSwitch.Targets().back();
  {
    zarnfw::WithMutexLocked lock;
    ASSERT_TRUE(NotifySink::PostEvent(kept, 32, 0, 0));
    std::unique_lock<std::mutex> wait(state.mutex);
    ASSERT_TRUE(state.changed.wait_for(wait, 10s, [&] { return state.entered; }));
    wait.unlock();
    zarnfw::DestroyApiSession();
    EXPECT_FALSE(zarnfw::Dispatcher().HasSession());
  }
  std::unique_lock<std::mutex> wait(state.mutex);
  EXPECT_TRUE(state.changed.wait_for(wait, 10s, [&] { return state.finished; }));
}

}  // namespace
