// The meters of the effects-mixer interfaces: reads the meter stream through
// the core device, finds the frames (eight 0xFF marker bytes, then the level
// block, both spread over the rate factor at high rates), decodes each block
// and writes every level into the meter Values of the Device, with peak hold,
// a noise floor, post-fader levels worked out from the mix settings and the
// compressor output level from its settings. All buffers live in the object:
// a poll allocates nothing.
#pragma once

#include <cstdint>

#include "mixer/model/meters/MeterLayout.h"

class Device;

class LevelMeterSubsystemFX {
 public:
  static constexpr uint32_t kMaxRead = 256;
  static constexpr uint32_t kCollectionSize = 6144;
  static constexpr uint32_t kBlockFloats = 384;
  static constexpr uint32_t kMixInputHolds = 512;
  // Seconds without meter bytes after which every meter shows 0.
  static constexpr double kSilenceSeconds = 2.0;

  struct ReadRequest {
    uint32_t fWanted = 0;  // at most kMaxRead
    uint32_t fDrop = 0;    // bytes the driver drops after them
  };
  struct ReadReply {
    uint32_t fCount = 0;
    uint8_t fBytes[kMaxRead] = {};
  };

  // What the core device offers the meters.
  class CoreDeviceClient {
   public:
    virtual ~CoreDeviceClient() = default;
    // The device's input channel count; 0 while there is no device.
    virtual uint32_t GetInputCount() = 0;
    // True when the input belongs to a stereo strip.
    virtual bool IsStereoInput(uint32_t channel) = 0;
    // Up to the wanted bytes of the meter stream when that many are queued,
    // then drops the requested number; nothing while there is no device.
    virtual void ReadMeterBytes(const ReadRequest& request, ReadReply& reply) = 0;
  };

  LevelMeterSubsystemFX(CoreDeviceClient* client, Device* device, const MeterLayout* layout);
  virtual ~LevelMeterSubsystemFX();
  LevelMeterSubsystemFX(const LevelMeterSubsystemFX&) = delete;
  LevelMeterSubsystemFX& operator=(const LevelMeterSubsystemFX&) = delete;

  // Rate class of the new sample rate: 1 base, 2 double, 4 quad, 0 other.
  void SetRateClass(int rateClass);
  // Reads and frames the stream; Update for every complete frame.
  void Poll();
  // Distributes the current level block to the meter Values.
  void Update();
  // Every meter Value to 0.
  void ClearMeters();
  bool SetMixInputMeter(uint32_t mix, uint32_t input, uint32_t parameter, float level);

  int32_t FramingState() const { return fState; }
  int32_t RateFactor() const { return fRateFactor; }
  int32_t BlockSize() const { return fBlockSize; }

 private:
  // Where one level is read: a block index, or none.
  static constexpr uint32_t kNoIndex = 0xFFFFFFFFu;

  void ResetData();
  void PrepareRead();
  void ScanForMarker(const uint8_t* bytes, uint32_t count);
  void Collect(const uint8_t* bytes, uint32_t count);
  void CompleteFrame();
  static double NowSeconds();

  float Level(uint32_t index) const;
  float PeakHold(uint32_t index);
  static float PeakHold(float level, float& hold);
  static float Rms(float meanSquare);
  uint32_t InputSlot(uint32_t channel) const;
  uint32_t OutputSlot(uint32_t channel) const;
  uint32_t At(uint32_t sectionStart, uint32_t slot) const;

  void UpdateInput(uint32_t c, const bool* stereo);
  void UpdateMix(uint32_t m, uint32_t inputs, const bool* stereo);
  void UpdateBus(uint32_t b);
  void UpdateOutput(uint32_t o);
  // Compressor and leveler readings of a channel: `get` looks up the Values
  // of the channel family, the indices are the block positions (kNoIndex
  // when absent).
  template <class Get>
  void UpdateDynamics(Get get, uint32_t channel, uint32_t source, uint32_t compIn,
                      uint32_t compGain, uint32_t levelerGain);
  void Write(class Value* value, float level);

  CoreDeviceClient* fClient;
  Device* fDevice;
  const MeterLayout* fLayout;

  ReadRequest fRequest;
  ReadReply fReply;
  uint8_t fCollection[kCollectionSize] = {};
  float fBlock[kBlockFloats] = {};
  float fHolds[kBlockFloats] = {};
  float fMixInputHolds[kMixInputHolds] = {};

  int32_t fState = 0;
  int32_t fMarkerCount = 0;
  int32_t fBytesRemaining = 0;
  int32_t fWritePosition = 0;
  int32_t fBlockSize = 0;
  int32_t fRateFactor = 1;
  int32_t fPhase = 0;
  double fLastDataTime = 0;
};
