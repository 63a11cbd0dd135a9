// The SMPTE timecode engine of one interface: the settings the numbered API
// pushes (frame rate and format, freewheel lengths, generation mode,
// generator start, output level, reader source, writer destination), the
// reader and the writer. The stream engines call it once per period: they
// apply the settings, feed the reader, count samples, read the period and
// position, and run the writer. The driver model owns it and lends it to
// its stream engine.
#pragma once

#include <cstdint>

#include "drivers/interface/shell/DriverPool.h"
#include "drivers/interface/transports/SMPTEReader.h"
#include "drivers/interface/transports/SMPTEWriter.h"
#include "platform/wdm/wdm.h"

class OutputBuffer;

class TimecodeEngine : public PoolObject {
 public:
  // Reader modes: edge events from the interface, timecode audio on the
  // reader input channel, no input. Writer modes: edge events to the
  // interface, a waveform on the writer output channel, no output.
  enum : uint32_t { kEdges = 0, kAudio = 1, kNone = 2 };

  TimecodeEngine();
  virtual ~TimecodeEngine() = default;
  TimecodeEngine(const TimecodeEngine&) = delete;
  TimecodeEngine& operator=(const TimecodeEngine&) = delete;

  // ---- settings (API threads) ----
  void SetSampleRate(uint32_t hz);
  // Accepted: rate 0 or 4 with format 0, rate 1 with format 1, rate 2 or 3
  // with format 2 or 3; anything else, or no change, is ignored.
  void SetFormat(uint32_t rateNumber, uint32_t formatNumber);
  void SetFreewheelAddress(int32_t milliseconds);
  void SetFreewheelClock(int32_t milliseconds);
  void SetGenerationMode(uint32_t mode);
  void SetOutputLevel(int32_t level);
  void SetReaderSource(uint32_t channel, uint32_t mode);
  void SetWriterDestination(uint32_t channel, uint32_t mode);
  void StartGenerator(int64_t position);
  void StopGenerator();
  void SetChasePosition(int64_t position);
  void SetSyncState(int32_t value);
  void ResetDefaults();
  void MarkChanged();

  // ---- queries ----
  bool IsGeneratorActive() const { return fStartPending || fRunning; }
  // The eight time digits (hours tens ... frame units) of the reader while
  // it is locked, or of the generator while it is active; zeros otherwise.
  void GetTimeDigits(bool fromReader, uint8_t digits[8]) const;
  int64_t SamplePosition() const { return int64_t{fMultiplier} * fReader.SampleCounter(); }
  uint32_t StateClass() const;
  // The sample period in 16.16 ticks, averaged over the samples counted
  // since the last call while locked.
  int32_t AveragePeriod();
  uint32_t ReaderIndicator() const;
  bool DetectedFrameRate(uint32_t* rateNumber) const;
  uint32_t GeneratorFrame() const { return fWriter.FrameNumber(); }

  // ---- per period (stream engine) ----
  void ApplySettings();
  void CountSample(bool baseRate);
  void EdgeInput(uint32_t position, uint32_t cycleWord, uint32_t ticks, uint32_t step);
  void RunWriter(OutputBuffer* out, int32_t frames);

  SMPTEReader& Reader() { return fReader; }
  const SMPTEReader& Reader() const { return fReader; }
  const SMPTEWriter& Writer() const { return fWriter; }
  uint32_t SampleRate() const { return fSampleRate; }
  uint32_t Multiplier() const { return fMultiplier; }
  uint32_t RateNumber() const { return fRateNumber; }
  uint32_t FormatNumber() const { return fFormatNumber; }
  bool DropFrame() const { return fDropFrame; }
  bool SettingsPending() const { return __atomic_load_n(&fSettingsChanged, __ATOMIC_SEQ_CST) != 0; }
  bool IsRunning() const { return fRunning; }
  int64_t GeneratorPosition() const { return fGeneratorPosition; }
  uint32_t ReaderChannel() const { return fReaderChannel; }
  uint32_t ReaderMode() const { return fReaderMode; }
  uint32_t WriterChannel() const { return fWriterChannel; }
  uint32_t WriterMode() const { return fWriterMode; }
  uint32_t GenerationMode() const { return fGenerationMode; }

 private:
  void Stop() { fStartPending = fRunning = false; }
  void ApplyFreewheel();
  static uint32_t MultiplierFor(uint32_t hz);

  uint32_t fSampleRate = 44100;
  uint32_t fMultiplier = 1;
  uint32_t fRateNumber = 3;
  uint32_t fFormatNumber = 3;
  uint32_t fRateForFormat0 = 0;
  uint32_t fRateForFormat3 = 3;
  uint32_t fRateForFormat2 = 3;
  int32_t fFreewheelAddressMs = 0;
  int32_t fFreewheelClockMs = 0;
  uint32_t fGenerationMode = 0;
  bool fStartPending = false;
  bool fRunning = false;
  int64_t fGeneratorPosition = 0;
  volatile LONG fSettingsChanged = 0;
  uint32_t fDecimation = 0;
  bool fEdgeTaken = false;
  int64_t fPeriodSum = 0;
  uint32_t fPeriodCount = 0;
  SMPTEWriter fWriter;
  SMPTEReader fReader;
  int32_t fSyncState = -1;
  int64_t fChasePosition = 0;
  uint32_t fReaderChannel = 0;
  uint32_t fWriterChannel = 0;
  uint32_t fReaderMode = kNone;
  uint32_t fWriterMode = kNone;
  bool fDropFrame = false;
};
