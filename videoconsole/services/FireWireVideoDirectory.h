// The FireWire video units of the machine as the FireWire video driver's
// control device lists them: one session with one registered client, the
// nodes' device types and unique ids, and their registers.
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

#include "platform/win32/types.h"

namespace Orvanta {

class FireWireVideoDirectory {
 public:
  struct Unit {
    uint32_t handle;      // the driver's node handle
    uint32_t softwareID;  // the node's device type: 20 or 36
    uint64_t uniqueID;
  };

  FireWireVideoDirectory();
  ~FireWireVideoDirectory();
  FireWireVideoDirectory(const FireWireVideoDirectory&) = delete;
  FireWireVideoDirectory& operator=(const FireWireVideoDirectory&) = delete;

  // Opens the control device and registers the client when it is not open
  // yet; false when the driver is not there.
  bool Open();
  // The configuration nodes (device types 20 and 36) now.
  std::vector<Unit> Units();
  bool HasNode(uint32_t handle);
  // Register reads and writes; false (value untouched) on an error.
  bool ReadRegister(uint32_t handle, uint32_t offset, uint32_t* value);
  bool WriteRegister(uint32_t handle, uint32_t offset, uint32_t value);

 private:
  uint32_t Call(uint32_t selector, const void* record, bool* ok);
  uint32_t Send(uint32_t function, uint32_t selector, uint64_t argument, bool* ok);
  void CloseLocked();

  std::mutex fLock;
  HANDLE fDevice;
  HANDLE fEvent = nullptr;
  uint32_t fClient = 0;
  alignas(8) uint8_t fHeader[96] = {};
};

}  // namespace Orvanta
