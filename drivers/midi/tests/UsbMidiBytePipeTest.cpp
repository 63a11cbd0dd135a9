// The byte pipe's backlog against the port's "takes bytes again" signal,
// on a fake port: the signal may come back at any moment after the port
// refused bytes, also before the pipe has noted the refusal or while its
// DPC is still to run. Whenever it comes, the waiting bytes go out, once
// and in order.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

#include "drivers/midi/tests/FakeUsbMidiDevice.h"
#include "drivers/midi/usb/BytePipe.h"
#include "platform/wdm/irql.h"
#include "platform/wdm/ke.h"
#include "platform/win32/clock.h"

namespace {

using Bytes = std::vector<UCHAR>;
using usbmiditest::FakeDevice;

Bytes Numbered(UCHAR from, size_t n) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<UCHAR>(from + i);
  return b;
}

Bytes Joined(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Holds the DPC thread (one DPC at a time runs, as on one processor) until
// opened, so that a DPC queued meanwhile is known not to have run.
class DpcGate {
 public:
  DpcGate() { KeInitializeDpc(&fDpc, Hold, this); }
  void Close() {
    KeInsertQueueDpc(&fDpc, nullptr, nullptr);
    std::unique_lock<std::mutex> lock(fLock);
    fChanged.wait(lock, [&] { return fHolding; });
  }
  void Open() {
    std::lock_guard<std::mutex> lock(fLock);
    fOpen = true;
    fChanged.notify_all();
  }

 private:
  static void Hold(PKDPC, PVOID context, PVOID, PVOID) {
    auto* gate = static_cast<DpcGate*>(context);
    std::unique_lock<std::mutex> lock(gate->fLock);
    gate->fHolding = true;
    gate->fChanged.notify_all();
    gate->fChanged.wait(lock, [&] { return gate->fOpen; });
  }
  KDPC fDpc;
  std::mutex fLock;
  std::condition_variable fChanged;
  bool fHolding = false;
  bool fOpen = false;
};

class BytePipeBacklog : public ::testing::Test {
 protected:
  void SetUp() override {
    fPipe = new (std::nothrow) BytePipe(&fDevice);
    ASSERT_NE(fPipe, nullptr);
    ASSERT_EQ(fPipe->Create(), STATUS_SUCCESS);
  }
  void TearDown() override {
    KeFlushQueuedDpcs();
    fDevice.fPort.afterWrite = nullptr;
    delete fPipe;
    EXPECT_EQ(fDevice.fPort.held, 0);
    EXPECT_EQ(fDevice.references, 0);
  }
  void SetRoom(ULONG room) {
    std::lock_guard<std::mutex> lock(fDevice.fPort.lock);
    fDevice.fPort.room = room;
  }
  // The port's signal, at the level a write completion brings it.
  void SignalWriteDone() {
    KIRQL old;
    KeRaiseIrql(DISPATCH_LEVEL, &old);
    fDevice.listener->OnWriteDone();
    KeLowerIrql(old);
  }
  void Write(const Bytes& b) { fPipe->Write(b.data(), static_cast<ULONG>(b.size())); }
  // What reached the port once every DPC has run.
  Bytes Sent() {
    KeFlushQueuedDpcs();
    return fDevice.fPort.Written();
  }

  FakeDevice fDevice;
  BytePipe* fPipe = nullptr;
};

// The first transfer comes back right after the port refused the write,
// before the pipe has put the bytes into its ring.
TEST_F(BytePipeBacklog, ASignalRightAfterTheRefusalOfADirectWrite) {
  SetRoom(0);
  bool signalled = false;
  fDevice.fPort.afterWrite = [&](ULONG taken) {
    if (taken != 0 || signalled) return;
    signalled = true;
    SetRoom(1u << 20);
    SignalWriteDone();
  };
  const Bytes data = Numbered(1, 40);
  Write(data);
  EXPECT_TRUE(signalled);
  EXPECT_EQ(Sent(), data);
}

// The backlog DPC sends a piece, the port refuses the next one and its
// transfer comes back before the DPC has noted the refusal.
TEST_F(BytePipeBacklog, ASignalRightAfterTheRefusalOfABacklogWrite) {
  SetRoom(0);
  const Bytes data = Numbered(1, 40);
  Write(data);
  ASSERT_EQ(Sent(), Bytes{});
  int writes = 0;
  bool signalled = false;
  fDevice.fPort.afterWrite = [&](ULONG taken) {
    if (++writes == 1) SetRoom(0);  // the first piece filled the port
    if (taken != 0 || signalled) return;
    signalled = true;
    SetRoom(1u << 20);
    SignalWriteDone();
  };
  SetRoom(BytePipe::kOfferBytes);
  SignalWriteDone();
  EXPECT_EQ(Sent(), data);
  EXPECT_TRUE(signalled);
}

// Bytes are waiting, the port has signalled, and a new write comes before
// the DPC that sends the waiting bytes has run.
TEST_F(BytePipeBacklog, AWriteBetweenTheSignalAndItsDpc) {
  SetRoom(0);
  const Bytes first = Numbered(1, 40);
  Write(first);
  ASSERT_EQ(Sent(), Bytes{});
  DpcGate gate;
  gate.Close();
  SetRoom(1u << 20);
  SignalWriteDone();
  const Bytes second = Numbered(100, 10);
  Write(second);
  gate.Open();
  EXPECT_EQ(Sent(), Joined(first, second));
}

// The pipe is closed while its DPC is inside a write to the port. The close
// waits in the machine for that write to end (or lets the port go at once,
// which the port notes), and only then lets go of the port.
TEST_F(BytePipeBacklog, AClosePutsThePortAwayOnlyAfterTheBacklogWriteInIt) {
  SetRoom(0);
  Write(Numbered(1, 40));
  ASSERT_EQ(Sent(), Bytes{});
  SetRoom(1u << 20);
  const int blocked = platform::Clock::BlockedThreads();
  std::mutex lock;
  std::condition_variable changed;
  bool inside = false;
  fDevice.fPort.afterWrite = [&](ULONG) {
    {
      std::lock_guard<std::mutex> hold(lock);
      if (inside) return;
      inside = true;
    }
    changed.notify_all();
    while (!fDevice.fPort.releasedInWrite && !platform::Clock::WaitForBlockedThreads(blocked + 1, 5)) {
    }
  };
  SignalWriteDone();
  {
    std::unique_lock<std::mutex> hold(lock);
    changed.wait(hold, [&] { return inside; });
  }
  BytePipe* pipe = fPipe;
  fPipe = nullptr;
  std::thread close([pipe] { delete pipe; });
  close.join();
  EXPECT_FALSE(fDevice.fPort.releasedInWrite);
  EXPECT_EQ(fDevice.fPort.held, 0);
}

}  // namespace
