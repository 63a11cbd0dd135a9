// The 9-pin deck port of a FireWire video interface: its RS-422 node.
// Open and close set the node's open flag (the driver clears its receive
// ring on either); a write goes out as one block of {u16 0, u8 length,
// u8 1, data} padded to whole quadlets; a read takes what the driver's
// receive ring holds.
#pragma once

#include <cstdint>

#include "video/lib/VideoDeviceObjects.h"
#include "video/lib/VideoDriverClient.h"

namespace zarnfw {

class RS422Port : public Sony9PinPort, public VideoDriverClient {
 public:
  // The register the port's packets are written to, and the most data
  // bytes one packet carries.
  static constexpr uint32_t kPortTarget = 44;
  static constexpr uint32_t kMaxPacketData = 248;

  RS422Port();
  ~RS422Port() override;

  bool Open() override;
  // Longer writes than kMaxPacketData are dropped; the flag is not used.
  void Write(const void* data, uint32_t length, bool flag) override;
  uint32_t Read(void* buffer, uint32_t length) override;

  uint32_t GetNode() const { return fNode; }
  bool IsOpen() const { return fOpen; }

 private:
  virtual void Close();
  uint32_t CallerID() const;

  uint32_t fNode = 0;
  bool fOpen = false;
};

}  // namespace zarnfw
