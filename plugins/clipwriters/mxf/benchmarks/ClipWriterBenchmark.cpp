// A whole clip through the clip writer, 30 s of PAL DV50 ('dv5p', 750
// frames of 288000 bytes) with four channels of 48 kHz 24-bit audio, open
// and close included, against the anchor of plain writes of the same bytes
// to as many files in the same run: the ratio of the two rows is what
// counts (at most 1.1).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/win32/files.h"
#include "platform/win32/machine_root.h"
#include "plugins/clipwriters/mxf/FourCC.h"
#include "plugins/clipwriters/mxf/MXFClipWriter.h"

namespace {

constexpr int kFrames = 750;
constexpr size_t kFrameBytes = 288000;
constexpr int kChannels = 4;
constexpr size_t kChannelBytesPerFrame = 1920 * 3;

// A machine root of its own, removed with its files when the program ends.
struct BenchRoot {
  BenchRoot() {
    char name[] = "/tmp/zarn-clipwriter-XXXXXX";
    if (const char* made = mkdtemp(name)) Path = made;
    platform::SetMachineRoot(Path);
    CreateDirectoryW(u"C:\\bench", nullptr);
    Plain = platform::HostPath(u"C:\\bench");
  }
  ~BenchRoot() {
    std::error_code ignored;
    if (!Path.empty()) std::filesystem::remove_all(Path, ignored);
  }
  std::string Path;
  std::string Plain;
};

const BenchRoot& Root() {
  static const BenchRoot root;
  return root;
}

// One frame's bytes; the channels take their blocks from its start.
const std::vector<uint8_t>& Frame() {
  static const std::vector<uint8_t> bytes = [] {
    std::vector<uint8_t> b(kFrameBytes);
    for (size_t i = 0; i < b.size(); ++i) b[i] = uint8_t(i * 31);
    return b;
  }();
  return bytes;
}

int64_t ClipBytes() { return int64_t(kFrames) * int64_t(kFrameBytes + kChannels * kChannelBytesPerFrame); }

void PlainFiles(benchmark::State& state) {
  const std::string folder = Root().Plain;
  for (auto _ : state) {
    int fds[kChannels + 1];
    for (int f = 0; f <= kChannels; ++f)
      fds[f] = ::open((folder + "/plain" + std::to_string(f) + ".bin").c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
    for (int n = 0; n < kFrames; ++n) {
      benchmark::DoNotOptimize(::write(fds[0], Frame().data(), kFrameBytes));
      for (int c = 1; c <= kChannels; ++c)
        benchmark::DoNotOptimize(::write(fds[c], Frame().data(), kChannelBytesPerFrame));
    }
    for (int f = 0; f <= kChannels; ++f) ::close(fds[f]);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * ClipBytes());
}

void WholeClip(benchmark::State& state) {
  Root();
  const uint8_t productUID[16] = {};
  for (auto _ : state) {
    MXFClipWriter writer;
    if (writer.Open(u"C:\\bench\\clip.MXF", "ZARNVideo", "1.0", productUID, "clip", MakeFourCC("dv5p"), 0, 25, 1,
                    kChannels, 48000, 24, 25, 1) != 0) {
      state.SkipWithError("the clip did not open");
      return;
    }
    writer.SetStartTimecode(0, false);
    for (int n = 0; n < kFrames; ++n) {
      benchmark::DoNotOptimize(writer.WriteVideo(Frame().data(), int64_t(kFrameBytes)));
      for (int c = 0; c < kChannels; ++c)
        benchmark::DoNotOptimize(writer.WriteAudio(c, Frame().data(), int64_t(kChannelBytesPerFrame)));
    }
    writer.Close();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * ClipBytes());
}

}  // namespace

BENCHMARK(PlainFiles)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(WholeClip)->Unit(benchmark::kMillisecond)->UseRealTime();
