// A booted machine with the video driver installed and the PCI Express bus
// reporting the units a test plugs (cards behind their bridges), and a user
// program's side of the service host: its file, its notification ring and
// its five requests, each answering the request's NTSTATUS.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "hardware/Hardware.h"
#include "hardware/pcivideo/PciVideoCard.h"
#include "hardware/pcivideo/VideoCardBridge.h"
#include "platform/bus/Buses.h"
#include "platform/wdm/Machine.h"
#include "platform/win32/types.h"

namespace pcivideo {
class PCIVideoDevice;
}

// One open file on the host, as the video library holds it.
class HostClient {
 public:
  HostClient();
  ~HostClient();
  bool Open();
  void Close();
  bool IsOpen() const { return fFile != nullptr; }
  // A request with the record as the input buffer (length given or the
  // record's size): the request's status.
  int32_t Request(uint32_t code, void* record, uint32_t length);
  int32_t Register(uint32_t count = 64, uint32_t messageSize = 64);
  // Ids of the services of the class, capacity 16 (or the one given).
  int32_t Find(const std::string& className, uint32_t capacity, std::vector<uint32_t>* ids, uint32_t* count);
  int32_t OpenConnection(uint32_t service, uint32_t type, uint32_t* connection);
  int32_t CloseConnection(uint32_t connection);
  int32_t Call(uint32_t connection, uint32_t selector, const void* in, uint32_t inSize, void* out, uint32_t outSize);
  // Convenience methods on a 'cnfg' connection.
  int32_t ReadKey(uint32_t connection, uint32_t key, uint32_t values[4]);
  int32_t WriteKey(uint32_t connection, uint32_t key, uint32_t v0, uint32_t v1 = 0, uint32_t v2 = 0, uint32_t v3 = 0);
  int32_t SetPriority(uint32_t connection, uint32_t priority, const std::u16string& name, uint32_t* outcome);

  struct Message {
    uint32_t kind;
    uint32_t size;
    uint8_t payload[56];
    uint32_t U32(size_t at) const;
    uint64_t U64(size_t at) const;
  };
  // The messages that arrived since the last call, in order.
  std::vector<Message> Messages();
  // The device events (32-byte connection messages) among them: {code, a1, a2, a3}.
  struct Event {
    uint32_t connection, code;
    uint64_t a1, a2;
    uint32_t a3, a4;
  };
  std::vector<Event> Events();
  uint32_t WriteOffsetWord() const;
  // What a program may do to its own mapping: overwrite the write-offset
  // word, and read or fill the ring's bytes.
  void SetWriteOffsetWord(uint32_t value);
  uint8_t* Ring() { return fMemory; }

 private:
  HANDLE fFile = nullptr;
  HANDLE fEvent = nullptr;
  HANDLE fWait = nullptr;
  uint8_t* fMemory = nullptr;  // the ring, then the write-offset word
  uint32_t fRingBytes = 0;
  uint32_t fRead = 0;
};

class VideoCardFixture : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A card with the model id on its own bus, behind a bridge unless said.
  std::shared_ptr<hardware::PciVideoCard> Card(uint32_t model = 1, bool level = false);
  std::shared_ptr<hardware::VideoCardBridge> BridgeFor(const hardware::PciVideoCard& card);
  // Plugs the units and starts the buses (the driver loads, cards start).
  void Boot(std::vector<std::shared_ptr<hardware::PcieUnit>> units);
  // A card and its bridge booted; the card's device object.
  pcivideo::PCIVideoDevice* BootCard(uint32_t model = 1, bool level = false);
  void Pull(const std::shared_ptr<hardware::PcieUnit>& unit);
  // Moves the clock in steps and lets the cards, interrupts and DPCs follow
  // each step, with the machine's threads asleep again before the next.
  void Run(int64_t milliseconds, int64_t stepMs = 1);
  // Lets the kernel's threads finish what is queued without moving the
  // clock.
  void Settle();
  // Runs the work on a thread of its own while the clock moves in steps
  // (the driver's waits follow the machine clock), until it is done.
  void RunWhile(const std::function<void()>& work, int64_t stepMs = 5);
  // Settles until the card's status thread has handled every record the
  // card wrote.
  bool Drain(pcivideo::PCIVideoDevice* device);
  // Settles until the condition holds (the card's threads run on their
  // own); false when it never does.
  template <typename F>
  bool Until(F condition) {
    for (int i = 0; i < 20000; ++i) {
      if (condition()) return true;
      Settle();
      std::this_thread::yield();
    }
    return condition();
  }

  std::unique_ptr<platform::wdm::Machine> fMachine;
  hardware::Hardware fHardware;
  std::unique_ptr<platform::bus::Buses> fBuses;
  std::vector<std::pair<uint32_t, std::shared_ptr<hardware::PcieUnit>>> fSlots;
  std::shared_ptr<hardware::PciVideoCard> fCard;
  uint32_t fNextBus = 1;
};
