#include "drivers/interface/transports/SMPTEWriter.h"

#include <cmath>

#include "drivers/interface/transports/OutputBuffer.h"

namespace {

constexpr int64_t kUnits = SMPTEWriter::kUnitsPerSample;

// round(-32767 cos(pi i / 64)) for i = 0 to 64, and 32767 past the end so
// the interpolation of the last step is flat.
struct BaseTable {
  int16_t values[SMPTEWriter::kTableSize];
  BaseTable() {
    for (int i = 0; i <= 64; ++i) {
      values[i] = static_cast<int16_t>(std::lround(-32767.0 * std::cos(M_PI * i / 64.0)));
    }
    values[65] = 32767;
  }
};

const BaseTable& Base() {
  static const BaseTable table;
  return table;
}

}  // namespace

SMPTEWriter::SMPTEWriter() {
  BuildTable();
  fBytes[8] = 0xFC;
  fBytes[9] = 0xBF;
}

void SMPTEWriter::BuildTable() {
  for (uint32_t i = 0; i < kTableSize; ++i) {
    fTable[i] = static_cast<int16_t>((int64_t{fLevel} * Base().values[i]) >> 16);
  }
}

void SMPTEWriter::SetLevel(int32_t level) {
  fLevel = level;
  BuildTable();
}

void SMPTEWriter::SetRate(uint32_t sampleRate, uint32_t multiplier) {
  fSampleRate = sampleRate;
  fMultiplier = multiplier;
  fScaledUnits = multiplier * kUnitsPerSample;
}

void SMPTEWriter::SetFrameRate(uint32_t framesTimes1001, uint32_t framesTimes100, bool dropFrame) {
  fFramesTimes1001 = framesTimes1001;
  fFramesTimes100 = framesTimes100;
  fDropFrame = dropFrame;
}

void SMPTEWriter::SetFrame(uint32_t k) {
  const uint32_t f10 = fFramesPer10Minutes;
  if (f10 == 0) return;
  if (k >= 144 * f10) k = 0;
  fFrameNumber = k;
  uint32_t rest = k;
  const uint32_t hoursTens = rest / (f10 * 60);
  rest %= f10 * 60;
  const uint32_t hoursUnits = rest / (f10 * 6);
  rest %= f10 * 6;
  const uint32_t minutesTens = rest / f10;
  const uint32_t t = rest % f10;
  const uint32_t skipped = (fDropFrame && t > 1) ? 2 : 0;
  const uint32_t minutesUnits = fFramesPerMinute ? (t - skipped) / fFramesPerMinute : 0;
  rest = t - minutesUnits * fFramesPerMinute;
  const uint32_t secondsTens = rest / (fFramesPerSecond * 10);
  rest %= fFramesPerSecond * 10;
  const uint32_t secondsUnits = rest / fFramesPerSecond;
  rest %= fFramesPerSecond;
  const uint32_t frameTens = rest / 10;
  const uint32_t frameUnits = rest % 10;
  const uint8_t digits[8] = {static_cast<uint8_t>(hoursTens),    static_cast<uint8_t>(hoursUnits),
                             static_cast<uint8_t>(minutesTens),  static_cast<uint8_t>(minutesUnits),
                             static_cast<uint8_t>(secondsTens),  static_cast<uint8_t>(secondsUnits),
                             static_cast<uint8_t>(frameTens),    static_cast<uint8_t>(frameUnits)};
  for (int i = 0; i < 8; ++i) fDigits[i] = digits[i];
  fBytes[0] = static_cast<uint8_t>(frameUnits);
  fBytes[1] = static_cast<uint8_t>(frameTens + (fDropFrame ? 4 : 0));
  fBytes[2] = static_cast<uint8_t>(secondsUnits);
  fBytes[3] = static_cast<uint8_t>(secondsTens);
  fBytes[4] = static_cast<uint8_t>(minutesUnits);
  fBytes[5] = static_cast<uint8_t>(minutesTens);
  fBytes[6] = static_cast<uint8_t>(hoursUnits);
  fBytes[7] = static_cast<uint8_t>(hoursTens);
}

void SMPTEWriter::Start(int64_t position) {
  const int64_t r = fSampleRate;
  const int64_t c = fFramesTimes1001 ? fFramesTimes1001 : 30030;
  const uint32_t d = fFramesTimes100;
  fFramesPerSecond = (d + 50) / 100;
  fFramesPer10Minutes = d * 6;
  fFramesPerMinute = d * 6 / 10;
  fPhasePerBit = static_cast<uint32_t>(r * 1001 * kUnits / (c * 80));
  const int64_t perFrame = r * 1001;
  const int64_t e = (position * c + perFrame - 1) / perFrame;
  SetFrame(static_cast<uint32_t>(e % (144 * int64_t{fFramesPer10Minutes})));
  fBit = 0;
  fToTransition = fToBoundary = (e * perFrame - position * c) * kUnits / c + kUnits;
}

void SMPTEWriter::NextBit() {
  if (++fBit < 80) return;
  fBit = 0;
  SetFrame(fFrameNumber + 1);
}

void SMPTEWriter::RunEdges(OutputBuffer* out, int32_t frames) {
  const int64_t c = fPhasePerBit;
  for (int32_t j = 0; j < frames; ++j) {
    int64_t f = fToTransition - kUnits;
    int64_t g = fToBoundary - kUnits;
    if (fToTransition < 2 * kUnits) {
      fOutputLevel = !fOutputLevel;
      if (out) out->WriteEvent(j, static_cast<uint32_t>((f * 6717) >> 14), fOutputLevel);
      f = g;
    }
    if (fToBoundary < 2 * kUnits) {
      const uint32_t bit = CurrentBit();
      g += c;
      f = bit ? g - c / 2 : g;
      NextBit();
    }
    fToTransition = f;
    fToBoundary = g;
  }
}

void SMPTEWriter::RunWaveform(OutputBuffer* out, int32_t frames, int32_t channel) {
  const int shift = fMultiplier >= 4 ? 15 : fMultiplier == 2 ? 14 : 13;
  const int64_t mask = (int64_t{1} << shift) - 1;
  const int64_t c = fPhasePerBit;
  for (int32_t j = 0; j < frames; ++j) {
    fToTransition -= kUnits;
    fToBoundary -= kUnits;
    if (fToTransition < 0) {
      fOutputLevel = !fOutputLevel;
      fToTransition = fToBoundary;
    }
    int64_t i = fToTransition >> shift;
    if (i < 0 || i > 64) i = 64;
    const int32_t low = fTable[i];
    const int32_t high = fTable[i + 1];
    const int32_t v = low + static_cast<int32_t>(((fToTransition & mask) * (high - low)) >> shift);
    if (out) out->WriteSample16(j, static_cast<int16_t>(fOutputLevel ? v : -v), channel);
    if (fToBoundary < 0) {
      const uint32_t bit = CurrentBit();
      fToBoundary += c;
      fToTransition = bit ? fToBoundary - c / 2 : fToBoundary;
      NextBit();
    }
  }
}
