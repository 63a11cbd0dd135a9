// The fixture of the USB interface family's stream driver: a booted
// machine with the simulated service host, the family's interfaces plugged
// as a case needs them, the process-wide service host closed around each
// case, the manual clock, and a stream host whose callbacks play a 1 kHz
// sine into every output, keep what the inputs bring and note every buffer
// switch and message.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

#include "hardware/servicehost/PennaplexServiceHost.h"
#include "hardware/servicehost/PennaplexServiceHostBench.h"
#include "hardware/usb/PennaplexUnit.h"
#include "platform/asio/asio.h"

class PennaplexDriverTest : public ::testing::Test {
 public:
  struct Host {
    std::mutex lock;
    IASIO* driver = nullptr;
    std::vector<ASIOBufferInfo> infos;
    int32_t frames = 0;
    bool timeInfo = true;
    double hz = 1000;
    double amplitude = 0.5;
    double rate = 48000;
    uint64_t played = 0;
    std::vector<int32_t> playedSamples;
    std::vector<std::vector<int32_t>> recorded;
    std::vector<int32_t> indexes;
    std::vector<ASIOBool> directs;
    std::vector<uint64_t> positions;
    std::vector<int32_t> messages;
    std::vector<double> rateChanges;
    // Run inside every buffer switch (a host that blocks, for instance).
    std::function<void()> inSwitch;
    std::atomic<int> switches{0};
  };
  static Host& TheHost();
  static ASIOCallbacks* Callbacks();

 protected:
  void SetUp() override;
  void TearDown() override;

  // An interface of the model (50 or 73); its first input carries a 1 kHz
  // sine at -6.02 dBFS.
  std::shared_ptr<hardware::PennaplexUnit> Plug(uint32_t model);
  // A driver object as the class table creates it, with one reference.
  IASIO* NewDriver();
  // createBuffers for inputs 0..inputs-1 and outputs 0..outputs-1.
  ASIOError CreateBuffers(IASIO* driver, int32_t inputs, int32_t outputs, int32_t frames);
  // Moves the clock a millisecond at a time, each step once the driver
  // handed the host every period the service host has signalled.
  void RunStreaming(int64_t milliseconds, uint32_t connection);
  // How often the host got the message.
  static size_t Count(int32_t selector);
  hardware::PennaplexServiceHost& ServiceHost() { return fBench.Host(); }

  hardware::PennaplexServiceHostBench fBench;
};

// A condition another thread makes true, polled for up to five real
// seconds (the thread yields between looks).
bool WaitUntil(const std::function<bool()>& done);
