// Rounding to nearest (halves away from zero) and rounding down, against
// the C library, at every level.
#include <gtest/gtest.h>

#include <xmmintrin.h>

#include <cmath>
#include <vector>

#include "mixer/dsp/Dsp.h"
#include "mixer/dsp/tests/DspTestSupport.h"

namespace {

using dsptest::Bits;
using dsptest::FromBits;

class RoundTest : public dsptest::LevelTest {};

std::vector<float> Inputs() {
  std::vector<float> in = {2.5f, -2.5f, 3.5f, 0.5f, -0.5f, 0.4999999701976776f, -0.3f, 0.0f, -0.0f,
                           8388608.0f, 8388607.5f, -8388607.5f, 16777216.0f, 1e30f, -1e30f, INFINITY,
                           -INFINITY, 1.5f, -1.5f, 0.7f, -0.7f, 1.0f, -1.0f, 4194303.5f, 1e-40f, -1e-40f,
                           123456.789f, -0.99999994f, 0.99999994f};
  auto random = dsptest::RandomFloats(997, -1000, 1000, 77);
  in.insert(in.end(), random.begin(), random.end());
  auto small = dsptest::RandomFloats(301, -3, 3, 78);
  in.insert(in.end(), small.begin(), small.end());
  return in;
}

TEST_P(RoundTest, RoundMatchesTheCLibrary) {
  const auto in = Inputs();
  std::vector<float> out(in.size());
  ASSERT_EQ(DspRound(in.data(), out.data(), static_cast<int32_t>(in.size())), DspOk);
  for (size_t i = 0; i < in.size(); ++i) ASSERT_EQ(Bits(out[i]), Bits(std::round(in[i]))) << in[i];
}

TEST_P(RoundTest, FloorMatchesTheCLibrary) {
  const auto in = Inputs();
  std::vector<float> out(in.size());
  ASSERT_EQ(DspFloor(in.data(), out.data(), static_cast<int32_t>(in.size())), DspOk);
  for (size_t i = 0; i < in.size(); ++i) ASSERT_EQ(Bits(out[i]), Bits(std::floor(in[i]))) << in[i];
}

TEST_P(RoundTest, NanStaysNanAndInPlaceGivesTheSameValues) {
  std::vector<float> in = Inputs();
  in[5] = FromBits(0x7FC01234u);
  in[40] = FromBits(0xFF800001u);
  std::vector<float> separate(in.size()), inPlace = in;
  const int32_t n = static_cast<int32_t>(in.size());
  ASSERT_EQ(DspRound(in.data(), separate.data(), n), DspOk);
  ASSERT_EQ(DspRound(inPlace.data(), inPlace.data(), n), DspOk);
  EXPECT_TRUE(std::isnan(separate[5]));
  EXPECT_TRUE(std::isnan(separate[40]));
  for (size_t i = 0; i < in.size(); ++i) ASSERT_EQ(Bits(inPlace[i]), Bits(separate[i]));
  // The huge value in a group of eight leaves the other seven rounded.
  std::vector<float> group = {1.5f, 2.5f, 3e9f, -4.5f, 0.2f, -0.6f, 7.49f, 8.5f};
  ASSERT_EQ(DspRound(group.data(), group.data(), 8), DspOk);
  const float expected[] = {2, 3, 3e9f, -5, 0, -1, 7, 9};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(group[i], expected[i]);
}

TEST_P(RoundTest, CallerRoundingModeIsKeptAndIgnored) {
  const unsigned saved = _mm_getcsr();
  for (unsigned mode : {0x2000u /* down */, 0x4000u /* up */, 0x8000u /* flush to zero */}) {
    _mm_setcsr((saved & ~0xE000u) | mode);
    const auto in = Inputs();
    std::vector<float> out(in.size());
    ASSERT_EQ(DspRound(in.data(), out.data(), static_cast<int32_t>(in.size())), DspOk);
    ASSERT_EQ(DspFloor(in.data(), out.data(), static_cast<int32_t>(in.size())), DspOk);
    const unsigned after = _mm_getcsr();
    _mm_setcsr(saved);
    EXPECT_EQ(after & 0xFFC0u, ((saved & ~0xE000u) | mode) & 0xFFC0u);
    ASSERT_EQ(DspRound(in.data(), out.data(), static_cast<int32_t>(in.size())), DspOk);
  }
  _mm_setcsr(saved);
}

TEST_P(RoundTest, RoundUnderADirectedCallerMode) {
  const unsigned saved = _mm_getcsr();
  _mm_setcsr((saved & ~0xE000u) | 0x2000u);  // round down
  const float in[] = {2.5f, -2.5f, 0.5f, 3.5f, 1.2f, -1.2f, 6.5f, 7.5f, 9.5f};
  float out[9];
  const DspStatus status = DspRound(in, out, 9);
  _mm_setcsr(saved);
  ASSERT_EQ(status, DspOk);
  for (int i = 0; i < 9; ++i) EXPECT_EQ(out[i], std::round(in[i])) << in[i];
}

DSP_INSTANTIATE_LEVELS(RoundTest);

}  // namespace
