// Speed of the second-generation USB streams' per-period work for one
// 32-frame period at 96 kHz, the unit's highest rate (16 frames a packet,
// two packets a period), with 34 channels in 36 slots: on the output side
// planning the period's microframes, preparing the submission of a plan's
// transfers (every packet's offset and length, up to the bus call) and
// copying the client's frames into the packets; on the input side the
// scan of the slots the unit wrote and the copy of a period's packets into
// the client's blocks. Each is given as "realtime", a multiple of 167 us,
// the strictest period budget of the streams (32 frames at 192 kHz); the
// sample copies stand beside a memcpy of the same bytes.
//
// The output copy writes the first 32 of the 34 channels (the frames it
// holds for carried packets keep 32). 34 channels of 16 frames are more
// than one 1024-byte input slot holds; the input ring has room after its
// last slot so that the copy the budget is about is measured at that width.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "drivers/interface/transports/usb/InputBufferUSBTavrikmk2.h"
#include "drivers/interface/transports/usb/OutputBufferUSBTavrikmk2.h"
#include "drivers/interface/transports/usb/OutputProgramUSBTavrikmk2.h"

namespace {

constexpr uint32_t kChannels = 34;
constexpr uint32_t kSlots = 36;
constexpr uint32_t kQuadlets = 27;  // 34 samples of 3 bytes after 6 bytes of frame data
constexpr uint32_t kG = 16;
constexpr uint32_t kE = 2;
constexpr uint32_t kFrames = kG * kE;
constexpr uint32_t kFrameBytes = kQuadlets * 4;
constexpr double kBudgetSeconds = 32.0 / 192000.0;
constexpr int32_t kTicks96k = static_cast<int32_t>(int64_t{8000} * 0x0C000000 / 96000);

StreamFormat Layout() { return {kChannels, kSlots, kChannels, 6, 0, kSlots, kChannels, 6, 0, kQuadlets, kQuadlets, nullptr}; }

void CountBudget(benchmark::State& state) {
  state.counters["realtime"] =
      benchmark::Counter(kBudgetSeconds * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

// The output program over the provider's six transfer buffers. Its
// transfers are allocated for a lower device that is never called: the
// program has no pipe, so each submission is refused at the bus call,
// after its packets were set up.
struct Output {
  Output() : layout(Layout()) {
    lower.StackSize = 1;
    for (auto& m : memory) m.assign(OutputBufferUSBTavrikmk2::kTransferBytes, 0);
    for (int i = 0; i < 3; ++i) {
      sets[0][i] = memory[i].data();
      sets[1][i] = memory[3 + i].data();
    }
    program.reset(new (std::nothrow) OutputProgramUSBTavrikmk2(nullptr, nullptr, kG, kE, &layout));
    if (program && program->Prepare(sets[0], sets[1], &lower, nullptr, nullptr) == STATUS_SUCCESS)
      program->SetPeriod(kTicks96k);
    else
      program.reset();
  }
  // Plans until a plan places data packets (a period of two packets fills
  // a frame of eight microframes only every few ticks).
  bool PlanWithPackets() {
    for (int tick = 0; tick < 16; ++tick)
      if (program->Plan() && program->LastPlanned()->DataPackets() > 0) return true;
    return false;
  }
  StreamFormat layout;
  DEVICE_OBJECT lower{};
  std::vector<uint8_t> memory[6];
  uint8_t* sets[2][3] = {};
  std::unique_ptr<OutputProgramUSBTavrikmk2> program;
  std::vector<int32_t> client = std::vector<int32_t>(kE * kChannels * 16, 0x123400);
};

void BM_SecondGenerationMemcpy(benchmark::State& state) {
  const size_t bytes = kFrames * kChannels * 3;
  std::vector<uint8_t> from(bytes, 1), to(bytes);
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), bytes);
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
  CountBudget(state);
}
BENCHMARK(BM_SecondGenerationMemcpy);

// One tick's plan, averaged over the ticks (most place nothing and carry
// their packets; every few a frame of eight microframes is planned).
void BM_SecondGenerationPlan(benchmark::State& state) {
  Output o;
  if (!o.program) {
    state.SkipWithError("no output program");
    return;
  }
  for (auto _ : state) {
    benchmark::DoNotOptimize(o.program->Plan());
    benchmark::ClobberMemory();
  }
  CountBudget(state);
}
BENCHMARK(BM_SecondGenerationPlan);

// The submission of a plan that placed packets, the most a tick submits.
void BM_SecondGenerationSubmit(benchmark::State& state) {
  Output o;
  if (!o.program || !o.PlanWithPackets()) {
    state.SkipWithError("no output program or no plan with packets");
    return;
  }
  for (auto _ : state) {
    benchmark::DoNotOptimize(o.program->Submit());
    benchmark::ClobberMemory();
  }
  state.counters["packets"] = o.program->LastPlanned()->PlannedPackets();
  CountBudget(state);
}
BENCHMARK(BM_SecondGenerationSubmit);

// The client's period into a plan that placed packets (with the frames
// held for the packets it carried).
void BM_SecondGenerationCopyOutput(benchmark::State& state) {
  Output o;
  if (!o.program || !o.PlanWithPackets()) {
    state.SkipWithError("no output program or no plan with packets");
    return;
  }
  for (auto _ : state) {
    o.program->CopyOutput(o.client.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFrames * kChannels * 3));
  CountBudget(state);
}
BENCHMARK(BM_SecondGenerationCopyOutput);

// A whole output tick: plan, submit, copy.
void BM_SecondGenerationOutputTick(benchmark::State& state) {
  Output o;
  if (!o.program) {
    state.SkipWithError("no output program");
    return;
  }
  for (auto _ : state) {
    o.program->Plan();
    benchmark::DoNotOptimize(o.program->Submit());
    o.program->CopyOutput(o.client.data());
    benchmark::ClobberMemory();
  }
  CountBudget(state);
}
BENCHMARK(BM_SecondGenerationOutputTick);

// The input buffer over a ring the benchmark writes as the unit would:
// per microframe one slot, a data packet once 16 frames are due (12 come
// each microframe at 96 kHz), else an empty one.
struct Input {
  Input() : layout(Layout()), ring(InputBufferUSBTavrikmk2::kRingBytes + InputBufferUSBTavrikmk2::kSlotBytes, 0) {
    buffer.reset(new (std::nothrow) InputBufferUSBTavrikmk2);
    if (!buffer || !buffer->Initialize(kG, kE, 2, &layout, ring.data(), nullptr, nullptr, nullptr)) {
      buffer.reset();
      return;
    }
    // The five the scan drops after a start, and the one it begins at.
    for (int i = 0; i < 6; ++i) Write(InputBufferUSBTavrikmk2::kRestartTag);
    buffer->Scan();
  }
  void Write(uint8_t tag) {
    uint8_t* s = ring.data() + static_cast<size_t>(slot) * InputBufferUSBTavrikmk2::kSlotBytes;
    slot = (slot + 1) % InputBufferUSBTavrikmk2::kSlots;
    s[2] = static_cast<uint8_t>(counter << 3);
    s[6] = static_cast<uint8_t>(tag << 4);
  }
  // The microframes of one period (32 frames: two or three slots).
  void WritePeriod() {
    due += kFrames;
    for (; 12 * (microframes + 1) <= due; ++microframes) {
      held += 12;
      if (held >= kG) {
        held -= kG;
        counter = static_cast<uint8_t>((counter + kG) & 31);
        Write(InputBufferUSBTavrikmk2::kDataTag);
      } else {
        Write(0xE);
      }
    }
  }
  StreamFormat layout;
  std::vector<uint8_t> ring;
  std::unique_ptr<InputBufferUSBTavrikmk2> buffer;
  std::vector<int32_t> blocks = std::vector<int32_t>(kE * kChannels * 16);
  uint32_t slot = 0;
  uint8_t counter = 0;
  uint64_t due = 0, microframes = 0;
  uint32_t held = 0;
};

void BM_SecondGenerationInputScan(benchmark::State& state) {
  Input in;
  if (!in.buffer) {
    state.SkipWithError("no input buffer");
    return;
  }
  for (auto _ : state) {
    in.WritePeriod();
    in.buffer->Scan();
    benchmark::ClobberMemory();
  }
  if (in.buffer->Written() == 0) state.SkipWithError("no data packet was scanned");
  CountBudget(state);
}
BENCHMARK(BM_SecondGenerationInputScan);

// A period's two packets from the table into the client's blocks.
void BM_SecondGenerationInputPeriodCopy(benchmark::State& state) {
  Input in;
  if (!in.buffer) {
    state.SkipWithError("no input buffer");
    return;
  }
  for (int period = 0; period < 8; ++period) in.WritePeriod();
  in.buffer->Scan();
  if (in.buffer->Written() < kE) {
    state.SkipWithError("no period in the table");
    return;
  }
  for (auto _ : state) {
    in.buffer->ReadPeriod(in.blocks.data());
    benchmark::DoNotOptimize(in.blocks.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFrames * kChannels * 3));
  CountBudget(state);
}
BENCHMARK(BM_SecondGenerationInputPeriodCopy);

}  // namespace
