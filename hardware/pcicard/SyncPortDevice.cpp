#include "hardware/pcicard/SyncPortDevice.h"

namespace hardware {

void SyncPortDevice::Receive(uint8_t byte) {
  if (byte == 0xF0) {
    fIncoming.assign(1, byte);
    return;
  }
  if (fIncoming.empty()) return;
  fIncoming.push_back(byte);
  if (byte == 0xF7) {
    fReceived.push_back(fIncoming);
    fIncoming.clear();
  }
}

bool SyncPortDevice::Transmit(uint8_t* byte) {
  if (fOutgoing.empty()) return false;
  *byte = fOutgoing.front();
  fOutgoing.pop_front();
  return true;
}

}  // namespace hardware
