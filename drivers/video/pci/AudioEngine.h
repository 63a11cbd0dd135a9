// The card's audio engine: the two sample rings the card reads and writes
// by DMA, the card's position reports followed one period at a time, and
// the clients (audio connections, wave streams) that every period take a
// block of input frames and give a block of output frames. It starts and
// stops the card's audio as clients come and go, follows rate changes and
// the audio clock, and feeds the front-panel meters.
#pragma once

#include <cstdint>
#include <vector>

#include "drivers/video/pci/RefCountedObject.h"
#include "platform/wdm/wdm.h"

namespace pcivideo {

class PCIVideoDevice;
class RecursiveLock;

// What the engine asks of each client, with the engine's locks held.
class AudioEngineClient {
 public:
  virtual bool MayChangeRate() = 0;
  virtual void SetTimeInfo(uint32_t cardTime, uint64_t stamp) = 0;
  virtual void InputCallback(uint32_t frame, uint32_t count) = 0;
  // `written`: the outputs other clients already wrote for these frames;
  // returns it with this client's outputs added.
  virtual uint32_t OutputCallback(uint32_t frame, uint32_t count, uint32_t written) = 0;

 protected:
  ~AudioEngineClient() = default;
};

class AudioEngine : public RefCountedObject {
 public:
  static constexpr uint32_t kPeriod = 512;
  static constexpr uint32_t kRingFrames = 4096;
  static constexpr uint32_t kInputFrameBytes = 56;   // u32 stamp, 4 reserved, 16 x 3 bytes
  static constexpr uint32_t kOutputFrameBytes = 48;  // 16 x 3 bytes
  static constexpr uint32_t kInputRingBytes = kRingFrames * kInputFrameBytes;
  static constexpr uint32_t kOutputRingBytes = kRingFrames * kOutputFrameBytes;
  static_assert(kInputRingBytes == 0x38000 && kOutputRingBytes == 0x30000);

  struct MeterBlock {
    uint32_t inputPeaks[8];
    uint8_t inputSignals[8];
    uint8_t outputSignals[16];
  };
  static_assert(sizeof(MeterBlock) == 56);

  AudioEngine() = default;

  virtual bool Init(PCIVideoDevice* device, ULONG transferSize, RecursiveLock* commandLock, RecursiveLock* statusLock);
  virtual bool AllocateBuffers();
  virtual NTSTATUS PerformAudioEngineStart();
  virtual NTSTATUS PerformAudioEngineStop();

  NTSTATUS AddClient(AudioEngineClient* client);
  void RemoveClient(AudioEngineClient* client);
  uint32_t SetSampleRate(uint32_t rate);
  void SetMetersHeld(bool held);
  void OnClockFlag(bool flag);
  void PositionStep(uint32_t g, uint64_t stamp);
  bool WaitForClock(bool forced);
  void ResetMeters();

  // The period's input block (ending `inputLatency` frames before the
  // position) and output block (starting `outputLatency` after it).
  static void Blocks(uint32_t position, uint32_t inputLatency, uint32_t outputLatency, uint32_t* input,
                     uint32_t* output) {
    *input = (position + 2 * kRingFrames - inputLatency - kPeriod) % kRingFrames;
    *output = (position + outputLatency) % kRingFrames;
  }
  uint32_t Period() const { return kPeriod; }
  uint32_t InputLatency() const { return fInputLatency; }
  uint32_t OutputLatency() const { return fOutputLatency; }
  uint32_t CurrentRate() const;
  // Every client answers may-change-rate with true.
  bool RateMayChange();

  uint8_t* InputRing() const { return fInputRing; }
  uint8_t* OutputRing() const { return fOutputRing; }
  PMDL InputMdl() const { return fInputMdl; }
  PMDL OutputMdl() const { return fOutputMdl; }
  uint32_t Position() const { return fPosition; }
  bool Running() const { return fRunning; }
  bool Resynchronising() const { return fResynchronising; }
  bool RingDmaRunning() const { return fRingDmaRunning; }
  bool MetersHeld() const { return fMetersHeld; }
  size_t Clients() const { return fClients.size(); }
  // The frames of the last period's input and output blocks (start of
  // each, before wrapping), for tests.
  uint32_t LastInputStart() const { return fLastInputStart; }
  uint32_t LastOutputStart() const { return fLastOutputStart; }
  // The value the card was last given for the period (0 stopped).
  uint32_t GivenPeriod() const { return fGivenPeriod; }

 protected:
  ~AudioEngine() override;

 private:
  NTSTATUS StartDMA();
  void StopDMA();
  void ComputeLatencies();
  void MeterInput(uint32_t frame, uint32_t count);
  void MeterOutput(uint32_t frame, uint32_t count, uint32_t outputs);
  void SendMeters();

  PCIVideoDevice* fDevice = nullptr;
  RecursiveLock* fCommandLock = nullptr;
  RecursiveLock* fStatusLock = nullptr;
  std::vector<AudioEngineClient*> fClients;
  uint32_t fSafety = 11;
  uint32_t fInputLatency = 22;
  uint32_t fOutputLatency = 262;
  uint8_t* fInputRing = nullptr;
  uint8_t* fOutputRing = nullptr;
  PMDL fInputMdl = nullptr;
  PMDL fOutputMdl = nullptr;
  uint32_t fPosition = 0;
  bool fRunning = false;
  bool fStarting = false;
  bool fResynchronising = false;
  bool fRingDmaRunning = false;
  bool fMetersHeld = false;
  bool fClockAtChange = false;
  uint64_t fChangeTime = 0;
  bool fRateChanged = false;
  MeterBlock* fMeters = nullptr;
  int64_t fMeterCountdown = 0;
  uint32_t fLastInputStart = 0;
  uint32_t fLastOutputStart = 0;
  uint32_t fGivenPeriod = 0;
};

}  // namespace pcivideo
