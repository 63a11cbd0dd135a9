// A machine with the simulated buses and one video interface's node on
// them, on the manual clock, and a bus target that sends straight to one
// of the node's unit devices (the request layer's and the nodes' tests
// stand where a unit's device object would).
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "drivers/video/fwvideo/FWVideoNodeEvents.h"

#include "drivers/video/fwvideo/BusTarget.h"
#include "drivers/video/fwvideo/RemovalGate.h"
#include "hardware/Hardware.h"
#include "hardware/fwvideo/FwVideoNode.h"
#include "hardware/fwvideo/FwVideoUnit.h"
#include "platform/bus/Buses.h"
#include "platform/wdm/Machine.h"
#include "platform/wdm/wdm.h"

namespace fwvideo_test {

class VideoBus {
 public:
  // `line`: the machine description line of the node.
  explicit VideoBus(const std::string& line = "firewire Video product=36 video=1");
  ~VideoBus();

  platform::wdm::Machine& Machine() { return *fMachine; }
  hardware::Hardware& Hardware() { return fHardware; }
  platform::bus::Buses& Buses() { return *fBuses; }
  hardware::FwVideoNode& Node() { return fUnits.at(0)->Node(); }
  hardware::FwVideoUnit& Unit(hardware::FwVideoNode::Role role) { return *fUnits.at(static_cast<size_t>(role)); }
  PDEVICE_OBJECT Pdo(hardware::FwVideoNode::Role role);
  // Lets the bus finish its work and the kernel its timers, DPCs and work
  // items.
  void Settle();
  bool StopClean(std::string* report);

 private:
  std::unique_ptr<platform::wdm::Machine> fMachine;
  hardware::Hardware fHardware;
  std::unique_ptr<platform::bus::Buses> fBuses;
  std::vector<uint32_t> fSlots;
  std::vector<std::shared_ptr<hardware::FwVideoUnit>> fUnits;
  bool fStopped = false;
};

// Sends to a unit's device object; keeps a generation that a test can make
// stale.
class TestTarget final : public BusTarget {
 public:
  explicit TestTarget(PDEVICE_OBJECT pdo);
  PDEVICE_OBJECT BusDevice() const override { return fPdo; }
  RemovalGate* Gate() const override { return &fGate; }
  ULONG Generation() const override { return fGeneration; }
  bool RefreshGeneration() override;
  void SetGeneration(ULONG g) { fGeneration = g; }
  int Refreshes() const { return fRefreshes; }

 private:
  PDEVICE_OBJECT fPdo;
  mutable RemovalGate fGate;
  ULONG fGeneration = 0;
  int fRefreshes = 0;
};

// The API's side of the nodes, recorded: node handles from 1, every post.
class RecordingEvents final : public FWVideoNodeEvents {
 public:
  struct Post {
    ULONG to;  // 0: all
    ULONG key, a, b, c, except;
    bool operator==(const Post&) const = default;
  };
  void NodeJoined(FireWireNode* node) override;
  void NodeLeft(FireWireNode* node) override;
  void BusReset() override { ++fResets; }
  void PostToAll(ULONG key, ULONG a, ULONG b, ULONG c, ULONG exceptClient) override;
  void PostTo(ULONG clientId, ULONG key, ULONG a, ULONG b, ULONG c) override;
  std::vector<Post> Posts(ULONG key = 0);
  void Clear();
  int Joined() const { return fJoined; }
  int Left() const { return fLeft; }
  int Resets() const { return fResets; }

 private:
  std::mutex fLock;
  std::vector<Post> fPosts;
  int fJoined = 0, fLeft = 0;
  std::atomic<int> fResets{0};
  ULONG fNextHandle = 1;
};

}  // namespace fwvideo_test
