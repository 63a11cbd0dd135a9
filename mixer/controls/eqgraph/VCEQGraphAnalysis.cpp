// The analysis state of the EQ graph that its owner drives: which displays
// are on, whether the analysis runs and which spectrum it shows. The
// spectrum display holds the state and does the clearing; the graph adds
// what its EQ side does (the band selection re-announced after a display
// switch, through the display's callback).
#include "mixer/analysis/live/VCEQSpectrumDisplay.h"
#include "mixer/controls/eqgraph/VCEQGraphView.h"

void VCEQGraphView::SetAnalysisRunning(bool running) { fSpectrum->SetAnalysisRunning(running); }
bool VCEQGraphView::IsAnalysisRunning() const { return fSpectrum->IsRunning(); }
void VCEQGraphView::SetAnalysisMode(uint32_t bits, bool on) { fSpectrum->SetAnalysisMode(bits, on); }
uint32_t VCEQGraphView::GetAnalysisMode() const { return fSpectrum->fDisplayBits; }
void VCEQGraphView::SetAnalysisSource(int source) { fSpectrum->SetAnalysisSource(uint32_t(source)); }
int VCEQGraphView::GetAnalysisSource() const { return int(fSpectrum->Source()); }
