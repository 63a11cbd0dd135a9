#include "video/lib/VideoIsoc.h"

#include "framework/app/RemoveLock.h"
#include "video/lib/GlobalMutex.h"
#include "video/lib/VideoConfig.h"
#include "video/lib/VideoMode.h"
#include "video/lib/VideoService.h"

VideoIsoc::VideoIsoc(VideoConfigPtr config, unsigned long priority)
    : fConfig(config),
      fFamilyLock(std::make_unique<Orvanta::RemoveLock>()),
      fIsochPriority(static_cast<uint32_t>(priority)) {
  GetRemoveLock().Reset();
  if (fConfig.get()) {
    const VideoService& service = fConfig->GetVideoService();
    fPlaybackMode = service.CreatePlaybackMode(*this);
    fCaptureMode = service.CreateCaptureMode(*this);
  }
}

VideoIsoc::~VideoIsoc() {
  try {
    Orvanta::GlobalMutex::WithLock lock;
    if (fConfig.get()) fConfig->SetIsochPriority(0);
  } catch (...) {
    // Nothing leaves a destructor.
  }
  fCaptureMode.reset();
  fPlaybackMode.reset();
  fConfig.reset();
}

void VideoIsoc::Unclaim() {
  if (fCaptureMode) fCaptureMode->Stop();
  if (fPlaybackMode) fPlaybackMode->Stop();
  if (!fAllowConversionMode) ResetToIdle();
  {
    Orvanta::GlobalMutex::WithLock lock;
    TeardownHardware();
    if (fConfig.get()) fConfig->SetIsochPriority(0);
  }
  fClaimed = false;
}

bool VideoIsoc::IsClaimed() { return fClaimed && fConfig.get() && fConfig->IsConnected(); }
long VideoIsoc::Retain() { return CountedObject::Retain(); }
long VideoIsoc::Release() { return CountedObject::Release(); }
VideoMode* VideoIsoc::GetPlaybackMode() { return fPlaybackMode.get(); }
VideoMode* VideoIsoc::GetCaptureMode() { return fCaptureMode.get(); }
bool VideoIsoc::PrepareHardware() { return true; }
void VideoIsoc::ModeReleased() {}
void VideoIsoc::ResetToIdle() {}
void VideoIsoc::TeardownHardware() {}

bool VideoIsoc::HasGenLock() {
  return fConfig.get() && (fConfig->GetStatus() & VideoConfig::kStatusGenlocked) != 0;
}
