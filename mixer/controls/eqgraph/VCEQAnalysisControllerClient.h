// What the views of the live analysis ask of their device's analysis
// engine: register as one of its displays (a null pointer detaches), start
// or stop the analysis, and reach the spectrum engine whose spectra they
// draw. The engine (VCEQAnalysisController) implements it; views hold a
// pointer and never own it.
//
// The EQ page registers its graph as spectrum view 1 and starts and stops
// the analysis through SetRunning. UI thread only.
#pragma once

namespace analysis {
class FFTProcessor;
class TunerKernel;
}
class VCEQGraphView;
class ScopeView;
class ScopeViewXY;
class PhaseView;

class VCEQAnalysisControllerClient {
 public:
  virtual ~VCEQAnalysisControllerClient() = default;
  virtual void SetSpectrumView1(VCEQGraphView* view) = 0;
  virtual void SetSpectrumView2(VCEQGraphView* view) = 0;
  virtual void SetSpectrumView3(VCEQGraphView* view) = 0;
  virtual void SetSpectrumView4(VCEQGraphView* view) = 0;
  virtual void SetScopeView(ScopeView* view) = 0;
  virtual void SetScopeViewXY(ScopeViewXY* view) = 0;
  virtual void SetPhaseView(PhaseView* view) = 0;
  virtual void SetTunerKernel(analysis::TunerKernel* kernel) = 0;
  virtual void SetRunning(bool running) = 0;
  virtual analysis::FFTProcessor* GetFFTProcessor() = 0;
};
