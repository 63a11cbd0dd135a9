// Scope captures out of the processor's rings: trigger conditions, the
// capture modes, stabilisation and the bounds of every copy.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "mixer/analysis/FFTProcessor.h"
#include "mixer/analysis/ScopeCapture.h"
#include "mixer/analysis/tests/AnalysisTestSupport.h"

namespace analysis {
namespace {

using analysis_test::Noise;
using analysis_test::Sine;

class ScopeCaptureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    p = std::make_unique<FFTProcessor>();
    c = std::make_unique<ScopeCapture>();
    dstA.assign(4096, -7.0f);
    dstB.assign(4096, -7.0f);
    refA.assign(4096, 0.0f);
    refB.assign(4096, 0.0f);
    c->dstA = dstA.data();
    c->dstB = dstB.data();
    c->refA = refA.data();
    c->refB = refB.data();
  }

  void Capture(const std::vector<float>& left, const std::vector<float>& right) {
    StereoSamples s{left.data(), right.data()};
    for (uint32_t start = 0; start < left.size(); start += 1024) {
      const uint32_t n = std::min<uint32_t>(1024, static_cast<uint32_t>(left.size()) - start);
      p->CaptureBlock(s, 0, start, n, 1024);
    }
  }

  std::unique_ptr<FFTProcessor> p;
  std::unique_ptr<ScopeCapture> c;
  std::vector<float> dstA, dstB, refA, refB;
};

TEST_F(ScopeCaptureTest, TriggerTypesAndSlopes) {
  const std::vector<float> v = {-0.8f, 0.3f, 0.7f, 0.7f, 0.1f, -0.4f, -0.9f, 0.5f};
  Capture(v, v);
  struct Case {
    int32_t type;
    float level;
    bool rising, falling;
    std::vector<int32_t> points;
  };
  const Case cases[] = {
      {0, 0.2f, true, false, {1, 7}},      {0, 0.2f, false, true, {4}},
      {0, 0.2f, true, true, {1, 4, 7}},    {0, 0.2f, false, false, {}},
      {1, 0.2f, true, false, {2, 3}},      {1, 0.2f, false, true, {4}},
      {1, 0.2f, true, true, {2, 3, 4}},    {1, -0.2f, true, false, {1, 7}},
      {1, -0.2f, false, true, {6}},        {1, -0.2f, true, true, {1, 6, 7}},
      {2, -0.2f, true, false, {1, 7}},     {2, 0.2f, false, true, {4, 5}},
      {2, 0.2f, true, true, {1, 4, 5, 7}},
  };
  for (const Case& k : cases) {
    TriggerSettings t;
    t.type = k.type;
    t.level = k.level;
    t.rising = k.rising;
    t.falling = k.falling;
    std::vector<int32_t> out(16, -1);
    const uint32_t n = p->FindAllTriggers(p->ringLeft, 0, 8, t, out.data());
    out.resize(n);
    EXPECT_EQ(out, k.points) << "type " << k.type << " level " << k.level << " rising " << k.rising
                             << " falling " << k.falling;
    uint32_t first = 0;
    const bool found = p->FindFirstTrigger(p->ringLeft, 0, 8, t, first);
    EXPECT_EQ(found, !k.points.empty());
    if (found) EXPECT_EQ(static_cast<int32_t>(first), k.points[0]);
  }
  // The search stops one pair before `to`.
  TriggerSettings t;
  std::vector<int32_t> out(16);
  EXPECT_EQ(p->FindAllTriggers(p->ringLeft, 0, 7, t, out.data()), 1u);
}

TEST_F(ScopeCaptureTest, AutoWithoutTriggerCopiesTheNewestFramesNormalFails) {
  const std::vector<float> flat(20000, 0.1f);
  Capture(flat, flat);
  c->length = 100;
  c->searchLength = 1000;
  c->triggerPosition = 10;
  ScopeChannelSelection both;
  TriggerSettings t;
  t.level = 0.5f;
  t.mode = 2;
  EXPECT_FALSE(p->CaptureTriggered(*c, both, t, kStabilizeNone));
  EXPECT_EQ(dstA[0], -7.0f);
  t.forceCapture = true;
  EXPECT_TRUE(p->CaptureTriggered(*c, both, t, kStabilizeNone));
  t.forceCapture = false;
  t.mode = 1;
  c->outStart = -1;
  EXPECT_TRUE(p->CaptureTriggered(*c, both, t, kStabilizeNone));
  EXPECT_EQ(c->outStart, 20000 - 100);
  EXPECT_EQ(c->outFramesAfter, 0);
  EXPECT_EQ(dstA[0], 0.1f);
  EXPECT_EQ(dstB[99], 0.1f);
  EXPECT_EQ(dstA[100], -7.0f);
}

TEST_F(ScopeCaptureTest, EarlierTriggerWinsBetweenTheChannels) {
  struct Case {
    uint32_t leftEdge, rightEdge, expected;
  };
  for (const Case k : {Case{19500, 19600, 19500}, Case{19700, 19600, 19600}, Case{19650, 19650, 19650}}) {
    std::vector<float> left(20000, -1.0f), right(20000, -1.0f);
    for (uint32_t i = k.leftEdge; i < 20000; ++i) left[i] = 1.0f;
    for (uint32_t i = k.rightEdge; i < 20000; ++i) right[i] = 1.0f;
    p->ResetCapture();
    Capture(left, right);
    c->length = 64;
    c->searchLength = 1000;
    c->triggerPosition = 16;
    ScopeChannelSelection both;
    TriggerSettings t;
    t.mode = 2;
    t.onLeft = t.onRight = true;
    ASSERT_TRUE(p->CaptureTriggered(*c, both, t, kStabilizeNone));
    EXPECT_EQ(c->outStart, static_cast<int32_t>(k.expected) - 16);
  }
}

TEST_F(ScopeCaptureTest, LeastSquaresFindsTheReferenceOrFallsBackToFreeRunning) {
  const std::vector<float> noise = Noise(30000, 0.5, 21);
  Capture(noise, noise);
  c->length = 512;
  c->refLength = 256;
  c->candidateSpan = 2000;
  c->referencePosition = 32;
  ScopeChannelSelection left;
  left.showRight = false;
  TriggerSettings freeRunning;
  // Free running: span = C + max(len, Q) - min(Q, 0) = 2512, candidates from
  // W - 2512 + 32.
  const int64_t searchStart = 30000 - 2512 + 32;
  const int64_t target = searchStart + 777;
  std::copy(noise.begin() + target, noise.begin() + target + 256, refA.begin());
  ASSERT_TRUE(p->CaptureTriggered(*c, left, freeRunning, kStabilizeLeastSquares));
  EXPECT_EQ(c->outStart, target - 32);
  EXPECT_EQ(dstA[0], noise[target - 32]);
  // The reference is renewed from the chosen index.
  EXPECT_EQ(refA[1000], noise[target + 1000]);

  ASSERT_TRUE(p->CaptureTriggered(*c, left, freeRunning, kStabilizeCrossCorrelation));
  EXPECT_EQ(c->outStart, target - 32) << "the renewed reference still matches there";

  std::fill(refA.begin(), refA.end(), 100.0f);  // every error far above 4096
  ASSERT_TRUE(p->CaptureTriggered(*c, left, freeRunning, kStabilizeLeastSquares));
  EXPECT_EQ(c->outStart, 30000 - 512 - 32);
}

TEST_F(ScopeCaptureTest, ReferenceRenewalNeverReadsPastTheNewestFrame) {
  const std::vector<float> noise = Noise(20000, 0.5, 4);
  Capture(noise, noise);
  c->length = 100;
  c->refLength = 64;
  c->candidateSpan = 300;
  ScopeChannelSelection left;
  left.showRight = false;
  // The last candidate starts W - 100 - 64 - 1 + 1 - ... : choose it.
  const int64_t searchStart = 20000 - 300 - 100;
  const int64_t last = searchStart + (300 - 64) - 1;
  std::copy(noise.begin() + last, noise.begin() + last + 64, refA.begin());
  std::fill(refA.begin() + 64, refA.end(), 42.0f);
  ASSERT_TRUE(p->CaptureTriggered(*c, left, TriggerSettings{}, kStabilizeLeastSquares));
  EXPECT_EQ(c->outStart, last);
  const int64_t held = 20000 - last;
  EXPECT_EQ(refA[held - 1], noise[19999]);
  EXPECT_EQ(refA[held], 42.0f) << "nothing past the ring's newest frame";
}

TEST_F(ScopeCaptureTest, MissingTriggerChannelFailsAndLeavesTheReference) {
  const std::vector<float> sine = Sine(20000, 0.01, 0.5);
  Capture(sine, sine);
  c->length = 100;
  c->refLength = 64;
  c->searchLength = 500;
  std::fill(refA.begin(), refA.end(), 3.0f);
  TriggerSettings t;
  t.mode = 1;
  t.onLeft = t.onRight = false;
  ScopeChannelSelection both;
  EXPECT_FALSE(p->CaptureTriggered(*c, both, t, kStabilizeLeastSquares));
  EXPECT_EQ(refA[0], 3.0f);
  EXPECT_EQ(dstA[0], -7.0f);
  // With a trigger channel the triggered, stabilised capture lands on a
  // rising zero crossing.
  t.onLeft = true;
  c->triggerPosition = 20;
  ASSERT_TRUE(p->CaptureTriggered(*c, both, t, kStabilizeLeastSquares));
  EXPECT_GT(c->triggerCountA, 0u);
  const int32_t point = c->outStart + 20;
  EXPECT_LT(p->ringLeft[point - 1], 0.0f);
  EXPECT_GE(p->ringLeft[point], 0.0f);
}

TEST_F(ScopeCaptureTest, RightOnlyWritesDstBAndLatestReportsFramesAfter) {
  std::vector<float> left(5000, 1.0f), right(5000);
  for (uint32_t i = 0; i < right.size(); ++i) right[i] = static_cast<float>(i);
  Capture(left, right);
  c->length = 200;
  ScopeChannelSelection rightOnly;
  rightOnly.showLeft = false;
  ASSERT_TRUE(p->CaptureLatest(*c, rightOnly, 200));
  EXPECT_EQ(dstA[0], -7.0f);
  EXPECT_EQ(dstB[0], 4800.0f);
  EXPECT_EQ(dstB[199], 4999.0f);
  EXPECT_EQ(c->outStart, 4800);
  EXPECT_EQ(c->outFramesAfter, 0);
  ASSERT_TRUE(p->CaptureLatest(*c, rightOnly, 1000));
  EXPECT_EQ(c->outFramesAfter, 800);
  // Fewer frames back than the length would read past the newest frame.
  EXPECT_FALSE(p->CaptureLatest(*c, rightOnly, 100));
  ScopeChannelSelection none;
  none.showLeft = none.showRight = false;
  EXPECT_FALSE(p->CaptureLatest(*c, none, 200));
  // The sum and difference rings.
  ScopeChannelSelection sum;
  sum.mode = 1;
  ASSERT_TRUE(p->CaptureLatest(*c, sum, 200));
  EXPECT_EQ(dstA[0], 4801.0f);
  sum.mode = 2;
  ASSERT_TRUE(p->CaptureLatest(*c, sum, 200));
  EXPECT_EQ(dstA[0], 4799.0f);
}

}  // namespace
}  // namespace analysis
