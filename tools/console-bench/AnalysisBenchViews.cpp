// The live-analysis view of zarn-console-bench: the EQ graph's spectrum
// lines and spectrogram fed by a real analysis controller with a few
// seconds of a swept tone over noise, a phase plot of a delayed channel,
// a numeric field and the tuner's reference-pitch slider.
#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "mixer/analysis/live/PhaseView.h"
#include "mixer/analysis/live/VCEQAnalysisController.h"
#include "mixer/analysis/live/VCEQSpectrumDisplay.h"
#include "mixer/controls/LinearControlScale.h"
#include "mixer/controls/fields/NumericField.h"
#include "mixer/controls/graph/GraphPane.h"
#include "mixer/controls/panes/IconPanes.h"
#include "mixer/controls/panes/SliderPane.h"
#include "mixer/controls/testing/ConsoleBench.h"
#include "mixer/model/device/Device.h"
#include "mixer/model/params/ParamID.h"
#include "mixer/model/values/Value.h"
#include "mixer/pages/UIImageNames.h"

namespace {

// Keeps the controller alive as long as the bench's views.
class ControllerHolder : public Orvanta::View {
 public:
  VCEQAnalysisController fController{nullptr};
};

class AcceptAll : public NumericFieldClient {
 public:
  bool ValueWillChange(NumericField*, float, int) override { return true; }
};

AcceptAll gAccept;

}  // namespace

void BuildAnalysis(ConsoleBench& bench) {
  Device* device = bench.HasDevice() ? &bench.GetDevice() : nullptr;
  if (device)
    if (Value* rate = device->GetDeviceValue(kSampleRate)) rate->SetFromHardware(48000.0f);
  auto& holder = bench.Keep(std::make_unique<ControllerHolder>());
  VCEQAnalysisController& controller = holder.fController;
  controller.SetSourceMode(VCEQAnalysisController::kStream);

  auto pane = std::make_unique<GraphPane>(nullptr);
  GraphPane& p = *pane;
  p.fBackground = std::make_unique<TransparentGraphBkgd>();
  p.fX.Set(20.0f, 24000.0f, true);
  p.fY.Set(-66.0f, 30.0f, false);
  auto& display = bench.Add(std::make_unique<VCEQSpectrumDisplay>(device, p, &controller, 4), 10, 10);
  bench.Add(std::move(pane), 10, 10);
  display.SetGraphSize(420, 240);
  display.SetAnalysisMode(2, true);
  controller.SetSpectrumView1(&display);

  auto& phase = bench.Add(std::make_unique<PhaseView>(device, nullptr, &controller), 440, 10);
  phase.SetSize(240, 240);
  phase.fColorMode = 1;
  phase.SetPolarMode(true);
  controller.SetPhaseView(&phase);
  display.SetAnalysisRunning(true);

  // A tone sweeping from 200 Hz to 5 kHz over noise; the right channel is
  // the left delayed by 12 samples.
  std::mt19937 random(7);
  std::normal_distribution<float> noise(0.0f, 0.02f);
  const int total = 48000 * 2, block = 2048, delay = 12;
  std::vector<float> left(total + delay), right(block), l(block);
  double phi = 0;
  for (int i = 0; i < total + delay; ++i) {
    const double f = 200.0 * std::pow(25.0, double(i) / (total + delay));
    phi += 2 * 3.14159265358979 * f / 48000.0;
    left[i] = static_cast<float>(0.3 * std::sin(phi)) + noise(random);
  }
  for (int at = delay; at + block <= total + delay; at += block) {
    for (int i = 0; i < block; ++i) l[i] = left[at + i], right[i] = left[at + i - delay];
    controller.ProcessSamples(l.data(), right.data(), block);
  }

  auto& field = bench.Add(std::make_unique<NumericTextEditField>(), 10, 262);
  field.SetSize(60, 16);
  field.SetTextRect(0, 1, 60, 14);
  field.SetRange(0.001f, 100.0f);
  field.SetStringDisplay(new StringDisplayZoom);
  field.SetClient(&gAccept);
  field.SetValue(0.05f);

  IconSet::AddGrid(6, GetUIImage(139), 1, 2);
  auto slider = std::make_unique<SliderPane>(
      new InvisibleSliderThumb, new ThermometerTrack(1, 0, 5, 0, 0, 0, true, IconSet::Find(6)),
      new LinearControlScale(400.0, 480.0));
  slider->fLargeStep = 0.1;
  slider->fDefault = 440.0;
  slider->fTrackClicks = true;
  slider->SetSliderSize(Orvanta::Rect{0, 0, 200, 20});
  slider->SetFrameSize(200, 20);
  slider->SetValue(452.0, 0);
  bench.Add(std::move(slider), 90, 262);
}
