// Devices of the video library's test family as the plug-in's tests need
// them: a configuration that can send timecode and records what it was
// sent, chosen latencies, a playback mode that keeps a copy of every frame
// it queued, the engine of the last start, and a PCI family double for the
// detected input and the audio routing.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "plugins/videofamily/VideoFamilyAccess.h"
#include "plugins/videofamily/testing/FakePCI.h"
#include "video/lib/TimeCode.h"
#include "video/lib/VideoServiceFactory.h"
#include "video/lib/testing/TestVideoDevice.h"

class TestVideoIsoc;
class TestVideoMode;
class VideoService;

namespace workstationtest {

struct SentTimecode {
  TimeCodeTime time;
  bool dropFrame;
  bool converted;
  unsigned long continuity;
};

using FakePCI = videofamilytest::FakePCI;

// One device's behaviour beyond the test family's.
struct DeviceState {
  std::shared_ptr<TestVideoDevice> device = std::make_shared<TestVideoDevice>();
  bool canSendTimecode = true;
  double playbackDelay = 3;
  unsigned long captureDelay = 2;
  std::vector<SentTimecode> timecodes;
  // Copies of the frames the playback mode queued, oldest first (when
  // keepQueued is set).
  std::vector<std::vector<uint8_t>> queued;
  bool keepQueued = true;
  TestVideoIsoc* lastIsoc = nullptr;
  // The device's configuration once made.
  VideoConfig* config = nullptr;
  // Set: the configuration is a PCI one with these answers.
  std::unique_ptr<FakePCI> pci;

  TestVideoMode* PlaybackMode() const;
  TestVideoMode* CaptureMode() const;
};

// Lists the given devices in order.
class Factory : public VideoServiceFactory {
 public:
  explicit Factory(std::vector<std::shared_ptr<DeviceState>> devices);

 protected:
  void SetupList() override;

 private:
  std::vector<std::shared_ptr<DeviceState>> fDevices;
};

VideoService MakeService(const std::shared_ptr<DeviceState>& state);
// Selects a video input on the device's configuration (made by then).
void SelectInput(DeviceState& state, unsigned long input);

// Maps the family's configurations onto their PCI double; installed while
// it lives.
class PCIResolver final : public ZarnVideoFamily::Resolver {
 public:
  PCIResolver();
  ~PCIResolver() override;
  ZarnVideoFamily::PCIConfigAccess* AsPCI(VideoConfig& config) override;
  ZarnVideoFamily::FireWireConfigAccess* AsFireWire(VideoConfig& config) override;
};

}  // namespace workstationtest
