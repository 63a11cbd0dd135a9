// The stream engine of the interfaces on PCI Express. The unit and the host
// exchange audio through two rings of 128-byte frame entries in host memory
// (the receive ring the unit fills, one entry per sample frame stamped with
// its clock count; the transmit ring the host fills), and the unit posts a
// timing entry at every period boundary, which the provider turns into one
// Tick. The engine keeps its period start locked to those ticks, copies
// between the rings and the shared client blocks, carries the unit's MIDI
// inside the frames, and on the SMPTE clock source stamps outgoing frames
// with unit-clock times derived from the timecode.
//
// Frame entry: bytes 0-3 the stamp (receive: the count at capture; transmit:
// when to play it, bit 0 set for a valid time), 8-127 the frame data:
// channels 3 bytes apart as 24-bit big-endian samples from the layout's byte
// offset, the MIDI byte at data byte 3 and its valid flag at data byte 4.
#pragma once

#include <cstdint>

#include "drivers/interface/models/DriverServices.h"
#include "drivers/interface/transports/IOManager.h"
#include "drivers/interface/transports/OutputBuffer.h"

class AudioDeviceHooks;
class DriverHoster;
class Driver;
class PageBuffer;
class ThunderboltProvider;
class TimecodeEngine;

class IOManagerThunderbolt final : public IOManager {
 public:
  static constexpr uint32_t kEntryBytes = 128;
  static constexpr uint32_t kDataOffset = 8;
  static constexpr uint32_t kMidiByte = 3;
  static constexpr uint32_t kMidiFlag = 4;
  static constexpr uint32_t kCountsPerSecond = 124'691'000;
  static constexpr uint32_t kLockWindow = 124'691;   // about 1 ms of unit counts
  static constexpr uint32_t kSearchWindow = 2977;    // a little over one frame
  static constexpr uint32_t kMidiSpacing = 43'905;   // about 352 us
  static constexpr uint32_t kMidiFreshLimit = 2976;  // consecutive frames
  static constexpr uint32_t kMidiPollLimit = 32;     // bytes per poll
  static constexpr uint32_t kLockCheckBack = 8;

  // The channel layout the engine copies by, with the quadlets per frame.
  struct Layout {
    AudioLayout layout;
    uint32_t inputQuadlets;
    uint32_t outputQuadlets;
    Driver* model;
  };

  IOManagerThunderbolt();
  ~IOManagerThunderbolt() override;

  void Initialize(StatusBlock* status, Driver* model, AudioDeviceHooks* client, uint32_t framesPerPeriod,
                  const AudioLayout* layout, SharedStreamStatus* shared, const ClockSourceSetting& clock,
                  TimecodeEngine* timecode, ThunderboltProvider* provider, int32_t rateCode);
  // The period tick with the timing entry's unit count.
  void Tick(uint32_t count);

  void EnableMidi(bool on) override;
  void GetMeasuredRate(FixedPoint64* rate) override;
  void ReadInput(int32_t* block, int32_t* otherBlock, uint64_t* position, uint64_t* stamp) override;
  bool TakeSyncBytes(uint32_t*, const uint8_t**) override { return false; }
  void WriteOutput(const int32_t* block, const int32_t* otherBlock) override;
  uint32_t SendMidiBytes(void* owner, const uint8_t* bytes, uint32_t count) override;
  void Stop() override;
  bool IsLocked() override { return !fUnlocked && fTicksPerPeriod != 0; }
  const void* GetChannelLayout() override { return fLayout; }
  uint32_t GetFramesPerPeriod() override { return fFrames; }
  void Start() override;
  void Halt() override { fSyncActive = false; }
  void NotifyPeriod(uint32_t event) override;

  PageBuffer* ReceiveRing() const { return fReceive; }
  PageBuffer* TransmitRing() const { return fTransmit; }
  uint8_t* ReceiveEntry(uint32_t index) const;
  uint8_t* TransmitEntry(uint32_t index) const;
  uint32_t RingEntries() const { return fEntries; }
  uint32_t ChunkFrames() const { return fChunk; }
  uint32_t PeriodsPerChunk() const { return fPeriodsPerChunk; }
  uint32_t PeriodStart() const { return fPeriodStart; }
  uint32_t TicksPerPeriod() const { return fTicksPerPeriod; }
  uint32_t LastTick() const { return fLastTick; }
  uint32_t Multiplier() const { return fMultiplier; }
  bool SyncActive() const { return fSyncActive; }
  OutputBuffer* Output() const { return fOutput; }
  // The unit count now (the provider's clock; a test may put its own).
  using CountSource = uint32_t (*)(void* context);
  void SetCountSource(CountSource source, void* context) {
    fCountSource = source;
    fCountContext = context;
  }
  // One MIDI input poll, as the 1 ms timer runs it. The bytes go to the
  // driver host's MIDI port of the model, or to a sink a test puts there.
  void PollMidi();
  using MidiSink = void (*)(void* context, uint32_t port, const uint8_t* bytes, uint32_t count);
  void SetMidiSink(MidiSink sink, void* context) {
    fMidiSink = sink;
    fMidiSinkContext = context;
  }

 private:
  class RingOutput;
  static KDEFERRED_ROUTINE MidiTimerDpc;

  uint32_t Wrap(int64_t index) const;
  uint32_t Stamp(uint32_t index) const;
  uint32_t CountNow();
  void SyncStep();

  uint32_t fFrames = 0;
  uint32_t fEntries = 0;
  DriverHoster* fHoster = nullptr;
  Driver* fModel = nullptr;
  AudioDeviceHooks* fClient = nullptr;
  ThunderboltProvider* fProvider = nullptr;
  Layout* fLayout = nullptr;
  TimecodeEngine* fTimecode = nullptr;
  uint32_t fMultiplier = 1;
  PageBuffer* fReceive = nullptr;
  PageBuffer* fTransmit = nullptr;
  uint8_t* fReceiveMemory = nullptr;
  uint8_t* fTransmitMemory = nullptr;
  OutputBuffer* fOutput = nullptr;
  bool fUnlocked = true;
  uint32_t fPeriodStart = 0;
  uint32_t fLastTick = 0;
  uint32_t fTicksPerPeriod = 0;
  uint32_t fNextMidi = 0;
  bool fMidiTimerRunning = false;
  KTIMER fMidiTimer;
  KDPC fMidiDpc;
  uint32_t fMidiRead = 0;
  bool fSyncActive = false;
  // The transmit stamps' bus time: cycle (0-7999) and 16.16 ticks of it.
  uint32_t fAccCycle = 0;
  uint64_t fAccTicks = 0;
  uint64_t fStampPeriod = 0;
  uint32_t fUnlockedFrames = 0;
  uint32_t fPeriodsPerChunk = 1;
  uint32_t fChunk = 0;
  uint32_t fPeriodCount = 0;
  uint32_t fPreviousChunkCount = 0;
  KSPIN_LOCK fLock;
  CountSource fCountSource = nullptr;
  MidiSink fMidiSink = nullptr;
  void* fMidiSinkContext = nullptr;
  void* fCountContext = nullptr;
};
