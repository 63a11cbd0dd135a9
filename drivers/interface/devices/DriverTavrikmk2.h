// The Tavrikmk2 (model code 2, FireWire or USB) and the KeldorHD (model
// code 3, FireWire): the first units with the on-board DSP mixer. Beside
// the DSP base they keep the assignment register (phones assignment and
// the two optical modes), check the connection by reading the unit's
// mixer enable and assignments, and watch the status flags for the unit's
// own changes.
#pragma once

#include "drivers/interface/models/DriverDSP.h"

class DriverTavrikmk2 final : public DriverDSP {
 public:
  static constexpr uint32_t kModelCode = 2;
  static constexpr uint64_t kAssignmentAddress = 0xFFFFF0000C04ull;
  static constexpr uint64_t kSwitchAAddress = 0xFFFFF0000C14ull;
  static constexpr uint64_t kSwitchBAddress = 0xFFFFF0000C08ull;
  static constexpr uint32_t kAssignMarker = 0x03000000;

  DriverTavrikmk2(uint32_t productId, DeviceContext& context, ModelFactory* factory, const ModelDescriptor* descriptor,
                  uint32_t busKind);
  ~DriverTavrikmk2() override;

  bool CheckConnection() override;
  NTSTATUS InitializeHardware() override;
  bool HandleStatusFlags(uint32_t flags) override;
  void WriteMixerImage(uint8_t* image) override;
  void AfterClockChange() override;
  bool UsesStreamMode() override { return true; }

  void SetOpticalInputMode(uint32_t mode) override;
  void SetOpticalOutputMode(uint32_t mode) override;
  void SetPhonesAssign(uint32_t value) override;
  uint32_t GetDeviceFeatureWord() override;
  uint32_t GetItem10() override { return 0; }
  uint32_t GetItem12() override { return 0; }
  uint32_t GetReturnAssign() override;

  // The assignment register's word as it stands.
  uint32_t AssignmentWord() const;

 private:
  static NTSTATUS AssignmentReport(PDEVICE_OBJECT device, void* context, NTSTATUS status);
  void WriteAssignments();

  AsyncRequest* fAssignReadRequest = nullptr;
};

class DriverKeldorHD final : public DriverDSP {
 public:
  static constexpr uint32_t kModelCode = 3;
  static constexpr uint64_t kAssignmentAddress = 0xFFFFF0000C04ull;
  static constexpr uint64_t kStatusValueAddress = 0xFFFFF0000B24ull;

  DriverKeldorHD(uint32_t productId, DeviceContext& context, ModelFactory* factory, const ModelDescriptor* descriptor,
                 uint32_t busKind);
  ~DriverKeldorHD() override;

  bool CheckConnection() override;
  NTSTATUS InitializeHardware() override;
  bool HandleStatusFlags(uint32_t flags) override;
  bool UsesStreamMode() override { return false; }

  void ResetMixer(uint32_t) override { WriteRegister(kStreamModeAddress, 1024); }
  void SetItem1(uint32_t value) override { WriteRegister(kStatusValueAddress, value); }
  // The KeldorHD has no panel display.
  void WritePanelText(const uint8_t*, uint32_t) override {}
  void SetOpticalInputMode(uint32_t mode) override;
  void SetOpticalOutputMode(uint32_t mode) override;
  void SetPhonesAssign(uint32_t value) override;
  uint32_t GetDeviceFeatureWord() override;
  uint32_t GetItem10() override { return 0; }
  uint32_t GetItem12() override { return 0; }
  uint32_t GetReturnAssign() override;

  // Executes the status-value read; its completion tells the audio device.
  void ReadStatusValue();

 private:
  static NTSTATUS StatusValueReport(PDEVICE_OBJECT device, void* context, NTSTATUS status);
  void WriteAssignments();

  AsyncRequest* fStatusValueRequest = nullptr;
};
