#include "mixer/analysis/live/VCEQSpectrumDisplay.h"

#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "framework/ui/DrawingContext.h"
#include "mixer/analysis/Bmp.h"
#include "mixer/analysis/ColorMap.h"
#include "mixer/analysis/FFTProcessor.h"
#include "mixer/controls/graph/GraphPane.h"
#include "mixer/controls/graph/GraphPlotStyles.h"
#include "mixer/model/device/Device.h"
#include "mixer/model/params/ParamID.h"
#include "mixer/model/values/Value.h"

using analysis::FFTProcessor;

namespace {

const Orvanta::Color kGreen{0.4f, 1.0f, 0.0f, 1.0f};
const Orvanta::Color kRed{1.0f, 0.1f, 0.1f, 1.0f};
const Orvanta::Color kWhite{1.0f, 1.0f, 1.0f, 1.0f};

uint32_t ModeOf(uint32_t source) { return source == 16 ? analysis::kAnalysisLeft : source; }

}  // namespace

VCEQSpectrumDisplay::VCEQSpectrumDisplay(Device* device, GraphPane& pane, VCEQAnalysisControllerClient* controller,
                                         uint32_t levels)
    : fDevice(device),
      fPane(pane),
      fController(controller),
      fLevels(levels > 12 ? 12 : levels),
      fColorMap(std::make_unique<analysis::JetColorMap4>()),
      fBinMap(kBins, 0),
      fHistory(new float[static_cast<size_t>(kHistoryRows) * kBins]),
      fColumnMap(kBins, 0),
      fLevels01(kBins, 0.0f) {
  fDisplayBits = 1;
  fChannelBits = fSource;
  ClearHistory();
  fPointCount = analysis::ColumnCount(fLevels);
  auto* d1 = new GraphData;
  auto* d2 = new GraphData;
  d1->Resize(fPointCount);
  d2->Resize(fPointCount);
  fData1 = d1;
  fData2 = d2;
  fPane.AddPlot(d1, new LinePlotStyleNoPrecompute(kWhite, 1.0f, false));
  fPane.AddPlot(d2, new LinePlotStyleNoPrecompute(kRed, 1.0f, false));
  fPane.SetPlotVisible(fData2, false);
  RestyleLine1();
  ResetSpectrum();
}

VCEQSpectrumDisplay::~VCEQSpectrumDisplay() = default;

float VCEQSpectrumDisplay::SampleRate() const {
  Value* rate = fDevice ? fDevice->GetDeviceValue(kSampleRate) : nullptr;
  const float sr = rate ? rate->GetValue() : 44100.0f;
  return std::isfinite(sr) && sr > 0.0f ? sr : 44100.0f;
}

const float* VCEQSpectrumDisplay::HistoryRow(uint32_t ringOffset) const {
  return fHistory.get() + static_cast<size_t>((fRingStart + ringOffset) % kHistoryRows) * kBins;
}

void VCEQSpectrumDisplay::ClearSpectra() {
  for (GraphData* d : {fData1, fData2})
    if (d->y) std::fill(d->y, d->y + d->count, kEmptyLevel);
}

void VCEQSpectrumDisplay::ClearHistory() {
  std::fill(fHistory.get(), fHistory.get() + static_cast<size_t>(kHistoryRows) * kBins, EmptyValue());
}

void VCEQSpectrumDisplay::FillBitmapBlack() {
  if (fBitmap) fBitmap->Fill(Orvanta::Color{0, 0, 0, 1});
}

void VCEQSpectrumDisplay::RebuildLines() {
  fPane.RebuildPlot(fData1);
  fPane.RebuildPlot(fData2);
  ++fLineRebuilds;
  fPane.Changed();
}

void VCEQSpectrumDisplay::RestyleLine1() {
  Orvanta::Color colour = fSource == 16 ? kGreen : fColorMapKind == 1 ? kRed : kWhite;
  fPane.SetPlotStyle(fData1, new LinePlotStyleNoPrecompute(colour, 1.0f, false), true);
  fPane.SetPlotVisible(fData2, (fDisplayBits & 1) && fSource == 16);
}

void VCEQSpectrumDisplay::ResetSpectrum() {
  if (fDevice && fDevice->SupportsFeatureAtRate(5)) {
    std::vector<float> frequencies(fPointCount + 1);
    analysis::BuildBinMap(fLevels, SampleRate(), frequencies.data(), fBinMap.data());
    std::copy(frequencies.begin(), frequencies.begin() + fPointCount, fData1->x);
    std::copy(fData1->x, fData1->x + fPointCount, fData2->x);
    ClearSpectra();
    RebuildLines();
    RebuildColumnMap();
    return;
  }
  ClearSpectra();
  RebuildLines();
  ClearHistory();
  FillBitmapBlack();
  Invalidate();
}

void VCEQSpectrumDisplay::SetAnalysisSource(uint32_t source) {
  if (source != fSource) {
    fSource = source;
    ClearSpectra();
    ClearHistory();
  }
  fChannelBits = fSource;
  RestyleLine1();
  RebuildLines();
}

void VCEQSpectrumDisplay::SetColorMapKind(int kind) {
  fColorMapKind = kind;
  if (kind == 0)
    fColorMap = std::make_unique<analysis::JetColorMap4>();
  else if (kind == 1)
    fColorMap = std::make_unique<analysis::SimpleColorMap>(1.0f, 1.0f, 1.0f);
  RestyleLine1();
  RebuildLines();
  RepaintSpectrogram();
  Invalidate();
}

void VCEQSpectrumDisplay::SetAnalysisRunning(bool running) {
  if (running != fRunning) {
    fRunning = running;
    fAnalysisShown = running;
    if (fDisplayBits & 1) ClearSpectra();
    if (running) {
      if (fDisplayBits & 2) {
        ClearHistory();
        FillBitmapBlack();
      }
    } else {
      RebuildLines();
    }
  }
  if (fController) fController->SetRunning(running);
}

void VCEQSpectrumDisplay::SetAnalysisMode(uint32_t bits, bool on) {
  const uint32_t before = fDisplayBits;
  fDisplayBits = on ? (fDisplayBits | bits) : (fDisplayBits & ~bits);
  (void)before;
  if (bits & 1) {
    if (!fFrozen) ClearSpectra();
    fPane.SetPlotVisible(fData1, (fDisplayBits & 1) != 0);
    fPane.SetPlotVisible(fData2, (fDisplayBits & 1) && fSource == 16);
    RebuildLines();
  }
  if (bits & 2) {
    if (!fFrozen) {
      ClearHistory();
      FillBitmapBlack();
    }
    Invalidate();
  }
  if (fDisplaysChanged) fDisplaysChanged();
}

void VCEQSpectrumDisplay::UpdateSpectrum(FFTProcessor& processor) {
  if (!fRunning) return;
  float max1 = kEmptyLevel, max2 = kEmptyLevel;
  if (fDisplayBits & 1) {
    processor.MapToColumns(fData1->y, fPointCount, ModeOf(fSource), &max1, fBinMap.data(), kLevelOffset);
    if (fSource == 16)
      processor.MapToColumns(fData2->y, fPointCount, analysis::kAnalysisRight, &max2, fBinMap.data(), kLevelOffset);
    const bool visible = max1 >= fPane.fY.lo - kLevelOffset || max2 >= fPane.fY.lo - kLevelOffset;
    if (!visible && fSpectrumShown) {
      // Drawn once more at the floor, so that the last line does not stay.
      for (GraphData* d : {fData1, fData2})
        std::fill(d->y, d->y + d->count, kEmptyLevel + kLevelOffset);
    }
    if (visible || fSpectrumShown) RebuildLines();
    fSpectrumShown = visible;
  }
  if (fDisplayBits & 2) Invalidate();
}

void VCEQSpectrumDisplay::AddSpectrogramRow(FFTProcessor& processor) {
  if (!(fDisplayBits & 2) || fFrozen) return;
  fRingStart = fRingStart == 0 ? kHistoryRows - 1 : fRingStart - 1;
  ++fPendingRows;
  float* row = fHistory.get() + static_cast<size_t>(fRingStart) * kBins;
  const uint32_t mode = fSource == 16 ? analysis::kAnalysisMax : fSource;
  if (mode == 1 || mode == 2 || mode == 4 || mode == 8)
    processor.CopySpectrum(row, mode);
  else
    std::fill(row, row + kBins, EmptyValue());
  fDirty = true;
  if (fDirty) {
    Invalidate();
    fDirty = false;
  }
}

void VCEQSpectrumDisplay::RebuildColumnMap() {
  const int32_t width = fBitmap ? fBitmap->Width() : 0;
  const float binWidth = Nyquist() / static_cast<float>(kBins);
  for (uint32_t i = 0; i < kBins; ++i) {
    const float px = fPane.fX.Map(static_cast<float>(i) * binWidth) * fPane.fCanvasWidth;
    int32_t c = std::isfinite(px) ? static_cast<int32_t>(std::floor(std::clamp(px, -1.0f, 1.0e7f))) : 0;
    if (c > width - 1) c = width - 1;
    if (c < 0) c = 0;
    fColumnMap[i] = c;
  }
  fRunStarts.clear();
  bool ordered = true;
  for (uint32_t i = 0; i < kBins && ordered; ++i) {
    if (i == 0 || fColumnMap[i] != fColumnMap[i - 1]) fRunStarts.push_back(i);
    ordered = i == 0 || fColumnMap[i] >= fColumnMap[i - 1];
  }
  if (ordered)
    fRunStarts.push_back(kBins);
  else
    fRunStarts.clear();
}

void VCEQSpectrumDisplay::RenderSignedRow(const float* row, uint8_t* pixels, int32_t width) {
  float* buffer = fColumns.data();
  std::fill(buffer, buffer + width, 0.0f);
  int32_t previous = -1;
  for (uint32_t i = 0; i < kBins; ++i) {
    float v = row[i] / fFloor;
    if (!std::isfinite(v)) v = 0.0f;
    v = std::clamp(v, -1.0f, 1.0f);
    const int32_t c = fColumnMap[i];
    if (std::fabs(v) > std::fabs(buffer[c])) buffer[c] = v;
    if (previous >= 0 && c > previous + 1) {
      const float from = buffer[previous], to = buffer[c];
      for (int32_t k = 1; k < c - previous; ++k)
        buffer[previous + k] = from + static_cast<float>(k) * (to - from) / static_cast<float>(c - previous);
    }
    previous = c;
  }
  for (int32_t x = 0; x < width; ++x) {
    const float v = buffer[x];
    uint8_t* p = pixels + 4 * x;
    p[0] = 0;
    p[1] = v > 0.0f ? static_cast<uint8_t>(v * 255.0f) : 0;
    p[2] = v <= 0.0f ? static_cast<uint8_t>(-v * 255.0f) : 0;
    p[3] = 255;
  }
}

void VCEQSpectrumDisplay::RenderSpectrogramRow(const float* row, int32_t y) {
  if (!fBitmap || !fBitmap->Pixels()) return;
  const int32_t width = fBitmap->Width();
  if (y < 0 || y >= fBitmap->Height() || width <= 0) return;
  if (static_cast<int32_t>(fColumns.size()) < width) fColumns.assign(static_cast<size_t>(width), 0.0f);
  uint8_t* pixels = fBitmap->Pixels() + static_cast<size_t>(y) * static_cast<size_t>(width) * 4;
  if (fSource == 8) {
    RenderSignedRow(row, pixels, width);
    return;
  }
  float* buffer = fColumns.data();
  std::fill(buffer, buffer + width, 0.0f);
  // A bin's level from 0 to 1 (max(v, 0) answers 0 for NaN, then min(., 1)),
  // four bins at a time; with no floor, whether the bin is at 0 dB or more.
  float* levels = fLevels01.data();
  const bool scaled = fFloor < 0.0f;
  const float scale = scaled ? -1.0f / fFloor : 0.0f, offset = -fFloor * scale;
  const __m128 scales = _mm_set1_ps(scale), offsets = _mm_set1_ps(offset);
  const __m128 zero = _mm_setzero_ps(), one = _mm_set1_ps(1.0f);
  auto levels4 = [&](uint32_t i) {
    return _mm_min_ps(_mm_max_ps(_mm_add_ps(_mm_mul_ps(_mm_loadu_ps(row + i), scales), offsets), zero), one);
  };
  auto level = [&](uint32_t i) { return _mm_cvtss_f32(_mm_min_ss(_mm_max_ss(_mm_set_ss(row[i] * scale + offset), zero), one)); };
  if (!scaled) {
    for (uint32_t i = 0; i < kBins; ++i) levels[i] = row[i] >= 0.0f ? 1.0f : 0.0f;
  } else if (fRunStarts.empty()) {
    static_assert(kBins % 4 == 0, "whole groups of four bins");
    for (uint32_t i = 0; i < kBins; i += 4) _mm_storeu_ps(levels + i, levels4(i));
  }
  if (!fRunStarts.empty()) {
    // Bins in column order: each column the loudest of its run, a column
    // no bin lands in the line from the column before to the first bin
    // of the next (as the bin-by-bin walk below has it).
    int32_t previous = -1;
    for (size_t r = 0; r + 1 < fRunStarts.size(); ++r) {
      const uint32_t first = fRunStarts[r], end = fRunStarts[r + 1];
      const int32_t c = fColumnMap[first];
      uint32_t i = first;
      __m128 loudest4 = _mm_setzero_ps();
      if (scaled)
        for (; i + 4 <= end; i += 4) loudest4 = _mm_max_ps(loudest4, levels4(i));
      else
        for (; i + 4 <= end; i += 4) loudest4 = _mm_max_ps(loudest4, _mm_loadu_ps(levels + i));
      loudest4 = _mm_max_ps(loudest4, _mm_shuffle_ps(loudest4, loudest4, _MM_SHUFFLE(1, 0, 3, 2)));
      loudest4 = _mm_max_ps(loudest4, _mm_shuffle_ps(loudest4, loudest4, _MM_SHUFFLE(2, 3, 0, 1)));
      float loudest = _mm_cvtss_f32(loudest4);
      for (; i < end; ++i) {
        const float v = scaled ? level(i) : levels[i];
        loudest = v > loudest ? v : loudest;
      }
      if (previous >= 0 && c > previous + 1) {
        const float from = buffer[previous], to = scaled ? level(first) : levels[first];
        const float step = (to - from) / static_cast<float>(c - previous);
        for (int32_t k = 1; k < c - previous; ++k) buffer[previous + k] = from + static_cast<float>(k) * step;
      }
      buffer[c] = loudest;
      previous = c;
    }
  } else {
    int32_t previous = -1;
    for (uint32_t i = 0; i < kBins; ++i) {
      const float v = levels[i];
      const int32_t c = fColumnMap[i];
      if (v > buffer[c]) buffer[c] = v;
      if (previous >= 0 && c > previous + 1) {
        const float from = buffer[previous], to = buffer[c];
        const float step = (to - from) / static_cast<float>(c - previous);
        for (int32_t k = 1; k < c - previous; ++k) buffer[previous + k] = from + static_cast<float>(k) * step;
      }
      previous = c;
    }
  }
  fColorMap->RowBytesBGRA(buffer, pixels, width);
}

void VCEQSpectrumDisplay::RepaintSpectrogram() {
  if (fBitmap) {
    const int32_t rows = std::min<int32_t>(fBitmap->Height(), static_cast<int32_t>(kHistoryRows));
    for (int32_t r = 0; r < rows; ++r) RenderSpectrogramRow(HistoryRow(static_cast<uint32_t>(r)), r);
  }
  fPendingRows = 0;
}

void VCEQSpectrumDisplay::SetGraphSize(float width, float height) {
  SetFrameSize(width, height);
  fPane.SetFrameSize(width, height);
  fPane.SetCanvasSize(Orvanta::Rect{0, 0, width, height});
  const int32_t w = width > 0 ? static_cast<int32_t>(width) : 0;
  const int32_t h = height > 0 ? static_cast<int32_t>(height) : 0;
  fBitmap = std::make_unique<analysis::Bmp>(w, h, 0);
  FillBitmapBlack();
  fColumns.assign(static_cast<size_t>(w), 0.0f);
  RebuildColumnMap();
  RepaintSpectrogram();
}

void VCEQSpectrumDisplay::FrequencyRangeChanged() {
  fPane.fX.SetRange();
  if (fFrequencyRangeChanged) fFrequencyRangeChanged();
  fPane.RebuildPlots();
  RebuildColumnMap();
  RepaintSpectrogram();
  fPane.Changed();
  Invalidate();
}

void VCEQSpectrumDisplay::LevelRangeChanged() {
  fPane.fY.SetRange();
  fPane.RebuildPlots();
  fPane.Changed();
}

void VCEQSpectrumDisplay::SetFrequencyZoom(float zoom) {
  if (!(zoom > 0.0f) || !std::isfinite(zoom)) return;
  const float centre = (fPane.fX.lo + fPane.fX.hi) * 0.5f;
  const float half = (Nyquist() - 10.0f) * 0.5f / zoom;
  fPane.fX.lo = centre - half;
  fPane.fX.hi = centre + half;
  FrequencyRangeChanged();
}

void VCEQSpectrumDisplay::SetFrequencyCentre(float frequency) {
  if (!std::isfinite(frequency)) return;
  const float span = fPane.fX.hi - fPane.fX.lo;
  fPane.fX.lo = frequency - span * 0.5f;
  fPane.fX.hi = frequency + span * 0.5f;
  FrequencyRangeChanged();
}

void VCEQSpectrumDisplay::SetMinFrequency(float frequency) {
  if (!std::isfinite(frequency)) return;
  fPane.fX.lo = frequency;
  FrequencyRangeChanged();
}

void VCEQSpectrumDisplay::SetMaxFrequency(float frequency) {
  if (!std::isfinite(frequency)) return;
  fPane.fX.hi = frequency;
  FrequencyRangeChanged();
}

void VCEQSpectrumDisplay::SetLevelZoom(float zoom) {
  if (!(zoom > 0.0f) || !std::isfinite(zoom)) return;
  const float centre = (fPane.fY.lo + fPane.fY.hi) * 0.5f;
  fPane.fY.lo = centre - 32.0f / zoom;
  fPane.fY.hi = centre + 32.0f / zoom;
  LevelRangeChanged();
}

void VCEQSpectrumDisplay::SetLevelCentre(float level) {
  if (!std::isfinite(level)) return;
  const float span = fPane.fY.hi - fPane.fY.lo;
  fPane.fY.lo = level - span * 0.5f;
  fPane.fY.hi = level + span * 0.5f;
  LevelRangeChanged();
}

void VCEQSpectrumDisplay::SetYMinimum(float level) {
  if (!std::isfinite(level)) return;
  fPane.fY.lo = level + kLevelOffset;
  LevelRangeChanged();
}

void VCEQSpectrumDisplay::SetYMaximum(float level) {
  if (!std::isfinite(level)) return;
  fPane.fY.hi = level + kLevelOffset;
  LevelRangeChanged();
}

bool VCEQSpectrumDisplay::SupportsFeature(int feature) { return feature == 4; }

void VCEQSpectrumDisplay::Draw(Orvanta::DrawingContext& context) {
  const Orvanta::Rect bounds = GetBounds();
  context.FillRect(bounds, Orvanta::Color{0, 0, 0, 1});
  if (!fRunning || !(fDisplayBits & 2) || !fBitmap || !fBitmap->Pixels()) return;
  const int32_t width = fBitmap->Width(), height = fBitmap->Height();
  if (fPendingRows >= static_cast<uint32_t>(height)) {
    RepaintSpectrogram();
  } else if (fPendingRows > 0) {
    const size_t rowBytes = static_cast<size_t>(width) * 4;
    uint8_t* pixels = fBitmap->Pixels();
    std::memmove(pixels + fPendingRows * rowBytes, pixels, (static_cast<size_t>(height) - fPendingRows) * rowBytes);
    for (uint32_t r = 0; r < fPendingRows; ++r) RenderSpectrogramRow(HistoryRow(r), static_cast<int32_t>(r));
    fPendingRows = 0;
  }
  const float alpha = context.GetAlpha();
  context.SetAlpha(alpha * fAlpha);
  fBitmap->Draw(context, Orvanta::Rect{0, 0, static_cast<float>(width), static_cast<float>(height)}, bounds);
  context.SetAlpha(alpha);
}
