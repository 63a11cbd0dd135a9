// The analysis half of the EQ graph: the live spectrum as one or two lines
// on the graph's pane, the scrolling spectrogram drawn by this view under
// the (transparent) pane, and the frequency and level range setters of the
// spectrum window. The EQ graph view owns one, lays it out under its pane
// with the same frame and registers it with the device's analysis
// controller; the controller calls it on every analysis tick.
//
// Analysis sources: 1 left, 2 right, 4 combined, 8 signed difference (red
// and green), 16 both channels as two lines (left green, right red; the
// spectrogram shows the combined spectrum). Display bits: 1 spectrum lines,
// 2 spectrogram. Spectrum levels are in graph units (dB + 24).
//
// The pane must outlive the display; the pane owns the two line data sets.
// UI thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "framework/ui/View.h"
#include "mixer/analysis/live/VCEQAnalysisController.h"

class Device;
class GraphData;
class GraphPane;

namespace analysis {
class Bmp;
class ColorMap;
}  // namespace analysis

class VCEQSpectrumDisplay : public Orvanta::View, public VCEQSpectrumClient {
 public:
  static constexpr uint32_t kHistoryRows = 1024;
  static constexpr uint32_t kBins = 8192;
  static constexpr float kEmptyLevel = -151.0f;
  static constexpr float kLevelOffset = 24.0f;

  // controller may be null (no analysis); levels is the bin reduction level
  // of the display points.
  VCEQSpectrumDisplay(Device* device, GraphPane& pane, VCEQAnalysisControllerClient* controller,
                      uint32_t levels);
  ~VCEQSpectrumDisplay() override;

  void SetAnalysisRunning(bool running);
  void SetAnalysisMode(uint32_t bits, bool on);
  void SetAnalysisSource(uint32_t source);
  void SetColorMapKind(int kind);
  void SetFrozen(bool frozen) { fFrozen = frozen; }

  // The controller's calls.
  GraphPane* GetAnalysisPane() override { return &fPane; }
  void AddSpectrogramRow(analysis::FFTProcessor& processor) override;
  void UpdateSpectrumCurve(analysis::FFTProcessor& processor) override { UpdateSpectrum(processor); }
  void UpdateSpectrum(analysis::FFTProcessor& processor);

  // The owner's resize: view, pane canvas and frame, bitmap, column map.
  void SetGraphSize(float width, float height);
  void ResetSpectrum();

  // Range setters of the spectrum window (frequencies in Hz, levels in dBFS
  // for the minimum and maximum, graph units for the centre).
  void SetFrequencyZoom(float zoom);
  void SetFrequencyCentre(float frequency);
  void SetMinFrequency(float frequency);
  void SetMaxFrequency(float frequency);
  void SetLevelZoom(float zoom);
  void SetLevelCentre(float level);
  void SetYMinimum(float level);
  void SetYMaximum(float level);
  float GetSpectrogramFloor() const { return fFloor; }
  float GetSpectrogramAlpha() const { return fAlpha; }
  void SetSpectrogramFloor(float floor) { fFloor = floor; }
  void SetSpectrogramAlpha(float alpha) { fAlpha = alpha; }

  void RepaintSpectrogram();
  // Renders one history row (8192 bins) into bitmap row y.
  void RenderSpectrogramRow(const float* row, int32_t y);
  void RebuildColumnMap();

  bool SupportsFeature(int feature) override;
  void Draw(Orvanta::DrawingContext& context) override;

  float SampleRate() const;
  float Nyquist() const { return SampleRate() * 0.5f; }
  uint32_t PointCount() const { return fPointCount; }
  GraphData& Line1() { return *fData1; }
  GraphData& Line2() { return *fData2; }
  const float* HistoryRow(uint32_t ringOffset) const;
  uint32_t RingStart() const { return fRingStart; }
  uint32_t PendingRows() const { return fPendingRows; }
  analysis::Bmp* Bitmap() const { return fBitmap.get(); }
  const std::vector<int32_t>& ColumnMap() const { return fColumnMap; }
  uint32_t Source() const { return fSource; }
  bool IsRunning() const { return fRunning; }
  bool SpectrumShown() const { return fSpectrumShown; }
  // How often the lines were rebuilt (each tick that changes what they show).
  uint32_t fLineRebuilds = 0;

  // Told after the frequency range changed (the EQ curve follows it) and
  // after a display was switched (the band selection is told again).
  std::function<void()> fFrequencyRangeChanged;
  std::function<void()> fDisplaysChanged;

 private:
  float EmptyValue() const { return fSource == 8 ? 0.0f : kEmptyLevel; }
  void ClearSpectra();
  void ClearHistory();
  void FillBitmapBlack();
  void RestyleLine1();
  void RebuildLines();
  void FrequencyRangeChanged();
  void LevelRangeChanged();
  void RenderSignedRow(const float* row, uint8_t* pixels, int32_t width);

  Device* fDevice;
  GraphPane& fPane;
  VCEQAnalysisControllerClient* fController;
  uint32_t fLevels;
  uint32_t fSource = 4;
  int fColorMapKind = 0;
  std::unique_ptr<analysis::ColorMap> fColorMap;
  bool fRunning = false;
  bool fSpectrumShown = true;
  uint32_t fPointCount = 0;
  GraphData* fData1 = nullptr;
  GraphData* fData2 = nullptr;
  std::vector<int32_t> fBinMap;
  std::unique_ptr<float[]> fHistory;
  uint32_t fRingStart = 0;
  uint32_t fPendingRows = 0;
  float fFloor = -80.0f;
  float fAlpha = 1.0f;
  std::vector<int32_t> fColumnMap;
  // The column map as runs of neighbouring bins that land in one column
  // (first bin of each run, and one past the last run's end); empty when
  // the map is not in column order, and rows are then drawn bin by bin.
  std::vector<uint32_t> fRunStarts;
  std::vector<float> fColumns;
  std::vector<float> fLevels01;
  std::unique_ptr<analysis::Bmp> fBitmap;
};
