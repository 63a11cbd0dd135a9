// The DV decoder and encoder on whole frames against libavcodec's DV
// decoder and encoder, linked into this program and run in the same
// process on the same frames at the same thread count (1 or 2), each over a
// run of many frames (six pictures of a moving scene, cycled), so that a
// frame-threaded anchor keeps its threads busy from frame to frame and only
// fills and drains its pipeline once a run.
//
// Decoding: mode 1 ('2vuy') against libavcodec's plain decoding into its
// planar picture (no conversion on its side: time_ratio_to_libavcodec),
// and against the same followed by libswscale's conversion to the same
// '2vuy' bytes (uyvy422: time_ratio_to_libavcodec_uyvy); mode 0 (32-bit pixels)
// against its decoding followed by libswscale's conversion of each picture
// to 'bgra' (limited-range BT.601 or BT.709 in, full-range out, as ours),
// with the scaler given the same thread count. The frames decoded come
// from our encoder (source 0) or from libavcodec's (source 1).
//
// Encoding: ours from '2vuy' (the Compressor's default search) against
// libavcodec's encoder from its planar picture of the same frame.
//
// Ours and the anchor run in turns, kRounds of each; each round gives the
// ratio of our time per frame to the anchor's (below 1: ours is faster);
// the counters are the medians. Run the program pinned to two processors
// (taskset -c A,B), so that neither side takes more cores than its thread
// count says: libavcodec's frame threads work beside the thread that feeds
// them and converts their pictures.
#include <benchmark/benchmark.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "video/codec/ChannelCompressor.h"
#include "video/codec/ChannelDecompressor.h"
#include "video/codec/CodecCpu.h"
#include "video/codec/DVFormats.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kPictures = 6;
constexpr int kRounds = 7;

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n == 0 ? 0 : (n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2);
}

// 64-byte aligned bytes.
struct Bytes {
  uint8_t* data = nullptr;
  size_t size = 0;
  explicit Bytes(size_t n) : data(static_cast<uint8_t*>(std::aligned_alloc(64, (n + 127) / 64 * 64))), size(n) {
    std::memset(data, 0, (n + 127) / 64 * 64);
  }
  ~Bytes() { std::free(data); }
  Bytes(const Bytes&) = delete;
  Bytes& operator=(const Bytes&) = delete;
};

AVRational FrameRate(int type) {
  switch (type) {
    case 0: return {60000, 1001};
    case 9: return {50, 1};
    case 1: case 4: case 6: return {25, 1};
    default: return {30000, 1001};
  }
}

// Picture f of a moving scene in '2vuy': luminance ramps and a moving bar,
// chrominance ramps, noise of a few levels on everything (what a camera
// gives), within video range.
void FillPicture(uint8_t* picture, int width, int lines, int f) {
  std::mt19937 random(static_cast<unsigned>(17 + f));
  for (int y = 0; y < lines; ++y) {
    uint8_t* row = picture + static_cast<size_t>(y) * width * 2;
    for (int x = 0; x < width; x += 2) {
      const int shifted = x + 12 * f;
      const int bar = ((shifted / 48 + y / 64) & 1) ? 40 : 0;
      for (int p = 0; p < 2; ++p) {
        const int luma = 40 + (shifted + p + 2 * y) % 150 + bar + static_cast<int>(random() % 12);
        row[2 * (x + p) + 1] = static_cast<uint8_t>(std::min(235, luma));
      }
      row[2 * x] = static_cast<uint8_t>(64 + (x * 128 / width + f * 3) % 128 + random() % 6);
      row[2 * x + 2] = static_cast<uint8_t>(64 + (y * 128 / lines + x / 40) % 128 + random() % 6);
    }
  }
}

bool Is411(int type) { return DVFormats::Is411(type); }

// The same picture as libavcodec's planar frame (4:2:2, or 4:1:1 from the
// first pair of each group of four pixels).
AVFrame* PlanarPicture(const uint8_t* picture, int width, int lines, bool is411) {
  AVFrame* frame = av_frame_alloc();
  frame->format = is411 ? AV_PIX_FMT_YUV411P : AV_PIX_FMT_YUV422P;
  frame->width = width;
  frame->height = lines;
  if (av_frame_get_buffer(frame, 64) < 0) throw std::runtime_error("no frame buffer");
  const int step = is411 ? 4 : 2;
  for (int y = 0; y < lines; ++y) {
    const uint8_t* row = picture + static_cast<size_t>(y) * width * 2;
    uint8_t* luma = frame->data[0] + static_cast<ptrdiff_t>(y) * frame->linesize[0];
    uint8_t* cb = frame->data[1] + static_cast<ptrdiff_t>(y) * frame->linesize[1];
    uint8_t* cr = frame->data[2] + static_cast<ptrdiff_t>(y) * frame->linesize[2];
    for (int x = 0; x < width; ++x) luma[x] = row[2 * x + 1];
    for (int x = 0; x < width; x += step) {
      cb[x / step] = row[2 * x];
      cr[x / step] = row[2 * x + 2];
    }
  }
  return frame;
}

AVCodecContext* OpenEncoder(int type, int threads) {
  const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_DVVIDEO);
  if (!codec) throw std::runtime_error("libavcodec has no DV encoder");
  AVCodecContext* context = avcodec_alloc_context3(codec);
  context->width = kDVPictureSizes[type].width;
  context->height = kDVPictureSizes[type].lines;
  context->pix_fmt = Is411(type) ? AV_PIX_FMT_YUV411P : AV_PIX_FMT_YUV422P;
  context->framerate = FrameRate(type);
  context->time_base = av_inv_q(context->framerate);
  context->thread_count = threads;
  context->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
  if (avcodec_open2(context, codec, nullptr) < 0) throw std::runtime_error("libavcodec's DV encoder did not open");
  return context;
}

// A frame's pictures, in '2vuy' and as libavcodec's planar frames.
struct Pictures {
  int type;
  int width, lines;
  std::vector<std::unique_ptr<Bytes>> packed;
  std::vector<AVFrame*> planar;
  explicit Pictures(int t) : type(t), width(kDVPictureSizes[t].width), lines(kDVPictureSizes[t].lines) {
    for (int f = 0; f < kPictures; ++f) {
      packed.push_back(std::make_unique<Bytes>(static_cast<size_t>(width) * lines * 2));
      FillPicture(packed.back()->data, width, lines, f);
      planar.push_back(PlanarPicture(packed.back()->data, width, lines, Is411(t)));
      planar.back()->pts = f;
    }
  }
  ~Pictures() {
    for (AVFrame*& frame : planar) av_frame_free(&frame);
  }
};

// Compressed frames of the pictures: by our encoder or by libavcodec's.
std::vector<std::unique_ptr<Bytes>> CompressedFrames(const Pictures& pictures, int source) {
  const size_t frameBytes = DVFormats::StandardFrameBytes(pictures.type);
  std::vector<std::unique_ptr<Bytes>> frames;
  if (source == 0) {
    ChannelCompressor compressor(1, pictures.type);
    for (int f = 0; f < kPictures; ++f) {
      frames.push_back(std::make_unique<Bytes>(frameBytes));
      compressor.EncodeFrame(1, pictures.packed[f]->data, pictures.width * 2, frames.back()->data, frameBytes);
    }
    return frames;
  }
  AVCodecContext* context = OpenEncoder(pictures.type, 1);
  AVPacket* packet = av_packet_alloc();
  for (int f = 0; f <= kPictures; ++f) {
    if (avcodec_send_frame(context, f < kPictures ? pictures.planar[f] : nullptr) < 0)
      throw std::runtime_error("libavcodec's DV encoder refused a frame");
    while (avcodec_receive_packet(context, packet) == 0) {
      if (static_cast<size_t>(packet->size) != frameBytes) throw std::runtime_error("libavcodec made a frame of another size");
      frames.push_back(std::make_unique<Bytes>(frameBytes));
      std::memcpy(frames.back()->data, packet->data, frameBytes);
      av_packet_unref(packet);
    }
  }
  av_packet_free(&packet);
  avcodec_free_context(&context);
  return frames;
}

// libavcodec's decoder over the frames, with libswscale's conversion of
// each picture to `target` unless that is AV_PIX_FMT_NONE.
class AnchorDecoder {
 public:
  AnchorDecoder(int type, AVPixelFormat target, int threads, const std::vector<std::unique_ptr<Bytes>>& frames)
      : fType(type), fTarget(target), fThreads(threads) {
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_DVVIDEO);
    if (!codec) throw std::runtime_error("libavcodec has no DV decoder");
    fContext = avcodec_alloc_context3(codec);
    fContext->thread_count = threads;
    fContext->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
    if (avcodec_open2(fContext, codec, nullptr) < 0) throw std::runtime_error("libavcodec's DV decoder did not open");
    for (const auto& frame : frames) {
      AVPacket* packet = av_packet_alloc();
      if (av_new_packet(packet, static_cast<int>(frame->size)) < 0) throw std::runtime_error("no packet");
      std::memcpy(packet->data, frame->data, frame->size);
      fPackets.push_back(packet);
    }
    fFrame = av_frame_alloc();
    fConverted = av_frame_alloc();
  }
  ~AnchorDecoder() {
    for (AVPacket*& packet : fPackets) av_packet_free(&packet);
    av_frame_free(&fFrame);
    av_frame_free(&fConverted);
    sws_freeContext(fScaler);
    avcodec_free_context(&fContext);
  }

  // Seconds per frame over `count` frames, the pipeline drained at the end.
  double Run(int count) {
    const auto start = Clock::now();
    int received = 0;
    for (int i = 0; i < count; ++i) {
      if (avcodec_send_packet(fContext, fPackets[static_cast<size_t>(i) % fPackets.size()]) < 0)
        throw std::runtime_error("libavcodec's DV decoder refused a frame");
      received += Receive();
    }
    avcodec_send_packet(fContext, nullptr);
    received += Receive();
    avcodec_flush_buffers(fContext);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (received != count) throw std::runtime_error("libavcodec's DV decoder lost frames");
    return seconds / count;
  }

 private:
  int Receive() {
    int frames = 0;
    while (avcodec_receive_frame(fContext, fFrame) == 0) {
      if (fTarget != AV_PIX_FMT_NONE) Convert();
      av_frame_unref(fFrame);
      ++frames;
    }
    return frames;
  }
  void Convert() {
    if (!fScaler) {
      fScaler = sws_alloc_context();
      av_opt_set_int(fScaler, "srcw", fFrame->width, 0);
      av_opt_set_int(fScaler, "srch", fFrame->height, 0);
      av_opt_set_int(fScaler, "src_format", fFrame->format, 0);
      av_opt_set_int(fScaler, "dstw", fFrame->width, 0);
      av_opt_set_int(fScaler, "dsth", fFrame->height, 0);
      av_opt_set_int(fScaler, "dst_format", fTarget, 0);
      av_opt_set_int(fScaler, "sws_flags", kScalerFlags, 0);
      av_opt_set_int(fScaler, "threads", fThreads, 0);
      if (sws_init_context(fScaler, nullptr, nullptr) < 0) throw std::runtime_error("libswscale did not start");
      const int* matrix = sws_getCoefficients(DVFormats::IsHD(fType) ? SWS_CS_ITU709 : SWS_CS_ITU601);
      // Limited range in; full-range pixels out ('2vuy' stays limited).
      const bool rgb = fTarget == AV_PIX_FMT_BGRA;
      sws_setColorspaceDetails(fScaler, matrix, 0, rgb ? sws_getCoefficients(SWS_CS_DEFAULT) : matrix, rgb ? 1 : 0, 0,
                               1 << 16, 1 << 16);
      fConverted->format = fTarget;
      fConverted->width = fFrame->width;
      fConverted->height = fFrame->height;
      if (av_frame_get_buffer(fConverted, 64) < 0) throw std::runtime_error("no frame buffer");
    }
    sws_scale(fScaler, fFrame->data, fFrame->linesize, 0, fFrame->height, fConverted->data, fConverted->linesize);
  }

  // The scaler's quickest way (no scaling is asked: the flags choose the
  // chroma upsampling of its general path).
  static constexpr int kScalerFlags = SWS_FAST_BILINEAR;

  int fType;
  AVPixelFormat fTarget;
  int fThreads;
  AVCodecContext* fContext = nullptr;
  std::vector<AVPacket*> fPackets;
  AVFrame* fFrame = nullptr;
  AVFrame* fConverted = nullptr;
  SwsContext* fScaler = nullptr;
};

// libavcodec's encoder over the pictures. Its encoder cannot be flushed
// after draining: each run opens a fresh one (its threads start before the
// clock does).
class AnchorEncoder {
 public:
  AnchorEncoder(int type, int threads, const Pictures& pictures)
      : fType(type), fThreads(threads), fPictures(pictures), fPacket(av_packet_alloc()) {}
  ~AnchorEncoder() { av_packet_free(&fPacket); }
  double Run(int count) {
    AVCodecContext* context = OpenEncoder(fType, fThreads);
    const auto start = Clock::now();
    int received = 0;
    for (int i = 0; i < count; ++i) {
      AVFrame* frame = fPictures.planar[static_cast<size_t>(i) % kPictures];
      frame->pts = i;
      if (avcodec_send_frame(context, frame) < 0) throw std::runtime_error("libavcodec's DV encoder refused a frame");
      received += Receive(context);
    }
    avcodec_send_frame(context, nullptr);
    received += Receive(context);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    avcodec_free_context(&context);
    if (received != count) throw std::runtime_error("libavcodec's DV encoder lost frames");
    return seconds / count;
  }

 private:
  int Receive(AVCodecContext* context) {
    int packets = 0;
    while (avcodec_receive_packet(context, fPacket) == 0) {
      av_packet_unref(fPacket);
      ++packets;
    }
    return packets;
  }
  int fType, fThreads;
  const Pictures& fPictures;
  AVPacket* fPacket;
};

// Frames per round: about a tenth of a second of work on each side.
int FramesPerRound(int type) { return DVFormats::IsHD(type) ? 24 : 60; }

// Ours and the anchor in turns; with `second`, a second anchor in the same
// rounds, reported under `secondName`.
template <class Ours, class Theirs>
void Interleave(benchmark::State& state, int threads, int count, Ours&& ours, Theirs&& theirs,
                std::function<double(int)> second = nullptr, const std::string& secondName = "") {
  const int processors = CodecCpu::ProcessorCount();
  std::vector<double> oursTimes, theirTimes, ratios, secondTimes, secondRatios;
  for (auto _ : state) {
    // One unmeasured round each: caches, the thread pool, libavcodec's
    // threads and buffers.
    CodecCpu::SetProcessorCount(threads);
    ours(count);
    theirs(count);
    if (second) second(count);
    for (int round = 0; round < kRounds; ++round) {
      const double o = ours(count);
      const double t = theirs(count);
      oursTimes.push_back(o);
      theirTimes.push_back(t);
      ratios.push_back(o / t);
      if (second) {
        const double u = second(count);
        secondTimes.push_back(u);
        secondRatios.push_back(o / u);
      }
    }
  }
  CodecCpu::SetProcessorCount(processors);
  state.counters["ms_per_frame"] = 1000 * Median(oursTimes);
  state.counters["libavcodec_ms_per_frame"] = 1000 * Median(theirTimes);
  state.counters["time_ratio_to_libavcodec"] = Median(ratios);
  if (second) {
    state.counters["libavcodec_" + secondName + "_ms_per_frame"] = 1000 * Median(secondTimes);
    state.counters["time_ratio_to_libavcodec_" + secondName] = Median(secondRatios);
  }
}

// Arguments: codec type, output mode, threads, source of the frames.
void BM_DecodeFrame(benchmark::State& state) {
  const int type = static_cast<int>(state.range(0));
  const int mode = static_cast<int>(state.range(1));
  const int threads = static_cast<int>(state.range(2));
  const int source = static_cast<int>(state.range(3));
  const Pictures pictures(type);
  const auto frames = CompressedFrames(pictures, source);
  const size_t frameBytes = DVFormats::StandardFrameBytes(type);
  const int bytesPerPixel = mode == kDecodeArgb ? 4 : 2;
  Bytes picture(static_cast<size_t>(pictures.width) * pictures.lines * bytesPerPixel);
  ChannelDecompressor decoder(type, mode);
  AnchorDecoder anchor(type, mode == kDecodeArgb ? AV_PIX_FMT_BGRA : AV_PIX_FMT_NONE, threads, frames);
  auto ours = [&](int count) {
    const auto start = Clock::now();
    for (int i = 0; i < count; ++i) {
      decoder.DecodeFrame(frames[static_cast<size_t>(i) % frames.size()]->data, frameBytes, picture.data,
                          pictures.width * bytesPerPixel, 0);
      benchmark::ClobberMemory();
    }
    return std::chrono::duration<double>(Clock::now() - start).count() / count;
  };
  if (mode != kDecode2vuy) {
    Interleave(state, threads, FramesPerRound(type), ours, [&](int count) { return anchor.Run(count); });
    return;
  }
  // Mode 1 also against libavcodec's picture taken to the same '2vuy'
  // bytes (libswscale's uyvy422).
  AnchorDecoder packed(type, AV_PIX_FMT_UYVY422, threads, frames);
  Interleave(
      state, threads, FramesPerRound(type), ours, [&](int count) { return anchor.Run(count); },
      [&](int count) { return packed.Run(count); }, "uyvy");
}

// Arguments: codec type, threads.
void BM_EncodeFrame(benchmark::State& state) {
  const int type = static_cast<int>(state.range(0));
  const int threads = static_cast<int>(state.range(1));
  const Pictures pictures(type);
  const size_t frameBytes = DVFormats::StandardFrameBytes(type);
  Bytes frame(frameBytes);
  ChannelCompressor compressor(1, type);
  AnchorEncoder anchor(type, threads, pictures);
  double reencoded = 0, frames = 0;
  auto ours = [&](int count) {
    const auto start = Clock::now();
    for (int i = 0; i < count; ++i) {
      compressor.EncodeFrame(1, pictures.packed[static_cast<size_t>(i) % kPictures]->data, pictures.width * 2,
                             frame.data, frameBytes);
      benchmark::ClobberMemory();
      reencoded += compressor.ReencodedSegments();
    }
    frames += count;
    return std::chrono::duration<double>(Clock::now() - start).count() / count;
  };
  Interleave(state, threads, FramesPerRound(type) / 2, ours, [&](int count) { return anchor.Run(count); });
  // A split 4:1:1 frame's second-half segments encoded again.
  if (DVFormats::Is411(type)) state.counters["reencoded_segments_per_frame"] = reencoded / frames;
}

// The types libavcodec reads and writes: all but the full-raster ones.
constexpr int kAnchoredTypes[] = {0, 1, 2, 3, 4, 5, 6, 9};

void DecodeArguments(benchmark::internal::Benchmark* b) {
  for (int source = 0; source < 2; ++source)
    for (int type : kAnchoredTypes)
      for (int mode : {kDecode2vuy, kDecodeArgb})
        for (int threads : {1, 2}) b->Args({type, mode, threads, source});
}
BENCHMARK(BM_DecodeFrame)
    ->ArgNames({"type", "mode", "threads", "source"})
    ->Apply(DecodeArguments)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

void EncodeArguments(benchmark::internal::Benchmark* b) {
  for (int type : kAnchoredTypes)
    for (int threads : {1, 2}) b->Args({type, threads});
}
BENCHMARK(BM_EncodeFrame)
    ->ArgNames({"type", "threads"})
    ->Apply(EncodeArguments)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
