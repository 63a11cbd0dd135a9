#include "mixer/Source/Device/FWMsgTransceiver.h"

#include <algorithm>
#include <cstring>

#include "mixer/Source/Device/MsgParser.h"

namespace {

// The own state that follows a packet from a peer in state a (rows: own).
constexpr uint32_t kNextLinkState[3][3] = {
    {kMixerLinkSynchronising, kMixerLinkSynchronising, kMixerLinkDown},
    {kMixerLinkSynchronising, kMixerLinkLinked, kMixerLinkLinked},
    {kMixerLinkDown, kMixerLinkLinked, kMixerLinkLinked},
};

}  // namespace

FWMsgTransceiver::FWMsgTransceiver(std::unique_ptr<MsgParser> parser) : fParser(std::move(parser)) {}

FWMsgTransceiver::~FWMsgTransceiver() = default;

void FWMsgTransceiver::QueueMessage(std::vector<uint8_t> message) {
  if (message.empty() || message.size() > 0xFFFF) return;
  fQueuedByteCount += uint32_t(message.size());
  fQueue.push_back(std::move(message));
}

void FWMsgTransceiver::ClearQueue() {
  fQueue.clear();
  fReadOffset = 0;
  fQueuedByteCount = 0;
}

bool FWMsgTransceiver::BuildPacket(uint8_t* packet, uint32_t* length) {
  packet[0] = uint8_t(fLinkState);
  packet[1] = fSendSequence++;
  if (fLinkState != kMixerLinkLinked) {
    packet[2] = 0;
    packet[3] = 0;
    *length = MixerMessagePacket::kMinSize;
    return false;
  }
  uint32_t used = MixerMessagePacket::kHeaderSize;
  bool refilled = false;
  while (used < MixerMessagePacket::kMaxSize) {
    if (fQueue.empty()) {
      if (refilled) break;
      refilled = true;
      Refill(MixerMessagePacket::kMaxSize - used);
      if (fQueue.empty()) break;
    }
    const std::vector<uint8_t>& head = fQueue.front();
    const uint32_t take = std::min<uint32_t>(uint32_t(head.size()) - fReadOffset,
                                             MixerMessagePacket::kMaxSize - used);
    std::memcpy(packet + used, head.data() + fReadOffset, take);
    used += take;
    fReadOffset += take;
    if (fReadOffset == head.size()) {
      fQueuedByteCount -= uint32_t(head.size());
      fQueue.pop_front();
      fReadOffset = 0;
    }
  }
  while (used % 4 != 0) packet[used++] = 0;
  *length = used;
  return !fQueue.empty();
}

bool FWMsgTransceiver::ProtocolError() {
  fParser->Reset();
  fLinkState = kMixerLinkDown;
  return false;
}

bool FWMsgTransceiver::ReceivePacket(const uint8_t* packet, uint32_t length) {
  if (!packet || length < MixerMessagePacket::kMinSize || length % 4 != 0 ||
      length > MixerMessagePacket::kMaxSize)
    return ProtocolError();

  const uint32_t peer = packet[0];
  const uint8_t sequence = packet[1];
  ++fLastSequenceReceived;
  if (fLastSequenceReceived != sequence) {
    fLastSequenceReceived = sequence;
    if (fLinkState == kMixerLinkLinked) return ProtocolError();
    if (fLinkState == kMixerLinkSynchronising) return true;
  }
  // A state byte outside 0 to 2 names no state: the packet is malformed.
  if (peer > kMixerLinkLinked) return ProtocolError();
  if (peer != kMixerLinkLinked &&
      (length != MixerMessagePacket::kMinSize || packet[2] != 0 || packet[3] != 0))
    return ProtocolError();
  if (fLinkState == kMixerLinkLinked && fPeerLinkState == kMixerLinkLinked &&
      peer == kMixerLinkSynchronising)
    return ProtocolError();

  const uint32_t previous = fLinkState;
  const uint32_t next = kNextLinkState[previous][peer];
  if (next == kMixerLinkLinked && previous != kMixerLinkLinked) {
    ClearQueue();
    fLinkState = next;
    fPeerLinkState = peer;
    OnLinked();
  } else {
    if (next == kMixerLinkDown && previous != kMixerLinkDown) fParser->Reset();
    fLinkState = next;
    fPeerLinkState = peer;
  }

  if (fLinkState == kMixerLinkLinked && fPeerLinkState == kMixerLinkLinked &&
      length > MixerMessagePacket::kHeaderSize) {
    if (!fParser->Parse(packet + MixerMessagePacket::kHeaderSize,
                        length - MixerMessagePacket::kHeaderSize))
      return ProtocolError();
  }
  return true;
}
