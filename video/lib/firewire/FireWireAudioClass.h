// FireWireAudioClass: the AudioClass of a FireWire video unit. The unit's
// audio does not go through the video driver: the unit is also an audio
// device of the interface driver, reached through that driver's numbered
// client API and its session's notification thread. Each buffer-switch
// notification names the completed block; the unit's inputs are copied
// from it into the six capture rings, and the block's bus cycle time is
// kept beside the ring position it went to, so that a video frame's cycle
// time can be turned into the ring position of its first sample.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>

#include "video/lib/AudioClass.h"

namespace zarnfw {
class DriverListener;
}

class FireWireAudioInputBuffer : public AudioInputBuffer {
 public:
  FireWireAudioInputBuffer(uint32_t ringLength, uint32_t inputs, uint32_t outputs, uint32_t bufferFrames);
  void Configure(bool enabled, uint32_t deviceChannel) override;
  uint32_t GetSourceOffset() const { return fSourceOffset; }
  uint32_t GetGroupStride() const { return fGroupStride; }
  uint32_t GetGroups() const { return fGroups; }

 private:
  uint32_t fSourceOffset;
  uint32_t fGroupStride;
  uint32_t fGroups;
  uint32_t fOutputs;
};

class FireWireAudioClass : public AudioClass {
 public:
  // Samples of one channel in a group of the driver's block.
  static constexpr uint32_t kGroupFrames = 16;
  // Driver event bit: the engine state changed (value: the new state).
  static constexpr uint32_t kEngineStateChanged = 0x2000;
  // The interface driver's model codes of the units.
  static constexpr uint32_t kQuiven3ModelCode = 10;
  static constexpr uint32_t kQuiven4ModelCode = 11;

  struct TimingEntry {
    uint32_t cycleTime;  // without its seconds field
    uint32_t writeIndex;
  };

  FireWireAudioClass();
  ~FireWireAudioClass() override;

  uint32_t GetBufferFrames() override;
  uint32_t GetUnitValue(uint32_t index) override;
  uint32_t GetSampleRate() override;
  std::u16string GetASIODriverDisplayName() override;
  void Open() override;
  void SetChannelMode(int mode) override;
  uint32_t GetNumberOfInputs() override;
  bool GetInputNames(std::vector<InputName>& names) override;
  uint32_t SetSampleRate(uint32_t rate) override;
  void AttachReceiver(AudioReceiver* receiver, double framesPerSecond) override;
  std::u16string GetASIODriverName() override;
  void ApplyInputChannels(const uint32_t channels[6]) override;
  void ResetSync() override;
  void StartDeviceAudio() override;
  void StopDeviceAudio() override;
  bool FindSampleOfFrame(uint32_t frameTime, uint32_t& index) override;
  bool GetDeviceTimeOfFrame(uint32_t frame, uint32_t& time) override;

  // The callbacks the driver side is given: driver events through the
  // listener, buffer switches through the client's buffer target (the
  // record's u32 at offset 16 is the block's bus cycle time).
  static void OnDriverEvent(uint64_t context, uint32_t flags, uint32_t value, uint32_t);
  static void OnBufferSwitch(uint64_t context, const void* record, uint64_t block, uint64_t);


  uint32_t GetHistoryLength() const { return fHistoryLength; }
  uint32_t GetWriteIndex() const { return fWriteIndex; }
  uint32_t GetRingSamples() const { return GetRingLength(); }
  size_t GetHistorySize() const { return fHistory.size(); }
  uint32_t GetBufferCallbacks() const { return static_cast<uint32_t>(fCallbacks.load()); }
  uint32_t GetClientId() const;

 private:
  void CreateBuffers();
  void DeleteBuffers();
  void HandleDriverEvent(uint32_t flags, uint32_t value);
  void HandleBufferSwitch(const int32_t* block, uint32_t cycleTime);

  std::unique_ptr<zarnfw::DriverListener> fListener;
  std::deque<TimingEntry> fHistory;
  uint32_t fBufferFrames = 1;
  uint32_t fSampleRate = 1;
  double fSecondsPerSample = 1.0;
  uint32_t fHistoryLength = 0;
  uint32_t fUnitValue = 0;
  std::atomic<int32_t> fEngineState{1};
  std::atomic<int32_t> fCallbacks{0};
};
