// Produces SMPTE linear timecode for the generator: either as edge events
// that the interface turns into the signal, or as a biphase-mark waveform
// written into an output channel, each edge shaped as a raised cosine.
// Every writer keeps its own frame number and edge table, so several units
// can generate at once, at their own positions and levels.
#pragma once

#include <cstdint>

class OutputBuffer;

class SMPTEWriter {
 public:
  // Time on the writer's clock counts 1/159,840 sample.
  static constexpr int64_t kUnitsPerSample = 159'840;
  static constexpr uint32_t kTableSize = 66;

  SMPTEWriter();

  void SetRate(uint32_t sampleRate, uint32_t multiplier);
  void SetFrameRate(uint32_t framesTimes1001, uint32_t framesTimes100, bool dropFrame);
  // Scales the edge table: 0x10000 is full scale, 0x4000 a quarter.
  void SetLevel(int32_t level);
  // Starts at the first frame that begins at or after sample `position`.
  void Start(int64_t position);
  void RunEdges(OutputBuffer* out, int32_t frames);
  void RunWaveform(OutputBuffer* out, int32_t frames, int32_t channel);

  // The time digits of frame k (frames since midnight, wrapped at 24 h),
  // which becomes the current frame.
  void SetFrame(uint32_t k);
  uint32_t FrameNumber() const { return fFrameNumber; }
  // Hours tens, hours units, minutes tens, minutes units, seconds tens,
  // seconds units, frame tens, frame units.
  const uint8_t* Digits() const { return fDigits; }
  const uint8_t* FrameBytes() const { return fBytes; }
  const int16_t* EdgeTable() const { return fTable; }
  int32_t Level() const { return fLevel; }
  uint32_t BitIndex() const { return fBit; }
  uint32_t PhasePerBit() const { return fPhasePerBit; }
  bool DropFrame() const { return fDropFrame; }

 private:
  void BuildTable();
  uint32_t CurrentBit() const { return (fBytes[fBit / 8] >> (fBit % 8)) & 1; }
  void NextBit();

  uint32_t fBit = 0;
  int64_t fToTransition = 0;
  int64_t fToBoundary = 0;
  uint8_t fBytes[10] = {};
  uint32_t fFramesTimes1001 = 30030;
  uint32_t fFramesTimes100 = 3000;
  uint32_t fSampleRate = 44100;
  uint32_t fMultiplier = 1;
  uint32_t fScaledUnits = kUnitsPerSample;
  bool fDropFrame = false;
  uint32_t fFramesPerSecond = 30;
  uint32_t fFramesPerMinute = 1800;
  uint32_t fFramesPer10Minutes = 18000;
  uint32_t fPhasePerBit = 0;
  int32_t fLevel = 0x4000;
  uint8_t fDigits[8] = {};
  bool fOutputLevel = false;
  uint32_t fFrameNumber = 0;
  int16_t fTable[kTableSize] = {};
};
