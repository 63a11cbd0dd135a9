// Playback to a FireWire video interface. The client fills frames of a
// ring of 8 entries mapped from the driver; each submitted frame is
// attached to the transmit DMA with the bus cycle at which it goes out,
// locked to the device's vertical syncs. A 2:3 pulldown cadence carries
// 23.976 or 24 fps material on a 29.97/30 or 59.94/60 output. Before it
// starts, the mode checks that the selected input suits the playback and
// whether the host controller's driver needs the transmit workaround.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>

#include "video/lib/VideoConfig.h"
#include "video/lib/VideoConfigPtr.h"
#include "video/lib/firewire/FireWireVideoIsoc.h"
#include "video/lib/firewire/FireWireVideoMode.h"

class FireWireVideoConfig;
class FireWireVideoFrame;
class PipeLock;
class VideoFormat;
class VideoFormatImpl;

class PlaybackProgram : public zarnfw::NuDCLProgram, public FireWireVideoIsoc::VSyncCallbackClient {
 public:
  static constexpr uint32_t kRingEntries = 8;

  PlaybackProgram(FireWireVideoIsoc& isoc, const VideoFormat& format, double framesPerSecond, bool pulldown,
                  bool highRateOutput, PipeLock* pipeLock);
  ~PlaybackProgram() override;

  bool Prepare() override;
  void IsocStateChanged(zarnfw::IsocState from, zarnfw::IsocState to) override;
  void BufferComplete(uint32_t index, uint32_t cycleTime) override;
  void VSyncCallback(unsigned long cycleTime) override;

  FireWireVideoFrame* PopFreeFrame();
  bool QueueFrame(FireWireVideoFrame* frame, bool enable, bool twoTries);
  bool NextSlot(uint32_t& due);
  void ProcessSlot(uint32_t t);
  bool Cadence(uint32_t& t);
  uint32_t ScalePeriod(uint32_t d) const { return ScalePeriod(d, fHighRate); }

  // One output frame period at the nominal rate, as a cycle-time duration.
  static uint32_t NominalInterval(double framesPerSecond, bool pulldown, bool highRateOutput);
  // A duration times 5/4 (5/2 for a high-rate output).
  static uint32_t ScalePeriod(uint32_t d, bool highRateOutput);

  uint32_t GetSlotTime() const { return fSlotTime; }
  uint32_t GetNextDue() const { return fNextDue; }
  uint32_t GetPeriod() const { return fPeriod; }
  uint32_t GetNominalInterval() const { return fInterval; }
  void SetTiming(uint32_t slotTime, uint32_t nextDue, uint32_t period) {
    fSlotTime = slotTime, fNextDue = nextDue, fPeriod = period;
  }
  bool IsPulldown() const { return fPulldown; }
  bool GetSettingsChanged() const { return fSettingsChanged; }
  void SetSettingsChanged() { fSettingsChanged = true; }
  size_t QueuedCount() const { return fQueued.size(); }
  const std::deque<FireWireVideoFrame*>& FreeFrames() const { return fFree; }
  const std::deque<FireWireVideoFrame*>& QueuedFrames() const { return fQueued; }

 private:
  FireWireVideoIsoc& fIsoc;
  std::unique_ptr<VideoFormatImpl> fFormat;
  double fFrameRate;
  std::deque<FireWireVideoFrame*> fAll;
  std::deque<FireWireVideoFrame*> fFree;
  std::deque<FireWireVideoFrame*> fQueued;
  FireWireVideoFrame* fLastQueued = nullptr;
  uint32_t fSlotTime = 0;
  uint32_t fNextDue = 0;
  uint32_t fPeriod = 0;
  bool fFirstVSync = true;
  bool fSettingsChanged = false;
  bool fPulldown;
  uint32_t fCountdown = 0;
  bool fPulldownRunning = false;
  uint32_t fPhase = 0;
  bool fHighRate;
  uint32_t fCadenceBase = 0;
  uint32_t fLastVSync = 0;
  uint32_t fInterval;
  PipeLock* fPipeLock;
};

class FireWirePlaybackMode : public FireWireVideoMode, public VideoConfig::Listener {
 public:
  explicit FireWirePlaybackMode(VideoIsoc& isoc);

  void SetFormat(const VideoFormat& format, double framesPerSecond) override;
  VideoFormat GetFormat() override;
  double GetFrameRate() override;
  unsigned long GetFrameDelay() override;
  unsigned long GetBufferFrameCount() override;
  bool Start(unsigned flags) override;
  void Stop() override;
  bool GetPlaybackStatusFlag() override;
  bool IsActive() override;
  void SetFlags(int flags) override;
  int GetFlags() override;
  unsigned long GetNumFramesReady() override;
  std::unique_ptr<AutoFrame> GetFrame() override;
  bool CanGetFrame() override;
  bool WasFrameDropped() override;
  bool IsCapture() override;
  bool PrepareStart(unsigned flags) override;
  void Stopped() override;
  bool InsertingPulldown() override;
  // Whether the playback format mode asked for the host's sync timing as
  // this run was prepared (bit 0 of its flags).
  bool UsesHostTiming() override;
  zarnfw::NuDCLProgram* GetProgram() override;

  void StatusChanged(unsigned long status) override;
  void ConfigChanged() override;
  void AudioStarted() override;

  PlaybackProgram* GetPlaybackProgram() const { return fProgram.get(); }
  // Whether the selected input's format goes with the playback's.
  bool InputSuitsPlayback();

  // The host controller's transmit workaround, decided once per process.
  static bool NeedsIsochTxWorkaround();
  // The file version of the 1394 host controller's driver.
  static bool GetOhciDriverVersion(uint64_t& version);
  // The system folder as a 32-bit process on a 64-bit system reaches the
  // native one.
  static bool SystemPathForDrivers(std::u16string& path);

 protected:
  ~FireWirePlaybackMode() override;
  bool DoReleaseFrame(VideoFrame& frame, bool enable, uint64_t* vsync) override;
  bool ReleaseFrame(VideoFrame& frame, bool enable, uint64_t* vsync) override;

 private:
  bool fHostTiming = false;
  std::unique_ptr<PlaybackProgram> fProgram;
  VideoConfigPtr fConfig;
  FireWireVideoConfig* fFireWireConfig;
  uint32_t fFlags = 0;
  std::unique_ptr<VideoFormat> fFormat;
  std::unique_ptr<PipeLock> fPipeLock;
};
