// Devices of the video library's test family for the Avid plug-in's tests:
// services with chosen names and software IDs, and family doubles that
// make a device's configuration a PCI or a FireWire one.
#pragma once

#include <map>
#include <memory>
#include <vector>

#include "plugins/avid/AudioAPI.h"
#include "plugins/videofamily/VideoFamilyAccess.h"
#include "plugins/videofamily/testing/FakePCI.h"
#include "video/lib/VideoServiceFactory.h"
#include "video/lib/testing/TestVideoDevice.h"

class VideoConfig;

namespace avidtest {

using FakePCI = videofamilytest::FakePCI;

struct FakeFireWire final : ZarnVideoFamily::FireWireConfigAccess {
  uint32_t word = 0;
  bool avidMode = false;
  bool playbackOnly = true;
  uint32_t kind = 0;
  uint32_t GetAudioRoutingWord() override { return word; }
  uint32_t GetAudioBank(int pair, int direction) override { return (word >> Shift(pair, direction)) & 7; }
  void SetAudioBank(int pair, int direction, uint32_t code, int) override {
    word = (word & ~(7u << Shift(pair, direction))) | ((code & 7) << Shift(pair, direction));
  }
  void SetAudioRoutingMode(uint32_t mode, int) override { word = (word & ~0x3000u) | (mode & 0x3000); }
  void SetHDAudio(uint32_t value, int) override { word = value == 2 ? word | 0x4000 : word & ~0x4000u; }
  void SetAvidMode(bool on) override { avidMode = on; }
  void SetPlaybackMode(bool on) override { playbackOnly = on; }
  bool GetPlaybackModeFlags(uint32_t& flags) override {
    flags = 0;
    return false;
  }
  uint32_t GetDeviceKind() override { return kind; }
  // Banks: output pair 1 bits 0-2, pair 2 bits 3-5, input pair 1 bits 6-8,
  // pair 2 bits 9-11.
  static unsigned Shift(int pair, int direction) { return static_cast<unsigned>(direction * 6 + (pair - 1) * 3); }
};

// The FireWire audio driver's audio interface: banks present by direction,
// what was set and the selected channel.
struct FakeAudioAPI final : AvidPlugIn::AudioAPI {
  bool ready = true;
  uint32_t present[2] = {0, 0};  // bank bits by direction
  uint32_t inputMask = 0, outputMask = 0;
  int32_t selected = 0;
  bool IsReady() override { return ready; }
  bool HasBank(int bank, int direction) override { return (present[direction] >> bank) & 1; }
  int32_t SetBanks(uint32_t in, uint32_t out) override {
    inputMask = in;
    outputMask = out;
    return 0;
  }
  int32_t GetSelectedChannel() override { return selected; }
  void SetSelectedChannel(int32_t channel, int32_t) override { selected = channel; }
  bool GetVersionText(int which, UString& text) override {
    text = UString(which == 0 ? u"4.1.0" : u"2.3");
    return true;
  }
};

struct DeviceState {
  std::shared_ptr<TestVideoDevice> device = std::make_shared<TestVideoDevice>();
  // What the configuration answers of the family's control words.
  unsigned long operationMode = 0;
  unsigned long playbackClock = 0;
  unsigned long input = 0;
  // Hardware format codes the device cannot run.
  std::vector<unsigned long> unsupported;
  std::unique_ptr<FakePCI> pci;
  std::unique_ptr<FakeFireWire> fireWire;
};

class Factory : public VideoServiceFactory {
 public:
  explicit Factory(std::vector<std::shared_ptr<DeviceState>> devices);

 protected:
  void SetupList() override;

 private:
  std::vector<std::shared_ptr<DeviceState>> fDevices;
};

VideoService MakeService(const std::shared_ptr<DeviceState>& state);

// Installed while it lives: a device's configuration is the family its
// state names.
class Resolver final : public ZarnVideoFamily::Resolver {
 public:
  explicit Resolver(std::vector<std::shared_ptr<DeviceState>> devices);
  ~Resolver() override;
  ZarnVideoFamily::PCIConfigAccess* AsPCI(VideoConfig& config) override;
  ZarnVideoFamily::FireWireConfigAccess* AsFireWire(VideoConfig& config) override;

 private:
  DeviceState* Find(VideoConfig& config);
  std::vector<std::shared_ptr<DeviceState>> fDevices;
};

}  // namespace avidtest
