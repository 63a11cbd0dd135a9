// The console's parameter transceiver against the unit's end of the link
// (the simulated interface's own parser of the grammar): any sequence of
// parameter writes, runs, bursts, texts and hashes, with packets exchanged
// in between. The link forms and stays up on both ends (the unit rejects no
// packet the console builds); every packet is 4 to 248 bytes, a multiple
// of 4; batches open and close in turn; and once everything is sent, the
// unit holds exactly the last value written to each address (received
// inside a batch when it was written during a burst), and has seen every
// text and hash in the order they were written.
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "fuzz/FuzzCheck.h"
#include "hardware/effectsmixer/MixerLink.h"
#include "mixer/Source/Device/BufferedQuorlaParamTransceiver.h"
#include "mixer/Source/Device/MixerMessagePacket.h"
#include "mixer/Source/Device/QuorlaParamMsgParser.h"
#include "mixer/model/wire/QuorlaParamHandler.h"

namespace {

// The console's receiving side: the unit sends only padding here.
class IgnoringHandler : public QuorlaParamHandler {
 public:
  void BeginBatch() override {}
  void BeginBatchB() override {}
  void EndBatch() override {}
  void All() override {}
  void HandleByte(uint32_t, uint8_t) override {}
  void HandleBytes(uint32_t, uint8_t, const uint8_t*) override {}
  void HandleFloat(uint32_t, float) override {}
  void HandleFloats(uint32_t, uint8_t, const float*) override {}
  void HandleText(const char*) override {}
  void HandleHash(uint32_t, uint8_t) override {}
};

uint32_t Bits(float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, 4);
  return bits;
}

float FromBits(uint32_t bits) {
  float value;
  std::memcpy(&value, &bits, 4);
  return value;
}

// What the unit's parser hands on.
class UnitStore : public hardware::MixerLink::Handler {
 public:
  void All() override { FUZZ_CHECK(!"the console sends no 'a'"); }
  void BeginBatch(bool) override {
    FUZZ_CHECK(!inBatch);  // batches never nest
    inBatch = true;
  }
  void EndBatch() override {
    FUZZ_CHECK(inBatch);
    inBatch = false;
  }
  void Byte(uint32_t address, uint8_t value) override {
    bytes[address] = value;
    byteInBatch[address] = inBatch;
  }
  void Float(uint32_t address, float value) override {
    floats[address] = Bits(value);
    floatInBatch[address] = inBatch;
  }
  void Text(const std::string& text) override { texts.push_back(text); }
  void Hash(uint32_t address, uint8_t value) override { hashes.emplace_back(address, value); }

  bool inBatch = false;
  std::map<uint32_t, uint8_t> bytes;
  std::map<uint32_t, uint32_t> floats;
  std::map<uint32_t, bool> byteInBatch, floatInBatch;
  std::vector<std::string> texts;
  std::vector<std::pair<uint32_t, uint8_t>> hashes;
};

class Console : public BufferedQuorlaParamTransceiver {
 public:
  Console() : BufferedQuorlaParamTransceiver(std::make_unique<QuorlaParamMsgParser>(&fHandler)) {}

 private:
  IgnoringHandler fHandler;
};

class Input {
 public:
  Input(const uint8_t* data, size_t size) : fData(data), fSize(size) {}
  bool More() const { return fAt < fSize; }
  uint8_t Byte() { return fAt < fSize ? fData[fAt++] : 0; }
  uint32_t Word() {
    uint32_t w = 0;
    for (int i = 0; i < 4; ++i) w |= uint32_t{Byte()} << (8 * i);
    return w;
  }
  // Addresses crowd a few blocks so that writes meet and runs join; now
  // and then any address at all (block ends and wrapping included).
  uint32_t Address() {
    const uint8_t kind = Byte();
    if (kind & 0x80) return Word();
    return uint32_t{kind & 3u} << 24 | uint32_t{(kind >> 2) & 3u} << 8 | Byte();
  }
  float Float() {
    const uint8_t kind = Byte();
    if (kind & 0x80) return FromBits(Word());  // NaNs and infinities too
    return static_cast<float>(kind) / 127.0f;
  }

 private:
  const uint8_t* fData;
  size_t fSize;
  size_t fAt = 0;
};

struct Link {
  Console console;
  UnitStore store;
  hardware::MixerLink unit{&store};

  // One packet each way; answers whether the console has more queued.
  bool Exchange() {
    uint8_t packet[MixerMessagePacket::kMaxSize + 8];
    std::memset(packet, 0xCC, sizeof packet);
    uint32_t length = 0;
    const bool more = console.BuildPacket(packet, &length);
    FUZZ_CHECK(length >= MixerMessagePacket::kMinSize && length <= MixerMessagePacket::kMaxSize);
    FUZZ_CHECK(length % 4 == 0);
    for (size_t i = length; i < sizeof packet; ++i) FUZZ_CHECK(packet[i] == 0xCC);
    FUZZ_CHECK(unit.Receive(packet, length));
    const std::vector<uint8_t> back = unit.BuildPacket();
    FUZZ_CHECK(console.ReceivePacket(back.data(), static_cast<uint32_t>(back.size())));
    return more;
  }
  bool BothLinked() const { return console.LinkState() == kMixerLinkLinked && unit.State() == 2; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Link link;
  for (int i = 0; i < 8 && !link.BothLinked(); ++i) link.Exchange();
  FUZZ_CHECK(link.BothLinked());

  // What the unit must hold in the end.
  std::map<uint32_t, uint8_t> bytes;
  std::map<uint32_t, uint32_t> floats;
  // Whether the last write of an address was made during a burst.
  std::map<uint32_t, bool> byteInBurst, floatInBurst;
  std::vector<std::string> texts;
  std::vector<std::pair<uint32_t, uint8_t>> hashes;

  Input in(data, size);
  while (in.More()) {
    switch (in.Byte() % 12) {
      case 0: {
        const uint32_t address = in.Address();
        const uint8_t value = in.Byte();
        FUZZ_CHECK(link.console.WriteByte(address, value) == 0);
        bytes[address] = value;
        byteInBurst[address] = link.console.BurstDepth() > 0;
        break;
      }
      case 1: {
        const uint32_t address = in.Address();
        const float value = in.Float();
        FUZZ_CHECK(link.console.WriteFloat(address, value) == 0);
        floats[address] = Bits(value);
        floatInBurst[address] = link.console.BurstDepth() > 0;
        break;
      }
      case 2: {
        const uint32_t address = in.Address();
        const uint8_t count = in.Byte();
        std::vector<uint8_t> values(count);
        for (auto& v : values) v = in.Byte();
        link.console.WriteBytes(address, count, values.data());
        for (uint32_t i = 0; i < count; ++i) {
          bytes[address + i] = values[i];
          byteInBurst[address + i] = link.console.BurstDepth() > 0;
        }
        break;
      }
      case 3: {
        const uint32_t address = in.Address();
        const uint8_t count = in.Byte();
        std::vector<float> values(count);
        for (auto& v : values) v = in.Float();
        link.console.WriteFloats(address, count, values.data());
        for (uint32_t i = 0; i < count; ++i) {
          floats[address + i] = Bits(values[i]);
          floatInBurst[address + i] = link.console.BurstDepth() > 0;
        }
        break;
      }
      case 4: link.console.BeginBurst(); break;
      case 5: link.console.BeginBurstB(); break;
      case 6: link.console.EndBurst(); break;
      case 7: {
        std::string text(in.Byte() % 40, '\0');
        for (auto& c : text) c = static_cast<char>(in.Byte());
        const std::string sent = text.substr(0, std::strlen(text.c_str()));
        const uint32_t queued = link.console.WriteText(text.c_str());
        FUZZ_CHECK(queued == (sent.empty() ? 0 : sent.size() + kMsgTextHeaderSize));
        if (!sent.empty()) texts.push_back(sent);
        break;
      }
      case 8: {
        const uint32_t address = in.Word();
        const uint8_t value = in.Byte();
        FUZZ_CHECK(link.console.WriteHash(address, value) == kMsgHashSize);
        hashes.emplace_back(address, value);
        break;
      }
      default: link.Exchange(); break;
    }
    FUZZ_CHECK(link.BothLinked());
  }

  // Every burst ends; then everything queued and collected goes out.
  while (link.console.BurstDepth() > 0) link.console.EndBurst();
  int packets = 0;
  while (link.Exchange() || link.console.PendingByteWrites() || link.console.PendingFloatWrites() ||
         link.console.GetBatchState() != BufferedQuorlaParamTransceiver::kNoBatch) {
    FUZZ_CHECK(++packets < 1'000'000);
  }
  FUZZ_CHECK(link.BothLinked());
  FUZZ_CHECK(!link.store.inBatch);
  FUZZ_CHECK(link.store.bytes == bytes);
  FUZZ_CHECK(link.store.floats == floats);
  FUZZ_CHECK(link.store.texts == texts);
  FUZZ_CHECK(link.store.hashes == hashes);
  for (const auto& [address, inBurst] : byteInBurst)
    if (inBurst) FUZZ_CHECK(link.store.byteInBatch[address]);
  for (const auto& [address, inBurst] : floatInBurst)
    if (inBurst) FUZZ_CHECK(link.store.floatInBatch[address]);
  return 0;
}
