// The analysis state of the EQ graph that its owner drives: which displays
// are on, whether the analysis runs and which spectrum it shows, and the
// clearing each change does to the spectrum lines and the spectrogram.
#include <algorithm>

#include "mixer/analysis/Bmp.h"
#include "mixer/controls/eqgraph/EQPageConsoleClient.h"
#include "mixer/controls/eqgraph/VCEQAnalysisControllerClient.h"
#include "mixer/controls/eqgraph/VCEQGraphView.h"
#include "mixer/controls/graph/GraphControlPoints.h"
#include "mixer/controls/graph/GraphPlotStyles.h"

void VCEQGraphView::ClearSpectra() {
  for (GraphData* line : fSpectrum)
    if (line && line->y) std::fill_n(line->y, line->count, kEmptyLevel);
}

void VCEQGraphView::ClearSpectrogram() {
  if (fHistory) std::fill_n(fHistory.get(), size_t(kHistoryRows) * kBins, EmptyValue());
  fPendingRows = 0;
  if (fBitmap && fBitmap->Pixels()) fBitmap->Fill(Orvanta::Color{0, 0, 0, 1});
}

void VCEQGraphView::RestyleSpectrumLine() {
  if (!fSpectrum[0]) return;
  Orvanta::Color colour{1, 1, 1, 1};
  if (fAnalysisSource == kSourceBoth) colour = Orvanta::Color{0.4f, 1, 0, 1};
  else if (fColorMapKind == 1) colour = Orvanta::Color{1, 0.1f, 0.1f, 1};
  fPane->SetPlotStyle(fSpectrum[0], new LinePlotStyleNoPrecompute(colour, 1.0f, false), true);
}

void VCEQGraphView::RebuildSpectrumLines() {
  const bool shown = fAnalysisDisplays & kShowSpectrum;
  if (fSpectrum[0]) {
    fPane->SetPlotVisible(fSpectrum[0], shown);
    fPane->RebuildPlot(fSpectrum[0]);
  }
  if (fSpectrum[1]) {
    fPane->SetPlotVisible(fSpectrum[1], shown && fAnalysisSource == kSourceBoth);
    fPane->RebuildPlot(fSpectrum[1]);
  }
  fPane->Changed();
}

void VCEQGraphView::SetAnalysisRunning(bool running) {
  if (running != fAnalysisRunning) {
    fAnalysisRunning = running;
    if (fAnalysisDisplays & kShowSpectrum) ClearSpectra();
    if (!running) {
      RebuildSpectrumLines();
    } else if (fAnalysisDisplays & kShowSpectrogram) {
      ClearSpectrogram();
      Invalidate();
    }
  }
  if (fController) fController->SetRunning(running);
}

void VCEQGraphView::SetAnalysisMode(uint32_t bits, bool on) {
  if (on) fAnalysisDisplays |= bits;
  else fAnalysisDisplays &= ~bits;
  if (bits & kShowSpectrum) {
    if (!fFrozen) ClearSpectra();
    RebuildSpectrumLines();
  }
  if (bits & kShowSpectrogram) {
    if (!fFrozen) ClearSpectrogram();
    Invalidate();
  }
  if (fConsoleClient) {
    auto found = fBandOfPoint.find(fSelectedBandPoint);
    fConsoleClient->BandSelected(fSelectedBandPoint, found == fBandOfPoint.end() ? 0 : found->second, this);
  }
}

void VCEQGraphView::SetAnalysisSource(int source) {
  if (source == fAnalysisSource) return;
  fAnalysisSource = source;
  ClearSpectra();
  if (fHistory) std::fill_n(fHistory.get(), size_t(kHistoryRows) * kBins, EmptyValue());
  RestyleSpectrumLine();
  RebuildSpectrumLines();
}
