// VideoIsoc: a device's frame-moving engine as one client owns it. It
// claims the device's video engine at its priority, owns one capture and
// one playback mode and starts and stops the streaming of whichever mode
// is active (at most one). Counted: handles of VideoIsocPtr share it, and
// the last of them deletes it. Its operations are in a fixed slot order
// that clients call by slot: new operations go at the end.
#pragma once

#include <cstdint>
#include <memory>

#include "video/lib/CountedObject.h"
#include "video/lib/VideoConfigPtr.h"

namespace Orvanta {
class RemoveLock;
}

class VideoMode;

class VideoIsoc : public zarnvideo::CountedObject {
 public:
  // Why a start failed; 0 when none did. The families give the others.
  using StartError = int32_t;

  // Retains the configuration and asks its service for the playback mode,
  // then the capture mode, of this isoc.
  VideoIsoc(VideoConfigPtr config, unsigned long priority);

  // ---- the virtual operations, in slot order ----
  // Gives the engine up (priority 0) under the global mutex, then deletes
  // the capture and the playback mode and releases the configuration.
  ~VideoIsoc() override;
  // Takes the device's video engine at the isoc's priority.
  virtual bool Claim() = 0;
  // Stops both modes and gives the engine up.
  virtual void Unclaim();
  // Claimed and the configuration connected.
  virtual bool IsClaimed();
  virtual long Retain();
  virtual long Release();
  virtual VideoMode* GetPlaybackMode();
  virtual VideoMode* GetCaptureMode();
  // Starts streaming for the active mode.
  virtual bool StartEngine(unsigned flags) = 0;
  // Stops streaming and tells the active mode it stopped.
  virtual void StopEngine() = 0;
  // A device time as performance-counter time.
  virtual uint64_t TimestampToSystemTime(unsigned long deviceTime) = 0;
  virtual bool PrepareHardware();
  virtual void ModeReleased();
  virtual void ResetToIdle();
  virtual void TeardownHardware();

  // ---- not virtual ----
  void AllowConversionMode(bool allow) { fAllowConversionMode = allow; }
  StartError GetStartError() const { return fStartError; }
  // Status bit 0 of the configuration.
  bool HasGenLock();
  unsigned long GetIsochPriority() const { return fIsochPriority; }
  VideoConfigPtr& GetConfig() { return fConfig; }
  // The mode that streams now, or null.
  VideoMode* GetActiveMode() const { return fActiveMode; }

 protected:
  VideoConfigPtr fConfig;
  // Kept for the families, which drain their frame users with it.
  std::unique_ptr<Orvanta::RemoveLock> fFamilyLock;
  VideoMode* fActiveMode = nullptr;
  std::unique_ptr<VideoMode> fPlaybackMode;
  std::unique_ptr<VideoMode> fCaptureMode;
  uint32_t fIsochPriority;
  bool fClaimed = false;
  StartError fStartError = 0;
  bool fAllowConversionMode = true;

 private:
  friend class VideoMode;
};
