// Speed of the codec's kernels, each as ratios to anchors measured in the
// same run: the pixel converters against ffmpeg doing the same work on the
// same frame (its scale filter and its 'v210' encoder, one thread) and
// against memcpy of the same bytes; the vector transforms against their
// plain twins; RunChannels' overhead against one 1080-line frame period;
// the decoder against ffmpeg's on the same DIF file; the scalers and the
// Compressor's converters against memcpy of their destination bytes.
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

// The encoder's test picture of a type: ramps with some noise, a picture
// that takes every quantiser's work.
void FillEncodePicture(Frame& source, int width, int lines) {
  for (int y = 0; y < lines; ++y)
    for (int x = 0; x < 2 * width; ++x) {
      uint8_t& b = source.bytes[static_cast<size_t>(y) * width * 2 + x];
      b = static_cast<uint8_t>(16 + ((x * 3 + y * 2) % 200 + b % 16) % 220);
    }
}

// Run only inside callgrind (CODEC_ENCODE_FRAMES=type,frames): encodes
// that many frames, so that the difference between two counts is the
// instructions of the frames alone.
void BM_EncodeUnderCallgrind(benchmark::State& state, int type, int frames) {
  const int width = kDVPictureSizes[type].width, lines = kDVPictureSizes[type].lines;
  const size_t frameBytes = DVFormats::StandardFrameBytes(type);
  Frame source(static_cast<size_t>(width) * lines * 2, 5), destination(frameBytes);
  FillEncodePicture(source, width, lines);
  CodecCpu::SetProcessorCount(2);
  ChannelCompressor compressor(1, type);
  for (auto _ : state)
    for (int f = 0; f < frames; ++f)
      compressor.EncodeFrame(1, source.bytes, width * 2, destination.bytes, frameBytes);
}
const bool kUnderCallgrindRegistered = [] {
  const char* request = std::getenv("CODEC_ENCODE_FRAMES");
  int type = 0, frames = 0;
  if (request && std::sscanf(request, "%d,%d", &type, &frames) == 2 && type >= 0 && type <= 9 && frames > 0)
    benchmark::RegisterBenchmark("BM_EncodeUnderCallgrind", BM_EncodeUnderCallgrind, type, frames)->Iterations(1);
  return true;
}();

// Instructions callgrind counts for `frames` frames of the type, start-up
// included; 0 when valgrind did not run.
double CallgrindInstructions(int type, int frames) {
  char self[4096];
  const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
  if (length <= 0) return 0;
  self[length] = 0;
  const std::string out = WriteFrame(("callgrind" + std::to_string(type) + "." + std::to_string(frames)).c_str(),
                                     nullptr, 0);
  const std::string command = "CODEC_ENCODE_FRAMES=" + std::to_string(type) + "," + std::to_string(frames) +
                              " valgrind --tool=callgrind --callgrind-out-file=" + out + " " + self +
                              " --benchmark_filter=BM_EncodeUnderCallgrind > /dev/null 2>&1";
  if (std::system(command.c_str()) != 0) return 0;
  std::ifstream file(out);
  std::string line;
  double total = 0;
  while (std::getline(file, line))
    if (line.rfind("summary:", 0) == 0 || line.rfind("totals:", 0) == 0) total = std::atof(line.c_str() + line.find(':') + 1);
  return total;
}

// The instructions callgrind counts for ffmpeg running `arguments` over
// `input` looped `loops` times; 0 when it did not run.
double FfmpegInstructions(const std::string& input, const std::string& arguments, int loops, const std::string& out) {
  const std::string command = "valgrind --tool=callgrind --callgrind-out-file=" + out +
                              " ffmpeg -nostdin -hide_banner -v error -threads 2 -stream_loop " +
                              std::to_string(loops - 1) + " " + input + " " + arguments + " -f null - > /dev/null 2>&1";
  if (std::system(command.c_str()) != 0) return 0;
  std::ifstream file(out);
  std::string line;
  double total = 0;
  while (std::getline(file, line))
    if (line.rfind("summary:", 0) == 0 || line.rfind("totals:", 0) == 0) total = std::atof(line.c_str() + line.find(':') + 1);
  return total;
}

// Encoding one frame of a DV type from '2vuy' (ours, two threads) against
// ffmpeg's dvvideo encoder on the same picture already in its planar
// sampling (two threads), as frames per second of ours over ffmpeg's; and
// callgrind's instructions per frame, ours and as a ratio to ffmpeg's,
// which do not depend on the machine's load (nor see the threads: one
// channel, as types 5 and 6 have, runs on one thread only).
void BM_EncodeFrame(benchmark::State& state) {
  const int type = static_cast<int>(state.range(0));
  const int width = kDVPictureSizes[type].width, lines = kDVPictureSizes[type].lines;
  const size_t frameBytes = DVFormats::StandardFrameBytes(type);
  Frame source(static_cast<size_t>(width) * lines * 2, 5), destination(frameBytes);
  FillEncodePicture(source, width, lines);
  const int processors = CodecCpu::ProcessorCount();
  CodecCpu::SetProcessorCount(2);
  ChannelCompressor compressor(1, type);
  auto encode = [&] { compressor.EncodeFrame(1, source.bytes, width * 2, destination.bytes, frameBytes); };
  for (auto _ : state) {
    encode();
    benchmark::ClobberMemory();
  }
  const double ours = SecondsPerCall(encode, 10);
  CodecCpu::SetProcessorCount(processors);
  const std::string size = std::to_string(width) + "x" + std::to_string(lines);
  const char* planar = DVFormats::Is411(type) ? "yuv411p" : "yuv422p";
  const char* rate = type == 0 ? "60000/1001" : (type == 4 || type == 6) ? "25" : type == 1 ? "25" : "30000/1001";
  const std::string uyvy = WriteFrame(("encode" + std::to_string(type) + ".uyvy").c_str(), source.bytes, source.size);
  const std::string planarPath = uyvy + "." + planar;
  const std::string convert = "ffmpeg -nostdin -v error -y -f rawvideo -pixel_format uyvy422 -video_size " + size +
                              " -i " + uyvy + " -pix_fmt " + planar + " -f rawvideo " + planarPath;
  const bool converted = std::system(convert.c_str()) == 0;
  const std::string input = "-f rawvideo -pixel_format " + std::string(planar) + " -video_size " + size +
                            " -framerate " + rate + " -i " + planarPath;
  // -threads before the input sets the reading side only: the encoder's
  // own two threads are an output option.
  const std::string encoder = "-c:v dvvideo -threads 2";
  const double ffmpeg = converted ? FfmpegSecondsPerFrame(input, encoder, 2) : 0;
  state.counters["frames_per_second"] = 1.0 / ours;
  state.counters["ratio_to_ffmpeg"] = ffmpeg > 0 ? ffmpeg / ours : -1;
  const double one = CallgrindInstructions(type, 1), three = CallgrindInstructions(type, 3);
  const double instructions = one > 0 && three > one ? (three - one) / 2 : -1;
  state.counters["instructions_per_frame"] = instructions;
  // ffmpeg's instructions per frame the same way, over one and five frames.
  const std::string out = WriteFrame(("ffmpeg-callgrind" + std::to_string(type)).c_str(), nullptr, 0);
  const double theirsOne = converted ? FfmpegInstructions(input, encoder, 1, out + ".1") : 0;
  const double theirsFive = converted ? FfmpegInstructions(input, encoder, 5, out + ".5") : 0;
  const double theirs = theirsOne > 0 && theirsFive > theirsOne ? (theirsFive - theirsOne) / 4 : -1;
  state.counters["instructions_ratio_to_ffmpeg"] = instructions > 0 && theirs > 0 ? instructions / theirs : -1;
}
BENCHMARK(BM_EncodeFrame)->Arg(2)->Arg(0)->Arg(3)->Arg(5)->Unit(benchmark::kMillisecond);

}  // namespace

namespace {

// Decoding one frame of a DV type (ours on two threads) against ffmpeg's
// decoder on the same DIF file (two threads): mode 1 against its plain
// decoding, mode 0 against its decoding taken to bgra. Real time is 29.97
// frames a second for the 1080-line types, 59.94 for the 720-line ones.
// The machine may be shared: ours and ffmpeg's are timed in turns
// (kDecodeRounds of each), and the counters are medians, the ratio the
// median of the rounds' ratios.
constexpr int kDecodeRounds = 5;

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n == 0 ? 0 : (n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2);
}

void BM_DecodeFrame(benchmark::State& state) {
  const int type = static_cast<int>(state.range(0));
  const int mode = static_cast<int>(state.range(1));
  const int width = kDVPictureSizes[type].width, lines = kDVPictureSizes[type].lines;
  const size_t frameBytes = DVFormats::StandardFrameBytes(type);
  Frame source(static_cast<size_t>(width) * lines * 2, 5), frame(frameBytes);
  for (int y = 0; y < lines; ++y)
    for (int x = 0; x < 2 * width; ++x) {
      uint8_t& b = source.bytes[static_cast<size_t>(y) * width * 2 + x];
      b = static_cast<uint8_t>(16 + ((x * 3 + y * 2) % 200 + b % 16) % 220);
    }
  ChannelCompressor compressor(1, type);
  compressor.EncodeFrame(1, source.bytes, width * 2, frame.bytes, frameBytes);
  const int processors = CodecCpu::ProcessorCount();
  const int bytesPerPixel = mode == 0 ? 4 : 2;
  Frame picture(static_cast<size_t>(width) * lines * bytesPerPixel);
  ChannelDecompressor decoder(type, mode);
  auto decode = [&] { decoder.DecodeFrame(frame.bytes, frameBytes, picture.bytes, width * bytesPerPixel, 0); };
  CodecCpu::SetProcessorCount(2);
  for (auto _ : state) {
    decode();
    benchmark::ClobberMemory();
  }
  const std::string path = WriteFrame(("decode" + std::to_string(type) + ".dif").c_str(), frame.bytes, frameBytes);
  std::vector<double> ours, theirs, ratios;
  for (int round = 0; round < kDecodeRounds; ++round) {
    CodecCpu::SetProcessorCount(2);
    const double o = SecondsPerCall(decode, 20);
    CodecCpu::SetProcessorCount(processors);
    const double f = FfmpegSecondsPerFrame("-f dv -i " + path, mode == 0 ? "-pix_fmt bgra" : "", 2);
    ours.push_back(o);
    if (f > 0) {
      theirs.push_back(f);
      ratios.push_back(f / o);
    }
  }
  CodecCpu::SetProcessorCount(processors);
  const double oursMedian = Median(ours);
  state.counters["frames_per_second"] = 1.0 / oursMedian;
  state.counters["ffmpeg_frames_per_second"] = theirs.empty() ? -1 : 1.0 / Median(theirs);
  state.counters["ratio_to_ffmpeg"] = ratios.empty() ? -1 : Median(ratios);
  state.counters["ratio_to_real_time"] = (1.0 / oursMedian) / (lines >= 1080 ? 29.97 : lines == 720 ? 59.94 : 29.97);
}
BENCHMARK(BM_DecodeFrame)
    ->Args({2, 1})->Args({2, 0})->Args({0, 1})->Args({0, 0})->Args({3, 1})->Args({3, 0})->Args({5, 1})->Args({5, 0})
    ->Unit(benchmark::kMillisecond);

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
