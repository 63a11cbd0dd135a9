#include "mixer/analysis/FFTProcessor.h"

#include <atomic>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "mixer/dsp/Dsp.h"
#include "mixer/dsp/DspProcessor.h"
#include "platform/win32/clock.h"

namespace analysis {

namespace {

std::atomic<bool> gVariantChosen{false};
std::atomic<bool> gFailSetup{false};
std::atomic<bool> gSetupFailureLogged{false};

constexpr float kDbPerNeper = 4.3429446f;  // 10 / ln 10
constexpr float kDbOffset = -34.0f;
constexpr double kPeakFallPerSecond = -128.0;

}  // namespace

double AnalysisTimeNow() {
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  const uint64_t ticks = (static_cast<uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
  return static_cast<double>(ticks) / 10000000.0 - 12622780800.0;
}

void FFTProcessor::FailFFTSetupForTesting(bool fail) { gFailSetup = fail; }

FFTProcessor::FFTProcessor() {
  if (!gVariantChosen.exchange(true)) DspSelectProcessorVariant();
  DspZeroFloats(ringLeft, kRingLength);
  DspZeroFloats(ringRight, kRingLength);
  DspSet(1.0f, window, kFFTLength);
  DspZeroFloats(work, kFFTLength);
  DspZeroFloats(powerLeft, kFFTLength);
  DspZeroFloats(powerRight, kFFTLength);
  DspZeroFloats(powerMax, kFFTLength);
  DspZeroFloats(complexLeft, 2 * kFFTLength);
  DspZeroFloats(complexRight, 2 * kFFTLength);
  DspZeroFloats(ringSum, kRingLength);
  DspZeroFloats(ringDifference, kRingLength);
  for (float* spectrum : {spectrumLeft, spectrumRight, spectrumMax, spectrumSubtract, peakLeft, peakRight, peakMax})
    DspSet(kFloor, spectrum, kBins);
  DspZeroFloats(product, kBins);
  DspZeroFloats(inverseRightPower, kBins);
  DspZeroFloats(transferReal, kBins);
  DspZeroFloats(transferImag, kBins);

  // A processor without its transform would turn every window into
  // garbage; it keeps capturing for the scopes but analyses nothing.
  const DspStatus status = gFailSetup ? -9 : DspFFTInitAllocReal(&fftSetup, kFFTOrder, 2, 0);
  if (status != 0) {
    fftSetup = nullptr;
    if (!gSetupFailureLogged.exchange(true))
      std::fprintf(stderr, "FFTProcessor: FFT set-up failed (status %d); spectra are not analysed\n",
                   static_cast<int>(status));
  }

  // Kaiser window of shape about 8.19, scaled to unit energy.
  DspWinKaiserInPlace(window, kFFTLength, 0.001f);
  double energy[8] = {};
  for (uint32_t i = 0; i < kFFTLength; i += 8)
    for (int j = 0; j < 8; ++j) energy[j] += static_cast<double>(window[i + j]) * window[i + j];
  double sum = 0.0;
  for (double e : energy) sum += e;
  DspMulCInPlace(static_cast<float>(1.0 / std::sqrt(sum)), window, kFFTLength);
}

FFTProcessor::~FFTProcessor() {
  if (fftSetup) DspFFTFree(fftSetup);
}

void FFTProcessor::Append(const StereoSamples& src, uint32_t start, uint32_t count) {
  if (writePos + count >= kRingLength) {
    // Keep the newest frames at the front so every reader sees a contiguous
    // history ending at writePos.
    const uint32_t from = writePos - kKeepFrames;
    for (float* ring : {ringLeft, ringRight, ringSum, ringDifference})
      std::memmove(ring, ring + from, sizeof(float) * kKeepFrames);
    readPos -= static_cast<int32_t>(from);
    // A window start that fell out of the kept history restarts at the
    // oldest kept frame instead of pointing before the ring.
    if (readPos < 0) readPos = 0;
    writePos = kKeepFrames;
  }
  DspCopy(src.left + start, ringLeft + writePos, static_cast<int32_t>(count));
  DspCopy(src.right + start, ringRight + writePos, static_cast<int32_t>(count));
  DspAdd(ringLeft + writePos, ringRight + writePos, ringSum + writePos, static_cast<int32_t>(count));
  DspSub(ringLeft + writePos, ringRight + writePos, ringDifference + writePos, static_cast<int32_t>(count));
  const float* rings[4] = {ringLeft, ringRight, ringSum, ringDifference};
  for (int r = 0; r < 4; ++r) {
    float low, high;
    DspMin(rings[r] + writePos, static_cast<int32_t>(count), &low);
    DspMax(rings[r] + writePos, static_cast<int32_t>(count), &high);
    if (low < minMax[2 * r]) minMax[2 * r] = low;
    if (high > minMax[2 * r + 1]) minMax[2 * r + 1] = high;
  }
  writePos += count;
}

int32_t FFTProcessor::CaptureBlock(const StereoSamples& src, uint32_t newFlags, uint32_t start, uint32_t count,
                                   uint32_t hop) {
  flags = newFlags;
  if (!src.left || !src.right) return 0;
  // One relocation makes room for kMaxAppend frames: larger deliveries are
  // appended piece by piece.
  while (count > 0) {
    const uint32_t piece = count < kMaxAppend ? count : kMaxAppend;
    Append(src, start, piece);
    start += piece;
    count -= piece;
  }
  if (static_cast<int64_t>(writePos) - readPos < static_cast<int64_t>(kFFTLength)) return 0;
  if (!fftSetup) return 0;
  const bool keepMax = (flags & (kAnalysisMax | kAnalysisShared)) != 0;
  if (flags & (kAnalysisLeft | kAnalysisMax | kAnalysisSubtract | kAnalysisShared))
    AnalyseWindow(ringLeft + readPos, complexLeft, powerLeft, keepMax);
  if (flags & (kAnalysisRight | kAnalysisMax | kAnalysisSubtract | kAnalysisShared))
    AnalyseWindow(ringRight + readPos, complexRight, powerRight, keepMax);
  readPos += static_cast<int32_t>(hop);
  return 1;
}

void FFTProcessor::AnalyseWindow(const float* src, float* complexOut, float* powerOut, bool keepMax) {
  DspCopy(src, work, kFFTLength);
  DspMulInPlace(window, work, kFFTLength);
  DspFFTForwardRealToPacked(work, powerOut, fftSetup, nullptr);
  DspPackedToComplex(powerOut, reinterpret_cast<DspComplex*>(complexOut), kFFTLength);
  DspPowerSpectrum(reinterpret_cast<const DspComplex*>(complexOut), powerOut, kBins);
  if (keepMax) DspMaxEveryInPlace(powerOut, powerMax, kBins);
}

void FFTProcessor::SpectrumToLog() {
  const bool left = (flags & (kAnalysisLeft | kAnalysisSubtract | kAnalysisShared)) != 0;
  const bool right = (flags & (kAnalysisRight | kAnalysisSubtract | kAnalysisShared)) != 0;
  const bool max = (flags & (kAnalysisMax | kAnalysisShared)) != 0;
  if (left) {
    DspLn(powerLeft, spectrumLeft, kBins);
    DspMulCInPlace(kDbPerNeper, spectrumLeft, kBins);
  }
  if (right) {
    DspLn(powerRight, spectrumRight, kBins);
    DspMulCInPlace(kDbPerNeper, spectrumRight, kBins);
  }
  if (max) {
    DspLn(powerMax, spectrumMax, kBins);
    DspMulCInPlace(kDbPerNeper, spectrumMax, kBins);
  }
  if (left) DspAddCInPlace(kDbOffset, spectrumLeft, kBins);
  if (right) DspAddCInPlace(kDbOffset, spectrumRight, kBins);
  if (max) DspAddCInPlace(kDbOffset, spectrumMax, kBins);
}

void FFTProcessor::UpdatePeakHold() {
  const double now = AnalysisTimeNow();
  const float decay = static_cast<float>((now - lastPeakTime) * kPeakFallPerSecond);
  lastPeakTime = now;
  if (flags & (kAnalysisLeft | kAnalysisShared)) {
    DspAddCInPlace(decay, peakLeft, kBins);
    DspMaxEveryInPlace(spectrumLeft, peakLeft, kBins);
  }
  if (flags & (kAnalysisRight | kAnalysisShared)) {
    DspAddCInPlace(decay, peakRight, kBins);
    DspMaxEveryInPlace(spectrumRight, peakRight, kBins);
  }
  if (flags & kAnalysisMax) {
    DspAddCInPlace(decay, peakMax, kBins);
    DspMaxEveryInPlace(spectrumMax, peakMax, kBins);
  }
}

void FFTProcessor::CopySpectrum(float* dst, uint32_t mode) const {
  const float* src = nullptr;
  switch (mode) {
    case kAnalysisLeft: src = spectrumLeft; break;
    case kAnalysisRight: src = spectrumRight; break;
    case kAnalysisMax:
    case kAnalysisShared: src = spectrumMax; break;
    case kAnalysisSubtract: src = spectrumSubtract; break;
    default: return;
  }
  DspCopy(src, dst, kBins);
}

void FFTProcessor::MapToColumns(float* dst, uint32_t columnCount, uint32_t mode, float* outMax,
                                const int32_t* binMap, float offset) const {
  const float* src = nullptr;
  switch (mode) {
    case kAnalysisLeft: src = peakLeft; break;
    case kAnalysisRight: src = peakRight; break;
    case kAnalysisMax: src = peakMax; break;
    case kAnalysisSubtract: src = spectrumSubtract; break;
    default: return;
  }
  *outMax = kFloor;
  if (columnCount == 0) return;
  const int32_t n = static_cast<int32_t>(columnCount);
  if (mode == kAnalysisSubtract) {
    DspZeroFloats(dst, n);
    for (uint32_t i = 0; i < kBins; ++i) {
      const int32_t c = binMap[i];
      if (c < 0 || c >= n) continue;
      if (src[i] * src[i] > dst[c] * dst[c]) dst[c] = src[i];
    }
  } else {
    DspSet(kFloor, dst, n);
    for (uint32_t i = 0; i < kBins; i += 4) {
      for (uint32_t j = i; j < i + 4; ++j) {
        const int32_t c = binMap[j];
        if (c < 0 || c >= n) continue;
        if (src[j] > dst[c]) dst[c] = src[j];
      }
    }
  }
  DspAddCInPlace(offset, dst, n);
  DspMax(dst, n, outMax);
}

void FFTProcessor::ComputeStatistics() {
  correlation = 0.0f;
  if (writePos <= kBins) return;
  const float* x = ringLeft + writePos - kBins;
  const float* y = ringRight + writePos - kBins;
  float meanProduct = 0, meanX = 0, meanY = 0, sdX = 0, sdY = 0;
  DspMul(x, y, product, kBins);
  DspMean(product, kBins, &meanProduct, 0);
  DspMeanStdDev(x, kBins, &meanX, &sdX, 0);
  DspMeanStdDev(y, kBins, &meanY, &sdY, 0);
  // A silent or constant channel has no deviation: there is no correlation
  // to show, and a quotient by zero must not reach the meters.
  const float divisor = sdX * sdY;
  if (!(divisor > 0.0f) || !std::isfinite(divisor)) return;
  const float c = (meanProduct - meanX * meanY) / divisor;
  if (!std::isfinite(c)) return;
  correlation = c > 1.0f ? 1.0f : c < -1.0f ? -1.0f : c;
}

void FFTProcessor::ComputeTransferPhase(float* dstSpectrum, float* dstPhase) {
  DspCopy(spectrumMax, dstSpectrum, kBins);
  for (uint32_t k = 0; k < kBins; ++k) {
    const float lr = complexLeft[2 * k], li = complexLeft[2 * k + 1];
    const float rr = complexRight[2 * k], ri = complexRight[2 * k + 1];
    const float power = rr * rr + ri * ri;
    // Bins without right-channel power (or only denormal power, whose
    // reciprocal overflows) have no phase; they read 0 instead of NaN.
    if (!(power >= FLT_MIN) || !std::isfinite(power)) {
      inverseRightPower[k] = 0.0f;
      transferReal[k] = 0.0f;
      transferImag[k] = 0.0f;
      continue;
    }
    inverseRightPower[k] = 1.0f / power;
    transferReal[k] = (lr * rr + li * ri) * inverseRightPower[k];
    transferImag[k] = (li * rr - lr * ri) * inverseRightPower[k];
  }
  DspPhase(transferImag, transferReal, dstPhase, kBins);
}

void FFTProcessor::ResetCapture() {
  DspZeroFloats(ringLeft, kRingLength);
  DspZeroFloats(ringRight, kRingLength);
  DspZeroFloats(work, kFFTLength);
  writePos = 0;
  readPos = 0;
}

void FFTProcessor::ResetPeaks() {
  DspSet(FLT_MIN, powerMax, kFFTLength);
  DspSet(kFloor, peakLeft, kBins);
  DspSet(kFloor, peakRight, kBins);
  DspSet(kFloor, peakMax, kBins);
}

uint32_t ColumnCount(uint32_t levels) {
  if (levels > 12) levels = 12;
  return (8192u >> levels) + levels * (4096u >> levels);
}

void BuildBinMap(uint32_t levels, float sampleRate, float* columnFrequency, int32_t* binMap) {
  if (levels > 12) levels = 12;
  const float binWidth = sampleRate / 16384.0f;
  uint32_t column = 0;
  for (uint32_t b = 0; b < 8192;) {
    uint32_t run = 1u << levels;
    for (int32_t j = static_cast<int32_t>(levels); j >= 1; --j) {
      if (b < (8192u >> j)) {
        run = 1u << (levels - static_cast<uint32_t>(j));
        break;
      }
    }
    for (uint32_t i = b; i < b + run && i < 8192; ++i) binMap[i] = static_cast<int32_t>(column);
    columnFrequency[column] = ((static_cast<float>(run) - 1.0f) * 0.5f + static_cast<float>(b)) * binWidth + 0.01f;
    b += run;
    ++column;
  }
}

void ScaleProductOffset(const float* a, const float* b, float* dst, uint32_t start, uint32_t count, uint32_t n,
                        float gain, float offset) {
  const int32_t len = static_cast<int32_t>(count);
  DspMul(a + start, b + start, dst + start, len);
  DspMulCInPlace(gain, dst + start, len);
  DspAddCInPlace(offset, dst + start, len);
  DspMulCInPlace(static_cast<float>(n), dst + start, len);
}

void ScaleProductPlusOne(const float* a, const float* b, float* dst, uint32_t start, uint32_t count, uint32_t n,
                         float gain, float offset) {
  ScaleProductOffset(a, b, dst, start, count, n, -gain, 1.0f - offset);
}

}  // namespace analysis
