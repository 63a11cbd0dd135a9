// The clip writers against their anchors, each pair in one run; the ratio
// of the two rows is what counts.
//  - The AVI writer recording 300 frames of 699,840 bytes ('2vuy' 720x486)
//    with its correction pass, against WriteFile of the same bytes to a
//    file: at most 1.2.
//  - The MXF front end's WriteVideoFrame per frame (a DV25 frame of
//    120,000 bytes) against memcpy of the frame: at most 1.3.
//  - The MXF front end's WriteAudio per frame's share of 8 channels at 24
//    bits (1602 samples each, one buffer per channel), against a plain
//    interleave of the same samples into one buffer of 3-byte values.
#include <benchmark/benchmark.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/win32/files.h"
#include "platform/win32/handles.h"
#include "platform/win32/machine_root.h"
#include "plugins/clipwriters/AVIFileWriter.h"
#include "plugins/clipwriters/MXFFileWriter.h"
#include "plugins/clipwriters/tests/WriterTestSupport.h"

namespace {

constexpr int kFrames = 300;
constexpr uint32_t kFrameBytes = 699840;
constexpr uint32_t kDVFrame = 120000;

struct BenchRoot {
  BenchRoot() {
    char name[] = "/tmp/zarn-clipwriters-XXXXXX";
    if (const char* made = mkdtemp(name)) Path = made;
    platform::SetMachineRoot(Path);
    CreateDirectoryW(u"C:\\bench", nullptr);
  }
  ~BenchRoot() {
    std::error_code ignored;
    if (!Path.empty()) std::filesystem::remove_all(Path, ignored);
  }
  std::string Path;
};

BenchRoot& Root() {
  static BenchRoot root;
  return root;
}

const std::vector<uint8_t>& Frame() {
  static std::vector<uint8_t> frame = [] {
    std::vector<uint8_t> f(kFrameBytes);
    for (uint32_t i = 0; i < kFrameBytes; ++i) f[i] = uint8_t(i * 13);
    return f;
  }();
  return frame;
}

void AVIWriterRecording(benchmark::State& state) {
  Root();
  VideoFormat format = clipwriters_test::MakeFormat("2vuy", 720, 486, kFrameBytes);
  for (auto _ : state) {
    Orvanta::AVIFileWriter writer(u"C:\\bench\\clip.avi", 29.97, true, format, false, false, 48000, 0, 16);
    for (int n = 0; n < kFrames; ++n) writer.WriteVideoFrame(Frame().data(), kFrameBytes);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kFrames * kFrameBytes);
}
BENCHMARK(AVIWriterRecording)->Unit(benchmark::kMillisecond);

void AnchorWriteFile(benchmark::State& state) {
  Root();
  for (auto _ : state) {
    HANDLE file = CreateFileW(u"C:\\bench\\plain.bin", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    for (int n = 0; n < kFrames; ++n) {
      DWORD written = 0;
      WriteFile(file, Frame().data(), kFrameBytes, &written, nullptr);
    }
    CloseHandle(file);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kFrames * kFrameBytes);
}
BENCHMARK(AnchorWriteFile)->Unit(benchmark::kMillisecond);

// A clip that takes every block at once, so the front end's own copy is
// what is measured.
class NullClip : public Orvanta::MXFFileWriter::Clip {
 public:
  int32_t Open(const WCHAR*, const char*, const char*, const uint8_t*, const char*, uint32_t, int32_t, int32_t,
               int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) override {
    return 0;
  }
  bool WriteVideo(const void*, int64_t) override { return true; }
  bool WriteAudio(int32_t, const void*, int64_t) override { return true; }
  void SetStartTimecode(int64_t, bool) override {}
  void Close() override {}
};

void FrontEndWriteVideoFrame(benchmark::State& state) {
  Root();
  Orvanta::MXFFileWriter writer(std::make_unique<NullClip>(), u"C:\\bench\\clip.MXF", 29.97, true,
                                clipwriters_test::MakeFormat("dvc ", 720, 480, kDVFrame), false, false, 48000, 0,
                                16);
  int64_t dropped = 0, frames = 0;
  for (auto _ : state) {
    writer.WriteVideoFrame(Frame().data(), kDVFrame);
    if (writer.IsFlushed()) ++dropped;
    // The disk's share, off the clock: each full block goes back to the
    // pool as a disk thread that keeps up would return it.
    if (++frames % 16 == 0) {
      state.PauseTiming();
      while (writer.WriteQueued()) {
      }
      state.ResumeTiming();
    }
  }
  // Frames that found the pool dry were not copied: the run is fair only
  // when this stays near 0.
  state.counters["pool_dry"] = double(dropped);
  state.SetBytesProcessed(int64_t(state.iterations()) * kDVFrame);
}
BENCHMARK(FrontEndWriteVideoFrame);

void AnchorMemcpy(benchmark::State& state) {
  // As much memory as the front end's pool: 8 buffers of 16 frames.
  std::vector<uint8_t> target(size_t(kDVFrame) * 128);
  size_t slot = 0;
  for (auto _ : state) {
    std::memcpy(target.data() + slot * kDVFrame, Frame().data(), kDVFrame);
    slot = (slot + 1) % 128;
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kDVFrame);
}
BENCHMARK(AnchorMemcpy);


// Eight channels of the library's 32-bit samples (24 significant bits at
// the top), a second of them.
clipwriters_test::SampleSource& EightChannels() {
  static clipwriters_test::SampleSource source = [] {
    clipwriters_test::SampleSource s;
    s.channels.resize(8);
    for (uint32_t c = 0; c < 8; ++c)
      for (uint32_t i = 0; i < 48000; ++i) s.channels[c].push_back(int32_t((i * 2654435761u + c * 40503u) & ~0xFFu));
    return s;
  }();
  return source;
}
constexpr int32_t kShare = 1602;  // a 29.97 frame's samples at 48 kHz

void FrontEndWriteAudio8x24(benchmark::State& state) {
  Root();
  Orvanta::MXFFileWriter writer(std::make_unique<NullClip>(), u"C:\\bench\\sound.MXF", 29.97, true,
                                clipwriters_test::MakeFormat("dvc ", 720, 480, kDVFrame), false, true, 48000, 8, 24);
  clipwriters_test::SampleSource& source = EightChannels();
  int64_t calls = 0;
  for (auto _ : state) {
    source.position = size_t(calls % 29) * kShare;
    writer.WriteAudio(&source, kShare);
    // The disk's share, off the clock, as for the video frames.
    if (++calls % 16 == 0) {
      state.PauseTiming();
      while (writer.WriteQueued()) {
      }
      state.ResumeTiming();
    }
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kShare * 8 * 3);
}
BENCHMARK(FrontEndWriteAudio8x24);

void AnchorInterleave8x24(benchmark::State& state) {
  clipwriters_test::SampleSource& source = EightChannels();
  std::vector<uint8_t> out(size_t(kShare) * 8 * 3);
  int64_t calls = 0;
  for (auto _ : state) {
    const size_t first = size_t(calls++ % 29) * kShare;
    uint8_t* o = out.data();
    for (int32_t i = 0; i < kShare; ++i)
      for (uint32_t c = 0; c < 8; ++c) {
        const uint32_t v = uint32_t(source.channels[c][first + size_t(i)]);
        *o++ = uint8_t(v >> 8);
        *o++ = uint8_t(v >> 16);
        *o++ = uint8_t(v >> 24);
      }
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kShare * 8 * 3);
}
BENCHMARK(AnchorInterleave8x24);

}  // namespace

BENCHMARK_MAIN();
