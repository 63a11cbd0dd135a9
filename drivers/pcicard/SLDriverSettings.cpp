// The card core's settings stream: what it writes, how a stream is read
// and applied, and its registry values.
#include <cstdio>
#include <cstring>

#include "drivers/interface/shell/RegistryKey.h"
#include "drivers/pcicard/CardMixer.h"
#include "drivers/pcicard/SLApi.h"
#include "drivers/pcicard/SLDriver.h"
#include "drivers/pcicard/SLStatus.h"

namespace sl {

namespace {

constexpr const char* kSource = "..\\SLdrvr";
constexpr uint32_t kVersion = 14;
PUNICODE_STRING gSettingsKey = nullptr;

}  // namespace

// A stream as read, before anything of it is applied.
struct Settings : public PoolObject {
  uint32_t version;
  uint8_t takeover;
  uint16_t pairs[4];
  uint32_t baseRate, clock, size, multiple, cardValue;
  uint32_t inputs;
  uint8_t inputEnabled[SLDriver::kChannelCount];
  MonitorBlock monitors[SLDriver::kChannelCount];
  uint32_t outputs;
  uint8_t outputEnabled[SLDriver::kChannelCount];
  uint32_t slotCodes[SLDriver::kSlots];
  uint32_t slotLengths[SLDriver::kSlots];
  uint8_t slotStates[SLDriver::kSlots][20];
  uint8_t trimRanges[SLDriver::kChannelCount];
  uint8_t rateByte;
  uint8_t frameRate, frameFormat, lastDrop, generationMode;
  uint32_t freewheelAddress, freewheelClock, source, destination, level;
  uint8_t trims[SLDriver::kChannelCount];
  uint8_t switches[SLDriver::kChannelCount];
  bool hasMixer;
  uint8_t mixer[SLDriver::kMixerBytes];
  uint8_t talkback[SLDriver::kTalkbackBytes];
  uint32_t wordOut;
  bool hasStore;
  uint8_t store[SLDriver::kMixerStoreBytes];
};

void SLDriver::SetSettingsKey(PUNICODE_STRING path) { gSettingsKey = path; }

void SLDriver::SaveInterfaceState(uint32_t slot) {
  SLInterface* i = slot < kSlots ? fSlotInterface[slot] : nullptr;
  if (!i) return;
  MemoryStream out(fSlotState[slot], sizeof fSlotState[slot]);
  out.SetMode(ByteStream::kWritingInterfaceState);
  i->SaveState(out);
  fSlotStateLength[slot] = out.GetPosition();
  fSlotCodes[slot] = i->GetModelNumber();
}

void SLDriver::RestoreInterfaceState(uint32_t slot) {
  SLInterface* i = slot < kSlots ? fSlotInterface[slot] : nullptr;
  if (!i || !fSlotStateLength[slot] || fSlotCodes[slot] != i->GetModelNumber()) return;
  MemoryStream in(fSlotState[slot], sizeof fSlotState[slot], fSlotStateLength[slot]);
  in.SetMode(ByteStream::kReadingSettings);
  i->LoadState(in);
}

void SLDriver::WriteSettings(StatusBlock*, ByteStream& out) {
  out.SetMode(ByteStream::kWritingSettings);
  out.WriteU32(kVersion);
  out.WriteByte(fMonitorTakeover);
  for (uint16_t p : fChannelPairs) out.WriteU16(p);
  out.WriteU32(fHardware && fHardware->Is48kFamily() ? 48000 : 44100);
  const uint32_t clock = fHardware ? fHardware->ClockSource() : 0;
  out.WriteU32(clock);
  out.WriteU32(clock);
  out.WriteU32(fBufferSize);
  out.WriteU32(fBufferMultiple);
  out.WriteU32(fStoredCardValue);
  out.WriteU16(kChannelCount);
  for (uint32_t c = 0; c < kChannelCount; ++c) {
    out.WriteByte(fInputs[c].enabled);
    out.WriteU32(1);
    out.WriteByte(fMonitors[c].on);
    out.WriteU32(static_cast<uint32_t>(fMonitors[c].output));
    out.WriteByte(fMonitors[c].gain);
    out.WriteByte(fMonitors[c].pan);
  }
  out.WriteU16(kChannelCount);
  for (uint32_t c = 0; c < kChannelCount; ++c) out.WriteByte(fOutputs[c].enabled);
  out.WriteU16(kSlots);
  for (uint32_t slot = 0; slot < kSlots; ++slot) {
    SLInterface* i = fSlotInterface[slot];
    if (i && !fSlotLost[slot]) SaveInterfaceState(slot);
    const uint32_t code = i ? i->GetModelNumber() : fSlotCodes[slot];
    out.WriteU32(code);
    if (!code) continue;
    const uint32_t length = code == fSlotCodes[slot] ? fSlotStateLength[slot] : 0;
    out.WriteU32(length);
    out.WriteBytes(fSlotState[slot], length);
  }
  for (uint32_t c = 0; c < kChannelCount; ++c) out.WriteByte(fTrims[c] <= 95 ? 0 : fTrims[c] <= 190 ? 1 : 2);
  out.WriteByte(static_cast<uint8_t>(fRateMultiple - 1));
  out.WriteByte(static_cast<uint8_t>(fFrameRate));
  out.WriteByte(static_cast<uint8_t>(fFrameFormat));
  out.WriteByte(static_cast<uint8_t>(fLastDropRate));
  out.WriteByte(fGenerationMode);
  out.WriteU32(fFreewheelAddress);
  out.WriteU32(fFreewheelClock);
  out.WriteU32(fTcSource);
  out.WriteU32(fTcDest);
  out.WriteU32(fTimecodeLevel);
  for (uint32_t c = 0; c < kChannelCount; ++c) {
    out.WriteByte(fTrims[c]);
    out.WriteByte(fSwitches[c]);
  }
  out.WriteBytes(fMixer, kMixerBytes);
  WriteTalkback(out);
  out.WriteU32(GetWordOut());
  out.WriteBytes(fStore, kMixerStoreBytes);
}

// The talkback block: inputs, dim levels and the link, then the talkback
// and the listenback flag of each of the 48 output pairs. A card without a
// mixer writes the defaults.
void SLDriver::WriteTalkback(ByteStream& out) {
  const CardMixer* mixer = Mixer();
  const CardMixer::Dim none{};
  const CardMixer::Dim& talk = mixer ? mixer->fTalkback : none;
  const CardMixer::Dim& listen = mixer ? mixer->fListenback : none;
  out.WriteU32(talk.input);
  out.WriteU32(listen.input);
  out.WriteU32(talk.level);
  out.WriteU32(listen.level);
  out.WriteU32(mixer ? mixer->fTalkbackLink : 0);
  for (uint32_t p = 0; p < CardMixer::kPairs; ++p) out.WriteU32(talk.outputs[p]);
  for (uint32_t p = 0; p < CardMixer::kPairs; ++p) out.WriteU32(listen.outputs[p]);
}

void SLDriver::ApplyTalkback(const uint8_t* block) {
  CardMixer* mixer = Mixer();
  if (!mixer) return;
  auto word = [&](uint32_t k) {
    uint32_t v;
    std::memcpy(&v, block + 4 * k, 4);
    return v;
  };
  mixer->fTalkback.input = word(0);
  mixer->fListenback.input = word(1);
  mixer->fTalkback.level = word(2);
  mixer->fListenback.level = word(3);
  mixer->fTalkbackLink = word(4) != 0;
  for (uint32_t p = 0; p < CardMixer::kPairs; ++p) {
    mixer->fTalkback.outputs[p] = word(5 + p);
    mixer->fListenback.outputs[p] = word(5 + CardMixer::kPairs + p);
  }
  // The gains follow; the mix itself is scheduled again when the hold the
  // stream is applied under ends.
  mixer->RecomputeDimGains();
}

bool SLDriver::ReadSettingsStream(ByteStream& in, Settings& s) {
  bool ok = true;
  in.SetMode(ByteStream::kReadingSettings);
  s.version = in.ReadU32(&ok);
  if (!ok || s.version < 3) return ok;
  const uint32_t v = s.version > kVersion ? kVersion : s.version;
  s.takeover = in.ReadByte(&ok);
  for (uint16_t& p : s.pairs) p = in.ReadU16(&ok);
  s.baseRate = in.ReadU32(&ok);
  s.clock = in.ReadU32(&ok);
  in.ReadU32(&ok);
  s.size = in.ReadU32(&ok);
  s.multiple = in.ReadU32(&ok);
  s.cardValue = in.ReadU32(&ok);
  s.inputs = in.ReadU16(&ok);
  for (uint32_t c = 0; c < s.inputs && ok; ++c) {
    uint8_t enabled = in.ReadByte(&ok);
    MonitorBlock m{1, -1, 0, 0};
    if (v == 3) {
      m.output = in.ReadU32(&ok) & 0xFF;
      m.gain = in.ReadByte(&ok);
      m.pan = in.ReadByte(&ok);
    } else if (v == 4) {
      m.output = static_cast<int32_t>(in.ReadU32(&ok));
      m.gain = in.ReadByte(&ok);
      m.pan = in.ReadByte(&ok);
    } else {
      const uint32_t kind = in.ReadU32(&ok);
      if (kind >= 1) m.on = in.ReadByte(&ok);
      if (kind == 2) {
        const uint8_t count = in.ReadByte(&ok);
        uint8_t bytes[255] = {};
        if (count) ok = ok && in.ReadBytes(bytes, count);
        int32_t output = -1;
        if (count >= 4) std::memcpy(&output, bytes, 4);
        m.output = output;
        in.ReadU32(&ok);
        in.ReadU32(&ok);
      } else {
        m.output = static_cast<int32_t>(in.ReadU32(&ok));
        m.gain = in.ReadByte(&ok);
        m.pan = in.ReadByte(&ok);
      }
    }
    if (c < kChannelCount) {
      s.inputEnabled[c] = enabled;
      s.monitors[c] = m;
    }
  }
  s.outputs = in.ReadU16(&ok);
  for (uint32_t c = 0; c < s.outputs && ok; ++c) {
    const uint8_t e = in.ReadByte(&ok);
    if (c < kChannelCount) s.outputEnabled[c] = e;
  }
  const uint32_t slots = in.ReadU16(&ok);
  for (uint32_t slot = 0; slot < slots && ok; ++slot) {
    const uint32_t code = in.ReadU32(&ok);
    if (!code) continue;
    const uint32_t length = in.ReadU32(&ok);
    uint8_t state[20] = {};
    // A state longer than a slot record holds is stepped over, not kept.
    if (length >= 1 && length <= 20) ok = ok && in.ReadBytes(state, length);
    else ok = ok && in.SetPosition(in.GetPosition() + length) && in.GetPosition() <= in.GetLength();
    if (slot < kSlots && length >= 1 && length <= 20) {
      s.slotCodes[slot] = code;
      s.slotLengths[slot] = length;
      std::memcpy(s.slotStates[slot], state, length);
    }
  }
  const uint32_t n = s.inputs < kChannelCount ? s.inputs : kChannelCount;
  if (v >= 6)
    for (uint32_t c = 0; c < s.inputs && ok; ++c) {
      const uint8_t r = in.ReadByte(&ok);
      if (c < n) s.trimRanges[c] = r;
    }
  if (v >= 7) s.rateByte = in.ReadByte(&ok);
  if (v >= 8) {
    s.frameRate = in.ReadByte(&ok);
    s.frameFormat = in.ReadByte(&ok);
    s.lastDrop = in.ReadByte(&ok);
    s.generationMode = in.ReadByte(&ok);
    s.freewheelAddress = in.ReadU32(&ok);
    s.freewheelClock = in.ReadU32(&ok);
    s.source = in.ReadU32(&ok);
    s.destination = in.ReadU32(&ok);
    s.level = in.ReadU32(&ok);
  }
  if (v >= 9)
    for (uint32_t c = 0; c < s.inputs && ok; ++c) {
      const uint8_t trim = in.ReadByte(&ok), on = in.ReadByte(&ok);
      if (c < n) {
        s.trims[c] = trim;
        s.switches[c] = on;
      }
    }
  if (v >= 10) {
    const uint32_t bytes = (s.inputs / 2) * (3 + 5 * s.inputs);
    s.hasMixer = bytes == kMixerBytes;
    if (s.hasMixer) ok = ok && in.ReadBytes(s.mixer, kMixerBytes);
    else ok = ok && in.SetPosition(in.GetPosition() + bytes) && in.GetPosition() <= in.GetLength();
  }
  if (v >= 12) ok = ok && in.ReadBytes(s.talkback, kTalkbackBytes);
  if (v >= 13) s.wordOut = in.ReadU32(&ok);
  s.hasStore = v >= 14;
  if (v >= 14) ok = ok && in.ReadBytes(s.store, kMixerStoreBytes);
  return ok;
}

void SLDriver::ApplyStream(StatusBlock* status, const Settings& s, uint32_t flags) {
  const uint32_t v = s.version > kVersion ? kVersion : s.version;
  const bool general = flags & 1, enables = flags & 2, monitors = flags & 4;
  if (monitors) fMonitorTakeover = s.takeover;
  if (general) std::memcpy(fChannelPairs, s.pairs, sizeof fChannelPairs);
  if (general && IsClockSourceAvailable(s.clock)) SetClockSource(s.clock);
  if (general) {
    fBufferSize = s.size;
    fBufferMultiple = s.multiple;
  }
  if (monitors) fStoredCardValue = s.cardValue;
  const uint32_t n = s.inputs < kChannelCount ? s.inputs : kChannelCount;
  for (uint32_t c = 0; c < n; ++c) {
    if (enables) fInputs[c].enabled = s.inputEnabled[c] ? 1 : 0;
    if (monitors) fMonitors[c] = s.monitors[c];
  }
  const uint32_t outputs = s.outputs < kChannelCount ? s.outputs : kChannelCount;
  if (enables) {
    for (uint32_t c = 0; c < outputs; ++c) fOutputs[c].enabled = s.outputEnabled[c];
    fEnablesChosen = true;
  }
  if (general || enables)
    for (uint32_t slot = 0; slot < kSlots; ++slot)
      if (s.slotCodes[slot]) {
        fSlotCodes[slot] = s.slotCodes[slot];
        fSlotStateLength[slot] = s.slotLengths[slot];
        std::memcpy(fSlotState[slot], s.slotStates[slot], s.slotLengths[slot]);
        RestoreInterfaceState(slot);
      }
  if (v >= 6)
    for (uint32_t c = 0; c < n; ++c) fTrims[c] = s.trimRanges[c] == 0 ? 64 : s.trimRanges[c] == 1 ? 128 : 255;
  uint32_t rate = s.baseRate;
  if (v >= 7 && general) rate *= s.rateByte + 1u;
  if (v >= 8) {
    if (s.frameRate <= 3 && s.frameFormat <= 3 &&
        (s.frameFormat == s.frameRate || (s.frameFormat == 3 && s.frameRate > 1)))
      SetTimecodeFormat(s.frameRate, s.frameFormat);
    if (s.lastDrop == 2 || s.lastDrop == 3) fLastDropRate = s.lastDrop;
    fFreewheelAddress = s.freewheelAddress;
    fFreewheelClock = s.freewheelClock;
    fTcSource = s.source;
    fTcDest = s.destination;
    fTimecodeLevel = s.level;
    fGenerationMode = s.generationMode;
    BuildTimecodeLists();
    ApplyTimecodeSettings();
    PostEvent(6, 0);
  }
  if (v >= 9)
    for (uint32_t c = 0; c < n; ++c) fSwitches[c] = s.switches[c] ? 1 : 0;
  if (v >= 10 && monitors && s.hasMixer) std::memcpy(fMixer, s.mixer, kMixerBytes);
  // The balance, width and pairing store is taken whatever the flags, as
  // the trims, timecode, talkback and word clock are.
  if (s.hasStore) std::memcpy(fStore, s.store, kMixerStoreBytes);
  if (v >= 12) ApplyTalkback(s.talkback);
  if (v >= 13) SetWordOut(s.wordOut);
  if (general && IsSupportedRate(rate)) {
    const bool hold = !AnyClientStreams();
    if (hold) BeginConfigChange(status);
    SetSampleRate(status, rate, hold);
    if (hold) EndConfigChange(status);
  }
  fInputOrder.valid = fOutputOrder.valid = false;
  UpdateOrders();
}

uint32_t SLDriver::ApplySettings(StatusBlock* status, const void* buffer, uint32_t size, uint32_t flags) {
  if (AnyClientStreams()) {
    SetDriverError(status, 7, kSource, __LINE__);
    return 0;
  }
  if (!buffer || size == 0) {
    fListsDirty = true;
    return 0;
  }
  auto* s = new (std::nothrow) Settings;
  if (!s) {
    SetDriverError(status, 13, kSource, __LINE__);
    return 0;
  }
  std::memset(static_cast<void*>(s), 0, sizeof *s);
  MemoryStream in(const_cast<void*>(buffer), size, size);
  const bool whole = ReadSettingsStream(in, *s);
  uint32_t consumed = in.GetPosition();
  if (!whole) {
    // A stream that ends early applies nothing: its missing values are not
    // zeros to take.
    SetDriverError(status, 14, kSource, __LINE__);
    consumed = 0;
  } else if (s->version >= 3 && (flags & 1) &&
             (!SLApi::BufferMultipleAccepted(s->multiple, 1) ||
              !SLApi::BufferSizeAccepted(s->size, EnabledInputs() + EnabledOutputs() + 2, s->multiple, fBlockLength))) {
    SetDriverError(status, 14, kSource, __LINE__);
    consumed = 0;
  } else if (s->version >= 3) {
    BeginConfigChange(status);
    if (!HasError(status)) {
      ApplyStream(status, *s, flags);
      EndConfigChange(status);
    }
  }
  delete s;
  fListsDirty = true;
  return consumed;
}

bool SLDriver::WritePersistentData(const void* data, uint32_t length) {
  if (!gSettingsKey) return false;
  if (!WriteBinary(gSettingsKey, u"PersistentDataSize", &length, sizeof length)) return false;
  const auto* bytes = static_cast<const uint8_t*>(data);
  for (uint32_t chunk = 0; chunk <= length / kChunkBytes; ++chunk) {
    char16_t name[32] = {};
    char narrow[32];
    std::snprintf(narrow, sizeof narrow, "PersistentData%d", static_cast<int>(chunk));
    for (uint32_t k = 0; narrow[k]; ++k) name[k] = static_cast<char16_t>(narrow[k]);
    const uint32_t n = chunk < length / kChunkBytes ? kChunkBytes : length % kChunkBytes;
    if (!WriteBinary(gSettingsKey, name, bytes + chunk * kChunkBytes, n)) return false;
  }
  return true;
}

bool SLDriver::ReadPersistentData(void* buffer, uint32_t capacity, uint32_t* length) {
  if (!gSettingsKey) return false;
  uint32_t size = 0;
  ULONG bytes = sizeof size;
  if (!ReadValue(gSettingsKey, u"PersistentDataSize", &size, &bytes) || bytes != sizeof size) return false;
  if (size > capacity) return false;
  auto* out = static_cast<uint8_t*>(buffer);
  for (uint32_t chunk = 0; chunk <= size / kChunkBytes; ++chunk) {
    char16_t name[32] = {};
    char narrow[32];
    std::snprintf(narrow, sizeof narrow, "PersistentData%d", static_cast<int>(chunk));
    for (uint32_t k = 0; narrow[k]; ++k) name[k] = static_cast<char16_t>(narrow[k]);
    const uint32_t want = chunk < size / kChunkBytes ? kChunkBytes : size % kChunkBytes;
    ULONG got = want;
    if (want == 0) continue;
    if (!ReadValue(gSettingsKey, name, out + chunk * kChunkBytes, &got) || got != want) return false;
  }
  if (length) *length = size;
  return true;
}

void SLDriver::SaveSettingsToRegistry(StatusBlock* status) {
  CountingStream counter;
  WriteSettings(status, counter);
  const uint32_t length = counter.GetLength();
  auto* data = static_cast<uint8_t*>(DriverPool::Allocate(length));
  if (!data) {
    SetDriverError(status, 13, kSource, __LINE__);
    return;
  }
  MemoryStream out(data, length);
  WriteSettings(status, out);
  if (!WritePersistentData(data, length)) SetDriverError(status, 22, kSource, __LINE__);
  DriverPool::Free(data);
}

bool SLDriver::LoadSettingsFromRegistry(StatusBlock* status) {
  if (!gSettingsKey) return false;
  uint32_t size = 0;
  ULONG bytes = sizeof size;
  if (!ReadValue(gSettingsKey, u"PersistentDataSize", &size, &bytes) || size == 0) {
    fListsDirty = true;
    return false;
  }
  auto* data = static_cast<uint8_t*>(DriverPool::Allocate(size < 4 ? 4 : size));
  if (!data) {
    SetDriverError(status, 13, kSource, __LINE__);
    return false;
  }
  uint32_t length = 0;
  bool applied = false;
  if (ReadPersistentData(data, size, &length)) {
    ApplySettings(status, data, length, 7);
    applied = !HasError(status);
  }
  DriverPool::Free(data);
  if (!applied) fListsDirty = true;
  return applied;
}

}  // namespace sl
