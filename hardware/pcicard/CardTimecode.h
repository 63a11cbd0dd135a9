// The card DSP's timecode generator and reader, run once a period from the
// words of its control block.
//
// Generator: a start flag (word 0 of the period's first frame group is 1)
// starts it at frame +232 - 1 with +236 (16.16 samples) to go until frame
// +232 begins; +280 = 1 stops it (the DSP clears the word). Frames last
// (+188 + +192 / 2^32) samples at the base rate (+152) times the rate
// multiple; they count with +156 frames a second, +164 frames in ten
// minutes and +160 in each minute of them (fewer than +156 x 60 a minute:
// drop frame). The output is linear timecode, 80 bits a frame in biphase
// mark (a transition at every bit's start, a second one in a 1's middle),
// the time in BCD, the drop-frame flag in bit 10 and the sync word
// 0011 1111 1111 1101 in bits 64 to 79. While it runs +76 holds the frame
// it sends. The output can be captured as a 16-bit mono WAV file at the
// card's rate (silence while the generator stands).
//
// Reader: while a timecode source is set (+168 not 0) it decodes the
// signal on the card's timecode input, "ltc:<24|25|30>[:<level>]"
// (level 0 to 1 of full scale, 0.5 without). Two frames in sequence lock
// it: +52 = 1 and +56 = 1, +64 = the frames a second it counted (24, 25,
// 29 for drop frame or 30), written once a lock. A lost code freewheels:
// +52 = 2 for the address time (+200 samples), then 3 for the clock time
// (+196), +56 = 2; then 0. While locked in the timecode clock modes (+132
// is 2 or 3) the card's sample counter follows the code read: the sample
// where frame n ends is counted (n + 1) frame lengths.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "hardware/pcicard/DspMemory.h"

namespace hardware {

class LtcSignal;

class CardTimecode {
 public:
  CardTimecode();
  ~CardTimecode();
  CardTimecode(const CardTimecode&) = delete;
  CardTimecode& operator=(const CardTimecode&) = delete;

  // "" (nothing on the input) or an ltc: word; false for any other word.
  bool SetInput(const std::string& word);
  const std::string& Input() const { return fInputWord; }
  // "" stops capturing; false (with `error`) when the file cannot be made.
  bool SetCapture(const std::string& path, std::string* error);
  // One period of `samples` samples at `rate` Hz whose first sample the
  // card counts `*counter`; `start`: the period's start flag. The reader
  // may move `*counter`.
  void RunPeriod(DspMemory& memory, uint32_t block, uint32_t samples, uint32_t rate, bool start,
                 uint64_t* counter);
  bool GeneratorRunning() const { return fRunning; }

  // The 80 bits of the frame counted `frame` since 00:00:00:00 (bit i in
  // word i / 64), for `fps` frames a second and `perMinute` frames in
  // each minute but every tenth (fps x 60 without drop frame).
  static void FrameBits(uint64_t frame, uint32_t fps, uint32_t perMinute, uint64_t bits[2]);

 private:
  void Generate(DspMemory& memory, uint32_t block, uint32_t samples, uint32_t rate, bool start, int16_t* out);
  void Read(DspMemory& memory, uint32_t block, uint32_t samples, uint32_t rate, uint64_t* counter);
  void Bit(int bit, uint64_t at);
  void Frame(uint64_t end);
  void WriteCapture(const int16_t* samples, uint32_t count, uint32_t rate);

  // Generator.
  bool fRunning = false;
  uint64_t fFrame = 0;
  double fPhase = 0;  // samples into the current frame
  int64_t fHalfBit = -1;  // the half bit of the frame last sent
  int fLevel = 1;

  // Reader.
  std::string fInputWord;
  uint32_t fInputFps = 0;
  double fInputLevel = 0.5;
  uint32_t fInputRate = 0;
  std::unique_ptr<LtcSignal> fSignal;
  uint64_t fInputSamples = 0;  // samples of the input so far
  uint64_t fSignalStart = 0;   // where the signal on it began
  int fLastSign = 0;
  uint64_t fLastEdge = 0;
  double fBitLength = 0;  // samples a bit, as measured
  bool fHalfSeen = false;
  uint64_t fShift[2] = {};  // the last 80 bits, the latest in bit 79
  uint32_t fBits = 0;
  // The frames read.
  bool fHaveFrame = false;
  uint64_t fLastCode = 0;  // frames since 00:00:00:00
  uint64_t fLastEnd = 0;   // input sample where it ended
  uint32_t fCodeFps = 0;
  bool fCodeDrop = false;
  uint32_t fInSequence = 0;
  bool fLocked = false;
  bool fReportRate = false;
  uint64_t fLostAt = 0;
  bool fFreewheel = false;
  // Frames the period found: (end sample, code).
  uint64_t fPeriodEnd = 0;
  uint64_t fPeriodCode = 0;
  bool fPeriodFrame = false;

  // Capture.
  std::FILE* fCapture = nullptr;
  uint32_t fCaptureRate = 0;
  uint64_t fCaptured = 0;
};

}  // namespace hardware
