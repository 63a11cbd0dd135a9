// Decodes SMPTE linear timecode and locks a software phase-locked loop to
// it. Input is either timecode audio from one input channel (pushed with
// the bus time of each sample) or edge events the interface detected. The
// reader recovers the biphase bits, finds the 80-bit frames by their sync
// word, decodes the time fields, keeps a sample position that follows the
// timecode, and estimates the sample period the timecode implies.
#pragma once

#include <cstdint>

#include "drivers/interface/shell/DriverPool.h"
#include "drivers/interface/shell/FilterCascade.h"
#include "drivers/interface/shell/FixedPoint64.h"

class TimecodeEngine;

class SMPTEReader {
 public:
  // States: 0 searching, 1 first sync, 4 acquiring, 5 acquired, 9 locked,
  // 8 address freewheel, 10/11/24 reacquiring from 8, 12 clock freewheel,
  // 13/14/15 reacquiring from 12.
  enum : uint32_t { kSearching = 0, kLocked = 9, kAddressFreewheel = 8, kClockFreewheel = 12 };
  static constexpr int32_t kMinPeriod = 0x3D30000;
  static constexpr int32_t kMaxPeriod = 0x4950000;
  static constexpr int32_t kMaxStep = 163;
  static constexpr uint32_t kFirTaps = 20;
  static constexpr int32_t kFir[kFirTaps] = {-3,   23,   132,  389,  844,  1502, 2305, 3128, 3808, 4194,
                                             4194, 3808, 3128, 2305, 1502, 844,  389,  132,  23,   -3};
  static const FilterCoefficients kLoopFilter[2];
  static const FilterCoefficients kPhaseFilter[3];
  static constexpr int32_t kLoopGain = 33263;
  static constexpr int32_t kPhaseGain = 940834;

  struct Fields {
    uint32_t hoursTens, hoursUnits, minutesTens, minutesUnits, secondsTens, secondsUnits, frameTens, frame;
    bool dropFrame;
  };

  SMPTEReader();
  ~SMPTEReader();
  SMPTEReader(const SMPTEReader&) = delete;
  SMPTEReader& operator=(const SMPTEReader&) = delete;

  // Room for n samples after the 19 kept from the previous batch; false
  // when the buffers cannot be had (the reader then takes no samples).
  bool SetCapacity(uint32_t n);
  void PushSample(uint32_t timeWord, int16_t sample);
  // Keeps the last 19 samples so the filter window runs on across batches.
  void KeepLastSamples();
  // Filters and scans the pushed samples; `step` is the sample period in
  // 16.16 ticks. Counts every filtered sample through the engine.
  void ProcessSamples(TimecodeEngine* engine, uint32_t step);
  // One signal transition at `position` half-ticks after bus time
  // {cycleWord, ticks}; false when the interval was out of range.
  bool Edge(uint32_t position, uint32_t cycleWord, uint32_t ticks, uint32_t step);
  // One base-rate sample has passed.
  void Tick();

  void SetRate(uint32_t baseRate);
  void SetFrameRate(uint32_t framesTimes1001, bool dropFrame, uint32_t framesTimes100);
  void SetFreewheel(uint32_t addressSamples, uint32_t clockSamples, bool off);
  void Restart();

  // 1 locked; 3 address freewheel or reacquiring from it; 4 clock
  // freewheel or reacquiring from it; 0 otherwise.
  uint32_t StateClass() const;
  uint32_t State() const { return fState; }
  int64_t SampleCounter() const { return fSampleCounter; }
  int64_t DecodedPosition() const { return fDecodedPosition; }
  int32_t PeriodEstimate() const { return fPeriodEstimate; }
  int32_t NominalPeriod() const { return fNominalPeriod; }
  bool RateMismatch() const { return fRateMismatch; }
  uint32_t HighestFrame() const { return fHighestFrame; }
  uint32_t BaseRate() const { return fBaseRate; }
  uint32_t FramesTimes100() const { return fFramesTimes100; }
  const Fields& Decoded() const { return fFields; }
  // Frames decoded so far (every frame's bit 64), for callers that collect
  // the fields frame by frame.
  uint32_t FramesDecoded() const { return fFramesDecoded; }
  uint32_t FillCount() const { return fFill; }
  uint32_t BitsSinceSync() const { return fBitsSinceSync; }
  const int32_t* Filtered() const { return fFiltered; }

 private:
  void ResetBitDecoder();
  void ShiftIn(uint32_t bit);
  void Decode();
  void BitTiming(FixedPoint64 edgeTime);
  void PhaseStep();
  void Align();
  void MoveEstimate(int64_t target);
  void Timeouts();
  void Slew();
  void FreeBuffers();

  uint32_t fBaseRate = 48000;
  uint32_t fFramesTimes1001 = 30030;
  bool fDropFrame = false;
  uint32_t fFramesTimes100 = 3000;
  uint32_t fAddressFreewheel = 0;
  uint32_t fClockFreewheel = 0;
  bool fFreewheelOff = false;
  int32_t fNominalPeriod = 0x4000000;
  uint32_t fFramesPerSecond = 30;
  uint32_t fFramesPerMinute = 1800;
  uint32_t fFramesPer10Minutes = 18000;
  uint32_t fFramesCounted = 30;
  uint32_t fBitsPerSample = 0;
  uint32_t fNominalBitLength = 0;
  uint32_t fSamplesPerFrame = 0;
  uint32_t fSamplesPerFrameFraction = 0;
  uint32_t fHighestFrame = 30;
  uint32_t fState = 0;
  uint32_t fSampleCount = 0;
  bool fHalfBitPending = false;
  bool fRateMismatch = false;
  uint32_t fLastFrame = 0;
  uint32_t fLastEdgeCycle = 0;
  uint32_t fLastEdgeTicks = 0;
  uint32_t fDecodedFraction = 0;
  int32_t fEdgePosition = 0;
  int32_t fPreviousEdgePosition = 0;
  uint32_t fSamplesSinceBit = 0;
  uint32_t fSamplesBetweenBits = 0;
  uint32_t fSlewCountdown = 20;
  int32_t fPhaseError = 0;
  FixedPoint64 fPreviousBitTime;
  FixedPoint64 fPreviousFrameTime;
  FixedPoint64 fPreviousFrameDuration;
  bool fHaveBitTime = false;
  uint64_t fRegister = 0;
  uint32_t fBitsSinceSync = 80;
  uint32_t fConsecutiveSyncs = 0;
  int32_t fFilteredPeriod = 0x4000000;
  int32_t fPhaseOutput = 0;
  int32_t fPeriodEstimate = 0x4000000;
  int64_t fDecodedPosition = 0;
  int64_t fSampleCounter = 0;
  FilterCascade fFilterA;
  FilterCascade fFilterB;
  struct Snapshot {
    int32_t periodOffset;
    int32_t phaseError;
    uint8_t filterA[32];
    uint8_t filterB[48];
  };
  Snapshot fSnapshots[4] = {};
  uint32_t fSnapshotIndex = 0;
  int16_t* fSamples = nullptr;
  uint32_t* fTimes = nullptr;
  int32_t* fFiltered = nullptr;
  uint32_t fCapacity = 0;
  uint32_t fFill = 0;
  int32_t fLastFiltered = 0;
  Fields fFields = {};
  uint32_t fFramesDecoded = 0;
};
