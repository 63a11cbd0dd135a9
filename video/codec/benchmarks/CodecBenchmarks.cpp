// Speed of the codec's kernels, each as ratios to anchors measured in the
// same run: the pixel converters against ffmpeg doing the same work on the
// same frame (its scale filter and its 'v210' encoder, one thread) and
// against memcpy of the same bytes; the vector transforms against their
// plain twins; RunChannels' overhead against one 1080-line frame period;
// the scalers and the Compressor's converters against memcpy of their
// destination bytes. The decoder and encoder on whole frames are in
// DVFrameBenchmarks.cpp, against libavcodec in this process.
// Read the ratio counters, not the times.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "video/codec/ChannelCompressor.h"
#include "video/codec/ChannelDecompressor.h"
#include "video/codec/CompressorConversion.h"
#include "video/codec/ImageScaler.h"
#include "video/codec/ChannelProcessor.h"
#include "video/codec/DVFormats.h"
#include "video/codec/CodecCpu.h"
#include "video/codec/PixelConversion.h"
#include "video/codec/Transforms.h"

namespace {

constexpr int kWidth = 1920;
constexpr int kLines = 1080;
constexpr int kFfmpegFrames = 20;

using Clock = std::chrono::steady_clock;

struct Frame {
  uint8_t* bytes;
  size_t size;
  explicit Frame(size_t n, unsigned seed = 1)
      : bytes(static_cast<uint8_t*>(std::aligned_alloc(64, (n + 63) / 64 * 64))), size(n) {
    std::mt19937 random(seed);
    for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<uint8_t>(random());
  }
  ~Frame() { std::free(bytes); }
};

// ffmpeg's real time per frame for `arguments` on one frame looped
// kFfmpegFrames times, less its time for one frame (start-up and
// probing), from its own -benchmark report. 0 when ffmpeg did not run.
double FfmpegSecondsPerFrame(const std::string& input, const std::string& arguments, int threads = 1) {
  auto run = [&](int loops) -> double {
    std::string command = "ffmpeg -nostdin -hide_banner -benchmark -threads " + std::to_string(threads) +
                          " -stream_loop " +
                          std::to_string(loops - 1) + " " + input + " " + arguments + " -f null - 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return -1;
    char line[512];
    double rtime = -1;
    while (fgets(line, sizeof(line), pipe)) {
      const char* at = std::strstr(line, "rtime=");
      if (at) rtime = std::atof(at + 6);
    }
    pclose(pipe);
    return rtime;
  };
  const double many = run(kFfmpegFrames), one = run(1);
  if (many < 0 || one < 0) return 0;
  return (many - one) / (kFfmpegFrames - 1);
}

std::string WriteFrame(const char* name, const uint8_t* bytes, size_t size) {
  static const std::string folder = [] {
    char name[] = "/tmp/codec-bench-XXXXXX";
    return std::string(mkdtemp(name) ? name : "/tmp");
  }();
  std::string path = folder + "/" + name;
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes), static_cast<std::streamsize>(size));
  return path;
}

template <class Fn>
double SecondsPerCall(Fn&& fn, int calls) {
  auto start = Clock::now();
  for (int i = 0; i < calls; ++i) fn();
  return std::chrono::duration<double>(Clock::now() - start).count() / calls;
}

void BM_ConvertYuv2ToArgb(benchmark::State& state) {
  Frame source(kWidth * kLines * 2), destination(kWidth * kLines * 4);
  for (size_t i = 0; i < source.size; ++i) source.bytes[i] = static_cast<uint8_t>(16 + source.bytes[i] % 220);
  for (auto _ : state) {
    ConvertYuv2ToArgb(1, source.bytes, destination.bytes, kWidth * 4, kWidth, kLines, 0);
    benchmark::ClobberMemory();
  }
  const double ours = SecondsPerCall(
      [&] { ConvertYuv2ToArgb(1, source.bytes, destination.bytes, kWidth * 4, kWidth, kLines, 0); }, 20);
  const double copy = SecondsPerCall([&] { std::memcpy(destination.bytes, source.bytes, source.size); }, 20);
  static const double ffmpeg = FfmpegSecondsPerFrame(
      "-f rawvideo -pixel_format uyvy422 -video_size 1920x1080 -i " +
          WriteFrame("frame.uyvy", source.bytes, source.size),
      "-filter_threads 1 -vf scale=in_color_matrix=bt709:in_range=tv:out_range=full -pix_fmt bgra");
  state.counters["ratio_to_ffmpeg_scale"] = ffmpeg > 0 ? ours / ffmpeg : -1;
  state.counters["ratio_to_memcpy"] = ours / copy;
}
BENCHMARK(BM_ConvertYuv2ToArgb)->Unit(benchmark::kMillisecond);

void BM_PackV210(benchmark::State& state) {
  std::vector<uint16_t> planar(static_cast<size_t>(kWidth) * 2 * kLines);
  std::mt19937 random(2);
  for (auto& s : planar) s = static_cast<uint16_t>(4 + random() % 1016);
  const int rowBytes = (kWidth + 47) / 48 * 128;
  Frame destination(static_cast<size_t>(rowBytes) * kLines);
  auto pack = [&] { PackV210(planar.data(), kWidth * 4, destination.bytes, rowBytes, kWidth, kLines); };
  for (auto _ : state) {
    pack();
    benchmark::ClobberMemory();
  }
  const double ours = SecondsPerCall(pack, 20);
  const double copy = SecondsPerCall(
      [&] { std::memcpy(destination.bytes, planar.data(), destination.size); }, 20);
  // ffmpeg's encoder reads the same samples as three planes.
  static const double ffmpeg = [&] {
    std::vector<uint16_t> planes(planar.size());
    for (int n = 0; n < kLines; ++n)
      for (int x = 0; x < kWidth; ++x) {
        const uint16_t* line = planar.data() + static_cast<size_t>(n) * 2 * kWidth;
        planes[static_cast<size_t>(n) * kWidth + x] = line[x];
        size_t plane = x & 1 ? 3 : 2;
        planes[static_cast<size_t>(kLines) * kWidth * plane / 2 + static_cast<size_t>(n) * (kWidth / 2) + x / 2] =
            line[kWidth + x];
      }
    return FfmpegSecondsPerFrame("-f rawvideo -pixel_format yuv422p10le -video_size 1920x1080 -i " +
                                     WriteFrame("frame.yuv422p10", reinterpret_cast<const uint8_t*>(planes.data()),
                                                planes.size() * 2),
                                 "-c:v v210");
  }();
  state.counters["ratio_to_ffmpeg_v210"] = ffmpeg > 0 ? ours / ffmpeg : -1;
  state.counters["ratio_to_memcpy"] = ours / copy;
}
BENCHMARK(BM_PackV210)->Unit(benchmark::kMillisecond);

// Blocks per second of a kernel and the ratio of its vector form's time to
// its plain twin's.
template <void (*Vector)(int16_t*), void (*Plain)(int16_t*)>
void BM_Dct(benchmark::State& state) {
  constexpr int kBlocks = 1024;
  std::vector<int16_t> blocks(64 * kBlocks);
  std::mt19937 random(3);
  for (auto& c : blocks) c = static_cast<int16_t>(static_cast<int>(random() % 512) - 256);
  std::vector<int16_t> work(blocks);
  auto run = [&](void (*kernel)(int16_t*)) {
    std::memcpy(work.data(), blocks.data(), blocks.size() * 2);
    for (int b = 0; b < kBlocks; ++b) kernel(work.data() + 64 * b);
  };
  for (auto _ : state) {
    run(Vector);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kBlocks);
  const double vector = SecondsPerCall([&] { run(Vector); }, 50);
  const double plain = SecondsPerCall([&] { run(Plain); }, 50);
  state.counters["ratio_to_plain_twin"] = vector / plain;
}
BENCHMARK(BM_Dct<InverseDct8x8Vector, InverseDct8x8Scalar>)->Name("BM_InverseDct8x8");
BENCHMARK(BM_Dct<ForwardDct8x8Vector, ForwardDct8x8Scalar>)->Name("BM_ForwardDct8x8");

class EmptyProcessor : public ChannelProcessor {
 public:
  void ProcessChannel(State*, int) override {}
  std::unique_ptr<State> CreateState() override { return std::make_unique<State>(); }
};

void BM_RunChannelsOverhead(benchmark::State& state) {
  CodecCpu::SetProcessorCount(4);
  EmptyProcessor processor;
  for (auto _ : state) processor.RunChannels(4);
  const double overhead = SecondsPerCall([&] { processor.RunChannels(4); }, 200);
  state.counters["ratio_to_1080_frame_period"] = overhead / 0.0334;
}
BENCHMARK(BM_RunChannelsOverhead)->Unit(benchmark::kMicrosecond);

}  // namespace

namespace {

// The frame scalers and the Compressor's converters on a 1920-wide (or
// 1440-wide for the widening ratios) frame, as a ratio of their time to
// memcpy of the destination bytes.
void BM_Scaler(benchmark::State& state) {
  const int ratio = static_cast<int>(state.range(0));
  const ScalerRatio& r = ScalerRatioOf(ratio);
  const int sourceWidth = r.upscale ? 960 : 1920, lines = 540;
  const int sourceRow = sourceWidth * 2;
  const int destinationRow = sourceRow / r.sourceGroup * r.destinationGroup;
  const int factor = ratio == 4 ? 2 : ratio == 5 ? 4 : 1;
  Frame source(static_cast<size_t>(sourceRow) * lines + 64), destination(static_cast<size_t>(destinationRow) * lines * factor);
  ImageScaler* scaler = nullptr;
  switch (ratio) {
    case 0: scaler = SelectScaler(960, 540, 1440, 540); break;
    case 1: scaler = SelectScaler(1920, 540, 1280, 540); break;
    case 2: scaler = SelectScaler(960, 540, 1280, 540); break;
    case 3: scaler = SelectScaler(1920, 540, 1440, 540); break;
    case 4: scaler = SelectScaler(960, 540, 1920, 1080); break;
    default: scaler = SelectScaler(960, 540, 3840, 2160); break;
  }
  auto scale = [&] { scaler->ScaleFrame(destination.bytes, source.bytes, destinationRow, sourceRow, lines); };
  for (auto _ : state) {
    scale();
    benchmark::ClobberMemory();
  }
  const double ours = SecondsPerCall(scale, 20);
  Frame copySource(destination.size);
  const double copy = SecondsPerCall([&] { std::memcpy(destination.bytes, copySource.bytes, destination.size); }, 20);
  state.counters["ratio_to_memcpy"] = ours / copy;
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(destination.size));
}
BENCHMARK(BM_Scaler)->Arg(0)->Arg(1)->Arg(2)->Arg(3)->Arg(4)->Arg(5)->Name("BM_Scaler_2to3_3to2_3to4_4to3_2x2_4x4")
    ->Unit(benchmark::kMillisecond);

template <void (*Convert)(int, const uint8_t*, int32_t, uint8_t*, int, int), int kV210>
void BM_CompressorConverter(benchmark::State& state) {
  Frame source(static_cast<size_t>(kWidth) * kLines * 4);
  const size_t row = kV210 ? static_cast<size_t>((kWidth + 47) / 48 * 128) : static_cast<size_t>(kWidth) * 2;
  Frame destination(row * kLines);
  auto convert = [&] { Convert(1, source.bytes, kWidth * 4, destination.bytes, kWidth, kLines); };
  for (auto _ : state) {
    convert();
    benchmark::ClobberMemory();
  }
  const double ours = SecondsPerCall(convert, 20);
  const double copy = SecondsPerCall([&] { std::memcpy(destination.bytes, source.bytes, destination.size); }, 20);
  state.counters["ratio_to_memcpy"] = ours / copy;
}
BENCHMARK(BM_CompressorConverter<ConvertArgbTo2vuy, 0>)->Name("BM_ConvertArgbTo2vuy")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CompressorConverter<ConvertArgbToV210, 1>)->Name("BM_ConvertArgbToV210")->Unit(benchmark::kMillisecond);

}  // namespace
