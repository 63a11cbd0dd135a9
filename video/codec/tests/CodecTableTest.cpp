// The table the codec's client classes choose their codec by, and what
// their flags hand the decoder and the encoder.
#include <gtest/gtest.h>

#include "video/codec/CodecTable.h"

namespace {

struct CodeCase {
  const char* code;
  int height;
  int type;
};

TEST(CodecTable, FourCCSelectsTheCodecType) {
  const CodeCase cases[] = {
      {"dvhp", 720, 0}, {"dvh5", 1080, 1}, {"dvh2", 1080, 1}, {"dvh6", 1080, 2}, {"dvh3", 1080, 2},
      {"dv5n", 480, 3}, {"dv5p", 576, 4},  {"dvc ", 480, 5},  {"dvpp", 576, 6},  {"dvhq", 720, 9},
      {"FRL0", 720, 7}, {"FRM0", 720, 7},  {"FR10", 720, 7},  {"FRPr", 720, 7},  {"FRL0", 1080, 8},
      {"FRM0", 1080, 8}, {"FR10", 1080, 8}, {"FRPr", 1080, 8}, {"FR10", 719, 8}, {"FR10", 721, 8},
      {"2vuy", 1080, -1}, {"v210", 1080, -1}, {"dvhx", 720, -1}, {"DVHP", 720, -1},
  };
  for (const CodeCase& c : cases)
    EXPECT_EQ(CodecTypeOfFourCC(FourCC(c.code[0], c.code[1], c.code[2], c.code[3]), c.height), c.type)
        << c.code << " at " << c.height << " lines";
  EXPECT_EQ(FourCC('d', 'v', 'h', 'p'), 0x64766870u);
  EXPECT_EQ(kFourCC2vuy, 0x32767579u);
  EXPECT_EQ(kFourCCV210, 0x76323130u);
  EXPECT_EQ(FourCC('F', 'R', 'P', 'r'), 0x46525072u);
}

TEST(CodecTable, FlagsChooseModeKindAndSearch) {
  const uint32_t outputCases[][2] = {{0x00, 0}, {0x04, 1}, {0x08, 2}, {0x0C, 1}, {0x01, 0}, {0x03, 0}, {0x0B, 2}};
  for (const auto& c : outputCases) EXPECT_EQ(DecoderOutputMode(c[0]), static_cast<int32_t>(c[1])) << c[0];
  const uint32_t kindCases[][2] = {{0x00, 0}, {0x04, 1}, {0x08, 2}, {0x10, 3}, {0x20, 4},
                                   {0x3C, 4}, {0x1C, 3}, {0x0C, 2}, {0x03, 0}};
  for (const auto& c : kindCases) EXPECT_EQ(CompressorSourceKind(c[0]), static_cast<int32_t>(c[1])) << c[0];
  EXPECT_EQ(CompressorToleranceSearch(0x00), 1);
  EXPECT_EQ(CompressorToleranceSearch(0x02), 0);
  EXPECT_EQ(CompressorToleranceSearch(0x03), 0);
}

}  // namespace
