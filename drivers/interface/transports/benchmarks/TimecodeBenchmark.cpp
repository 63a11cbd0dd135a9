// Speed of the timecode reader's sample path and of the waveform writer.
// The reader is fed at most 48,000 samples a second (every multiplier-th
// frame at the base rate); a 32-frame period at 192 kHz lasts 167 us. The
// "realtime" counters give the speed as a multiple of those budgets.
#include <benchmark/benchmark.h>

#include <vector>

#include "drivers/interface/transports/OutputBuffer.h"
#include "drivers/interface/transports/SMPTEReader.h"
#include "drivers/interface/transports/TimecodeEngine.h"

namespace {

constexpr uint32_t kBatch = 4096;

class FrameArray final : public OutputBuffer {
 public:
  FrameArray(int32_t framesPerPacket, int32_t frames)
      : OutputBuffer(framesPerPacket, frames, 2, 1), fBytes(static_cast<size_t>(frames) * 8) {}
  uint8_t* FrameData(int32_t packet) override {
    const size_t offset = static_cast<size_t>(packet) * fFramesPerPacket * 8;
    return offset < fBytes.size() ? fBytes.data() + offset : nullptr;
  }
  int16_t Sample(int32_t frame) const {
    return static_cast<int16_t>((fBytes[static_cast<size_t>(frame) * 8] << 8) | fBytes[static_cast<size_t>(frame) * 8 + 1]);
  }

 private:
  std::vector<uint8_t> fBytes;
};

// A few seconds of 30 fps timecode at 48 kHz from the writer.
std::vector<int16_t> Timecode(uint32_t samples) {
  TimecodeEngine* engine = new (std::nothrow) TimecodeEngine;
  engine->SetSampleRate(48000);
  engine->SetWriterDestination(0, TimecodeEngine::kAudio);
  engine->StartGenerator(0);
  std::vector<int16_t> out;
  FrameArray buffer(8, 512);
  while (out.size() < samples) {
    engine->RunWriter(&buffer, 512);
    for (int32_t j = 0; j < 512; ++j) out.push_back(buffer.Sample(j));
  }
  delete engine;
  out.resize(samples);
  return out;
}

uint32_t Word(uint64_t n) {
  const uint64_t offsets = n * 512;  // 48 kHz: 512 offset ticks a sample
  return static_cast<uint32_t>((((offsets / 3072) % 8000) << 12) | (offsets % 3072));
}

void BM_ReaderProcessSamples(benchmark::State& state) {
  const std::vector<int16_t> signal = Timecode(48000 * 4);
  TimecodeEngine* engine = new (std::nothrow) TimecodeEngine;
  engine->SetSampleRate(48000);
  engine->ApplySettings();
  SMPTEReader& reader = engine->Reader();
  reader.SetCapacity(kBatch);
  size_t at = 0;
  for (auto _ : state) {
    reader.KeepLastSamples();
    for (uint32_t k = 0; k < kBatch; ++k, ++at) reader.PushSample(Word(at), signal[at % signal.size()]);
    reader.ProcessSamples(engine, 0x2000000);
    benchmark::DoNotOptimize(reader.PeriodEstimate());
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kBatch);
  state.counters["realtime"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * kBatch / 48000.0, benchmark::Counter::kIsRate);
  delete engine;
}
BENCHMARK(BM_ReaderProcessSamples);

// The anchor: the plain 20-tap FIR over the same buffer, nothing else.
void BM_PlainFir(benchmark::State& state) {
  const std::vector<int16_t> signal = Timecode(kBatch + 19);
  std::vector<int32_t> out(kBatch);
  for (auto _ : state) {
    for (uint32_t i = 0; i < kBatch; ++i) {
      int32_t v = 0;
      for (uint32_t k = 0; k < SMPTEReader::kFirTaps; ++k) v += SMPTEReader::kFir[k] * signal[i + k];
      out[i] = v;
    }
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kBatch);
  state.counters["realtime"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * kBatch / 48000.0, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PlainFir);

void BM_WaveformWriterPeriod(benchmark::State& state) {
  TimecodeEngine* engine = new (std::nothrow) TimecodeEngine;
  engine->SetSampleRate(192000);
  engine->SetWriterDestination(0, TimecodeEngine::kAudio);
  engine->StartGenerator(0);
  FrameArray buffer(32, 32);
  for (auto _ : state) {
    engine->RunWriter(&buffer, 32);
    benchmark::ClobberMemory();
  }
  // Periods of 32 frames at 192 kHz (167 us each) written per second of work.
  state.counters["realtime"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * 32 / 192000.0, benchmark::Counter::kIsRate);
  delete engine;
}
BENCHMARK(BM_WaveformWriterPeriod);

}  // namespace
