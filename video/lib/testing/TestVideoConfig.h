// The configuration of a test-family device over its register space. It
// polls as every configuration does (status from the device's connected
// flag and status bits), keeps its settings signature in register 768 and
// answers the engine's priority requests with 0 (taken or released).
#pragma once

#include <memory>

#include "video/lib/VideoConfig.h"
#include "video/lib/testing/TestVideoDevice.h"

class TestVideoConfig : public VideoConfig {
 public:
  // A mode register whose rate code sits in bits 12-15.
  class TestConfigMode : public ConfigMode {
   public:
    using ConfigMode::ConfigMode;
    uint32_t GetFrameRateCode() const override;
    double GetFrameRate() const override;
    bool IsNTSC() const override;
    bool IsProgressive() const override;
    uint32_t GetPulldown() const override;
    void SetFrameRateCode(uint32_t code) override;
    void SetFrameRate(double rate) override;
    void ValidateFrameRate() override;
    void Apply() override;
  };

  TestVideoConfig(const VideoService& service, std::shared_ptr<TestVideoDevice> device);
  ~TestVideoConfig() override;

  bool ReadRegister(unsigned long address, unsigned long& value) override;
  bool WriteRegister(unsigned long address, unsigned long value) override;
  void LoadSettings() override;
  unsigned long GetFrameDelay() override;
  unsigned long GetCaptureFrameDelay() override;
  double GetPlaybackFrameDelay() override;
  unsigned long GetConversionFrameDelay() override;
  bool SetOperationMode(unsigned long mode, int writeMode) override;
  void SetInputSource(unsigned long source, int writeMode) override;
  void SetTimecodeDestination(unsigned long value, int writeMode) override;
  void SetSDITimecodeType(unsigned long value, int writeMode) override;
  unsigned long GetTimecodeSource() override;
  unsigned long GetTimecodeDestination() override;
  unsigned long GetSDITimecodeType() override;
  void SetTimecodeSource(unsigned long value, int writeMode) override;
  void SetPausedInterlaceMode(unsigned long value, int writeMode) override;
  void SetPausedInterlacedField(unsigned long value, int writeMode) override;
  void SetHDMIOutputDVI(unsigned long value, int writeMode) override;
  void SetNTSCSetup(unsigned long value, int writeMode) override;
  void SetHDMIOutputColor(unsigned long value, int writeMode) override;
  void SetComponentAnalogFormat(unsigned long value, int writeMode) override;
  void SetPlaybackClockSource(unsigned long value, int writeMode) override;
  void SetAutoDetectFormat(unsigned long value, int writeMode) override;
  bool IsVideoEnabled() override;
  bool IsPlaybackOnly() override;
  bool IsDefaultModePlayback() override;
  unsigned long GetInputSource() override;
  unsigned long GetPausedInterlaceMode() override;
  unsigned long GetPausedInterlacedField() override;
  unsigned long GetOperationMode() override;
  unsigned long GetAutoDetectFormat() override;
  unsigned long GetPlaybackClockSource() override;
  bool SupportsFormat(const VideoFormat& format) override;
  UString GetFormatDescription(const VideoFormat& format, const UString& rateText) override;
  UString GetInputSourceName(unsigned long index) override;
  UString GetDriverVersionString() override;
  unsigned long GetFirmwareVersion() override;
  unsigned long GetBootloaderVersion() override;
  ConfigMode* GetCaptureConfigMode() override;
  ConfigMode* GetPlaybackConfigMode() override;
  void Update() override;
  unsigned long GetIsochPriority() override;
  unsigned long SetIsochPriority(unsigned long priority) override;
  unsigned long GetHardwareError() override;
  bool CanSendTimecode() override;
  // Keeps the time with the frame (hours, minutes, seconds and frames from
  // the high byte down) and in the device's list.
  void SendFrameTimecode(unsigned long frameIndex, const TimeCodeTime& time, bool dropFrame, bool converted,
                         unsigned long continuity, VideoFrame& frame) override;

  TestVideoDevice& GetDevice() { return *fDevice; }
  // The device reports a mode change at the next poll.
  void MarkModeChanged() { fModeChanged = true; }
  // The mirrors a test sets and reads directly.
  RegisterMirror& Register12() { return fRegister12; }
  RegisterMirror& Register544() { return fRegister544; }
  RegisterMirror& Register792() { return fRegister792; }

 private:
  std::shared_ptr<TestVideoDevice> fDevice;
  TestConfigMode fCaptureMode;
  TestConfigMode fPlaybackMode;
  unsigned long fIsochPriority = 0;
};
