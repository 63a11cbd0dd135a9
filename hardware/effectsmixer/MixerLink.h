// The unit's end of a mixer-message link: the packets an effects-mixer unit
// exchanges with the host. Every packet is 4 to 248 bytes, a multiple of 4:
// the sender's link state (0 down, 1 synchronising, 2 linked), its packet
// sequence (0 first, +1 per packet, wrapping), and, only while the sender
// is linked, up to 246 payload bytes padded with zeros. The payloads of one
// direction form a byte stream of messages (all numbers little-endian):
//
//   0x00 padding   "a" all   "b"/"B" begin batch   "e" end batch
//   "i" u8 value, u32 address          "f" u32 address, f32 value
//   "I" u8 n, u32 address, n bytes     "F" u8 n, u32 address, n floats
//   "d" u8 n, n text bytes             "#" u32 address, u8 value
//
// The link state follows the peer's reports (down -> synchronising on any
// packet of a peer that is not linked, synchronising -> linked when the peer
// reports 1 or 2); a sequence gap, a malformed packet or an unknown token
// while linked drops the link, which is then rebuilt the same way. Outgoing
// messages queued before the link forms are discarded when it does.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

namespace hardware {

class MixerLink {
 public:
  static constexpr uint32_t kMaxPacket = 248;
  static constexpr uint32_t kMaxPayload = 246;

  // What the parsed messages ask of the unit.
  class Handler {
   public:
    virtual ~Handler() = default;
    virtual void All() {}
    virtual void BeginBatch(bool /*second*/) {}
    virtual void EndBatch() {}
    virtual void Byte(uint32_t address, uint8_t value) = 0;
    virtual void Float(uint32_t address, float value) = 0;
    virtual void Text(const std::string& /*text*/) {}
    virtual void Hash(uint32_t address, uint8_t value) { Byte(address, value); }
  };

  explicit MixerLink(Handler* handler) : fHandler(handler) { ResetParser(); }

  // A packet from the host; false when it was rejected (the link drops).
  bool Receive(const uint8_t* bytes, uint32_t length);
  // The next packet to send (4 to 248 bytes).
  std::vector<uint8_t> BuildPacket();

  // Outgoing messages (queued only while linked; false otherwise).
  bool QueueByte(uint32_t address, uint8_t value);
  bool QueueFloat(uint32_t address, float value);
  // Runs of consecutive addresses inside one block of 256, at most 255
  // values each ("I" / "F").
  bool QueueBytes(uint32_t address, const uint8_t* values, uint32_t count);
  bool QueueFloats(uint32_t address, const float* values, uint32_t count);

  uint32_t State() const { return fState; }
  uint32_t PeerState() const { return fPeerState; }
  uint32_t QueuedBytes() const { return static_cast<uint32_t>(fOut.size()); }
  uint64_t Rejected() const { return fRejected; }
  // Drops the link at once (a unit that restarts).
  void Reset();

 private:
  bool Parse(const uint8_t* bytes, uint32_t length);
  void ResetParser();
  bool Reject();
  void Queue(const uint8_t* bytes, uint32_t length);

  Handler* fHandler;
  uint32_t fState = 0;
  uint32_t fPeerState = 0;
  uint8_t fSendSequence = 0;
  uint8_t fReceiveSequence = 0;
  std::deque<uint8_t> fOut;
  uint64_t fRejected = 0;

  // Parser: the current token (0 when one is expected) and its fields.
  uint8_t fToken = 0;
  uint32_t fStep = 0;
  uint32_t fAddress = 0;
  uint32_t fCount = 0;
  uint8_t fValue = 0;
  std::vector<uint8_t> fData;
};

}  // namespace hardware
