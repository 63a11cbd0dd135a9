#include "video/lib/VideoMode.h"

#include "video/lib/GlobalMutex.h"
#include "video/lib/VideoFrame.h"
#include "video/lib/VideoIsoc.h"

VideoMode::VideoMode(VideoIsoc& isoc) : fIsoc(isoc) {}

VideoMode::VideoMode(const VideoMode& other) : fIsoc(other.fIsoc) {}

VideoMode::~VideoMode() {
  try {
    Orvanta::GlobalMutex::WithLock lock;
    if (fIsoc.fActiveMode == this) {
      // The mode is cleared before the engine stops: the family part of
      // this mode is gone, so the engine must not tell it it stopped.
      fIsoc.fActiveMode = nullptr;
      fIsoc.StopEngine();
      fIsoc.ModeReleased();
    }
  } catch (...) {
    // Nothing leaves a destructor.
  }
}

bool VideoMode::Start(unsigned flags) {
  Orvanta::GlobalMutex::WithLock lock;
  if (fIsoc.fActiveMode && fIsoc.fActiveMode != this) return false;
  if (!fIsoc.IsClaimed()) return false;
  fIsoc.fActiveMode = this;
  if (!fIsoc.PrepareHardware() || !fIsoc.StartEngine(flags)) return false;
  return IsActive();
}

void VideoMode::Stop() {
  {
    Orvanta::GlobalMutex::WithLock lock;
    if (fIsoc.fActiveMode == this) {
      fIsoc.StopEngine();
      fIsoc.fActiveMode = nullptr;
      fIsoc.ModeReleased();
    }
  }
  Stopped();
}

bool VideoMode::CanGetFrame() { return false; }
bool VideoMode::WasFrameDropped() { return false; }
bool VideoMode::InsertingPulldown() { return false; }

bool VideoMode::ReleaseFrame(VideoFrame& frame, bool enable, uint64_t* vsync) {
  if (vsync) *vsync = frame.GetVSyncTimestamp();
  return DoReleaseFrame(frame, enable, vsync);
}

// ---- the scoped frame ----

VideoMode::AutoFrame::AutoFrame(VideoMode* mode, VideoFrame* frame, unsigned long framesReady)
    : fMode(mode), fFrame(frame), fFramesReady(static_cast<uint32_t>(framesReady)) {}

VideoMode::AutoFrame::~AutoFrame() {
  if (fSubmitted) return;
  try {
    Submit();
  } catch (...) {
    // Nothing leaves a destructor.
  }
}

VideoMode::AutoFrame& VideoMode::AutoFrame::operator=(const AutoFrame& other) {
  fMode = other.fMode;
  fFrame = other.fFrame;
  fSubmitted = other.fSubmitted;
  fFrameEnable = other.fFrameEnable;
  fFramesReady = other.fFramesReady;
  return *this;
}

bool VideoMode::AutoFrame::Submit(uint64_t* vsync) {
  if (vsync) *vsync = 0;
  if (!fMode || !fFrame || fSubmitted) return fSubmitted;
  if (fMode->ReleaseFrame(*fFrame, fFrameEnable, vsync)) {
    fSubmitted = true;
    return true;
  }
  fFrame = nullptr;
  return false;
}

bool VideoMode::UsesHostTiming() { return false; }
