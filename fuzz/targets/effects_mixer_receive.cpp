// The effects-mixer receive path on the booted machine, as a broken or
// hostile unit may drive it: any status blocks the unit writes to the host
// (raw bytes of any length, or packets with a linked header in sequence
// whose payload is any message stream) go through the interface driver's
// message queue and the client library into the console's transceiver,
// parser and model. The console's link keeps a valid state; and whatever
// came, a few ticks later the link is up on both ends again, a knob turned
// on the unit arrives in the model and a fader moved on the console
// arrives in the unit's store.
#include <cstring>
#include <string>
#include <vector>

#include "clientapi/fw/InterfaceOperations.h"  // the fixture header uses its calls
#include "fuzz/FuzzCheck.h"
#include "hardware/effectsmixer/EffectsMixer.h"
#include "mixer/Source/Device/BufferedQuorlaParamTransceiver.h"
#include "mixer/Source/Device/MixerMessagePacket.h"
#include "mixer/Source/Device/testing/EffectsMixerOnMachine.h"
#include "mixer/model/params/ParamID.h"
#include "mixer/model/values/Value.h"
#include "mixer/model/wire/ParamIDTavrikmk3Converter.h"

namespace {

// The Tavrikmk3 on the machine, booted once for the program: every input
// starts from whatever the inputs before it left.
class World : public coredevice_testing::EffectsMixerOnMachine {
 public:
  World() {
    std::string why;
    if (!StartOnMachine("firewire Tavrikmk3 product=21 unique=0x5A524E0000150001 mixer=1", u"5A524E0000150001",
                        nullptr, &why)) {
      std::fprintf(stderr, "the machine did not start: %s\n", why.c_str());
      std::abort();
    }
    FUZZ_CHECK(Relink());
  }

  // Ticks until the link has been up on both ends for three ticks in a
  // row (a packet of the input may have taken the sequence the unit sends
  // next, which drops the link one tick later); false when it never does.
  bool Relink() {
    int up = 0;
    for (int n = 0; n < 60 && up < 3; ++n) {
      Tick();
      up = LinkUp() ? up + 1 : 0;
    }
    return up == 3;
  }

  // The console takes in what the unit's last tick left queued, so that
  // the sequence the next packet needs is known.
  void TakeQueued() {
    Deliver();
    fCore->ExchangeMessages(0);
    Deliver();
  }

  // One status block from the unit, delivered and taken in by the console.
  void Inject(const uint8_t* bytes, uint32_t length) {
    fUnit->SendStatusBlock(length ? bytes : nullptr, length);
    Deliver();
    fCore->ExchangeMessages(0);
    Deliver();
    const uint32_t state = fCore->Transceiver().LinkState();
    FUZZ_CHECK(state <= kMixerLinkLinked);
    FUZZ_CHECK(fCore->Transceiver().PeerLinkState() <= kMixerLinkLinked);
  }

  uint8_t NextSequence() const { return static_cast<uint8_t>(fCore->Transceiver().LastSequenceReceived() + 1); }

  Value* MixInput(uint32_t mix, uint32_t input, uint32_t parameter) {
    return fDevice->GetValueByID(BuildParamID(kBusInputProperty, mix, input, parameter));
  }
  hardware::EffectsMixer& UnitMixer() { return fUnit->Mixer(); }
};

// Stopped at exit like every test's machine (before whatever it started
// on first use goes): what the driver keeps in kernel pool is freed, not
// left for the leak check.
World& TheWorld() {
  static World world;
  return world;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  World& world = TheWorld();
  world.TakeQueued();
  size_t at = 0;
  int blocks = 0;
  while (at < size && blocks++ < 64) {
    // A control byte: bit 7 makes a linked packet in sequence of
    // 4 * (1 + bits 0-5) bytes; else a raw block of bits 0-5 bytes, or with
    // bit 6 eight times as many (up to 504, past the longest packet).
    const uint8_t control = data[at++];
    const bool shaped = control & 0x80;
    const uint32_t length = shaped            ? 4u * (1u + (control & 0x3Fu))
                            : control & 0x40 ? 8u * (control & 0x3Fu)
                                             : control & 0x3Fu;
    std::vector<uint8_t> block(length ? length : 1, 0);
    const size_t from = shaped ? MixerMessagePacket::kHeaderSize : 0;
    for (size_t i = from; i < length && at < size; ++i) block[i] = data[at++];
    if (shaped) {
      block[0] = kMixerLinkLinked;
      block[1] = world.NextSequence();
    }
    world.Inject(block.data(), length);
  }

  FUZZ_CHECK(world.Relink());
  // Unit to console: a pan knob (values the model holds exactly).
  static const float kPans[] = {-1.0f, -0.5f, 0.0f, 0.25f, 1.0f};
  const float pan = kPans[size % 5];
  Value* panValue = world.MixInput(1, 2, kInputPan);
  FUZZ_CHECK(panValue != nullptr);
  world.UnitMixer().TurnKnob(ParamIDToWireAddress(BuildParamID(kBusInputProperty, 1, 2, kInputPan)), pan);
  world.Tick();
  world.Tick();
  FUZZ_CHECK(panValue->GetValue() == pan);
  // Console to unit: a fader. Messages in the input may have told the
  // model of a fader value the unit never had, so it moves away first;
  // both moves meet in the same tick and only the last goes out.
  static const float kFaders[] = {0.0f, 0.125f, 0.5f, 0.75f, 1.0f};
  const float fader = kFaders[(size / 5) % 5];
  Value* faderValue = world.MixInput(0, 0, kInputFader);
  FUZZ_CHECK(faderValue != nullptr);
  faderValue->SetValue(fader < 0.5f ? fader + 0.0625f : fader - 0.0625f, 0, nullptr);
  faderValue->SetValue(fader, 0, nullptr);
  world.Tick();
  world.Tick();
  FUZZ_CHECK(world.UnitMixer().FloatAt(ParamIDToWireAddress(BuildParamID(kBusInputProperty, 0, 0, kInputFader))) ==
             fader);
  FUZZ_CHECK(world.LinkUp());
  return 0;
}
