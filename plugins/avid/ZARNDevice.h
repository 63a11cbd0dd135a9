// The adaptor of one video service to what the hardware instance needs:
// holding the hardware, starting modes, waiting for frames, naming the
// clock source and inputs, the audio channel layout, versions and the
// settings console. PCIDevice serves the PCI and Thunderbolt cards,
// FireWireDevice the FireWire units.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>

#include "framework/app/Mutex.h"
#include "framework/core/UString.h"
#include "video/lib/VideoConfig.h"
#include "video/lib/VideoConfigPtr.h"
#include "video/lib/VideoIsocPtr.h"

class VideoMode;
class VideoService;

namespace ZarnVideoFamily {
class PCIConfigAccess;
class FireWireConfigAccess;
}  // namespace ZarnVideoFamily

namespace AvidPlugIn {

class AudioAPI;

// The version word as text: major (bits 20-23) "." minor (bits 16-19), bits
// 12-15 when not 0, the stage letter (bits 9-10: none, d, a, b), the build
// (bits 0-7) when not 0.
UString FormatVersion(uint32_t version);

class ZARNDevice {
 public:
  // What the hardware instance hears of the configuration.
  class Client {
   public:
    virtual ~Client() = default;
    virtual void ConfigurationChanged() = 0;  // 1
    virtual void AudioStarted() = 0;          // 2
  };

  class Listener : public VideoConfig::Listener {
   public:
    Listener(VideoConfig* config, Client* client) : VideoConfig::Listener(config), fClient(client) {}
    void ConfigChanged() override {
      if (fClient) fClient->ConfigurationChanged();
    }
    void AudioStarted() override {
      if (fClient) fClient->AudioStarted();
    }

   private:
    Client* fClient;
  };

  // The adaptor of a service (configuration, engine without conversion
  // mode, by family), or null.
  static std::unique_ptr<ZARNDevice> Create(const VideoService& service, Client* client);

  virtual ~ZARNDevice();
  virtual bool AcquireHardware();
  virtual void ReleaseHardware();
  virtual void ShowConsole(uint32_t flags) = 0;
  // Called with the frame lock held; the frame's counter time into `time`.
  virtual bool WaitForNextFrame(uint64_t& time) = 0;
  virtual void Poll();
  virtual bool StartMode(VideoMode* mode, const UString& description);
  virtual bool GetVideoHolderName(UString& name);
  virtual bool GetAudioDriverVersion(UString& version, AudioAPI* api);
  virtual bool GetDriverVersion(UString& version);
  virtual bool GetFirmwareVersion(UString& version, AudioAPI* api);
  virtual bool IsSegmentedFrameInput();
  virtual bool IsReferenceLocked() = 0;
  virtual UString GetClockSourceText() = 0;
  virtual UString GetVideoInputText() = 0;
  virtual UString GetAudioInputText() = 0;
  virtual bool HasHardwareFrames() = 0;
  virtual uint32_t GetPlaybackQueueDepth() = 0;
  virtual float GetPlaybackLatency();
  virtual uint32_t GetCaptureLatency();
  virtual uint32_t GetCaptureLatencyNominal();
  virtual uint32_t GetAudioRoutingWord();
  virtual bool ConfigureAudio(AudioAPI* api);
  virtual uint32_t GetUsableInputs(uint32_t count) = 0;
  virtual uint32_t GetUsableOutputs(uint32_t count) = 0;
  virtual uint32_t GetInputSignalMask();
  virtual bool AreBanksSwapped(int direction);
  virtual bool AllowsHighSampleRates();

  Orvanta::Mutex& FrameLock() { return fFrameLock; }
  VideoConfigPtr& GetConfig() { return fConfig; }
  VideoIsocPtr& GetIsoc() { return fIsoc; }
  double GetFrameRate() const { return fFrameRate; }

 protected:
  ZARNDevice(const VideoIsocPtr& isoc, Client* client);
  // The running mode's rate, when one runs.
  void RefreshFrameRate();
  static void SendConsole(int32_t value);

  VideoIsocPtr fIsoc;
  VideoConfigPtr fConfig;
  Orvanta::Mutex fFrameLock;
  double fFrameRate = 29.97;
  void* fLogFile = nullptr;
  uint32_t fOne = 1;
  std::unique_ptr<Listener> fListener;
};

class PCIDevice final : public ZARNDevice {
 public:
  PCIDevice(const VideoIsocPtr& isoc, Client* client, ZarnVideoFamily::PCIConfigAccess& pci);

  void ShowConsole(uint32_t flags) override;
  bool WaitForNextFrame(uint64_t& time) override;
  bool GetVideoHolderName(UString& name) override;
  bool IsSegmentedFrameInput() override;
  bool IsReferenceLocked() override;
  UString GetClockSourceText() override;
  UString GetVideoInputText() override;
  UString GetAudioInputText() override;
  bool HasHardwareFrames() override;
  uint32_t GetPlaybackQueueDepth() override { return 6; }
  uint32_t GetUsableInputs(uint32_t count) override;
  uint32_t GetUsableOutputs(uint32_t count) override;
  uint32_t GetInputSignalMask() override;

  uint32_t GetLastFrame() const { return fLastFrame; }

 private:
  // Whether the device's second input pair carries the digital input's own
  // audio (routing 2 or 3 with a video input that does not bring its own).
  bool SecondPairIsSeparate();
  uint32_t DigitalLanes();

  ZarnVideoFamily::PCIConfigAccess& fPCI;
  uint32_t fLastFrame = 0;
  uint32_t fZero = 0;
};

class FireWireDevice final : public ZARNDevice {
 public:
  FireWireDevice(const VideoIsocPtr& isoc, Client* client, ZarnVideoFamily::FireWireConfigAccess& fireWire);
  ~FireWireDevice() override;

  bool AcquireHardware() override;
  void ReleaseHardware() override;
  void ShowConsole(uint32_t flags) override;
  bool WaitForNextFrame(uint64_t& time) override;
  // Called by the frame clock every frame: the vertical-sync client is
  // made and listens, and the sync timing the playback mode wants is kept.
  void Poll() override;
  bool StartMode(VideoMode* mode, const UString& description) override;
  bool GetAudioDriverVersion(UString& version, AudioAPI* api) override;
  bool GetFirmwareVersion(UString& version, AudioAPI* api) override;
  bool IsReferenceLocked() override;
  UString GetClockSourceText() override;
  UString GetVideoInputText() override;
  UString GetAudioInputText() override;
  bool HasHardwareFrames() override;
  uint32_t GetPlaybackQueueDepth() override { return 8; }
  uint32_t GetAudioRoutingWord() override;
  bool ConfigureAudio(AudioAPI* api) override;
  uint32_t GetUsableInputs(uint32_t count) override;
  uint32_t GetUsableOutputs(uint32_t count) override;
  bool AreBanksSwapped(int direction) override;
  bool AllowsHighSampleRates() override;

  // A vertical sync arrived (the engine's callback) with its counter time:
  // one less than a frame old is kept for the frame waits, in order.
  void VerticalSync(uint64_t stamp);
  // Whether the vertical-sync client listens to the unit's syncs.
  bool HasVSyncClient() const { return fVSyncClient != nullptr; }
  // Whether it takes the unit's sync timing as the isoc's host client.
  bool IsVSyncClientHosted() const;

  // The routing as read for configuring: banks [direction][pair 1, 2].
  struct Routing {
    uint32_t bank[2][2];
  };
  Routing ReadRouting(AudioAPI* api);

 private:
  class VSyncClient;
  // Seconds since the counter time (a stamp ahead of now counts from a
  // second back).
  static double SyncAge(uint64_t stamp);

  ZarnVideoFamily::FireWireConfigAccess& fFireWire;
  std::unique_ptr<VSyncClient> fVSyncClient;
  bool fVSyncTiming = false;
  bool fWaiting = false;
  // Syncs (fresh when they came) not yet taken by a frame wait, oldest
  // first.
  static constexpr size_t kMaxPendingSyncs = 4;
  std::deque<uint64_t> fPendingSyncs;
  // Whether the last frame wait took a sync, and when (counter time).
  bool fSyncsExpected = false;
  uint64_t fLastTaken = 0;
  void TakenNow();
  uint64_t fLastVSync = 0;
  bool fSwapped[2] = {false, false};
  uint32_t fDeviceKind = 0;
  bool fAcquired = false;
};

}  // namespace AvidPlugIn
