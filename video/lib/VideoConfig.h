// VideoConfig: the settings and status object of one video device. Each
// family derives from it; the base fixes the interface every client uses
// (81 virtual operations in a fixed slot order that clients call by slot:
// new operations go at the end), holds the register mirrors both families
// share, polls the device every 0.1 s on the UI thread and tells its
// listeners about status and settings changes at the poll. Counted:
// handles of VideoConfigPtr share it, and the last of them deletes it.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "framework/app/Timer.h"
#include "framework/core/UString.h"
#include "video/lib/CountedObject.h"
#include "video/lib/TimeCode.h"

class FireWireVideoConfig;
class PCIVideoConfig;
class VideoFormat;
class VideoFrame;
class VideoService;

class VideoConfig : public Orvanta::Timer, public zarnvideo::CountedObject {
 public:
  // Write modes of every setter.
  static constexpr int kStoreOnly = 0;
  static constexpr int kWriteAlways = 1;
  static constexpr int kWriteWhenChanged = 2;

  // Status word bits the base knows; the families set the others.
  static constexpr uint32_t kStatusGenlocked = 1u << 0;
  static constexpr uint32_t kStatusRestartVideo = 1u << 5;
  static constexpr uint32_t kStatusModeChanged = 1u << 24;
  static constexpr uint32_t kStatusBusReset = 1u << 26;
  static constexpr uint32_t kStatusDisconnected = 1u << 28;

  // The settings shadow: registers 768 to 1020 in steps of 4.
  static constexpr uint32_t kShadowFirstRegister = 768;
  static constexpr uint32_t kShadowWords = 64;
  static constexpr uint32_t kTCOffsetRateRegister = 796;
  static constexpr uint32_t kTCOffsetValueRegister = 800;

  // A device register as the configuration last set it. A setter changes
  // bits of the current value and writes by its write mode; the value
  // counts as written only once the owner's WriteRegister succeeded, so a
  // failed write is tried again by the next write-when-changed.
  class RegisterMirror {
   public:
    static constexpr uint32_t kNeverWritten = 0xDEADCAFE;

    RegisterMirror(VideoConfig& owner, uint32_t address);

    uint32_t GetAddress() const { return fAddress; }
    uint32_t GetValue() const { return fValue; }
    uint32_t GetLastWritten() const { return fLastWritten; }
    // Bits `shift` upwards, `width` of them.
    uint32_t GetField(unsigned shift, unsigned width) const;
    void SetField(unsigned shift, unsigned width, uint32_t field, int writeMode);
    void SetValue(uint32_t value, int writeMode);
    // Writes the current value whatever was written before; false when the
    // device refused it.
    bool Write();
    // The value the device holds, read back (no write follows).
    bool Load();
    // The value the device is known to hold (read back or reported by the
    // driver): both the current and the last written value.
    void Take(uint32_t value) { fValue = fLastWritten = value; }
    void SetForceWrite(bool force) { fForceWrite = force; }
    // Back to its state at construction.
    void Clear();
    // The value the device holds as a whole (read back or reported by
    // it): current and last written.
    void Adopt(uint32_t value);

   private:
    VideoConfig& fOwner;
    uint32_t fAddress;
    uint32_t fValue = 0;
    uint32_t fLastWritten = kNeverWritten;
    bool fForceWrite = false;
  };

  // The base of the families' capture and playback mode registers.
  class ConfigMode : public RegisterMirror {
   public:
    using RegisterMirror::RegisterMirror;
    virtual ~ConfigMode();
    // Rate in units of 0x1000: 0 23.976, 0x1000 24, 0x2000 25, 0x3000
    // 29.97, 0x4000 30, 0x5000 50, 0x6000 59.94, 0x7000 60.
    virtual uint32_t GetFrameRateCode() const = 0;
    virtual double GetFrameRate() const = 0;
    virtual bool IsNTSC() const = 0;
    virtual bool IsProgressive() const = 0;
    // 2 when 23.976 material is carried with pulldown, else 0.
    virtual uint32_t GetPulldown() const = 0;
    virtual void SetFrameRateCode(uint32_t code) = 0;
    virtual void SetFrameRate(double fps) = 0;
    virtual void ValidateFrameRate() = 0;
    virtual void Apply() = 0;
  };
  class FireWireConfigMode;
  class PCIConfigMode;

  // Hears a configuration's changes at its polls (on the UI thread).
  class Listener {
   public:
    Listener();
    explicit Listener(VideoConfig* config);
    Listener(const Listener& other);
    Listener& operator=(const Listener&) = delete;
    virtual ~Listener();
    virtual void StatusChanged(unsigned long status);
    virtual void ConfigChanged();
    virtual void AudioStarted();

    // Nothing when already listening to it; else leaves the old one and,
    // when not null, joins the new one.
    void BeginListening(VideoConfig* config);
    void EndListening();
    VideoConfig* GetConfig() const { return fConfig; }

   private:
    VideoConfig* fConfig = nullptr;
  };

  ~VideoConfig() override;

  // ---- the virtual operations, in slot order ----
  void TimerFired() override;
  virtual FireWireVideoConfig* GetFireWireVideoConfig(bool unused);
  virtual PCIVideoConfig* GetPCIVideoConfig(bool unused);
  virtual bool ReadRegisterTriple(unsigned long address, unsigned long& first, unsigned long& second,
                                  unsigned long& third);
  virtual bool ReadRegister64(unsigned long address, uint64_t& value);
  virtual bool ReadRegister(unsigned long address, unsigned long& value) = 0;
  virtual bool WriteRegisterTriple(unsigned long address, unsigned long first, unsigned long second,
                                   unsigned long third);
  virtual bool WriteRegister64(unsigned long address, uint64_t value);
  virtual bool WriteRegister(unsigned long address, unsigned long value) = 0;
  virtual void LoadSettings() = 0;
  virtual unsigned long GetSoftwareID();
  virtual UString GetName();
  virtual UString GetShortName();
  virtual bool IsConnected();
  virtual long Retain();
  virtual long Release();
  virtual unsigned long GetFrameDelay() = 0;
  virtual unsigned long GetCaptureFrameDelay() = 0;
  virtual double GetPlaybackFrameDelay() = 0;
  virtual unsigned long GetConversionFrameDelay() = 0;
  virtual bool SetOperationMode(unsigned long mode, int writeMode) = 0;
  virtual void SetInputSource(unsigned long source, int writeMode) = 0;
  virtual void SetTimecodeDestination(unsigned long value, int writeMode) = 0;
  virtual void SetSDITimecodeType(unsigned long value, int writeMode) = 0;
  virtual void SetSDHue(unsigned long value, int writeMode);
  virtual void SetSDBrightness(unsigned long value, int writeMode);
  virtual void SetSDContrast(unsigned long value, int writeMode);
  virtual void SetPlaybackDropFrame(bool dropFrame);
  virtual unsigned long GetHDMIOutputDVI();
  virtual unsigned long GetTimecodeSource() = 0;
  virtual unsigned long GetTimecodeDestination() = 0;
  virtual unsigned long GetSDITimecodeType() = 0;
  virtual unsigned long GetNTSCSetup();
  virtual unsigned long GetHDMIOutputColor();
  virtual unsigned long GetComponentAnalogFormat();
  virtual unsigned long GetSDHue();
  virtual unsigned long GetSDBrightness();
  virtual unsigned long GetSDContrast();
  virtual bool GetPlaybackDropFrame();
  virtual void SetTimecodeSource(unsigned long value, int writeMode) = 0;
  virtual void SetPausedInterlaceMode(unsigned long value, int writeMode) = 0;
  virtual void SetPausedInterlacedField(unsigned long value, int writeMode) = 0;
  virtual void SetHDMIOutputDVI(unsigned long value, int writeMode) = 0;
  virtual void SetNTSCSetup(unsigned long value, int writeMode) = 0;
  virtual void SetHDMIOutputColor(unsigned long value, int writeMode) = 0;
  virtual void SetComponentAnalogFormat(unsigned long value, int writeMode) = 0;
  virtual void SetPlaybackClockSource(unsigned long value, int writeMode) = 0;
  virtual void SetAutoDetectFormat(unsigned long value, int writeMode) = 0;
  virtual bool IsVideoEnabled() = 0;
  virtual bool IsPlaybackOnly() = 0;
  virtual bool IsDefaultModePlayback() = 0;
  virtual unsigned long GetInputSource() = 0;
  virtual unsigned long GetPausedInterlaceMode() = 0;
  virtual unsigned long GetPausedInterlacedField() = 0;
  virtual unsigned long GetOperationMode() = 0;
  virtual unsigned long GetAutoDetectFormat() = 0;
  virtual unsigned long GetPlaybackClockSource() = 0;
  virtual bool SupportsFormat(const VideoFormat& format) = 0;
  virtual UString GetFormatDescription(const VideoFormat& format, const UString& rateText) = 0;
  virtual UString GetInputSourceName(unsigned long index) = 0;
  virtual UString GetDriverVersionString() = 0;
  virtual unsigned long GetFirmwareVersion() = 0;
  virtual unsigned long GetBootloaderVersion() = 0;
  virtual bool SupportsVANCCaptions(const VideoFormat& format);
  virtual ConfigMode* GetCaptureConfigMode() = 0;
  virtual ConfigMode* GetPlaybackConfigMode() = 0;
  virtual FireWireConfigMode* GetFireWireCaptureConfigMode();
  virtual FireWireConfigMode* GetFireWirePlaybackConfigMode();
  virtual PCIConfigMode* GetPCIConfigMode();
  virtual unsigned long GetStatus();
  virtual void SetTCOffset(const TCOffset& offset);
  virtual void GetTCOffset(TCOffset& offset);
  virtual void Update() = 0;
  virtual void MarkChanged();
  virtual void GetAuxiliaryData(unsigned long& count, unsigned long& data);
  virtual unsigned long GetIsochPriority();
  // 0 taken or released, 1 busy (retry), other refused.
  virtual unsigned long SetIsochPriority(unsigned long priority) = 0;
  virtual unsigned long GetHardwareError() = 0;
  virtual bool CanSendTimecode();
  virtual void SendTimecode(unsigned long frameIndex, unsigned long hours, unsigned long minutes,
                            unsigned long seconds, unsigned long frames, bool dropFrame, bool fieldFlag,
                            bool hoursFlag, VideoFrame& frame);
  // The timecode of a played frame with how it follows the one before
  // (continuity 0 the same frame, 1 the next, 2 the previous, 3 a jump) and
  // whether the frame number converted; the families store all of it with
  // the frame. The base hands the time to SendTimecode without continuity.
  virtual void SendFrameTimecode(unsigned long frameIndex, const TimeCodeTime& time, bool dropFrame, bool converted,
                                 unsigned long continuity, VideoFrame& frame);

  // ---- not virtual ----
  const VideoService& GetVideoService() const { return *fService; }
  // Restarts the hold count and the 0.1 s polling.
  void StartPolling();
  // The settings shadow word of a register of 768..1020 (0 outside).
  uint32_t GetShadow(uint32_t address) const;
  size_t ListenerCount() const;

 protected:
  explicit VideoConfig(const VideoService& service);

  // Refuses new polls and waits for a running one; the family destructor
  // calls it before its own state goes (the count is the configuration's
  // reference count, so no handle may be left then).
  void StopPolling();
  // The step every family's Update ends with: status, then settings.
  void NotifyListeners();
  // Tell each listener of the moment, as long as it still listens: one that
  // an earlier listener's call removed (and perhaps freed) is not called.
  // Under the library's lock.
  void TellStatusChanged(unsigned long status);
  void TellConfigChanged();
  void SetShadow(uint32_t address, uint32_t value);
  void ClearShadow();
  Orvanta::RemoveLock& GetRemoveLock() { return CountedObject::GetRemoveLock(); }

  std::unique_ptr<VideoService> fService;
  uint32_t fStatus = 0;
  uint32_t fShadow[kShadowWords] = {};
  std::vector<Listener*> fListeners;
  uint32_t fAuxiliaryCount = 0;
  uint32_t fAuxiliaryData = 0;
  bool fReloadNeeded = false;
  bool fModeChanged = false;
  bool fStatusChanged = true;
  bool fSettingsChanged = true;
  RegisterMirror fRegister12;
  RegisterMirror fRegister512;
  RegisterMirror fRegister516;
  RegisterMirror fRegister532;
  RegisterMirror fRegister544;
  RegisterMirror fRegister772;
  RegisterMirror fRegister792;

 private:
  friend class Listener;
  void AddListener(Listener* listener);
  void RemoveListener(Listener* listener);
};
