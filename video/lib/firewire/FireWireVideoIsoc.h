// FireWireVideoIsoc: the video engine of a FireWire video interface as one
// client owns it. It claims the engine through the configuration node,
// owns the isochronous channel of the isoc node, loads the FPGA
// configuration the active mode needs, starts and stops the stream,
// restarts it after bus resets and input-format changes, turns device
// cycle times into performance-counter time and hands the device's
// vertical-sync reports to its vertical-sync clients.
#pragma once

#include <cstdint>
#include <vector>

#include "video/lib/VideoConfig.h"
#include "video/lib/VideoConfigPtr.h"
#include "video/lib/VideoIsoc.h"
#include "video/lib/firewire/IsocDevice.h"

class FireWireVideoConfig;
struct FPGAConfiguration;

class FireWireVideoIsoc : public VideoIsoc, public VideoConfig::Listener, public zarnfw::IsocDevice {
 public:
  // Start errors of the FireWire family.
  static constexpr StartError kStartErrorNone = 0;
  static constexpr StartError kStartErrorFireWireConnection = 1;
  static constexpr StartError kStartErrorInputMismatch = 2;
  static constexpr StartError kStartErrorPlaybackOnly = 3;
  static constexpr StartError kStartErrorStarting = 4;

  // StartEngine's flags.
  static constexpr unsigned kWaitForGenlock = 1;
  static constexpr unsigned kWaitForStatusBit4 = 2;
  static constexpr unsigned kNoMessageBoxes = 4;

  // The upload targets of the driver's configuration node.
  static constexpr unsigned long kUploadImage = 0;
  static constexpr unsigned long kUploadStoreDefault = 1;
  static constexpr unsigned long kUploadDefault = 2;
  static constexpr unsigned long kUploadBusReset = 3;
  static constexpr unsigned long kUploadDefaultLater = 4;
  static constexpr unsigned long kUploadCancelDefault = 5;
  // The driver's answer when it has no default configuration stored.
  static constexpr unsigned long kUploadNoDefault = 14;

  // Told of the device's vertical syncs (cycle times, 25 bits).
  class VSyncCallbackClient {
   public:
    VSyncCallbackClient() = default;
    // A copy shares the attached isoc but is not in its list.
    VSyncCallbackClient(const VSyncCallbackClient& other) : fIsoc(other.fIsoc) {}
    VSyncCallbackClient& operator=(const VSyncCallbackClient& other) {
      fIsoc = other.fIsoc;
      return *this;
    }
    // Does not leave the list: the owner does that first.
    virtual ~VSyncCallbackClient();
    virtual void VSyncCallback(unsigned long cycleTime) = 0;

    // On: attached to the isoc and appended to its list (also a second
    // time). Off: the first entry of this client leaves the attached
    // isoc's list.
    void EnableVSyncCallback(FireWireVideoIsoc* isoc, bool on);
    // The isoc goes: forgotten (its list is not touched).
    void DeviceRemoved(FireWireVideoIsoc* isoc);
    FireWireVideoIsoc* GetAttachedIsoc() const { return fIsoc; }

   private:
    friend class FireWireVideoIsoc;
    FireWireVideoIsoc* fIsoc = nullptr;
  };

  // Told the cycle time of each frame the playback program schedules.
  class FrameClock {
   public:
    virtual ~FrameClock();
    virtual void FrameScheduled(unsigned long cycleTime) = 0;
  };

  FireWireVideoIsoc(VideoConfigPtr config, unsigned long priority);
  ~FireWireVideoIsoc() override;

  // ---- VideoIsoc ----
  bool Claim() override;
  bool StartEngine(unsigned flags) override;
  void StopEngine() override;
  uint64_t TimestampToSystemTime(unsigned long deviceTime) override;
  bool PrepareHardware() override;
  void ModeReleased() override;
  void ResetToIdle() override;
  void TeardownHardware() override;
  // ---- added after them ----
  // Opens the isoc node when closed; the link speed code (512 S400, 768
  // S800).
  virtual unsigned long GetSpeed();
  virtual void SetFrameClock(FrameClock* clock);
  // The client that takes the unit's vertical-sync timing from the host
  // side (none: nullptr): it is told of every sync the unit reports, as a
  // listed client is, and stays registered until cleared or replaced.
  void SetVSyncHostClient(VSyncCallbackClient* client);
  VSyncCallbackClient* GetVSyncHostClient() const { return fVSyncHostClient; }
  // The unit's kind word (FireWireVideoConfig::kDeviceKindTwoPairs for the
  // unit with two channel pairs per direction); opens the isoc node first
  // when it is closed, as the speed does.
  uint32_t GetDeviceKind();

  // ---- zarnfw::IsocDevice ----
  void QuadletWritten(uint32_t address, uint32_t value) override;
  // ---- VideoConfig::Listener ----
  void StatusChanged(unsigned long status) override;

  // ---- used by the modes and the programs ----
  FireWireVideoConfig* GetFireWireConfig() const { return fFireWireConfig; }
  // The modes' start protocol.
  void SetActiveMode(VideoMode* mode) { fActiveMode = mode; }
  void SetStartError(StartError error) { fStartError = error; }
  FrameClock* GetFrameClock() const { return fFrameClock; }
  Orvanta::RemoveLock& GetFrameHoldLock() { return *fFamilyLock; }
  // Lets the frames handed to clients come back (at most 5 s), refusing
  // new holds until the next start.
  void DrainFrameHolds();
  const std::vector<VSyncCallbackClient*>& GetVSyncClients() const { return fVSyncClients; }
  bool IsBusResetMarked() const { return fBusReset; }

  // ---- the FPGA configuration ----
  // Loads the configuration the active mode (or the idle state) needs.
  bool EnsureFPGAConfig(bool forMode);
  bool UploadFPGAConfig(const FPGAConfiguration& row, bool forMode);
  bool UploadFPGAWithRetry(unsigned long target, const FPGAConfiguration& row, const void* data, unsigned long size);
  bool SendDefaultFPGAConfig();
  // The capability bits the active mode needs (0xC3 without one).
  uint32_t WantedFPGAConfig();

  // Waits (at most 5 s) for the device to report its stream running.
  bool WaitForDevice(unsigned flags);

 private:
  std::vector<uint8_t> LoadFPGAImage(const FPGAConfiguration& row);
  void ShowStartMessage(const char16_t* caption, unsigned flags);

  VideoConfigPtr fConfigHold;
  FireWireVideoConfig* fFireWireConfig = nullptr;
  std::vector<VSyncCallbackClient*> fVSyncClients;
  VSyncCallbackClient* fVSyncHostClient = nullptr;
  bool fBusReset = false;
  FrameClock* fFrameClock = nullptr;
};
