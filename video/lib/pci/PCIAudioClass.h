// PCIAudioClass: the AudioClass of a PCI video card. It owns the card's
// audio connection, copies each half the driver completed into the six
// capture rings, keeps a short history of device clocks against ring
// positions until the first video frame is located, and turns video frame
// numbers into device times and ring positions.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>

#include "video/lib/AudioClass.h"
#include "video/lib/VideoConfigPtr.h"
#include "video/lib/pci/PCIVideoAudioClient.h"

class PCIAudioInputBuffer : public AudioInputBuffer {
 public:
  PCIAudioInputBuffer(uint32_t ringLength, uint32_t bufferFrames)
      : AudioInputBuffer(ringLength), fBufferFrames(bufferFrames) {}
  void Configure(bool enabled, uint32_t deviceChannel) override;
  uint32_t GetSourceOffset() const { return fSourceOffset; }

 private:
  uint32_t fBufferFrames;
  uint32_t fSourceOffset = 0;
};

class PCIAudioClass : public AudioClass, public PCIVideoAudioClient::Client {
 public:
  static constexpr uint32_t kDeviceTicksPerSecond = 120'000'000;

  struct TimingEntry {
    uint32_t deviceClock;
    uint32_t writeIndex;
  };

  // Throws -50 when the audio connection cannot be opened.
  explicit PCIAudioClass(VideoConfigPtr config);
  ~PCIAudioClass() override;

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

  // The driver's notifications on the audio connection (none are used).
  void Notify(const PCIVideoUserClientNotificationMessage* message, uint32_t size) override;
  void BufferReady(PCIVideoAudioClient* client, const PCIAudioPositionRecord* record) override;

  // The ring position of a device time: the newest history entry whose
  // block holds it (the distance a signed 32-bit difference, so a clock
  // that wrapped in between still counts); false when none does.
  static bool LocateInHistory(const std::deque<TimingEntry>& history, uint32_t time, uint32_t bufferFrames,
                              double secondsPerSample, uint32_t& index);

  uint32_t GetHistoryLength() const { return fHistoryLength; }
  uint32_t GetWriteIndex() const { return fWriteIndex; }
  size_t GetHistorySize() const { return fHistory.size(); }
  PCIVideoAudioClient* GetAudioClient() const { return fClient.get(); }
  uint32_t GetMaskA() const { return fMaskA; }
  uint32_t GetMaskB() const { return fMaskB; }

 private:
  void FreeBuffers();
  void CreateBuffers();

  VideoConfigPtr fConfig;
  std::unique_ptr<PCIVideoAudioClient> fClient;
  uint32_t fMaskA = 0;
  uint32_t fMaskB = 0;
  std::deque<TimingEntry> fHistory;
  uint32_t fBufferFrames = 1;
  uint32_t fSampleRate = 1;
  double fSecondsPerSample = 1.0;
  uint32_t fHistoryLength = 0;
  uint8_t* fShared = nullptr;
};
