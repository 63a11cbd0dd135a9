// AudioClass: the audio side of a video device as the library's clients
// see it. It captures up to six input channels of the device into rings,
// hands each video frame's share of samples to a receiver, reports input
// levels to a sink and forwards A/V-sync requests to the device's ASIO
// driver when that driver is loaded in the process. The device side comes
// from each family through the virtual operations. Counted: handles of
// AudioClassPtr share it, and the last of them deletes it. The operations
// are in a fixed slot order that clients call by slot: new operations go
// at the end.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "framework/app/Mutex.h"
#include "video/lib/CountedObject.h"

class AudioClass;

// What a receiver reads samples through.
class AudioClassClient {
 public:
  // The slot's ring at the read index; null for a slot above 5, without a
  // buffer, or disabled.
  virtual const int32_t* GetInputSamples(uint32_t slot) = 0;
  virtual ~AudioClassClient();
};

// Takes each video frame's samples, read from the source at its read
// position (never across the ring's end).
class AudioReceiver {
 public:
  virtual ~AudioReceiver();
  virtual void ReceiveAudio(AudioClass* source, uint32_t samples) = 0;
};

// One capture slot's ring of 32-bit samples.
class AudioInputBuffer {
 public:
  explicit AudioInputBuffer(uint32_t ringLength);
  virtual ~AudioInputBuffer();
  // Each device class sets the slot up for a device channel.
  virtual void Configure(bool enabled, uint32_t deviceChannel) = 0;

  uint32_t GetRingLength() const { return fRingLength; }
  int32_t* GetRing() { return fRing.get(); }
  bool IsEnabled() const { return fEnabled; }

 protected:
  uint32_t fRingLength;
  std::unique_ptr<int32_t[]> fRing;
  bool fEnabled = false;
};

class AudioClass : public AudioClassClient, public zarnvideo::CountedObject {
 public:
  static constexpr uint32_t kSlots = 6;
  static constexpr uint32_t kNoChannel = 0xFFFFFFFF;
  // The rings of both device classes hold this much audio, in whole
  // device buffers.
  static constexpr double kRingSeconds = 0.45;
  // Buffers of history (and of ring) for a rate and buffer size.
  static uint32_t HistoryLength(uint32_t rate, uint32_t bufferFrames);

  class LevelMeterSink {
   public:
    virtual ~LevelMeterSink();
    virtual void Report(uint32_t activeInputs, const float level[6], const float peak[6]) = 0;
  };

  struct InputName {
    std::u16string name;
    uint32_t index;
  };

  AudioClass();

  // ---- the virtual operations, in slot order ----
  const int32_t* GetInputSamples(uint32_t slot) override;
  ~AudioClass() override;
  virtual uint32_t GetBufferFrames() = 0;
  virtual uint32_t GetUnitValue(uint32_t index) = 0;
  virtual uint32_t GetSampleRate() = 0;
  virtual std::u16string GetASIODriverDisplayName() = 0;
  virtual void Open() = 0;
  virtual void SetChannelMode(int mode);
  virtual uint32_t GetNumberOfInputs() = 0;
  virtual bool GetInputNames(std::vector<InputName>& names) = 0;
  virtual uint32_t SetSampleRate(uint32_t rate) = 0;
  virtual void AttachReceiver(AudioReceiver* receiver, double framesPerSecond) = 0;
  // Flushes what the receiver is due and ends delivery.
  virtual void DetachReceiver();
  virtual std::u16string GetASIODriverName() = 0;
  virtual void ApplyInputChannels(const uint32_t channels[6]);
  virtual void ResetSync();
  virtual void StartDeviceAudio() = 0;
  virtual void StopDeviceAudio() = 0;
  virtual bool FindSampleOfFrame(uint32_t frameTime, uint32_t& index) = 0;
  virtual bool GetDeviceTimeOfFrame(uint32_t frame, uint32_t& time) = 0;

  // ---- not virtual ----
  // Samples the device adds to its audio path beyond the buffers: the
  // unit's timing value (0 on PCI cards and without a unit).
  uint32_t GetExtraLatency() { return GetUnitValue(1); }
  void StartCapture(LevelMeterSink* sink);
  void StopCapture();
  // Once per video frame: finds the frame's first sample the first time,
  // then delivers the frame's share; true once synchronised.
  bool WriteAudioFrame(uint32_t frame);
  // Device channels (or kNoChannel) of the six slots, packed to the front.
  void SetInputChannels(const uint32_t (&channels)[6]);
  bool IsASIOInUse();
  void EnableASIOAVSyncDelay(bool enable);
  void MuteCallbacksForASIOAVSyncDelay(bool mute);
  void PrepareASIOAVSyncDelay(uint32_t buffers);
  void StartASIOAVSyncDelay(uint32_t frame, uint32_t delaySamples);

  uint32_t GetActiveInputCount() const { return fActiveInputs; }
  uint32_t GetReadIndex() const { return fReadIndex; }
  uint64_t GetSamplesDelivered() const { return fSamplesDelivered; }

 protected:
  // The device side's part: the rings, the write index, the flags.
  Orvanta::Mutex& GetAudioLock() { return fAudioLock; }
  void SetInputBuffer(uint32_t slot, std::unique_ptr<AudioInputBuffer> buffer);
  AudioInputBuffer* GetInputBuffer(uint32_t slot) { return slot < kSlots ? fInputs[slot].get() : nullptr; }
  void SetRingLength(uint32_t length) { fRingLength = length; }
  // Sets the slots' buffers up for the channels the client chose last,
  // under the audio lock: buffers a device class makes again (after a rate
  // change) capture what they captured before, not silence.
  void RestoreInputChannels();
  uint32_t GetRingLength() const { return fRingLength; }
  uint32_t fWriteIndex = 0;
  std::atomic<int32_t> fDeviceAudioStarted{0};
  std::atomic<int32_t> fReceiverAttached{0};
  std::atomic<int32_t> fCapturing{0};
  std::atomic<int32_t> fSynchronised{0};
  AudioReceiver* fReceiver = nullptr;
  double fSamplesPerFrame = 0;
  uint32_t fFramesCounted = 0;
  uint64_t fSamplesDelivered = 0;
  uint32_t fReadIndex = 0;
  LevelMeterSink* fSink = nullptr;
  // The first step of a device class's destructor: takes a hold and waits
  // (at most 5000 ms) for the other holders to let go, then stops the
  // device audio if it runs.
  void DrainAndStopDeviceAudio();
  // Copies one slot's samples of a device block into its ring after the
  // write index: `runs` runs of `runSamples` samples, each run `stride`
  // samples after the previous one. Answers the ring position of the last
  // sample; with `peak`, the largest absolute sample copied.
  uint32_t CopyToRing(AudioInputBuffer& buffer, const int32_t* from, uint32_t runs, uint32_t runSamples,
                      uint32_t stride, uint32_t* peak) const;
  // After each device block while a sink is set, under the audio lock:
  // the largest absolute sample of each active slot in the block.
  void UpdateMeters(const uint32_t peaks[6], double blockSeconds);
  // Hands the receiver what it is due, in at most two chunks.
  void Deliver();
  // The device classes tell the ASIO driver a new rate before they set it.
  void OverrideASIOSampleRate(uint32_t rate);

 private:
  struct ASIOBinding;
  ASIOBinding* GetASIOBinding();

  std::unique_ptr<ASIOBinding> fBinding;
  Orvanta::Mutex fAudioLock;
  std::unique_ptr<AudioInputBuffer> fInputs[kSlots];
  uint32_t fRingLength = 0;
  uint32_t fActiveInputs = 0;
  // Each slot's device channel as SetInputChannels packed them (kNoChannel
  // for a disabled slot).
  uint32_t fSlotChannels[kSlots] = {kNoChannel, kNoChannel, kNoChannel, kNoChannel, kNoChannel, kNoChannel};
  double fLastBlockSeconds = -1;
  double fDecay = 1;
  double fSecondsToReport = 0;
  float fLevel[kSlots] = {};
  float fPeak[kSlots] = {};
};
