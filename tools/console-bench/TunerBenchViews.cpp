// The tuner view of zarn-console-bench: the 490 x 150 tuner over a real
// analysis controller and pitch kernel fed with a 446 Hz tone, so the
// note letter, the sharp/flat state, the readouts and the lit trail right
// of the dial's centre show.
#include <cmath>
#include <memory>
#include <vector>

#include "mixer/analysis/TunerKernel.h"
#include "mixer/analysis/live/VCEQAnalysisController.h"
#include "mixer/analysis/tuner/TunerView.h"
#include "mixer/controls/testing/ConsoleBench.h"

namespace {

// Keeps the controller and the kernel alive as long as the bench's views.
class TunerHolder : public Orvanta::View {
 public:
  TunerHolder() : fKernel(48000.0f) {}
  ~TunerHolder() override { fController.SetTunerKernel(nullptr); }
  analysis::StereoKernel fKernel;
  VCEQAnalysisController fController{nullptr};
};

}  // namespace

void BuildTuner(ConsoleBench& bench) {
  auto& holder = bench.Keep(std::make_unique<TunerHolder>());
  analysis::StereoKernel& kernel = holder.fKernel;
  kernel.blockSize = 1024;
  kernel.resetPending = true;
  kernel.Prepare();
  VCEQAnalysisController& controller = holder.fController;
  controller.SetSourceMode(VCEQAnalysisController::kStream);
  controller.SetTunerKernel(&kernel);
  controller.SetRunning(true);
  std::vector<float> block(256);
  uint64_t n = 0;
  for (int i = 0; i < 48000 * 6 / 10 / 256; ++i) {
    for (float& v : block) v = static_cast<float>(0.5 * std::sin(2 * 3.14159265358979 * 446.0 * double(n++) / 48000.0));
    controller.ProcessSamples(block.data(), block.data(), 256);
  }
  auto& view = bench.Add(std::make_unique<TunerView>(&kernel, bench.HasDevice() ? &bench.GetDevice() : nullptr), 0, 0);
  view.UpdateDisplay();
}
