// Speed of the first-generation USB streams' per-period work at 192 kHz
// with 34 channels (32 frames a packet, one packet a period): on the input
// side the scan that takes the packet the unit wrote and the period copy
// into client blocks; on the output side the fill of an isochronous
// transfer (its packets planned and stamped, its microframes laid out,
// submitted) and the copy of the client's period into the packets. Each
// is given as "realtime", a multiple of the time the audio it handles
// lasts (167 us a period); the sample copies stand beside a memcpy of the
// same bytes.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "drivers/interface/transports/usb/InputBufferUSB.h"
#include "drivers/interface/transports/usb/OutputProgramUSB.h"
#include "drivers/interface/transports/usb/USBClock.h"
#include "drivers/interface/transports/usb/USBIsochWriter.h"
#include "drivers/interface/transports/usb/USBProvider.h"

namespace {

constexpr uint32_t kChannels = 34;
constexpr uint32_t kSlots = 36;
constexpr uint32_t kFrames = 32;
constexpr double kPeriodSeconds = 32.0 / 192000.0;
constexpr int32_t kTicks192k = static_cast<int32_t>(int64_t{8000} * OutputProgramUSB::kTicksPerCycle16 / 192000);

uint32_t FrameBytes() { return USBProvider::FrameBytes(kSlots); }

StreamFormat Layout() {
  const uint32_t q = FrameBytes() / 4;
  return {kChannels, kSlots, kChannels, 12, 0, kSlots, kChannels, 12, 0, q, q, nullptr};
}

void BM_Memcpy(benchmark::State& state) {
  const size_t bytes = kFrames * kChannels * 3;
  std::vector<uint8_t> from(bytes, 1), to(bytes);
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), bytes);
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_Memcpy);

void BM_InputCopyFrames(benchmark::State& state) {
  const StreamFormat layout = Layout();
  std::unique_ptr<InputBufferUSB> buffer(new (std::nothrow) InputBufferUSB);
  std::vector<uint8_t> ring(InputBufferUSB::kRingPackets * kFrames * FrameBytes(), 7);
  if (!buffer || !buffer->Initialize(kFrames, 1, 4, &layout, ring.data(), static_cast<uint32_t>(ring.size()))) {
    state.SkipWithError("no input buffer");
    return;
  }
  std::vector<int32_t> blocks(kChannels * 16 * 2);
  for (auto _ : state) {
    buffer->CopyFrames(16, ring.data(), blocks.data());
    buffer->CopyFrames(16, ring.data() + 16 * FrameBytes(), blocks.data() + kChannels * 16);
    benchmark::DoNotOptimize(blocks.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFrames * kChannels * 3));
}
BENCHMARK(BM_InputCopyFrames);

// One period: the unit's packet marked, the scan taking it, the copy.
void BM_InputPeriod(benchmark::State& state) {
  const StreamFormat layout = Layout();
  std::unique_ptr<InputBufferUSB> buffer(new (std::nothrow) InputBufferUSB);
  const uint32_t stride = kFrames * FrameBytes();
  std::vector<uint8_t> ring(InputBufferUSB::kRingPackets * stride, 7);
  if (!buffer || !buffer->Initialize(kFrames, 1, 4, &layout, ring.data(), static_cast<uint32_t>(ring.size()))) {
    state.SkipWithError("no input buffer");
    return;
  }
  for (uint32_t p = 0; p < InputBufferUSB::kRingPackets; ++p) ring[p * stride + 11] = 0;
  std::vector<int32_t> blocks(kChannels * 16 * 2);
  // Two packets ahead: a scan takes a packet once the one after it came.
  ring[0 * stride + 11] = ring[1 * stride + 11] = InputBufferUSB::kWrittenMark;
  uint32_t next = 2;
  for (auto _ : state) {
    ring[(next % InputBufferUSB::kRingPackets) * stride + 11] = InputBufferUSB::kWrittenMark;
    ++next;
    buffer->Scan();
    buffer->ReadPeriod(1, blocks.data());
    benchmark::DoNotOptimize(blocks.data());
    benchmark::ClobberMemory();
  }
  state.counters["realtime"] = benchmark::Counter(kPeriodSeconds * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_InputPeriod);

// The output program over a writer of three transfers whose lower device
// completes every transfer as it is submitted, as the bus does once the
// transfer's microframes went out: each fill finds the transfer free
// again, and the program's bookkeeping runs as in the engine (the oldest
// record leaves, the next transfer is planned). The clock keeps its
// nominal ratios (no bus answers its query for the bus time).
NTSTATUS CompleteAtOnce(PDEVICE_OBJECT, PIRP irp) {
  irp->IoStatus.Status = STATUS_SUCCESS;
  IoCompleteRequest(irp, IO_NO_INCREMENT);
  return STATUS_SUCCESS;
}

struct Output {
  Output() : layout(Layout()) {
    driver.MajorFunction[IRP_MJ_INTERNAL_DEVICE_CONTROL] = &CompleteAtOnce;
    lower.DriverObject = &driver;
    lower.StackSize = 1;
    const ULONG bytesPerPacket = kFrames * FrameBytes();
    memory.assign(static_cast<size_t>(OutputProgramUSB::kInFlight) * USBIsochStream::kPacketsPerUrb * bytesPerPacket, 0);
    clock.reset(new (std::nothrow) USBClock(nullptr, &lower, USBClock::kFirstGenerationRate));
    if (!clock) return;
    program.reset(new (std::nothrow) OutputProgramUSB(nullptr, clock.get(), kFrames, 1, &layout));
    if (!program) return;
    if (!program->SetStream(new (std::nothrow) USBIsochWriter(&lower, nullptr, nullptr, nullptr, memory.data(),
                                                               static_cast<ULONG>(memory.size()), bytesPerPacket)) ||
        !program->Stream()->IsValid()) {
      program.reset();
      return;
    }
    program->Prepare();
    program->Start(8000, kTicks192k);
    if (program->Records() != OutputProgramUSB::kInFlight) program.reset();
  }
  ~Output() {
    // The program stops its writer before the clock goes.
    program.reset();
  }
  StreamFormat layout;
  DRIVER_OBJECT driver{};
  DEVICE_OBJECT lower{};
  std::vector<uint8_t> memory;
  std::unique_ptr<USBClock> clock;
  std::unique_ptr<OutputProgramUSB> program;
  std::vector<int32_t> client = std::vector<int32_t>(kChannels * 16 * 2, 0x123400);
};

// One transfer completed and the next planned and submitted; "realtime"
// counts the audio of the packets it placed.
void BM_OutputFill(benchmark::State& state) {
  Output o;
  if (!o.program) {
    state.SkipWithError("no output program");
    return;
  }
  const uint32_t before = o.program->WriteIndex();
  for (auto _ : state) {
    o.program->OnTransferDone();
    if (!o.program->FillNext(kTicks192k)) {
      state.SkipWithError("a fill found no free transfer or was refused");
      return;
    }
    benchmark::ClobberMemory();
  }
  const double packets = static_cast<double>(o.program->WriteIndex() - before);
  state.counters["packets"] = packets / static_cast<double>(state.iterations());
  state.counters["realtime"] = benchmark::Counter(packets * kPeriodSeconds, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_OutputFill);

// The client's period into the packet the read position is at.
void BM_OutputCopyOutput(benchmark::State& state) {
  Output o;
  if (!o.program) {
    state.SkipWithError("no output program");
    return;
  }
  o.program->SetReadPosition(0);
  if (!o.program->PacketData(0)) {
    state.SkipWithError("no packet at the read position");
    return;
  }
  for (auto _ : state) {
    o.program->CopyOutput(o.client.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFrames * kChannels * 3));
  state.counters["realtime"] = benchmark::Counter(kPeriodSeconds * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_OutputCopyOutput);

}  // namespace
