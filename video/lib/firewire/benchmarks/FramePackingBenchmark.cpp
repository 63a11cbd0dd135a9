// PackFrame of a FireWire ring slot into a client's buffer, as a share of
// a memcpy of the same bytes timed in the same iterations ("per_memcpy":
// the PackFrame time divided by the memcpy time of this run):
//   BM_PackFrameDVCProHD      one 'dvh5' frame (576000 bytes rebuilt from
//                             518400 bytes of video blocks)
//   BM_PackFrameFullRaster    one 1080 full-raster '2vuy' frame (4147200
//                             bytes, line by line)
// and the other way, a playback frame filled from the client's DIF frame
// ("per_memcpy" against a memcpy of the slot's video bytes, "of_frame" its
// share of a 25 fps frame period):
//   BM_UnpackFramePALDV       one 'dvpp' frame (129600 video bytes)
//   BM_UnpackFrameDVCProHD    one 'dvh5' frame (518400 video bytes)
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <vector>

#include "video/lib/FireWireVideoFormat.h"
#include "video/lib/firewire/FireWireVideoFrame.h"

namespace {

void PackAgainstMemcpy(benchmark::State& state, unsigned long code, uint32_t flags, unsigned long slotBytes) {
  const VideoFormat format(std::make_unique<FireWireVideoFormat>(code, flags));
  std::vector<uint8_t> slot(4 + slotBytes);
  for (size_t i = 0; i < slot.size(); ++i) slot[i] = static_cast<uint8_t>(i * 13);
  auto frame = FireWireVideoFrame::CreateFrame(36, format, 25, 4, slot.data(), 0);
  const unsigned long bytes = format.BytesPerFrame();
  std::vector<uint8_t> out(bytes);
  std::vector<uint8_t> copy(bytes);
  using Clock = std::chrono::steady_clock;
  Clock::duration packing{}, copying{};
  for (auto _ : state) {
    const auto t0 = Clock::now();
    frame->WriteToBuffer(out.data(), bytes, 0, false, 0);
    const auto t1 = Clock::now();
    std::memcpy(copy.data(), slot.data() + 4, std::min<size_t>(bytes, slotBytes));
    const auto t2 = Clock::now();
    benchmark::DoNotOptimize(out.data());
    benchmark::DoNotOptimize(copy.data());
    benchmark::ClobberMemory();
    packing += t1 - t0;
    copying += t2 - t1;
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes));
  if (copying.count() > 0)
    state.counters["per_memcpy"] = static_cast<double>(packing.count()) / static_cast<double>(copying.count());
}

void BM_PackFrameDVCProHD(benchmark::State& state) { PackAgainstMemcpy(state, FourCC("dvh5"), 0, 518400); }
void BM_PackFrameFullRaster(benchmark::State& state) { PackAgainstMemcpy(state, FourCC("2vuy"), 0x410, 4147200); }

// A playback frame filled from a client's DIF frame (UnpackFrame: the
// video blocks of each sequence gathered into the ring slot), as a share
// of a memcpy of the slot's video bytes in the same iterations.
void UnpackAgainstMemcpy(benchmark::State& state, unsigned long code, uint32_t flags, unsigned long slotBytes) {
  const VideoFormat format(std::make_unique<FireWireVideoFormat>(code, flags));
  std::vector<uint8_t> slot(4 + slotBytes);
  auto frame = FireWireVideoFrame::CreateFrame(36, format, 25, 4, slot.data(), 0);
  const unsigned long bytes = format.BytesPerFrame();
  std::vector<uint8_t> dif(bytes);
  for (size_t i = 0; i < dif.size(); ++i) dif[i] = static_cast<uint8_t>(i * 7);
  std::vector<uint8_t> copy(slotBytes);
  using Clock = std::chrono::steady_clock;
  Clock::duration unpacking{}, copying{};
  for (auto _ : state) {
    const auto t0 = Clock::now();
    frame->ReadFromBuffer(dif.data(), bytes, 0);
    const auto t1 = Clock::now();
    std::memcpy(copy.data(), dif.data(), slotBytes);
    const auto t2 = Clock::now();
    benchmark::DoNotOptimize(slot.data());
    benchmark::DoNotOptimize(copy.data());
    benchmark::ClobberMemory();
    unpacking += t1 - t0;
    copying += t2 - t1;
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(slotBytes));
  if (copying.count() > 0)
    state.counters["per_memcpy"] = static_cast<double>(unpacking.count()) / static_cast<double>(copying.count());
  // As a share of the frame period at 25 frames a second.
  if (state.iterations())
    state.counters["of_frame"] = std::chrono::duration<double>(unpacking).count() / state.iterations() * 25.0;
}

void BM_UnpackFramePALDV(benchmark::State& state) { UnpackAgainstMemcpy(state, FourCC("dvpp"), 0, 129600); }
void BM_UnpackFrameDVCProHD(benchmark::State& state) { UnpackAgainstMemcpy(state, FourCC("dvh5"), 0, 518400); }

BENCHMARK(BM_PackFrameDVCProHD);
BENCHMARK(BM_PackFrameFullRaster);
BENCHMARK(BM_UnpackFramePALDV);
BENCHMARK(BM_UnpackFrameDVCProHD);

}  // namespace
