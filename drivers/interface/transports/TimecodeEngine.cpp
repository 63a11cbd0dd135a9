#include "drivers/interface/transports/TimecodeEngine.h"

#include "drivers/interface/transports/OutputBuffer.h"
#include "drivers/interface/transports/TimecodeRates.h"

using namespace timecode_rates;

TimecodeEngine::TimecodeEngine() {
  fWriter.SetRate(fSampleRate, fMultiplier);
  ResetDefaults();
  MarkChanged();
}

uint32_t TimecodeEngine::MultiplierFor(uint32_t hz) {
  if (hz <= 48000) return 1;
  return hz <= 96000 ? 2 : 4;
}

void TimecodeEngine::MarkChanged() { InterlockedExchange(&fSettingsChanged, 1); }

void TimecodeEngine::SetSampleRate(uint32_t hz) {
  if (hz == fSampleRate) return;
  fSampleRate = hz;
  fWriter.SetRate(hz, MultiplierFor(hz));
  Stop();
  MarkChanged();
}

void TimecodeEngine::SetFormat(uint32_t rateNumber, uint32_t formatNumber) {
  const bool accepted = ((rateNumber == 0 || rateNumber == 4) && formatNumber == 0) ||
                        (rateNumber == 1 && formatNumber == 1) ||
                        ((rateNumber == 2 || rateNumber == 3) && (formatNumber == 2 || formatNumber == 3));
  if (!accepted || (rateNumber == fRateNumber && formatNumber == fFormatNumber)) return;
  fRateNumber = rateNumber;
  fFormatNumber = formatNumber;
  fDropFrame = formatNumber == kDropFrameFormat;
  if (formatNumber == 0) fRateForFormat0 = rateNumber;
  if (formatNumber == 3) fRateForFormat3 = rateNumber;
  if (formatNumber == 2) fRateForFormat2 = rateNumber;
  fWriter.SetFrameRate(FramesTimes1001(rateNumber), FramesTimes100(formatNumber), fDropFrame);
  Stop();
  MarkChanged();
}

void TimecodeEngine::ApplyFreewheel() {
  const uint64_t base = fSampleRate / MultiplierFor(fSampleRate);
  auto length = [base](int32_t ms) -> uint32_t {
    if (ms < 0) return 0x7FFFFFFF;
    const uint64_t samples = base * static_cast<uint64_t>(ms) / 1000;
    return samples > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<uint32_t>(samples);
  };
  fReader.SetFreewheel(length(fFreewheelAddressMs), length(fFreewheelClockMs), fFreewheelClockMs == 0);
}

void TimecodeEngine::SetFreewheelAddress(int32_t milliseconds) {
  if (milliseconds == fFreewheelAddressMs) return;
  fFreewheelAddressMs = milliseconds;
  ApplyFreewheel();
}

void TimecodeEngine::SetFreewheelClock(int32_t milliseconds) {
  if (milliseconds == fFreewheelClockMs) return;
  fFreewheelClockMs = milliseconds;
  ApplyFreewheel();
}

void TimecodeEngine::SetGenerationMode(uint32_t mode) {
  if (mode == fGenerationMode) return;
  fGenerationMode = mode;
  Stop();
}

void TimecodeEngine::SetOutputLevel(int32_t level) { fWriter.SetLevel(level); }

void TimecodeEngine::SetReaderSource(uint32_t channel, uint32_t mode) {
  fReaderChannel = channel;
  fReaderMode = mode;
}

void TimecodeEngine::SetWriterDestination(uint32_t channel, uint32_t mode) {
  fWriterChannel = channel;
  fWriterMode = mode;
}

void TimecodeEngine::StartGenerator(int64_t position) {
  fStartPending = true;
  fGeneratorPosition = position;
}

void TimecodeEngine::StopGenerator() { Stop(); }
void TimecodeEngine::SetChasePosition(int64_t position) { fChasePosition = position; }
void TimecodeEngine::SetSyncState(int32_t value) { fSyncState = value; }

void TimecodeEngine::ResetDefaults() {
  fRateNumber = 3;
  fFormatNumber = 3;
  fRateForFormat0 = 0;
  fRateForFormat3 = 3;
  fRateForFormat2 = 3;
  fDropFrame = false;
  fWriter.SetFrameRate(30030, 3000, false);
  Stop();
  MarkChanged();
  if (fFreewheelAddressMs != 0 || fFreewheelClockMs != 0) {
    fFreewheelAddressMs = 0;
    fFreewheelClockMs = 0;
    ApplyFreewheel();
  }
  if (fGenerationMode != 0) SetGenerationMode(0);
}

void TimecodeEngine::GetTimeDigits(bool fromReader, uint8_t digits[8]) const {
  for (int i = 0; i < 8; ++i) digits[i] = 0;
  if (fromReader) {
    if (fReader.State() != SMPTEReader::kLocked) return;
    const SMPTEReader::Fields& f = fReader.Decoded();
    const uint32_t values[8] = {f.hoursTens,   f.hoursUnits,   f.minutesTens, f.minutesUnits,
                                f.secondsTens, f.secondsUnits, f.frame / 10,  f.frame % 10};
    for (int i = 0; i < 8; ++i) digits[i] = static_cast<uint8_t>(values[i]);
    return;
  }
  if (!IsGeneratorActive()) return;
  for (int i = 0; i < 8; ++i) digits[i] = fWriter.Digits()[i];
}

uint32_t TimecodeEngine::StateClass() const { return SettingsPending() ? 0 : fReader.StateClass(); }

int32_t TimecodeEngine::AveragePeriod() {
  int64_t period = fReader.PeriodEstimate() / 2;
  if (fReader.State() == SMPTEReader::kLocked && fPeriodCount > 0) period = fPeriodSum / fPeriodCount;
  fPeriodSum = 0;
  fPeriodCount = 0;
  return static_cast<int32_t>(period / fMultiplier);
}

uint32_t TimecodeEngine::ReaderIndicator() const {
  if (SettingsPending()) return 0;
  const uint32_t state = fReader.State();
  if ((state >= 8 && state <= 11) || state == 24) {
    const uint64_t rate = fReader.BaseRate();
    const uint64_t d = fReader.FramesTimes100();
    if (rate == 0 || d == 0) return 1;
    const uint64_t counter = fReader.SampleCounter() > 0 ? static_cast<uint64_t>(fReader.SampleCounter()) : 0;
    const uint64_t frames = (counter * d + rate * 50) / (rate * 100);
    const uint64_t perTen = d * 6;
    const uint64_t perMinute = d * 6 / 10;
    const uint64_t perSecond = (d + 50) / 100;
    uint64_t f = frames % perTen;
    const uint64_t skip = (d == 2997 && f > 2) ? 2 : 0;
    f -= ((f - skip) / perMinute) * perMinute;
    return (f % perSecond) * 300 < d ? 2 : 1;
  }
  if (state >= 12 && state <= 15) return 1;
  return 0;
}

bool TimecodeEngine::DetectedFrameRate(uint32_t* rateNumber) const {
  if (!fReader.RateMismatch()) return false;
  uint32_t number;
  switch (fReader.HighestFrame()) {
    case 24: number = 0; break;
    case 25: number = 1; break;
    case 29: number = 2; break;
    case 30: number = 3; break;
    default: return false;
  }
  if (rateNumber) *rateNumber = number;
  return true;
}

void TimecodeEngine::ApplySettings() {
  if (InterlockedExchange(&fSettingsChanged, 0) == 0) return;
  fMultiplier = MultiplierFor(fSampleRate);
  fDecimation = 0;
  fReader.SetRate(fSampleRate / fMultiplier);
  fReader.SetFrameRate(FramesTimes1001(fRateNumber), fDropFrame, FramesTimes100(fFormatNumber));
  fReader.Restart();
  ApplyFreewheel();
}

void TimecodeEngine::CountSample(bool baseRate) {
  if (!baseRate) {
    if (++fDecimation < fMultiplier) return;
    fDecimation = 0;
  }
  fReader.Tick();
  fEdgeTaken = false;
  fPeriodSum += fReader.PeriodEstimate() / 2;
  ++fPeriodCount;
}

void TimecodeEngine::EdgeInput(uint32_t position, uint32_t cycleWord, uint32_t ticks, uint32_t step) {
  if (fMultiplier == 1) {
    fReader.Edge(position, cycleWord, ticks, step);
    return;
  }
  if (fEdgeTaken) return;
  fEdgeTaken = true;
  fReader.Edge(position + fDecimation * (step >> 15), cycleWord, ticks, step * fMultiplier);
}

void TimecodeEngine::RunWriter(OutputBuffer* out, int32_t frames) {
  if (fGenerationMode == 1) {
    if (fSyncState != 1 && fSyncState != 3) {
      fRunning = false;
    } else {
      if (fRunning) {
        const int64_t distance = fChasePosition - fGeneratorPosition;
        const int64_t limit = 7 * int64_t{out ? out->FramesPerPacket() : 0};
        if (fChasePosition != 0 && distance != 0 && (distance >= limit || -distance >= limit)) {
          fRunning = false;
        } else {
          fGeneratorPosition += frames;
        }
      }
      if (!fRunning && fChasePosition != 0) {
        fStartPending = true;
        fGeneratorPosition = fChasePosition + frames;
      }
    }
  }
  if (fStartPending) {
    fWriter.Start(fGeneratorPosition);
    fRunning = true;
    fStartPending = false;
  }
  if (!fRunning) return;
  if (fWriterMode == kEdges) {
    fWriter.RunEdges(out, frames);
  } else if (fWriterMode == kAudio) {
    fWriter.RunWaveform(out, frames, static_cast<int32_t>(fWriterChannel));
  }
}
