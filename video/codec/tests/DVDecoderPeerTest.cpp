// Frames of outside encoders read by our decoder: ffmpeg's dvvideo encoder
// in every profile it offers (types 5, 6, 3, 4, 2, 1, 0, 9) and libdv's
// encoder (type 5). Our '2vuy' reading is held against ffmpeg's own
// decoding of the same file and against the source, our 32-bit pixels
// against ffmpeg's decoding taken to bgra with the same matrix.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/win32/testing/TestSupport.h"
#include "video/codec/ChannelCompressor.h"
#include "video/codec/ChannelDecompressor.h"
#include "video/codec/tests/CodecTestSupport.h"
#include "video/codec/tests/DVEncoderTestSupport.h"

using namespace dvtest;

namespace {

std::string Size(const SDType& t) { return std::to_string(t.width) + "x" + std::to_string(t.lines); }

std::vector<uint8_t> DecodeOurs(const SDType& t, int mode, const uint8_t* frame, int bytesPerPixel) {
  codectest::AlignedBytes out(static_cast<size_t>(t.width) * t.lines * bytesPerPixel);
  ChannelDecompressor decoder(t.type, mode);
  decoder.DecodeFrame(frame, t.frameBytes, out.data(), t.width * bytesPerPixel, 0);
  return std::vector<uint8_t>(out.data(), out.data() + out.size());
}

// Luma PSNR of two '2vuy' pictures.
double LumaPsnr(const uint8_t* a, const uint8_t* b, size_t bytes) { return PlanePsnr(a, b, bytes, 0); }

struct Figures {
  int colourLargest = 0;
  double colourWithin2 = 0;
  double toFfmpeg = 99;
  double oursToSource = 0;
  double ffmpegToSource = 0;
  int lumaLargestToSource = 0;
  int argbLargest = 0;
  double argbWithin2 = 0;
};

// Our decoding of each frame of `file` against ffmpeg's reading of it.
std::vector<Figures> Compare(const SDType& t, const std::string& folder, const std::string& file,
                             const std::vector<uint8_t>& source) {
  const std::string matrix = DVFormats::IsHD(t.type) ? "bt709" : "bt601";
  Run(folder, "ffmpeg -nostdin -hide_banner -v error -y -f dv -i " + file + " -pix_fmt uyvy422 -f rawvideo " + file +
                  ".yuv");
  Run(folder, "ffmpeg -nostdin -hide_banner -v error -y -f dv -i " + file + " -sws_flags neighbor+accurate_rnd+full_chroma_int+bitexact -vf scale=in_color_matrix=" + matrix +
                  ":in_range=tv:out_range=pc -pix_fmt bgra -f rawvideo " + file + ".bgra");
  const std::vector<uint8_t> dv = ReadFile(folder + "/" + file);
  const std::vector<uint8_t> theirs = ReadFile(folder + "/" + file + ".yuv");
  const std::vector<uint8_t> theirsArgb = ReadFile(folder + "/" + file + ".bgra");
  const size_t frameSize = static_cast<size_t>(t.width) * 2 * t.lines;
  const size_t frames = dv.size() / t.frameBytes;
  EXPECT_EQ(theirs.size(), frames * frameSize);
  EXPECT_EQ(theirsArgb.size(), frames * frameSize * 2);
  // Our '2vuy' taken to bgra by ffmpeg: the colour stage of our 32-bit
  // store alone (4:2:2 types; the 4:1:1 '2vuy' is smoothed).
  std::vector<uint8_t> oursYuv, oursArgb;
  for (size_t f = 0; f < frames; ++f) {
    const std::vector<uint8_t> y = DecodeOurs(t, kDecode2vuy, dv.data() + f * t.frameBytes, 2);
    const std::vector<uint8_t> a = DecodeOurs(t, kDecodeArgb, dv.data() + f * t.frameBytes, 4);
    oursYuv.insert(oursYuv.end(), y.begin(), y.end());
    oursArgb.insert(oursArgb.end(), a.begin(), a.end());
  }
  WriteFile(folder + "/" + file + ".ours.yuv", oursYuv);
  Run(folder, "ffmpeg -nostdin -hide_banner -v error -y -f rawvideo -pixel_format uyvy422 -video_size " + Size(t) +
                  " -i " + file + ".ours.yuv -sws_flags neighbor+accurate_rnd+full_chroma_int+bitexact "
                  "-vf scale=in_color_matrix=" + matrix + ":in_range=tv:out_range=pc -pix_fmt bgra -f rawvideo " +
                  file + ".ours.bgra");
  const std::vector<uint8_t> oursConverted = ReadFile(folder + "/" + file + ".ours.bgra");
  std::vector<Figures> figures;
  if (oursConverted.size() != oursArgb.size()) return figures;
  if (theirs.size() != frames * frameSize || theirsArgb.size() != frames * frameSize * 2) return figures;
  for (size_t f = 0; f < frames; ++f) {
    const uint8_t* frame = dv.data() + f * t.frameBytes;
    const std::vector<uint8_t> ours = DecodeOurs(t, kDecode2vuy, frame, 2);
    const std::vector<uint8_t> argb = DecodeOurs(t, kDecodeArgb, frame, 4);
    Figures g;
    g.toFfmpeg = LumaPsnr(ours.data(), theirs.data() + f * frameSize, frameSize);
    g.oursToSource = LumaPsnr(ours.data(), source.data() + f * frameSize, frameSize);
    g.ffmpegToSource = LumaPsnr(theirs.data() + f * frameSize, source.data() + f * frameSize, frameSize);
    for (size_t i = 1; i < frameSize; i += 2)
      g.lumaLargestToSource =
          std::max(g.lumaLargestToSource, std::abs(static_cast<int>(ours[i]) - source[f * frameSize + i]));
    const uint8_t* reference = theirsArgb.data() + f * frameSize * 2;
    size_t within = 0, count = 0;
    for (size_t i = 0; i < argb.size(); ++i) {
      if (i % 4 == 3) continue;
      const int d = std::abs(static_cast<int>(argb[i]) - reference[i]);
      g.argbLargest = std::max(g.argbLargest, d);
      within += d <= 2;
      ++count;
    }
    g.argbWithin2 = static_cast<double>(within) / static_cast<double>(count);
    // The colour stage alone, away from the pixels whose '2vuy' samples sit
    // at its clamps (1 and 254), where the two inputs differ.
    within = 0;
    count = 0;
    for (size_t i = 0; i < argb.size(); ++i) {
      if (i % 4 == 3) continue;
      const size_t pixel = i / 4;
      const uint8_t* pair = ours.data() + (pixel & ~size_t{1}) * 2;
      const uint8_t luma = pair[pixel % 2 ? 3 : 1];
      auto clamped = [](uint8_t v) { return v == 1 || v == 254; };
      if (clamped(pair[0]) || clamped(pair[2]) || clamped(luma)) continue;
      const int d = std::abs(static_cast<int>(argb[i]) - oursConverted[f * frameSize * 2 + i]);
      g.colourLargest = std::max(g.colourLargest, d);
      within += d <= 2;
      ++count;
    }
    g.colourWithin2 = count ? static_cast<double>(within) / static_cast<double>(count) : 1.0;
    figures.push_back(g);
  }
  return figures;
}

// Against ffmpeg's decoding of the same frame, luma at 48 dB or more.
// Against the source, never more than 0.5 dB below ffmpeg's figure (and
// below 50 dB not more than 0.5 above it either). The alternating lines are
// the one picture where that cannot hold: every block carries the same few
// strong vertical coefficients, and whether a sample lands on its level or
// one off depends on how each decoder's weights place them (ours are the
// standard's exact ones); where ours falls further behind there, every
// luma sample must still be within one level of the source.
// 32-bit pixels: the two decodings agree within 2 levels on nearly every
// sample; the rest, where coefficients weighted apart meet a steep edge,
// stay within 6. For the 4:2:2 types our colour stage alone (our '2vuy'
// taken to bgra by ffmpeg) is within 2 levels wherever the '2vuy' does not
// clamp.
void Check(const SDType& t, const Figures& g, const char* name) {
  EXPECT_GE(g.toFfmpeg, 48.0) << name;
  if (std::string(name) == "lines" && g.oursToSource < g.ffmpegToSource - 0.5) {
    EXPECT_LE(g.lumaLargestToSource, 1) << name;
  } else {
    EXPECT_GE(g.oursToSource, g.ffmpegToSource - 0.5) << name;
  }
  if (g.ffmpegToSource < 50.0) {
    EXPECT_LE(g.oursToSource, g.ffmpegToSource + 0.5) << name;
  }
  EXPECT_GE(g.argbWithin2, 0.994) << name;
  EXPECT_LE(g.argbLargest, 6) << name;
  if (!DVFormats::Is411(t.type)) {
    EXPECT_LE(g.colourLargest, 2) << name;
  }
}

class DVDecoderPeers : public ::testing::TestWithParam<int> {};

TEST_P(DVDecoderPeers, FfmpegsFramesReadAsFfmpegReadsThem) {
  const SDType& t = TypeInfo(GetParam());
  const std::string folder = platform::testing::MakeTempFolder("dvdecpeer");
  std::vector<uint8_t> source;
  for (const char* name : kSourceNames) {
    std::vector<uint8_t> frames = MakeSource(name, t.width, t.lines, t.rate);
    // The first of its two frames: the second differs only in time.
    source.insert(source.end(), frames.begin(), frames.begin() + static_cast<std::ptrdiff_t>(frames.size() / 2));
  }
  WriteFile(folder + "/source.yuv", source);
  dvtest::Run(folder, std::string("ffmpeg -nostdin -hide_banner -v error -y -f rawvideo -pixel_format uyvy422 -video_size ") +
                  Size(t) + " -framerate " + t.rate + " -i source.yuv -c:v dvvideo -pix_fmt " + t.pixelFormat +
                  " -f dv theirs.dv");
  const std::vector<Figures> figures = Compare(t, folder, "theirs.dv", source);
  ASSERT_EQ(figures.size(), 6u);
  for (size_t f = 0; f < figures.size(); ++f) {
    const Figures& g = figures[f];
    std::printf("type %d %-11s: ours to ffmpeg's decoding %.2f dB; to the source ours %.2f, ffmpeg's "
                "%.2f dB; 32-bit pixels largest difference %d, %.4f within 2; colour stage %d, %.5f within 2\n",
                t.type, kSourceNames[f], g.toFfmpeg, g.oursToSource, g.ffmpegToSource, g.argbLargest,
                g.argbWithin2, g.colourLargest, g.colourWithin2);
    Check(t, g, kSourceNames[f]);
  }
}

// Our encoder's frames: ffmpeg's decoder and ours must agree on them too.
TEST_P(DVDecoderPeers, OurFramesReadAsFfmpegReadsThem) {
  const SDType& t = TypeInfo(GetParam());
  const std::string folder = platform::testing::MakeTempFolder("dvdecours");
  const size_t frameSize = static_cast<size_t>(t.width) * 2 * t.lines;
  std::vector<uint8_t> source, encoded;
  ChannelCompressor compressor(kSource2vuy, t.type);
  for (const char* name : kSourceNames) {
    std::vector<uint8_t> frames = MakeSource(name, t.width, t.lines, t.rate);
    // The first of its two frames: the second differs only in time.
    source.insert(source.end(), frames.begin(), frames.begin() + static_cast<std::ptrdiff_t>(frames.size() / 2));
  }
  encoded.resize(source.size() / frameSize * t.frameBytes);
  for (size_t f = 0; f < source.size() / frameSize; ++f)
    compressor.EncodeFrame(0, source.data() + f * frameSize, t.width * 2, encoded.data() + f * t.frameBytes,
                           t.frameBytes);
  WriteFile(folder + "/ours.dv", encoded);
  const std::vector<Figures> figures = Compare(t, folder, "ours.dv", source);
  ASSERT_EQ(figures.size(), 6u);
  for (size_t f = 0; f < figures.size(); ++f) {
    const Figures& g = figures[f];
    std::printf("ours type %d %-11s: ours to ffmpeg's decoding %.2f dB; to the source ours %.2f, "
                "ffmpeg's %.2f dB; 32-bit pixels largest difference %d, %.4f within 2\n",
                t.type, kSourceNames[f], g.toFfmpeg, g.oursToSource, g.ffmpegToSource, g.argbLargest,
                g.argbWithin2);
    Check(t, g, kSourceNames[f]);
  }
}

INSTANTIATE_TEST_SUITE_P(Types, DVDecoderPeers, ::testing::Values(5, 6, 3, 4, 2, 1, 0, 9),
                         [](const ::testing::TestParamInfo<int>& info) { return "Type" + std::to_string(info.param); });

TEST(DVDecoderPeersLibdv, LibdvsType5FramesReadAsFfmpegReadsThem) {
  const SDType& t = TypeInfo(5);
  const std::string folder = platform::testing::MakeTempFolder("dvdeclibdv");
  std::vector<uint8_t> source, encoded;
  const size_t frameSize = static_cast<size_t>(t.width) * 2 * t.lines;
  for (const char* name : kSourceNames) {
    std::vector<uint8_t> frames = MakeSource(name, t.width, t.lines, t.rate);
    // The first of its two frames: the second differs only in time.
    source.insert(source.end(), frames.begin(), frames.begin() + static_cast<std::ptrdiff_t>(frames.size() / 2));
  }
  for (size_t f = 0; f < source.size() / frameSize; ++f) {
    const std::vector<uint8_t> one = EncodeWithLibdv(source.data() + f * frameSize);
    ASSERT_EQ(one.size(), t.frameBytes) << "libdv could not encode frame " << f;
    encoded.insert(encoded.end(), one.begin(), one.end());
  }
  WriteFile(folder + "/libdv.dv", encoded);
  const std::vector<Figures> figures = Compare(t, folder, "libdv.dv", source);
  ASSERT_EQ(figures.size(), 6u);
  for (size_t f = 0; f < figures.size(); ++f) {
    const Figures& g = figures[f];
    std::printf("libdv type 5 %-11s: ours to ffmpeg's decoding %.2f dB; to the source ours %.2f, "
                "ffmpeg's %.2f dB; 32-bit pixels largest difference %d, %.4f within 2\n",
                kSourceNames[f], g.toFfmpeg, g.oursToSource, g.ffmpegToSource, g.argbLargest,
                g.argbWithin2);
    Check(t, g, kSourceNames[f]);
  }
}

}  // namespace
