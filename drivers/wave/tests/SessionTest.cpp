#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "drivers/bus/include/ChildBus.h"
#include "drivers/wave/common/KeepAlive.h"
#include "drivers/wave/common/WaveSession.h"
#include "drivers/wave/tests/WaveTestSupport.h"
#include "platform/win32/clock.h"
#include "platform/win32/testing/TestSupport.h"
#include "platform/wdm/ke.h"

namespace {

using namespace wave_test;
using wave::KeepAlive;
using wave::KeepAliveKind;
using wave::PeriodListener;
using wave::WaveParent;
using wave::WaveSession;

class FakeBus : public ChildBus {
 public:
  bool RegisterClient(BusClient*) override { return true; }
  bool UnregisterClient(BusClient*) override { return true; }
  ULONG AddChild(BusClient*, const ChildDescription*) override { return 0; }
  void RemoveChild(ULONG) override {}
  ChildParentObject* SetChildContext(ULONG, ChildContext*) override { return nullptr; }
  void SetChildIdle(ULONG id, bool idle) override { idles.push_back({id, idle}); }
  ULONG GetInterfaceVersion() override { return 1; }
  std::vector<std::pair<ULONG, bool>> idles;
};

class Listener : public PeriodListener {
 public:
  explicit Listener(WaveParent parent) : PeriodListener(parent) {}
  void OnPeriod(uint8_t*, uint8_t*, bool paused) override {
    ++periods;
    lastPaused = paused;
  }
  void AfterPeriod() override { ++afters; }
  void OnReset() override { ++resets; }
  int periods = 0, afters = 0, resets = 0;
  bool lastPaused = false;
};

class SessionTest : public ::testing::Test {
 protected:
  size_t Count(uint32_t selector) {
    const auto s = fParent.Selectors();
    return static_cast<size_t>(std::count(s.begin(), s.end(), selector));
  }
  // The keep-alive's expiry runs on its own thread once the clock passed
  // its due time: waits (in real time, bounded) for the call it makes.
  bool WaitForCount(uint32_t selector, size_t count) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (Count(selector) < count) {
      if (std::chrono::steady_clock::now() > until) return false;
      std::this_thread::yield();
    }
    return true;
  }
  void AdvanceSeconds(double seconds) {
    platform::wdm::AdvanceAndSettle(static_cast<platform::Ticks>(seconds * platform::kTicksPerSecond));
  }

  platform::testing::ScopedManualClock fClock;
  InterfaceParent fParent;
};

TEST_F(SessionTest, FirstListenerStartsAndMapsTheParentAndLastOneUnmaps) {
  FakeBus bus;
  auto* listener = new Listener(WaveParent::Interface);
  WaveSession* session = listener->Session();
  ASSERT_NE(session, nullptr);
  EXPECT_TRUE(session->Started());
  ASSERT_EQ(fParent.Selectors(), (std::vector<uint32_t>{6, 12}));
  // RegisterClient of kind 0; the buffer target is the fan-out with the session.
  const auto calls = fParent.Machine().Switch().Calls();
  ASSERT_FALSE(calls.empty());
  ASSERT_GE(calls[0].paramBytes.size(), 12u) << "selector " << calls[0].selector << " block 0x" << std::hex
                                             << calls[0].paramBlock;
  uint32_t kind = 99;
  std::memcpy(&kind, calls[0].paramBytes.data() + 8, 4);
  EXPECT_EQ(kind, 0u);
  EXPECT_EQ(fParent.BufferTarget().callback, reinterpret_cast<uint64_t>(&WaveSession::PeriodFanOut));
  EXPECT_EQ(fParent.BufferTarget().context, reinterpret_cast<uint64_t>(session));

  session->SetBusChild(&bus, 7);
  session->AddListener(listener);
  EXPECT_EQ(fParent.Selectors(), (std::vector<uint32_t>{6, 12, 8, 10}));
  EXPECT_EQ(bus.idles, (std::vector<std::pair<ULONG, bool>>{{7, false}}));
  // Present already: no second entry, no second run.
  session->AddListener(listener);
  EXPECT_EQ(session->ListenerCount(), 1u);
  EXPECT_EQ(session->RunningCount(), 1);

  int32_t block[64] = {};
  WaveSession::PeriodFanOut(reinterpret_cast<uint64_t>(session), 0, reinterpret_cast<uint64_t>(block),
                            reinterpret_cast<uint64_t>(block));
  EXPECT_EQ(listener->periods, 1);
  EXPECT_EQ(listener->afters, 1);

  session->RemoveListener(listener);
  EXPECT_EQ(fParent.Selectors(), (std::vector<uint32_t>{6, 12, 8, 10, 11, 9}));
  EXPECT_EQ(bus.idles.back(), (std::pair<ULONG, bool>{7, true}));
  delete listener;
  EXPECT_EQ(fParent.Selectors().back(), 7u);  // the last release unregisters
  EXPECT_EQ(WaveSession::Current(WaveParent::Interface), nullptr);
}

TEST_F(SessionTest, StopAndStartAgainMapAgainAndClearEveryListener) {
  auto* listener = new Listener(WaveParent::Interface);
  WaveSession* session = listener->Session();
  session->AddListener(listener);
  session->Stop();
  EXPECT_EQ(listener->resets, 1);
  EXPECT_EQ(fParent.Selectors().back(), 7u);
  session->Start();
  EXPECT_EQ(listener->resets, 2);
  const auto s = fParent.Selectors();
  EXPECT_EQ(std::vector<uint32_t>(s.end() - 4, s.end()), (std::vector<uint32_t>{6, 12, 8, 10}));
  session->RemoveListener(listener);
  delete listener;
}

TEST_F(SessionTest, KeepAliveHoldsTheParentTwentySecondsAfterTheLastStream) {
  KeepAlive* keepAlive = KeepAlive::Get(KeepAliveKind::WaveCyclic);
  ASSERT_NE(keepAlive, nullptr);
  WaveSession* session = keepAlive->Session();
  auto open = [&] {
    auto* stream = new Listener(WaveParent::Interface);
    session->AddListener(stream);
    keepAlive->StreamStarted();
    return stream;
  };
  auto close = [&](Listener* stream) {
    keepAlive->StreamEnded();
    session->RemoveListener(stream);
    delete stream;
  };
  Listener* a = open();
  Listener* b = open();
  close(a);
  EXPECT_EQ(Count(9), 0u);  // one stream still open
  close(b);
  EXPECT_TRUE(keepAlive->Active());
  EXPECT_EQ(Count(9), 0u);
  AdvanceSeconds(19.5);
  EXPECT_EQ(Count(9), 0u);

  // Reopened within the 20 seconds: the parent never stops.
  Listener* c = open();
  AdvanceSeconds(60);
  EXPECT_EQ(Count(9), 0u);
  close(c);
  AdvanceSeconds(20);
  EXPECT_TRUE(WaitForCount(9, 1));
  EXPECT_FALSE(keepAlive->Active());
  EXPECT_EQ(session->RunningCount(), 0);

  // A miniport leaving D0 lets go of the held run at once.
  Listener* d = open();
  close(d);
  EXPECT_EQ(Count(9), 1u);
  keepAlive->PowerDown();
  EXPECT_EQ(Count(9), 2u);
  AdvanceSeconds(30);
  EXPECT_EQ(Count(9), 2u);
  keepAlive->Release();
}

// The card driver's start and stop map memory and wait: the session counts
// under its spin lock and calls once it has let go.
TEST(CardSessionTest, StartAndStopReachTheCardAtPassiveLevel) {
  FakeCardParent card;
  auto* first = new Listener(WaveParent::Card);
  WaveSession* session = first->Session();
  ASSERT_NE(session, nullptr);
  EXPECT_EQ(session->ClientId(), 0x8000u);
  auto* second = new Listener(WaveParent::Card);
  for (Listener* l : {first, second}) {
    session->AddListener(l);
    session->AddRun();
  }
  for (Listener* l : {first, second}) {
    session->RemoveRun();
    session->RemoveListener(l);
  }
  delete first;
  delete second;
  std::vector<uint32_t> selectors;
  for (const CardCall& call : card.Calls()) {
    selectors.push_back(call.selector);
    EXPECT_EQ(call.irql, PASSIVE_LEVEL) << "operation " << call.selector;
  }
  EXPECT_EQ(selectors, (std::vector<uint32_t>{6, 12, 9, 11, 7}));
}

TEST(CardSessionTest, RefusedBufferTargetUnregistersAndLeavesNoClient) {
  FakeCardParent card;
  card.SetError(12, 5);
  auto* listener = new Listener(WaveParent::Card);
  EXPECT_EQ(listener->Session()->ClientId(), 0u);
  const auto calls = card.Calls();
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[2].selector, 7u);
  EXPECT_EQ(calls[2].args[0], 0x8000u);
  delete listener;
  EXPECT_EQ(card.Calls().size(), 3u);  // no client: nothing to unregister at the end
}

}  // namespace
