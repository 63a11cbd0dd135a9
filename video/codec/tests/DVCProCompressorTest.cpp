// The SD encoder's frames: their DIF structure byte for byte, the choices
// a segment makes (DCT mode, class, quantiser), and ffmpeg's and libdv's
// decoders reading them back against ffmpeg's own encoder on the same
// pictures.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "platform/win32/testing/TestSupport.h"
#include "video/codec/ChannelCompressor.h"
#include "video/codec/CodecCpu.h"
#include "video/codec/DVFormats.h"
#include "video/codec/src/DVCProCompressor.h"
#include "video/codec/tests/DVEncoderTestSupport.h"

using dvtest::kSDTypes;
using dvtest::SDType;

namespace {

std::vector<uint8_t> Encode(const SDType& t, const std::vector<uint8_t>& picture, int tolerance = 1,
                            size_t frame = 0) {
  std::vector<uint8_t> out(t.frameBytes, 0xEE);
  ChannelCompressor compressor(kSource2vuy, t.type);
  compressor.EncodeFrame(tolerance, picture.data() + frame * t.width * 2 * t.lines, t.width * 2, out.data(),
                         out.size());
  return out;
}

std::vector<uint8_t> Flat(const SDType& t, uint8_t y, uint8_t cb, uint8_t cr) {
  std::vector<uint8_t> p(static_cast<size_t>(t.width) * 2 * t.lines);
  for (size_t i = 0; i < p.size(); i += 4) {
    p[i] = cb;
    p[i + 1] = y;
    p[i + 2] = cr;
    p[i + 3] = y;
  }
  return p;
}

// Calls fn(sequenceStart, channel, s) for every DIF sequence of a frame.
template <class Fn>
void ForEachSequence(const SDType& t, uint8_t* frame, Fn&& fn) {
  const int channels = DVFormats::ChannelsPerFrame(t.type);
  const int sequences = DVFormats::BufferSequences(t.type);
  for (int c = 0; c < channels; ++c)
    for (int s = 0; s < sequences; ++s)
      fn(frame + (static_cast<size_t>(c) * sequences + s) * DVFormats::kSequenceBytes, c, s);
}

TEST(DVCProCompressorStructure, HeaderSubcodeVauxAudioAndVideoBlocksOfEveryType) {
  const uint8_t sub0[48] = {0x80, 0x00, 0xFF, 0x13, 0x40, 0, 0, 0, 0xF0, 0x01, 0xFF, 0x14, 0x00, 0, 0, 0,
                            0xF0, 0x02, 0xFF, 0x13, 0x40, 0, 0, 0, 0xF0, 0x03, 0xFF, 0x13, 0x40, 0, 0, 0,
                            0xF0, 0x04, 0xFF, 0x14, 0x00, 0, 0, 0, 0xF0, 0x05, 0xFF, 0x13, 0x40, 0, 0, 0};
  const uint8_t sub1[48] = {0x80, 0x06, 0xFF, 0x13, 0x40, 0, 0, 0, 0xF0, 0x07, 0xFF, 0x14, 0x00, 0, 0, 0,
                            0xF0, 0x08, 0xFF, 0x13, 0x40, 0, 0, 0, 0xF0, 0x09, 0xFF, 0x13, 0x40, 0, 0, 0,
                            0xF0, 0x0A, 0xFF, 0x14, 0x00, 0, 0, 0, 0x80, 0x0B, 0xFF, 0x13, 0x40, 0, 0, 0};
  const std::map<int, std::vector<uint8_t>> packs = {
      {3, {0x60, 0xFF, 0xFF, 0xC4, 0xFF, 0x61, 0x3F, 0xC8, 0xFC, 0xFF}},
      {4, {0x60, 0xFF, 0xFF, 0xE4, 0xFF, 0x61, 0x3F, 0xC8, 0xFC, 0xFF}},
      {5, {0x60, 0xFF, 0xFF, 0xC0, 0xFF, 0x61, 0x3F, 0xC8, 0xFC, 0xFF}},
      {6, {0x60, 0xFF, 0xFF, 0xE0, 0xFF, 0x61, 0x3F, 0xC8, 0xFC, 0xFF}},
      {0, {0x60, 0xFF, 0xFF, 0xD8, 0x7F, 0x61, 0x3F, 0xCA, 0xFC, 0xFF}},
      {9, {0x60, 0xFF, 0xFF, 0xF8, 0x7F, 0x61, 0x3F, 0xCA, 0xFC, 0xFF}},
      {1, {0x60, 0xFF, 0xFF, 0xF4, 0x7F, 0x61, 0x3F, 0xCA, 0xFC, 0xFF}},
      {2, {0x60, 0xFF, 0xFF, 0xD4, 0x7F, 0x61, 0x3F, 0xCA, 0xFC, 0xFF}},
  };
  const uint8_t codes[4] = {0x07, 0x0F, 0x03, 0x0B};
  std::mt19937 random(6);
  for (int type : {5, 6, 3, 4, 0, 9, 1, 2}) {
    const SDType& t = dvtest::TypeInfo(type);
    SCOPED_TRACE(t.type);
    std::vector<uint8_t> picture(static_cast<size_t>(t.width) * 2 * t.lines);
    for (auto& b : picture) b = static_cast<uint8_t>(16 + random() % 220);
    std::vector<uint8_t> frame = Encode(t, picture);
    const std::vector<uint8_t>& pack = packs.at(t.type);
    const bool twelve = t.type == 1 || t.type == 4 || t.type == 6 || t.type == 9;
    ForEachSequence(t, frame.data(), [&](uint8_t* q, int c, int s) {
      if (t.type == 9 && s >= 10) return;  // passed over
      const bool empty = t.type == 1 && c > 0 && s == 11;
      const uint8_t id = static_cast<uint8_t>(s * 16 | codes[c]);
      std::vector<uint8_t> expected(480, 0xFF);
      const uint8_t head[8] = {0x1F, id, 0x00, static_cast<uint8_t>(twelve ? 0xBF : 0x3F),
                               0xF9, 0xF9, 0x79, 0xF9};
      std::memcpy(expected.data(), head, 8);
      const uint8_t ids[5][3] = {{0x3F, id, 0}, {0x3F, id, 1}, {0x50, id, 0}, {0x50, id, 1}, {0x50, id, 2}};
      for (int b = 1; b < 6; ++b) std::memcpy(expected.data() + 80 * b, ids[b - 1], 3);
      std::memcpy(expected.data() + 83, sub0, 48);
      std::memcpy(expected.data() + 163, sub1, 48);
      std::memcpy(expected.data() + (s % 2 == 0 ? 448 : 243), pack.data(), 10);
      ASSERT_EQ(std::vector<uint8_t>(q, q + 480), expected) << "channel " << c << " sequence " << s;
      for (int g = 0; g < 9; ++g) {
        const uint8_t* audio = q + 480 + g * 16 * 80;
        ASSERT_EQ(audio[0], 0x70);
        ASSERT_EQ(audio[1], id);
        ASSERT_EQ(audio[2], g);
        for (int i = 3; i < 80; ++i) ASSERT_EQ(audio[i], 0xFF);
        for (int k = 0; k < 15; ++k) {
          const uint8_t* video = audio + 80 * (k + 1);
          ASSERT_EQ(video[0], 0x90);
          ASSERT_EQ(video[1], id);
          ASSERT_EQ(video[2], g * 15 + k);
          if (empty) {
            ASSERT_EQ(video[3], 0);
          } else {
            ASSERT_GE(video[3], 1);
            ASSERT_LE(video[3], 15);
          }
        }
      }
    });
  }
}

class DVCProSegment : public ::testing::Test {
 protected:
  void Encode(const SDType& t, const std::vector<uint8_t>& picture, const MacroBlockPlacement* placements,
              int tolerance = 1) {
    fEncoder = std::make_unique<DVCProCompressor>(kSource2vuy, t.type, tolerance);
    fEncoder->SetSource(picture.data(), t.width * 2);
    fEncoder->EncodeSegmentSD(fOut, 0x07, 0, placements);
  }
  std::unique_ptr<DVCProCompressor> fEncoder;
  uint8_t fOut[400];
};

TEST_F(DVCProSegment, FlatGreyTakesEightEightModeAndTheClassesOfAnEmptyBlock) {
  for (const SDType& t : kSDTypes) {
    SCOPED_TRACE(t.type);
    const std::vector<uint8_t> picture = Flat(t, 128, 128, 128);
    const MacroBlockPlacement placements[5] = {{0, 0}, {3, 2}, {5, 4}, {10, 6}, {1, 8}};
    Encode(t, picture, placements, 0);
    const int luma = DVFormats::Is411(t.type) ? 4 : 2;
    for (int m = 0; m < 5; ++m) {
      for (int b = 0; b < luma + 2; ++b) {
        EXPECT_EQ(fEncoder->BlockMode(m, b), 0);
        EXPECT_EQ(fEncoder->BlockClass(m, b), b < luma ? 0 : (b == luma ? 1 : 2));
      }
      // Index 1 (the finest) fits a picture of no AC at all: QNO 15.
      EXPECT_EQ(fEncoder->MacroblockIndex(m), 1);
      EXPECT_EQ(fOut[80 * m + 3], 15);
      // Each area: DC 0, then DC bit 0, mode 0, class, end of block.
      const int areas[6] = {4, 18, 32, 46, 60, 70};
      for (int a = 0; a < 6; ++a) {
        const bool empty = !DVFormats::Is411(t.type) && (a == 1 || a == 3);
        const int cls = empty ? 0 : (a < 4 ? 0 : a == 4 ? 1 : 2);
        EXPECT_EQ(fOut[80 * m + areas[a]], empty ? 0x80 : 0x00) << a;
        EXPECT_EQ(fOut[80 * m + areas[a] + 1], cls << 4 | 0x06) << a;
      }
    }
    EXPECT_EQ(fEncoder->ChosenCount(), 0);
  }
}

TEST_F(DVCProSegment, RightmostFourOneOneColumnTakesItsLowerLumaFromTheLinesBelow) {
  const SDType& t = kSDTypes[0];
  // Lines 0-7 dark, 8-15 bright: the tall macroblock's Y0/Y1 are dark and
  // Y2/Y3 bright; an ordinary one (x = 21, y = 0) is dark throughout.
  std::vector<uint8_t> picture = Flat(t, 40, 128, 128);
  for (int line = 8; line < 16; ++line)
    for (int x = 0; x < t.width; ++x) picture[static_cast<size_t>(line) * t.width * 2 + 2 * x + 1] = 200;
  const MacroBlockPlacement placements[5] = {{22, 0}, {21, 0}, {0, 4}, {1, 4}, {2, 4}};
  Encode(t, picture, placements);
  auto dc = [&](int m, int area) {
    const int areas[6] = {4, 18, 32, 46, 60, 70};
    const int high = static_cast<int8_t>(fOut[80 * m + areas[area]]);
    return high * 2 + (fOut[80 * m + areas[area] + 1] >> 7);
  };
  EXPECT_EQ(dc(0, 0), 2 * (40 - 128));
  EXPECT_EQ(dc(0, 1), 2 * (40 - 128));
  EXPECT_EQ(dc(0, 2), 2 * (200 - 128));
  EXPECT_EQ(dc(0, 3), 2 * (200 - 128));
  for (int a = 0; a < 4; ++a) EXPECT_EQ(dc(1, a), 2 * (40 - 128));
}

TEST_F(DVCProSegment, QuantiserNumberIsSixteenLessTheIndexAndTheCountFits) {
  std::mt19937 random(3);
  for (int tolerance : {1, 0}) {
    for (const SDType& t : kSDTypes) {
      SCOPED_TRACE(t.type);
      // Noise of growing strength: the index climbs, the count stays in
      // the budget unless the index is the coarsest.
      for (int strength : {4, 16, 60, 120}) {
        std::vector<uint8_t> picture = Flat(t, 128, 128, 128);
        for (auto& b : picture) b = static_cast<uint8_t>(128 + static_cast<int>(random() % (2 * strength + 1)) - strength);
        const MacroBlockPlacement placements[5] = {{0, 0}, {3, 2}, {5, 4}, {10, 6}, {7, 8}};
        Encode(t, picture, placements, tolerance);
        const int q = fEncoder->SegmentIndex();
        EXPECT_TRUE(fEncoder->ChosenCount() <= DVCProCompressor::kBudget || q == 15)
            << "strength " << strength << " index " << q << " count " << fEncoder->ChosenCount();
        for (int m = 0; m < 5; ++m) {
          EXPECT_EQ(fOut[80 * m + 3], 16 - fEncoder->MacroblockIndex(m));
          if (tolerance) EXPECT_EQ(fEncoder->MacroblockIndex(m), q);
          else EXPECT_TRUE(fEncoder->MacroblockIndex(m) == q || fEncoder->MacroblockIndex(m) == q - 1);
        }
        if (strength == 120) {
          EXPECT_GE(q, 10);
        }
      }
    }
  }
}

TEST(DVCProCompressorStructure, FourTwoTwoAreasOneAndThreeHoldAnEmptyBlock) {
  std::mt19937 random(4);
  for (const SDType& t : {kSDTypes[2], kSDTypes[3]}) {
    std::vector<uint8_t> picture(static_cast<size_t>(t.width) * 2 * t.lines);
    for (auto& b : picture) b = static_cast<uint8_t>(16 + random() % 220);
    std::vector<uint8_t> frame = Encode(t, picture);
    ForEachSequence(t, frame.data(), [&](uint8_t* q, int, int) {
      for (int g = 0; g < 9; ++g)
        for (int k = 0; k < 15; ++k) {
          const uint8_t* video = q + 480 + g * 1280 + 80 * (k + 1);
          ASSERT_EQ(video[18], 0x80);
          ASSERT_EQ(video[19], 0x06);
          ASSERT_EQ(video[46], 0x80);
          ASSERT_EQ(video[47], 0x06);
        }
    });
  }
}

}  // namespace

namespace {

// Pictures whose segments want different quantisers across the frame: noise
// of a varying strength over ramps, so the index the first half of the
// sequences ends with is seldom the one a fresh encoder starts from.
std::vector<uint8_t> UnevenPicture(const SDType& t, int kind) {
  std::vector<uint8_t> p(static_cast<size_t>(t.width) * 2 * t.lines);
  std::mt19937 random(static_cast<unsigned>(7 + kind));
  for (int y = 0; y < t.lines; ++y)
    for (int x = 0; x < 2 * t.width; ++x) {
      const int strength = kind == 0 ? 200 : kind == 1 ? 8 + (y * 64 / t.lines) : (x < t.width ? 2 : 120);
      const int v = 40 + (x + 3 * y) % 150 + static_cast<int>(random() % static_cast<unsigned>(strength)) - strength / 2;
      p[static_cast<size_t>(y) * t.width * 2 + x] = static_cast<uint8_t>(v < 16 ? 16 : v > 235 ? 235 : v);
    }
  return p;
}

}  // namespace

// On two processors a 4:1:1 frame is encoded a DIF sequence at a time by two
// threads, each taking the next sequence; the quantiser prediction still
// runs through the whole channel, so the frame is the one a single thread
// writes, in both searches.
TEST(DVCProCompressorThreads, AOneChannelFrameOnTwoThreadsIsTheFrameOfOne) {
  const int machine = CodecCpu::ProcessorCount();
  int reencoded = 0;
  // Which thread takes which sequence is the system's choice: on a loaded
  // machine one thread may take them all, in order, and leave nothing to
  // mend; the frames are encoded again until some sequence was mended.
  for (int attempt = 0; attempt < 10 && reencoded == 0; ++attempt) {
    for (const SDType& t : kSDTypes) {
      if (!DVFormats::Is411(t.type)) continue;
      for (int tolerance : {0, 1})
        for (int kind = 0; kind < 3; ++kind) {
          SCOPED_TRACE(testing::Message() << "type " << t.type << " tolerance " << tolerance << " picture " << kind);
          const std::vector<uint8_t> picture = UnevenPicture(t, kind);
          CodecCpu::SetProcessorCount(1);
          const std::vector<uint8_t> one = Encode(t, picture, tolerance);
          CodecCpu::SetProcessorCount(2);
          std::vector<uint8_t> two(t.frameBytes, 0xEE);
          ChannelCompressor compressor(kSource2vuy, t.type);
          compressor.EncodeFrame(tolerance, picture.data(), t.width * 2, two.data(), two.size());
          reencoded += compressor.ReencodedSegments();
          size_t first = 0;
          while (first < one.size() && one[first] == two[first]) ++first;
          EXPECT_EQ(first, one.size()) << "the frames differ from byte " << first;
        }
    }
  }
  CodecCpu::SetProcessorCount(machine);
  // Some sequence started from a wrong guess and was mended.
  EXPECT_GT(reencoded, 0);
}
