// The frequency-response display of a channel's seven-band EQ, and the
// display surface of the live spectrum analysis. One GraphPane (log
// frequency x axis from 10 Hz to Nyquist, level y axis) carries the EQ's
// total curve, each enabled band's response as a filled area, one draggable
// FreqGainControlPoint per band and two bandwidth handles for a selected
// parametric band; underneath the transparent pane the view draws the
// scrolling spectrogram, and two lines on the pane show the live spectrum.
//
// The analysis half is a VCEQSpectrumDisplay (mixer/analysis/live) that
// the view owns and lays out under its pane with the same frame: it draws
// the spectrum lines on the pane and the spectrogram under it, and the
// device's analysis controller feeds it on every tick (register it with
// SpectrumDisplay()). The view's analysis operations (display bits,
// running flag, source) are the display's; the view adds what the EQ side
// does on them (the band selection told again after a display switch, the
// curve following a frequency-range change).
//
// Levels on the pane are EQ dB for the curves and dB full scale + 24 for the
// spectrum (so 0 dBFS sits at +24, the top of the +-24 dB EQ scale). The
// y range runs from -150 to the EQ scale's top.
//
// UI thread only: Value notifications and the analysis ticks arrive there.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "framework/ui/View.h"
#include "mixer/controls/graph/GraphPane.h"
#include "mixer/model/values/UIControl.h"

class Device;
class Value;
class VCEQKernel;
class DataForUI;
class FreqGainControlPoint;
class BandwidthControlPoint;
class BandwidthControlPointController;
class EQPageConsoleClient;
class EQPageSectionUIClient;
class VCEQAnalysisControllerClient;
class VCEQSpectrumDisplay;

class VCEQGraphView : public GraphPaneListener, public UIControl, public Orvanta::View {
 public:
  static constexpr int kBands = 7;
  // Per band: frequency, gain, Q, band enabled, type (parameters 1..5).
  static constexpr int kBandParams = 5;
  // Display bits.
  static constexpr uint32_t kShowSpectrum = 1;
  static constexpr uint32_t kShowSpectrogram = 2;
  // Analysis sources.
  static constexpr int kSourceLeft = 1;
  static constexpr int kSourceRight = 2;
  static constexpr int kSourceCombined = 4;
  static constexpr int kSourceSigned = 8;
  static constexpr int kSourceBoth = 16;

  // Any of the three may be null. The bin reduction level is passed to the
  // spectrum engine's bin-map builder.
  VCEQGraphView(Device* device, EQPageConsoleClient* client, VCEQAnalysisControllerClient* controller,
                int binReductionLevel);
  ~VCEQGraphView() override;

  // ---- The EQ half -------------------------------------------------------

  // Binds the view to a channel's EQ (no detach first: callers detach).
  void SetChannel(uint32_t channel, bool isOutput, int analysisSource);
  // Stops listening, detaches the points and the bandwidth handles, forgets
  // every Value and rebuilds the curve.
  void DetachValues();
  void SetEQShown(bool shown);
  bool IsEQShown() const { return fEQShown; }
  // Whether each band's response is drawn; RebuildCurve applies it.
  void SetBandFillsShown(bool shown) { fBandFillsShown = shown; }
  bool AreBandFillsShown() const { return fBandFillsShown; }
  void SetBandObserver(EQPageSectionUIClient* observer) { fBandObserver = observer; }
  // Extra y grid values in dB (stored + 24).
  void SetLevelTicks(const std::vector<float>& values);
  void SetFrequencyTicks(const std::vector<float>& values);
  void SetLinearFrequency(bool linear);
  bool IsLinearFrequency() const { return fLinearFrequency; }
  // The y range ends in EQ dB; the plots are rebuilt.
  void SetEQYMin(float v);
  void SetEQYMax(float v);
  void CreateGridStyle();
  float GetGridBrightness() const { return fGridBrightness; }
  void SetGridBrightness(float brightness) { fGridBrightness = brightness; }
  float GetSampleRate();
  float GetNyquist() { return GetSampleRate() / 2; }
  // Recomputes the band and total curves from the band data.
  void RebuildCurve();
  // The owner's resize: frame, canvas, curve resolution, curves, bitmap.
  void SetGraphSize(float width, float height);

  GraphPane& Pane() { return *fPane; }
  GraphData* CurveData() const { return fCurve; }
  GraphData* BandData(int band) const { return fBandCurves[band]; }
  FreqGainControlPoint* BandPoint(int band) const { return fBandPoints[band]; }
  BandwidthControlPoint* BandwidthPoint(int i) const { return fBandwidthPoints[i]; }
  FreqGainControlPoint* SelectedBandPoint() const { return fSelectedBandPoint; }
  bool IsEQEnabled() const { return fEQEnabled; }
  uint32_t CurveResolution() const { return fCurveResolution; }
  uint32_t Channel() const { return fChannel; }
  bool IsOutput() const { return fIsOutput; }

  // Callbacks.
  void SelectionChanged(uint32_t count, GraphControlPoint* point) override;
  void BackgroundClicked(int modifiers, bool doubleClick) override;
  void PositionChanged(Value* value, float position) override;
  void TextChanged(Value*, const UString&) override {}
  void Draw(Orvanta::DrawingContext& context) override;
  void MouseHover(bool left, const Orvanta::Point& local, int modifiers) override;
  bool SupportsFeature(int feature) override;

  // ---- The analysis state (VCEQGraphAnalysis.cpp) ------------------------

  // Start or stop the analysis: the display clears what it shows and tells
  // the analysis controller.
  void SetAnalysisRunning(bool running);
  bool IsAnalysisRunning() const;
  // Sets or clears display bit 1 (spectrum) or 2 (spectrogram); the band
  // selection is told to the console client again.
  void SetAnalysisMode(uint32_t bits, bool on);
  uint32_t GetAnalysisMode() const;
  void SetAnalysisSource(int source);
  int GetAnalysisSource() const;
  VCEQSpectrumDisplay& SpectrumDisplay() { return *fSpectrum; }

  // ---- State (read by the analysis engine and the tests) -----------------

  Device* fDevice;
  EQPageConsoleClient* fConsoleClient;
  EQPageSectionUIClient* fBandObserver = nullptr;
  VCEQAnalysisControllerClient* fController;
  uint32_t fChannel = 0;
  bool fIsOutput = false;
  bool fHovering = false;
  int fLevelRangeIndex = 3;
  bool fLinearFrequency = false;
  float fGridBrightness = 1.0f;
  bool fEQShown = true;
  bool fBandFillsShown = true;
  bool fEQEnabled = true;
  int fBinReductionLevel;

  // Band Values (frequency, gain, Q, enabled, type) and the channel's.
  Value* fBandValues[kBands][kBandParams] = {};
  Value* fEQEnableValue = nullptr;
  Value* fSampleRateValue = nullptr;

  std::unique_ptr<VCEQKernel> fKernel;
  std::unique_ptr<DataForUI> fBandData;
  std::unique_ptr<GraphPane> fPane;
  std::map<GraphControlPoint*, int> fBandOfPoint;
  std::unique_ptr<BandwidthControlPointController> fBandwidthController;
  BandwidthControlPoint* fBandwidthPoints[2] = {};
  FreqGainControlPoint* fSelectedBandPoint = nullptr;
  FreqGainControlPoint* fBandPoints[kBands] = {};
  GraphData* fZeroLine = nullptr;
  GraphData* fCurve = nullptr;
  GraphData* fBandCurves[kBands] = {};
  uint32_t fCurveResolution = 0;
  std::vector<float> fLevelTicks;

  // Under the pane; declared after it, so it goes first.
  std::unique_ptr<VCEQSpectrumDisplay> fSpectrum;

 private:
  void BuildXTicks();
  void BuildYTicks();
  void BindValue(Value*& slot, Value* value);
  void ReleaseValue(Value*& slot);
  void HideBandwidthPoints();
  void RefillCurveX(float low, float high);
  void SampleRateChanged();
  void MakeKernel();
};
