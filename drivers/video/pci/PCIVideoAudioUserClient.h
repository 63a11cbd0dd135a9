// The audio connection ('audi'): a user program shares one buffer with the
// driver, two halves per channel. Every engine period the driver copies the
// card's input samples into one half and the program's output samples from
// the same half to the card, then switches halves, updates the program's
// 20-byte position block and sets its event. A small monitor mixer feeds
// inputs to outputs. Selectors outside 16-20 are the configuration
// connection's.
#pragma once

#include <cstdint>
#include <vector>

#include "drivers/video/pci/AudioEngine.h"
#include "drivers/video/pci/PCIVideoUserClient.h"

namespace pcivideo {

enum : uint32_t {
  kPCIVideoMethodCreateAudioBuffer = 16,
  kPCIVideoMethodFreeAudioBuffer = 17,
  kPCIVideoMethodGetChannelInfo = 18,
  kPCIVideoMethodGetTimeInfo = 19,
  kPCIVideoMethodSetMixMatrix = 20,
};

// The position block in the program's memory: u32 half flag at 0, u32
// input stamp at 4, u64 report stamp at 8, u32 report card time at 16.
inline constexpr uint32_t kAudioPositionBlockBytes = 20;

class PCIVideoAudioUserClient : public PCIVideoUserClient, public AudioEngineClient {
 public:
  PCIVideoAudioUserClient(PFILE_OBJECT owner, HostedService* service, PCIVideoDevice* device, AudioEngine* engine);

  NTSTATUS ExternalMethod(uint32_t selector, uint64_t input, uint32_t inputSize, uint64_t output,
                          uint32_t outputSize) override;
  NTSTATUS SetProperty(uint32_t key, uint32_t value) override;
  NTSTATUS GetProperty(uint32_t key, uint32_t* value) override;

  NTSTATUS CreateAudioBuffer(const uint8_t* in, KPROCESSOR_MODE mode);
  NTSTATUS FreeAudioBuffer();
  NTSTATUS GetChannelInfo(uint32_t direction, uint32_t index, uint8_t* out);
  NTSTATUS GetTimeInfo(uint8_t* out);
  NTSTATUS SetMixMatrix(uint32_t rows, uint32_t columns, uint64_t gains, KPROCESSOR_MODE mode);

  // Engine client.
  bool MayChangeRate() override { return true; }
  void SetTimeInfo(uint32_t cardTime, uint64_t stamp) override;
  void InputCallback(uint32_t frame, uint32_t count) override;
  uint32_t OutputCallback(uint32_t frame, uint32_t count, uint32_t written) override;

  uint32_t InputChannels() const { return static_cast<uint32_t>(fInputOffsets.size()); }
  uint32_t OutputChannels() const { return static_cast<uint32_t>(fOutputOffsets.size()); }

 protected:
  ~PCIVideoAudioUserClient() override;
  void Free() override;

 private:
  void Lock() { KeWaitForSingleObject(&fMutex, Executive, KernelMode, FALSE, nullptr); }
  void Unlock() { KeReleaseMutex(&fMutex, FALSE); }
  void FreeLocked();
  void Put(uint32_t channel, uint32_t frame, int32_t sample, bool add);
  void Leave();

  AudioEngine* fEngine;
  volatile LONG fRunning = 0;
  bool fJoined = false;
  KMUTEX fMutex;
  PKEVENT fEvent = nullptr;
  PMDL fBufferMdl = nullptr;
  uint8_t* fBuffer = nullptr;
  uint8_t* fOutputArea = nullptr;
  PMDL fBlockMdl = nullptr;
  uint8_t* fBlock = nullptr;
  uint32_t fChannelBytes = 0;
  uint32_t fTotalBytes = 0;
  uint32_t fInputPosition = 0;
  uint32_t fOutputPosition = 0;
  std::vector<uint32_t> fInputOffsets;
  std::vector<uint32_t> fOutputOffsets;
  volatile uint32_t fInputMask = 0, fOutputMask = 0, fMonitorMode = 0, fLeftMask = 0, fRightMask = 0;
  uint32_t fRows = 0, fColumns = 0;
  std::vector<int32_t> fGains;
  uint32_t fActiveRows = 0;
  std::vector<int32_t> fSource;
  std::vector<int32_t> fMix;
  uint32_t fPeriodOffset = 0;
  bool fFirstFrame = false;
  uint32_t fInputStamp = 0;
  uint32_t fReportTime = 0;
  uint64_t fReportStamp = 0;
};

}  // namespace pcivideo
