#include "clientapi/testing/FakeCard.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "drivers/interface/shell/ApiSession.h"
#include "drivers/interface/shell/NotifySink.h"
#include "drivers/interface/shell/ParamBlockReader.h"

namespace clientapi_testing {

namespace {

template <class T>
T* Ptr(uint64_t address) {
  return reinterpret_cast<T*>(static_cast<uintptr_t>(address));
}

void WriteText(const BufferDescriptor& b, const std::u16string& text) {
  if (b.capacity == 0 || b.address == 0) return;
  auto* out = Ptr<char16_t>(b.address);
  uint32_t i = 0;
  for (; i + 1 < b.capacity && i < text.size(); ++i) out[i] = text[i];
  out[i] = 0;
}

void Fail(StatusBlock* status, uint32_t code, uint32_t) {
  std::snprintf(status->text, sizeof status->text, "Error %u card 1\n", code);
  status->code = code;
}

// The banks of one interface slot, 8 channels each.
constexpr const char16_t* kSlotBanks[] = {u"Analog", u"ADAT-A", u"ADAT-B"};

}  // namespace

FakeCard::FakeCard() {
  for (auto& row : pan) row.fill(64);
  for (auto& row : balance) row.fill(64);
  for (auto& row : width) row.fill(64);
  for (auto& row : withinCapacity) row.fill(1);
  for (uint32_t i = 0; i < kChannels; ++i) {
    pairing[i] = i;
    inputIndexInBank[i] = i % 8;
  }
  trim.fill(64);
  inputActive.fill(1);
  inputEnabled.fill(1);
  outputActive.fill(1);
  outputEnabled.fill(-1);
  slotPresent[0] = 1;
  capacity = 1024;
}

void FakeCard::NameChannelsByBank() {
  for (uint32_t i = 0; i < kChannels; ++i) {
    const uint32_t inSlot = i % kSlotChannels;
    const std::u16string bank = kSlotBanks[inSlot / 8];
    std::u16string number;
    for (char c : std::to_string(inSlot % 8 + 1)) number += char16_t(c);
    inputName[i] = bank + u" " + number;
    outputName[i] = bank;
    inputIndexInBank[i] = inSlot % 8;
  }
  for (uint32_t s = 0; s < kSlots; ++s) {
    std::u16string text = u"Interface ";
    text += char16_t(u'A' + s);
    slotName[s] = text;
  }
}

bool FakeCard::PostEvent(uint32_t code) {
  if (eventTarget.callback == 0) return false;
  return NotifySink::PostEvent(eventTarget, code, 0, 0);
}

std::vector<FakeCard::Write> FakeCard::TakeWrites() {
  std::vector<Write> out;
  out.swap(writes);
  return out;
}

std::vector<FakeCard::Write> FakeCard::WritesOf(uint32_t op) const {
  std::vector<Write> out;
  for (const Write& w : writes)
    if (w.op == op) out.push_back(w);
  return out;
}

uint32_t FakeCard::Cell(ParamBlockReader& r, const Grid& grid) {
  const uint32_t mix = r.U32();
  return grid[mix % kChannels][r.U32() % kChannels];
}

void FakeCard::SetCell(uint32_t op, ParamBlockReader& r, Grid& grid) {
  const uint32_t mix = r.U32();
  const uint32_t input = r.U32();
  const uint32_t value = r.U32();
  grid[mix % kChannels][input % kChannels] = value;
  Record(op, mix, input, value);
}

uint32_t FakeCard::LiveInputs(uint32_t mixOutput) const {
  uint32_t n = 0;
  for (uint32_t i = 0; i < kChannels; ++i)
    if (inputActive[i] && level[mixOutput % kChannels][i] != 0 && !mute[mixOutput % kChannels][i]) ++n;
  return n;
}

uint32_t FakeCard::Handle(ApiSession& session, uint32_t op, ParamBlockReader& r) {
  StatusBlock* status = r.Status();
  ops[op]++;
  if (failOp == op) {
    Fail(status, failCode, op);
    return 0;
  }
  if (staleTextOp == op) std::strcpy(status->text, "Error 14 left over\n");
  bool handled = false;
  const uint32_t timecode = Timecode(op, r, status, &handled);
  if (handled) return timecode;
  switch (op) {
    case 5: {
      const uint32_t feature = r.U32();
      if (feature > 5) {
        Fail(status, 14, op);
        return 0;
      }
      return feature >= 2 && feature != absentFeature;
    }
    case 6: {
      r.U32();
      ClientTarget t = r.Target();
      t.session = session.Id();
      eventTarget = t;
      registered = clientIdToGive;
      return clientIdToGive;
    }
    case 7: {
      unregistered = r.U32();
      if (unregistered != registered || registered == 0) {
        Fail(status, 13, op);
        return 0;
      }
      registered = 0;
      eventTarget = ClientTarget{};
      return 0;
    }
    case 13: {
      tickClient = r.U32();
      ClientTarget t = r.Target();
      t.session = session.Id();
      tickTarget = t;
      return 0;
    }
    case 15: resyncs++; return 0;
    case 18: saves++; return 0;
    case 21: return sampleRate;
    case 55: return buffersUnmapped;
    case 63: {
      const uint32_t channel = r.U32();
      const BufferDescriptor b = r.Buffer();
      const bool own = channel < kChannels && !inputName[channel].empty();
      WriteText(b, own ? inputName[channel] : name);
      return 0;
    }
    case 64: {
      const uint32_t channel = r.U32() % kChannels;
      *Ptr<uint32_t>(r.U64()) = inputActive[channel];
      *Ptr<uint32_t>(r.U64()) = inputEnabled[channel];
      r.U64();
      return 0;
    }
    case 67: return inputSwitch[r.U32() % kChannels];
    case 68: {
      const uint32_t c = r.U32();
      inputSwitch[c % kChannels] = r.U32();
      Record(op, c, inputSwitch[c % kChannels]);
      return 0;
    }
    case 69: return trim[r.U32() % kChannels];
    case 70: {
      const uint32_t c = r.U32();
      trim[c % kChannels] = r.U32();
      Record(op, c, trim[c % kChannels]);
      return 0;
    }
    case 77: {
      const uint32_t channel = r.U32();
      const BufferDescriptor b = r.Buffer();
      WriteText(b, channel < kChannels ? outputName[channel] : std::u16string());
      return 0;
    }
    case 78: {
      const uint32_t channel = r.U32() % kChannels;
      *Ptr<uint32_t>(r.U64()) = outputActive[channel];
      *Ptr<int32_t>(r.U64()) = outputEnabled[channel];
      return 0;
    }
    case 80: {
      const uint32_t channel = r.U32();
      if (channel >= kChannels) {
        Fail(status, 10, op);
        return 0;
      }
      return inputIndexInBank[channel];
    }
    case 84: return 4;    // buffer multiple
    case 86: return 2;    // buffer size
    case 87: return 100;  // input latency
    case 88: return 60;   // output latency
    case 92: return takeover;
    case 93: commits++; Record(op, 0); return 0;
    case 94: return Cell(r, solo);
    case 95: return Cell(r, mute);
    case 96: return Cell(r, level);
    case 97: return Cell(r, pan);
    case 98: return Cell(r, withinCapacity);
    case 99: return mixMute[r.U32() % kChannels];
    case 100: return fader[r.U32() % kChannels];
    case 102: return LiveInputs(r.U32());
    case 103: SetCell(op, r, solo); return 0;
    case 104: SetCell(op, r, mute); return 0;
    case 105: SetCell(op, r, level); return 0;
    case 106: SetCell(op, r, pan); return 0;
    case 107: {
      const uint32_t m = r.U32();
      mixMute[m % kChannels] = r.U32();
      Record(op, m, mixMute[m % kChannels]);
      return 0;
    }
    case 108: {
      const uint32_t m = r.U32();
      fader[m % kChannels] = r.U32();
      Record(op, m, fader[m % kChannels]);
      return 0;
    }
    case 109: {
      const BufferDescriptor request = r.Buffer();
      const BufferDescriptor reply = r.Buffer();
      if (request.capacity < 200 || reply.capacity < 416) {
        Fail(status, 14, op);
        return 0;
      }
      const auto* words = Ptr<uint32_t>(request.address);
      const uint32_t mixOutput = words[0] % kChannels;
      const uint32_t count = words[1];
      meterRequestCounts.push_back(count);
      if (count > (cardType < 2 ? kMeterChannelsType1 : kMeterChannelsType2)) {
        Fail(status, 14, op);
        return 0;
      }
      auto* out = Ptr<int32_t>(reply.address);
      for (uint32_t p = 0; p < count; ++p) {
        const uint32_t channel = words[2 + p] % kChannels;
        out[p] = inputMeter[channel];
        out[48 + p] = int32_t(inputClip[channel]);
      }
      out[96] = busMeter[mixOutput][0];
      out[97] = busMeter[mixOutput][1];
      out[100] = outputMeter[mixOutput];
      out[101] = outputMeter[(mixOutput + 1) % kChannels];
      return 0;
    }
    case 110: {
      *Ptr<uint32_t>(r.Buffer().address) = firstUsage;
      *Ptr<uint32_t>(r.Buffer().address) = secondUsage;
      *Ptr<uint32_t>(r.Buffer().address) = capacity;
      return 0;
    }
    case 111: {
      *Ptr<uint32_t>(r.Buffer().address) = firstLoad;
      *Ptr<uint32_t>(r.Buffer().address) = secondLoad;
      return 0;
    }
    case 114: return interfaceCount;
    case 115: {
      const uint32_t slot = r.U32();
      return slot < kSlots && slotPresent[slot];
    }
    case 117: {
      const uint32_t slot = r.U32();
      const BufferDescriptor b = r.Buffer();
      if (slot >= kSlots || slotName[slot].empty()) {
        Fail(status, 14, op);
        return 0;
      }
      WriteText(b, slotName[slot]);
      return 0;
    }
    case 124: {
      const uint32_t slot = SlotOf(r.U64());
      const uint32_t index = r.U32();
      const BufferDescriptor b = r.Buffer();
      if (slot < kSlots && !interfaceClockNames[slot].empty()) {
        if (index >= interfaceClockNames[slot].size()) return 0;
        WriteText(b, interfaceClockNames[slot][index]);
        return 1;
      }
      auto* text = Ptr<char16_t>(b.address);
      text[0] = u'X';
      text[1] = 0;
      return index == 0;
    }
    case 137: talkbackInput = r.U32(); Record(op, talkbackInput); return 0;
    case 138: listenbackInput = r.U32(); Record(op, listenbackInput); return 0;
    case 139: talkbackDim = r.U32(); Record(op, talkbackDim); return 0;
    case 140: listenbackDim = r.U32(); Record(op, listenbackDim); return 0;
    case 141:
    case 142: {
      const uint32_t pair = r.U32();
      const uint32_t on = r.U32();
      if (pair >= kMixes) {
        Fail(status, 14, op);
        return 0;
      }
      (op == 141 ? talkbackOutput : listenbackOutput)[pair] = on;
      Record(op, pair, on);
      return 0;
    }
    case 143: return talkbackInput;
    case 144: return listenbackInput;
    case 145: return talkbackDim;
    case 146: return listenbackDim;
    case 147: return talkbackOutput[r.U32() % kMixes];
    case 148: return listenbackOutput[r.U32() % kMixes];
    case 149: return talkback;
    case 150: return listenback;
    case 151: return link;
    case 152: talkback = r.U32(); Record(op, talkback); return 0;
    case 153: listenback = r.U32(); Record(op, listenback); return 0;
    case 154: link = r.U32(); Record(op, link); return 0;
    case 155: SetCell(op, r, balance); return 0;
    case 156: SetCell(op, r, width); return 0;
    case 157: SetCell(op, r, preference); return 0;
    case 158: {
      const uint32_t c = r.U32();
      pairing[c % kChannels] = r.U32();
      Record(op, c, pairing[c % kChannels]);
      return 0;
    }
    case 159: return Cell(r, balance);
    case 160: return Cell(r, width);
    case 161: return Cell(r, preference);
    case 162: return pairing[r.U32() % kChannels];
    case 163: *Ptr<uint32_t>(r.U64()) = cardType; return 0;
    default: return 0;
  }
}

uint32_t FakeCard::SlotOf(uint64_t id) const {
  for (uint32_t slot = 0; slot < kSlots; ++slot)
    if (slotPresent[slot] && interfaceId[slot] == id) return slot;
  return kSlots;
}

uint32_t FakeCard::Timecode(uint32_t op, ParamBlockReader& r, StatusBlock* status, bool* handled) {
  *handled = true;
  auto endpointAt = [](const std::vector<Endpoint>& list, uint32_t index) {
    return index < list.size() ? list[index].code : 0u;
  };
  auto endpoint = [](const std::vector<Endpoint>& list, uint32_t code) -> const Endpoint* {
    for (const Endpoint& e : list)
      if (e.code == code) return &e;
    return nullptr;
  };
  switch (op) {
    case 4: WriteText(r.Buffer(), modelName); return 0;
    case 14: polls++; return 0;
    case 24: return clockSource;
    case 25: {
      const uint32_t source = r.U32();
      Record(op, source);
      clockSource = source;
      return 0;
    }
    case 27: {
      const auto it = clockAvailable.find(r.U32());
      return it != clockAvailable.end() && it->second;
    }
    case 28: return syncState;
    case 29: {
      const uint32_t client = r.U32();
      const uint32_t on = r.U32();
      Record(op, client, on);
      if (on) {
        if (smpteOwner != -1 && smpteOwner != int64_t(client)) Fail(status, 31, op);
        else smpteOwner = client;
      } else if (smpteOwner == int64_t(client)) {
        smpteOwner = -1;
      } else {
        Fail(status, 14, op);
      }
      return 0;
    }
    case 30: {
      const BufferDescriptor b = r.Buffer();
      if (smpteOwner == -1) return 0;
      WriteText(b, smpteOwnerName);
      return 1;
    }
    case 31: {
      const uint32_t client = r.U32();
      const uint32_t rate = r.U32();
      const uint32_t format = r.U32();
      Record(op, client, rate, format);
      if (smpteOwner != int64_t(client)) Fail(status, 7, op);
      else if (rate > 3 || format > 3 || !(format == rate || (format == 3 && rate > 1))) Fail(status, 14, op);
      else frameRate = rate, frameFormat = format;
      return 0;
    }
    case 32: return frameRate;
    case 33: return frameFormat;
    case 34: {
      freewheelAddress = r.U32();
      freewheelClock = r.U32();
      Record(op, freewheelAddress, freewheelClock);
      return 0;
    }
    case 35: return freewheelAddress;
    case 36: return freewheelClock;
    case 37: return endpointAt(smpteSources, r.U32());
    case 49: return endpointAt(smpteDestinations, r.U32());
    case 38: {
      const uint32_t code = r.U32();
      const BufferDescriptor b = r.Buffer();
      const Endpoint* e = endpoint(smpteSources, code);
      if (!e) Fail(status, 14, op);
      else WriteText(b, e->name);
      return 0;
    }
    case 50: {
      const uint32_t code = r.U32();
      const uint64_t flag = r.U64();
      const BufferDescriptor b = r.Buffer();
      const Endpoint* e = endpoint(smpteDestinations, code);
      if (!e) {
        Fail(status, 14, op);
        return 0;
      }
      if (flag) *Ptr<uint32_t>(flag) = e->notDedicated;
      WriteText(b, e->name);
      return 0;
    }
    case 39:
    case 51: {
      const uint32_t code = r.U32();
      Record(op, code);
      if (code && !endpoint(op == 39 ? smpteSources : smpteDestinations, code)) Fail(status, 14, op);
      else (op == 39 ? smpteSource : smpteDestination) = code;
      return 0;
    }
    case 40: return smpteSource;
    case 52: return smpteDestination;
    case 43: generationMode = r.U32(); Record(op, generationMode); return 0;
    case 44: return generationMode;
    case 45: {
      const uint32_t high = r.U32();
      const uint32_t low = r.U32();
      Record(op, high, low);
      if (generationMode == 1) Fail(status, 7, op);
      else generatorRunning = 1;
      return 0;
    }
    case 46:
      Record(op, 0);
      if (generationMode == 1) Fail(status, 7, op);
      else generatorRunning = 0;
      return 0;
    case 47: return generatorRunning;
    case 48: return generatorTime;
    case 53: outputLevel = r.U32(); Record(op, outputLevel); return 0;
    case 54: return outputLevel;
    case 116: {
      const BufferDescriptor b = r.Buffer();
      const uint32_t slot = r.U32();
      if (slot >= kSlots || b.capacity < sizeof(uint64_t)) {
        Fail(status, 14, op);
        return 0;
      }
      std::memcpy(Ptr<uint8_t>(b.address), &interfaceId[slot], sizeof(uint64_t));
      return 0;
    }
    case 120: {
      const uint32_t slot = SlotOf(r.U64());
      return slot < kSlots ? interfaceModel[slot] : 0;
    }
    case 125: {
      const uint32_t slot = SlotOf(r.U64());
      return slot < kSlots ? syncBank[slot] : 255;
    }
    case 126:
    case 127: {
      const uint64_t id = r.U64();
      const uint32_t bank = op == 126 ? r.U32() : 255;
      const uint32_t slot = SlotOf(id);
      Record(op, slot, bank);
      if (slot < kSlots) syncBank[slot] = bank;
      return 0;
    }
    case 132: {
      const uint32_t slot = SlotOf(r.U64());
      const uint32_t bank = r.U32();
      return slot < kSlots && bank < 3 ? bankFormat[slot][bank] : 0;
    }
    default: *handled = false; return 0;
  }
}

}  // namespace clientapi_testing
