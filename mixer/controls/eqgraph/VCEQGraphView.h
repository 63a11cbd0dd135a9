// The frequency-response display of a channel's seven-band EQ, and the
// display surface of the live spectrum analysis. One GraphPane (log
// frequency x axis from 10 Hz to Nyquist, level y axis) carries the EQ's
// total curve, each enabled band's response as a filled area, one draggable
// FreqGainControlPoint per band and two bandwidth handles for a selected
// parametric band; underneath the transparent pane the view draws the
// scrolling spectrogram, and two lines on the pane show the live spectrum.
//
// The view is built in three files:
//   VCEQGraphView.cpp      the EQ half: pane, ticks, curves, band points,
//                          binding, selection, Alt-click, hover, size
//   VCEQGraphAnalysis.cpp  the analysis state the EQ page drives: display
//                          bits, running flag, source (SetAnalysisMode,
//                          SetAnalysisRunning, SetAnalysisSource) and the
//                          clearing they do
//   VCEQGraphSpectrum.cpp  the spectrum lines and the spectrogram: the
//                          spectrum plots, ResetSpectrum, UpdateSpectrum,
//                          AddSpectrogramRow, the column map, row rendering,
//                          the spectrogram's drawing, the colour maps and
//                          the analysis window's range setters. That file
//                          belongs to the live-analysis work, which fills in
//                          every operation listed under "Spectrum and
//                          spectrogram" below; the EQ half only calls them.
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
namespace analysis {
class Bmp;
class ColorMap;
class FFTProcessor;
}  // namespace analysis

class VCEQGraphView : public GraphPaneListener, public UIControl, public Orvanta::View {
 public:
  static constexpr int kBands = 7;
  // Per band: frequency, gain, Q, band enabled, type (parameters 1..5).
  static constexpr int kBandParams = 5;
  static constexpr uint32_t kBins = 8192;
  static constexpr uint32_t kHistoryRows = 1024;
  static constexpr float kEmptyLevel = -151.0f;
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

  // Start or stop: clears the spectra (spectrum display on) and, on start
  // with the spectrogram on, the history and the bitmap; tells the
  // analysis engine in every case, only a change does the clearing.
  void SetAnalysisRunning(bool running);
  bool IsAnalysisRunning() const { return fAnalysisRunning; }
  // Sets or clears display bit 1 (spectrum) or 2 (spectrogram), clearing
  // what it shows unless frozen, then re-announces the band selection.
  void SetAnalysisMode(uint32_t bits, bool on);
  uint32_t GetAnalysisMode() const { return fAnalysisDisplays; }
  void SetAnalysisSource(int source);
  int GetAnalysisSource() const { return fAnalysisSource; }
  void SetFrozen(bool frozen) { fFrozen = frozen; }
  bool IsFrozen() const { return fFrozen; }
  // The history's empty value of the source: 0 for the signed source, else
  // -151.
  float EmptyValue() const { return fAnalysisSource == kSourceSigned ? 0.0f : kEmptyLevel; }
  // Both spectrum lines to -151 (nothing rebuilt).
  void ClearSpectra();
  // Every history row to the empty value, the bitmap to opaque black.
  void ClearSpectrogram();
  // Spectrum line 1's colour from the source and the colour-map kind.
  void RestyleSpectrumLine();
  // Line 1, and line 2 with the two-channel source, shown as the spectrum
  // display bit says and rebuilt.
  void RebuildSpectrumLines();

  // ---- Spectrum and spectrogram (VCEQGraphSpectrum.cpp) ------------------

  // At construction after the EQ plots: the two spectrum lines, then
  // ResetSpectrum.
  void BuildSpectrumPlots();
  void ResetSpectrum();
  // The analysis engine's tick.
  void UpdateSpectrum();
  void AddSpectrogramRow();
  void SetColorMapKind(int kind);
  int GetColorMapKind() const { return fColorMapKind; }
  void RepaintSpectrogram();
  void RenderSpectrogramRow(uint32_t historyRow, uint32_t bitmapRow);
  void RebuildColumnMap();
  // The view's own drawing under the pane, after the black fill.
  void DrawSpectrogram(Orvanta::DrawingContext& context);
  // After a sample-rate change: bin map, column map, spectrogram rows.
  void SpectrumSampleRateChanged();
  void SetFrequencyZoom(float zoom);
  void SetFrequencyCentre(float frequency);
  void SetMinFrequency(float frequency);
  void SetMaxFrequency(float frequency);
  void SetLevelZoom(float zoom);
  void SetLevelCentre(float level);
  void SetYMinimum(float level);
  void SetYMaximum(float level);
  float GetSpectrogramFloor() const { return fSpectrogramFloor; }
  float GetSpectrogramAlpha() const { return fSpectrogramAlpha; }
  void SetSpectrogramFloor(float floor) { fSpectrogramFloor = floor; }
  void SetSpectrogramAlpha(float alpha) { fSpectrogramAlpha = alpha; }
  void MarkDirty() { fDirty = true; }

  // ---- State (read by the analysis engine and the tests) -----------------

  Device* fDevice;
  EQPageConsoleClient* fConsoleClient;
  EQPageSectionUIClient* fBandObserver = nullptr;
  VCEQAnalysisControllerClient* fController;
  uint32_t fChannel = 0;
  bool fIsOutput = false;
  bool fHovering = false;
  int fColorMapKind = 0;
  std::unique_ptr<analysis::ColorMap> fColorMap;
  int fLevelRangeIndex = 3;
  bool fLinearFrequency = false;
  float fGridBrightness = 1.0f;
  bool fEQShown = true;
  bool fBandFillsShown = true;
  bool fEQEnabled = true;
  bool fAnalysisRunning = false;
  uint32_t fAnalysisDisplays = kShowSpectrum;
  int fAnalysisSource = kSourceCombined;
  bool fFrozen = false;
  bool fSpectrumShown = true;
  int fBinReductionLevel;
  float fSpectrogramAlpha = 1.0f;
  float fSpectrogramFloor = -80.0f;
  bool fDirty = false;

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

  // Spectrum: two lines of fSpectrumPointCount display points (x in Hz, y
  // in dB + 24), owned by the pane; the display point of every FFT bin.
  GraphData* fSpectrum[2] = {};
  uint32_t fSpectrumPointCount = 0;
  std::unique_ptr<int32_t[]> fBinMap;
  // Spectrogram: kHistoryRows x kBins levels as a ring (fRingStart the
  // newest row), rows added since the last paint, the bitmap column of
  // every bin, one float per bitmap column, the straight-alpha bitmap of
  // the view's size.
  std::unique_ptr<float[]> fHistory;
  uint32_t fRingStart = 0;
  uint32_t fPendingRows = 0;
  std::unique_ptr<int32_t[]> fColumnMap;
  std::vector<float> fColumnBuffer;
  std::unique_ptr<analysis::Bmp> fBitmap;
  // Whether the last tick drew the spectrum lines (they are cleared once).
  bool fSpectrumWasVisible = false;

 private:
  void BuildXTicks();
  void BuildYTicks();
  void BindValue(Value*& slot, Value* value);
  void ReleaseValue(Value*& slot);
  void HideBandwidthPoints();
  void RefillCurveX(float low, float high);
  void SampleRateChanged();
  void MakeKernel();
  analysis::FFTProcessor* Engine();
};
