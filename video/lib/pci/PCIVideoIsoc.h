// PCIVideoIsoc: the video engine of a PCI video card as one client owns
// it. It claims the engine through the driver's priority arbitration
// (asking a busy holder to give up, a few times), maps the active mode's
// frame ring into the driver and starts and stops the card's stream
// through the device's configuration.
#pragma once

#include <cstdint>

#include "video/lib/VideoIsoc.h"

class PCIVideoConfig;

class PCIVideoIsoc : public VideoIsoc {
 public:
  // Busy answers are asked again after these sleeps, then Claim fails.
  static constexpr uint32_t kRetrySleepsMs[7] = {50, 50, 50, 50, 200, 200, 200};

  PCIVideoIsoc(VideoConfigPtr config, unsigned long priority);
  ~PCIVideoIsoc() override;

  bool Claim() override;
  bool StartEngine(unsigned flags) override;
  void StopEngine() override;
  uint64_t TimestampToSystemTime(unsigned long deviceTime) override;
  bool PrepareHardware() override;
  void ModeReleased() override;
  void ResetToIdle() override;
  void TeardownHardware() override;

  // The device's configuration (also before the engine is claimed).
  PCIVideoConfig* GetPCIConfig();
  // A mode that goes while it streams stops the engine without being told
  // it stopped (its own part is gone or going).
  void ReleaseMode(VideoMode* mode);

 private:
  PCIVideoConfig* fPCIConfig = nullptr;
};
