#include "drivers/interface/transports/SMPTEReader.h"

#include <cstring>

#include "drivers/interface/transports/StreamUnits.h"
#include "drivers/interface/transports/TimecodeEngine.h"

using namespace stream_units;

const FilterCoefficients SMPTEReader::kLoopFilter[2] = {
    {1067513344, -2141192447, -2142784512},
    {1058599936, -2132278527, -2120239360},
};
const FilterCoefficients SMPTEReader::kPhaseFilter[3] = {
    {1054910976, -2126987264, -2056950783},
    {1016500992, -2088389887, -2140854015},
    {984910591, -2056547072, -2135129087},
};

namespace {

constexpr uint32_t kKept = 19;
constexpr uint32_t kSyncWord = 0xBFFC;
constexpr int64_t kSaturated = 0x7FFFFFFF;
// Phase quantities count 1/4096 sample x 14,985.
constexpr uint32_t kPhaseScale = 14985;

int32_t Saturate(int64_t value) {
  if (value > kSaturated) return static_cast<int32_t>(kSaturated);
  if (value < -kSaturated) return static_cast<int32_t>(-kSaturated);
  return static_cast<int32_t>(value);
}

int64_t Magnitude(int64_t value) { return value < 0 ? -value : value; }

}  // namespace

SMPTEReader::SMPTEReader() {
  fFilterA.Construct(2, kLoopFilter, kLoopGain);
  fFilterB.Construct(3, kPhaseFilter, kPhaseGain);
  fNominalPeriod = fPeriodEstimate = fFilteredPeriod = static_cast<int32_t>(0x2EE00000000 / fBaseRate);
  Restart();
}

SMPTEReader::~SMPTEReader() { FreeBuffers(); }

void SMPTEReader::FreeBuffers() {
  DriverPool::Free(fSamples);
  DriverPool::Free(fTimes);
  DriverPool::Free(fFiltered);
  fSamples = nullptr;
  fTimes = nullptr;
  fFiltered = nullptr;
  fCapacity = 0;
  fFill = 0;
}

bool SMPTEReader::SetCapacity(uint32_t n) {
  if (n + kKept <= fCapacity) return true;
  FreeBuffers();
  const uint32_t entries = n + kKept;
  fSamples = static_cast<int16_t*>(DriverPool::Allocate(entries * sizeof(int16_t)));
  fTimes = static_cast<uint32_t*>(DriverPool::Allocate(entries * sizeof(uint32_t)));
  fFiltered = static_cast<int32_t*>(DriverPool::Allocate(entries * sizeof(int32_t)));
  if (!fSamples || !fTimes || !fFiltered) {
    FreeBuffers();
    return false;
  }
  fCapacity = entries;
  fFill = kKept;
  return true;
}

void SMPTEReader::PushSample(uint32_t timeWord, int16_t sample) {
  if (fFill >= fCapacity) return;
  fSamples[fFill] = sample;
  fTimes[fFill] = timeWord;
  ++fFill;
}

void SMPTEReader::KeepLastSamples() {
  if (fFill < kKept) return;
  std::memmove(fSamples, fSamples + fFill - kKept, kKept * sizeof(int16_t));
  std::memmove(fTimes, fTimes + fFill - kKept, kKept * sizeof(uint32_t));
  fFill = kKept;
}

void SMPTEReader::ProcessSamples(TimecodeEngine* engine, uint32_t step) {
  if (fFill < kFirTaps) return;
  const uint64_t halfTicksPerSample = step >> 15;
  for (uint32_t i = 0; i + kFirTaps <= fFill; ++i) {
    int32_t value = 0;
    for (uint32_t k = 0; k < kFirTaps; ++k) value += kFir[k] * fSamples[i + k];
    fFiltered[i] = value;
    if ((value < 0) != (fLastFiltered < 0)) {
      const uint64_t before = static_cast<uint64_t>(Magnitude(fLastFiltered));
      const uint64_t after = static_cast<uint64_t>(Magnitude(value));
      const uint32_t position = before + after ? static_cast<uint32_t>(halfTicksPerSample * before / (before + after)) : 0;
      const uint32_t word = fTimes[i];
      Edge(position, word & 0x01FFF000u, (word & 0xFFFu) << 16, step);
    }
    fLastFiltered = value;
    if (engine) {
      engine->CountSample(true);
    } else {
      Tick();
    }
  }
}

bool SMPTEReader::Edge(uint32_t position, uint32_t cycleWord, uint32_t ticks, uint32_t step) {
  uint64_t edgeTicks = uint64_t{ticks} + uint64_t{position} * 32768;
  uint32_t edgeCycle = cycleWord;
  while (edgeTicks >= static_cast<uint64_t>(kTicksPerCycle)) {
    edgeTicks -= kTicksPerCycle;
    edgeCycle += 4096;
    if (edgeCycle >= kCycleFieldWrap) edgeCycle = 0;
  }
  int64_t cycles = int64_t{edgeCycle} - int64_t{fLastEdgeCycle};
  if (cycles < 0) cycles += kCycleFieldWrap;
  int64_t tickDifference = static_cast<int64_t>(edgeTicks) - int64_t{fLastEdgeTicks};
  if (tickDifference < 0) {
    tickDifference += kTicksPerCycle;
    cycles -= 4096;
  }
  const int64_t interval = cycles / 4096 * 6144 + tickDifference / 32768;
  fLastEdgeCycle = edgeCycle;
  fLastEdgeTicks = static_cast<uint32_t>(edgeTicks);
  if (interval < 7876 || interval >= 33301) {
    ResetBitDecoder();
    return false;
  }
  const bool shortInterval = interval < 15753;
  if (shortInterval && !fHalfBitPending) {
    fHalfBitPending = true;
    return true;
  }
  fHalfBitPending = false;
  fPreviousEdgePosition = fEdgePosition;
  const uint32_t perSample = (step >> 11) & 0x1FFFFF;
  if (perSample) {
    const uint64_t at = uint64_t{position} * 65536 / perSample;
    fEdgePosition = static_cast<int32_t>(at > 4096 ? 4096 : at);
  }
  fSamplesBetweenBits = fSamplesSinceBit;
  fSamplesSinceBit = 0;
  const FixedPoint64 edgeTime = BusTimeToCycles(edgeCycle, static_cast<int32_t>(edgeTicks));
  ShiftIn(shortInterval ? 1 : 0);
  if (fState != 0 && fState != 8 && fState != 12) BitTiming(edgeTime);
  fPreviousBitTime = edgeTime;
  return true;
}

void SMPTEReader::ShiftIn(uint32_t bit) {
  fRegister = (fRegister >> 1) | (uint64_t{bit} << 63);
  if ((fRegister >> 48) == kSyncWord) {
    ++fConsecutiveSyncs;
    fBitsSinceSync = 0;
    auto enter = [this](uint32_t state) {
      fState = state;
      fConsecutiveSyncs = 0;
      fPreviousFrameDuration = FixedPoint64();
    };
    if (fState == 0) {
      enter(1);
      fSampleCount = 0;
    } else if (fState == 8) {
      enter(10);
    } else if (fState == 12) {
      enter(13);
    }
    if (fConsecutiveSyncs >= 30) {
      if (fState == 1) fState = 4, fConsecutiveSyncs = 0;
      if (fState == 10) fState = 11, fConsecutiveSyncs = 0;
      if (fState == 13) fState = 14, fConsecutiveSyncs = 0;
    }
    return;
  }
  ++fBitsSinceSync;
  if (fBitsSinceSync >= 80) {
    if (fState != 0 && fState != 4 && fState != 8 && fState != 12) ResetBitDecoder();
  } else if (fBitsSinceSync == 64) {
    Decode();
  }
}

void SMPTEReader::Decode() {
  const uint64_t r = fRegister;
  Fields f;
  const uint32_t frameUnits = r & 0xF;
  f.frameTens = (r >> 8) & 0x3;
  f.dropFrame = (r >> 10) & 0x1;
  f.secondsUnits = (r >> 16) & 0xF;
  f.secondsTens = (r >> 24) & 0x7;
  f.minutesUnits = (r >> 32) & 0xF;
  f.minutesTens = (r >> 40) & 0x7;
  f.hoursUnits = (r >> 48) & 0xF;
  f.hoursTens = (r >> 56) & 0x3;
  const uint32_t frameNumber = f.frameTens * 10 + frameUnits;
  f.frame = frameNumber < fHighestFrame ? frameNumber : fHighestFrame;
  fFields = f;
  ++fFramesDecoded;
  const uint64_t frames = uint64_t{f.minutesUnits} * fFramesPerMinute + 1 +
                          (f.minutesTens + (f.hoursUnits + f.hoursTens * 10) * 6) * uint64_t{fFramesPer10Minutes} +
                          (f.secondsUnits + f.secondsTens * 10) * uint64_t{fFramesPerSecond} + frameNumber;
  const uint64_t fraction = uint64_t{fSamplesPerFrameFraction} * frames;
  fDecodedFraction = static_cast<uint32_t>((fraction >> 22) & 0x3FF);
  fDecodedPosition = static_cast<int64_t>(uint64_t{fSamplesPerFrame} * frames + (fraction >> 32));
  if (frameNumber == 0 && fLastFrame != 0) {
    // The frame count of a second is learned at its first wrap; the frame's
    // own drop-frame flag says whether two numbers were skipped.
    fHighestFrame = fLastFrame + 1 - (f.dropFrame ? 1 : 0);
    fRateMismatch = fHighestFrame != fFramesCounted;
  }
  fLastFrame = frameNumber;
}

void SMPTEReader::ResetBitDecoder() {
  fBitsSinceSync = 80;
  fSamplesSinceBit = 0;
  fHalfBitPending = false;
  fRegister = 0;
  fLastFrame = 0;
  if (fState != 0 && fState != 8 && fState != 12) {
    const Snapshot& s = fSnapshots[fSnapshotIndex];
    fFilterA.RestoreState(s.filterA);
    fFilterB.RestoreState(s.filterB);
    fPhaseError = s.phaseError;
  }
  const uint32_t group = fState & 0xC;
  if (fState == 9) fSampleCount = 0;
  fState = group;
  fConsecutiveSyncs = 0;
}

void SMPTEReader::BitTiming(FixedPoint64 edgeTime) {
  if (fState == 1 || fState == 10 || fState == 13) {
    if (fBitsSinceSync != 0) return;
    const FixedPoint64 duration = WrapCycles(edgeTime - fPreviousFrameTime);
    const int64_t difference = Magnitude(duration.Raw() - fPreviousFrameDuration.Raw());
    if (difference < Magnitude(duration.Raw()) / 4096) {
      fState = fState == 1 ? 4 : fState == 10 ? 11 : 14;
      fConsecutiveSyncs = 0;
    }
    fPreviousFrameDuration = duration;
    fPreviousFrameTime = edgeTime;
    return;
  }
  const int64_t interval = (WrapCycles(edgeTime - fPreviousBitTime) * FixedPoint64::FromInt(6144)).Integer();
  const int64_t measured = interval * fBitsPerSample / 16;
  fFilteredPeriod = Saturate(int64_t{fNominalPeriod} + fFilterA.Process(Saturate(measured - fNominalPeriod)));
  PhaseStep();
}

void SMPTEReader::MoveEstimate(int64_t target) {
  int64_t step = target - fPeriodEstimate;
  if (step > kMaxStep) step = kMaxStep;
  if (step < -kMaxStep) step = -kMaxStep;
  int64_t estimate = fPeriodEstimate + step;
  if (estimate < kMinPeriod) estimate = kMinPeriod;
  if (estimate > kMaxPeriod) estimate = kMaxPeriod;
  fPeriodEstimate = static_cast<int32_t>(estimate);
}

void SMPTEReader::PhaseStep() {
  const int64_t length = int64_t{fSamplesBetweenBits} * 4096 + fEdgePosition - fPreviousEdgePosition;
  const uint32_t bitLength =
      length > 286617 ? 0xFFFFFFFFu : static_cast<uint32_t>(static_cast<uint32_t>(length) * kPhaseScale);
  fPhaseError = Saturate(int64_t{fPhaseError} + Saturate(int64_t{bitLength} - fNominalBitLength));
  if ((fState == 9 || fState == 11) && Magnitude(fPhaseError) == kSaturated) {
    // The freewheel lengths run from the loss of lock.
    if (fState == 9) fSampleCount = 0;
    fState = 14;
  }
  if (fState == 4 && Magnitude(fPhaseError) > 0x57CD8000) fConsecutiveSyncs = 0;
  fPhaseOutput = fFilterB.Process(fPhaseError >> 6);
  if (fRateMismatch) return;
  MoveEstimate(Saturate(int64_t{fFilteredPeriod} + (fPhaseOutput >> 10)));
  if (fBitsSinceSync != 0) return;
  if (fConsecutiveSyncs > 1) {
    if (fState == 4 || fState == 9 || fState == 11 || fState == 14) {
      Align();
    } else if (fState == 5 || fState == 15 || fState == 24) {
      fState = 9;
    }
  }
  if (fState == 9) {
    fSnapshotIndex = (fSnapshotIndex + 1) & 3;
    Snapshot& s = fSnapshots[fSnapshotIndex];
    s.periodOffset = fPeriodEstimate - fNominalPeriod;
    s.phaseError = fPhaseError;
    fFilterA.SaveState(s.filterA);
    fFilterB.SaveState(s.filterB);
  }
}

void SMPTEReader::Align() {
  int32_t error = Saturate(Saturate(fDecodedPosition - fSampleCounter) * int64_t{4096});
  if (fState >= 8 && fState <= 11 && Magnitude(error) > 0x28000) {
    if (fState == 9) fSampleCount = 0;
    fState = 14;
  }
  if (fState == 9) return;
  if (fState != 11 && fConsecutiveSyncs < 6) return;
  fSampleCounter = fDecodedPosition;
  error = 0;
  if (fState == 4 || fState == 11 || fState == 14) {
    fState = fState == 4 ? 5 : fState == 11 ? 24 : 15;
    fConsecutiveSyncs = 0;
  }
  fPhaseError = Saturate((int64_t{fEdgePosition} - int64_t{fDecodedFraction} * 4 - error) * kPhaseScale +
                         int64_t{fPhaseOutput} * 4);
}

void SMPTEReader::Tick() {
  if (++fSamplesSinceBit > 32) ResetBitDecoder();
  ++fSampleCounter;
  if (fSampleCount < 0x7FFFFFFF) ++fSampleCount;
  Timeouts();
  if (--fSlewCountdown == 0) {
    fSlewCountdown = 20;
    Slew();
  }
}

void SMPTEReader::Timeouts() {
  if (fState == 4) {
    if (fSampleCount > 240000) fState = 0;
  } else if (fState == 8) {
    if (fFreewheelOff) {
      fState = 0;
    } else if (fSampleCount > fAddressFreewheel) {
      fState = 12;
    }
  } else if (fState >= 12 && fState <= 15) {
    if (fFreewheelOff || fSampleCount > fClockFreewheel) fState = 0;
  }
  fFreewheelOff = false;
}

void SMPTEReader::Slew() {
  int64_t target;
  if (fRateMismatch || fState <= 3) {
    target = fNominalPeriod;
  } else if (fState == 8 || fState == 12) {
    target = int64_t{fNominalPeriod} + fSnapshots[fSnapshotIndex].periodOffset;
  } else {
    return;
  }
  MoveEstimate(target);
}

void SMPTEReader::SetRate(uint32_t baseRate) {
  if (baseRate == 0 || baseRate == fBaseRate) return;
  fBaseRate = baseRate;
  fNominalPeriod = fPeriodEstimate = static_cast<int32_t>(0x2EE00000000 / baseRate);
}

void SMPTEReader::SetFrameRate(uint32_t framesTimes1001, bool dropFrame, uint32_t framesTimes100) {
  fFramesTimes1001 = framesTimes1001;
  fDropFrame = dropFrame;
  fFramesTimes100 = framesTimes100;
}

void SMPTEReader::SetFreewheel(uint32_t addressSamples, uint32_t clockSamples, bool off) {
  fAddressFreewheel = addressSamples;
  fClockFreewheel = clockSamples;
  if (off) fFreewheelOff = true;
}

void SMPTEReader::Restart() {
  const uint64_t c = fFramesTimes1001 ? fFramesTimes1001 : 30030;
  const uint32_t d = fFramesTimes100;
  const uint64_t rate = fBaseRate;
  fFramesPerSecond = (d + 50) / 100;
  fFramesPerMinute = d * 6 / 10;
  fFramesPer10Minutes = d * 6;
  fFramesCounted = d / 100;
  if (fFramesCounted == 30 && fDropFrame) fFramesCounted = 29;
  fBitsPerSample = static_cast<uint32_t>((c * 80 * (uint64_t{1} << 20) / rate + 5) / 1001);
  fNominalBitLength = static_cast<uint32_t>(rate * 1001 * 61'378'560 / (c * 80));
  fSamplesPerFrame = static_cast<uint32_t>(rate * 1001 / c);
  fSamplesPerFrameFraction = static_cast<uint32_t>(((rate * 1001 % c) << 32) / c);
  fHighestFrame = fFramesCounted;
  fFilterA.Reset();
  fFilterB.Reset();
  // The phase loop starts afresh with the filters: an error gathered under
  // the old frame rate (saturated after a mismatch, the way a detected
  // format arrives) would otherwise clear every run of syncs while
  // acquiring, and the reader would never align nor lock.
  fPhaseError = 0;
  fRateMismatch = false;
  fState = 0;
  ResetBitDecoder();
}

uint32_t SMPTEReader::StateClass() const {
  if (fState == 9) return 1;
  if (fState == 8 || fState == 10 || fState == 11 || fState == 24) return 3;
  if (fState >= 12 && fState <= 15) return 4;
  return 0;
}
