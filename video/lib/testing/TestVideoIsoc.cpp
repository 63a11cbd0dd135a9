#include "video/lib/testing/TestVideoIsoc.h"

#include "video/lib/VideoConfig.h"
#include "video/lib/VideoMode.h"

TestVideoIsoc::TestVideoIsoc(VideoConfigPtr config, unsigned long priority, std::shared_ptr<TestVideoDevice> device)
    : VideoIsoc(config, priority), fDevice(std::move(device)) {
  ++fDevice->isocsMade;
}

TestVideoIsoc::~TestVideoIsoc() {
  // The modes stop (and free their rings) while the engine is still ours.
  if (fCaptureMode) fCaptureMode->Stop();
  if (fPlaybackMode) fPlaybackMode->Stop();
  ++fDevice->isocsDeleted;
}

bool TestVideoIsoc::Claim() {
  ++fDevice->claims;
  if (!fDevice->NextClaimAnswer() || !fConfig.get()) return false;
  if (fConfig->SetIsochPriority(fIsochPriority) != 0) return false;
  fClaimed = true;
  return true;
}

bool TestVideoIsoc::StartEngine(unsigned flags) {
  if (!fActiveMode) return false;
  if (fFailNextStart) {
    fFailNextStart = false;
    return false;
  }
  if (!fActiveMode->PrepareStart(flags)) return false;
  fEngineRunning = true;
  return true;
}

void TestVideoIsoc::StopEngine() {
  if (fEngineRunning) ++fEngineStops;
  fEngineRunning = false;
  if (fActiveMode) fActiveMode->Stopped();
}

uint64_t TestVideoIsoc::TimestampToSystemTime(unsigned long deviceTime) { return deviceTime; }

void TestVideoIsoc::ResetToIdle() { ++fResetsToIdle; }
void TestVideoIsoc::TeardownHardware() { ++fTeardowns; }
