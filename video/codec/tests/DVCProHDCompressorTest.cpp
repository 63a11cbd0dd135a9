// The HD encoder's segments and frames: what a segment chooses (DCT mode,
// quantiser, class) on pictures whose answer is known, and the parts of the
// frame it leaves alone or fills without picture.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "video/codec/ChannelCompressor.h"
#include "video/codec/MacroBlockIterator.h"
#include "video/codec/src/DVCProHDCompressor.h"
#include "video/codec/tests/DVEncoderTestSupport.h"

using dvtest::SDType;
using dvtest::TypeInfo;

namespace {

std::vector<uint8_t> Picture(const SDType& t, int (*luma)(int x, int y)) {
  std::vector<uint8_t> p(static_cast<size_t>(t.width) * 2 * t.lines);
  for (int y = 0; y < t.lines; ++y)
    for (int x = 0; x < t.width; ++x) {
      uint8_t* at = p.data() + static_cast<size_t>(y) * t.width * 2 + 2 * x;
      at[0] = 128;
      at[1] = static_cast<uint8_t>(luma(x, y));
    }
  return p;
}

// Runs `fn(encoder, out, placements)` after each segment of the first
// `sequences` DIF sequences of channel 0.
template <class Fn>
void ForSegments(const SDType& t, const std::vector<uint8_t>& picture, int tolerance, int sequences, Fn&& fn) {
  DVCProHDCompressor encoder(kSource2vuy, t.type, tolerance, 400);
  encoder.SetSource(picture.data(), t.width * 2);
  auto iterator = CreateMacroBlockIterator(t.type);
  iterator->Reset(0);
  MacroBlockPlacement placements[MacroBlockIterator::kMaxPlacements];
  uint8_t out[400];
  for (int s = 0; s < sequences; ++s) {
    if (!iterator->NextSequence(placements)) continue;
    for (int g = 0; g < 27; ++g) {
      encoder.EncodeSegmentHD(out, 0x07, 0, placements + 5 * g);
      fn(encoder, out, placements + 5 * g);
    }
  }
}

const int kAreas[8] = {4, 14, 24, 34, 44, 54, 64, 72};

TEST(DVCProHDSegment, FlatGreyCodesTheDcTheHeaderAndTheEndOfBlockOnly) {
  for (int type : {2, 1, 0, 9}) {
    SCOPED_TRACE(type);
    const SDType& t = TypeInfo(type);
    const std::vector<uint8_t> grey = Picture(t, [](int, int) { return 128; });
    for (int tolerance : {0, 1})
      ForSegments(t, grey, tolerance, 2, [&](DVCProHDCompressor& e, const uint8_t* out, const MacroBlockPlacement*) {
        EXPECT_EQ(e.ChosenCount(), 0);
        for (int m = 0; m < 5; ++m) {
          ASSERT_EQ(e.FieldFlag(m), 0);
          const int q = e.MacroblockIndex(m);
          ASSERT_EQ(out[80 * m + 3], DVCProHDCompressor::Qno(q));
          for (int b = 0; b < 8; ++b) {
            ASSERT_EQ(out[80 * m + kAreas[b]], 0);
            const int mode = b == 0 ? 0 : 1;
            ASSERT_EQ(out[80 * m + kAreas[b] + 1], mode << 6 | DVCProHDCompressor::Class0(q) << 4 | 0x06);
            for (int i = kAreas[b] + 2; i < (b == 7 ? 80 : kAreas[b + 1]); ++i) ASSERT_EQ(out[80 * m + i], 0);
          }
        }
      });
  }
}

TEST(DVCProHDSegment, AlternatingLinesTakeFieldModeInThe1080LineTypesOnly) {
  for (int type : {2, 1, 0, 9}) {
    SCOPED_TRACE(type);
    const SDType& t = TypeInfo(type);
    const std::vector<uint8_t> lines = Picture(t, [](int, int y) { return y % 2 ? 235 : 16; });
    const bool fieldTypes = type == 1 || type == 2;
    int fields = 0;
    ForSegments(t, lines, 1, 10, [&](DVCProHDCompressor& e, const uint8_t* out, const MacroBlockPlacement* p) {
      for (int m = 0; m < 5; ++m) {
        const int expected = fieldTypes && p[m].y != 67 ? 1 : 0;
        ASSERT_EQ(e.FieldFlag(m), expected) << p[m].x << "," << p[m].y;
        ASSERT_EQ((out[80 * m + 5] >> 6) & 1, expected);
        fields += expected;
      }
    });
    if (fieldTypes) {
      EXPECT_GT(fields, 1000);
    }
  }
}

TEST(DVCProHDSegment, SearchesKeepTheBudgetAndTheSimpleOneRefinesPerMacroblock) {
  std::mt19937 random(9);
  for (int type : {2, 0}) {
    const SDType& t = TypeInfo(type);
    for (int strength : {6, 30, 120}) {
      std::vector<uint8_t> noisy(static_cast<size_t>(t.width) * 2 * t.lines);
      for (auto& b : noisy) b = static_cast<uint8_t>(128 + static_cast<int>(random() % (2 * strength + 1)) - strength);
      int mixed = 0;
      for (int tolerance : {1, 0})
        ForSegments(t, noisy, tolerance, 1, [&](DVCProHDCompressor& e, const uint8_t* out, const MacroBlockPlacement*) {
          const int q = e.SegmentIndex();
          ASSERT_TRUE(e.ChosenCount() <= 2400 || q == 31) << "index " << q << " count " << e.ChosenCount();
          for (int m = 0; m < 5; ++m) {
            ASSERT_EQ(out[80 * m + 3], DVCProHDCompressor::Qno(e.MacroblockIndex(m)));
            if (tolerance) {
              ASSERT_EQ(e.MacroblockIndex(m), q);
            } else {
              ASSERT_TRUE(e.MacroblockIndex(m) == q || e.MacroblockIndex(m) == q - 1);
              mixed += e.MacroblockIndex(m) != q;
            }
          }
        });
      if (strength == 30) {
        EXPECT_GT(mixed, 0) << "the refinement never took the finer index";
      }
    }
  }
  EXPECT_EQ(DVCProHDCompressor(kSource2vuy, 2, 1, 400).Budget(), 2400);
}

TEST(DVCProHDSegment, BlockClassIsTheDoublingCountOnTopOfTheStepsOwn) {
  struct Case {
    int q, peak, n, cls;
  };
  // Steps: q 1 -> 1 (class0 0), q 9 -> 10 (class0 1), q 25 -> 64 (class0 2),
  // q 30 -> 104 (class0 1).
  const Case cases[] = {
      {1, 0, 0, 0},   {12, 15, 0, 0},  {12, 16, 1, 1}, {12, 127, 3, 3}, {1, 100, 3, 3},  // n > 3 held at 3
      {9, 9, 0, 1},   {9, 10, 1, 2},   {9, 39, 2, 3},  {9, 200, 2, 3},                   // class0 1
      {25, 63, 0, 2}, {25, 64, 1, 3},  {25, 255, 1, 3}, {30, 104, 1, 2}, {30, 208, 2, 3},
  };
  for (const Case& c : cases) {
    int n = -1, cls = -1;
    DVCProHDCompressor::BlockScale(c.q, c.peak, &n, &cls);
    EXPECT_EQ(n, c.n) << "q " << c.q << " peak " << c.peak;
    EXPECT_EQ(cls, c.cls) << "q " << c.q << " peak " << c.peak;
  }
}

TEST(DVCProHDFrame, Type9LeavesItsPassedOverSequencesAndType1FillsItsEmptyOnes) {
  {
    const SDType& t = TypeInfo(9);
    std::vector<uint8_t> picture(static_cast<size_t>(t.width) * 2 * t.lines, 100);
    std::vector<uint8_t> frame(t.frameBytes, 0xEE);
    ChannelCompressor compressor(kSource2vuy, 9);
    compressor.EncodeFrame(1, picture.data(), t.width * 2, frame.data(), frame.size());
    for (int c = 0; c < 2; ++c)
      for (int s = 0; s < 12; ++s) {
        const uint8_t* q = frame.data() + (static_cast<size_t>(c) * 12 + s) * 12000;
        if (s < 10) {
          EXPECT_EQ(q[3], 0xBF);
          EXPECT_EQ(q[1], s << 4 | (c ? 0x0F : 0x07));
        } else {
          for (int i = 0; i < 12000; ++i) ASSERT_EQ(q[i], 0xEE) << "channel " << c << " sequence " << s;
        }
      }
  }
  const SDType& t = TypeInfo(1);
  std::vector<uint8_t> picture(static_cast<size_t>(t.width) * 2 * t.lines, 100);
  std::vector<uint8_t> frame(t.frameBytes, 0xEE);
  ChannelCompressor compressor(kSource2vuy, 1);
  compressor.EncodeFrame(1, picture.data(), t.width * 2, frame.data(), frame.size());
  const uint8_t codes[4] = {0x07, 0x0F, 0x03, 0x0B};
  for (int c = 0; c < 4; ++c) {
    const uint8_t* q = frame.data() + (static_cast<size_t>(c) * 12 + 11) * 12000;
    const uint8_t id = static_cast<uint8_t>(11 << 4 | codes[c]);
    EXPECT_EQ(q[3], 0xBF);
    for (int g = 0; g < 9; ++g) {
      const uint8_t* audio = q + 480 + g * 1280;
      ASSERT_EQ(audio[0], 0x70);
      ASSERT_EQ(audio[2], g);
      for (int k = 0; k < 15; ++k) {
        const uint8_t* video = audio + 80 * (k + 1);
        if (c == 0) {
          // Channel 0's twelfth sequence carries picture (rows 0 and 67).
          ASSERT_EQ(video[0], 0x90);
          continue;
        }
        const uint8_t head[3] = {0x90, id, static_cast<uint8_t>(g * 15 + k)};
        ASSERT_EQ(std::memcmp(video, head, 3), 0);
        for (int i = 3; i < 80; ++i) ASSERT_EQ(video[i], 0) << "channel " << c;
      }
    }
  }
}

}  // namespace

namespace {

// The full-raster segments: their budget from the segment size, the
// 80-byte header, the code stream of little-endian 16-bit units, and the
// DCT modes of types 7 and 8.
struct FullRaster {
  int type, width, lines;
};
const FullRaster kFullRaster[2] = {{7, 1280, 720}, {8, 1920, 1080}};

std::vector<uint8_t> FullRasterPicture(const FullRaster& f, int (*luma)(int x, int y)) {
  std::vector<uint8_t> p(static_cast<size_t>(f.width) * 2 * f.lines);
  for (int y = 0; y < f.lines; ++y)
    for (int x = 0; x < f.width; ++x) {
      uint8_t* at = p.data() + static_cast<size_t>(y) * f.width * 2 + 2 * x;
      at[0] = 128;
      at[1] = static_cast<uint8_t>(luma(x, y));
    }
  return p;
}

TEST(FullRasterSegment, BudgetIsTheSegmentLessEightHundredBits) {
  for (int bytes : {400, 600, 1000}) {
    EXPECT_EQ(DVCProHDCompressor(kSource2vuy, 7, 1, bytes).Budget(), bytes * 8 - 800);
    EXPECT_EQ(DVCProHDCompressor(kSource2vuy, 8, 1, bytes).Budget(), bytes * 8 - 800);
  }
  // 'FRPr': 400-byte segments, the budget of the DVCProHD types.
  EXPECT_EQ(DVCProHDCompressor(kSource2vuy, 7, 1, 400).Budget(), 2400);
}

TEST(FullRasterSegment, FlatPictureHeaderAndStream) {
  const FullRaster& f = kFullRaster[0];
  // Y 200, Cb 128: every DC of a luma block is 2 × 8 × 72 = 1152.
  const std::vector<uint8_t> picture = FullRasterPicture(f, [](int, int) { return 200; });
  DVCProHDCompressor encoder(kSource2vuy, 7, 1, 400);
  encoder.SetSource(picture.data(), f.width * 2);
  const MacroBlockPlacement placements[5] = {{0, 0}, {10, 3}, {20, 6}, {30, 9}, {79, 44}};
  std::vector<uint8_t> out(400, 0xEE);
  encoder.EncodeFullRasterSegment(out.data(), placements);
  for (int m = 0; m < 5; ++m) {
    const int q = encoder.MacroblockIndex(m);
    EXPECT_EQ(out[m], DVCProHDCompressor::Qno(q));  // frame mode
    const int c = DVCProHDCompressor::Class0(q);
    EXPECT_EQ(out[10 + 2 * m], c << 6 | c << 4 | c << 2 | c);
    EXPECT_EQ(out[11 + 2 * m], c << 6 | c << 4 | c << 2 | c);
    // Luma DC 1152 = 0x480: low nibble 0, DC >> 4 = 72; chroma DC 0.
    for (int b = 0; b < 8; ++b) {
      EXPECT_EQ(encoder.BlockDC(8 * m + b), b < 4 ? 1152 : 0);
      EXPECT_EQ(out[40 + 8 * m + b], b < 4 ? 72 : 0);
    }
    for (int i = 0; i < 4; ++i) EXPECT_EQ(out[20 + 4 * m + i], 0);
  }
  for (int i = 5; i < 10; ++i) EXPECT_EQ(out[i], 0);  // no fine-scale block in 8-bit pictures
  // Forty end-of-block words: 160 bits, completed to 192 with zeros, then
  // zero fill.
  EXPECT_EQ(encoder.StreamBits(), 160);
  for (int i = 80; i < 100; ++i) EXPECT_EQ(out[i], 0x66) << i;
  for (int i = 100; i < 400; ++i) ASSERT_EQ(out[i], 0) << i;
}

TEST(FullRasterSegment, StreamUnitsAreLittleEndian) {
  // A vertical edge in every block: the stream is words of AC runs. Read
  // back as big-endian units it must start with the first block's words,
  // which the plain HD packing of the same picture also starts with.
  const FullRaster& f = kFullRaster[0];
  const std::vector<uint8_t> picture = FullRasterPicture(f, [](int x, int) { return x % 8 < 4 ? 60 : 180; });
  DVCProHDCompressor encoder(kSource2vuy, 7, 1, 400);
  encoder.SetSource(picture.data(), f.width * 2);
  const MacroBlockPlacement placements[5] = {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}};
  std::vector<uint8_t> out(400);
  encoder.EncodeFullRasterSegment(out.data(), placements);
  ASSERT_GT(encoder.StreamBits(), 160);
  const int units = (encoder.StreamBits() + 15) / 16;
  std::vector<uint8_t> stream(400);
  for (int u = 0; u < 160; ++u) {
    stream[2 * u] = out[80 + 2 * u + 1];
    stream[2 * u + 1] = out[80 + 2 * u];
  }
  // The swapped stream ends exactly where the code bits end, completed to
  // 64 bits with zeros.
  const int groupBits = (encoder.StreamBits() + 63) / 64 * 64;
  for (int b = encoder.StreamBits(); b < 320 * 8 && b < groupBits + 64; ++b)
    ASSERT_EQ(DifVlc::GetBits(stream.data(), 320, b, 1), 0u) << b;
  // The first word is a coefficient of block 0 (its first stream bits are
  // not the end of block 0110).
  EXPECT_NE(DifVlc::GetBits(stream.data(), 320, 0, 4), 0x6u);
  // The last four bits are an end of block.
  EXPECT_EQ(DifVlc::GetBits(stream.data(), 320, encoder.StreamBits() - 4, 4), 0x6u);
  EXPECT_GT(units, 10);
}

TEST(FullRasterSegment, Type7NeverTakesFieldModeType8DoesOnAlternatingLines) {
  for (const FullRaster& f : kFullRaster) {
    const std::vector<uint8_t> lines = FullRasterPicture(f, [](int, int y) { return y % 2 ? 235 : 16; });
    DVCProHDCompressor encoder(kSource2vuy, f.type, 1, 400);
    encoder.SetSource(lines.data(), f.width * 2);
    auto iterator = CreateMacroBlockIterator(f.type);
    iterator->Reset(0);
    MacroBlockPlacement placements[MacroBlockIterator::kMaxPlacements];
    iterator->NextSequence(placements);
    std::vector<uint8_t> out(400);
    int fields = 0;
    for (int g = 0; g < 27; ++g) {
      encoder.EncodeFullRasterSegment(out.data(), placements + 5 * g);
      for (int m = 0; m < 5; ++m) {
        const int expected = f.type == 8 && placements[5 * g + m].y != 67 ? 1 : 0;
        ASSERT_EQ(encoder.FieldFlag(m), expected);
        ASSERT_EQ(out[m] >> 4, expected);
        fields += expected;
      }
    }
    if (f.type == 8) {
      EXPECT_GT(fields, 100);
    }
  }
}

}  // namespace

namespace {

// 'v210' of a '2vuy' picture at four times its sample values: the 10-bit
// path halves the samples and weights by 2 where the 8-bit one weights by
// 4, so both give the same DC values and choices.
std::vector<uint8_t> ToV210(const std::vector<uint8_t>& yuv2, int width, int lines, int32_t* pitch) {
  *pitch = (width + 47) / 48 * 128;
  std::vector<uint8_t> out(static_cast<size_t>(*pitch) * lines, 0);
  for (int y = 0; y < lines; ++y) {
    const uint8_t* in = yuv2.data() + static_cast<size_t>(y) * width * 2;
    uint8_t* line = out.data() + static_cast<size_t>(y) * *pitch;
    for (int n = 0; n < 2 * width; ++n) {
      const uint32_t v = static_cast<uint32_t>(in[n]) * 4;
      uint8_t* word = line + 4 * (n / 3);
      uint32_t w = static_cast<uint32_t>(word[0]) | word[1] << 8 | word[2] << 16 | static_cast<uint32_t>(word[3]) << 24;
      w |= v << (10 * (n % 3));
      for (int b = 0; b < 4; ++b) word[b] = static_cast<uint8_t>(w >> (8 * b));
    }
  }
  return out;
}

TEST(DVCProHDSegment, TenBitSourceHalvesItsSamplesAndWeightsByTwo) {
  const SDType& t = TypeInfo(2);
  std::mt19937 random(10);
  std::vector<uint8_t> picture(static_cast<size_t>(t.width) * 2 * t.lines);
  for (size_t i = 0; i < picture.size(); ++i)
    picture[i] = static_cast<uint8_t>(((i / 2) % 1280 < 640 ? 60 : 190) + random() % 8);
  int32_t pitch = 0;
  const std::vector<uint8_t> v210 = ToV210(picture, t.width, t.lines, &pitch);
  DVCProHDCompressor eight(kSource2vuy, 2, 1, 400), ten(kSourceV210, 2, 1, 400);
  eight.SetSource(picture.data(), t.width * 2);
  ten.SetSource(v210.data(), pitch);
  auto iterator = CreateMacroBlockIterator(2);
  iterator->Reset(0);
  MacroBlockPlacement placements[MacroBlockIterator::kMaxPlacements];
  iterator->NextSequence(placements);
  uint8_t a[400], b[400];
  int same = 0;
  for (int g = 0; g < 27; ++g) {
    eight.EncodeSegmentHD(a, 0x07, 0, placements + 5 * g);
    ten.EncodeSegmentHD(b, 0x07, 0, placements + 5 * g);
    // The same DC but for the rounding of the sum (the 10-bit DC has one
    // more bit before its shift).
    for (int i = 0; i < 40; ++i) ASSERT_NEAR(ten.BlockDC(i), eight.BlockDC(i), 1) << "segment " << g << " block " << i;
    for (int m = 0; m < 5; ++m) {
      ASSERT_EQ(ten.FieldFlag(m), eight.FieldFlag(m));
      same += ten.MacroblockIndex(m) == eight.MacroblockIndex(m);
      ASSERT_NEAR(ten.MacroblockIndex(m), eight.MacroblockIndex(m), 1);
    }
  }
  // The predictor carries a one-step difference on for a few segments.
  EXPECT_GE(same, 27 * 5 * 7 / 10);
  // DC = (c0 + 4) >> 3 of halved 10-bit samples: flat Y 800 gives 144, as
  // flat Y 200 of the 8-bit path does.
  std::vector<uint8_t> flat(static_cast<size_t>(t.width) * 2 * t.lines);
  for (size_t i = 0; i < flat.size(); i += 2) {
    flat[i] = 128;
    flat[i + 1] = 200;
  }
  const std::vector<uint8_t> flat10 = ToV210(flat, t.width, t.lines, &pitch);
  ten.SetSource(flat10.data(), pitch);
  ten.EncodeSegmentHD(b, 0x07, 0, placements);
  for (int blk = 0; blk < 4; ++blk) EXPECT_EQ(ten.BlockDC(blk), 144);
}

}  // namespace

namespace {

// A 'v210' picture of 10-bit luma `luma(x, y)` and neutral chroma.
std::vector<uint8_t> V210Picture(int width, int lines, int (*luma)(int x, int y), int32_t* pitch) {
  *pitch = (width + 47) / 48 * 128;
  std::vector<uint8_t> out(static_cast<size_t>(*pitch) * lines, 0);
  for (int y = 0; y < lines; ++y) {
    uint8_t* line = out.data() + static_cast<size_t>(y) * *pitch;
    for (int n = 0; n < 2 * width; ++n) {
      const uint32_t v = static_cast<uint32_t>(n % 2 ? luma(n / 2, y) : 512);
      uint8_t* word = line + 4 * (n / 3);
      uint32_t w = static_cast<uint32_t>(word[0]) | word[1] << 8 | word[2] << 16 | static_cast<uint32_t>(word[3]) << 24;
      w |= v << (10 * (n % 3));
      for (int b = 0; b < 4; ++b) word[b] = static_cast<uint8_t>(w >> (8 * b));
    }
  }
  return out;
}

TEST(FullRasterSegment, TenBitFlatAndNearlyFlatBlocksTakeTheFineScale) {
  // Macroblock 0 flat (600); macroblock 1 steps by 9 between its left and
  // right 4 columns of each block, macroblock 2 by 10, macroblock 3 by 300.
  int32_t pitch = 0;
  const std::vector<uint8_t> picture = V210Picture(
      1920, 1080,
      [](int x, int) {
        const int m = x / 16;
        const int step = m == 1 ? 9 : m == 2 ? 10 : m == 3 ? 300 : 0;
        return 600 + (x % 8 < 4 ? 0 : step);
      },
      &pitch);
  DVCProHDCompressor encoder(kSourceV210, 8, 1, 400);
  encoder.SetSource(picture.data(), pitch);
  const MacroBlockPlacement placements[5] = {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {0, 1}};
  std::vector<uint8_t> out(400);
  encoder.EncodeFullRasterSegment(out.data(), placements);
  const uint64_t mask = encoder.FineMask();
  // The chroma blocks (4-7 of each macroblock) are flat everywhere.
  for (int b = 0; b < 8; ++b) {
    const bool chroma = b >= 4;
    EXPECT_TRUE((mask >> b) & 1) << "flat block " << b;
    EXPECT_TRUE((mask >> (8 + b)) & 1) << "range 9, block " << b;
    EXPECT_EQ((mask >> (16 + b)) & 1, chroma ? 1u : 0u) << "range 10, block " << b;
    EXPECT_EQ((mask >> (24 + b)) & 1, chroma ? 1u : 0u) << "range 300, block " << b;
    for (int k = 1; k < 64; ++k) ASSERT_EQ(encoder.Magnitude(b, k), 0);
  }
  // Header bytes 5-9 carry the mask, block 0 in the top bit.
  EXPECT_EQ(out[5], 0xFF);
  EXPECT_EQ(out[6], 0xFF);
  EXPECT_EQ(out[7], 0x0F);
  EXPECT_EQ(out[8], 0x0F);
  // The flat macroblock: DC 600 - 512 = 88 per sample, sum / 16 = 352,
  // classes from a peak of 0; its blocks code the end of block only.
  EXPECT_EQ(encoder.BlockDC(0), 352);
  const int c = DVCProHDCompressor::Class0(encoder.MacroblockIndex(0));
  EXPECT_EQ(out[10], c << 6 | c << 4 | c << 2 | c);
  // Range 9 at the fine scale: four times the magnitudes range 10 gets,
  // less the tenth its smaller step takes away.
  const int luma9 = encoder.Magnitude(8, 1), luma10 = encoder.Magnitude(16, 1);
  ASSERT_GT(luma10, 0);
  EXPECT_NEAR(static_cast<double>(luma9) / luma10, 4.0 * 9 / 10, 0.4);
}

}  // namespace

namespace {

TEST(ChannelCompressorFrame, ShortDestinationIsLeftUntouched) {
  for (int type : {5, 3, 2, 9, 7}) {
    SCOPED_TRACE(type);
    const int width = kDVPictureSizes[type].width, lines = kDVPictureSizes[type].lines;
    std::vector<uint8_t> picture(static_cast<size_t>(width) * 2 * lines, 90);
    const size_t needed = DVFormats::IsFullRaster(type) ? 720 * 400 : DVFormats::StandardFrameBytes(type);
    // One byte short (for type 7, segments one byte under the smallest).
    const size_t shortBytes = DVFormats::IsFullRaster(type) ? 720 * 99 : needed - 1;
    std::vector<uint8_t> frame(needed, 0xEE);
    ChannelCompressor compressor(kSource2vuy, type);
    compressor.EncodeFrame(1, picture.data(), width * 2, frame.data(), shortBytes);
    for (size_t i = 0; i < frame.size(); ++i) ASSERT_EQ(frame[i], 0xEE) << i;
    compressor.EncodeFrame(1, picture.data(), width * 2, frame.data(), needed);
    EXPECT_NE(frame[0], 0xEE);
  }
}

}  // namespace

namespace {

// Half- and quarter-size '2vuy' sources fill the first 16 or 4 positions
// of each block; the rest of the block stays as it was (zero here), so a
// flat picture's DC is a quarter or a sixteenth of the full-size one.
TEST(DVCProHDSegment, ReducedSourcesFillTheFirstPositionsOfEachBlock) {
  for (int kind : {kSource2vuyHalf, kSource2vuyQuarter}) {
    SCOPED_TRACE(kind);
    const int divisor = kind == kSource2vuyHalf ? 2 : 4;
    const int width = 1280 / divisor, lines = 1080 / divisor;
    std::vector<uint8_t> picture(static_cast<size_t>(width) * 2 * lines);
    for (size_t i = 0; i < picture.size(); i += 2) {
      picture[i] = 128;
      picture[i + 1] = 200;
    }
    DVCProHDCompressor encoder(kind, 2, 1, 400);
    encoder.SetSource(picture.data(), width * 2);
    // The last row and column too: the unpacking stays inside the picture.
    const MacroBlockPlacement placements[5] = {{0, 0}, {79, 66}, {78, 67}, {40, 30}, {1, 1}};
    uint8_t out[400];
    encoder.EncodeSegmentHD(out, 0x07, 0, placements);
    const int full = 2 * 72;  // the DC of a full-size flat block of 200
    for (int m = 0; m < 5; ++m) {
      EXPECT_EQ(encoder.FieldFlag(m), 0);
      for (int b = 0; b < 4; ++b) EXPECT_NEAR(encoder.BlockDC(8 * m + b), full / (divisor * divisor), 1);
      for (int b = 4; b < 8; ++b) EXPECT_EQ(encoder.BlockDC(8 * m + b), 0);
    }
  }
}

}  // namespace
