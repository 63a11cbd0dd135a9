#include "video/lib/pci/PCIVideoIsoc.h"

#include "platform/win32/clock.h"
#include "video/lib/GlobalMutex.h"
#include "video/lib/VideoServiceImpl.h"
#include "video/lib/pci/PCIVideoConfig.h"
#include "video/lib/pci/PCIVideoMode.h"

PCIVideoIsoc::PCIVideoIsoc(VideoConfigPtr config, unsigned long priority) : VideoIsoc(config, priority) {}

PCIVideoIsoc::~PCIVideoIsoc() {
  try {
    if (fCaptureMode) fCaptureMode->Stop();
    if (fPlaybackMode) fPlaybackMode->Stop();
    if (!fAllowConversionMode) ResetToIdle();
  } catch (...) {
    // Nothing leaves a destructor.
  }
}

PCIVideoConfig* PCIVideoIsoc::GetPCIConfig() {
  if (fPCIConfig) return fPCIConfig;
  return fConfig.get() ? fConfig->GetPCIVideoConfig(false) : nullptr;
}

bool PCIVideoIsoc::Claim() {
  if (fClaimed) return true;
  if (!fConfig.get()) return false;
  // An equal or higher priority holds or waits: no request at all.
  if (fConfig->GetIsochPriority() >= fIsochPriority) return false;
  fPCIConfig = fConfig->GetPCIVideoConfig(false);
  for (unsigned busy = 0;; ++busy) {
    const unsigned long answer = fConfig->SetIsochPriority(fIsochPriority);
    if (answer == 0) {
      fClaimed = true;
      return true;
    }
    // Busy: the holder was asked to give up; asked again a little later.
    if (answer != 1 || busy >= 7) return false;
    Sleep(kRetrySleepsMs[busy]);
  }
}

bool PCIVideoIsoc::StartEngine(unsigned flags) {
  StopEngine();
  VideoMode* mode = fActiveMode;
  if (!mode) return true;
  PCIVideoConfig* config = GetPCIConfig();
  try {
    if (!config) throw kVideoParameterError;
    mode->PrepareStart(flags);
    config->SetOperationMode(mode->IsCapture() ? 0 : 0x40000000u, VideoConfig::kWriteWhenChanged);
    auto* pci = dynamic_cast<PCIVideoMode*>(mode);
    if (!pci || !pci->GetVideoBuffer()) throw kVideoParameterError;
    const uint64_t bytes = uint64_t{pci->GetNumFramesInBuffer()} * pci->GetFrameSize();
    if (const uint32_t error = config->GetServiceClient().MapBuffer(pci->GetVideoBuffer(), bytes, mode->IsCapture()))
      throw static_cast<unsigned long>(error);
    config->StartVideoStream(pci->GetNumFramesInBuffer(), (flags & 1) ? 2000 : 0);
  } catch (...) {
    fStartError = -50;
    StopEngine();
    return false;
  }
  fStartError = 0;
  return true;
}

void PCIVideoIsoc::StopEngine() {
  if (PCIVideoConfig* config = GetPCIConfig()) {
    config->StopVideoStream();
    config->GetServiceClient().UnmapBuffer();
  }
  if (fActiveMode) fActiveMode->Stopped();
}

void PCIVideoIsoc::ReleaseMode(VideoMode* mode) {
  Orvanta::GlobalMutex::WithLock lock;
  if (fActiveMode != mode) return;
  fActiveMode = nullptr;
  StopEngine();
  ModeReleased();
}

uint64_t PCIVideoIsoc::TimestampToSystemTime(unsigned long deviceTime) {
  if (deviceTime == 0) return 0;
  PCIVideoConfig* config = GetPCIConfig();
  // Device times count fields, two a frame.
  return config ? config->GetFrameTime(static_cast<uint32_t>(deviceTime / 2)) : 0;
}

bool PCIVideoIsoc::PrepareHardware() { return true; }
void PCIVideoIsoc::ModeReleased() {}
void PCIVideoIsoc::ResetToIdle() {}
void PCIVideoIsoc::TeardownHardware() {}
