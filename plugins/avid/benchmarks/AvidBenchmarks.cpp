// The audio engine's output conversion of 16 channels x 512 frames against
// a plain loop over the same data (anchor: BM_PlainConversion; the engine's
// clamped conversion, four channels of four frames at a time, should stay
// within 1.1 times it), and the hardware
// queue's move of a 1080-line 'v210' playback picture into a device frame
// against a plain copy of its bytes (anchor: BM_CopyPicture; within 1.2).
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "platform/hosts/avid/HostVideoBuffer.h"
#include "plugins/avid/Audio.h"
#include "plugins/avid/HardwareQueue.h"
#include "plugins/avid/TOFThread.h"
#include "plugins/avid/ZARNDevice.h"
#include "plugins/avid/tests/AvidTestFamily.h"
#include "video/lib/VideoFormat.h"
#include "video/lib/VideoService.h"
#include "video/lib/testing/TestVideoMode.h"

namespace {

constexpr uint32_t kChannels = 16, kFrames = 512;

struct Samples {
  Samples() : in(kChannels * kFrames), out(kChannels, std::vector<int32_t>(kFrames)) {
    for (size_t i = 0; i < in.size(); ++i) in[i] = static_cast<float>((static_cast<int>(i * 7919) % 2001) - 1000) / 1000.0f;
    for (uint32_t c = 0; c < kChannels; ++c) pointers[c] = out[c].data();
  }
  std::vector<float> in;
  std::vector<std::vector<int32_t>> out;
  int32_t* pointers[kChannels];
};

void BM_PlainConversion(benchmark::State& state) {
  Samples s;
  for (auto _ : state) {
    for (uint32_t c = 0; c < kChannels; ++c)
      for (uint32_t f = 0; f < kFrames; ++f) s.pointers[c][f] = static_cast<int32_t>(s.in[f * kChannels + c] * 2147483392.0f);
    benchmark::DoNotOptimize(s.pointers[0][0]);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_PlainConversion);

void BM_EngineConversion(benchmark::State& state) {
  Samples s;
  for (auto _ : state) {
    AvidPlugIn::FloatsToInt32(s.in.data(), kFrames, kChannels, s.pointers, 0);
    benchmark::DoNotOptimize(s.pointers[0][0]);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_EngineConversion);

struct Picture {
  Picture() {
    state->pci = std::make_unique<avidtest::FakePCI>();
    resolver = std::make_unique<avidtest::Resolver>(std::vector<std::shared_ptr<avidtest::DeviceState>>{state});
    adaptor = AvidPlugIn::ZARNDevice::Create(avidtest::MakeService(state), nullptr);
    clock = std::make_unique<AvidPlugIn::TOFThread>(*adaptor, nullptr);
    queue = std::make_unique<AvidPlugIn::HardwareQueue>(*adaptor, *clock);
    format = std::make_unique<VideoFormat>(adaptor->GetConfig(), 0x76323130, 272 | 0xC00);  // 'v210' 1080
    slot.assign(TestVideoFrame::SlotBytes(*format), 0);
    frame = std::make_unique<TestVideoFrame>(*format, slot.data(), 0);
    buffer = new avidhost::HostVideoBuffer(1920, 1080, 10);
    std::memset(buffer->Picture(), 0x5A, buffer->Bytes());
  }
  ~Picture() {
    buffer->Release();
    frame.reset();
    queue.reset();
    clock.reset();
    adaptor.reset();
  }
  std::shared_ptr<avidtest::DeviceState> state = std::make_shared<avidtest::DeviceState>();
  std::unique_ptr<avidtest::Resolver> resolver;
  std::unique_ptr<AvidPlugIn::ZARNDevice> adaptor;
  std::unique_ptr<AvidPlugIn::TOFThread> clock;
  std::unique_ptr<AvidPlugIn::HardwareQueue> queue;
  std::unique_ptr<VideoFormat> format;
  std::vector<uint8_t> slot;
  std::unique_ptr<TestVideoFrame> frame;
  avidhost::HostVideoBuffer* buffer;
};

void BM_CopyPicture(benchmark::State& state) {
  Picture p;
  for (auto _ : state) {
    std::memcpy(p.frame->GetFramePtr(), p.buffer->Picture(), p.buffer->Bytes());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * p.buffer->Bytes());
}
BENCHMARK(BM_CopyPicture);

void BM_MovePicture(benchmark::State& state) {
  Picture p;
  for (auto _ : state) {
    p.queue->MovePicture(p.buffer, *p.frame, false);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * p.buffer->Bytes());
}
BENCHMARK(BM_MovePicture);

}  // namespace

