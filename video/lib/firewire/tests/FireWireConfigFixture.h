// A booted machine with one simulated FireWire video interface and the
// configuration of its configuration node, as the FireWire service makes
// it. A test may prepare the unit's registers before the configuration
// loads them.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "hardware/fwvideo/FwVideoUnit.h"
#include "platform/win32/clock.h"
#include "video/lib/DriverClient.h"
#include "video/lib/FWVideoApi.h"
#include "video/lib/VideoClientModeApiSession.h"
#include "video/lib/GlobalMutex.h"
#include "video/lib/VideoService.h"
#include "video/lib/VideoServiceImpl.h"
#include "video/lib/VideoConfigPtr.h"
#include "video/lib/VideoIsocPtr.h"
#include "video/lib/firewire/FireWireVideoConfig.h"
#include "video/lib/firewire/FireWireVideoIsoc.h"
#include "video/lib/firewire/IsocDevice.h"
#include "video/lib/tests/VideoMachineFixture.h"

class FireWireConfigFixture : public VideoMachineFixture {
 protected:
  // Plugs the interface (product 36 or 20), lets `prepare` set its
  // registers, then opens the configuration.
  // Throws when it cannot, so that no test goes on without its
  // configuration.
  void Open(uint32_t product = 36, const std::function<void(hardware::FwVideoNode&)>& prepare = nullptr,
            const std::string& words = "") {
    OpenChecked(product, prepare, words);
    if (!fConfig) throw std::runtime_error("the interface's configuration could not be opened");
  }
  void OpenChecked(uint32_t product, const std::function<void(hardware::FwVideoNode&)>& prepare,
                   const std::string& words) {
    fProduct = product;
    char unique[24];
    std::snprintf(unique, sizeof unique, "0x%016llX", 0x5A524E0000000001ull | (static_cast<unsigned long long>(product) << 16));
    fSlots = Plug("firewire Video product=" + std::to_string(product) + " video=1 unique=" + unique + words);
    ASSERT_EQ(fSlots.size(), 3u);
    if (prepare) prepare(Node());
    // The driver publishes the unit's nodes as it starts them.
    ASSERT_TRUE(Until([&] { return (fNode = zarnfw::FindFireWireNodeOfType(product)) != 0; }));
    fService = std::make_unique<VideoService>(std::make_unique<FireWireVideoServiceImpl>(fNode, product));
    fConfig = std::make_unique<FireWireVideoConfig>(*fService);
    Drain();
  }
  // Settles the machine until the session's notification thread has taken
  // every notification the driver queued (the bus resets of the plug-in
  // among them).
  void Drain() {
    Settle();
    ASSERT_TRUE(Until([] {
      Video_ClientModeApiSession* session = zarnvideo::CurrentFWVideoSession();
      const uint8_t* ring = session ? session->Ring() : nullptr;
      if (!ring) return true;
      uint32_t producer = 0, consumer = 0;
      // The session's thread moves them with interlocked operations.
      producer = __atomic_load_n(reinterpret_cast<const uint32_t*>(ring + kFWVideoProducerAt), __ATOMIC_ACQUIRE);
      consumer = __atomic_load_n(reinterpret_cast<const uint32_t*>(ring + kFWVideoConsumerAt), __ATOMIC_ACQUIRE);
      return producer == consumer;
    }));
  }
  void TearDown() override {
    fConfig.reset();
    fService.reset();
    VideoMachineFixture::TearDown();
  }
  hardware::FwVideoNode& Node() {
    return std::dynamic_pointer_cast<hardware::FwVideoUnit>(fHardware.Find(fSlots[0]))->Node();
  }
  uint32_t Reg(uint32_t offset) { return Node().Register(offset); }
  // The configuration unit: its standard register file (0xF000'0000 and
  // up) holds the audio set-up, the auxiliary exchange and the bootloader
  // version.
  hardware::FwVideoUnit& ConfigUnit() {
    return *std::dynamic_pointer_cast<hardware::FwVideoUnit>(fHardware.Find(fSlots[2]));
  }
  // A driver notification as the session hands it to the process's
  // clients.
  static void Notify(uint32_t code, uint32_t node, uint32_t a, uint32_t b) {
    Orvanta::GlobalMutex::WithLock lock;
    DriverClient::DispatchNotification(&DriverClient::Instance(), code, node, a, b);
  }
  void Poll() { fConfig->Update(); }
  // Moves the clock `ms` on in 5 ms steps, the machine settling after each
  // (the unit's own reports come on the bus clock), then takes what the
  // driver queued.
  void RunFor(int ms) {
    for (int t = 0; t < ms; t += 5) {
      platform::Clock::AdvanceMs(5);
      Settle();
    }
    Drain();
  }

  uint32_t fProduct = 36;
  std::vector<uint32_t> fSlots;
  int32_t fNode = 0;
  std::unique_ptr<VideoService> fService;
  std::unique_ptr<FireWireVideoConfig> fConfig;
};

// The machine with a claimed isoc of the unit's configuration, both held
// until the machine goes.
class ClaimedIsocFixture : public FireWireConfigFixture {
 protected:
  void TearDown() override {
    fIsoc = VideoIsocPtr();
    fConfigHold.reset();
    FireWireConfigFixture::TearDown();
  }
  // A unit whose settings were written before (value 768's low half
  // 0x0CA2), unless `signedUnit` is false.
  static void Signed(hardware::FwVideoNode& node) { node.SetRegister(768, 0x00000CA2); }
  // Opens the unit on an S400 link and claims an isoc of its
  // configuration.
  void OpenClaimed(uint32_t product, bool signedUnit = true) {
    Open(product, signedUnit ? Signed : nullptr, " speed=s400");
    fConfigHold = VideoConfigPtr(fConfig.release());
    fIsoc = fService->CreateVideoIsoc(fConfigHold, 10);
    ASSERT_NE(Isoc(), nullptr);
    bool claimed = false;
    RunWhile([&] { claimed = Isoc()->Claim(); });
    ASSERT_TRUE(claimed);
  }
  FireWireVideoIsoc* Isoc() { return dynamic_cast<FireWireVideoIsoc*>(fIsoc.get()); }
  FireWireVideoConfig* Config() { return fConfigHold.get()->GetFireWireVideoConfig(false); }

  VideoConfigPtr fConfigHold;
  VideoIsocPtr fIsoc;
};

// Notes what a configuration's polls tell its listeners.
class RecordingListener : public VideoConfig::Listener {
 public:
  explicit RecordingListener(VideoConfig* config) : Listener(config) {}
  void StatusChanged(unsigned long status) override { fStatuses.push_back(status); }
  void ConfigChanged() override { ++fConfigChanges; }
  std::vector<unsigned long> fStatuses;
  int fConfigChanges = 0;
};
