// Moving one 1920x1080 interlaced 'v210' picture between a client buffer
// and the card's dense 4800-byte-line slot (repack and field order), and
// the repacking alone, against memcpy of the same bytes in the same run:
// the ratio to the memcpy rows is what counts.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "video/lib/PCIVideoFormat.h"
#include "video/lib/pci/PCIVideoFrame.h"

namespace {

constexpr size_t kClientBytes = 5120 * 1080;
constexpr size_t kSlotBytes = 4800 * 1080;

VideoFormat Dense1080i() {
  return VideoFormat(std::unique_ptr<VideoFormatImpl>(new PCIVideoFormat(FourCC("v210"), 0x110 | 0x080)));
}

std::vector<uint8_t> Picture() {
  std::vector<uint8_t> bytes(kClientBytes);
  for (size_t i = 0; i < bytes.size(); i += 4) {
    const uint32_t word = static_cast<uint32_t>(i * 2654435761u) & 0x3FFFFFFF;
    std::memcpy(&bytes[i], &word, 4);
  }
  return bytes;
}

void ReadFromBuffer(benchmark::State& state) {
  const VideoFormat format = Dense1080i();
  const std::vector<uint8_t> picture = Picture();
  std::vector<uint8_t> slot(kSlotBytes);
  PCIVideoFrame frame(format, slot.data(), 0, nullptr);
  for (auto _ : state) {
    frame.ReadFromBuffer(picture.data(), kClientBytes, 1920);
    benchmark::DoNotOptimize(slot.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kClientBytes));
}

void WriteToBuffer(benchmark::State& state) {
  const VideoFormat format = Dense1080i();
  std::vector<uint8_t> slot(kSlotBytes, 0x40);
  std::vector<uint8_t> client(kSlotBytes);
  PCIVideoFrame frame(format, slot.data(), 0, nullptr);
  for (auto _ : state) {
    frame.WriteToBuffer(client.data(), kSlotBytes, 0, false, 0);
    benchmark::DoNotOptimize(client.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kSlotBytes));
}

void PackV210(benchmark::State& state) {
  const std::vector<uint8_t> picture = Picture();
  std::vector<uint8_t> dense(kSlotBytes);
  for (auto _ : state) benchmark::DoNotOptimize(PackV210To10Bit(dense.data(), picture.data(), kClientBytes));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kClientBytes));
}

// The anchors: memcpy of the client picture, and of the slot's bytes.
void MemcpyPicture(benchmark::State& state) {
  const std::vector<uint8_t> picture = Picture();
  std::vector<uint8_t> out(kClientBytes);
  for (auto _ : state) {
    std::memcpy(out.data(), picture.data(), kClientBytes);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kClientBytes));
}

void MemcpySlot(benchmark::State& state) {
  std::vector<uint8_t> slot(kSlotBytes, 0x40);
  std::vector<uint8_t> out(kSlotBytes);
  for (auto _ : state) {
    std::memcpy(out.data(), slot.data(), kSlotBytes);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kSlotBytes));
}

}  // namespace

BENCHMARK(MemcpyPicture);
BENCHMARK(ReadFromBuffer);
BENCHMARK(PackV210);
BENCHMARK(MemcpySlot);
BENCHMARK(WriteToBuffer);

