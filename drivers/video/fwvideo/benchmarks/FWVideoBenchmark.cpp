// Two paths of the FireWire video driver, each as a share of one
// 120000-byte isochronous buffer's time on the bus (250 packets of 480
// bytes, 31.25 ms at 8000 cycles a second): "buffer_share" is the path's
// time divided by 31.25 ms.
//   BM_RingSinkPost         one 40-byte notification into a user ring
//   BM_CaptureBufferDone    one captured 120000-byte buffer: the bus's
//                           descriptors complete, the completion thread
//                           posts 'BCPT' and the buffer is attached again
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>

#include "drivers/video/fwvideo/FWVideoNodeEvents.h"
#include "drivers/video/fwvideo/FWVideoProtocol.h"
#include "drivers/video/fwvideo/FWVideoSinks.h"
#include "drivers/video/fwvideo/FireWireNode.h"
#include "drivers/video/fwvideo/IsocStream.h"
#include "drivers/video/fwvideo/Quiven3IsocFWNode.h"
#include "drivers/video/fwvideo/tests/FWVideoTestSupport.h"
#include "platform/win32/clock.h"
#include "platform/win32/handles.h"
#include "platform/win32/sync.h"

namespace {

constexpr double kBufferSeconds = 250.0 / 8000.0;
constexpr ULONG kClient = 0x800000;

void SetShare(benchmark::State& state) {
  state.counters["buffer_share"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * kBufferSeconds,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_RingSinkPost(benchmark::State& state) {
  fwvideo_test::VideoBus bus;
  alignas(8) UCHAR header[kHeaderBytes] = {};
  const uint32_t magic = kHeaderMagic, magic2 = kHeaderMagic2, size = kHeaderBytes;
  std::memcpy(header + kHeaderMagicAt, &magic, 4);
  std::memcpy(header + kHeaderSizeAt, &size, 4);
  std::memcpy(header + kHeaderMagic2At, &magic2, 4);
  HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  const uint64_t handle = reinterpret_cast<uint64_t>(event);
  std::memcpy(header + kHeaderEventAt, &handle, 8);
  std::unique_ptr<FWVideoRingSink> sink(FWVideoRingSink::Create(header, UserMode));
  if (!sink) {
    state.SkipWithError("no ring");
    CloseHandle(event);
    return;
  }
  auto* ring = static_cast<UCHAR*>(sink->UserRing());
  FWVideoNotification n{};
  n.key = FourCC("BCPT");
  uint64_t posts = 0;
  for (auto _ : state) {
    if (!sink->Post(kNotificationType, &n, sizeof n, 0)) {
      // The reader catches up outside the timing.
      state.PauseTiming();
      uint32_t write;
      std::memcpy(&write, ring + kRingWriteIndexAt, 4);
      std::memcpy(ring + kRingReadIndexAt, &write, 4);
      state.ResumeTiming();
    }
    ++posts;
  }
  benchmark::DoNotOptimize(posts);
  SetShare(state);
  sink.reset();
  CloseHandle(event);
}
BENCHMARK(BM_RingSinkPost);

class CountingEvents final : public FWVideoNodeEvents {
 public:
  void NodeJoined(FireWireNode* node) override { node->SetHandle(1); }
  void NodeLeft(FireWireNode*) override {}
  void BusReset() override {}
  void PostToAll(ULONG, ULONG, ULONG, ULONG, ULONG) override {}
  void PostTo(ULONG, ULONG key, ULONG, ULONG index, ULONG) override {
    if (key == FourCC("BCPT")) {
      fLast = index;
      __atomic_add_fetch(&fDone, 1, __ATOMIC_SEQ_CST);
    }
  }
  ULONG Done() const { return __atomic_load_n(&fDone, __ATOMIC_SEQ_CST); }
  ULONG Last() const { return fLast; }

 private:
  ULONG fDone = 0;
  volatile ULONG fLast = 0;
};

void BM_CaptureBufferDone(benchmark::State& state) {
  using hardware::FwVideoNode;
  fwvideo_test::VideoBus bus;
  CountingEvents events;
  RemovalGate gate;
  FWVideoNodeContext context;
  context.lower = bus.Pdo(FwVideoNode::Role::kIsoc);
  context.gate = &gate;
  context.events = &events;
  std::unique_ptr<Quiven3IsocFWNode> node(static_cast<Quiven3IsocFWNode*>(FireWireNode::Create(context, 35)));
  FWVideoApiStatus status{};
  IsocStream* stream = node ? node->OpenIsoc(&status, kClient, 1) : nullptr;
  constexpr ULONG kBuffers = 4;
  if (!stream || !stream->Setup(true, 480, 120000, kBuffers) || !stream->Start()) {
    state.SkipWithError("the stream did not start");
    return;
  }
  for (ULONG k = 0; k < kBuffers; ++k) stream->AttachBuffer(k, 0);
  bus.Node().SetFrameBytes(120000);
  bus.Node().SetRegister(FwVideoNode::kMode, FwVideoNode::kModeCapture);
  bus.Node().SetRegister(FwVideoNode::kChannel, stream->Channel());
  const UCHAR go[4] = {0, 0, 0, 1};
  bus.Unit(FwVideoNode::Role::kIsoc).Write(FwVideoNode::kStreamControl, go, 4, nullptr);
  ULONG seen = events.Done();
  bool stalled = false;
  for (auto _ : state) {
    // The clock moves until one more buffer completes; the completed one
    // goes back on the bus.
    for (int ms = 0; ms < 200 && events.Done() == seen; ++ms) {
      platform::Clock::AdvanceMs(1);
      bus.Settle();
      platform::Clock::WaitForBlockedThreads(1, 5);
    }
    if (events.Done() == seen) {
      stalled = true;
      break;
    }
    seen = events.Done();
    stream->AttachBuffer(events.Last(), 0);
  }
  if (stalled) state.SkipWithError("no buffer completed");
  SetShare(state);
  node->CloseIsoc(&status, kClient);
  bus.Settle();
  node.reset();
}
BENCHMARK(BM_CaptureBufferDone)->Unit(benchmark::kMillisecond);

}  // namespace
