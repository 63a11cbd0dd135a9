// The signal-generator page on a USB model: the preview's sine against
// numpy's sin of the same x, the flat line at amplitude 0, the preview
// following a hardware change, the placement rule and hiding both views.
#include <cmath>
#include <sstream>

#include "mixer/controls/testing/ConsoleBench.h"
#include "mixer/controls/tests/NumpyReference.h"
#include "mixer/controls/views/Knobs.h"
#include "mixer/controls/views/tests/ControlsTestSupport.h"
#include "mixer/model/device/Device.h"
#include "mixer/model/params/ParamID.h"
#include "mixer/model/values/Value.h"
#include "mixer/pages/siggen/SigGenPageUI.h"
#include "framework/ui/SubView.h"

namespace {

class SigGenPageUITest : public controls_test::ControlsTest {};

// numpy's float32 sin(x * w) * a of the page's own x.
std::vector<double> NumpySine(const GraphData& data, float f, float a) {
  std::ostringstream script;
  script.precision(9);
  script << "import numpy as np\nx = np.array([";
  for (uint32_t i = 0; i < data.count; ++i) script << (i ? "," : "") << data.x[i];
  script << "], dtype=np.float32)\nw = np.float32(" << f << ") * np.float32(6.2831854820251465)\n";
  script << "y = (np.sin((x * w).astype(np.float64)) * " << a << ").astype(np.float32)\n";
  script << "print('\\n'.join(repr(float(v)) for v in y))\n";
  std::vector<double> out;
  controls_test::RunNumpy(script.str(), out);
  return out;
}

TEST_F(SigGenPageUITest, ThePreviewDrawsTheSineTheKnobsSet) {
  ConsoleBench bench(23, 300, 500, u"Signal generator");
  SigGenPageUI page(&bench.GetDevice(), &bench.Content());
  Value* frequency = bench.GetDevice().GetDeviceValue(kSineFreq);
  Value* amplitude = bench.GetDevice().GetDeviceValue(kSineAmp);
  ASSERT_NE(frequency, nullptr);
  ASSERT_NE(amplitude, nullptr);
  page.Bind();
  EXPECT_EQ(page.Sine().count, 1856u);
  EXPECT_FLOAT_EQ(page.Sine().x[1855], 0.0125f);
  EXPECT_EQ(page.Graph().fXTicks.size(), 51u);
  EXPECT_EQ(page.Graph().fYTicks.size(), 10u);

  amplitude->SetFromHardware(1);
  struct Row {
    float hz;
    double atQuarter;  // y at x = 3.125 ms
    double atEnd;
  };
  for (Row row : {Row{80, 1, 0}, Row{20, std::sin(M_PI / 8), 1}}) {
    SCOPED_TRACE(row.hz);
    frequency->SetFromHardware(row.hz);
    frequency->NotifyAll();  // as the hardware's report does
    const float f = frequency->GetValue();
    ASSERT_NEAR(f, row.hz, 1e-3);
    const float a = amplitude->GetPositionFromHardware();
    const std::vector<double> want = NumpySine(page.Sine(), f, a);
    ASSERT_EQ(want.size(), 1856u);
    for (uint32_t i = 0; i < 1856; ++i) ASSERT_NEAR(page.Sine().y[i], want[i], 1e-6) << i;
    EXPECT_NEAR(page.Sine().y[0], 0, 1e-6);
    EXPECT_NEAR(page.Sine().y[1855], row.atEnd * a, 1e-3) << "one period at 80 Hz, a quarter at 20 Hz";
    EXPECT_NEAR(page.Sine().y[464], row.atQuarter * a, 5e-3);
  }

  // The amplitude knob turned fully down: position 0.
  page.Knob(1).KnobChanged(&page.Knob(1).Knob(), 0.0f, 0);
  ASSERT_EQ(amplitude->GetPositionFromHardware(), 0.0f);
  for (uint32_t i = 0; i < 1856; ++i) ASSERT_EQ(std::fabs(page.Sine().y[i]), 0.0f) << "flat on the zero line";

  EXPECT_EQ(page.Knob(0).fValue, frequency);
  page.Unbind();
  EXPECT_EQ(frequency->ListenerCount(), 0);
}

TEST_F(SigGenPageUITest, PlacementAndVisibilityMoveThePreviewWithThePage) {
  ConsoleBench bench(23, 300, 500, u"Signal generator placement");
  SigGenPageUI page(&bench.GetDevice(), &bench.Content());
  EXPECT_EQ(page.Display().GetNode().GetParent(), &bench.Content().GetNode()) << "a sibling of the page";
  page.SetFrameOrigin(10, 5);
  EXPECT_EQ(page.Display().GetFrameOrigin().x, 39);
  EXPECT_EQ(page.Display().GetFrameOrigin().y, 25);
  EXPECT_EQ(page.GetFrameOrigin().x, 26);
  EXPECT_EQ(page.GetFrameOrigin().y, 141);
  page.Bind();
  bench.Show();
  bench.Capture("siggen");
  page.SetVisible(false);
  EXPECT_FALSE(page.Display().GetNode().IsVisible());
  EXPECT_FALSE(page.GetNode().IsVisible());
  page.SetVisible(true);
  EXPECT_TRUE(page.Display().GetNode().IsVisible());
}

}  // namespace
