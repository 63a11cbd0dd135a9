// The mixer-message link as a peer (or a broken interface) may drive it:
// any sequence of received packets, with the console's own packets built in
// between. The states stay states; the parser is fed only the payload of a
// packet from a linked peer, byte for byte; every packet built is 4 to 248
// bytes, a multiple of 4, and says the console's state; and whatever came
// before, the peer's handshake links the console again.
#include <cstring>
#include <memory>
#include <vector>

#include "fuzz/FuzzCheck.h"
#include "mixer/Source/Device/FWMsgTransceiver.h"
#include "mixer/Source/Device/MixerMessagePacket.h"

namespace {

// Keeps what it is fed; accepts everything.
class RecordingParser : public MsgParser {
 public:
  explicit RecordingParser(std::vector<uint8_t>* fed) : fFed(fed) {}
  bool Parse(const uint8_t* bytes, uint32_t length) override {
    fFed->insert(fFed->end(), bytes, bytes + length);
    return true;
  }
  void Reset() override {}

 private:
  std::vector<uint8_t>* fFed;
};

class Console : public FWMsgTransceiver {
 public:
  explicit Console(std::vector<uint8_t>* fed) : FWMsgTransceiver(std::make_unique<RecordingParser>(fed)) {}
  void Queue(std::vector<uint8_t> message) { QueueMessage(std::move(message)); }
};

void CheckBuilt(Console& console) {
  uint8_t packet[MixerMessagePacket::kMaxSize + 16];
  std::memset(packet, 0xCC, sizeof packet);
  uint32_t length = 0;
  console.BuildPacket(packet, &length);
  FUZZ_CHECK(length >= MixerMessagePacket::kMinSize && length <= MixerMessagePacket::kMaxSize);
  FUZZ_CHECK(length % 4 == 0);
  FUZZ_CHECK(packet[0] == console.LinkState());
  for (size_t i = length; i < sizeof packet; ++i) FUZZ_CHECK(packet[i] == 0xCC);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> fed;
  Console console(&fed);
  size_t at = 0;
  while (at < size) {
    // A control byte: bit 7 builds a packet first, bit 6 queues a message,
    // the rest is the received packet's length.
    const uint8_t control = data[at++];
    if (control & 0x80) CheckBuilt(console);
    if (control & 0x40) console.Queue({'i', control, 1, 2, 3, 4});
    const size_t length = std::min<size_t>(control & 0x3F ? (control & 0x3F) * 4 + (control & 1) : 0, size - at);
    std::unique_ptr<uint8_t[]> packet(new uint8_t[length ? length : 1]);
    std::memcpy(packet.get(), data + at, length);
    at += length;
    const size_t before = fed.size();
    const bool accepted = console.ReceivePacket(length ? packet.get() : nullptr, static_cast<uint32_t>(length));
    FUZZ_CHECK(console.LinkState() <= kMixerLinkLinked && console.PeerLinkState() <= kMixerLinkLinked);
    if (fed.size() != before) {
      // Only a linked peer's payload, exactly the bytes after the header.
      FUZZ_CHECK(accepted);
      FUZZ_CHECK(packet[0] == kMixerLinkLinked);
      FUZZ_CHECK(fed.size() - before == length - MixerMessagePacket::kHeaderSize);
      FUZZ_CHECK(std::memcmp(fed.data() + before, packet.get() + MixerMessagePacket::kHeaderSize,
                             length - MixerMessagePacket::kHeaderSize) == 0);
    }
    if (!accepted) FUZZ_CHECK(console.LinkState() == kMixerLinkDown);
  }
  CheckBuilt(console);
  // The handshake from any state: down, synchronising, linked.
  const uint8_t sequence = console.LastSequenceReceived();
  const uint8_t down[4] = {kMixerLinkDown, static_cast<uint8_t>(sequence + 1), 0, 0};
  const uint8_t sync[4] = {kMixerLinkSynchronising, static_cast<uint8_t>(sequence + 2), 0, 0};
  const uint8_t linked[4] = {kMixerLinkLinked, static_cast<uint8_t>(sequence + 3), 0, 0};
  console.ReceivePacket(down, 4);
  console.ReceivePacket(sync, 4);
  console.ReceivePacket(linked, 4);
  FUZZ_CHECK(console.LinkState() == kMixerLinkLinked);
  return 0;
}
