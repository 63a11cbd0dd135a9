// The spectrum engine behind every analysis display of one interface: four
// capture rings of the two-channel analysis stream (left, right, sum,
// difference), a Kaiser-windowed 16384-point real FFT of every new window,
// dB spectra with decaying peak holds, their reduction onto the columns of a
// logarithmic frequency axis, the left/right correlation and the transfer
// phase, and the triggered captures the scopes draw from.
//
// Everything runs on the UI thread; nothing is locked. The object holds
// every buffer itself (about 3 MB, allocate it on the heap) and never
// allocates after construction. Clients read the public state directly.
#pragma once

#include <cstdint>

struct DspFFTSpecReal;

namespace analysis {

struct ScopeCapture;
struct ScopeChannelSelection;
struct TriggerSettings;

// Channel modes, ORed by the caller.
enum AnalysisChannelMode : uint32_t {
  kAnalysisLeft = 1,
  kAnalysisRight = 2,
  kAnalysisMax = 4,
  kAnalysisSubtract = 8,
  kAnalysisShared = 16,
};

enum StabilizeMethod : int32_t {
  kStabilizeNone = 0,
  kStabilizeLeastSquares = 1,
  kStabilizeCrossCorrelation = 2,
};

// The two channels of a delivery; read, never kept.
struct StereoSamples {
  const float* left = nullptr;
  const float* right = nullptr;
};

class FFTProcessor {
 public:
  static constexpr uint32_t kFFTOrder = 14;
  static constexpr uint32_t kFFTLength = 16384;
  static constexpr uint32_t kBins = 8192;
  static constexpr uint32_t kRingLength = 131072;
  static constexpr uint32_t kKeepFrames = 98441;
  // The most frames one relocation can make room for.
  static constexpr uint32_t kMaxAppend = kRingLength - kKeepFrames;
  static constexpr float kFloor = -151.0f;

  FFTProcessor();
  virtual ~FFTProcessor();
  FFTProcessor(const FFTProcessor&) = delete;
  FFTProcessor& operator=(const FFTProcessor&) = delete;

  // Appends count frames from start of both source arrays; 1 when a new
  // analysis window was processed (at most one per call), else 0. Counts
  // above kMaxAppend are taken in pieces.
  int32_t CaptureBlock(const StereoSamples& src, uint32_t flags, uint32_t start, uint32_t count,
                       uint32_t hop);
  void SpectrumToLog();
  void UpdatePeakHold();
  // Mode 1 left, 2 right, 4 or 16 maximum, 8 subtract; other modes copy nothing.
  void CopySpectrum(float* dst, uint32_t mode) const;
  // Reduces a held spectrum onto columnCount columns (mode 1 peak left, 2
  // peak right, 4 peak maximum, 8 subtract, signed) and reports the largest
  // column value. Bin map entries outside the columns are ignored.
  void MapToColumns(float* dst, uint32_t columnCount, uint32_t mode, float* outMax, const int32_t* binMap,
                    float offset) const;
  void ComputeStatistics();
  void ComputeTransferPhase(float* dstSpectrum, float* dstPhase);
  void ResetCapture();
  void ResetPeaks();

  // Scope captures (ScopeCapture.h).
  bool CaptureTriggered(ScopeCapture& capture, const ScopeChannelSelection& selection,
                        const TriggerSettings& trigger, StabilizeMethod method);
  bool CaptureLatest(ScopeCapture& capture, const ScopeChannelSelection& selection, uint32_t framesBack);
  bool FindFirstTrigger(const float* ring, uint32_t from, uint32_t to, const TriggerSettings& trigger,
                        uint32_t& next) const;
  uint32_t FindAllTriggers(const float* ring, uint32_t from, uint32_t to, const TriggerSettings& trigger,
                           int32_t* out) const;
  bool AlignToReference(ScopeCapture& capture, StabilizeMethod method, const float* sourceA,
                        const float* sourceB, int64_t searchStart, uint32_t candidateSpan,
                        int64_t& bestIndex, const float*& bestChannel) const;
  bool AlignTriggersToReference(ScopeCapture& capture, StabilizeMethod method, const float* triggerA,
                                const float* triggerB, int64_t searchStart, int64_t referenceStart,
                                uint32_t compareSpan, int64_t& bestIndex, const float*& bestChannel) const;

  // Whether the FFT set-up succeeded; without it nothing is analysed.
  bool HasFFT() const { return fftSetup != nullptr; }
  // Makes the FFT set-up of the processors constructed afterwards fail.
  static void FailFFTSetupForTesting(bool fail);

  uint32_t flags = 0;
  uint32_t writePos = 0;
  int32_t readPos = 0;
  double lastPeakTime = 0.0;
  float correlation = 0.0f;
  // left min, left max, right min, right max, sum min/max, difference min/max
  float minMax[8] = {};
  DspFFTSpecReal* fftSetup = nullptr;

  alignas(32) float ringLeft[kRingLength];
  alignas(32) float ringRight[kRingLength];
  alignas(32) float ringSum[kRingLength];
  alignas(32) float ringDifference[kRingLength];
  alignas(32) float window[kFFTLength];
  alignas(32) float work[kFFTLength];
  alignas(32) float powerLeft[kFFTLength];
  alignas(32) float powerRight[kFFTLength];
  alignas(32) float powerMax[kFFTLength];
  alignas(32) float complexLeft[2 * kFFTLength];
  alignas(32) float complexRight[2 * kFFTLength];
  alignas(32) float spectrumLeft[kBins];
  alignas(32) float spectrumRight[kBins];
  alignas(32) float spectrumMax[kBins];
  alignas(32) float spectrumSubtract[kBins];
  alignas(32) float peakLeft[kBins];
  alignas(32) float peakRight[kBins];
  alignas(32) float peakMax[kBins];
  alignas(32) float product[kBins];
  alignas(32) float inverseRightPower[kBins];
  alignas(32) float transferReal[kBins];
  alignas(32) float transferImag[kBins];

 private:
  void Append(const StereoSamples& src, uint32_t start, uint32_t count);
  void AnalyseWindow(const float* src, float* complexOut, float* powerOut, bool keepMax);
  const float* RingFor(int which) const;
};

// Display columns of a piecewise-logarithmic axis with `levels` octave levels.
uint32_t ColumnCount(uint32_t levels);
// Fills the column of every bin and the centre frequency of every column.
void BuildBinMap(uint32_t levels, float sampleRate, float* columnFrequency, int32_t* binMap);
// dst = (a b gain + offset) n over [start, start + count).
void ScaleProductOffset(const float* a, const float* b, float* dst, uint32_t start, uint32_t count, uint32_t n,
                        float gain, float offset);
// dst = (1 - offset - gain a b) n over [start, start + count).
void ScaleProductPlusOne(const float* a, const float* b, float* dst, uint32_t start, uint32_t count, uint32_t n,
                         float gain, float offset);

// Seconds since 1 January 2001 UTC from the system time.
double AnalysisTimeNow();

}  // namespace analysis
