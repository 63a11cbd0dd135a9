// The capture pipeline's per-frame costs against their anchors, timed in
// one run each:
// - the IO thread's step for a '2vuy' 720 x 486 frame (the frame taken
//   from the device, copied into the capture buffer and handed to the
//   writer) against a memcpy of the frame: "ratio", and "periodFraction",
//   the step's share of the 29.97 frame period (at most 0.2);
// - a frame through the compression thread (submitted, encoded, taken
//   back) against a bare Compressor::CompressFrame of the same frame:
//   "ratio" (at most 1.05).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "framework/app/AutoVMBuffer.h"
#include "platform/hosts/premiere/PremiereHost.h"
#include "plugins/clipwriters/VideoFileWriter.h"
#include "plugins/premiere/Recorder.h"
#include "plugins/premiere/RecorderThreads.h"
#include "plugins/premiere/tests/RecorderTestAccess.h"
#include "plugins/premiere/tests/RecorderTestFamily.h"
#include "video/codec/Compressor.h"
#include "video/lib/testing/TestVideoIsoc.h"
#include "video/lib/testing/TestVideoMode.h"

using premiere_test::Family;
using premiere_test::RecorderDevice;
using premiere_test::RecorderDevices;
using Access = zarn::RecorderTestAccess;
using Clock = std::chrono::steady_clock;

namespace {

// A writer that keeps nothing: the benchmark measures the recorder's side.
class DiscardingWriter final : public Orvanta::VideoFileWriter {
 public:
  explicit DiscardingWriter(const VideoFormat& format) : VideoFileWriter(true, format, false, 48000, 0, 16) {}
  void WriteVideoFrame(const void* data, uint32_t) override { benchmark::DoNotOptimize(data); }
  void WriteAudio(AudioClassClient*, int32_t) override {}
  bool IsOpen() override { return true; }
  bool IsFlushed() override { return false; }
  void SetStartTimecode(uint32_t, bool) override {}
};

struct Capture {
  Capture(uint32_t code, VideoFormat::Flags flags)
      : state(std::make_shared<RecorderDevice>(Family::kPCI, 2)),
        devices(std::vector<std::shared_ptr<RecorderDevice>>{state}),
        recorder(premiere_host::kPCIFamilyMask, 1) {
    recorder.AcquireVideo(true);
    VideoConfigPtr config = recorder.GetConfig();
    Access::Format(recorder) = VideoFormat(config, code, flags);
    Access::HardwareFormat(recorder) = Access::Format(recorder).GetHardwareFormat(config);
    Mode().SetFormat(Access::HardwareFormat(recorder), 29.97);
    Mode().Start(1);
    Access::Active(recorder) = true;
    Access::Started(recorder) = true;
    Access::RecordVideo(recorder) = true;
    Access::CaptureParams(recorder).fCaptureVideo = 1;
    Access::Writer(recorder) = std::make_unique<DiscardingWriter>(Access::Format(recorder));
  }
  ~Capture() { Access::Active(recorder) = false; }
  TestVideoMode& Mode() { return *state->CaptureMode(); }

  std::shared_ptr<RecorderDevice> state;
  RecorderDevices devices;
  zarn::Recorder recorder;
};

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

void IOThreadStepAgainstMemcpy(benchmark::State& state) {
  Capture capture(FourCC("2vuy"), 0x004);
  const unsigned long bytes = Access::HardwareFormat(capture.recorder).BytesPerFrame();
  std::vector<uint8_t> from(bytes, 0x80), to(bytes);
  Clock::duration anchor{}, subject{};
  long frames = 0;
  for (auto _ : state) {
    auto start = Clock::now();
    std::memcpy(to.data(), from.data(), bytes);
    benchmark::DoNotOptimize(to.data());
    auto middle = Clock::now();
    capture.Mode().Deliver(1);
    const bool took = capture.recorder.PullFrame();
    benchmark::DoNotOptimize(took);
    auto end = Clock::now();
    anchor += middle - start;
    subject += end - middle;
    ++frames;
  }
  state.counters["ratio"] = Seconds(subject) / Seconds(anchor);
  state.counters["periodFraction"] = Seconds(subject) / frames * 29.97;
}

void CompressionThreadAgainstCompressFrame(benchmark::State& state) {
  Capture capture(FourCC("dvc "), 0x424);
  zarn::Recorder& recorder = capture.recorder;
  Access::Compressor(recorder).SetFormat(Access::Format(recorder), 4);
  Orvanta::Compressor bare;
  bare.SetFormat(Access::Format(recorder), 4);
  Orvanta::AutoVMBuffer source(Access::HardwareFormat(recorder).BytesPerFrame());
  std::memset(source.Get(), 0x80, source.Size());
  const int32_t rowBytes = static_cast<int32_t>(2 * Access::Format(recorder).Width());
  zarn::Recorder::CompressThread thread(recorder);
  thread.Start();
  // As the IO thread keeps it busy: the eight pairs a capture has in
  // flight, submitted together and taken back as they are done.
  constexpr int kPairs = 8;
  std::vector<std::unique_ptr<Orvanta::AutoVMBuffer>> outputs;
  for (int i = 0; i < kPairs; ++i)
    outputs.push_back(std::make_unique<Orvanta::AutoVMBuffer>(Access::Format(recorder).BytesPerFrame()));
  Clock::duration anchor{}, subject{};
  for (auto _ : state) {
    auto start = Clock::now();
    for (int i = 0; i < kPairs; ++i)
      bare.CompressFrame(static_cast<uint8_t*>(outputs[i]->Get()), static_cast<const uint8_t*>(source.Get()),
                         rowBytes);
    auto middle = Clock::now();
    for (int i = 0; i < kPairs; ++i)
      thread.Submit(zarn::Recorder::FramePair{static_cast<uint8_t*>(source.Get()),
                                              static_cast<uint8_t*>(outputs[i]->Get()), 0},
                    static_cast<uint32_t>(i));
    for (int taken = 0; taken < kPairs;) {
      zarn::Recorder::FramePair done;
      if (thread.TakeDone(done))
        ++taken;
      else
        std::this_thread::yield();
    }
    auto end = Clock::now();
    anchor += middle - start;
    subject += end - middle;
  }
  state.counters["ratio"] = Seconds(subject) / Seconds(anchor);
}

}  // namespace

BENCHMARK(IOThreadStepAgainstMemcpy)->Unit(benchmark::kMicrosecond);
BENCHMARK(CompressionThreadAgainstCompressFrame)->Unit(benchmark::kMillisecond);
