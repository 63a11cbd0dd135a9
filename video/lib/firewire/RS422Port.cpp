#include "video/lib/firewire/RS422Port.h"

#include <cstring>
#include <typeinfo>

#include "video/lib/DriverClient.h"
#include "video/lib/firewire/FWApiBlock.h"
#include "video/lib/firewire/IsocDevice.h"

namespace zarnfw {

RS422Port::RS422Port() : VideoDriverClientBase(typeid(RS422Port)) {
  fNode = static_cast<uint32_t>(FindFireWireRS422Node());
  Register();
}

RS422Port::~RS422Port() {
  Unregister();
  Close();
}

uint32_t RS422Port::CallerID() const { return GetID() ? GetID() : DriverClient::Instance().GetClientID(); }

bool RS422Port::Open() {
  if (!fNode || fOpen) return fOpen;
  FWVideoApiStatus status{};
  const uint32_t answer = FWApiBlock(&status).U32(CallerID()).U32(fNode).U32(kFWNodePropertyRS422Open).U32(1)
                              .Call(kFWVideoApiSetNodeProperty);
  fOpen = answer == 1 && status.error == 0;
  return fOpen;
}

void RS422Port::Close() {
  if (!fNode || !fOpen) return;
  FWVideoApiStatus status{};
  FWApiBlock(&status).U32(CallerID()).U32(fNode).U32(kFWNodePropertyRS422Open).U32(0).Call(kFWVideoApiSetNodeProperty);
  fOpen = false;
}

void RS422Port::Write(const void* data, uint32_t length, bool) {
  if (!fNode || !fOpen || length > kMaxPacketData || (length && !data)) return;
  uint8_t packet[4 + kMaxPacketData] = {};
  packet[2] = static_cast<uint8_t>(length);
  packet[3] = 1;
  if (length) std::memcpy(packet + 4, data, length);
  // The padding bytes are sent as zero, so the port never carries stale
  // stack bytes.
  const uint32_t bytes = (length + 4 + 3) & ~3u;
  FWVideoApiStatus status{};
  FWApiBlock(&status).U32(fNode).U32(kPortTarget).Buffer(packet, bytes).Call(kFWVideoApiWriteBlock);
}

uint32_t RS422Port::Read(void* buffer, uint32_t length) {
  if (!fNode || !fOpen) return 0;
  FWVideoApiStatus status{};
  return FWApiBlock(&status).U32(fNode).Buffer(buffer, length).Call(kFWVideoApiReadBlock);
}

}  // namespace zarnfw
