// The byte queue under 16 writing streams, each sending 64 KiB SysEx
// between runs of running-status notes in 32-byte writes, drained as a
// USB pump would; beside it the plain copy of the same bytes through a
// ring, the anchor. Run at 1x and 8x the traffic: the queue's cost per
// byte must stay the anchor's multiple, so that handling of deferred
// chunks that grows faster than the bytes shows as a falling ratio.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "drivers/midi/port/MidiByteQueue.h"

namespace {

constexpr int kSources = 16;
constexpr size_t kWrite = 32;

std::vector<std::vector<UCHAR>> Streams(int scale) {
  std::vector<std::vector<UCHAR>> streams(kSources);
  for (int s = 0; s < kSources; ++s) {
    auto& out = streams[s];
    for (int round = 0; round < scale; ++round) {
      out.push_back(static_cast<UCHAR>(0x90 | s));
      for (int n = 0; n < 1000; ++n) {
        out.push_back(static_cast<UCHAR>(n & 0x7F));
        out.push_back(0x40);
      }
      out.push_back(0xF0);
      out.insert(out.end(), 64 * 1024, static_cast<UCHAR>(s));
      out.push_back(0xF7);
    }
  }
  return streams;
}

size_t Total(const std::vector<std::vector<UCHAR>>& streams) {
  size_t n = 0;
  for (const auto& s : streams) n += s.size();
  return n;
}

void Queue(benchmark::State& state) {
  const auto streams = Streams(static_cast<int>(state.range(0)));
  int sources[kSources];
  UCHAR out[4096];
  for (auto _ : state) {
    MidiByteQueue queue;
    std::vector<size_t> at(kSources, 0);
    for (bool left = true; left;) {
      left = false;
      for (int s = 0; s < kSources; ++s) {
        const size_t n = std::min(kWrite, streams[s].size() - at[s]);
        if (n == 0) continue;
        left = true;
        at[s] += queue.Append(&sources[s], streams[s].data() + at[s], static_cast<ULONG>(n));
      }
      while (ULONG got = queue.Peek(out, sizeof(out))) queue.Remove(got);
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * Total(streams)));
}

void RingCopy(benchmark::State& state) {
  const auto streams = Streams(static_cast<int>(state.range(0)));
  std::vector<UCHAR> ring(64 * 1024);
  UCHAR out[4096];
  for (auto _ : state) {
    std::vector<size_t> at(kSources, 0);
    size_t head = 0, tail = 0;
    for (bool left = true; left;) {
      left = false;
      for (int s = 0; s < kSources; ++s) {
        const size_t n = std::min(kWrite, streams[s].size() - at[s]);
        if (n == 0) continue;
        left = true;
        for (size_t i = 0; i < n; ++i) ring[(head + i) % ring.size()] = streams[s][at[s] + i];
        head += n;
        at[s] += n;
      }
      while (tail < head) {
        const size_t n = std::min(sizeof(out), head - tail);
        for (size_t i = 0; i < n; ++i) out[i] = ring[(tail + i) % ring.size()];
        tail += n;
      }
      benchmark::DoNotOptimize(out);
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * Total(streams)));
}

BENCHMARK(RingCopy)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond);
BENCHMARK(Queue)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond);

}  // namespace
