// PCIVideoConfig: the configuration of one PCI or Thunderbolt video card
// over one "cnfg" connection of the PCI video driver. Every setting is a
// card value the driver addresses by number; the configuration keeps a
// mirror of each value it uses, writes by the setters' write modes, keeps
// the mirrors current from the driver's change notifications and turns
// what it sees into status bits for its listeners. It also starts and
// stops the card's video stream for the PCI engine.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "framework/app/Mutex.h"
#include "video/lib/PCIVideoServiceClient.h"
#include "video/lib/VideoConfig.h"

class PCIVideoServiceImpl;

// The mode word (card value 48) as capture and playback see it.
class VideoConfig::PCIConfigMode : public ConfigMode {
 public:
  using ConfigMode::ConfigMode;
  virtual void SetResolutionCode(uint32_t code) = 0;
  virtual uint32_t GetResolutionCode() const = 0;
};

class PCIConfigModeImpl : public VideoConfig::PCIConfigMode {
 public:
  static constexpr uint32_t kAddress = 48;
  explicit PCIConfigModeImpl(VideoConfig& owner) : PCIConfigMode(owner, kAddress), fConfig(owner) {}
  uint32_t GetFrameRateCode() const override;
  double GetFrameRate() const override;
  bool IsNTSC() const override;
  bool IsProgressive() const override;
  uint32_t GetPulldown() const override;
  void SetFrameRateCode(uint32_t code) override;
  void SetFrameRate(double fps) override;
  void ValidateFrameRate() override;
  void Apply() override;
  void SetResolutionCode(uint32_t code) override;
  uint32_t GetResolutionCode() const override;

  // The rate of a rate code (bits 12-14), and the code of a rate (29.97
  // for a rate it does not know).
  static double RateOfCode(uint32_t code);
  static uint32_t CodeOfRate(double fps);

 private:
  // Changes only the current word; marks the settings changed when it now
  // differs from the word last written.
  void SetCurrent(uint32_t word);
  VideoConfig& fConfig;
};

class PCIVideoConfig : public VideoConfig, public PCIVideoServiceClient::Client {
 public:
  // Card values.
  static constexpr uint32_t kModeWord = 48;
  static constexpr uint32_t kFirmwareVersion = 72;
  static constexpr uint32_t kBootloaderVersion = 76;
  static constexpr uint32_t kRingFormat = 92;
  static constexpr uint32_t kDetectedInput = 96;
  static constexpr uint32_t kValue104 = 104;
  static constexpr uint32_t kColorEnable = 112;
  static constexpr uint32_t kCaptureOffset = 140;
  static constexpr uint32_t kCaptureSlope = 144;
  static constexpr uint32_t kCapturePower = 148;
  static constexpr uint32_t kPlaybackOffset = 152;
  static constexpr uint32_t kPlaybackSlope = 156;
  static constexpr uint32_t kPlaybackPower = 160;
  static constexpr uint32_t kDetectedReference = 164;
  static constexpr uint32_t kSaturation = 168;
  static constexpr uint32_t kComponentCopy = 548;
  static constexpr uint32_t kNTSCSetupCopy = 552;
  static constexpr uint32_t kDVICopy = 560;
  static constexpr uint32_t kSignature = 768;
  static constexpr uint32_t kStereoLinks = 808;
  static constexpr uint32_t kAudioRate = 0x2000001;
  static constexpr uint32_t kCommand = 0x2000002;
  static constexpr uint32_t kTrimsFirst = 0x2000003;
  static constexpr uint32_t kInputBanks = 0x2000004;
  static constexpr uint32_t kTrimsSecond = 0x2000007;
  static constexpr uint32_t kHDMIInputStatus = 0x200000E;
  static constexpr uint32_t kSDIInputStatus = 0x200000F;
  static constexpr uint32_t kIsoc = 0x69736F63;  // 'isoc'
  static constexpr uint32_t kVideoActive = 0x76616374;  // 'vact'
  static constexpr uint32_t kSignatureValue = 0x0B08;

  // Status bits of this family.
  static constexpr uint32_t kStatusInputFormatChanged = 1u << 6;
  static constexpr uint32_t kStatusControlWordChanged = 1u << 7;
  static constexpr uint32_t kStatusReferenceFormatChanged = 1u << 14;
  static constexpr uint32_t kStatusInputStatusChanged = 1u << 15;
  static constexpr uint32_t kStatusInputSourceChanged = 1u << 22;
  static constexpr uint32_t kStatusEngineChanged = 1u << 23;

  static constexpr unsigned long kConstructionFailed = 0x80004005ul;  // E_FAIL

  struct ColorCorrection {
    bool enabled = false;
    float offset[3] = {};
    float slope[3] = {};
    float power[3] = {};
    double saturation = 0;
  };

  // A 64-bit card value (low quadlet, then high).
  class Mirror64 {
   public:
    static constexpr uint64_t kNeverWritten = 0xFFFFFFFFDEADCAFEull;
    Mirror64(PCIVideoConfig& owner, uint32_t address) : fOwner(owner), fAddress(address) {}
    uint64_t GetValue() const { return fValue; }
    void SetValue(uint64_t value, int writeMode);
    void SetField(unsigned shift, unsigned width, uint64_t field, int writeMode);
    bool Load();
    void Take(uint64_t value) { fValue = fLastWritten = value; }
    uint32_t GetAddress() const { return fAddress; }

   private:
    PCIVideoConfig& fOwner;
    uint32_t fAddress;
    uint64_t fValue = 0;
    uint64_t fLastWritten = kNeverWritten;
  };

  // A 96-bit card value: three words.
  class Mirror96 {
   public:
    Mirror96(PCIVideoConfig& owner, uint32_t address) : fOwner(owner), fAddress(address) {}
    const uint32_t* GetValue() const { return fValue; }
    void SetValue(const uint32_t value[3], int writeMode);
    bool Load();
    void Take(const uint32_t value[3]);
    uint32_t GetAddress() const { return fAddress; }

   private:
    PCIVideoConfig& fOwner;
    uint32_t fAddress;
    uint32_t fValue[3] = {};
    uint32_t fLastWritten[3] = {0xDEADCAFE, 0xDEADCAFE, 0xDEADCAFE};
    bool fKnown = false;
  };

  ~PCIVideoConfig() override;

  // ---- the base's operations ----
  PCIVideoConfig* GetPCIVideoConfig(bool unused) override;
  bool ReadRegisterTriple(unsigned long address, unsigned long& first, unsigned long& second,
                          unsigned long& third) override;
  bool ReadRegister64(unsigned long address, uint64_t& value) override;
  bool ReadRegister(unsigned long address, unsigned long& value) override;
  bool WriteRegisterTriple(unsigned long address, unsigned long first, unsigned long second,
                           unsigned long third) override;
  bool WriteRegister64(unsigned long address, uint64_t value) override;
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
  bool SupportsVANCCaptions(const VideoFormat& format) override;
  ConfigMode* GetCaptureConfigMode() override;
  ConfigMode* GetPlaybackConfigMode() override;
  PCIConfigMode* GetPCIConfigMode() override;
  void Update() override;
  unsigned long GetIsochPriority() override;
  unsigned long SetIsochPriority(unsigned long priority) override;
  // True after this client's last request for the video engine was granted,
  // false once it gave the engine back.
  bool HoldsVideoEngine() const;
  unsigned long GetHardwareError() override;
  bool CanSendTimecode() override;
  void SendTimecode(unsigned long frameIndex, unsigned long hours, unsigned long minutes, unsigned long seconds,
                    unsigned long frames, bool dropFrame, bool fieldFlag, bool hoursFlag, VideoFrame& frame) override;

  // ---- added operations, in slot order ----
  virtual void Send9Pin(const uint8_t* bytes, uint32_t count, bool flag);
  virtual uint32_t Receive9Pin(uint8_t* destination, uint32_t capacity);
  virtual UString GetVideoClientName();
  virtual uint32_t GetInputFormatConflict();
  virtual void SetCaptureClockSource(unsigned long value, int writeMode);
  virtual unsigned long GetCaptureClockSource();
  virtual void SetAnalogOutputMode(unsigned long value, int writeMode);
  virtual unsigned long GetAnalogOutputMode();
  virtual void SetSDIPatchThruMode(unsigned long value, int writeMode);
  virtual unsigned long GetSDIPatchThruMode();
  virtual void SetColorCorrection(bool playback, const ColorCorrection& cc, int writeMode);
  virtual ColorCorrection GetColorCorrection(bool playback);
  virtual bool GetDetectedInputFormat(uint32_t& code);
  virtual bool GetDetectedReferenceFormat(uint32_t& code);
  virtual bool GetHDMIInputAudioRate(uint32_t& hz);
  virtual bool GetSDIInputAudioRate(uint32_t& hz);
  virtual void SetAudioTrim(bool second, uint32_t channel, uint32_t value, int writeMode);
  virtual uint32_t GetAudioTrim(bool second, uint32_t channel);
  virtual void SetStereoLink(bool outputs, uint32_t channel, bool linked, int writeMode);
  virtual bool GetStereoLink(bool outputs, uint32_t channel);
  virtual void SetAudioInputBank(uint32_t which, uint32_t value, int writeMode);
  virtual uint32_t GetAudioInputBank(uint32_t which);
  virtual void SetAudioFieldBits(uint32_t bit, uint32_t value, int writeMode);
  virtual uint32_t GetAudioFieldBits(uint32_t bit);
  virtual void SetControlFlag1(bool on);
  virtual bool GetControlFlag1();
  virtual void SetRecordIndicator(bool on);
  virtual bool GetRecordIndicator();
  virtual void SetSegmentedFrameOutput(unsigned long value, int writeMode);
  virtual unsigned long GetSegmentedFrameOutput();
  virtual void SetPALBottomFieldFirst(bool on);
  virtual void SetRingFormat(unsigned long value, int writeMode);
  virtual unsigned long GetRingFormat();
  virtual uint32_t GetAudioSampleRate();
  virtual void SetAudioSampleRate(uint32_t hz);
  virtual void FactoryReset();
  virtual void SetCommandSwitch(bool on);
  virtual void SetDefaultModePlayback(bool on);
  virtual uint32_t GetCurrentFrame();
  virtual bool WaitForNthFrame(int32_t n, uint32_t ms);
  virtual bool IsVideoRunning();
  virtual bool IsVideoActive();
  virtual uint64_t GetFrameTime(uint32_t frame);

  // ---- not virtual ----
  // The card's video stream, for the engine; errors thrown as unsigned long.
  void StartVideoStream(uint32_t slots, uint32_t waitMs);
  void RestartVideo(uint32_t waitMs);
  void StopVideoStream();
  // A detected-format index as a format code; false for none.
  bool DecodeDetectedFormat(uint32_t index, uint32_t& code) const;
  // What the card tells of its input beyond the format code:
  // kInputSegmentedFrame while the detected input is a 1080 segmented-frame
  // signal; 0 without a signal.
  static constexpr uint32_t kInputSegmentedFrame = 16;
  uint32_t GetInputFlags();
  PCIVideoServiceClient& GetServiceClient() { return *fClient; }

  // The connection's notifications (on the service host's thread).
  void Notify(const PCIVideoUserClientNotificationMessage* message, uint32_t size) override;

 private:
  friend class PCIVideoServiceImpl;
  explicit PCIVideoConfig(const VideoService& service);

  RegisterMirror* Mirror32(uint32_t address);
  // Sets an in-place field of a mirror: the bits of `mask`.
  static void SetMasked(RegisterMirror& mirror, uint32_t mask, uint32_t value, int writeMode);
  static void Refresh(RegisterMirror& mirror);
  void ValueChanged(const PCIVideoUserClientNotificationMessage& message);

  std::unique_ptr<PCIVideoServiceClient> fClient;
  std::unique_ptr<PCIConfigModeImpl> fMode;
  Orvanta::Mutex fStreamMutex;
  bool fStreamWanted = false;
  bool fStreamRunning = false;
  // Written by the driver while the stream runs.
  alignas(8) volatile uint32_t fFrameCounter = 0;
  uint32_t fSlots = 0;
  RegisterMirror fRegister72, fRegister76, fRegister92, fRegister96, fRegister104, fRegister112, fRegister164,
      fRegister548, fRegister552, fRegister560, fRegister768, fRegister808, fRegisterBanks, fRegisterHDMIStatus,
      fRegisterSDIStatus;
  Mirror96 fCaptureOffset, fCaptureSlope, fCapturePower, fPlaybackOffset, fPlaybackSlope, fPlaybackPower;
  Mirror64 fSaturation, fTrimsFirst, fTrimsSecond;
  uint32_t fRateIndex = 1;
  // Whether this configuration's last request for the video engine (a
  // priority above 0) was granted and not given back since.
  std::atomic<bool> fHoldsEngine{false};
};
