// A stream host over the PCI card's driver on a booted machine: the card
// with a Trosk box on its first link, the driver created as the factory
// creates it, and host callbacks that play a sine into the outputs, keep
// what the inputs bring and call outputReady from the buffer switch.
#pragma once

#include <atomic>
#include <cmath>
#include <mutex>
#include <thread>
#include <vector>

#include "asio/AsioDriver.h"
#include "drivers/pcicard/tests/CardMachineFixture.h"
#include "hardware/pcicard/BreakoutBox.h"
#include "hardware/pcicard/CardBridge.h"
#include "platform/asio/asio.h"
#include "platform/win32/clock.h"

class AsioHostFixture : public CardMachineFixture {
 public:
  struct Host;
  static Host& TheHost();

 protected:
  void SetUp() override;
  void TearDown() override;

  // The card, with a box of the model on its first link or none.
  void BootCard(bool withBox = true, hardware::BreakoutBox::Model model = hardware::BreakoutBox::Model::kTrosk);
  // Runs the clock as Run does, each millisecond only once the session's
  // notification thread has handed every period to the driver (a host
  // that keeps up with the card).
  void RunStreaming(int64_t milliseconds);
  // A driver object with the host's one reference.
  IASIO* NewDriver();
  // The last Release waits for the machine clock: the clock moves meanwhile.
  ULONG ReleaseOnTheClock(IASIO* driver);
  // createBuffers for inputs and outputs 0..channels-1 with this host's callbacks.
  ASIOError CreateBuffers(IASIO* driver, int32_t channels, int32_t frames);

  static ASIOCallbacks* Callbacks();
  // How often the driver sent the host this message.
  static size_t Count(int32_t selector);


 public:
  // What the host saw, from the notification thread.
  struct Host {
    std::mutex lock;
    IASIO* driver = nullptr;
    std::vector<ASIOBufferInfo> infos;
    int32_t frames = 0;
    int32_t channels = 0;
    bool timeInfo = false;
    bool callOutputReady = true;
    // A ramp by default (every sample of a channel distinct), else a sine.
    bool sine = false;
    double hz = 1000;
    double amplitude = 0.5;  // -6.02 dBFS
    double rate = 48000;
    uint64_t played = 0;
    std::vector<int32_t> playedSamples;
    std::vector<std::vector<int32_t>> recorded;
    std::vector<int32_t> indexes;
    std::vector<ASIOTime> times;
    std::vector<int32_t> messages;
    int switches = 0;
  };

 protected:
  std::shared_ptr<hardware::PciKqrCard> fCard;
  std::shared_ptr<hardware::BreakoutBox> fBox;
};
