// Devices of the video library's test family for the recorder's tests: a
// FireWire or PCI configuration with the family queries the recorder asks
// (the PCI double's detected input and reference), an audio object with a
// chosen number of inputs, and the factory that makes them the devices the
// arbitration finds.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "plugins/premiere/tests/CaptureTestDevices.h"
#include "plugins/videofamily/testing/FakePCI.h"
#include "video/lib/testing/TestAudioClass.h"
#include "video/lib/testing/TestVideoDevice.h"

class TestVideoIsoc;
class TestVideoMode;
class VideoConfig;

namespace premiere_test {

struct RecorderDevice {
  explicit RecorderDevice(Family family, uint32_t softwareID);
  Family family;
  std::shared_ptr<TestVideoDevice> device = std::make_shared<TestVideoDevice>();
  videofamilytest::FakePCI pci;
  uint32_t audioInputs = 8;
  uint32_t refusedRate = 0;  // a sample rate the audio object will not take
  double onlyRate = 0;        // the one rate the capture mode runs (0: any)
  VideoConfig* config = nullptr;
  TestVideoIsoc* isoc = nullptr;
  TestAudioClass* audio = nullptr;
  TestVideoMode* CaptureMode() const;
};

// Makes the devices the ones the arbitration finds, in order, and answers
// the family queries for their configurations, while it stands.
class RecorderDevices {
 public:
  explicit RecorderDevices(std::vector<std::shared_ptr<RecorderDevice>> devices);
  ~RecorderDevices();
  class Resolver;

 private:
  std::unique_ptr<Resolver> fResolver;
};

}  // namespace premiere_test
