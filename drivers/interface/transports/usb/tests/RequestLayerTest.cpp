// The USB request layer on the simulated bus: the isochronous reader's
// start frames, its ring after a failed transfer, the bus time across the
// frame counter's wrap, the pumps' Start while running, and the provider
// chosen for each product on USB.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <new>
#include <thread>
#include <vector>

#include "drivers/interface/devices/ModelClasses.h"
#include "drivers/interface/transports/usb/USBBusTime.h"
#include "drivers/interface/transports/usb/USBClock.h"
#include "drivers/interface/transports/usb/USBIsochReader.h"
#include "drivers/interface/transports/usb/USBIsochWriter.h"
#include "drivers/interface/transports/usb/USBPipeReader.h"
#include "drivers/interface/transports/usb/USBProviderTavrikmk2.h"
#include "drivers/interface/transports/usb/USBTavrikmk2Transfer.h"
#include "drivers/interface/transports/usb/tests/UsbTestSupport.h"
#include "platform/win32/clock.h"

namespace usb_test {
namespace {

class RequestLayerTest : public UsbBench {
 protected:
  void SetUp() override {
    UsbBench::SetUp();
    if (HasFatalFailure()) return;
    StartProvider();
    StatusBlock status{};
    StartStreaming(&status, 12, 12);
    ASSERT_EQ(status.code, 0u) << status.text;
  }
  void TearDown() override {
    if (fProvider) {
      StatusBlock status{};
      RunWithClock([&] { fProvider->StopStreaming(&status, true); });
    }
    UsbBench::TearDown();
  }
  static void Completed(void* context) { static_cast<std::atomic<int>*>(context)->fetch_add(1); }
};

TEST_F(RequestLayerTest, TheFirstIsochronousTransferStartsFourFramesOnAndEachFurtherOne64FramesLater) {
  std::atomic<int> completions{0};
  USBIsochReader* reader = fProvider->CreateInputStream(&Completed, &completions);
  ASSERT_NE(reader, nullptr);
  ASSERT_EQ(reader->TransferCount(), 4u) << "2048 packets in transfers of 512";
  const uint64_t now = fProvider->GetUSBClock()->BusTime()->GetBusTime();
  ASSERT_TRUE(reader->Start());
  Settle();
  for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(reader->TransferAt(i)->frame, now + 4 + 64 * i) << i;
  // A running reader refuses a second Start and keeps its frames.
  const uint64_t next = reader->NextStartFrame();
  EXPECT_FALSE(reader->Start());
  EXPECT_EQ(reader->NextStartFrame(), next);
  EXPECT_EQ(reader->Outstanding(), 5) << "the owner's hold and four transfers";
  ASSERT_TRUE(RunWithClock([&] { reader->Stop(); }));
  delete reader;
}

TEST_F(RequestLayerTest, AfterAFailedTransferTheRingRunsOneShortUntilItIsStartedAgain) {
  struct Client {
    USBIsochReader* reader;
    std::atomic<int> seen{0};
  } client{nullptr};
  auto requeue = [](void* context) {
    auto* c = static_cast<Client*>(context);
    while (USBIsochStream::Transfer* t = c->reader->GetCompleted()) {
      ++c->seen;
      c->reader->Requeue(t);
    }
  };
  client.reader = fProvider->CreateInputStream(requeue, &client);
  ASSERT_NE(client.reader, nullptr);
  fBuses->FailNextUsbIsoch(fSlot, 1);
  ASSERT_TRUE(client.reader->Start());
  Step(4 + 64 * 8);
  EXPECT_EQ(client.reader->Lost(), 1u);
  // A transfer that just completed is with the reader's worker until it
  // is requeued: give the worker its turn.
  for (int i = 0; i < 100000 && client.reader->Outstanding() != 1 + 3; ++i) std::this_thread::yield();
  EXPECT_EQ(client.reader->Outstanding(), 1 + 3) << "three transfers keep running";
  EXPECT_GE(client.seen.load(), 6);
  ASSERT_TRUE(RunWithClock([&] { client.reader->Stop(); }));
  ASSERT_TRUE(client.reader->Start());
  Settle();
  EXPECT_EQ(client.reader->Outstanding(), 1 + 4) << "a new Start brings the ring back whole";
  ASSERT_TRUE(RunWithClock([&] { client.reader->Stop(); }));
  delete client.reader;
}

TEST_F(RequestLayerTest, TheWriterAndThePipePumpsRefuseASecondStart) {
  USBIsochWriter* writer = fProvider->CreateOutputStream(nullptr, nullptr);
  ASSERT_NE(writer, nullptr);
  ASSERT_TRUE(writer->Start(1000));
  EXPECT_EQ(writer->FreeCount(), 4u);
  USBIsochStream::Transfer* t = writer->GetFree();
  ASSERT_NE(t, nullptr);
  EXPECT_FALSE(writer->Start(5000));
  EXPECT_EQ(writer->NextStartFrame(), 1000u) << "unchanged by the refused Start";
  EXPECT_EQ(writer->FreeCount(), 3u);
  ASSERT_TRUE(RunWithClock([&] { writer->Stop(); }));
  delete writer;

  USBPipeReader* reader = USBPipeReader::Create([](void*, const uint8_t*, ULONG) {}, nullptr, fPdo, 4, false);
  ASSERT_NE(reader, nullptr);
  ASSERT_TRUE(reader->Start(fProvider->NotifyPipe()));
  EXPECT_EQ(reader->Outstanding(), 5);
  EXPECT_FALSE(reader->Start(fProvider->NotifyPipe()));
  EXPECT_EQ(reader->Outstanding(), 5);
  USBPipeReader* idle = USBPipeReader::Create(nullptr, nullptr, fPdo, 4, false);
  ASSERT_NE(idle, nullptr);
  EXPECT_FALSE(idle->Start(nullptr)) << "no pipe";
  idle->Release();
  ASSERT_TRUE(RunWithClock([&] { reader->Release(); }));
}

TEST_F(RequestLayerTest, TheBusTimeKeepsRisingAcrossTheFrameCountersWrap) {
  fBuses->SetUsbFrameBase(0xFFFFFFF0u - static_cast<ULONG>(platform::Clock::Now() / 10000));
  USBBusTime busTime(fPdo);
  ASSERT_TRUE(busTime.IsValid());
  uint64_t last = busTime.GetBusTime();
  EXPECT_EQ(last, 0xFFFFFFF0u);
  for (int ms = 0; ms < 40; ++ms) {
    platform::Clock::AdvanceMs(1);
    const uint64_t now = busTime.GetBusTime();
    EXPECT_EQ(now, last + 1) << ms;
    last = now;
  }
  EXPECT_EQ(last, 0x100000018ull);
  uint64_t frame = 0;
  int64_t before = 0, after = 0;
  busTime.GetBusTimeTimed(&frame, &before, &after);
  EXPECT_EQ(frame, last);
  EXPECT_EQ(before, platform::Clock::Now());
}

// Several threads read the bus time while the frames go by (the frame
// sampler's timer thread beside the engines): every value lies between the
// frames before and after the reads, never a wrap ahead.
TEST_F(RequestLayerTest, ConcurrentReadersOfTheBusTimeNeverSeeAWrapThatDidNotHappen) {
  USBBusTime busTime(fPdo);
  ASSERT_TRUE(busTime.IsValid());
  const uint64_t first = busTime.GetBusTime();
  std::atomic<bool> done{false};
  std::atomic<uint64_t> highest{0};
  std::vector<std::thread> readers;
  for (int t = 0; t < 4; ++t)
    readers.emplace_back([&, t] {
      while (!done) {
        uint64_t frame = 0;
        if (t % 2)
          busTime.GetBusTimeTimed(&frame, nullptr, nullptr);
        else
          frame = busTime.GetBusTime();
        uint64_t seen = highest.load();
        while (frame > seen && !highest.compare_exchange_weak(seen, frame)) {
        }
      }
    });
  for (int ms = 0; ms < 3000; ++ms) {
    platform::Clock::AdvanceMs(1);
    std::this_thread::yield();
  }
  done = true;
  for (std::thread& r : readers) r.join();
  const uint64_t last = busTime.GetBusTime();
  EXPECT_EQ(last, first + 3000);
  EXPECT_LE(highest.load(), last) << "a read counted a wrap of the frame counter";
}

TEST_F(RequestLayerTest, ProductsOnUsbGetTheirGenerationsProvider) {
  struct Case {
    uint32_t product;
    ProviderKind kind;
  };
  for (const Case c : {Case{3, ProviderKind::kUSBTavrikmk2}, Case{4, ProviderKind::kUSBTavrikmk2},
                       Case{48, ProviderKind::kUSB}, Case{53, ProviderKind::kUSB}, Case{87, ProviderKind::kUSB},
                       Case{21, ProviderKind::kNone}}) {
    SCOPED_TRACE(c.product);
    ASSERT_EQ(Driver::ProviderKindFor(kBusUSB, c.product), c.kind);
    TransportProvider* provider = model_classes::MakeProvider(c.kind, c.product, fContext);
    EXPECT_EQ(dynamic_cast<USBProviderTavrikmk2*>(provider) != nullptr, c.kind == ProviderKind::kUSBTavrikmk2);
    EXPECT_EQ(dynamic_cast<USBProvider*>(provider) != nullptr, c.kind == ProviderKind::kUSB);
    RunWithClock([&] { delete provider; });
  }
}


// A transfer the bus refuses at once (its every packet past) completes
// once the bus has let go of its lock, so its completion can put it in
// again straight away.
TEST_F(RequestLayerTest, ATransferRefusedAtOnceCanGoInAgainFromItsCompletion) {
  struct Again {
    std::unique_ptr<USBTavrikmk2Transfer> transfer;
    USBD_PIPE_HANDLE pipe = nullptr;
    uint64_t next = 0;
    std::vector<NTSTATUS> seen;
    void Prepare() {
      for (ULONG p = 0; p < 8; ++p) {
        transfer->Packet(p).Offset = p * 1024;
        transfer->Packet(p).Length = 1024;
      }
    }
    static void Done(void* context, USBTavrikmk2Transfer*, NTSTATUS status) {
      auto* self = static_cast<Again*>(context);
      self->seen.push_back(status);
      if (self->seen.size() == 1) {
        self->Prepare();
        self->transfer->Submit(self->pipe, nullptr, self->next, 8, true);
      }
    }
  } again;
  std::vector<uint8_t> memory(8 * 1024);
  again.transfer.reset(new (std::nothrow) USBTavrikmk2Transfer);
  ASSERT_TRUE(again.transfer);
  ASSERT_TRUE(again.transfer->Allocate(fPdo, memory.data(), static_cast<ULONG>(memory.size()), 8, &Again::Done, &again));
  again.pipe = fProvider->IsochInPipe();
  ASSERT_NE(again.pipe, nullptr);
  Step(10);
  const uint64_t now = fProvider->GetUSBClock()->BusTime()->GetBusTime();
  again.next = now + 4;
  again.Prepare();
  EXPECT_EQ(again.transfer->Submit(again.pipe, nullptr, now - 5, 8, true), STATUS_UNSUCCESSFUL);
  Step(10);
  EXPECT_EQ(again.seen, (std::vector<NTSTATUS>{STATUS_UNSUCCESSFUL, STATUS_SUCCESS}));
}

}  // namespace
}  // namespace usb_test
