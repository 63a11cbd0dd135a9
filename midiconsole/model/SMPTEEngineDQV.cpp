#include "midiconsole/model/SMPTEEngineDQV.h"

#include "midiconsole/model/ProviderMessenger.h"

namespace {

using Listener = SMPTEEngineProvider::Listener;
using gsproperty::Key;

const std::vector<uint8_t> kFrameFormat = Key({0x01, 0x00, 0x20});
const std::vector<uint8_t> kFreewheel = Key({0x01, 0x00, 0x22});
const std::vector<uint8_t> kLtcAndOption2 = Key({0x01, 0x01, 0x00});
const std::vector<uint8_t> kStillFrame = Key({0x01, 0x00, 0x24});
const std::vector<uint8_t> kOption1AndFlag16 = Key({0x01, 0x00, 0x25});
const std::vector<uint8_t> kFlags1And129 = Key({0x03, 0x02, 0x00});
const std::vector<uint8_t> kSyncSource = Key({0x01, 0x32});
const std::vector<uint8_t> kSampleRate = Key({0x01, 0x10, 0x00});
const std::vector<uint8_t> kSyncStatus = Key({0x01, 0x11});
const std::vector<uint8_t> kWatched = Key({0x01, 0x05});

constexpr uint8_t kFlag16 = 16, kFlag1 = 1, kFlag129 = 129;

}  // namespace

SMPTEEngineDQV::SMPTEEngineDQV(MIDIMediatorDQV* engine) : fEngine(engine) {
  fEngine->AddReference();
  fEngine->AddDependent(this);
}

SMPTEEngineDQV::~SMPTEEngineDQV() {
  fEngine->RemoveDependent(this);
  RemoveProvider(fEngine);
  fEngine->Release();
}

uint8_t SMPTEEngineDQV::FormatOfCode(uint8_t code) {
  // A code the box does not define reads as a missing property: 30 fps.
  return code < sizeof kCodeFormats ? kCodeFormats[code] : static_cast<uint8_t>(kFormat30);
}

void SMPTEEngineDQV::Write(const std::vector<uint8_t>& key, size_t i, uint8_t value, uint8_t mask) {
  GSProperty* property = fEngine->FindProperty(key);
  if (!property || i >= property->value.size()) return;
  uint8_t& b = property->value[i];
  b = static_cast<uint8_t>((b & ~mask) | (value & mask));
  fEngine->SendProperty(*property);
}

void SMPTEEngineDQV::Write(const std::vector<uint8_t>& key, std::initializer_list<std::pair<size_t, uint8_t>> bytes) {
  GSProperty* property = fEngine->FindProperty(key);
  if (!property) return;
  for (const auto& [i, value] : bytes)
    if (i >= property->value.size()) return;
  for (const auto& [i, value] : bytes) property->value[i] = value;
  fEngine->SendProperty(*property);
}

void SMPTEEngineDQV::SendFlagRelease() { fEngine->SendToBox({0x02, 0x01, 0x10, 0x00, 0x7F}); }

uint8_t SMPTEEngineDQV::GetFrameFormat() {
  if (!fEngine->FindProperty(kFrameFormat)) return kFormat30;
  return FormatOfCode(fEngine->ValueByte(kFrameFormat, 0));
}

void SMPTEEngineDQV::SetFrameFormat(uint8_t format) {
  // 23.976 fps has no code that reads back as itself: it is not written.
  if (format >= sizeof kFormatCodes) return;
  Write(kFrameFormat, 0, kFormatCodes[format]);
}

uint8_t SMPTEEngineDQV::GetFreewheel() {
  if (fEngine->ValueByte(kFreewheel, 0) & 0x01) return kInfiniteFreewheel;
  return fEngine->ValueByte(kFreewheel, 1);
}

void SMPTEEngineDQV::SetFreewheel(uint8_t value) {
  if (value == kInfiniteFreewheel)
    Write(kFreewheel, 0, 1);
  else
    Write(kFreewheel, {{0, 0}, {1, value}});
}

uint8_t SMPTEEngineDQV::GetLTCOutputLevel() { return fEngine->ValueByte(kLtcAndOption2, 1) / kLevelStep; }

void SMPTEEngineDQV::SetLTCOutputLevel(uint8_t level) {
  // Eight levels: a higher one would not fit a 7-bit byte.
  if (level > 7) return;
  Write(kLtcAndOption2, 1, static_cast<uint8_t>(level * kLevelStep));
}

void SMPTEEngineDQV::SetTimebaseOffset(SYNCCOUNT offset) {
  fTimebaseOffset = offset;
  fEngine->SendMmc({0x40, 0x06, 0x03,
                    static_cast<uint8_t>((offset.hours & 0x1F) | TimecodeTypeBits(GetFrameFormat())),
                    static_cast<uint8_t>(offset.minutes & 0x3F), static_cast<uint8_t>(offset.seconds & 0x3F),
                    static_cast<uint8_t>(offset.frames & 0x5F), 0x00});
}

uint8_t SMPTEEngineDQV::GetMMCID() { return static_cast<uint8_t>(fEngine->MMCDeviceID() + 1); }

void SMPTEEngineDQV::SetMMCID(uint8_t id) {
  fEngine->SendToBox({0x02, 0x01, 0x50, 0x00, static_cast<uint8_t>((id - 1) & 0x7F)});
  fEngine->SendIdentityRequest();
}

uint32_t SMPTEEngineDQV::GetMeasuredTimebase() {
  return static_cast<uint32_t>(fEngine->ValueByte(kSyncStatus, 6)) << 8 | fEngine->ValueByte(kSyncStatus, 5);
}

uint8_t SMPTEEngineDQV::GetSyncStatusFlags() { return fEngine->ValueByte(kSyncStatus, 1); }

uint8_t SMPTEEngineDQV::GetSyncSource() { return fEngine->ValueByte(kSyncSource, 0); }
void SMPTEEngineDQV::SetSyncSource(uint8_t source) { Write(kSyncSource, 0, source); }
uint8_t SMPTEEngineDQV::GetSampleRate() { return fEngine->ValueByte(kSampleRate, 0); }
void SMPTEEngineDQV::SetSampleRate(uint8_t rate) { Write(kSampleRate, 0, rate); }
uint8_t SMPTEEngineDQV::GetStillFrameSensitivity() { return fEngine->ValueByte(kStillFrame, 0); }
void SMPTEEngineDQV::SetStillFrameSensitivity(uint8_t value) { Write(kStillFrame, 0, value); }

bool SMPTEEngineDQV::IsGlobalFlagSet(uint8_t code) {
  switch (code) {
    case kFlag16:
      return (fEngine->ValueByte(kOption1AndFlag16, 0) & 0x04) != 0;
    case kFlag1:
      return (fEngine->ValueByte(kFlags1And129, 0) & 0x01) != 0;
    case kFlag129:
      return (fEngine->ValueByte(kFlags1And129, 0) & 0x02) != 0;
    default:
      return false;
  }
}

void SMPTEEngineDQV::SetGlobalFlag(uint8_t code, bool on) {
  switch (code) {
    case kFlag16:
      Write(kOption1AndFlag16, 0, on ? 0x04 : 0x00, 0x04);
      break;
    case kFlag1:
      Write(kFlags1And129, 0, on ? 0x01 : 0x00, 0x01);
      break;
    case kFlag129:
      Write(kFlags1And129, 0, on ? 0x02 : 0x00, 0x02);
      if (!on) SendFlagRelease();
      fEngine->SendIdentityRequest();
      break;
    default:
      break;
  }
}

bool SMPTEEngineDQV::IsSyncOptionSet(uint8_t mask) {
  if (mask & 0x01) return (fEngine->ValueByte(kOption1AndFlag16, 0) & 0x01) != 0;
  if (mask & 0x02) return fEngine->ValueByte(kLtcAndOption2, 0) != 0;
  if (mask & 0x04) return fEngine->ValueByte(kStillFrame, 0) != 0;
  return false;
}

void SMPTEEngineDQV::SetSyncOption(uint8_t mask, bool on) {
  if (mask & 0x01) Write(kOption1AndFlag16, 0, on ? 0x01 : 0x00, 0x01);
  if (mask & 0x02) Write(kLtcAndOption2, 0, on ? 1 : 0);
  if (mask & 0x04) Write(kStillFrame, 0, on ? 1 : 0);
}

void SMPTEEngineDQV::GSPropertyReceived(GSProperty* property) {
  const std::vector<uint8_t>& key = property->key;
  auto is = [&key](const std::vector<uint8_t>& other) { return gsproperty::KeysEqual(key, other); };
  if (is(kFrameFormat)) {
    Message1<Listener, uint8_t, uint8_t> messenger(&Listener::FrameFormatChanged, GetFrameFormat());
    NotifyDependents(messenger);
  } else if (is(kSyncSource)) {
    Message1<Listener, uint8_t, uint8_t> messenger(&Listener::SyncSourceChanged, GetSyncSource());
    NotifyDependents(messenger);
  } else if (is(kSampleRate) || is(kSyncStatus) || is(kStillFrame) || is(kLtcAndOption2) || is(kWatched) ||
             is(kOption1AndFlag16) || is(kFreewheel)) {
    Message0<Listener> messenger(&Listener::SyncStatusChanged);
    NotifyDependents(messenger);
  } else if (is(kFlags1And129)) {
    if (!(fEngine->ValueByte(kFlags1And129, 0) & 0x02)) SendFlagRelease();
  }
}

void SMPTEEngineDQV::MtcTimeReceived(SYNCCOUNT time) {
  Message1<Listener, SYNCCOUNT, SYNCCOUNT> messenger(&Listener::TimecodeReceived, time);
  NotifyDependents(messenger);
}
