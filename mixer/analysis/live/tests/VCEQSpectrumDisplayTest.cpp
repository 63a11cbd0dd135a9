// The EQ graph's spectrum lines and spectrogram on their own: row rendering
// against the colour map's byte formulas computed in numpy, gap filling on a
// log axis, the signed rows, the history ring, the floor line and the range
// setters.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "mixer/analysis/Bmp.h"
#include "mixer/analysis/FFTProcessor.h"
#include "mixer/analysis/live/VCEQSpectrumDisplay.h"
#include "mixer/controls/graph/GraphPane.h"
#include "mixer/controls/testing/ConsoleBench.h"
#include "mixer/controls/tests/NumpyReference.h"
#include "mixer/model/device/Device.h"
#include "mixer/model/params/ParamID.h"
#include "mixer/model/values/Value.h"

namespace {

struct Pixel {
  int b, g, r, a;
};

class SpectrumDisplayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fBench = std::make_unique<ConsoleBench>(12, 820, 320);
    if (Value* rate = fBench->GetDevice().GetDeviceValue(kSampleRate)) rate->SetFromHardware(48000.0f);
    auto pane = std::make_unique<GraphPane>(nullptr);
    fPane = pane.get();
    fPane->fBackground = std::make_unique<TransparentGraphBkgd>();
    fPane->fX.Set(10.0f, 24000.0f, true);
    fPane->fY.Set(-60.0f, 30.0f, false);
    auto display = std::make_unique<VCEQSpectrumDisplay>(&fBench->GetDevice(), *fPane, nullptr, 4);
    fDisplay = &fBench->Add(std::move(display), 10, 10);
    fBench->Add(std::move(pane), 10, 10);
    fDisplay->SetGraphSize(800, 300);
    fProcessor = std::make_unique<analysis::FFTProcessor>();
  }
  Pixel At(int x, int y) const {
    const uint8_t* p = fDisplay->Bitmap()->Pixels() + (static_cast<size_t>(y) * fDisplay->Bitmap()->Width() + x) * 4;
    return {p[0], p[1], p[2], p[3]};
  }
  std::vector<float> Row(float fill) const { return std::vector<float>(8192, fill); }

  std::unique_ptr<ConsoleBench> fBench;
  GraphPane* fPane = nullptr;
  VCEQSpectrumDisplay* fDisplay = nullptr;
  std::unique_ptr<analysis::FFTProcessor> fProcessor;
};

// One row on the log axis: the levels mapped from the floor, the maximum
// of the bins of a column, the columns between two bins interpolated, and
// the colours, all recomputed in numpy from the algorithm and the colour
// map's byte formulas.
TEST_F(SpectrumDisplayTest, RowMatchesTheNumpyRendering) {
  std::vector<float> row = Row(-151.0f);
  row[10] = -40.0f;    // 0.5, alone in its column
  row[11] = -20.0f;    // 0.75, ten columns further
  row[40] = -100.0f;   // below the floor: 0
  row[300] = -70.0f;   // many bins share the columns up here: the maximum shows
  row[301] = -10.0f;
  row[302] = -55.0f;
  row[5000] = 0.0f;    // 1 at 0 dB
  row[5001] = 12.0f;   // clamped to 1
  fDisplay->RenderSpectrogramRow(row.data(), 7);

  std::ostringstream script;
  script << "row=np.array([";
  for (float v : row) script << v << ",";
  script << "],dtype=np.float64)\ncols=np.array([";
  for (int32_t c : fDisplay->ColumnMap()) script << c << ",";
  script << R"(],dtype=np.int64)
W=800; floor=-80.0
buf=np.zeros(W); p=-1
for i in range(8192):
    v=min(max((row[i]-floor)/(-floor),0.0),1.0); c=cols[i]
    buf[c]=max(buf[c],v)
    if p>=0 and c>p+1:
        for k in range(1,c-p): buf[p+k]=buf[p]+k*(buf[c]-buf[p])/(c-p)
    p=c
def jet(v):
    if v<0.25: return (0,0,int(1020*v))
    if v<0.5: return (0,int(1020*v-255),255)
    if v<0.75: return (int(1020*v-510),255,int(765-1020*v))
    return (255,int(1020-1020*v),0)
for x in range(W):
    r,g,b=jet(buf[x]); print(r,g,b)
)";
  std::vector<double> expected;
  ASSERT_TRUE(controls_test::RunNumpy(script.str(), expected));
  ASSERT_EQ(expected.size(), 800u * 3);
  int mismatches = 0;
  for (int x = 0; x < 800; ++x) {
    const Pixel p = At(x, 7);
    EXPECT_EQ(p.a, 255);
    if (std::abs(p.r - expected[3 * x]) > 1 || std::abs(p.g - expected[3 * x + 1]) > 1 ||
        std::abs(p.b - expected[3 * x + 2]) > 1)
      ++mismatches, ADD_FAILURE() << "column " << x << ": " << p.r << " " << p.g << " " << p.b;
  }
  EXPECT_EQ(mismatches, 0);

  // The columns of the axis: bin i at floor(Map(i x 24000 / 8192) x 800).
  const auto& map = fDisplay->ColumnMap();
  for (int bin : {4, 10, 11, 300, 5000, 8191}) {
    const double f = bin * 24000.0 / 8192.0;
    const double px = (std::log10(f) - 1.0) / (std::log10(24000.0) - 1.0) * 800.0;
    EXPECT_NEAR(map[bin], std::clamp(std::floor(px), 0.0, 799.0), 1.0) << bin;
  }
  // Bins 10 and 11 lie columns apart, and every column between them is lit:
  // no gaps on the log axis.
  ASSERT_GT(map[11] - map[10], 5);
  for (int c = map[10]; c <= map[11]; ++c) EXPECT_GT(At(c, 7).g, 200) << c;
  // The level rule itself: -40 dB is 0.5 (cyan), -100 dB black.
  EXPECT_EQ(At(map[10], 7).r, 0);
  EXPECT_EQ(At(map[10], 7).g, 255);
  EXPECT_EQ(At(map[10], 7).b, 255);
  EXPECT_EQ(At(map[40], 7).b + At(map[40], 7).g + At(map[40], 7).r, 0);
}

// Source 8 draws signed rows: red for a louder right side, green for a
// louder left one; switching to it fills the history with 0, which is
// black, where the -151 of the other sources would read as full green.
TEST_F(SpectrumDisplayTest, SignedSourceStartsBlack) {
  fDisplay->SetAnalysisSource(8);
  EXPECT_EQ(fDisplay->HistoryRow(0)[100], 0.0f);
  fDisplay->RepaintSpectrogram();
  for (int x : {0, 100, 400, 799}) {
    const Pixel p = At(x, 0);
    EXPECT_EQ(p.r + p.g + p.b, 0) << x;
    EXPECT_EQ(p.a, 255);
  }
  std::vector<float> row = Row(-151.0f);
  fDisplay->RenderSpectrogramRow(row.data(), 1);
  EXPECT_EQ(At(400, 1).g, 255);
  row = Row(0.0f);
  row[4000] = 10.0f;   // v = 10 / -80: red 31
  row[7000] = -20.0f;  // v = 0.25: green 63
  fDisplay->RenderSpectrogramRow(row.data(), 2);
  const auto& map = fDisplay->ColumnMap();
  EXPECT_EQ(At(map[4000], 2).r, 31);
  EXPECT_EQ(At(map[4000], 2).g, 0);
  EXPECT_EQ(At(map[7000], 2).g, 63);
  EXPECT_EQ(At(map[7000], 2).r, 0);
  // Leaving source 8 refills the history with the floor.
  fDisplay->SetAnalysisSource(1);
  EXPECT_EQ(fDisplay->HistoryRow(5)[100], -151.0f);
}

// The ring keeps the newest 1024 rows; a bitmap taller than the history
// keeps its rows below the 1024th when repainted.
TEST_F(SpectrumDisplayTest, HistoryRingAndTallBitmap) {
  fDisplay->SetAnalysisMode(2, true);
  fDisplay->SetAnalysisRunning(true);
  for (int i = 0; i < 1025; ++i) {
    std::fill(fProcessor->spectrumMax, fProcessor->spectrumMax + 8192, static_cast<float>(-i % 100));
    fProcessor->spectrumMax[0] = static_cast<float>(i);
    fDisplay->AddSpectrogramRow(*fProcessor);
  }
  EXPECT_EQ(fDisplay->PendingRows(), 1025u);
  EXPECT_EQ(fDisplay->HistoryRow(0)[0], 1024.0f);
  EXPECT_EQ(fDisplay->HistoryRow(1)[0], 1023.0f);
  EXPECT_EQ(fDisplay->HistoryRow(1023)[0], 1.0f);  // row 0 was overwritten

  fDisplay->SetGraphSize(40, 1100);
  uint8_t* px = fDisplay->Bitmap()->Pixels();
  std::fill(px + 1050 * 40 * 4, px + 1051 * 40 * 4, 0x5A);
  std::fill(px + 1000 * 40 * 4, px + 1001 * 40 * 4, 0x5A);
  fDisplay->RepaintSpectrogram();
  EXPECT_EQ(px[1050 * 40 * 4 + 5], 0x5A);
  EXPECT_NE(px[1000 * 40 * 4 + 5], 0x5A);
  EXPECT_EQ(fDisplay->PendingRows(), 0u);
  // Frozen: no rows are added.
  fDisplay->SetFrozen(true);
  const uint32_t start = fDisplay->RingStart();
  fDisplay->AddSpectrogramRow(*fProcessor);
  EXPECT_EQ(fDisplay->RingStart(), start);
}

// A spectrum below the visible range is drawn once more at -151 + 24, then
// not rebuilt until it rises again.
TEST_F(SpectrumDisplayTest, QuietSpectrumIsClearedOnce) {
  fDisplay->SetAnalysisRunning(true);
  const uint32_t base = fDisplay->fLineRebuilds;
  std::fill(fProcessor->peakMax, fProcessor->peakMax + 8192, -140.0f);
  fDisplay->UpdateSpectrum(*fProcessor);
  EXPECT_EQ(fDisplay->fLineRebuilds, base + 1);
  EXPECT_FALSE(fDisplay->SpectrumShown());
  EXPECT_EQ(fDisplay->Line1().y[50], -127.0f);
  fDisplay->UpdateSpectrum(*fProcessor);
  fDisplay->UpdateSpectrum(*fProcessor);
  EXPECT_EQ(fDisplay->fLineRebuilds, base + 1);
  fProcessor->peakMax[2000] = -20.0f;
  fDisplay->UpdateSpectrum(*fProcessor);
  fDisplay->UpdateSpectrum(*fProcessor);
  EXPECT_EQ(fDisplay->fLineRebuilds, base + 3);
  EXPECT_TRUE(fDisplay->SpectrumShown());
  // The line holds the peak of each display point's bins, plus 24.
  float highest = -1000.0f;
  for (uint32_t i = 0; i < fDisplay->PointCount(); ++i) highest = std::max(highest, fDisplay->Line1().y[i]);
  EXPECT_FLOAT_EQ(highest, 4.0f);
  // Stopped: no updates.
  fDisplay->SetAnalysisRunning(false);
  const uint32_t stopped = fDisplay->fLineRebuilds;
  fDisplay->UpdateSpectrum(*fProcessor);
  EXPECT_EQ(fDisplay->fLineRebuilds, stopped);
}

// Source 16 draws both channels: the left spectrum green on line 1, the
// right on line 2.
TEST_F(SpectrumDisplayTest, BothChannelsOnTwoLines) {
  fDisplay->SetAnalysisSource(16);
  fDisplay->SetAnalysisRunning(true);
  EXPECT_EQ(fDisplay->fChannelBits, 16u);
  std::fill(fProcessor->peakLeft, fProcessor->peakLeft + 8192, -151.0f);
  std::fill(fProcessor->peakRight, fProcessor->peakRight + 8192, -151.0f);
  fProcessor->peakLeft[100] = -30.0f;
  fProcessor->peakRight[100] = -12.0f;
  fDisplay->UpdateSpectrum(*fProcessor);
  float left = -1000, right = -1000;
  for (uint32_t i = 0; i < fDisplay->PointCount(); ++i) {
    left = std::max(left, fDisplay->Line1().y[i]);
    right = std::max(right, fDisplay->Line2().y[i]);
  }
  EXPECT_FLOAT_EQ(left, -6.0f);
  EXPECT_FLOAT_EQ(right, 12.0f);
  ASSERT_NE(fPane->FindPlot(&fDisplay->Line2()), nullptr);
  EXPECT_TRUE(fPane->FindPlot(&fDisplay->Line2())->visible);
}

TEST_F(SpectrumDisplayTest, RangeSetters) {
  fPane->fY.Set(-10.0f, 20.0f, false);
  fDisplay->SetLevelZoom(1.0f);
  EXPECT_FLOAT_EQ(fPane->fY.lo, -27.0f);
  EXPECT_FLOAT_EQ(fPane->fY.hi, 37.0f);
  fDisplay->SetLevelZoom(4.0f);
  EXPECT_FLOAT_EQ(fPane->fY.hi - fPane->fY.lo, 16.0f);
  fDisplay->SetLevelCentre(0.0f);
  EXPECT_FLOAT_EQ(fPane->fY.lo, -8.0f);
  fDisplay->SetYMinimum(-80.0f);
  fDisplay->SetYMaximum(0.0f);
  EXPECT_FLOAT_EQ(fPane->fY.lo, -56.0f);
  EXPECT_FLOAT_EQ(fPane->fY.hi, 24.0f);
  fDisplay->SetLevelZoom(0.0f);  // refused
  EXPECT_FLOAT_EQ(fPane->fY.hi, 24.0f);

  fPane->fX.Set(0.0f, 24000.0f, false);
  fDisplay->SetFrequencyZoom(2.0f);
  EXPECT_FLOAT_EQ(fPane->fX.hi - fPane->fX.lo, 11995.0f);
  EXPECT_FLOAT_EQ((fPane->fX.hi + fPane->fX.lo) * 0.5f, 12000.0f);
  fDisplay->SetFrequencyCentre(8000.0f);
  EXPECT_FLOAT_EQ(fPane->fX.lo, 8000.0f - 5997.5f);
  fDisplay->SetMinFrequency(100.0f);
  fDisplay->SetMaxFrequency(1100.0f);
  // The column map follows the range: bin 205 (600.6 Hz) lies 500.6 Hz into
  // the 1000-Hz span.
  EXPECT_EQ(fDisplay->ColumnMap()[205], 400);
  EXPECT_EQ(fDisplay->ColumnMap()[0], 0);
  EXPECT_EQ(fDisplay->ColumnMap()[8191], 799);
}

}  // namespace
