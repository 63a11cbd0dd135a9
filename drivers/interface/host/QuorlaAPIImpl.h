// The mixer API of one device with an on-board mixer: keeps the stored
// mixer image, applies the numbered mixer operations to it, merges the
// hardware's state into it and hands the image, message and meter
// operations to the device's driver model. The host calls it under its API
// mutex, except for the valid flag, which SetMixerNotify clears without it.
#pragma once

#include <cstdint>

#include "drivers/interface/host/MixerRecords.h"
#include "drivers/interface/shell/DriverPool.h"

class AudioDevice;
struct StatusBlock;

class QuorlaAPIImpl : public PoolObject {
 public:
  // Model codes whose pairing lives in the per-input records.
  static bool PairsInInputRecords(uint32_t modelCode) { return modelCode == 9 || modelCode == 6 || modelCode == 21; }

  explicit QuorlaAPIImpl(AudioDevice& device) : fDevice(device) {}
  virtual ~QuorlaAPIImpl() = default;
  QuorlaAPIImpl(const QuorlaAPIImpl&) = delete;
  QuorlaAPIImpl& operator=(const QuorlaAPIImpl&) = delete;

  // ---- setters (ignored while the image is not valid) ----
  void SetMixInputSolo(StatusBlock* status, uint32_t mix, uint32_t input, bool on);
  void SetMixInputMute(StatusBlock* status, uint32_t mix, uint32_t input, bool on);
  void SetInputSwitchA(StatusBlock* status, uint32_t input, bool on);
  void SetInputSwitchB(StatusBlock* status, uint32_t input, bool on);
  void SetMixInputLevel(StatusBlock* status, uint32_t mix, uint32_t input, uint32_t level);
  void SetMixInputPan(StatusBlock* status, uint32_t mix, uint32_t input, uint32_t pan);
  void SetInputFlagB(StatusBlock* status, uint32_t input, bool on);
  void SetInputFlagC(StatusBlock* status, uint32_t input, bool on);
  virtual void SetInputFlagD(StatusBlock* status, uint32_t input, bool on);
  virtual void SetInputTrim(StatusBlock* status, uint32_t input, uint32_t value);
  void SetMixMute(StatusBlock* status, uint32_t mix, bool on);
  void SetMixFader(StatusBlock* status, uint32_t mix, uint32_t level);
  void SetMixOutput(StatusBlock* status, uint32_t mix, uint32_t output);
  void SetMixerEnabled(StatusBlock* status, bool on);
  virtual void SetMixInputBalance(StatusBlock* status, uint32_t mix, uint32_t input, uint32_t value);
  virtual void SetMixInputWidth(StatusBlock* status, uint32_t mix, uint32_t input, uint32_t value);
  virtual void SetMixInputStereo(StatusBlock* status, uint32_t mix, uint32_t input, bool on);
  virtual void SetInputPairing(StatusBlock* status, uint32_t input, bool on);

  // ---- image ----
  // The driver model writes the stored image; the change state clears.
  void Commit();
  // The hardware's image into `image`, merged into the stored one.
  void ReadState(MixerImage* image);
  // The whole stored image to the hardware; the change state clears.
  void Restore();
  void ResetMixer(StatusBlock* status);
  void GetMixerMeters(const uint8_t* request8, uint8_t* result144);

  // ---- messages and meters ----
  virtual uint32_t GetMixerMessageMaxSize();
  virtual void ReadMeterBlock(MeterQueueBlock* block);
  virtual void ReadMixerMessage(MixerMessageRecord* record);
  virtual void SendMixerMessage(const MixerMessageRecord& record);
  virtual void PeekMixerMessage(const PeekRequest& request, MixerMessageRecord* result);

  // SetMixerNotify: setters are ignored until two equal reads.
  void Invalidate() { __atomic_store_n(&fImageValid, false, __ATOMIC_SEQ_CST); }
  bool IsImageValid() const { return __atomic_load_n(&fImageValid, __ATOMIC_SEQ_CST); }
  const MixerImage& StoredImage() const { return fImage; }

 private:
  static void ClearChangeState(MixerImage& image);
  static void MarkEverythingChanged(MixerImage& image);
  static bool SameImage(const MixerImage& a, const MixerImage& b);
  void MergeHardwareChanges(MixerImage* image);
  // False (error recorded) when the mix or input is out of range.
  static bool CheckMixInput(StatusBlock* status, uint32_t mix, uint32_t input);
  static bool CheckInput(StatusBlock* status, uint32_t input);
  void SetRecordFlag(uint32_t input, uint8_t bit, bool on);

  AudioDevice& fDevice;
  MixerImage fImage{};
  bool fImageValid = false;
};
