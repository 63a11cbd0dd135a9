// The console's end of one mixer-message link with an effects-mixer
// interface: it keeps the link state and both sequences, queues outgoing
// messages and cuts them into packets of at most 246 payload bytes, checks
// every received packet and feeds its payload to its parser. A malformed
// packet, a sequence gap while linked, a peer that falls back and a parser
// error drop the link; it is rebuilt by the packets of the following ticks.
// UI thread only.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "mixer/Source/Device/MixerMessagePacket.h"
#include "mixer/Source/Device/MsgParser.h"

class FWMsgTransceiver {
 public:
  // Takes ownership of `parser`, which receives the incoming payload.
  explicit FWMsgTransceiver(std::unique_ptr<MsgParser> parser);
  virtual ~FWMsgTransceiver();
  FWMsgTransceiver(const FWMsgTransceiver&) = delete;
  FWMsgTransceiver& operator=(const FWMsgTransceiver&) = delete;

  // Writes the next packet into `packet` (room for MixerMessagePacket::kMaxSize
  // bytes) and its length into `length`; true when messages remain queued.
  // Not linked: a 4-byte packet [state, sequence, 0, 0] and false.
  virtual bool BuildPacket(uint8_t* packet, uint32_t* length);
  // Checks one received packet and parses its payload; false when it was
  // rejected (the link is then down).
  virtual bool ReceivePacket(const uint8_t* packet, uint32_t length);
  // The link has just entered the linked state (the queue was emptied).
  virtual void OnLinked() {}
  // The queue ran empty while a packet was being built; `room` payload
  // bytes are left. Asked at most once per packet; what a subclass queues
  // here goes into the same packet.
  virtual void Refill(uint32_t room) { (void)room; }

  uint32_t LinkState() const { return fLinkState; }
  uint32_t PeerLinkState() const { return fPeerLinkState; }
  uint8_t SendSequence() const { return fSendSequence; }
  uint8_t LastSequenceReceived() const { return fLastSequenceReceived; }
  uint32_t QueuedByteCount() const { return fQueuedByteCount; }
  size_t QueuedMessageCount() const { return fQueue.size(); }

 protected:
  // Appends one message; an empty one is not queued. Messages are at most
  // 65535 bytes (the longest the grammar makes is an "F" run of 1026).
  void QueueMessage(std::vector<uint8_t> message);
  void ClearQueue();
  MsgParser& Parser() { return *fParser; }

 private:
  bool ProtocolError();

  std::unique_ptr<MsgParser> fParser;
  uint32_t fLinkState = kMixerLinkDown;
  uint32_t fPeerLinkState = kMixerLinkDown;
  uint8_t fSendSequence = 0;
  uint8_t fLastSequenceReceived = 0;
  std::deque<std::vector<uint8_t>> fQueue;
  uint32_t fReadOffset = 0;
  uint32_t fQueuedByteCount = 0;
};
