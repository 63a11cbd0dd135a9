// A device on the card's sync port (link 4): a machine-control master that
// sends MIDI messages (machine-control commands, queries) into the card and
// keeps every complete message the card sends it. One byte per frame group
// per direction: the card's in slot 0 word 9 (byte << 8, valid bit 16), the
// device's in the last slot's word 4 (byte << 16, valid bit 24).
#pragma once

#include <cstdint>
#include <deque>
#include <vector>

namespace hardware {

class SyncPortDevice {
 public:
  void Receive(uint8_t byte);
  bool Transmit(uint8_t* byte);

  void Send(const std::vector<uint8_t>& bytes) { fOutgoing.insert(fOutgoing.end(), bytes.begin(), bytes.end()); }
  const std::vector<std::vector<uint8_t>>& Received() const { return fReceived; }
  void ClearReceived() { fReceived.clear(); }

 private:
  std::vector<uint8_t> fIncoming;
  std::deque<uint8_t> fOutgoing;
  std::vector<std::vector<uint8_t>> fReceived;
};

}  // namespace hardware
