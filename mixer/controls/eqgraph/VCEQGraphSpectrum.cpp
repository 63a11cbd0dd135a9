// The spectrum lines and the spectrogram of the EQ graph.
//
// This file belongs to the live-analysis work, which replaces it whole. What
// stands here now is the least the EQ half needs to build and run: the two
// spectrum lines exist on the pane (empty), and the operations the EQ half
// calls are present. The spectrum update, the spectrogram rows, their
// rendering and drawing, the colour maps and the range setters are not
// built yet: they do nothing.
#include "mixer/controls/eqgraph/VCEQGraphView.h"

#include "mixer/analysis/FFTProcessor.h"
#include "mixer/controls/graph/GraphPlotStyles.h"

void VCEQGraphView::BuildSpectrumPlots() {
  fSpectrumPointCount = analysis::ColumnCount(static_cast<uint32_t>(fBinReductionLevel));
  ConstantGraphDataFunc floor(kEmptyLevel);
  for (int i = 0; i < 2; ++i) {
    auto data = std::make_unique<GraphData>();
    data->Fill(fSpectrumPointCount, 10.0f, GetNyquist(), floor);
    fSpectrum[i] = data.release();
    fPane->AddPlot(fSpectrum[i], new LinePlotStyleNoPrecompute(
                                     i == 0 ? Orvanta::Color{0.4f, 1, 0, 1} : Orvanta::Color{1, 0.1f, 0.1f, 1}, 1.0f,
                                     false));
  }
  ResetSpectrum();
}

void VCEQGraphView::ResetSpectrum() {}
void VCEQGraphView::UpdateSpectrum() {}
void VCEQGraphView::AddSpectrogramRow() {}
void VCEQGraphView::SetColorMapKind(int kind) { fColorMapKind = kind; }
void VCEQGraphView::RepaintSpectrogram() { fPendingRows = 0; }
void VCEQGraphView::RenderSpectrogramRow(uint32_t, uint32_t) {}
void VCEQGraphView::RebuildColumnMap() {}
void VCEQGraphView::DrawSpectrogram(Orvanta::DrawingContext&) {}
void VCEQGraphView::SpectrumSampleRateChanged() {}
void VCEQGraphView::SetFrequencyZoom(float) {}
void VCEQGraphView::SetFrequencyCentre(float) {}
void VCEQGraphView::SetMinFrequency(float) {}
void VCEQGraphView::SetMaxFrequency(float) {}
void VCEQGraphView::SetLevelZoom(float) {}
void VCEQGraphView::SetLevelCentre(float) {}
void VCEQGraphView::SetYMinimum(float) {}
void VCEQGraphView::SetYMaximum(float) {}
