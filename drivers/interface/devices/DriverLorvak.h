// The Lorvak (model code 6) and the Sollen4 (model code 21), FireWire or
// USB: ten mixer inputs whose unit numbers exchange 4/8 and 5/9, a phones
// field as the only assignment, input settings in registers of their own,
// and a start that waits for the unit's ready report while it clocks from
// an external source.
#pragma once

#include "drivers/interface/devices/DriverSollenFamily.h"

class DriverLorvak : public DriverSollenFamily {
 public:
  static constexpr uint32_t kModelCode = 6;
  static constexpr uint32_t kPhonesMarker = 0x01000000;

  DriverLorvak(uint32_t productId, DeviceContext& context, ModelFactory* factory, const ModelDescriptor* descriptor,
               uint32_t busKind);
  ~DriverLorvak() override;

  void HandleDevicePacket(const uint8_t* bytes) override { ParseFamilyPacket(bytes); }
  bool CheckConnection() override;
  void HandleStatusWord(uint32_t word) override { HandleReadyWord(word); }
  void WriteMixerImage(uint8_t* image) override { WriteInputSettings(image); }
  uint32_t ComposeControlQuadlet(uint32_t flags) override;
  NTSTATUS InitializeHardware() override;
  bool HandleStatusFlags(uint32_t) override { return false; }
  uint32_t ComputeClockConfig(StatusBlock* status, const ClockRoute& route, uint32_t rateIndex, uint32_t monitorWord,
                              uint32_t clockFlags) override;
  void WriteMixes(uint8_t* image) override { WriteFamilyMixes(image); }

  uint32_t GetOutputDimGain(uint32_t pair) override;
  void CopyMixerState(const uint8_t*) override {}
  void SendPanelEvent(uint32_t channel, uint32_t kind, uint32_t flag, uint32_t c) override;
  void SetPhonesAssign(uint32_t value) override;
  uint32_t GetDeviceFeatureWord() override { return 6; }
  uint32_t GetItem10() override { return 0; }
  uint32_t GetItem12() override { return 0; }
  uint32_t GetReturnAssign() override { return 4; }

  uint32_t ClockCode() const { return fClockCode; }
  // 4 and 8, 5 and 9 exchanged.
  static uint32_t Exchange(uint32_t input);

 protected:
  uint32_t UnitInput(uint32_t input) override { return Exchange(input); }
  bool ClearsPacketKind() override { return true; }
  uint32_t ReportedBit4Inputs() override { return 4; }
  uint8_t MixOutputFromPacket(uint32_t mix, uint8_t b) override { return static_cast<uint8_t>((b & 0x10) | (mix + 1)); }
  uint32_t MixOutputCode(uint32_t mix, uint8_t) override;
  void StoreMeter(const uint8_t* packet) override;
  void WriteTwoBitSettings(const uint8_t* records) override { WriteTwoBitGroup(records, 0, 2, 0xF0000C80ull); }
  void WritePairSettings(const uint8_t* records) override { WritePairGroup(records, 0, 3, 0xF0000C84ull); }
  bool ClocksExternally() override { return fClockCode == 2; }
  void AfterReadyWord(uint32_t word) override { TrackPedal(word >> 24); }

  uint32_t fClockCode = 0;
};

class DriverSollen4 final : public DriverLorvak {
 public:
  static constexpr uint32_t kModelCode = 21;

  using DriverLorvak::DriverLorvak;

 protected:
  void WriteTwoBitSettings(const uint8_t* records) override { WriteTwoBitGroup(records, 0, 4, 0xF0000C80ull); }
};
