// The configuration of one FireWire video interface (Quiven3, software ID
// 20; Quiven4, 36). Every setting is a bit field of a register of the
// interface's configuration node, read and written one quadlet at a time
// through the FireWire video driver. It keeps the five mode words in
// their mode objects, chooses and commits the current playback mode, turns
// the driver's notifications for its node into status bits and change
// notifications, writes factory defaults into a blank interface, and offers
// the FireWire-only operations of the isoc, capture and playback.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "video/lib/VideoConfig.h"
#include "video/lib/VideoDriverClient.h"
#include "video/lib/firewire/FireWireConfigMode.h"

class FireWireVideoConfig;

// Hears the driver for the configuration node and hands its notifications
// to the configuration.
class Quiven3DriverNodeClient : public VideoDriverClient {
 public:
  Quiven3DriverNodeClient(FireWireVideoConfig* config, uint32_t node);
  ~Quiven3DriverNodeClient() override;
  void HandleNotification(uint32_t code, uint32_t node, uint32_t a, uint32_t b) override;
  uint32_t GetNode() const { return fNode; }

 private:
  FireWireVideoConfig* fConfig;
  uint32_t fNode;
};

class FireWireVideoConfig : public VideoConfig {
 public:
  // Status bits of this family.
  static constexpr uint32_t kStatusInputFormatChanged = 1u << 3;
  static constexpr uint32_t kStatusInputSourceChanged = 1u << 22;
  static constexpr uint32_t kStatusPriorityChanged = 1u << 23;
  static constexpr uint32_t kStatusReenumerating = 1u << 25;
  static constexpr uint32_t kStatusBack = 1u << 26;
  static constexpr uint32_t kStatusAvidChanged = 1u << 30;
  // The settings signature in register 768's low half.
  static constexpr uint32_t kSignature = 0x0CA2;
  // The node-state event code of bus resets and node changes.
  static constexpr uint32_t kNodeStateEvent = 0x78706E70;  // 'xpnp'
  static constexpr uint32_t kFPGASpaceStratix = 0x200000;
  static constexpr uint32_t kFPGASpaceVirtex = 0x300000;

  explicit FireWireVideoConfig(const VideoService& service);
  ~FireWireVideoConfig() override;

  // ---- VideoConfig ----
  FireWireVideoConfig* GetFireWireVideoConfig(bool unused) override;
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
  FireWireConfigMode* GetFireWireCaptureConfigMode() override;
  FireWireConfigMode* GetFireWirePlaybackConfigMode() override;
  void Update() override;
  unsigned long GetIsochPriority() override;
  unsigned long SetIsochPriority(unsigned long priority) override;
  unsigned long GetHardwareError() override;
  bool CanSendTimecode() override;
  void SendTimecode(unsigned long frameIndex, unsigned long hours, unsigned long minutes, unsigned long seconds,
                    unsigned long frames, bool dropFrame, bool fieldFlag, bool hoursFlag, VideoFrame& frame) override;

  // ---- this family's operations, in slot order ----
  virtual void SetHDMIOutputSource(unsigned long value, int writeMode);
  virtual void SetPulldownMode(unsigned long value, int writeMode);
  virtual void SetUpConvertSharpness(unsigned long value, int writeMode);
  virtual void SetNTSCBroadcastLegalizer(unsigned long value, int writeMode);
  virtual void SetPALBroadcastLegalizer(unsigned long value, int writeMode);
  virtual void SetSDDeinterlacing(unsigned long value, int writeMode);
  virtual void SetProcessingFlag11(unsigned long value, int writeMode);
  virtual void SetUpConvertMode(unsigned long value, int writeMode);
  virtual void SetDownConvertMode(unsigned long value, int writeMode);
  virtual void SetSDComponentOutputColor(unsigned long value, int writeMode);
  virtual void SetHDComponentOutputColor(unsigned long value, int writeMode);
  virtual void SetPreviewFormat(unsigned long value, int writeMode);
  virtual void SetPlaybackOptionField(unsigned long value, int writeMode);
  virtual void SetModeFlag22(unsigned long value, int writeMode);
  virtual void SetModeFlag23(unsigned long value, int writeMode);
  virtual bool SetIsochChannel(unsigned long channel, unsigned long speed, int writeMode);
  virtual void SetStreamControl(unsigned long value);
  virtual bool IsSDInput();
  virtual bool IsHDInput();
  virtual unsigned long GetPulldownMode();
  virtual unsigned long GetUpConvertSharpness();
  virtual unsigned long GetNTSCBroadcastLegalizer();
  virtual unsigned long GetPALBroadcastLegalizer();
  virtual unsigned long GetSDDeinterlacing();
  virtual unsigned long GetProcessingFlag11();
  virtual unsigned long GetHDMIOutputSource();
  virtual unsigned long GetUpConvertMode();
  virtual unsigned long GetDownConvertMode();
  virtual unsigned long GetSDComponentOutputColor();
  virtual unsigned long GetHDComponentOutputColor();
  virtual unsigned long GetPreviewFormat();
  virtual unsigned long GetPlaybackOptionField();
  virtual unsigned long GetModeFlag22();
  virtual unsigned long GetModeFlag23();
  virtual bool IsFullRasterBandwidthSupported(unsigned long value);
  virtual void SetFullRasterBandwidth(unsigned long value, int writeMode);
  virtual unsigned long GetFullRasterBandwidth();
  virtual unsigned long GetAudioBankSource(unsigned long bank, bool flag);
  virtual void SetAudioBankSource(unsigned long bank, bool flag, unsigned long value, int writeMode);
  virtual unsigned long GetAudioBankMode();
  virtual void SetAudioBankMode(unsigned long value, int writeMode);
  virtual unsigned long GetAudioBankLayout();
  virtual void SetAudioBankLayout(unsigned long value, int writeMode);
  virtual bool GetAvidMode();
  virtual unsigned long SetAvidMode(bool on);
  // True when the stream and the audio together need more than the link
  // carries per cycle.
  virtual bool CheckFireWireBandwidth(unsigned long speed, unsigned long packetBytes);
  virtual void SetPlaybackConfigMode(FireWireConfigMode* mode);
  virtual FireWireConfigMode* GetNTSCPlaybackMode();
  virtual FireWireConfigMode* GetPALPlaybackMode();
  virtual FireWireConfigMode* Get720pPlaybackMode();
  virtual FireWireConfigMode* Get1080iPlaybackMode();
  virtual FireWireConfigMode* GetPlaybackModeByKind(unsigned long kind);
  virtual unsigned long GetPlaybackModeKind(const ConfigMode* mode);
  // The current playback mode's word to register 56; the current mode.
  virtual ConfigMode* CommitPlaybackMode();
  virtual void SetPlaybackOnly(bool on);
  virtual void SetVideoEnabled(bool on, int writeMode);
  virtual unsigned long ReadFPGAStatus();
  // 4 without data; else the driver's status error (0 success).
  virtual unsigned long UploadConfig(unsigned long target, const void* data, unsigned long size);
  virtual unsigned long ReadFPGARegister(unsigned long space, unsigned long reg);
  virtual void WriteFPGARegister(unsigned long space, unsigned long reg, unsigned long value, bool remember);
  virtual void DumpGateInfo(unsigned long n);
  virtual void SendAuxiliaryRequest(unsigned long value);
  virtual void HandleDriverEvent(uint32_t code, uint32_t value);

  // ---- not virtual ----
  // Register 812 as set: the bank mode (bits 12-13), the bank layout (bit
  // 14) and the 3-bit bank sources.
  uint32_t GetAudioRoutingWord() const { return fRegister812.GetValue(); }
  uint32_t GetNode() const;
  uint32_t GetClientID() const;
  const std::vector<std::pair<uint32_t, uint32_t>>& GetFPGAReplayList() const { return fReplay; }
  void ClearFPGAReplayList() { fReplay.clear(); }
  // The mode register (48), which a bus reset makes the device forget.
  RegisterMirror* GetModeRegister() { return &fRegister48; }
  bool IsReloadPending() const { return fReloadNeeded; }
  bool IsModeChangePending() const { return fModeChanged; }
  // The current playback mode's flags: the bits of its word below the
  // standard (0-3), which the mode objects leave as read; bit 0 asks for
  // the host's sync timing. False without a playback mode read from the
  // unit.
  bool GetPlaybackModeFlags(uint32_t& flags);
  // The unit's kind: kDeviceKindTwoPairs for the Quiven4, with two channel
  // pairs of audio per direction, kDeviceKindOnePair for the Quiven3.
  static constexpr uint32_t kDeviceKindOnePair = 512;
  static constexpr uint32_t kDeviceKindTwoPairs = 768;
  uint32_t GetDeviceKind();

 private:
  void SelectPlaybackMode();
  void RefreshTimecodeFlag();
  static uint32_t ComputeAudioBandwidth(uint32_t m, uint32_t s);
  // Reads a register into its mirror as the device's own value.
  bool LoadAsWritten(RegisterMirror& mirror);
  // Register 48 bits 30-31 := playback, written as forced or changed.
  void ForcePlaybackOperation(bool always);
  uint32_t NodeProperty(uint32_t key);
  RegisterMirror* MirrorOf(uint32_t address);

  RegisterMirror fRegister48;
  std::unique_ptr<Quiven3DriverNodeClient> fNodeClient;
  std::unique_ptr<CaptureConfigMode> fCaptureMode;
  std::unique_ptr<PlaybackPALConfigMode> fPALMode;
  std::unique_ptr<PlaybackNTSCConfigMode> fNTSCMode;
  std::unique_ptr<Playback720pConfigMode> f720pMode;
  std::unique_ptr<Playback1080iConfigMode> f1080iMode;
  FireWireConfigMode* fPlaybackMode = nullptr;
  RegisterMirror fRegister56;
  RegisterMirror fRegister16;
  RegisterMirror fRegister20;
  RegisterMirror fRegister64;
  RegisterMirror fRegister520;
  RegisterMirror fRegister804;
  RegisterMirror fRegister812;
  RegisterMirror fRegisterBootloader;
  std::vector<std::pair<uint32_t, uint32_t>> fReplay;
  uint32_t fAuxiliaryValue = 0;
  bool fDeviceBack = false;
  bool fVideoWasEnabled = true;
};
