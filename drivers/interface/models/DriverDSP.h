// The base of every driver model whose unit has an on-board DSP mixer: the
// parser of the unit's 4-byte device packets (mixer state and meters), the
// meter model and the mixer-meter read-out, the mix-entry writes, the
// command register (front panel, meter source, mixer enable), the
// stream-mode register, hardware presets and device information blocks,
// the boot version and the shared clock-configuration rule.
//
// Device packets arrive from the transport's notification or stream
// context and touch only the device image, the staging area and the meter
// model; the API path reads the images under the shell's mutex.
// fStreamMode changes only under its spin lock, since both the period path
// (PeriodHook) and the API path set it.
#pragma once

#include <cstdint>

#include "drivers/interface/models/Driver.h"
#include "drivers/interface/models/MeterModel.h"

class DriverDSP : public Driver {
 public:
  static constexpr uint32_t kStreamModeIdle = 2560;
  static constexpr uint32_t kStreamModeLowFlag = 2304;
  static constexpr uint32_t kStreamModeSecond = 1280;
  static constexpr uint64_t kCommandAddress = 0xFFFFF0000B2Cull;
  static constexpr uint64_t kStreamModeAddress = 0xFFFFF0000B1Cull;
  static constexpr uint64_t kBootVersionAddress = 0xFFFFF0000B28ull;
  static constexpr uint64_t kMixEntryBase = 0xFFFFF0004000ull;
  static constexpr uint64_t kMixOutputBase = 0xFFFFF0000C20ull;
  static constexpr uint64_t kMixerEnableAddress = 0xFFFFF0000C18ull;
  static constexpr uint64_t kPanelTextAddress = 0xFFFFF0000C60ull;
  static constexpr uint64_t kPresetNameAddress = 0xFFFFF0000C40ull;
  static constexpr uint64_t kPresetCommandAddress = 0xFFFFF0000C50ull;
  static constexpr uint64_t kInfoBlockBase = 0xFFFFF0005000ull;
  // Readiness wait of PrepareStart on the internal clock.
  static constexpr uint32_t kReadyStepMs = 250;
  static constexpr uint32_t kReadySteps = 20;

  DriverDSP(uint32_t productId, DeviceContext& context, ModelFactory* factory, const ModelDescriptor* descriptor,
            uint32_t busKind);
  ~DriverDSP() override;
  void ReleaseModelRequests() override;

  // ---- model hooks ----
  void OnUnmutePending() override;
  void HandleDevicePacket(const uint8_t* bytes) override;
  void OnLockLost(SharedStreamStatus* status) override;
  bool CheckConnection() override = 0;
  bool ClearsFlagOnStop() override { return true; }
  uint32_t ComposeControlQuadlet(uint32_t flags) override;
  NTSTATUS InitializeHardware() override;
  void ReadBootVersion(PKEVENT event, uint32_t kind, char16_t* out) override;
  bool HandleStatusFlags(uint32_t flags) override = 0;
  uint32_t ComputeClockConfig(StatusBlock* status, const ClockRoute& route, uint32_t rateIndex,
                              uint32_t monitorWord, uint32_t clockFlags) override;
  uint32_t ClockToInternal(uint32_t word) override { return word & ~7u; }
  void PrepareStart(StatusBlock* status, uint32_t blockCount, const void* layout) override;
  virtual void WriteCommand(uint32_t value);
  virtual void WriteMixerChanges(uint8_t* image);
  void WriteMixerImage(uint8_t* image) override {
    if (image) WriteMixerChanges(image);
  }
  // kind 1 (the timecode reader listening), 2 (locked), else idle.
  virtual void SetStreamMode(uint32_t kind);
  virtual void PollConfigRegister();
  virtual bool UsesStreamMode() = 0;
  virtual bool HasStreamModeFlag() { return false; }
  virtual void WriteMixes(uint8_t* image);

  // ---- services ----
  void SetAudioDevice(AudioDeviceHooks* device) override;
  void PeriodHook() override;
  void GetMixerMeters(const uint8_t* request8, uint8_t* result144) override;
  void SetPanelOwner(uint32_t owner, uint32_t first, uint32_t second) override;
  void RefreshPanels() override;
  void SendPanelEvent(uint32_t channel, uint32_t value, uint32_t flag, uint32_t c) override;
  void WritePanelText(const uint8_t* bytes, uint32_t length) override;
  void RecallHardwarePreset(uint32_t index) override;
  uint32_t ReadDeviceInfoBlock(uint32_t index, uint8_t* block16) override;
  void StoreHardwarePreset(uint32_t index, const uint8_t* name16) override;
  void OnLayoutChanged() override;
  uint32_t GetDeviceFeatureWord() override = 0;
  uint32_t GetReturnAssign() override = 0;

  MeterModel* GetMeters() const { return fMeters; }
  uint32_t GetDisplayedMix() const { return fDisplayedMix; }
  uint32_t GetStreamMode() const { return fStreamMode; }
  uint32_t GetPresetCount() const { return fPresetCount; }

 protected:
  // Sixteen characters of a text as four big-endian quadlets (spaces for
  // the missing ones) to four registers from `first`.
  void WriteText16(uint64_t first, const uint8_t* bytes, uint32_t length);
  static NTSTATUS ConfigPollDone(PDEVICE_OBJECT device, void* context, NTSTATUS status);

  MeterModel* fMeters = nullptr;
  uint32_t fMixerInputs = 0;
  uint8_t fMeterMixChanged = 1;
  uint32_t fDisplayedMix = 0;
  uint8_t fPeakRejected = 1;
  uint32_t fPacketMix = 0;
  uint32_t fPacketInput = 0;
  uint32_t fClockFlags = 0;
  uint32_t fRateMask = 0;
  uint32_t fRateShift = 0;
  uint32_t fPresetCount = 16;
  uint16_t fStreamMode = kStreamModeIdle;
  AsyncRequest* fStreamModeRequest = nullptr;
  // The frame being staged: packets counted per kind, and per input its
  // level, pan and flags.
  uint32_t fLevelPackets = 0;
  uint32_t fPanPackets = 0;
  uint32_t fFlagPackets = 0;
  struct Staged {
    uint16_t level;
    uint8_t pan;
    uint8_t flags;
  };
  Staged fStaging[32] = {};
  KSPIN_LOCK fStreamModeLock;
  AsyncRequest* fConfigPollRequest = nullptr;
};
