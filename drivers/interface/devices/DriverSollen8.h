// The Sollen8 (model code 8, FireWire) and its USB form (model code 9):
// one optical port a direction, a third optical mode and a rate state in
// the assignment register, and a mixer enable pulsed at the connection
// check. The USB form numbers phones 1 and 2 the other way round, reads
// and writes its input settings in registers of their own and waits for
// the unit's ready report before it starts on an external clock.
#pragma once

#include "drivers/interface/devices/DriverSollenFamily.h"

class DriverSollen8 : public DriverSollenFamily {
 public:
  static constexpr uint32_t kModelCode = 8;

  DriverSollen8(uint32_t productId, DeviceContext& context, ModelFactory* factory, const ModelDescriptor* descriptor,
                uint32_t busKind);
  ~DriverSollen8() override;

  bool CheckConnection() override;
  NTSTATUS InitializeHardware() override;
  bool HandleStatusFlags(uint32_t flags) override;
  void WriteMixerImage(uint8_t* image) override;

  void ReadAssignments() override;
  void SetOpticalInputMode(uint32_t mode) override;
  void SetOpticalOutputMode(uint32_t mode) override;
  void SetPhonesAssign(uint32_t value) override;
  void SetRateState(uint32_t value) override;
  uint32_t GetItem10() override { return fOpticalInputMode == 1 ? 18 : 10; }
  uint32_t GetItem12() override { return fOpticalOutputMode == 1 ? 14 : 6; }
  uint32_t GetDeviceFeatureWord() override { return GetItem10() - 2; }
  uint32_t GetReturnAssign() override { return fOpticalOutputMode == 1 ? 6 : 2; }

  // The host's phones assignment as the unit codes it, and back.
  virtual uint32_t MapPhonesToUnit(uint32_t code) { return code; }
  virtual uint32_t MapPhonesFromUnit(uint32_t code) { return code; }

 protected:
  virtual const char* SourceName() const { return "DriverSollen8"; }
  void WriteAssignments();
  uint8_t MixOutputFromPacket(uint32_t, uint8_t b) override { return b & 0x1F; }
  uint32_t MixOutputCode(uint32_t, uint8_t output) override { return output & 0xF; }
  void StoreMeter(const uint8_t*) override {}
  void WriteTwoBitSettings(const uint8_t*) override {}
  void WritePairSettings(const uint8_t*) override {}
  bool ClocksExternally() override { return false; }

  AsyncRequest* fAssignReadRequest = nullptr;

 private:
  static NTSTATUS AssignmentReport(PDEVICE_OBJECT device, void* context, NTSTATUS status);
};

class DriverSollen8USB final : public DriverSollen8 {
 public:
  static constexpr uint32_t kModelCode = 9;

  DriverSollen8USB(uint32_t productId, DeviceContext& context, ModelFactory* factory,
                   const ModelDescriptor* descriptor, uint32_t busKind);
  ~DriverSollen8USB() override;

  NTSTATUS InitializeHardware() override;
  void HandleDevicePacket(const uint8_t* bytes) override { ParseFamilyPacket(bytes); }
  void HandleStatusWord(uint32_t word) override { HandleReadyWord(word); }
  void WriteMixerImage(uint8_t* image) override { WriteInputSettings(image); }
  void WriteMixes(uint8_t* image) override { WriteFamilyMixes(image); }
  uint32_t ComputeClockConfig(StatusBlock* status, const ClockRoute& route, uint32_t rateIndex, uint32_t monitorWord,
                              uint32_t clockFlags) override;

  uint32_t GetItem10() override { return fOpticalInputMode == 1 ? 20 : 12; }
  uint32_t GetItem12() override { return fOpticalOutputMode == 1 ? 12 : 4; }
  uint32_t GetDeviceFeatureWord() override { return GetItem10() - 4; }

  // The unit has phones 1 and 2 the other way round.
  uint32_t MapPhonesToUnit(uint32_t code) override { return Exchange(code); }
  uint32_t MapPhonesFromUnit(uint32_t code) override { return Exchange(code); }
  static uint32_t Exchange(uint32_t code) { return code == 1 ? 2 : code == 2 ? 1 : code; }

  uint32_t ClockSource() const { return fClockSource; }

 protected:
  const char* SourceName() const override { return "DriverSollen8USB"; }
  uint8_t MixOutputFromPacket(uint32_t, uint8_t b) override {
    return static_cast<uint8_t>((b & 0x10) | Exchange(b & 0xF));
  }
  uint32_t MixOutputCode(uint32_t, uint8_t output) override { return Exchange(output & 0xF); }
  void StoreMeter(const uint8_t* packet) override;
  void WriteTwoBitSettings(const uint8_t* records) override;
  void WritePairSettings(const uint8_t* records) override;
  bool ClocksExternally() override { return fClockSource == 3; }
  void BeforeReadyWord(uint32_t word) override { HandleStatusFlags(word >> 24); }

 private:
  uint32_t fClockSource = 0;
};
