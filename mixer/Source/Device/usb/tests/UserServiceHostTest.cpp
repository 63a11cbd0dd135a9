// The service-host client against the simulated host: requests while
// closed, the two passes of a search, the ring and its thread, method
// results, removals that close the host, and the connection list.
#include <atomic>
#include <cstring>
#include <functional>
#include <vector>

#include "mixer/Source/Device/usb/PennaplexServiceClient.h"
#include "mixer/Source/Device/usb/PennaplexServiceFactory.h"
#include "mixer/Source/Device/usb/ServiceNotificationPort.h"
#include "mixer/Source/Device/usb/tests/UsbServiceBench.h"
#include "platform/win32/clock.h"
#include "platform/win32/handles.h"
#include "platform/win32/sync.h"
#include "platform/win32/testing/TestSupport.h"
#include "platform/win32/threads.h"

namespace {

constexpr const char* kClass = PennaplexServiceFactory::kServiceClass;

// A host of its own on the same control device that records what its port
// thread hands it: kind, sub-kind, first payload word and ring offset.
class RecordingHost : public UserServiceHost {
 public:
  struct Heard {
    uint32_t kind, subKind, word, offset;
  };
  RecordingHost() : UserServiceHost(u"ZARNPennaplexServiceHost") { AddPort(); }
  ~RecordingHost() override { Close(); }
  void NotificationHook(uint32_t kind, uint32_t subKind, const uint32_t* payload) override {
    const auto* message = reinterpret_cast<const uint8_t*>(payload) - 8;
    fSignal.Notify([&] {
      fHeard.push_back({kind, subKind, payload[0], static_cast<uint32_t>(message - Ports().front()->fRing)});
    });
  }
  bool WaitForHeard(size_t n) {
    return fSignal.WaitFor([&] { return fHeard.size() >= n; });
  }
  std::vector<Heard> HeardSoFar() {
    std::lock_guard<std::mutex> lock(fSignal.Lock());
    return fHeard;
  }

 private:
  Signal fSignal;
  std::vector<Heard> fHeard;
};

TEST_F(UsbServiceTest, AClosedHostAnswersWithoutADeviceRequest) {
  fBench.Plug(50, 1);
  uint32_t in = 0, out[2] = {};
  uint32_t connection = 77;
  EXPECT_EQ(Client().CallMethod(1, 0, &in, 4, out, 8), 6u);
  EXPECT_TRUE(Client().FindServices(kClass).empty());
  EXPECT_FALSE(Client().OpenUserClient(0x1001, nullptr, &connection));
  EXPECT_EQ(connection, 77u);
  EXPECT_FALSE(Client().CloseUserClient(1));
  EXPECT_EQ(Client().RegisterNotificationPort(Client().Ports().front().get()), 6u);
  for (uint32_t n = 1; n <= 5; ++n) EXPECT_EQ(Host().Requests(n), 0u) << "request " << n;
}

TEST_F(UsbServiceTest, SearchesCountThenFetchAndNeverTakeMoreThanTheArrayHolds) {
  ASSERT_TRUE(Client().Open());
  EXPECT_EQ(Host().Requests(1), 1u) << "the port registers with the open";
  EXPECT_TRUE(Client().FindServices(kClass).empty());
  EXPECT_EQ(Host().Requests(2), 2u) << "a count of 0 still takes the second pass, with capacity 0";
  fBench.Plug(50, 1);
  fBench.Plug(73, 2);
  EXPECT_EQ(Client().FindServices(kClass), Host().ServiceIds());
  Host().SetFindCountExcess(5);
  EXPECT_EQ(Client().FindServices(kClass).size(), 2u) << "a host that reports more than it wrote";
  EXPECT_TRUE(Client().FindServices("com_zarn_driver_Other").empty());
}

TEST_F(UsbServiceTest, TheRingIsReadInOrderAndWrapsAfterItsLastMessage) {
  RecordingHost host;
  ASSERT_TRUE(host.Open());
  for (uint32_t i = 0; i < 65; ++i) {
    Host().Broadcast(7, 7, {i});
    ASSERT_TRUE(host.WaitForHeard(i + 1)) << "message " << i;
  }
  const auto heard = host.HeardSoFar();
  ASSERT_EQ(heard.size(), 65u);
  for (uint32_t i = 0; i < 64; ++i) EXPECT_EQ(heard[i].offset, 64 * i);
  EXPECT_EQ(heard[64].offset, 0u) << "the 65th message is read from offset 0";
  EXPECT_EQ(heard[64].word, 64u);
}

TEST_F(UsbServiceTest, AWriteOffsetOutsideTheRingOrOffItsGridStopsTheDrain) {
  RecordingHost host;
  ASSERT_TRUE(host.Open());
  Host().Broadcast(7, 7, {1});
  ASSERT_TRUE(host.WaitForHeard(1));
  // Read and write stand at 64. Past the ring, then between two messages:
  // nothing is read; back on the grid, the one message at 64 is.
  Host().CorruptWriteOffsets(4096 + 64);
  Host().CorruptWriteOffsets(100);
  Host().CorruptWriteOffsets(128);
  ASSERT_TRUE(host.WaitForHeard(2));
  const auto heard = host.HeardSoFar();
  ASSERT_EQ(heard.size(), 2u);
  EXPECT_EQ(heard[1].offset, 64u);
}

struct Results {
  Signal signal;
  std::vector<std::pair<uint32_t, uint32_t>> words;
  static void Target(void* user, uint32_t a, uint32_t b) {
    auto* self = static_cast<Results*>(user);
    self->signal.Notify([&] { self->words.emplace_back(a, b); });
  }
};

TEST_F(UsbServiceTest, AMethodResultReachesItsConnectionsClientAndNoOther) {
  fBench.Plug(50, 1);
  RecordingHost host;
  ASSERT_TRUE(host.Open());
  const std::vector<uint32_t> services = host.FindServices(kClass);
  ASSERT_EQ(services.size(), 1u);
  Results results;
  uint32_t connection = 0;
  auto forward = [](void* client, uint32_t a, uint32_t b) { Results::Target(client, a, b); };
  ASSERT_TRUE(host.OpenUserClient(services[0], &results, &connection, forward));
  // An unknown connection: heard by the hook, handed to nobody.
  Host().Broadcast(2, 12, {connection + 50, 1, 2});
  ASSERT_TRUE(host.WaitForHeard(1));
  // Its own: words 1 and 2 reach the client.
  Host().Broadcast(2, 12, {connection, 5, 6});
  ASSERT_TRUE(host.WaitForHeard(2));
  // The hook hears a result before it is handed on: the client's words
  // come a moment later, after any the unknown connection would have got.
  ASSERT_TRUE(results.signal.WaitFor([&] { return !results.words.empty(); }));
  {
    std::lock_guard<std::mutex> lock(results.signal.Lock());
    EXPECT_EQ(results.words, (std::vector<std::pair<uint32_t, uint32_t>>{{5, 6}}));
  }
  EXPECT_EQ(host.HeardSoFar()[0].word, connection + 50) << "the hook hears every result";
}

TEST_F(UsbServiceTest, AServiceClientHearsTheResultOfItsOwnPropertyCall) {
  fBench.Plug(50, 1);
  PennaplexServiceFactory factory;
  factory.EnumerateServices();
  Results results;
  PennaplexServiceClient client(factory.ServiceAt(0), &results, &Results::Target);
  ASSERT_TRUE(client.Open());
  ASSERT_TRUE(client.CallSelector4(6, 44100));
  ASSERT_TRUE(results.signal.WaitFor([&] { return !results.words.empty(); }));
  std::lock_guard<std::mutex> lock(results.signal.Lock());
  EXPECT_EQ(results.words, (std::vector<std::pair<uint32_t, uint32_t>>{{6, 44100}}));
}

TEST_F(UsbServiceTest, ARemovalLeavingNoServiceClosesTheHostOnlyWhileNoConnectionIsOpen) {
  // On the manual clock a close that waited for its own thread would never
  // end: the wait below would run out.
  platform::testing::ScopedManualClock clock;
  const uint32_t slot = fBench.Plug(50, 1);
  PennaplexServiceFactory factory;
  factory.EnumerateServices();
  ASSERT_TRUE(Client().IsOpen());
  // The port passes a message once its handling returned.
  const uint32_t* control = Client().Ports().front()->fControl;
  auto drained = [control] {
    return __atomic_load_n(&control[1], __ATOMIC_ACQUIRE) == __atomic_load_n(&control[0], __ATOMIC_ACQUIRE);
  };
  auto stillOpenAfter = [&](uint32_t left) {
    Host().Broadcast(1, 4, {left});
    EXPECT_TRUE(WaitUntil(drained));
    return Client().IsOpen();
  };
  {
    PennaplexServiceClient client(factory.ServiceAt(0));
    ASSERT_TRUE(client.Open());
    EXPECT_TRUE(stillOpenAfter(0)) << "a connection is open";
  }
  EXPECT_TRUE(stillOpenAfter(1)) << "a service is left";
  // The interface is pulled: the removal leaves none.
  ASSERT_TRUE(fBench.Pull(slot));
  EXPECT_TRUE(WaitUntil([&] { return !Client().IsOpen(); })) << "closed from its own notification thread";
  // The enumeration opens it again with a working port.
  fBench.Plug(73, 2);
  PennaplexServiceFactory again;
  again.EnumerateServices();
  EXPECT_EQ(again.Count(), 1u);
  EXPECT_TRUE(Client().IsOpen());
  // The port registered again and its new thread drains the ring.
  const uint32_t before = __atomic_load_n(&control[0], __ATOMIC_ACQUIRE);
  Host().Broadcast(1, 4, {0});
  EXPECT_NE(__atomic_load_n(&control[0], __ATOMIC_ACQUIRE), before) << "the host wrote the removal";
  EXPECT_TRUE(WaitUntil([&] { return !Client().IsOpen(); })) << "and the new thread handled it";
}

TEST_F(UsbServiceTest, ClosingAConnectionKeepsTheOthersInOrder) {
  fBench.Plug(50, 1);
  PennaplexServiceFactory factory;
  factory.EnumerateServices();
  PennaplexServiceClient a(factory.ServiceAt(0)), b(factory.ServiceAt(0)), c(factory.ServiceAt(0));
  ASSERT_TRUE(a.Open() && b.Open() && c.Open());
  const uint32_t ids[3] = {a.ConnectionID(), b.ConnectionID(), c.ConnectionID()};
  EXPECT_EQ(Client().ConnectionIDs(), std::vector<uint32_t>(ids, ids + 3));
  b.Close();
  EXPECT_EQ(Client().ConnectionIDs(), (std::vector<uint32_t>{ids[0], ids[2]}));
  const uint32_t closes = Host().Requests(4);
  EXPECT_FALSE(Client().CloseUserClient(999));
  EXPECT_EQ(Host().Requests(4), closes + 1) << "an unknown connection still reaches the host";
  Client().Close();
  EXPECT_TRUE(Client().ConnectionIDs().empty());
}

// A call run on a machine thread, so that the clock's settling waits count
// it (asleep in a machine wait, or ended).
class MachineThread {
 public:
  explicit MachineThread(std::function<void()> call) : fCall(std::move(call)) {
    fThread = CreateThread(nullptr, 0, &MachineThread::Run, this, 0, nullptr);
  }
  ~MachineThread() { Join(); }
  void Join() {
    if (!fThread) return;
    WaitForSingleObject(fThread, INFINITE);
    CloseHandle(fThread);
    fThread = nullptr;
  }
  bool Done() const { return fDone.load(); }

 private:
  static DWORD WINAPI Run(LPVOID self) {
    auto* thread = static_cast<MachineThread*>(self);
    thread->fCall();
    thread->fDone = true;
    return 0;
  }
  std::function<void()> fCall;
  std::atomic<bool> fDone{false};
  HANDLE fThread = nullptr;
};

// A host whose port thread can be held, once each: right after it closed
// the host from a removal, or inside the hook of a message of kind 7. It
// counts the messages of kind 7 it heard.
class HoldingHost : public UserServiceHost {
 public:
  HoldingHost() : UserServiceHost(u"ZARNPennaplexServiceHost") {
    AddPort();
    fRelease = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  }
  ~HoldingHost() override {
    Close();
    CloseHandle(fRelease);
  }
  void NotificationHook(uint32_t kind, uint32_t, const uint32_t*) override {
    fPortThread = GetCurrentThreadId();
    if (kind != 7) return;
    ++fHeard;
    if (fHoldInHook.exchange(false)) Hold();
  }
  void Close() override {
    UserServiceHost::Close();
    if (GetCurrentThreadId() == fPortThread && fHoldAfterClose.exchange(false)) Hold();
  }
  bool WaitForHolds(int n) {
    return fSignal.WaitFor([&] { return fHolds >= n; });
  }
  void Release() { SetEvent(fRelease); }

  std::atomic<bool> fHoldAfterClose{false}, fHoldInHook{false};
  std::atomic<int> fHeard{0};

 private:
  // A machine wait: the held thread counts as asleep.
  void Hold() {
    fSignal.Notify([&] { ++fHolds; });
    WaitForSingleObject(fRelease, INFINITE);
  }
  Signal fSignal;
  int fHolds = 0;
  std::atomic<DWORD> fPortThread{0};
  HANDLE fRelease = nullptr;
};

TEST_F(UsbServiceTest, AHostReopenedWhileItsRemovalStillClosesItKeepsTheNewThreadsRingAndStop) {
  // On the manual clock no bounded wait of the host runs out.
  platform::testing::ScopedManualClock clock;
  HoldingHost host;
  ASSERT_TRUE(host.Open());
  // The removal leaves no service: the port thread closes the host and is
  // held before its callback returns.
  host.fHoldAfterClose = true;
  Host().Broadcast(1, 4, {0});
  ASSERT_TRUE(host.WaitForHolds(1));
  EXPECT_FALSE(host.IsOpen());
  // The enumeration opens it again on another thread meanwhile.
  MachineThread opener([&] { EXPECT_TRUE(host.Open()); });
  ASSERT_TRUE(platform::Clock::WaitForMachineThreadsAsleep());
  host.Release();
  opener.Join();
  ASSERT_TRUE(host.IsOpen());
  ASSERT_TRUE(platform::Clock::WaitForMachineThreadsAsleep());

  // The new registration's first message reaches the new thread: the old
  // thread's end did not move the new ring's reader.
  Host().Broadcast(7, 7, {1});
  ASSERT_TRUE(platform::Clock::WaitForMachineThreadsAsleep());
  EXPECT_EQ(host.fHeard.load(), 1);

  // A close on another thread while the new thread is inside its callback
  // waits for that thread: the old thread's end did not answer for it.
  host.fHoldInHook = true;
  Host().Broadcast(7, 7, {2});
  ASSERT_TRUE(host.WaitForHolds(2));
  MachineThread closer([&] { host.Close(); });
  ASSERT_TRUE(platform::Clock::WaitForMachineThreadsAsleep());
  EXPECT_FALSE(closer.Done()) << "the close returned while the port's thread was still running";
  host.Release();
  closer.Join();
  EXPECT_FALSE(host.IsOpen());
  EXPECT_EQ(host.fHeard.load(), 2);
}

TEST_F(UsbServiceTest, ACloseWaitsForAMethodCallInFlightWhichIsAnswered) {
  platform::testing::ScopedManualClock clock;
  const uint32_t slot = fBench.Plug(50, 1);
  fBench.Unit(slot)->SetQuadlet(0x10, 0x1234);
  PennaplexServiceFactory factory;
  factory.EnumerateServices();
  PennaplexServiceClient client(factory.ServiceAt(0));
  ASSERT_TRUE(client.Open());
  // A read waits inside the host while the host client is closed.
  Host().HoldMethods(true);
  std::atomic<bool> read{false};
  uint32_t value = 0;
  MachineThread caller([&] { read = client.ReadQuadlet(0x10, &value); });
  ASSERT_TRUE(WaitUntil([&] { return Host().HeldMethods() == 1; }));
  MachineThread closer([&] { Client().Close(); });
  ASSERT_TRUE(platform::Clock::WaitForMachineThreadsAsleep());
  EXPECT_FALSE(closer.Done()) << "the device handle was closed under a request";
  Host().HoldMethods(false);
  Host().ReleaseHeldMethod();
  caller.Join();
  closer.Join();
  EXPECT_TRUE(read.load());
  EXPECT_EQ(value, 0x1234u);
  EXPECT_FALSE(Client().IsOpen());
  const uint32_t calls = Host().Requests(5);
  EXPECT_FALSE(client.ReadQuadlet(0x10, &value)) << "closed: no request";
  EXPECT_EQ(Host().Requests(5), calls);
}

}  // namespace
