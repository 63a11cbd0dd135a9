// The flying EQ readout: note names against equal temperament, the texts of
// a band's Values, and where the box stands beside its control point.
#include <gtest/gtest.h>

#include <cmath>

#include "mixer/analysis/live/FlyingEQReadout.h"
#include "mixer/controls/graph/GraphPane.h"
#include "mixer/controls/testing/ConsoleBench.h"
#include "mixer/model/device/Device.h"
#include "mixer/model/values/Value.h"

namespace {

std::string TextOfValue(Value* v) {
  float position = 0;
  int extra = 0;
  v->GetPosition(&position, &extra);
  return v->FormatValue(position).ToUTF8();
}

const char* const kNames[12] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};

class Point : public GraphControlPoint {
 public:
  explicit Point(GraphPane& pane) : GraphControlPoint(pane) {}
  Orvanta::Rect GetHandleRect() override { return Orvanta::Rect{0, 0, 14, 14}; }
  bool HitTest(const Orvanta::Point&) override { return false; }
  void Draw(Orvanta::DrawingContext&) override {}
};

// Every MIDI note 21 to 108 with cents of -49 to +49, from the frequency of
// equal temperament at A4 = 440 Hz.
TEST(FlyingEQReadoutTest, NoteNamesAgainstEqualTemperament) {
  for (int midi = 21; midi <= 108; ++midi)
    for (int cents : {-49, -30, -1, 0, 1, 30, 49}) {
      if (midi == 21 && cents < 0) continue;  // below 27.5 Hz: no note
      const double f = 440.0 * std::pow(2.0, (midi - 69 + cents / 100.0) / 12.0);
      std::string expected = std::string(kNames[midi % 12]) + std::to_string(midi / 12 - 1) +
                             (cents < 0 ? " " : " +") + std::to_string(cents);
      EXPECT_EQ(FlyingEQReadout::NoteName(12.0 * std::log2(f / 27.5)).ToUTF8(), expected) << midi << " " << cents;
    }
  EXPECT_EQ(FlyingEQReadout::NoteName(12.0 * std::log2(440.0 / 27.5)).ToUTF8(), "A4 +0");
  EXPECT_EQ(FlyingEQReadout::NoteName(0.0).ToUTF8(), "A0 +0");
  EXPECT_EQ(FlyingEQReadout::NoteName(-0.01).ToUTF8(), "");
  EXPECT_EQ(FlyingEQReadout::NoteName(87.51).ToUTF8(), "");
  EXPECT_EQ(FlyingEQReadout::NoteName(87.5).ToUTF8(), "C#8 -50");  // halves round up
  EXPECT_EQ(FlyingEQReadout::NoteName(std::nan("")).ToUTF8(), "");
}

class FlyingEQReadoutViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fBench = std::make_unique<ConsoleBench>(12, 400, 200);
    auto pane = std::make_unique<GraphPane>(nullptr);
    fPane = pane.get();
    fPane->fX.Set(20.0f, 20000.0f, true);
    fPane->fY.Set(-24.0f, 24.0f, false);
    fPane->SetFrameSize(300, 100);
    fPane->SetCanvasSize(Orvanta::Rect{0, 0, 300, 100});
    fBench->Add(std::move(pane), 60, 40);
    fReadout = &fBench->Add(std::make_unique<FlyingEQReadout>(&fBench->GetDevice(), *fPane, *fPane), 0, 0);
    fPoint = new Point(*fPane);
    fPane->AddControlPoint(fPoint);
  }
  std::unique_ptr<ConsoleBench> fBench;
  GraphPane* fPane = nullptr;
  FlyingEQReadout* fReadout = nullptr;
  Point* fPoint = nullptr;
};

TEST_F(FlyingEQReadoutViewTest, FollowsTheBandsValues) {
  Device& device = fBench->GetDevice();
  Value* frequency = device.GetInputValue(0, 4, 1);
  Value* gain = device.GetInputValue(0, 4, 2);
  ASSERT_NE(frequency, nullptr);
  ASSERT_NE(gain, nullptr);
  frequency->SetFromDisplay(440.0f, 0);
  gain->SetFromDisplay(6.0f, 0);
  fReadout->SetChannel(0, false);
  fReadout->Show(fPoint, 2);
  EXPECT_TRUE(fReadout->IsShown());
  EXPECT_EQ(fReadout->FrequencyText().ToUTF8(), TextOfValue(frequency));
  EXPECT_FALSE(fReadout->GainText().Units().empty());
  EXPECT_EQ(fReadout->NoteText().ToUTF8().substr(0, 2), "A4");
  // Two pixels left of the point, its top level with the point's top.
  const float x = fPane->fX.Map(frequency->DisplayValue()) * 300;
  const float y = (1 - fPane->fY.Map(gain->DisplayValue())) * 100;
  EXPECT_EQ(fReadout->GetFrameOrigin().x, std::trunc(60 - 7 + x + 0.5f - 45 - 2));
  EXPECT_EQ(fReadout->GetFrameOrigin().y, std::trunc(40 - 7 + y + 0.5f));
  // A change of the frequency follows.
  frequency->SetFromDisplay(1000.0f, 0);
  frequency->NotifyAll();
  EXPECT_EQ(fReadout->NoteText().ToUTF8().substr(0, 2), "B5");
  fReadout->Hide();
  EXPECT_EQ(fReadout->Channel(), FlyingEQReadout::kHidden);
  EXPECT_FALSE(fReadout->IsShown());
}

// Without a gain Value (a channel beyond the model's) the box stands at the
// height of 0 dB, and at 500 Hz without a frequency.
TEST_F(FlyingEQReadoutViewTest, WithoutValuesAtZeroDecibelsAndFiveHundredHertz) {
  fReadout->SetChannel(999, false);
  fReadout->Show(fPoint, 2);
  EXPECT_TRUE(fReadout->GainText().Units().empty());
  EXPECT_EQ(fReadout->GetFrameOrigin().y, std::trunc(40 - 7 + 50 + 0.5f));
  EXPECT_EQ(fReadout->GetFrameOrigin().x, std::trunc(60 - 7 + fPane->fX.Map(500) * 300 + 0.5f - 47));
  fReadout->Show(nullptr, 0);
  EXPECT_FALSE(fReadout->IsShown());
}

}  // namespace
