// The Ostrel (model code 4), the Vindle (model code 7) and the updater
// (model code 5, a unit present only to have its firmware updated), on the
// DSP base. The Ostrel and the Vindle program phones, optical modes and
// input settings through the assignment register and a few more, and
// watch them with asynchronous reads.
#pragma once

#include "drivers/interface/devices/DriverSollenFamily.h"
#include "drivers/interface/models/DriverDSP.h"

class DriverOstrel final : public DriverDSP {
 public:
  static constexpr uint32_t kModelCode = 4;
  static constexpr uint64_t kAssignmentAddress = 0xFFFFF0000C04ull;
  static constexpr uint64_t kConfigAddress = 0xFFFFF0000B14ull;
  static constexpr uint64_t kInputAddress = 0xFFFFF0000C1Cull;
  static constexpr uint32_t kStatusBitsMask = 0x9000000;

  DriverOstrel(uint32_t productId, DeviceContext& context, ModelFactory* factory, const ModelDescriptor* descriptor,
               uint32_t busKind);
  ~DriverOstrel() override;

  bool CheckConnection() override;
  void WriteMixerImage(uint8_t* image) override;
  NTSTATUS InitializeHardware() override;
  uint32_t BeforeStop(StatusBlock* status, bool final) override;
  uint32_t BeforePrepare(StatusBlock* status) override;
  bool HandleStatusFlags(uint32_t flags) override;
  void AfterClockChange() override;
  bool UsesStreamMode() override { return true; }

  void SetOpticalInputMode(uint32_t mode) override;
  void SetOpticalOutputMode(uint32_t mode) override;
  void SetPhonesAssign(uint32_t value) override;
  uint32_t GetDeviceFeatureWord() override;
  uint32_t GetItem10() override { return ChannelCount(fOpticalInputMode); }
  uint32_t GetItem12() override { return ChannelCount(fOpticalOutputMode); }
  uint32_t GetReturnAssign() override;

  uint32_t StatusBits() const { return fStatusBits; }

 private:
  static NTSTATUS AssignmentRead(PDEVICE_OBJECT, void* context, NTSTATUS status);
  static NTSTATUS StatusBitRead(PDEVICE_OBJECT, void* context, NTSTATUS status);
  static NTSTATUS InputRead(PDEVICE_OBJECT, void* context, NTSTATUS status);
  void ApplyInputs(uint32_t value);
  void WriteAssignments();
  uint32_t ChannelCount(uint32_t opticalMode);
  uint32_t OldFirmwareStop();

  AsyncRequest* fAssignReadRequest = nullptr;
  AsyncRequest* fConfigReadRequest2 = nullptr;
  AsyncRequest* fInputReadRequest = nullptr;
  uint32_t fInitialConfig = 0;
  uint32_t fStatusBits = 0;
};

// The Vindle shares the Lorvak family's meter read-out; its packets,
// mixes and panel are the DSP base's.
class DriverVindle final : public DriverSollenFamily {
 public:
  static constexpr uint32_t kModelCode = 7;

  DriverVindle(uint32_t productId, DeviceContext& context, ModelFactory* factory, const ModelDescriptor* descriptor,
               uint32_t busKind);
  ~DriverVindle() override;

  bool CheckConnection() override;
  void WriteMixerImage(uint8_t* image) override;
  NTSTATUS InitializeHardware() override;
  bool HandleStatusFlags(uint32_t flags) override;
  void WritePanelText(const uint8_t* bytes, uint32_t length) override { DriverDSP::WritePanelText(bytes, length); }

  void SetPhonesAssign(uint32_t value) override;
  void SetMainsOutsVolumeAssign(uint32_t value) override;
  uint32_t GetDeviceFeatureWord() override { return 10; }
  uint32_t GetItem10() override { return 0; }
  uint32_t GetItem12() override { return 0; }
  uint32_t GetReturnAssign() override { return 7; }

 protected:
  uint8_t MixOutputFromPacket(uint32_t, uint8_t b) override { return b & 0x1F; }
  uint32_t MixOutputCode(uint32_t, uint8_t output) override { return output & 0xF; }
  void StoreMeter(const uint8_t*) override {}
  void WriteTwoBitSettings(const uint8_t*) override {}
  void WritePairSettings(const uint8_t*) override {}
  bool ClocksExternally() override { return false; }

 private:
  static NTSTATUS AssignmentRead(PDEVICE_OBJECT, void* context, NTSTATUS status);
  void WriteAssignments();

  AsyncRequest* fAssignReadRequest = nullptr;
};

// Present only for its firmware update: it creates nothing, writes
// nothing through the model's own writes and never counts as connected.
class DriverUpdater final : public DriverDSP {
 public:
  static constexpr uint32_t kModelCode = 5;

  using DriverDSP::DriverDSP;
  ~DriverUpdater() override { ReleaseTransport(); }

  bool CheckConnection() override { return false; }
  void WriteMixerImage(uint8_t*) override {}
  NTSTATUS WriteRegister(uint64_t, uint32_t) override { return STATUS_SUCCESS; }
  NTSTATUS InitializeHardware() override { return STATUS_SUCCESS; }
  bool HandleStatusFlags(uint32_t) override { return false; }
  bool UsesStreamMode() override { return false; }
  uint32_t GetDeviceFeatureWord() override { return 0; }
  uint32_t GetItem10() override { return 0; }
  uint32_t GetItem12() override { return 0; }
  uint32_t GetReturnAssign() override { return 0; }
};
