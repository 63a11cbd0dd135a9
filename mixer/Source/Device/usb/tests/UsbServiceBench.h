// The fixture of the USB family's hardware-link tests: a booted machine
// with the simulated service host, the process-wide host closed before and
// after each test, and waits (bounded in real time) for what the host's
// notification thread does.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "hardware/servicehost/PennaplexServiceHost.h"
#include "hardware/servicehost/PennaplexServiceHostBench.h"
#include "hardware/usb/PennaplexUnit.h"
#include "mixer/Source/Device/usb/PXUserServiceHost.h"
#include "mixer/Source/Device/usb/ServiceListManager.h"

class UsbServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fBench.Booted());
    ServiceListManager::Clear();
    PXUserServiceHost::Instance().Close();
  }
  void TearDown() override {
    ServiceListManager::Clear();
    PXUserServiceHost::Instance().Close();
  }
  hardware::PennaplexServiceHost& Host() { return fBench.Host(); }
  PXUserServiceHost& Client() { return PXUserServiceHost::Instance(); }

  hardware::PennaplexServiceHostBench fBench;
};

// Something another thread makes true, waited for up to five real seconds.
class Signal {
 public:
  void Notify(const std::function<void()>& change = {}) {
    std::lock_guard<std::mutex> lock(fLock);
    if (change) change();
    fChanged.notify_all();
  }
  bool WaitFor(const std::function<bool()>& done) {
    std::unique_lock<std::mutex> lock(fLock);
    return fChanged.wait_for(lock, std::chrono::seconds(5), done);
  }
  std::mutex& Lock() { return fLock; }

 private:
  std::mutex fLock;
  std::condition_variable fChanged;
};

// A condition another thread makes true without telling, polled up to five
// real seconds (never a sleep: the thread yields between looks).
inline bool WaitUntil(const std::function<bool()>& done) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::yield();
  }
  return true;
}
