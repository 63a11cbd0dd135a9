// The service list watcher on the manual clock: its one window-less timer
// runs while a listener is registered, every poll re-arms it, and the
// listeners hear a changed count once per poll, also when one of them
// leaves while it is told.
#include <functional>
#include <vector>

#include "mixer/Source/Device/usb/ServicePnPListener.h"
#include "mixer/Source/Device/usb/tests/UsbServiceBench.h"
#include "platform/ui/messages.h"
#include "platform/win32/clock.h"
#include "platform/win32/testing/TestSupport.h"

namespace {

class CountListener : public ServicePnPListener {
 public:
  void OnServiceCountChanged(uint32_t count) override {
    fTold.push_back(count);
    if (fOnTold) fOnTold();
  }
  std::vector<uint32_t> fTold;
  std::function<void()> fOnTold;
};

class ServiceWatcher : public UsbServiceTest {
 protected:
  // Moves the clock and runs the timers that fell due.
  void Advance(int64_t ms) {
    platform::Clock::AdvanceMs(ms);
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
  }
  ServiceListManager& List() { return ServicePnPListener::ServiceList(); }

  platform::testing::ScopedManualClock fClock;
};

TEST_F(ServiceWatcher, OneListenerAddedTwiceHasOneEntryAndOneTwoSecondTimer) {
  CountListener a;
  List().AddListener(&a);
  const UINT_PTR timer = List().TimerID();
  List().AddListener(&a);
  EXPECT_EQ(List().Listeners().size(), 1u);
  EXPECT_NE(timer, 0u);
  EXPECT_EQ(List().TimerID(), timer);
  const uint32_t searches = Host().Requests(2);
  Advance(1999);
  EXPECT_EQ(Host().Requests(2), searches) << "not due yet";
  Advance(1);
  EXPECT_EQ(Host().Requests(2), searches + 2) << "one poll: a counting pass and a fetch";
  EXPECT_TRUE(a.fTold.empty()) << "the same count tells nobody";
  EXPECT_NE(List().TimerID(), 0u) << "and the timer runs again";
  Advance(2000);
  EXPECT_EQ(Host().Requests(2), searches + 4);
}

TEST_F(ServiceWatcher, TheTimerRunsExactlyWhileAListenerIsThere) {
  CountListener a, b;
  List().AddListener(&a);
  List().AddListener(&b);
  List().RemoveListener(&a);
  EXPECT_NE(List().TimerID(), 0u);
  List().RemoveListener(&a);
  EXPECT_EQ(List().Listeners().size(), 1u);
  List().RemoveListener(&b);
  EXPECT_EQ(List().TimerID(), 0u);
  const uint32_t searches = Host().Requests(2);
  Advance(4000);
  EXPECT_EQ(Host().Requests(2), searches) << "no poll without listeners";
  {
    CountListener c;
    List().AddListener(&c);
    EXPECT_NE(List().TimerID(), 0u) << "a new listener starts a new timer";
  }
  EXPECT_EQ(List().TimerID(), 0u) << "a listener's destruction takes it out";
}

TEST_F(ServiceWatcher, APluggedInterfaceTellsEveryListenerOnceWithinOnePoll) {
  fBench.Plug(50, 1);
  CountListener leaver, stayer;
  leaver.fOnTold = [&] { List().RemoveListener(&leaver); };
  List().AddListener(&leaver);
  List().AddListener(&stayer);
  EXPECT_EQ(List().LastCount(), 1u);
  fBench.Plug(73, 2);
  Advance(2000);
  EXPECT_EQ(leaver.fTold, std::vector<uint32_t>{2});
  EXPECT_EQ(stayer.fTold, std::vector<uint32_t>{2});
  EXPECT_EQ(List().Listeners(), std::vector<ServicePnPListener*>{&stayer});
  Advance(2000);
  EXPECT_EQ(stayer.fTold, std::vector<uint32_t>{2}) << "the same count again";
  // Both pulled: the host closes on the last removal, and the next poll
  // opens it again and counts none.
  for (const auto& slot : fBench.GetHardware().Units(hardware::BusFamily::kUsb)) fBench.Pull(slot.id);
  ASSERT_TRUE(WaitUntil([&] { return !Client().IsOpen(); }));
  Advance(2000);
  EXPECT_EQ(stayer.fTold, (std::vector<uint32_t>{2, 0}));
  EXPECT_EQ(leaver.fTold, std::vector<uint32_t>{2});
}

}  // namespace
