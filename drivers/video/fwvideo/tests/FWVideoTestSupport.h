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
#include "platform/win32/types.h"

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

// A booted machine on the manual clock with the simulated buses, the
// software bus and the installed video driver; video nodes are plugged
// and pulled whole (their three units at once).
class VideoMachine {
 public:
  explicit VideoMachine(bool softwareBus = true);
  ~VideoMachine();

  platform::wdm::Machine& Machine() { return *fMachine; }
  hardware::Hardware& Hardware() { return fHardware; }
  platform::bus::Buses& Buses() { return *fBuses; }
  bool Loaded() const { return fLoaded; }
  // The slots of the node's units, in unit directory order.
  std::vector<uint32_t> Plug(const std::string& line = "firewire Video product=36 video=1");
  void Pull(const std::vector<uint32_t>& slots);
  // Runs queued kernel work and moves the clock past the drivers' waits.
  void Settle();
  PDEVICE_OBJECT FunctionDevice(uint32_t slot);
  // The first hardware IDs of the software bus's child devices.
  std::vector<std::u16string> SoftwareBusChildren();
  std::vector<std::u16string> EnabledInterfaces(const GUID& guid);
  bool UnloadClean(std::string* report);

 private:
  std::unique_ptr<platform::wdm::Machine> fMachine;
  hardware::Hardware fHardware;
  std::unique_ptr<platform::bus::Buses> fBuses;
  std::vector<uint32_t> fPlugged;
  PDEVICE_OBJECT fSoftwareBus = nullptr;
  bool fLoaded = false;
};

// Sets the registry value "0".."2" of the driver's Children key.
void SetChildValue(int index, const std::u16string& hardwareId);

// A user-mode client of the control device: its 92-byte session header,
// its event, its call blocks.
class UserClient {
 public:
  UserClient();
  ~UserClient();
  bool IsOpen() const;
  void Close();
  // One request of function 1-6 with a 294-byte call block.
  uint32_t Send(uint32_t function, uint32_t selector, uint64_t argument, BOOL* ok = nullptr);
  bool OpenSession(uint32_t kind);
  uint32_t Call(uint32_t selector, const void* record) {
    return Send(3, selector, reinterpret_cast<uint64_t>(record));
  }
  uint8_t* Header() { return fHeader; }
  // The header address the call blocks carry (its own header unless set).
  void SetHeaderAddress(void* header) { fHeaderAddress = header; }
  uint8_t* Ring() const;
  struct Record {
    uint32_t type;
    std::vector<uint8_t> payload;  // the first 40 bytes
    uint64_t payloadAddress;
    uint8_t flag;
  };
  // Reads every record the ring holds and moves the read index.
  std::vector<Record> Drain();
  HANDLE Event() const { return fEvent; }

 private:
  alignas(8) uint8_t fHeader[96] = {};
  void* fHeaderAddress = fHeader;
  HANDLE fDevice;
  HANDLE fEvent = nullptr;
};

// The API's records: the status first, then the selector's fields.
struct Status {
  char text[80];
  uint32_t code;
};

}  // namespace fwvideo_test
