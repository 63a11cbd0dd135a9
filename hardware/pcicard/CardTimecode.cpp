#include "hardware/pcicard/CardTimecode.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "hardware/firewire/SignalSources.h"

namespace hardware {

namespace {

// Control block words.
constexpr uint32_t kSyncStatus1 = 52;
constexpr uint32_t kSyncStatus2 = 56;
constexpr uint32_t kReaderRate = 64;
constexpr uint32_t kGeneratorTime = 76;
constexpr uint32_t kClockMode = 132;
constexpr uint32_t kRateWord = 152;
constexpr uint32_t kFramesPerSecond = 156;
constexpr uint32_t kFramesPerMinute = 160;
constexpr uint32_t kTimecodeSource = 168;
constexpr uint32_t kFrameWhole = 188;
constexpr uint32_t kFrameFraction = 192;
constexpr uint32_t kClockFreewheel = 196;
constexpr uint32_t kAddressFreewheel = 200;
constexpr uint32_t kStartFrames = 232;
constexpr uint32_t kStartFraction = 236;
constexpr uint32_t kOutputStop = 280;

constexpr uint16_t kSyncWord = 0xBFFC;  // bits 64 to 79, the earliest in bit 0
constexpr int16_t kAmplitude = 16384;   // half of full scale

uint32_t BaseRate(const DspMemory& memory, uint32_t block) {
  const uint32_t word = memory.Read(block + kRateWord);
  return word ? static_cast<uint32_t>((4194304000000ull + word / 2) / word) : 48000;
}

// Samples a frame at the card's rate, from the generator words.
double FrameLength(const DspMemory& memory, uint32_t block, uint32_t rate) {
  const uint32_t base = BaseRate(memory, block);
  const double multiple = base ? static_cast<double>(rate) / base : 1;
  const double length =
      memory.Read(block + kFrameWhole) + memory.Read(block + kFrameFraction) / 4294967296.0;
  return (length > 0 ? length : base / 30.0) * multiple;
}

void LittleEndian(uint8_t* p, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

}  // namespace

CardTimecode::CardTimecode() = default;

CardTimecode::~CardTimecode() {
  if (fCapture) std::fclose(fCapture);
}

bool CardTimecode::SetInput(const std::string& word) {
  uint32_t fps = 0;
  double level = 0.5;
  if (!word.empty()) {
    if (word.rfind("ltc:", 0) != 0) return false;
    char* end = nullptr;
    fps = static_cast<uint32_t>(std::strtoul(word.c_str() + 4, &end, 10));
    if (end == word.c_str() + 4 || (fps != 24 && fps != 25 && fps != 30)) return false;
    if (*end == ':') {
      const char* text = end + 1;
      level = std::strtod(text, &end);
      if (end == text || !(level >= 0 && level <= 1)) return false;
    }
    if (*end != 0) return false;
  }
  fInputWord = word;
  fInputFps = fps;
  fInputLevel = level;
  fSignal.reset();
  fInputRate = 0;
  return true;
}

bool CardTimecode::SetCapture(const std::string& path, std::string* error) {
  if (fCapture) std::fclose(fCapture);
  fCapture = nullptr;
  fCaptured = 0;
  fCaptureRate = 0;
  if (path.empty()) return true;
  fCapture = std::fopen(path.c_str(), "wb");
  if (!fCapture) {
    if (error) *error = "cannot write the timecode capture " + path;
    return false;
  }
  return true;
}

void CardTimecode::FrameBits(uint64_t frame, uint32_t fps, uint32_t perMinute, uint64_t bits[2]) {
  if (fps == 0) fps = 30;
  const uint64_t dropped = perMinute && perMinute < fps * 60 ? fps * 60 - perMinute : 0;
  const uint64_t tenMinutes = uint64_t{fps} * 600 - 9 * dropped;
  frame %= tenMinutes * 144;
  // Drop frame numbers skip the first `dropped` labels of every minute but
  // each tenth.
  uint64_t label = frame;
  if (dropped) {
    const uint64_t m = frame % tenMinutes;
    label += 9 * dropped * (frame / tenMinutes) + (m > dropped ? dropped * ((m - dropped) / perMinute) : 0);
  }
  const uint32_t f = static_cast<uint32_t>(label % fps);
  const uint32_t s = static_cast<uint32_t>(label / fps % 60);
  const uint32_t m = static_cast<uint32_t>(label / fps / 60 % 60);
  const uint32_t h = static_cast<uint32_t>(label / fps / 3600 % 24);
  bits[0] = bits[1] = 0;
  auto put = [&](uint32_t at, uint32_t value, uint32_t width) {
    for (uint32_t i = 0; i < width; ++i)
      if (value >> i & 1) bits[(at + i) / 64] |= uint64_t{1} << ((at + i) % 64);
  };
  put(0, f % 10, 4);
  put(8, f / 10, 2);
  put(10, dropped ? 1 : 0, 1);
  put(16, s % 10, 4);
  put(24, s / 10, 3);
  put(32, m % 10, 4);
  put(40, m / 10, 3);
  put(48, h % 10, 4);
  put(56, h / 10, 2);
  put(64, kSyncWord, 16);
}

void CardTimecode::RunPeriod(DspMemory& memory, uint32_t block, uint32_t samples, uint32_t rate, bool start,
                             uint64_t* counter) {
  if (samples == 0 || rate == 0) return;
  std::unique_ptr<int16_t[]> out(new int16_t[samples]);
  Generate(memory, block, samples, rate, start, out.get());
  if (fCapture) WriteCapture(out.get(), samples, rate);
  Read(memory, block, samples, rate, counter);
}

void CardTimecode::Generate(DspMemory& memory, uint32_t block, uint32_t samples, uint32_t rate, bool start,
                            int16_t* out) {
  if (memory.Read(block + kOutputStop)) {
    fRunning = false;
    memory.Write(block + kOutputStop, 0);
  }
  const double length = FrameLength(memory, block, rate);
  const uint32_t fps = memory.Read(block + kFramesPerSecond);
  const uint32_t perMinute = memory.Read(block + kFramesPerMinute);
  if (start) {
    const uint32_t e = memory.Read(block + kStartFrames);
    const double toGo = memory.Read(block + kStartFraction) / 65536.0;
    fFrame = e ? e - 1 : 0;
    fPhase = std::clamp(length - toGo, 0.0, std::nextafter(length, 0.0));
    fHalfBit = -1;
    fLevel = 1;  // every start sends the same wave: its first bit goes low
    fRunning = true;
  }
  if (!fRunning) {
    std::fill(out, out + samples, int16_t{0});
    return;
  }
  uint64_t bits[2];
  FrameBits(fFrame, fps, perMinute, bits);
  for (uint32_t i = 0; i < samples; ++i) {
    // Every half bit that began by this sample: each bit starts with a
    // transition, a 1 makes a second one in its middle.
    const int64_t half = std::min<int64_t>(159, static_cast<int64_t>(fPhase * 160 / length));
    for (int64_t h = fHalfBit + 1; h <= half; ++h)
      if (!(h & 1) || (bits[h / 128] >> ((h / 2) % 64) & 1)) fLevel ^= 1;
    fHalfBit = half;
    out[i] = fLevel ? kAmplitude : static_cast<int16_t>(-kAmplitude);
    fPhase += 1;
    if (fPhase >= length) {
      fPhase -= length;
      ++fFrame;
      fHalfBit = -1;
      FrameBits(fFrame, fps, perMinute, bits);
    }
  }
  memory.Write(block + kGeneratorTime, static_cast<uint32_t>(fFrame));
}

void CardTimecode::WriteCapture(const int16_t* samples, uint32_t count, uint32_t rate) {
  if (!fCaptureRate) fCaptureRate = rate;
  std::fseek(fCapture, 44 + static_cast<long>(2 * fCaptured), SEEK_SET);
  uint8_t buffer[2];
  for (uint32_t i = 0; i < count; ++i) {
    LittleEndian(buffer, static_cast<uint16_t>(samples[i]), 2);
    std::fwrite(buffer, 1, 2, fCapture);
  }
  fCaptured += count;
  // The header says what the file holds after every period, so the file
  // reads as a whole WAV whenever it is opened.
  uint8_t header[44];
  const uint32_t data = static_cast<uint32_t>(std::min<uint64_t>(2 * fCaptured, 0xFFFFFFD0u));
  std::memcpy(header, "RIFF", 4);
  LittleEndian(header + 4, 36 + data, 4);
  std::memcpy(header + 8, "WAVEfmt ", 8);
  LittleEndian(header + 16, 16, 4);
  LittleEndian(header + 20, 1, 2);  // PCM
  LittleEndian(header + 22, 1, 2);  // mono
  LittleEndian(header + 24, fCaptureRate, 4);
  LittleEndian(header + 28, 2 * fCaptureRate, 4);
  LittleEndian(header + 32, 2, 2);
  LittleEndian(header + 34, 16, 2);
  std::memcpy(header + 36, "data", 4);
  LittleEndian(header + 40, data, 4);
  std::fseek(fCapture, 0, SEEK_SET);
  std::fwrite(header, 1, sizeof header, fCapture);
  std::fflush(fCapture);
}

void CardTimecode::Read(DspMemory& memory, uint32_t block, uint32_t samples, uint32_t rate, uint64_t* counter) {
  const uint64_t first = fInputSamples;
  fPeriodFrame = false;
  // The reader listens while a source is set; without a signal on the
  // input it hears silence.
  const bool listening = memory.Read(block + kTimecodeSource) != 0;
  if (fInputFps && fInputRate != rate) {
    fSignal = std::make_unique<LtcSignal>(rate, fInputFps, fInputLevel);
    fInputRate = rate;
    fSignalStart = fInputSamples;
    fLastSign = 0;
    fBitLength = 0;
    fBits = 0;
    fHaveFrame = false;
  }
  if (listening && fSignal) {
    for (uint32_t i = 0; i < samples; ++i, ++fInputSamples) {
      const int32_t v = fSignal->Sample(fInputSamples - fSignalStart);
      const int sign = v > 0 ? 1 : v < 0 ? -1 : 0;
      if (sign == 0) continue;
      if (fLastSign != 0 && sign != fLastSign) {
        const uint64_t interval = fInputSamples - fLastEdge;
        fLastEdge = fInputSamples;
        // The first guess: 25 frames a second; a bit then lasts between a
        // half and one and a half of it at 24 to 30.
        if (fBitLength <= 0) fBitLength = rate / 2000.0;
        if (interval < 0.75 * fBitLength) {
          fBitLength += 0.1 * (2.0 * interval - fBitLength);
          if (fHalfSeen) Bit(1, fInputSamples);
          fHalfSeen = !fHalfSeen;
        } else if (interval < 1.5 * fBitLength) {
          fBitLength += 0.1 * (interval - fBitLength);
          fHalfSeen = false;
          Bit(0, fInputSamples);
        } else {
          fHalfSeen = false;  // a gap: start again
          fBits = 0;
        }
      }
      fLastSign = sign;
    }
  } else {
    fInputSamples += samples;
    fLastSign = 0;
    fBits = 0;
    fHalfSeen = false;
  }

  // Lock and freewheel.
  const double inputFrame = fCodeFps ? static_cast<double>(rate) / fCodeFps : rate / 25.0;
  if (!listening) {
    fLocked = fFreewheel = false;
    fInSequence = 0;
  } else if (fLocked && static_cast<double>(fInputSamples - fLastEnd) > 2.5 * inputFrame) {
    fLocked = false;
    fFreewheel = true;
    fLostAt = fLastEnd;
    fInSequence = 0;
  }
  uint32_t v = 0, w = 0;
  if (fLocked) {
    v = w = 1;
  } else if (fFreewheel) {
    const uint64_t elapsed = fInputSamples - fLostAt;
    const uint64_t address = memory.Read(block + kAddressFreewheel);
    const uint64_t clock = memory.Read(block + kClockFreewheel);
    if (elapsed < address) v = 2, w = 2;
    else if (elapsed < address + clock || clock == 0x7FFFFFFF) v = 3, w = 2;
    else fFreewheel = false;
  }
  if (fReportRate) {
    memory.Write(block + kReaderRate, fCodeDrop ? 29 : fCodeFps);
    fReportRate = false;
  }
  memory.Write(block + kSyncStatus1, v);
  memory.Write(block + kSyncStatus2, w);

  // In the timecode clock modes the card counts its samples from the code:
  // a counter more than two samples off is set from the last frame read.
  const uint32_t mode = memory.Read(block + kClockMode);
  if (fLocked && fPeriodFrame && (mode == 2 || mode == 3) && counter) {
    const double length = FrameLength(memory, block, rate);
    const int64_t atEnd = static_cast<int64_t>(std::llround(static_cast<double>(fPeriodCode + 1) * length));
    const int64_t start = atEnd - static_cast<int64_t>(fPeriodEnd - first);
    if (start >= 0 && std::llabs(start - static_cast<int64_t>(*counter)) > 2) *counter = static_cast<uint64_t>(start);
  }
}

void CardTimecode::Bit(int bit, uint64_t at) {
  fShift[0] = (fShift[0] >> 1) | ((fShift[1] & 1) << 63);
  fShift[1] = (fShift[1] >> 1) | (static_cast<uint64_t>(bit) << 15);
  if (fBits < 80) ++fBits;
  if (fBits == 80 && (fShift[1] & 0xFFFF) == kSyncWord) Frame(at);
}

void CardTimecode::Frame(uint64_t end) {
  const uint64_t d = fShift[0];
  auto digit = [&](uint32_t at, uint32_t width) { return static_cast<uint32_t>(d >> at & ((1u << width) - 1)); };
  const uint32_t f = digit(0, 4) + 10 * digit(8, 2);
  const uint32_t s = digit(16, 4) + 10 * digit(24, 3);
  const uint32_t m = digit(32, 4) + 10 * digit(40, 3);
  const uint32_t h = digit(48, 4) + 10 * digit(56, 2);
  const bool drop = digit(10, 1) != 0;
  // The rate from the measured bit length: 24, 25 or 30 frames a second.
  const double measured = fBitLength > 0 ? fInputRate / (80.0 * fBitLength) : 25;
  const uint32_t fps = measured < 24.5 ? 24 : measured < 27.5 ? 25 : 30;
  if (f >= fps || s > 59 || m > 59 || h > 23) return;
  const uint64_t minutes = uint64_t{h} * 60 + m;
  uint64_t code = (minutes * 60 + s) * fps + f;
  if (drop && fps == 30) code -= 2 * (minutes - minutes / 10);
  const bool inSequence = fHaveFrame && code == fLastCode + 1 && fps == fCodeFps && drop == fCodeDrop;
  fInSequence = inSequence ? fInSequence + 1 : 1;
  // A jump in the code unlocks the reader until the new code runs on.
  if (!inSequence) fLocked = false;
  if (!fLocked && fInSequence >= 2) {
    fLocked = true;
    fFreewheel = false;
    fReportRate = true;
  }
  fHaveFrame = true;
  fLastCode = code;
  fLastEnd = end;
  fCodeFps = fps;
  fCodeDrop = drop;
  fPeriodFrame = true;
  fPeriodEnd = end;
  fPeriodCode = code;
}

}  // namespace hardware
