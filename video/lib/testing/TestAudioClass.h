// The audio object of a test-family device: six rings of a given length
// that the test fills block by block (counting samples, or a constant
// level that also drives the meters), the frame placement and timing the
// test sets, and the ASIO driver module "ZARNPCIVIDEOASIO.DRV". As the
// device side does, a block goes to the positions after the write index,
// which then names the last sample written.
#pragma once

#include <cstdint>

#include "video/lib/AudioClass.h"

class TestAudioClass : public AudioClass {
 public:
  explicit TestAudioClass(uint32_t ringLength = 8192, uint32_t sampleRate = 48000, int* deletions = nullptr);
  ~TestAudioClass() override;

  uint32_t GetBufferFrames() override;
  uint32_t GetUnitValue(uint32_t index) override;
  uint32_t GetSampleRate() override;
  std::u16string GetASIODriverDisplayName() override;
  void Open() override;
  uint32_t GetNumberOfInputs() override;
  bool GetInputNames(std::vector<InputName>& names) override;
  uint32_t SetSampleRate(uint32_t rate) override;
  void AttachReceiver(AudioReceiver* receiver, double framesPerSecond) override;
  std::u16string GetASIODriverName() override;
  void ResetSync() override;
  void StartDeviceAudio() override;
  void StopDeviceAudio() override;
  bool FindSampleOfFrame(uint32_t frameTime, uint32_t& index) override;
  bool GetDeviceTimeOfFrame(uint32_t frame, uint32_t& time) override;

  // A block of consecutive sample numbers in every enabled ring.
  void PushCounting(uint32_t samples);
  // A block of one value in every enabled ring, metered.
  void PushLevel(uint32_t samples, int32_t value);
  void SetWriteIndex(uint32_t index) { fWriteIndex = index; }
  // The device channel slot n was set up for (kNoChannel when disabled).
  uint32_t ChannelOf(uint32_t slot);

  bool fFindsFrame = true;
  uint32_t fFrameIndex = 0;
  bool fTimesFrame = true;
  uint32_t fFrameTime = 0;
  // The frame (vertical sync) last asked for its device time.
  uint32_t fTimedFrame = 0;
  int fDeviceStarts = 0;
  int fDeviceStops = 0;

 private:
  void Push(uint32_t samples, int32_t value, bool counting);

  uint32_t fSampleRate;
  int32_t fNextSample = 0;
  int* fDeletions;
};
