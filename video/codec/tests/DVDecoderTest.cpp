// The DV decoder on frames whose answer is known: frames of DC 0 whose
// blocks end at once, the ranges of each output mode, single-field
// decoding, the 4:1:1 chroma smoothing, and our encoder's frames of every
// type read back (the full-raster types have no outside decoder, so this
// is their only reading).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/win32/intrin.h"
#include "video/codec/ChannelCompressor.h"
#include "video/codec/CodecCpu.h"
#include "video/codec/ChannelDecompressor.h"
#include "video/codec/DVFormats.h"
#include "video/codec/PixelConversion.h"
#include "video/codec/tests/CodecTestSupport.h"
#include "video/codec/Transforms.h"
#include "video/codec/src/DVCProHDCompressor.h"
#include "video/codec/src/DifVlc.h"
#include "video/codec/tests/DVEncoderTestSupport.h"

namespace {

using codectest::AlignedBytes;

size_t FrameBytesOf(int type) {
  if (type == 7) return 648000;  // 'FRPr' 1080 lines' size at 720: S = 900
  if (type == 8) return 842400;
  return DVFormats::StandardFrameBytes(type);
}

int Width(int type) { return kDVPictureSizes[type].width; }
int Lines(int type) { return kDVPictureSizes[type].lines; }

// A frame of the type whose every video block has DC 0, 8-8 mode, class 0
// and its end of block right after the header bits.
std::vector<uint8_t> FlatFrame(int type, size_t frameBytes) {
  std::vector<uint8_t> frame(frameBytes, 0);
  for (int c = 0; c < DVFormats::ChannelsPerFrame(type); ++c) {
    // Types 0 and 9 read the channel number from the first block.
    frame[DVFormats::ChannelOffset(type, c, DVFormats::SegmentBytes(type, frameBytes)) + 1] = c == 0 ? 0x07 : 0x0F;
    auto iterator = CreateMacroBlockIterator(type);
    DVFormats::ForEachSegment(type, frame.data(), frame.size(), c, *iterator,
                              [&](uint8_t* segment, const MacroBlockPlacement*) {
                                if (DVFormats::IsFullRaster(type)) {
                                  // Header zero: QNO 0, DC 0; the stream is 40 ends of block.
                                  uint8_t* stream = segment + 80;
                                  for (int b = 0; b < 40; ++b) {
                                    const int bit = 4 * b;
                                    // 0110 at bit `bit` of the unit stream, units little-endian.
                                    const int unit = bit / 16, at = bit % 16;
                                    uint16_t word = static_cast<uint16_t>(stream[2 * unit] | stream[2 * unit + 1] << 8);
                                    word |= static_cast<uint16_t>(0x6 << (12 - at));
                                    stream[2 * unit] = static_cast<uint8_t>(word);
                                    stream[2 * unit + 1] = static_cast<uint8_t>(word >> 8);
                                  }
                                  return;
                                }
                                const bool sd = !DVFormats::IsHD(type);
                                const int sdAreas[6] = {4, 18, 32, 46, 60, 70};
                                const int hdAreas[8] = {4, 14, 24, 34, 44, 54, 64, 72};
                                for (int m = 0; m < 5; ++m) {
                                  uint8_t* block = segment + 80 * m;
                                  block[0] = 0x90;
                                  block[3] = 0x0F;
                                  for (int a = 0; a < (sd ? 6 : 8); ++a) {
                                    const int at = sd ? sdAreas[a] : hdAreas[a];
                                    block[at] = 0;           // DC bits 8-1
                                    block[at + 1] = 0x06;    // DC bit 0, mode, class, then 0110
                                  }
                                }
                              });
  }
  return frame;
}

// A picture with smooth and sharp detail, as '2vuy'.
std::vector<uint8_t> TestPicture(int width, int lines) {
  std::vector<uint8_t> picture(static_cast<size_t>(width) * lines * 2);
  for (int y = 0; y < lines; ++y)
    for (int x = 0; x < width; x += 2) {
      uint8_t* p = picture.data() + (static_cast<size_t>(y) * width + x) * 2;
      auto luma = [&](int px) {
        double v = 110 + 50 * std::sin(px / 9.0) * std::cos(y / 7.0) + 40.0 * px / width;
        if ((px / 64 + y / 48) % 5 == 0) v += 45;
        return static_cast<uint8_t>(v < 16 ? 16 : (v > 235 ? 235 : v));
      };
      p[0] = static_cast<uint8_t>(128 + 60 * std::sin(x / 80.0 + y / 50.0));
      p[1] = luma(x);
      p[2] = static_cast<uint8_t>(128 + 50 * std::cos(x / 60.0 - y / 90.0));
      p[3] = luma(x + 1);
    }
  return picture;
}

std::vector<uint8_t> Encode(int type, const std::vector<uint8_t>& picture, size_t frameBytes) {
  ChannelCompressor compressor(kSource2vuy, type);
  std::vector<uint8_t> frame(frameBytes, 0);
  compressor.EncodeFrame(0, picture.data(), Width(type) * 2, frame.data(), frame.size());
  return frame;
}

std::vector<uint8_t> Decode(int type, int mode, const std::vector<uint8_t>& frame, int32_t pitch, int singleField,
                            size_t bytes) {
  AlignedBytes out(bytes, 0xA5);
  ChannelDecompressor decoder(type, mode);
  decoder.DecodeFrame(frame.data(), frame.size(), out.data(), pitch, singleField);
  return std::vector<uint8_t>(out.data(), out.data() + out.size());
}

class DVDecoderTypes : public ::testing::TestWithParam<int> {};

TEST_P(DVDecoderTypes, FlatFrameOfDCZeroIsMidGrey) {
  const int type = GetParam();
  const int w = Width(type), h = Lines(type);
  const std::vector<uint8_t> frame = FlatFrame(type, FrameBytesOf(type));
  const std::vector<uint8_t> argb = Decode(type, kDecodeArgb, frame, w * 4, 0, static_cast<size_t>(w) * h * 4);
  for (size_t i = 0; i < argb.size(); i += 4) {
    ASSERT_EQ(argb[i], 130) << "pixel " << i / 4;
    ASSERT_EQ(argb[i + 1], 130) << "pixel " << i / 4;
    ASSERT_EQ(argb[i + 2], 130) << "pixel " << i / 4;
    ASSERT_EQ(argb[i + 3], 255) << "pixel " << i / 4;
  }
  const std::vector<uint8_t> yuv = Decode(type, kDecode2vuy, frame, w * 2, 0, static_cast<size_t>(w) * h * 2);
  for (size_t i = 0; i < yuv.size(); ++i) ASSERT_EQ(yuv[i], 128) << "byte " << i;
  const int v210Pitch = (w + 47) / 48 * 128;
  const std::vector<uint8_t> v210 = Decode(type, kDecodeV210, frame, v210Pitch, 0, static_cast<size_t>(v210Pitch) * h);
  for (int line = 0; line < h; ++line)
    for (int word = 0; word < (w + 5) / 6 * 4; ++word) {
      const uint8_t* p = v210.data() + static_cast<size_t>(line) * v210Pitch + 4 * word;
      const uint32_t v = p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
      ASSERT_EQ(v, 512u | 512u << 10 | 512u << 20) << "line " << line << " word " << word;
    }
}

TEST_P(DVDecoderTypes, OutputModesKeepTheirRanges) {
  const int type = GetParam();
  const int w = Width(type), h = Lines(type);
  // Extremes that the transform overshoots: black and white bars.
  std::vector<uint8_t> picture(static_cast<size_t>(w) * h * 2);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; x += 2) {
      uint8_t* p = picture.data() + (static_cast<size_t>(y) * w + x) * 2;
      const bool white = ((x / 6) + (y / 5)) % 2 == 0;
      p[0] = white ? 240 : 16;
      p[1] = p[3] = white ? 235 : 16;
      p[2] = white ? 16 : 240;
    }
  const std::vector<uint8_t> frame = Encode(type, picture, FrameBytesOf(type));
  const std::vector<uint8_t> yuv = Decode(type, kDecode2vuy, frame, w * 2, 0, static_cast<size_t>(w) * h * 2);
  int extremes = 0;
  for (uint8_t v : yuv) {
    ASSERT_NE(v, 0);
    ASSERT_NE(v, 255);
    extremes += v == 1 || v == 254;
  }
  EXPECT_GT(extremes, 0) << "the bars should reach the clamps";
  const int v210Pitch = (w + 47) / 48 * 128;
  const std::vector<uint8_t> v210 = Decode(type, kDecodeV210, frame, v210Pitch, 0, static_cast<size_t>(v210Pitch) * h);
  for (int line = 0; line < h; ++line)
    for (int word = 0; word < (w + 5) / 6 * 4; ++word) {
      const uint8_t* p = v210.data() + static_cast<size_t>(line) * v210Pitch + 4 * word;
      const uint32_t v = p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
      for (int s = 0; s < 3; ++s) {
        const uint32_t sample = (v >> (10 * s)) & 0x3FF;
        ASSERT_GE(sample, 4u) << "line " << line << " word " << word;
        ASSERT_LE(sample, 1019u) << "line " << line << " word " << word;
      }
      ASSERT_EQ(v >> 30, 0u);
    }
}

// Round trip ours -> ours: luma and chroma PSNR against the source, above
// floors taken from the first green run.
struct Floor {
  int type;
  double luma;
  double chroma;
};

TEST_P(DVDecoderTypes, OurEncoderRoundTripsThroughOurDecoder) {
  const int type = GetParam();
  const int w = Width(type), h = Lines(type);
  const std::vector<uint8_t> picture = TestPicture(w, h);
  const std::vector<uint8_t> frame = Encode(type, picture, FrameBytesOf(type));
  const std::vector<uint8_t> yuv = Decode(type, kDecode2vuy, frame, w * 2, 0, picture.size());
  const double y = dvtest::PlanePsnr(yuv.data(), picture.data(), picture.size(), 0);
  const double cb = dvtest::PlanePsnr(yuv.data(), picture.data(), picture.size(), 1);
  const double cr = dvtest::PlanePsnr(yuv.data(), picture.data(), picture.size(), 2);
  std::printf("type %d: round trip PSNR Y %.2f Cb %.2f Cr %.2f dB\n", type, y, cb, cr);
  // The first green run's figures less half a decibel.
  static const Floor kFloors[10] = {{0, 53.0, 53.8}, {1, 52.8, 54.7}, {2, 52.8, 54.7}, {3, 50.3, 52.7},
                                    {4, 50.3, 52.7}, {5, 50.3, 51.5}, {6, 50.3, 51.5}, {7, 56.4, 58.5},
                                    {8, 57.0, 59.7}, {9, 53.0, 53.8}};
  EXPECT_GE(y, kFloors[type].luma);
  EXPECT_GE(std::min(cb, cr), kFloors[type].chroma);
}

INSTANTIATE_TEST_SUITE_P(Types, DVDecoderTypes, ::testing::Range(0, 10),
                         [](const ::testing::TestParamInfo<int>& info) { return "Type" + std::to_string(info.param); });

// The full-raster types at the frame sizes of two formats each: S = 900 and
// 1170 for type 7, S = 400 ('FRPr') and 520 for type 8.
// Floors: the first green run less half a decibel.
struct FullRasterCase {
  int type;
  size_t frameBytes;
  double luma;
};

class DVDecoderFullRaster : public ::testing::TestWithParam<FullRasterCase> {};

TEST_P(DVDecoderFullRaster, RoundTripsAtTheFormatsSize) {
  const FullRasterCase c = GetParam();
  const int w = Width(c.type), h = Lines(c.type);
  const std::vector<uint8_t> picture = TestPicture(w, h);
  const std::vector<uint8_t> frame = Encode(c.type, picture, c.frameBytes);
  const std::vector<uint8_t> yuv = Decode(c.type, kDecode2vuy, frame, w * 2, 0, picture.size());
  const double y = dvtest::PlanePsnr(yuv.data(), picture.data(), picture.size(), 0);
  std::printf("type %d, %zu bytes: round trip PSNR Y %.2f dB\n", c.type, c.frameBytes, y);
  EXPECT_GE(y, c.luma);
}

INSTANTIATE_TEST_SUITE_P(Sizes, DVDecoderFullRaster,
                         ::testing::Values(FullRasterCase{7, 648000, 56.4}, FullRasterCase{7, 842400, 56.3},
                                           FullRasterCase{8, 648000, 54.6}, FullRasterCase{8, 842400, 57.0}));

// 'v210' in and out of a full-raster frame: the 10-bit samples come back
// through the single-precision path.
TEST(DVDecoderFullRaster10Bit, V210RoundTripsThroughTheFloatPath) {
  for (int type : {7, 8}) {
    const int w = Width(type), h = Lines(type);
    const std::vector<uint8_t> picture = TestPicture(w, h);
    const int pitch = (w + 47) / 48 * 128;
    // The picture's samples at four times their 8-bit value, plus a ramp
    // in the low bits, packed by the codec's own 'v210' packing.
    std::vector<uint16_t> planar(static_cast<size_t>(w) * 2 * h);
    for (int line = 0; line < h; ++line)
      for (int x = 0; x < w; ++x) {
        const uint8_t* p = picture.data() + (static_cast<size_t>(line) * w + x) * 2;
        planar[static_cast<size_t>(line) * 2 * w + x] = static_cast<uint16_t>(p[1] * 4 + (x + line) % 4);
        // Chroma Cb, Cr alternating: byte 0 of an even pixel's pair, byte 2
        // of an odd one's, which is where the odd pixel's bytes begin.
        planar[static_cast<size_t>(line) * 2 * w + w + x] = static_cast<uint16_t>(p[0] * 4);
      }
    AlignedBytes v210(static_cast<size_t>(pitch) * h);
    PackV210(planar.data(), 4 * w, v210.data(), pitch, w, h);
    ChannelCompressor compressor(kSourceV210, type);
    std::vector<uint8_t> frame(842400, 0);
    compressor.EncodeFrame(0, v210.data(), pitch, frame.data(), frame.size());
    const std::vector<uint8_t> out = Decode(type, kDecodeV210, frame, pitch, 0, static_cast<size_t>(pitch) * h);
    // Luma samples: sample 1, 3, 5 ... of each line's stream.
    double sum = 0;
    size_t count = 0;
    for (int line = 0; line < h; ++line) {
      const uint8_t* a = out.data() + static_cast<size_t>(line) * pitch;
      const uint8_t* b = v210.data() + static_cast<size_t>(line) * pitch;
      for (int n = 1; n < 2 * w; n += 2) {
        auto sample = [&](const uint8_t* row) {
          const uint8_t* word = row + 4 * (n / 3);
          const uint32_t v = word[0] | word[1] << 8 | word[2] << 16 | static_cast<uint32_t>(word[3]) << 24;
          return static_cast<int>((v >> (10 * (n % 3))) & 0x3FF);
        };
        const int d = sample(a) - sample(b);
        sum += d * d;
        ++count;
      }
    }
    const double psnr = 10 * std::log10(1023.0 * 1023.0 / (sum / static_cast<double>(count)));
    std::printf("type %d 'v210': round trip luma PSNR %.2f dB (10-bit)\n", type, psnr);
    EXPECT_GE(psnr, 55.0) << "type " << type;
  }
}

// Single field: a type-2 frame into a 1080-line buffer. Pitch P fills the
// first 540 rows (the Renderer's way), pitch 2P every second row (the
// Decompressor's); each produced row is line 2r of the whole picture. The
// same for the 4:1:1, 4:2:2 and full-raster stores.
TEST(DVDecoderSingleField, FillsHalfTheRowsAtEitherPitch) {
  for (int type : {2, 5, 3, 8}) {
    const int w = Width(type), h = Lines(type);
    const std::vector<uint8_t> frame = Encode(type, TestPicture(w, h), FrameBytesOf(type));
    const size_t row = static_cast<size_t>(w) * 4;
    const std::vector<uint8_t> whole = Decode(type, kDecodeArgb, frame, w * 4, 0, row * h);
    const std::vector<uint8_t> packed = Decode(type, kDecodeArgb, frame, w * 4, 1, row * h);
    const std::vector<uint8_t> spread = Decode(type, kDecodeArgb, frame, w * 8, 1, row * h);
    const std::vector<uint8_t> untouched(row, 0xA5);
    for (int r = 0; r < h; ++r) {
      const uint8_t* p = packed.data() + r * row;
      if (r < h / 2)
        ASSERT_EQ(std::memcmp(p, whole.data() + 2 * r * row, row), 0) << "type " << type << " row " << r;
      else
        ASSERT_EQ(std::memcmp(p, untouched.data(), row), 0) << "type " << type << " row " << r;
      const uint8_t* s = spread.data() + r * row;
      if (r % 2 == 0)
        ASSERT_EQ(std::memcmp(s, whole.data() + r * row, row), 0) << "type " << type << " row " << r;
      else
        ASSERT_EQ(std::memcmp(s, untouched.data(), row), 0) << "type " << type << " row " << r;
    }
  }
}

// In 'v210' a single field packs the first half of the planar picture:
// at pitch 2P each packed row is line 2r of the whole picture.
TEST(DVDecoderSingleField, V210PacksTheFieldsLines) {
  for (int type : {2, 4}) {
    const int w = Width(type), h = Lines(type);
    const std::vector<uint8_t> frame = Encode(type, TestPicture(w, h), FrameBytesOf(type));
    const size_t row = static_cast<size_t>((w + 47) / 48 * 128);
    const std::vector<uint8_t> whole = Decode(type, kDecodeV210, frame, static_cast<int32_t>(row), 0, row * h);
    const std::vector<uint8_t> spread = Decode(type, kDecodeV210, frame, static_cast<int32_t>(2 * row), 1, row * h);
    const std::vector<uint8_t> untouched(row, 0xA5);
    for (int r = 0; r < h; ++r)
      ASSERT_EQ(std::memcmp(spread.data() + r * row, r % 2 ? untouched.data() : whole.data() + r * row, row), 0)
          << "type " << type << " row " << r;
  }
}

// A negative pitch from the last row's address writes the picture bottom
// up, in every mode.
TEST(DVDecoderBottomUp, NegativePitchFlipsThePicture) {
  for (int type : {5, 0}) {
    const int w = Width(type), h = Lines(type);
    const std::vector<uint8_t> frame = Encode(type, TestPicture(w, h), FrameBytesOf(type));
    for (int mode : {kDecodeArgb, kDecode2vuy, kDecodeV210}) {
      const int pitch = mode == kDecodeArgb ? w * 4 : mode == kDecode2vuy ? w * 2 : (w + 47) / 48 * 128;
      const size_t bytes = static_cast<size_t>(pitch) * h;
      const std::vector<uint8_t> down = Decode(type, mode, frame, pitch, 0, bytes);
      AlignedBytes up(bytes, 0xA5);
      ChannelDecompressor decoder(type, mode);
      decoder.DecodeFrame(frame.data(), frame.size(), up.data() + (h - 1) * static_cast<size_t>(pitch), -pitch, 0);
      for (int r = 0; r < h; ++r)
        ASSERT_EQ(std::memcmp(up.data() + static_cast<size_t>(r) * pitch, down.data() + static_cast<size_t>(h - 1 - r) * pitch,
                              static_cast<size_t>(pitch)),
                  0)
            << "type " << type << " mode " << mode << " row " << r;
    }
  }
}

// 4:1:1 in '2vuy': in every group of four pixels the second pair's chroma
// is the mean of its own group's first pair and the next group's; the last
// group repeats its first pair.
TEST(DVDecoder411, SecondPairChromaIsTheMeanOfItsNeighbours) {
  for (int type : {5, 6}) {
    const int w = Width(type), h = Lines(type);
    const std::vector<uint8_t> frame = Encode(type, TestPicture(w, h), FrameBytesOf(type));
    const std::vector<uint8_t> yuv = Decode(type, kDecode2vuy, frame, w * 2, 0, static_cast<size_t>(w) * h * 2);
    for (int line = 0; line < h; ++line) {
      const uint8_t* row = yuv.data() + static_cast<size_t>(line) * w * 2;
      for (int j = 0; j < 180; ++j) {
        const uint8_t* g = row + 8 * j;
        const int cb = j < 179 ? (g[0] + g[8]) >> 1 : g[0];
        const int cr = j < 179 ? (g[2] + g[10]) >> 1 : g[2];
        ASSERT_EQ(g[4], cb) << "type " << type << " line " << line << " group " << j;
        ASSERT_EQ(g[6], cr) << "type " << type << " line " << line << " group " << j;
      }
    }
  }
}

// The SD types in 'v210' carry the picture: each luma sample is the '2vuy'
// one at four times its value (the SD store fills the planar picture).
TEST(DVDecoderSDv210, CarriesThePictureAtTenBits) {
  for (int type : {3, 5}) {
    const int w = Width(type), h = Lines(type);
    const std::vector<uint8_t> frame = Encode(type, TestPicture(w, h), FrameBytesOf(type));
    const std::vector<uint8_t> yuv = Decode(type, kDecode2vuy, frame, w * 2, 0, static_cast<size_t>(w) * h * 2);
    const int pitch = (w + 47) / 48 * 128;
    const std::vector<uint8_t> v210 = Decode(type, kDecodeV210, frame, pitch, 0, static_cast<size_t>(pitch) * h);
    for (int line = 0; line < h; ++line)
      for (int x = 0; x < w; ++x) {
        const int n = 2 * x + 1;
        const uint8_t* word = v210.data() + static_cast<size_t>(line) * pitch + 4 * (n / 3);
        const uint32_t v = word[0] | word[1] << 8 | word[2] << 16 | static_cast<uint32_t>(word[3]) << 24;
        const int sample = static_cast<int>((v >> (10 * (n % 3))) & 0x3FF);
        ASSERT_EQ(sample, yuv[(static_cast<size_t>(line) * w + x) * 2 + 1] * 4)
            << "type " << type << " line " << line << " pixel " << x;
      }
  }
}

// Frames short of their type's size, and null buffers, are not decoded.
TEST(DVDecoderEdges, ShortFramesAndNullBuffersLeaveTheDestination) {
  for (int type : {5, 2, 7}) {
    const int w = Width(type), h = Lines(type);
    const size_t bytes = type == 7 ? 79 * 720 : DVFormats::StandardFrameBytes(type) - 1;
    const std::vector<uint8_t> frame(bytes, 0);
    const std::vector<uint8_t> out = Decode(type, kDecodeArgb, frame, w * 4, 0, static_cast<size_t>(w) * h * 4);
    for (uint8_t v : out) ASSERT_EQ(v, 0xA5) << "type " << type;
    ChannelDecompressor decoder(type, kDecodeArgb);
    decoder.DecodeFrame(nullptr, bytes + 1000000, nullptr, w * 4, 0);  // returns without touching anything
  }
}

// Every word our encoder writes is read back as the word it meant.
TEST(DVDecoderWords, EveryEncoderWordDecodesBack) {
  DifVlc::BuildTables();
  const DifVlc::DecodedWord* table = DifVlc::DecodeTable();
  auto read = [&](uint32_t word, uint32_t sign) {
    const int length = static_cast<int>(word >> 16);
    return table[((word & 0xFFFF) | sign) << (16 - length) & 0xFFFF];
  };
  for (int a = 1; a < 256; ++a)
    for (int d = 1; d <= DifVlc::LongestJointRun(a); ++d)
      for (uint32_t sign = 0; sign < 2; ++sign) {
        const uint32_t word = DifVlc::JointCode(d, a);
        const DifVlc::DecodedWord w = read(word, sign);
        ASSERT_EQ(w.length, word >> 16) << "a " << a << " d " << d;
        ASSERT_EQ(w.run, d - 1) << "a " << a << " d " << d;
        ASSERT_EQ(w.amplitude, sign ? -a : a) << "a " << a << " d " << d;
      }
  for (int d = 2; d < 64; ++d) {
    const uint32_t word = DifVlc::RunCode(d);
    const DifVlc::DecodedWord w = read(word, 0);
    ASSERT_EQ(w.length, word >> 16) << "d " << d;
    ASSERT_EQ(w.run, d - 2) << "d " << d;
    ASSERT_EQ(w.amplitude, 0) << "d " << d;
  }
  const DifVlc::DecodedWord end = read(DifVlc::kEndOfBlockBits << 16 | DifVlc::kEndOfBlock, 0);
  EXPECT_EQ(end.length, 4);
  EXPECT_EQ(end.run, DifVlc::kEndOfBlockRun);
}

// The 2-4-8 inverse undoes the encoder's forward transform within its
// rounding.
TEST(DVDecoderTransforms, Inverse248UndoesTheForwardTransform) {
  uint32_t seed = 12345;
  for (int trial = 0; trial < 200; ++trial) {
    int16_t block[64], samples[64];
    for (int i = 0; i < 64; ++i) {
      seed = seed * 1103515245 + 12345;
      samples[i] = static_cast<int16_t>(static_cast<int>((seed >> 16) % 256) - 128);
      block[i] = samples[i];
    }
    ForwardDct248(block);
    ASSERT_EQ(Inverse248DCT(block), 0);
    for (int i = 0; i < 64; ++i) ASSERT_NEAR(block[i], samples[i], 1) << "trial " << trial << " sample " << i;
  }
  EXPECT_EQ(Inverse248DCT(nullptr), kTransformNullBlock);
}

// The HD class rule the encoder chose: a block of index q whose peak took
// n doublings is sent with class class0(q) + n, and the decoder's step of
// that class and QNO is the encoder's step times 2^n.
TEST(DVDecoderClassRule, ReconstructsWithTheEncodersStep) {
  for (int q = 1; q <= DVCProHDCompressor::kMaxIndex; ++q)
    for (int peak : {0, 1, 2, 5, 9, 17, 40, 200}) {
      int n = 0, cls = 0;
      DVCProHDCompressor::BlockScale(q, peak, &n, &cls);
      ASSERT_EQ(ChannelDecompressor::HDStep(cls, DVCProHDCompressor::Qno(q)), DVCProHDCompressor::Step(q) << n)
          << "index " << q << " peak " << peak;
    }
  // The factors: T(p) = W(p) << (5 + n(p / 4)) stays below 32768, T(0) = 2048.
  for (int m = 0; m < 4; ++m) {
    EXPECT_EQ(ChannelDecompressor::HDFactor(m, 0), 2048);
    for (int p = 1; p < 64; ++p) {
      EXPECT_EQ(ChannelDecompressor::HDFactor(m, p), kHDWeights[m][p] << (5 + ChannelDecompressor::HDShift(m, p)));
      EXPECT_LT(ChannelDecompressor::HDFactor(m, p), 32768);
    }
  }
  EXPECT_EQ(ChannelDecompressor::HDShift(0, 0), 5);  // 1080 luminance 0x5454...
  EXPECT_EQ(ChannelDecompressor::HDShift(3, 63), 1);  // 720 chrominance ...2111
}

// Frames of noise: every pattern, valid or not, ends its blocks inside its
// segment and the decoder writes only the picture.
TEST(DVDecoderEdges, NoiseFramesDecodeWithinThePicture) {
  uint32_t seed = 77;
  for (int type = 0; type < 10; ++type) {
    const size_t bytes = FrameBytesOf(type);
    std::vector<uint8_t> frame(bytes);
    for (auto& b : frame) {
      seed = seed * 1664525 + 1013904223;
      b = static_cast<uint8_t>(seed >> 24);
    }
    // Types 0 and 9: both channels name one channel number, as a damaged
    // frame may (the channels decode side by side all the same).
    if (type == 0 || type == 9)
      frame[DVFormats::ChannelOffset(type, 1, DVFormats::kSegmentBytes) + 1] = frame[1];
    for (int mode : {kDecodeArgb, kDecode2vuy, kDecodeV210}) {
      const int w = Width(type), h = Lines(type);
      const int pitch = mode == kDecodeArgb ? w * 4 : mode == kDecode2vuy ? w * 2 : (w + 47) / 48 * 128;
      const size_t picture = static_cast<size_t>(pitch) * h;
      AlignedBytes out(picture + 256, 0xA5);
      ChannelDecompressor decoder(type, mode);
      decoder.DecodeFrame(frame.data(), frame.size(), out.data(), pitch, 0);
      for (size_t i = picture; i < out.size(); ++i) ASSERT_EQ(out.data()[i], 0xA5) << "type " << type << " mode " << mode;
    }
  }
}

std::vector<std::vector<uint8_t>> PinFrames(int type);

// The plain paths give the same pictures as the vector ones, on the pinned
// pictures' frames (smooth, dense and noise).
TEST(DVDecoderTwins, PlainPathsGiveTheSamePictures) {
  ASSERT_TRUE(CodecCpu::VectorUnits()) << "this machine has SSSE3";
  for (int type = 0; type < 10; ++type) {
    const int w = Width(type), h = Lines(type);
    const std::vector<std::vector<uint8_t>> frames = PinFrames(type);
    for (size_t f = 0; f < frames.size(); ++f)
      for (int mode : {kDecodeArgb, kDecode2vuy, kDecodeV210}) {
        const int pitch = mode == kDecodeArgb ? w * 4 : mode == kDecode2vuy ? w * 2 : (w + 47) / 48 * 128;
        const size_t bytes = static_cast<size_t>(pitch) * h;
        const std::vector<uint8_t> vector = Decode(type, mode, frames[f], pitch, 0, bytes);
        platform::ClearProcessorFeatures(CPUID1_ECX_SSSE3, 0);
        CodecCpu::DetectFeatures();
        const std::vector<uint8_t> plain = Decode(type, mode, frames[f], pitch, 0, bytes);
        platform::ClearProcessorFeatures(0, 0);
        CodecCpu::DetectFeatures();
        ASSERT_TRUE(CodecCpu::VectorUnits());
        EXPECT_EQ(plain, vector) << "type " << type << " mode " << mode << " frame " << f;
      }
  }
}

}  // namespace


namespace {

// FNV-1a over bytes, folded into `hash`.
uint64_t Fnv(uint64_t hash, const std::vector<uint8_t>& bytes) {
  for (uint8_t b : bytes) hash = (hash ^ b) * 0x100000001B3ull;
  return hash;
}

// The frames every pinned picture is decoded from: our encoder's frames of
// a smooth picture, of ramps with noise and of noise in the video range
// (dense blocks: long words, escapes and the spare-bit passes), and a frame
// of noise bytes (patterns that begin no word, runs past the block).
std::vector<std::vector<uint8_t>> PinFrames(int type) {
  const int w = Width(type), h = Lines(type);
  const size_t bytes = FrameBytesOf(type);
  std::vector<std::vector<uint8_t>> frames;
  frames.push_back(Encode(type, TestPicture(w, h), bytes));
  uint32_t seed = 5u + static_cast<uint32_t>(type);
  auto next = [&] {
    seed = seed * 1664525 + 1013904223;
    return seed >> 24;
  };
  std::vector<uint8_t> ramps(static_cast<size_t>(w) * h * 2), noise(ramps.size());
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < 2 * w; ++x) {
      const size_t i = static_cast<size_t>(y) * w * 2 + x;
      ramps[i] = static_cast<uint8_t>(16 + ((x * 3 + y * 2) % 200 + next() % 16) % 220);
      noise[i] = static_cast<uint8_t>(16 + next() % 220);
    }
  frames.push_back(Encode(type, ramps, bytes));
  frames.push_back(Encode(type, noise, bytes));
  std::vector<uint8_t> garbage(bytes);
  for (auto& b : garbage) b = static_cast<uint8_t>(next());
  // Types 0 and 9 take each channel's place from its first block: two
  // channels of one place would race for the same pixels.
  for (int c = 0; c < DVFormats::ChannelsPerFrame(type); ++c)
    garbage[DVFormats::ChannelOffset(type, c, DVFormats::SegmentBytes(type, bytes)) + 1] = c == 0 ? 0x07 : 0x0F;
  frames.push_back(garbage);
  return frames;
}

struct Pin {
  uint64_t frames;  // the three encoded frames: a change there is the encoder's
  uint64_t pictures[3][2];  // [mode][single field]
};

// The decoder's pictures of every type, mode and field setting, pinned to
// the hashes they had before the decoder's speed work, so that a faster
// path that changes one byte anywhere shows here. The destination starts
// as 0xA5, so the bytes a mode leaves alone are pinned too.
// CODEC_PRINT_PINS=1 prints the hashes of this build.
TEST(DVDecoderPinned, PicturesOfEveryTypeAndModeKeepTheirBytes) {
  static const Pin kPins[10] = {
      {0x40EBFABE29D97A87ull,
       {{0xCEC8E6B76EFE8898ull, 0xA94E6764DC90DB86ull},
        {0x2079C42C45AE48A4ull, 0x2D75976118C8944Aull},
        {0x7C667C9BFCEB47E6ull, 0xFCEB5ADD8F48835Full}}},
      {0x7B480A39691643E2ull,
       {{0x163BB969A0E03460ull, 0x6AD1D5BA8ECE4B14ull},
        {0x95486FB2874F5DD4ull, 0xFB7539789C41EB8Cull},
        {0x6A34B1660B445F08ull, 0x655352DE40EFC790ull}}},
      {0x394B6A74195A05A0ull,
       {{0x307B3BB56E3C4BE5ull, 0x7F71DD6C6D931F27ull},
        {0x99CAAF40CCCDA77Bull, 0xAA93176C3B9D1317ull},
        {0x8E2379A34B3438F0ull, 0xB3DF259B71CBF753ull}}},
      {0x50D19DF4BB24F99Eull,
       {{0xDD5EBB422DBF86BEull, 0x72EFB79FAE70D87Dull},
        {0xD01F1952F5BF108Aull, 0x8B448ECB30392855ull},
        {0x9EEAFCDAAC0E2369ull, 0xEC998B13E9F36534ull}}},
      {0x971B21FD07A78B1Eull,
       {{0x78FCEAB86252CCFDull, 0x76E7BBAC470EE66Full},
        {0xAF6105DD9D2E908Cull, 0xC986F68EBAF23084ull},
        {0x3625F4E3680473C7ull, 0x453CE5DD3FF01BDEull}}},
      {0x25ADDA8C928E824Cull,
       {{0x86F8530CF7897967ull, 0x456D7032691908CAull},
        {0x662F2F97F9382F10ull, 0x99B474196A421964ull},
        {0xF95FCB5ED57F1D4Cull, 0x8F4D5F9FABA1ECA2ull}}},
      {0x37138856B1FA9173ull,
       {{0xED383C5360F606D1ull, 0x70160B1D3AC8BD01ull},
        {0x5EB9780B7F422DA9ull, 0xA7F417EF9302A635ull},
        {0xCCEC08605BE07E20ull, 0x4BDD3A32717D0DB9ull}}},
      {0x96193C75B43A2A83ull,
       {{0x60EC7FE12B4EE9D2ull, 0x180B3F83D1D62875ull},
        {0x92268200DE425E0Full, 0x123864A7E7046256ull},
        {0xE91C66346B2F5476ull, 0x7B6B7132CB16A2CCull}}},
      {0xEBA99930CF8EB35Aull,
       {{0x3987185908A494E8ull, 0xA87AD55091A750FAull},
        {0x77048507249DF0E2ull, 0xDC311C53B7A18A56ull},
        {0xDE669174F3024E15ull, 0x0FE385F850F33555ull}}},
      {0x1F4544747F50BD13ull,
       {{0xFE547D4562D7371Aull, 0xE21F19B773D82A70ull},
        {0x7BE244E94EEDD8FEull, 0x948757194B80F6C6ull},
        {0x371F03A82E454482ull, 0xE7B4098962FDF403ull}}},
  };
  for (int type = 0; type < 10; ++type) {
    const std::vector<std::vector<uint8_t>> frames = PinFrames(type);
    uint64_t frameHash = 0xCBF29CE484222325ull;
    for (int f = 0; f < 3; ++f) frameHash = Fnv(frameHash, frames[f]);
    if (std::getenv("CODEC_PRINT_PINS"))
      std::printf("FRAMES %d %016llX\n", type, static_cast<unsigned long long>(frameHash));
    EXPECT_EQ(frameHash, kPins[type].frames) << "type " << type << ": the encoder's frames changed";
    const int w = Width(type), h = Lines(type);
    for (int mode : {kDecodeArgb, kDecode2vuy, kDecodeV210})
      for (int field = 0; field < 2; ++field) {
        const int pitch = mode == kDecodeArgb ? w * 4 : mode == kDecode2vuy ? w * 2 : (w + 47) / 48 * 128;
        uint64_t hash = 0xCBF29CE484222325ull;
        for (const auto& frame : frames)
          hash = Fnv(hash, Decode(type, mode, frame, pitch, field, static_cast<size_t>(pitch) * h));
        if (std::getenv("CODEC_PRINT_PINS"))
          std::printf("PIN %d %d %d %016llX\n", type, mode, field, static_cast<unsigned long long>(hash));
        EXPECT_EQ(hash, kPins[type].pictures[mode][field])
            << "type " << type << " mode " << mode << " field " << field;
      }
  }
}

}  // namespace

namespace {

// A 4:1:1 frame of one channel is decoded as two halves of its DIF
// sequences, on two threads when there are two processors: the picture
// does not depend on how the halves were spread.
TEST(DVDecoderSplit, OneChannelFramesGiveTheSamePictureOnAnyThreadCount) {
  const int machine = CodecCpu::ProcessorCount();
  for (int type : {5, 6}) {
    const int w = Width(type), h = Lines(type);
    const std::vector<uint8_t> frame = Encode(type, TestPicture(w, h), FrameBytesOf(type));
    for (int mode : {kDecodeArgb, kDecode2vuy, kDecodeV210}) {
      const int pitch = mode == kDecodeArgb ? w * 4 : mode == kDecode2vuy ? w * 2 : (w + 47) / 48 * 128;
      std::vector<std::vector<uint8_t>> pictures;
      for (int processors : {1, 2, 8}) {
        CodecCpu::SetProcessorCount(processors);
        pictures.push_back(Decode(type, mode, frame, pitch, 0, static_cast<size_t>(pitch) * h));
      }
      CodecCpu::SetProcessorCount(machine);
      EXPECT_EQ(pictures[0], pictures[1]) << "type " << type << " mode " << mode;
      EXPECT_EQ(pictures[0], pictures[2]) << "type " << type << " mode " << mode;
      // Both halves were decoded: no byte keeps the fill.
      size_t untouched = 0;
      for (uint8_t b : pictures[0]) untouched += b == 0xA5;
      EXPECT_LT(untouched, pictures[0].size() / 10) << "type " << type << " mode " << mode;
    }
  }
}

}  // namespace

namespace {

// The threads of a frame take its DIF sequences in turn, each with the
// placements its channel's walk gives it: every type's picture is the same
// on one thread, two and eight, whichever thread took which sequence (types
// 0 and 9 placing by the channel numbers in the frame, type 1 passing over
// its empty sequences, the full-raster types with their own segments), and
// a decoder that decoded another frame in between gives it again.
TEST(DVDecoderSplit, EveryTypeGivesTheSamePictureOnAnyThreadCount) {
  const int machine = CodecCpu::ProcessorCount();
  for (int type = 0; type < kDVCodecTypeCount; ++type) {
    const int w = Width(type), h = Lines(type);
    const std::vector<uint8_t> frame = Encode(type, TestPicture(w, h), FrameBytesOf(type));
    const std::vector<uint8_t> other = FlatFrame(type, FrameBytesOf(type));
    for (int mode : {kDecodeArgb, kDecode2vuy, kDecodeV210}) {
      if (mode == kDecodeV210 && !DVFormats::IsHD(type)) continue;
      const int pitch = mode == kDecodeArgb ? w * 4 : mode == kDecode2vuy ? w * 2 : (w + 47) / 48 * 128;
      std::vector<std::vector<uint8_t>> pictures;
      for (int processors : {1, 2, 8}) {
        CodecCpu::SetProcessorCount(processors);
        pictures.push_back(Decode(type, mode, frame, pitch, 0, static_cast<size_t>(pitch) * h));
        ChannelDecompressor decoder(type, mode);
        AlignedBytes out(static_cast<size_t>(pitch) * h, 0xA5);
        decoder.DecodeFrame(other.data(), other.size(), out.data(), pitch, 0);
        decoder.DecodeFrame(frame.data(), frame.size(), out.data(), pitch, 0);
        EXPECT_TRUE(std::equal(pictures.back().begin(), pictures.back().end(), out.data()))
            << "type " << type << " mode " << mode << " after another frame on " << processors << " processors";
      }
      CodecCpu::SetProcessorCount(machine);
      EXPECT_EQ(pictures[0], pictures[1]) << "type " << type << " mode " << mode;
      EXPECT_EQ(pictures[0], pictures[2]) << "type " << type << " mode " << mode;
      size_t untouched = 0;
      for (uint8_t b : pictures[0]) untouched += b == 0xA5;
      EXPECT_LT(untouched, pictures[0].size() / 10) << "type " << type << " mode " << mode;
    }
  }
}

}  // namespace
