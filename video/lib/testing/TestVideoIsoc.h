// The engine of a test-family device: Claim answers from the device's
// script and asks the configuration for the engine at its priority; the
// engine runs while the active mode streams.
#pragma once

#include <memory>

#include "video/lib/VideoIsoc.h"
#include "video/lib/testing/TestVideoDevice.h"

class TestVideoIsoc : public VideoIsoc {
 public:
  TestVideoIsoc(VideoConfigPtr config, unsigned long priority, std::shared_ptr<TestVideoDevice> device);
  ~TestVideoIsoc() override;

  bool Claim() override;
  bool StartEngine(unsigned flags) override;
  void StopEngine() override;
  uint64_t TimestampToSystemTime(unsigned long deviceTime) override;
  void ResetToIdle() override;
  void TeardownHardware() override;

  bool IsEngineRunning() const { return fEngineRunning; }
  int EngineStops() const { return fEngineStops; }
  int ResetsToIdle() const { return fResetsToIdle; }
  int Teardowns() const { return fTeardowns; }
  // Makes the next StartEngine fail.
  void FailNextStart() { fFailNextStart = true; }

 private:
  std::shared_ptr<TestVideoDevice> fDevice;
  bool fEngineRunning = false;
  bool fFailNextStart = false;
  int fEngineStops = 0;
  int fResetsToIdle = 0;
  int fTeardowns = 0;
};
