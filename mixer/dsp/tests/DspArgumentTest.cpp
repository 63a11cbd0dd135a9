// Argument checks of every entry at every level: null pointers before
// lengths (lengths first for the rounding, power and arctangent entries),
// and nothing written on an error.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "mixer/dsp/Dsp.h"
#include "mixer/dsp/tests/DspTestSupport.h"

namespace {

class ArgumentTest : public dsptest::LevelTest {};

struct Entry {
  const char* name;
  int32_t minimumLength;
  bool lengthFirst;
  // Calls the entry with every pointer valid or null (the first pointer
  // argument, which is null when nullFirst) and the given length.
  std::function<DspStatus(bool nullFirst, int32_t len, float* out)> call;
};

std::vector<Entry> Entries() {
  static float in1[64], in2[64];
  static DspComplex cin[64];
  static float scratch[64];
  static int32_t index;
  auto p = [](bool null, float* value) { return null ? nullptr : value; };
  return {
      {"DspSet", 1, false, [=](bool n, int32_t l, float* o) { return DspSet(1.0f, p(n, o), l); }},
      {"DspCopy", 1, false, [=](bool n, int32_t l, float* o) { return DspCopy(p(n, in1), o, l); }},
      {"DspAdd", 1, false, [=](bool n, int32_t l, float* o) { return DspAdd(p(n, in1), in2, o, l); }},
      {"DspSub", 1, false, [=](bool n, int32_t l, float* o) { return DspSub(in1, in2, p(n, o), l); }},
      {"DspMul", 1, false, [=](bool n, int32_t l, float* o) { return DspMul(in1, p(n, in2), o, l); }},
      {"DspMulInPlace", 1, false, [=](bool n, int32_t l, float* o) { return DspMulInPlace(p(n, in1), o, l); }},
      {"DspMulC", 1, false, [=](bool n, int32_t l, float* o) { return DspMulC(p(n, in1), 2.0f, o, l); }},
      {"DspMulCInPlace", 1, false, [=](bool n, int32_t l, float* o) { return DspMulCInPlace(2.0f, p(n, o), l); }},
      {"DspAddCInPlace", 1, false, [=](bool n, int32_t l, float* o) { return DspAddCInPlace(2.0f, p(n, o), l); }},
      {"DspSubCRev", 1, false, [=](bool n, int32_t l, float* o) { return DspSubCRev(p(n, in1), 2.0f, o, l); }},
      {"DspRamp", 1, false, [=](bool n, int32_t l, float* o) { return DspRamp(p(n, o), l, 1.0f, 2.0f); }},
      {"DspMaxEveryInPlace", 1, false, [=](bool n, int32_t l, float* o) { return DspMaxEveryInPlace(p(n, in1), o, l); }},
      {"DspZeroFloats", 1, false, [=](bool n, int32_t l, float* o) { return DspZeroFloats(p(n, o), l); }},
      {"DspZeroBytesChecked", 1, false, [=](bool n, int32_t l, float* o) { return DspZeroBytesChecked(p(n, o), l); }},
      {"DspReverseChecked", 1, false, [=](bool n, int32_t l, float* o) { return DspReverseChecked(p(n, o), l); }},
      {"DspMean", 1, false, [=](bool n, int32_t l, float* o) { return DspMean(in1, l, p(n, o), 1); }},
      {"DspMeanStdDev", 2, false, [=](bool n, int32_t l, float* o) { return DspMeanStdDev(in1, l, o, p(n, o + 1), 1); }},
      {"DspDotProduct", 1, false, [=](bool n, int32_t l, float* o) { return DspDotProduct(in1, p(n, in2), l, o); }},
      {"DspMin", 1, false, [=](bool n, int32_t l, float* o) { return DspMin(p(n, in1), l, o); }},
      {"DspMax", 1, false, [=](bool n, int32_t l, float* o) { return DspMax(in1, l, p(n, o)); }},
      {"DspMaxIndex", 1, false, [=](bool n, int32_t l, float* o) { return DspMaxIndex(in1, l, p(n, o), &index); }},
      {"DspLn", 1, false, [=](bool n, int32_t l, float* o) { return DspLn(p(n, in1), o, l); }},
      {"DspPolarToCart", 1, false, [=](bool n, int32_t l, float* o) { return DspPolarToCart(in1, in2, o, p(n, scratch), l); }},
      {"DspPackedToComplex", 1, false, [=](bool n, int32_t l, float* o) { return DspPackedToComplex(p(n, in1), reinterpret_cast<DspComplex*>(o), l); }},
      {"DspPowerSpectrum", 1, false, [=](bool n, int32_t l, float* o) { return DspPowerSpectrum(n ? nullptr : cin, o, l); }},
      {"DspMulPackedConj", 1, false, [=](bool n, int32_t l, float* o) { return DspMulPackedConj(p(n, in1), o, l); }},
      {"DspWinKaiserInPlace", 1, false, [=](bool n, int32_t l, float* o) { return DspWinKaiserInPlace(p(n, o), l, 0.5f); }},
      {"DspRound", 1, true, [=](bool n, int32_t l, float* o) { return DspRound(p(n, in1), o, l); }},
      {"DspFloor", 1, true, [=](bool n, int32_t l, float* o) { return DspFloor(in1, p(n, o), l); }},
      {"DspPowConst", 1, true, [=](bool n, int32_t l, float* o) { return DspPowConst(p(n, in1), 2.0f, o, l); }},
      {"DspPhase", 1, true, [=](bool n, int32_t l, float* o) { return DspPhase(in1, p(n, in2), o, l); }},
  };
}

TEST_P(ArgumentTest, ChecksInOrderAndWritesNothingOnError) {
  for (const Entry& e : Entries()) {
    std::vector<float> out(64, 7.0f);
    const int32_t shortLength = e.minimumLength - 1;
    const DspStatus bothBad = e.call(true, shortLength, out.data());
    EXPECT_EQ(bothBad, e.lengthFirst ? DspErrSize : DspErrNullPtr) << e.name;
    EXPECT_EQ(e.call(true, e.minimumLength, out.data()), DspErrNullPtr) << e.name;
    EXPECT_EQ(e.call(false, shortLength, out.data()), DspErrSize) << e.name;
    EXPECT_EQ(e.call(false, -5, out.data()), DspErrSize) << e.name;
    for (float v : out) ASSERT_EQ(v, 7.0f) << e.name << " wrote on an error";
    EXPECT_GE(e.call(false, e.minimumLength, out.data()), 0) << e.name;
  }
}

TEST_P(ArgumentTest, MaxIndexWithoutIndexBehavesAsMax) {
  const float v[] = {1, 3, 3, 2};
  float m = 0;
  EXPECT_EQ(DspMaxIndex(v, 4, &m, nullptr), DspOk);
  EXPECT_EQ(m, 3.0f);
  EXPECT_EQ(DspMaxIndex(v, 0, &m, nullptr), DspErrSize);
  EXPECT_EQ(DspMaxIndex(nullptr, 0, &m, nullptr), DspErrNullPtr);
}

DSP_INSTANTIATE_LEVELS(ArgumentTest);

}  // namespace
