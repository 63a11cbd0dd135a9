#include "hardware/midiinterface/MultiportProtocol.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace hardware::midiinterface {

namespace {

constexpr uint8_t kData = 0x02;
constexpr uint8_t kSetup = 0x07;
constexpr uint8_t kBox = 0x20;

// Wire lengths of the messages the interface keeps, by group and sub-code.
size_t LengthOf(uint8_t group, uint8_t sub) {
  if (group == kData) {
    switch (sub) {
      case 0x04:
      case 0x05:
      case 0x06:
      case 0x07:
        return 24;
      case 0x08:
      case 0x09:
        return 9;
      case 0x0A:
      case 0x0B:
        return 11;
      case 0x0C:
        return 18;
      case 0x0D:
        return 22;
      case 0x0F:
        return 58;
      case 0x10:
        return 10;
      case 0x20:
        return 585;
      case 0x50:
        return 21;
      default:
        return 0;
    }
  }
  if (group == kSetup) {
    switch (sub) {
      case 0x16:
        return 137;
      case 0x20:
        return 23;
      case 0x22:
        return 10;
      case 0x27:
        return 32;
      case 0x29:
        return 10;
      case 0x30:
        return 57;
      case 0x32:
        return 212;
      default:
        return 0;
    }
  }
  return 0;
}

uint8_t StoreSetup(uint8_t n) { return n >= 1 && n <= 8 ? n : 9; }

}  // namespace

MultiportProtocol::MultiportProtocol(const MultiportIdentity& identity)
    : fIdentity(identity), fFactoryIdentity(identity) {
  Factory();
}

Bytes MultiportProtocol::Make(uint8_t group, uint8_t sub, uint8_t index, size_t length) {
  Bytes bytes(length, 0);
  bytes[0] = 0xF0;
  bytes[1] = 0x00;
  bytes[2] = 0x00;
  bytes[3] = 0x33;
  bytes[4] = group;
  bytes[5] = sub;
  bytes[6] = index;
  bytes[length - 1] = 0xF7;
  return bytes;
}

bool MultiportProtocol::PerSetup(uint8_t group, uint8_t sub) const {
  if (group == kData) return (sub >= 0x04 && sub <= 0x0B) || sub == 0x0D || sub == 0x0F || sub == 0x20;
  if (group == kSetup) return sub == 0x20 || sub == 0x27 || sub == 0x32;
  return false;
}

Bytes MultiportProtocol::FactoryKnob(uint8_t knob) {
  Bytes m = Make(kSetup, 0x17, knob, 17);
  m[8] = 0x7F;                                             // maximum
  m[9] = 0x00;                                             // minimum
  m[10] = 0x01;                                            // steps per click
  m[11] = 0x40;                                            // default
  m[12] = 0x00;                                            // a short message
  m[13] = static_cast<uint8_t>(0x10 | (knob & 0x0F));      // cable 1, channel
  m[14] = 0x0B;                                            // controller
  m[15] = static_cast<uint8_t>(0x10 + (knob & 0x0F));      // controller number
  return m;
}

Bytes MultiportProtocol::FactoryPedal(bool pedalB) {
  Bytes m = Make(kSetup, 0x15, pedalB ? 0x10 : 0x00, 17);
  m[8] = 0x7F;                    // maximum
  m[9] = 0x00;                    // minimum
  m[13] = pedalB ? 0x01 : 0x00;   // In 1, channel 1 or 2
  m[14] = 0x0B;                   // controller
  m[15] = pedalB ? 0x04 : 0x07;   // foot controller or volume
  return m;
}

Bytes MultiportProtocol::PedalMessage(bool pedalB) const {
  auto it = fPedals.find(pedalB);
  return it == fPedals.end() ? FactoryPedal(pedalB) : it->second;
}

Bytes MultiportProtocol::CurveTable(bool pedalB) const {
  auto it = fCurves.find(pedalB);
  if (it != fCurves.end()) return it->second;
  Bytes table = Make(kSetup, 0x16, pedalB ? 0x01 : 0x00, 137);
  for (size_t k = 8; k < 136; ++k) table[k] = static_cast<uint8_t>(k - 8);
  return table;
}

Bytes MultiportProtocol::KnobMessage(uint8_t knob) const {
  auto it = fKnobs.find(knob);
  return it == fKnobs.end() ? FactoryKnob(knob) : it->second;
}

void MultiportProtocol::Factory() {
  fStore.clear();
  fKnobs.clear();
  fPedals.clear();
  fCurves.clear();
  fMachines.clear();
  fRegisters.clear();
  fOffsetWritten = false;
  fLocatedSet = false;
  fMtc.Stop();
  fCurrentSetup = 1;
  for (uint8_t setup = 1; setup <= 9; ++setup) {
    for (uint8_t sub = 0x04; sub <= 0x0A; ++sub)
      for (uint8_t cable = 0; cable < 16; ++cable) {
        Bytes m = Make(kData, sub, cable, LengthOf(kData, sub));
        for (size_t k = 7; k + 1 < m.size(); ++k) m[k] = static_cast<uint8_t>((setup * 5 + cable + k) & 0x7F);
        fStore[KeyOf(setup, kData, sub, cable)] = m;
      }
    for (uint8_t port : {0, 2}) {
      Bytes m = Make(kData, 0x0B, port, 11);
      m[7] = setup;
      m[8] = port;
      fStore[KeyOf(setup, kData, 0x0B, port)] = m;
    }
    Bytes smpte = Make(kData, 0x0D, 0, 22);
    for (size_t k = 7; k < 21; ++k) smpte[k] = static_cast<uint8_t>((setup + k) & 0x7F);
    fStore[KeyOf(setup, kData, 0x0D, 0)] = smpte;
    Bytes sync = Make(kData, 0x0F, 0, 58);
    for (size_t k = 9; k < 54; ++k) sync[k] = static_cast<uint8_t>((setup * 3 + k) & 0x7F);
    fStore[KeyOf(setup, kData, 0x0F, 0)] = sync;
    Bytes dump = Make(kData, 0x20, 0, 585);
    for (size_t k = 7; k < 584; ++k) dump[k] = static_cast<uint8_t>((setup + k) & 0x7F);
    fStore[KeyOf(setup, kData, 0x20, 0)] = dump;
    if (fIdentity.networked) {
      Bytes second = dump;
      second[6] = 8;
      fStore[KeyOf(setup, kData, 0x20, 8)] = second;
    }
    Bytes name = Make(kSetup, 0x20, 0, 23);
    name[8] = setup;
    char text[13];
    std::snprintf(text, sizeof text, "Setup %-6u", static_cast<unsigned>(setup));
    std::memcpy(&name[10], text, 12);
    fStore[KeyOf(setup, kSetup, 0x20, 0)] = name;
    Bytes patch = Make(kSetup, 0x27, 0, 32);
    patch[8] = setup;
    fStore[KeyOf(setup, kSetup, 0x27, 0)] = patch;
    Bytes pedal = Make(kSetup, 0x32, 0, 212);
    pedal[6] = 0;
    pedal[8] = setup;
    fStore[KeyOf(setup, kSetup, 0x32, 0)] = pedal;
  }
  for (uint8_t setup = 1; setup <= 9; ++setup) SyncDump(setup);
  Bytes global = Make(kData, 0x0C, 0, 18);
  const uint8_t values[] = {0x01, 0x12, 0x7F, 0x00, 0x03, 0x01, 0x20, 0x09, 0x00, 0x00};
  std::memcpy(&global[7], values, sizeof values);
  fStore[KeyOf(0, kData, 0x0C, 0)] = global;
  Bytes memory = Make(kSetup, 0x29, 0, 10);
  memory[7] = 0x01;
  memory[8] = 0x2C;
  fStore[KeyOf(0, kSetup, 0x29, 0)] = memory;
  fStore[KeyOf(0, kData, 0x50, 0)] = Make(kData, 0x50, 0, 21);
  Bytes triggers = Make(kSetup, 0x30, 0, 57);
  for (size_t k = 8; k < 56; ++k) triggers[k] = static_cast<uint8_t>(k & 0x7F);
  fStore[KeyOf(0, kSetup, 0x30, 0)] = triggers;
}

void MultiportProtocol::SyncDump(uint8_t setup) {
  for (uint8_t box : {0, 8}) {
    auto dumpAt = fStore.find(KeyOf(setup, kData, 0x20, box));
    if (dumpAt == fStore.end()) continue;
    Bytes& dump = dumpAt->second;
    for (uint8_t k = 0; k < 8; ++k) {
      const uint8_t cable = static_cast<uint8_t>(box + k);
      auto at = [&](uint8_t sub) -> const Bytes* { return Find(setup, kData, sub, cable); };
      // Per cable and channel: channelize out, channelize in, channel mutes
      // out and in; per cable: system mutes in and out, the merge mask.
      const struct {
        uint8_t sub;
        size_t offset;
      } blocks[] = {{0x05, 7}, {0x04, 135}, {0x07, 263}, {0x06, 391}};
      for (const auto& b : blocks)
        if (const Bytes* m = at(b.sub))
          for (size_t ch = 0; ch < 16; ++ch) dump[b.offset + 16 * k + ch] = (*m)[7 + ch];
      if (const Bytes* m = at(0x08)) dump[519 + k] = (*m)[7];
      if (const Bytes* m = at(0x09)) dump[527 + k] = (*m)[7];
      if (const Bytes* m = at(0x0A))
        for (size_t b = 0; b < 3; ++b) dump[535 + 3 * k + b] = (*m)[7 + b];
    }
    if (const Bytes* smpte = Find(setup, kData, 0x0D, 0)) {
      for (size_t b = 0; b < 7; ++b) dump[570 + b] = (*smpte)[7 + b];
      for (size_t b = 0; b < 3; ++b) dump[581 + b] = (*smpte)[18 + b];
    }
  }
}

const Bytes* MultiportProtocol::Find(uint8_t setup, uint8_t group, uint8_t sub, uint8_t index) const {
  auto it = fStore.find(KeyOf(setup, group, sub, index));
  return it == fStore.end() ? nullptr : &it->second;
}

Bytes MultiportProtocol::Stored(uint8_t setup, uint8_t group, uint8_t subCode, uint8_t index) const {
  const Bytes* found = Find(setup == 0 ? 0 : StoreSetup(setup), group, subCode, index);
  return found ? *found : Bytes{};
}

void MultiportProtocol::WithholdNextReply(uint8_t group, uint8_t subCode) { ++fWithheld[group << 8 | subCode]; }

void MultiportProtocol::InjectBeforeNextReply(uint8_t group, uint8_t subCode, Bytes bytes) {
  fInjected[group << 8 | subCode].push_back(std::move(bytes));
}

void MultiportProtocol::Reply(std::vector<Bytes>& out, uint8_t group, uint8_t sub, Bytes reply) {
  const uint16_t key = static_cast<uint16_t>(group << 8 | sub);
  auto injected = fInjected.find(key);
  if (injected != fInjected.end()) {
    for (Bytes& bytes : injected->second) out.push_back(std::move(bytes));
    fInjected.erase(injected);
  }
  auto withheld = fWithheld.find(key);
  if (withheld != fWithheld.end() && withheld->second > 0) {
    if (--withheld->second == 0) fWithheld.erase(withheld);
    return;
  }
  out.push_back(std::move(reply));
}

void MultiportProtocol::Reply(std::vector<Bytes>& out, uint8_t group, uint8_t sub, uint8_t setup, uint8_t index) {
  if (const Bytes* stored = Find(setup, group, sub, index)) Reply(out, group, sub, *stored);
}

std::vector<Bytes> MultiportProtocol::Take(const uint8_t* bytes, size_t length) {
  std::vector<Bytes> out;
  if (!bytes || length == 0) return out;
  fReceived.emplace_back(bytes, bytes + length);
  if (length == 6 && bytes[0] == 0xF0 && bytes[1] == 0x7E && bytes[3] == 0x06 && bytes[4] == 0x01 && bytes[5] == 0xF7) {
    // A networked pair answers for the pair first, then for itself.
    if (fIdentity.networked) Reply(out, 0x7E, 0x06, IdentityReply(fIdentity, true));
    Reply(out, 0x7E, 0x06, IdentityReply(fIdentity, false));
  } else if (length >= 6 && bytes[0] == 0xF0 && bytes[1] == 0x7F && bytes[3] == 0x06 && bytes[length - 1] == 0xF7) {
    TakeMmc(out, bytes, length);
  } else if (length > 7 && bytes[0] == 0xF0 && bytes[1] == 0x00 && bytes[2] == 0x00 && bytes[3] == 0x33 &&
             bytes[length - 1] == 0xF7) {
    TakeMaker(out, bytes, length);
  }
  return out;
}

void MultiportProtocol::TakeMaker(std::vector<Bytes>& out, const uint8_t* b, size_t length) {
  const uint8_t group = b[4], sub = b[5], index = b[6];
  if (group == kBox) {
    if (length < 10) return;
    const uint8_t box = fIdentity.box;
    if (b[7] == 0x20 && b[8] == 0x50) {
      Reply(out, kBox, 0x50, Bytes{0xF0, 0x00, 0x00, 0x33, kBox, box, 0x02, 0x20, 0x50, 0x01, box, 0xF7});
    } else if (b[7] == 0x20 && b[8] == 0x55 && b[5] == box) {
      Bytes reply{0xF0, 0x00, 0x00, 0x33, kBox, box, 0x02, 0x00, 0x55, 0x01};
      reply.insert(reply.end(), fIdentity.uniqueID, fIdentity.uniqueID + 5);
      reply.push_back(0xF7);
      if (fUniqueIDReplyLength < reply.size()) {
        reply.resize(fUniqueIDReplyLength);
        reply.back() = 0xF7;
      }
      Reply(out, kBox, 0x55, reply);
    } else if (b[7] == 0x01 && b[8] == 0x55 && length == 16 && b[5] == box) {
      std::memcpy(fIdentity.uniqueID, b + 10, 5);
    }
    return;
  }
  const uint8_t setup = StoreSetup(fCurrentSetup);
  if (group == kData) {
    switch (sub) {
      case 0x1B:
        Reply(out, kData, 0x0B, setup, index);
        return;
      case 0x1C:
        Reply(out, kData, 0x0C, 0, 0);
        return;
      case 0x1D:
        Reply(out, kData, 0x0D, setup, 0);
        return;
      case 0x1F:
        Reply(out, kData, 0x0F, setup, 0);
        return;
      case 0x30:
        Reply(out, kData, 0x20, setup, index);
        return;  // no box 8 without a partner
      case 0x0E:
        ++fFullResets;
        fIdentity = fFactoryIdentity;
        std::memset(fIdentity.uniqueID, 0, sizeof fIdentity.uniqueID);  // the reset forgets the ID
        Factory();
        return;
      default:
        break;
    }
  } else if (group == kSetup) {
    switch (sub) {
      case 0x28:
        Reply(out, kSetup, 0x20, StoreSetup(b[8]), 0);
        return;
      case 0x21: {
        Bytes reply = Make(kSetup, 0x22, 0, 10);
        reply[8] = fCurrentSetup;
        Reply(out, kSetup, 0x22, reply);
        return;
      }
      case 0x22: {
        fCurrentSetup = b[8];
        Bytes reply = Make(kSetup, 0x22, 0, 10);
        reply[8] = fCurrentSetup;
        Reply(out, kSetup, 0x22, reply);
        return;
      }
      case 0x2D: {
        Bytes table = Make(kSetup, 0x16, fCurveFlags, 137);
        for (size_t k = 8; k < 136; ++k) table[k] = static_cast<uint8_t>(k - 8);
        Reply(out, kSetup, 0x16, table);
        return;
      }
      case 0x33:
        Reply(out, kSetup, 0x32, setup, 0);
        return;
      case 0x26:
        Reply(out, kSetup, 0x29, 0, 0);
        return;
      case 0x2F:
        Reply(out, kSetup, 0x27, setup, 0);
        return;
      case 0x31:
        Reply(out, kSetup, 0x30, 0, 0);
        return;
      case 0x17:
        // A knob message is 17 bytes plus its SysEx bytes.
        if (length >= 17 && length == 17 + static_cast<size_t>(b[12] ? b[14] : 0)) fKnobs[index] = Bytes(b, b + length);
        return;
      case 0x15:
        // A pedal message of 9 (LRC) to 46 bytes.
        if (length >= 9 && length <= 46) fPedals[(b[6] & 0x10) != 0] = Bytes(b, b + length);
        return;
      case 0x16:
        if (length == 137) fCurves[(b[6] & 0x01) != 0] = Bytes(b, b + length);
        return;
      case 0x20:
        // A name carries its setup number.
        if (length == LengthOf(kSetup, 0x20)) fStore[KeyOf(StoreSetup(b[8]), kSetup, 0x20, 0)] = Bytes(b, b + length);
        return;
      default:
        break;
    }
  }
  // Writes of the data the interface keeps.
  const size_t expected = LengthOf(group, sub);
  if (expected == 0 || length != expected) return;
  fStore[KeyOf(PerSetup(group, sub) ? setup : 0, group, sub, index)] = Bytes(b, b + length);
  if (group == kData && ((sub >= 0x04 && sub <= 0x0A) || sub == 0x0D)) SyncDump(setup);
}

MultiportProtocol::AdatMachine& MultiportProtocol::Machine(uint8_t machine) {
  auto it = fMachines.find(machine);
  if (it == fMachines.end()) {
    AdatMachine fresh;
    fresh.offset = {static_cast<uint8_t>(machine + 1), static_cast<uint8_t>(0x10 + machine), 0, 5};
    it = fMachines.emplace(machine, fresh).first;
  }
  return it->second;
}

void MultiportProtocol::SetAdatOffset(uint8_t machine, uint8_t hours, uint8_t minutes, uint8_t seconds,
                                      uint8_t frames) {
  Machine(machine).offset = {hours, minutes, seconds, frames};
}

std::array<uint8_t, 4> MultiportProtocol::AdatOffset(uint8_t machine) const {
  auto it = fMachines.find(machine);
  if (it != fMachines.end()) return it->second.offset;
  return {static_cast<uint8_t>(machine + 1), static_cast<uint8_t>(0x10 + machine), 0, 5};
}

uint8_t MultiportProtocol::AdatTrackMask(uint8_t machine) const {
  auto it = fMachines.find(machine);
  return it == fMachines.end() ? 0 : it->second.trackMask;
}

void MultiportProtocol::TakeAdatMmc(std::vector<Bytes>& out, uint8_t machine, const uint8_t* b, size_t length) {
  AdatMachine& m = Machine(machine);
  const uint8_t id = b[2];
  if (length >= 8 && b[4] == 0x42) {
    // Read: the machine answers its offset field and nothing else.
    Bytes reply{0xF0, 0x7F, id, 0x07};
    for (size_t k = 0; k < b[5] && 6 + k < length - 1; ++k)
      if (b[6 + k] == 0x03) reply.insert(reply.end(), {0x03, m.offset[0], m.offset[1], m.offset[2], m.offset[3], 0});
    reply.push_back(0xF7);
    Reply(out, 0x7F, 0x07, reply);
  } else if (length == 13 && b[4] == 0x40 && b[5] == 0x06 && b[6] == 0x03) {
    m.offset = {b[7], b[8], b[9], b[10]};
  } else if (length == 11 && b[4] == 0x40 && b[5] == 0x04 && b[6] == 0x4F && b[7] == 0x02) {
    m.trackMask = static_cast<uint8_t>((b[8] >> 5 & 3) | b[9] << 2);
  }
}

void MultiportProtocol::TakeMmc(std::vector<Bytes>& out, const uint8_t* b, size_t length) {
  const Bytes* global = Find(0, kData, 0x0C, 0);
  const uint8_t device = global ? (*global)[9] : 0x7F;
  const uint8_t firstAdat = global ? (*global)[10] : 0;
  const uint8_t adatCount = global ? (*global)[11] : 0;
  if (b[2] != 0x7F && b[2] != device) {
    if (b[2] >= firstAdat && b[2] - firstAdat < adatCount)
      TakeAdatMmc(out, static_cast<uint8_t>(b[2] - firstAdat), b, length);
    return;
  }
  // Writes: 40 06 03 the offset, 40 06 08-0F a locate register, 40 03 4C
  // 01 mm the record mode.
  if (length == 13 && b[4] == 0x40 && b[5] == 0x06) {
    const std::array<uint8_t, 4> time{b[7], b[8], b[9], b[10]};
    if (b[6] == 0x03) {
      fOffset = time;
      fOffsetWritten = true;
    } else if (b[6] >= 0x08 && b[6] <= 0x0F) {
      fRegisters[b[6]] = time;
    }
    return;
  }
  if (length == 10 && b[4] == 0x40 && b[5] == 0x03 && b[6] == 0x4C && b[7] == 0x01) {
    fRecordMode = b[8];
    return;
  }
  if (length == 6) {  // one transport command
    if (b[4] == 0x03) {
      const std::array<uint8_t, 4> from = Position();
      fMtc.Start(from[0], from[1], from[2], from[3], fMtc.Rate());
    } else if (b[4] == 0x01 || b[4] == 0x09) {
      fLocated = Position();
      fLocatedSet = true;
      fMtc.Stop();
    }
    return;
  }
  // Locate to a time (the hours may carry the rate bits) or to a register.
  if (length == 13 && b[4] == 0x44 && b[5] == 0x06 && b[6] == 0x01) {
    fMtc.Stop();
    fLocated = {static_cast<uint8_t>(b[7] & 0x1F), b[8], b[9], b[10]};
    fLocatedSet = true;
    return;
  }
  if (length == 9 && b[4] == 0x44 && b[5] == 0x02 && b[6] == 0x00) {
    auto reg = fRegisters.find(b[7]);
    if (reg == fRegisters.end()) return;
    fMtc.Stop();
    fLocated = {static_cast<uint8_t>(reg->second[0] & 0x1F), reg->second[1], reg->second[2], reg->second[3]};
    fLocatedSet = true;
    return;
  }
  // F0 7F device 06 42 count fields... F7: the read command.
  if (length < 8 || b[4] != 0x42) return;
  Bytes reply{0xF0, 0x7F, device, 0x07};
  const size_t count = b[5];
  for (size_t k = 0; k < count && 6 + k < length - 1; ++k) {
    const uint8_t field = b[6 + k];
    if (field != 0x01 && field != 0x03 && !(field >= 0x08 && field <= 0x0F)) continue;
    // A standard time code field: hours (with the rate), minutes, seconds,
    // frames, sub-frames. A written register or offset reads back as
    // written; the others read the current time.
    reply.push_back(field);
    if (field == 0x03 && fOffsetWritten) {
      reply.insert(reply.end(), {fOffset[0], fOffset[1], fOffset[2], fOffset[3], 0});
      continue;
    }
    // A locate register reads back as a standard time code of the setup's
    // frame format: its time-code type in bits 5 and 6 of the hours.
    auto reg = fRegisters.find(field);
    if (reg != fRegisters.end()) {
      const std::array<uint8_t, 4>& t = reg->second;
      reply.insert(reply.end(), {static_cast<uint8_t>(TimeCodeType() << 5 | (t[0] & 0x1F)), t[1], t[2], t[3], 0});
      continue;
    }
    const std::array<uint8_t, 4> now = Position();
    reply.push_back(static_cast<uint8_t>((fMtc.Rate() & 3) << 5 | (now[0] & 0x1F)));
    reply.push_back(now[1]);
    reply.push_back(now[2]);
    reply.push_back(now[3]);
    reply.push_back(0);
  }
  reply.push_back(0xF7);
  Reply(out, 0x7F, 0x07, reply);
}

std::array<uint8_t, 4> MultiportProtocol::Position() const {
  if (fMtc.Running()) {
    const uint8_t* t = fMtc.Time();
    return {t[3], t[2], t[1], t[0]};
  }
  if (fLocatedSet) return fLocated;
  // The start time of the SMPTE message: hours, minutes, seconds, frames
  // from byte 10.
  const Bytes* smpte = Find(StoreSetup(fCurrentSetup), kData, 0x0D, 0);
  if (!smpte) return {};
  return {static_cast<uint8_t>((*smpte)[10] & 0x1F), static_cast<uint8_t>((*smpte)[11] & 0x3F),
          static_cast<uint8_t>((*smpte)[12] & 0x3F), static_cast<uint8_t>((*smpte)[13] & 0x1F)};
}

uint8_t MultiportProtocol::TimeCodeType() const {
  // The frame format in bits 0-2 of byte 8 of the current SMPTE message:
  // 24 fps type 0, 25 fps 1, 29.97 df 2, 30 fps and 29.97 nd 3, 23.976 0.
  const Bytes* smpte = Find(StoreSetup(fCurrentSetup), kData, 0x0D, 0);
  if (!smpte) return 3;
  static constexpr uint8_t kTypes[8] = {0, 1, 2, 3, 3, 0, 3, 3};
  return kTypes[(*smpte)[8] & 7];
}

void MultiportProtocol::StartMtc(uint8_t hours, uint8_t minutes, uint8_t seconds, uint8_t frames, uint8_t rate) {
  fMtc.Start(hours, minutes, seconds, frames, rate);
}

Bytes MultiportProtocol::AdvanceMtc(int64_t milliseconds) { return fMtc.Advance(milliseconds); }

}  // namespace hardware::midiinterface
