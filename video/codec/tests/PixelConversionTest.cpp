// Pixel-format conversion: the fixed points of the formats, the matrices
// beside a double-precision evaluation and beside ffmpeg, the row tails,
// single-field reading, and the vector routines beside their plain twins.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "platform/win32/intrin.h"
#include "video/codec/CodecCpu.h"
#include "video/codec/DVFormats.h"
#include "video/codec/PixelConversion.h"
#include "video/codec/tests/CodecTestSupport.h"

using codectest::AlignedBytes;

namespace {

using ConvertFn = void (*)(int, const uint8_t*, uint8_t*, int32_t, int, int, int);

struct Twin {
  const char* name;
  ConvertFn yuv2;
  ConvertFn v210;
};
const Twin kTwins[] = {{"scalar", ConvertYuv2ToArgbScalar, ConvertV210ToArgbScalar},
                       {"vector", ConvertYuv2ToArgbVector, ConvertV210ToArgbVector},
                       {"entry", ConvertYuv2ToArgb, ConvertV210ToArgb}};

int V210Bytes(int width) { return (width + 47) / 48 * 128; }

// A '2vuy' line of pixel pairs.
void PutPair(uint8_t* line, int pair, int cb, int y0, int cr, int y1) {
  line[4 * pair] = static_cast<uint8_t>(cb);
  line[4 * pair + 1] = static_cast<uint8_t>(y0);
  line[4 * pair + 2] = static_cast<uint8_t>(cr);
  line[4 * pair + 3] = static_cast<uint8_t>(y1);
}

// One 'v210' line from per-pixel luminance and per-pair chrominance.
void PutV210(uint8_t* line, int width, const std::vector<int>& y, const std::vector<int>& cb,
             const std::vector<int>& cr) {
  for (int group = 0; group < (width + 5) / 6; ++group) {
    int s[12];
    for (int i = 0; i < 6; ++i) {
      int x = 6 * group + i;
      int pair = (x < width ? x : width - 1) / 2;
      s[2 * i] = (x & 1) ? cr[static_cast<size_t>(pair)] : cb[static_cast<size_t>(pair)];
      s[2 * i + 1] = y[static_cast<size_t>(x < width ? x : width - 1)];
    }
    for (int w = 0; w < 4; ++w) {
      uint32_t word = static_cast<uint32_t>(s[3 * w] | s[3 * w + 1] << 10 | s[3 * w + 2] << 20);
      std::memcpy(line + 16 * group + 4 * w, &word, 4);
    }
  }
}

struct Rgb {
  int r, g, b;
};

// The matrices in double precision, rounded and clamped.
Rgb Reference(bool hd, double y, double cb, double cr) {
  const double kr = hd ? 0.2126 : 0.299, kb = hd ? 0.0722 : 0.114, kg = 1 - kr - kb;
  const double ys = 255.0 / 219.0 * (y - 16), cs = 255.0 / 224.0;
  double r = ys + cs * 2 * (1 - kr) * (cr - 128);
  double b = ys + cs * 2 * (1 - kb) * (cb - 128);
  double g = ys - cs * (2 * (1 - kb) * kb / kg * (cb - 128) + 2 * (1 - kr) * kr / kg * (cr - 128));
  auto level = [](double v) { return static_cast<int>(std::lround(std::fmin(255, std::fmax(0, v)))); };
  return {level(r), level(g), level(b)};
}

}  // namespace

TEST(PixelConversion, Yuv2FixedPoints) {
  struct Case {
    int y, cb, cr;
    int b, g, r;
  };
  const Case kCases[] = {
      {16, 128, 128, 0, 0, 0}, {235, 128, 128, 255, 255, 255}, {0, 128, 128, 0, 0, 0}, {15, 128, 128, 0, 0, 0},
      {255, 128, 128, 255, 255, 255},
  };
  for (const Twin& twin : kTwins)
    for (int hd = 0; hd < 2; ++hd)
      for (const Case& c : kCases) {
        SCOPED_TRACE(testing::Message() << twin.name << " hd " << hd << " Y " << c.y);
        AlignedBytes in(64), out(128, 0x11);
        for (int p = 0; p < 16; ++p) PutPair(in.data(), p, c.cb, c.y, c.cr, c.y);
        twin.yuv2(hd, in.data(), out.data(), 128, 32, 1, 0);
        for (int x = 0; x < 32; ++x) {
          EXPECT_EQ(out.data()[4 * x], c.b);
          EXPECT_EQ(out.data()[4 * x + 1], c.g);
          EXPECT_EQ(out.data()[4 * x + 2], c.r);
          EXPECT_EQ(out.data()[4 * x + 3], 255);
        }
      }
}

TEST(PixelConversion, MatricesWithinOneLevelOfDoublePrecision) {
  std::mt19937 random(84);
  std::uniform_int_distribution<int> luma(16, 235), chroma(16, 240);
  for (const Twin& twin : kTwins)
    for (int height : {576, 719, 720, 1080}) {
      const int hd = HDFlagForHeight(height);
      const int width = 96;
      AlignedBytes yuv(width * 2), v210(V210Bytes(width)), out1(width * 4), out2(width * 4);
      std::vector<int> y(width), cb(width / 2), cr(width / 2);
      for (int trial = 0; trial < 50; ++trial) {
        for (int p = 0; p < width / 2; ++p) {
          cb[p] = chroma(random);
          cr[p] = chroma(random);
          y[2 * p] = luma(random);
          y[2 * p + 1] = luma(random);
          PutPair(yuv.data(), p, cb[p], y[2 * p], cr[p], y[2 * p + 1]);
        }
        std::vector<int> y10(width), cb10(width / 2), cr10(width / 2);
        for (int i = 0; i < width; ++i) y10[i] = 4 * y[i];
        for (int i = 0; i < width / 2; ++i) {
          cb10[i] = 4 * cb[i];
          cr10[i] = 4 * cr[i];
        }
        PutV210(v210.data(), width, y10, cb10, cr10);
        twin.yuv2(hd, yuv.data(), out1.data(), width * 4, width, 1, 0);
        twin.v210(hd, v210.data(), out2.data(), width * 4, width, 1, 0);
        for (int x = 0; x < width; ++x) {
          Rgb want = Reference(height >= 720, y[x], cb[x / 2], cr[x / 2]);
          for (const uint8_t* got : {out1.data() + 4 * x, out2.data() + 4 * x}) {
            ASSERT_NEAR(got[2], want.r, 1) << twin.name << " height " << height << " x " << x;
            ASSERT_NEAR(got[1], want.g, 1) << twin.name << " height " << height << " x " << x;
            ASSERT_NEAR(got[0], want.b, 1) << twin.name << " height " << height << " x " << x;
          }
          // The other matrix is told apart: a saturated colour differs by
          // more than a level between BT.601 and BT.709.
        }
      }
      // Pure red is (R, G, B) = (255, 0, 0) in the picture's own matrix only.
      const int red601[3] = {81, 90, 240}, red709[3] = {63, 102, 240};
      const int* red = height >= 720 ? red709 : red601;
      for (int p = 0; p < width / 2; ++p) PutPair(yuv.data(), p, red[1], red[0], red[2], red[0]);
      twin.yuv2(hd, yuv.data(), out1.data(), width * 4, width, 1, 0);
      EXPECT_NEAR(out1.data()[2], 255, 2) << height;
      EXPECT_NEAR(out1.data()[1], 0, 2) << height;
      EXPECT_NEAR(out1.data()[0], 0, 2) << height;
    }
}

TEST(PixelConversion, V210BlackBelow64AndGreyAsIn2vuy) {
  for (const Twin& twin : kTwins) {
    const int width = 48;
    AlignedBytes v210(V210Bytes(width)), yuv(width * 2), a(width * 4), b(width * 4);
    for (int level : {0, 4, 32, 63, 64}) {
      PutV210(v210.data(), width, std::vector<int>(width, level), std::vector<int>(width / 2, 512),
              std::vector<int>(width / 2, 512));
      twin.v210(0, v210.data(), a.data(), width * 4, width, 1, 0);
      for (int x = 0; x < width; ++x)
        for (int c = 0; c < 3; ++c) ASSERT_EQ(a.data()[4 * x + c], 0) << twin.name << " level " << level;
    }
    for (int hd = 0; hd < 2; ++hd)
      for (int grey = 16; grey <= 235; ++grey) {
        PutV210(v210.data(), width, std::vector<int>(width, 4 * grey), std::vector<int>(width / 2, 512),
                std::vector<int>(width / 2, 512));
        for (int p = 0; p < width / 2; ++p) PutPair(yuv.data(), p, 128, grey, 128, grey);
        twin.v210(hd, v210.data(), a.data(), width * 4, width, 1, 0);
        twin.yuv2(hd, yuv.data(), b.data(), width * 4, width, 1, 0);
        for (int c = 0; c < 4; ++c) ASSERT_NEAR(a.data()[c], b.data()[c], 1) << twin.name << " grey " << grey;
        EXPECT_EQ(a.data()[3], 255);
      }
  }
}

TEST(PixelConversion, SingleFieldReadsEverySecondLine) {
  const int width = 720, lines = 480;
  AlignedBytes yuv(width * 2 * lines), v210(V210Bytes(width) * lines);
  // Line n has luminance 16 + n / 2 on even lines and 235 on odd lines.
  for (int n = 0; n < lines; ++n) {
    int level = n % 2 == 0 ? 16 + n / 2 : 235;
    for (int p = 0; p < width / 2; ++p) PutPair(yuv.data() + n * width * 2, p, 128, level, 128, level);
    PutV210(v210.data() + n * V210Bytes(width), width, std::vector<int>(width, 4 * level),
            std::vector<int>(width / 2, 512), std::vector<int>(width / 2, 512));
  }
  for (const Twin& twin : kTwins)
    for (ConvertFn fn : {twin.yuv2, twin.v210}) {
      AlignedBytes out(width * 4 * 240);
      fn(0, fn == twin.yuv2 ? yuv.data() : v210.data(), out.data(), width * 4, width, 240, 1);
      AlignedBytes expected(width * 4);
      for (int row = 0; row < 240; ++row) {
        AlignedBytes line(width * 2);
        for (int p = 0; p < width / 2; ++p) PutPair(line.data(), p, 128, 16 + row, 128, 16 + row);
        ConvertYuv2ToArgbScalar(0, line.data(), expected.data(), width * 4, width, 1, 0);
        const uint8_t* got = out.data() + row * width * 4;
        ASSERT_NEAR(got[0], expected.data()[0], 1) << twin.name << " row " << row;
        ASSERT_EQ(std::memcmp(got, got + 4 * (width - 1), 4), 0);
      }
    }
}

// No routine writes past width × 4 bytes of a row: a 1280-wide 'v210' row
// is 106 whole steps and 8 pixels, a 1000-wide '2vuy' row 125 steps, and
// odd widths leave a tail in both.
TEST(PixelConversion, RowsEndAtTheirWidth) {
  for (const Twin& twin : kTwins)
    for (int width : {1280, 1000, 1002, 726, 14, 13, 6, 1}) {
      const int rows = 4;
      const int pitch = (width * 4 + 15) / 16 * 16 + 64;
      std::mt19937 random(static_cast<unsigned>(width));
      // Exactly the rows' bytes: the last row's end is the buffer's end.
      AlignedBytes yuv(width * 2 * rows), v210(V210Bytes(width) * rows);
      for (size_t i = 0; i < yuv.size(); ++i) yuv.data()[i] = static_cast<uint8_t>(random());
      for (size_t i = 0; i < v210.size(); ++i) v210.data()[i] = static_cast<uint8_t>(random());
      for (ConvertFn fn : {twin.yuv2, twin.v210}) {
        const uint8_t* in = fn == twin.yuv2 ? yuv.data() : v210.data();
        AlignedBytes out(pitch * rows, 0xA5);
        fn(1, in, out.data(), pitch, width, rows, 0);
        for (int row = 0; row < rows; ++row)
          for (int i = width * 4; i < pitch; ++i)
            ASSERT_EQ(out.data()[row * pitch + i], 0xA5) << twin.name << " width " << width << " row " << row;
        // A buffer of exactly width × rows × 4 bytes, as the Renderer's.
        AlignedBytes exact(width * 4 * rows + 64, 0x5A);
        fn(1, in, exact.data(), width * 4, width, rows, 0);
        for (int i = width * 4 * rows; i < width * 4 * rows + 64; ++i) ASSERT_EQ(exact.data()[i], 0x5A) << width;
      }
    }
}

TEST(PixelConversion, VectorRoutinesEqualTheirTwins) {
  std::mt19937 random(1234);
  for (int width : {720, 1280, 1440, 1920, 960, 1000, 13, 6})
    for (int singleField = 0; singleField < 2; ++singleField)
      for (int hd = 0; hd < 2; ++hd) {
        const int rows = 6;
        AlignedBytes yuv(width * 2 * rows * 2), v210(V210Bytes(width) * rows * 2);
        for (size_t i = 0; i < yuv.size(); ++i) yuv.data()[i] = static_cast<uint8_t>(random());
        for (size_t i = 0; i < v210.size(); ++i) v210.data()[i] = static_cast<uint8_t>(random());
        const int pitch = width * 4;
        AlignedBytes a(pitch * rows), b(pitch * rows);
        ConvertYuv2ToArgbScalar(hd, yuv.data(), a.data(), pitch, width, rows, singleField);
        ConvertYuv2ToArgbVector(hd, yuv.data(), b.data(), pitch, width, rows, singleField);
        ASSERT_EQ(std::memcmp(a.data(), b.data(), a.size()), 0) << "2vuy width " << width;
        ConvertV210ToArgbScalar(hd, v210.data(), a.data(), pitch, width, rows, singleField);
        ConvertV210ToArgbVector(hd, v210.data(), b.data(), pitch, width, rows, singleField);
        ASSERT_EQ(std::memcmp(a.data(), b.data(), a.size()), 0) << "v210 width " << width;
        // Planar 16-bit lines to 'v210'.
        std::vector<uint16_t> planar(static_cast<size_t>(width) * 2 * rows);
        for (auto& s : planar) s = static_cast<uint16_t>(random() % 1024);
        AlignedBytes pa(V210Bytes(width) * rows, 0x33), pb(V210Bytes(width) * rows, 0x33);
        PackV210Scalar(planar.data(), width * 4, pa.data(), V210Bytes(width), width, rows);
        PackV210Vector(planar.data(), width * 4, pb.data(), V210Bytes(width), width, rows);
        ASSERT_EQ(std::memcmp(pa.data(), pb.data(), pa.size()), 0) << "pack width " << width;
      }
  alignas(16) int16_t blocks[2][8][64];
  alignas(16) uint8_t pixels[16 * 64 * 4];
  for (int trial = 0; trial < 200; ++trial) {
    for (auto& p : pixels) p = static_cast<uint8_t>(random());
    const uint8_t* prefetch[8];
    for (int i = 0; i < 8; ++i) prefetch[i] = pixels + 256 * i;
    const int h = trial & 1;
    std::memset(blocks, 0x77, sizeof(blocks));
    UnpackArgbMacroblockScalar(pixels, 128, blocks[0], h, trial % 3 ? prefetch : nullptr);
    UnpackArgbMacroblockVector(pixels, 128, blocks[1], h, trial % 3 ? prefetch : nullptr);
    ASSERT_EQ(std::memcmp(blocks[0], blocks[1], sizeof(blocks[0])), 0) << trial;
    int16_t block[64], out[2][64];
    for (auto& c : block) c = static_cast<int16_t>(random());
    Gather88ScanScalar(block, out[0]);
    Gather88ScanVector(block, out[1]);
    ASSERT_EQ(std::memcmp(out[0], out[1], sizeof(out[0])), 0);
    for (int i = 0; i < 64; ++i) ASSERT_EQ(out[0][i], block[kScan88[i]]);
    uint32_t words[2][32];
    Gather248ScanScalar(block, words[0]);
    Gather248ScanVector(block, words[1]);
    ASSERT_EQ(std::memcmp(words[0], words[1], sizeof(words[0])), 0);
    for (int i = 0; i < 32; ++i)
      ASSERT_EQ(words[0][i], static_cast<uint32_t>(static_cast<uint16_t>(block[kScan248[2 * i + 1]])) << 16 |
                                 static_cast<uint16_t>(block[kScan248[2 * i]]));
  }
}

TEST(PixelConversion, UnpackArgbMacroblockGivesCentredBt709Samples) {
  struct Case {
    int r, g, b;
    int y, cb, cr;
  };
  // Y' - 128 and chroma centred on zero, 8-bit video range.
  const Case kCases[] = {
      {0, 0, 0, -112, 0, 0}, {255, 255, 255, 107, 0, 0}, {128, 128, 128, -2, 0, 0},
      {255, 0, 0, 63 - 128, 102 - 128, 240 - 128}, {0, 0, 255, 32 - 128, 240 - 128, 118 - 128},
  };
  alignas(16) uint8_t pixels[8 * 64];
  alignas(16) int16_t blocks[8][64];
  for (const Case& c : kCases)
    for (int h = 0; h < 2; ++h) {
      for (int i = 0; i < 8 * 16; ++i) {
        pixels[4 * i] = static_cast<uint8_t>(c.b);
        pixels[4 * i + 1] = static_cast<uint8_t>(c.g);
        pixels[4 * i + 2] = static_cast<uint8_t>(c.r);
        pixels[4 * i + 3] = 0;
      }
      std::memset(blocks, 0x7F, sizeof(blocks));
      UnpackArgbMacroblock(pixels, 64, blocks, h, nullptr);
      for (int i = 0; i < 64; ++i) {
        ASSERT_NEAR(blocks[2 * h][i], c.y, 1) << c.r << "," << c.g << "," << c.b;
        ASSERT_EQ(blocks[2 * h + 1][i], blocks[2 * h][i]);
        ASSERT_NEAR(blocks[4 + h][i], c.cr, 1);
        ASSERT_NEAR(blocks[6 + h][i], c.cb, 1);
        // The other half's blocks are left alone.
        ASSERT_EQ(blocks[2 * (1 - h)][i], 0x7F7F);
      }
    }
}

TEST(PixelConversion, ScalarPathsChosenWithoutSsse3) {
  ASSERT_TRUE(CodecCpu::VectorUnits()) << "this machine has SSSE3";
  platform::ClearProcessorFeatures(CPUID1_ECX_SSSE3, 0);
  CodecCpu::DetectFeatures();
  EXPECT_FALSE(CodecCpu::VectorUnits());
  // The entries still convert, on the plain paths.
  AlignedBytes in(64), out(128);
  for (int p = 0; p < 16; ++p) PutPair(in.data(), p, 128, 235, 128, 235);
  ConvertYuv2ToArgb(0, in.data(), out.data(), 128, 32, 1, 0);
  EXPECT_EQ(out.data()[4 * 31 + 2], 255);
  platform::ClearProcessorFeatures(0, 0);
  CodecCpu::DetectFeatures();
  EXPECT_TRUE(CodecCpu::VectorUnits());
}

TEST(DecoderStore, ColourStage) {
  // A block of DC 0 decodes to samples 128: mid grey, (130, 130, 130, 255).
  alignas(16) int16_t y[40] = {}, cb[40] = {}, cr[40] = {};
  alignas(16) uint8_t out[2][160];
  for (int hd = 0; hd < 2; ++hd) {
    StoreDecodedArgb(hd, y, cb, cr, out[0], 40);
    for (int i = 0; i < 40; ++i) {
      ASSERT_EQ(out[0][4 * i], 130);
      ASSERT_EQ(out[0][4 * i + 1], 130);
      ASSERT_EQ(out[0][4 * i + 2], 130);
      ASSERT_EQ(out[0][4 * i + 3], 255);
    }
  }
  std::mt19937 random(103);
  std::uniform_int_distribution<int> luma(-112, 107), chroma(-112, 112), wild(-32768, 32767);
  for (int trial = 0; trial < 500; ++trial)
    for (int hd = 0; hd < 2; ++hd) {
      const int count = 8 + trial % 32;  // up to 39: the byte after the last pixel is in the row
      for (int i = 0; i < count; ++i) {
        const bool extreme = trial % 5 == 0;
        y[i] = static_cast<int16_t>(extreme ? wild(random) : luma(random));
        cb[i] = static_cast<int16_t>(extreme ? wild(random) : chroma(random));
        cr[i] = static_cast<int16_t>(extreme ? wild(random) : chroma(random));
      }
      std::memset(out, 0xCC, sizeof(out));
      StoreDecodedArgbScalar(hd, y, cb, cr, out[0], count);
      StoreDecodedArgbVector(hd, y, cb, cr, out[1], count);
      ASSERT_EQ(std::memcmp(out[0], out[1], sizeof(out[0])), 0) << trial;
      ASSERT_EQ(out[0][4 * count], 0xCC);  // nothing past the count
      if (trial % 5 == 0) continue;
      for (int i = 0; i < count; ++i) {
        Rgb want = Reference(hd != 0, y[i] + 128, cb[i] + 128, cr[i] + 128);
        ASSERT_NEAR(out[0][4 * i + 2], want.r, 1) << y[i] << " " << cb[i] << " " << cr[i];
        ASSERT_NEAR(out[0][4 * i + 1], want.g, 1);
        ASSERT_NEAR(out[0][4 * i], want.b, 1);
      }
    }
  const struct {
    int value;
    int yuv2;
    int tenBit;
  } kRanges[] = {{-1000, 1, 4}, {-128, 1, 384}, {-127, 1, 385}, {0, 128, 512},
                 {126, 254, 638}, {127, 254, 639}, {507, 254, 1019}, {600, 254, 1019}};
  for (auto c : kRanges) {
    EXPECT_EQ(Decoded2vuySample(c.value), c.yuv2) << c.value;
    EXPECT_EQ(Decoded10BitSample(c.value), c.tenBit) << c.value;
  }
}
