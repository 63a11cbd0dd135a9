#include "midiconsole/model/SMPTEEngineAV.h"

#include "midiconsole/model/ProviderMessenger.h"

namespace {

using Listener = SMPTEEngineProvider::Listener;

void Tell(Provider& provider, void (Listener::*method)()) {
  Message0<Listener> messenger(method);
  provider.NotifyDependents(messenger);
}
template <typename A>
void Tell(Provider& provider, void (Listener::*method)(A), A value) {
  Message1<Listener, A, A> messenger(method, value);
  provider.NotifyDependents(messenger);
}
void Tell(Provider& provider, void (Listener::*method)(uint8_t, uint8_t), uint8_t first, uint8_t second) {
  Message2<Listener, uint8_t, uint8_t, uint8_t, uint8_t> messenger(method, first, second);
  provider.NotifyDependents(messenger);
}

constexpr size_t kSmpteRun = 7, kSmpteFormat = 8, kSmpteLevel = 9, kSmpteStart = 10;
constexpr size_t kSyncSource = 9, kSyncRate = 10, kSyncRouting = 11, kMmcRouting = 27, kSyncOptions = 51,
                 kStillFrame = 52, kAdatHours = 53;
constexpr uint8_t kSyncRoutingCount = 16, kMmcRoutingCount = 24;
constexpr uint8_t kExternalTimecode = 0x02;

}  // namespace

uint8_t TimecodeTypeBits(uint8_t format) {
  switch (format) {
    case kFormat25:
      return 0x20;
    case kFormat2997Drop:
      return 0x40;
    case kFormat30:
    case kFormat2997NonDrop:
      return 0x60;
    default:
      return 0x00;
  }
}

SMPTEEngineAV::SMPTEEngineAV(MIDIMediatorAV* engine) : fEngine(engine) {
  fEngine->AddReference();
  fEngine->AddDependent(this);
}

SMPTEEngineAV::~SMPTEEngineAV() {
  fEngine->RemoveDependent(this);
  RemoveProvider(fEngine);
  GlobalParameters& global = fEngine->fGlobalParameters;
  if (global.Byte(14) & kEnginePresentFlag) {
    global.SetByte(14, static_cast<uint8_t>(global.Byte(14) & ~kEnginePresentFlag));
    if (fEngine->IsOpen()) fEngine->SendMsg(global);
  }
  fEngine->Release();
}

uint8_t SMPTEEngineAV::LevelIndex(uint8_t byte) {
  for (uint8_t k = 0; k < 8; ++k)
    if (kLevelTable[k] == byte) return k;
  return 0;
}

bool SMPTEEngineAV::Write(MidiMsg& message, size_t position, uint8_t value) {
  if (message.Byte(position) == value) return false;
  message.SetByte(position, value);
  fEngine->SendMsg(message);
  return true;
}

void SMPTEEngineAV::RequestGlobals() {
  if (!fEngine->CurrentRecord().fLoaded) return;
  RequestGlobalParameters request;
  fEngine->SendMsg(request);
}

void SMPTEEngineAV::RequestSMPTESettings() {
  if (!fEngine->CurrentRecord().fLoaded) return;
  RequestSMPTEMsg request;
  fEngine->SendMsg(request);
}

bool SMPTEEngineAV::IsGeneratorRunning() { return Smpte().Byte(kSmpteRun) == 3; }

void SMPTEEngineAV::SetGeneratorRunning(bool running) {
  Smpte().SetByte(kSmpteRun, running ? 3 : 1);
  fEngine->SendMsg(Smpte());
}

uint8_t SMPTEEngineAV::GetFrameFormat() { return Smpte().Byte(kSmpteFormat) & 7; }

void SMPTEEngineAV::SetFrameFormat(uint8_t format) {
  const uint8_t value = static_cast<uint8_t>((Smpte().Byte(kSmpteFormat) & 0x38) | (format & 7));
  if (Write(Smpte(), kSmpteFormat, value)) Tell(*this, &Listener::FrameFormatChanged, static_cast<uint8_t>(format & 7));
}

uint8_t SMPTEEngineAV::GetFreewheel() { return Smpte().Byte(kSmpteFormat) >> 3 & 7; }

void SMPTEEngineAV::SetFreewheel(uint8_t value) {
  const uint8_t byte = static_cast<uint8_t>((Smpte().Byte(kSmpteFormat) & 7) | (value & 7) << 3);
  if (Write(Smpte(), kSmpteFormat, byte)) Tell(*this, &Listener::FreewheelChanged, static_cast<uint8_t>(value & 7));
}

uint8_t SMPTEEngineAV::GetLTCOutputLevel() { return LevelIndex(Smpte().Byte(kSmpteLevel)); }

void SMPTEEngineAV::SetLTCOutputLevel(uint8_t index) {
  if (index > 7) return;
  if (Write(Smpte(), kSmpteLevel, kLevelTable[index])) Tell(*this, &Listener::LTCOutputLevelChanged, index);
}

SYNCCOUNT SMPTEEngineAV::GetStartTime() {
  SYNCCOUNT time;
  time.frames = Smpte().Byte(kSmpteStart + 3) & 0x1F;
  time.seconds = Smpte().Byte(kSmpteStart + 2) & 0x3F;
  time.minutes = Smpte().Byte(kSmpteStart + 1) & 0x3F;
  time.hours = Smpte().Byte(kSmpteStart) & 0x1F;
  return time;
}

void SMPTEEngineAV::SetStartTime(SYNCCOUNT time) {
  Smpte().SetByte(kSmpteStart, time.hours);
  Smpte().SetByte(kSmpteStart + 1, time.minutes);
  Smpte().SetByte(kSmpteStart + 2, time.seconds);
  Smpte().SetByte(kSmpteStart + 3, time.frames);
  fEngine->SendMsg(Smpte());
  Tell(*this, &Listener::StartTimeChanged, time);
}

void SMPTEEngineAV::SetTimebaseOffset(SYNCCOUNT offset) {
  fTimebaseOffset = offset;
  const uint8_t command[] = {0x40,
                             0x06,
                             0x03,
                             static_cast<uint8_t>((offset.hours & 0x1F) | TimecodeTypeBits(GetFrameFormat())),
                             static_cast<uint8_t>(offset.minutes & 0x3F),
                             static_cast<uint8_t>(offset.seconds & 0x3F),
                             static_cast<uint8_t>(offset.frames & 0x5F),
                             0x00};
  fEngine->SendMmc(command, sizeof command);
}

uint8_t SMPTEEngineAV::GetMMCID() { return fEngine->fGlobalParameters.Byte(9); }

void SMPTEEngineAV::SetMMCID(uint8_t id) {
  if (Write(fEngine->fGlobalParameters, 9, id)) Tell(*this, &Listener::MMCIDChanged, id);
}

uint32_t SMPTEEngineAV::GetMeasuredTimebase() {
  const SyncStatus& s = fEngine->fSyncStatus;
  return static_cast<uint32_t>(s.Byte(7)) << 12 | static_cast<uint32_t>(s.Byte(8)) << 8 |
         static_cast<uint32_t>(s.Byte(9)) << 4 | s.Byte(10);
}

uint8_t SMPTEEngineAV::GetSyncStatusFlags() { return fEngine->fSyncStatus.Byte(11); }

uint8_t SMPTEEngineAV::GetSyncSource() { return Sync().Byte(kSyncSource); }

void SMPTEEngineAV::SetSyncSource(uint8_t source) {
  if (Write(Sync(), kSyncSource, source)) Tell(*this, &Listener::SyncSourceChanged, source);
}

uint8_t SMPTEEngineAV::GetSampleRate() { return Sync().Byte(kSyncRate) & 7; }

void SMPTEEngineAV::SetSampleRate(uint8_t rate) {
  Write(Sync(), kSyncRate, static_cast<uint8_t>((rate & 7) | (Sync().Byte(kSyncRate) & 8)));
}

uint8_t SMPTEEngineAV::GetSyncFlag() { return Sync().Byte(kSyncRate) >> 3; }

void SMPTEEngineAV::SetSyncFlag(uint8_t value) {
  const uint8_t byte = static_cast<uint8_t>((Sync().Byte(kSyncRate) & 7) | (value << 3 & 0x7F));
  if (Write(Sync(), kSyncRate, byte)) Tell(*this, &Listener::SyncFlagChanged, static_cast<int>(value & 0x1F));
}

uint8_t SMPTEEngineAV::GetSyncRouting(uint8_t index) {
  return index < kSyncRoutingCount ? Sync().Byte(kSyncRouting + index) : 0;
}

void SMPTEEngineAV::SetSyncRouting(uint8_t index, uint8_t value) {
  if (index >= kSyncRoutingCount) return;
  if (Write(Sync(), kSyncRouting + index, value)) Tell(*this, &Listener::SyncRoutingChanged, index, value);
}

uint8_t SMPTEEngineAV::GetMMCRouting(uint8_t index) {
  return index < kMmcRoutingCount ? Sync().Byte(kMmcRouting + index) : 0;
}

void SMPTEEngineAV::SetMMCRouting(uint8_t index, uint8_t value) {
  if (index >= kMmcRoutingCount) return;
  if (Write(Sync(), kMmcRouting + index, value)) Tell(*this, &Listener::MMCRoutingChanged, index, value);
}

uint8_t SMPTEEngineAV::GetStillFrameSensitivity() { return Sync().Byte(kStillFrame); }

void SMPTEEngineAV::SetStillFrameSensitivity(uint8_t value) {
  if (Write(Sync(), kStillFrame, value)) Tell(*this, &Listener::StillFrameSensitivityChanged, value);
}

uint8_t SMPTEEngineAV::GetADATChainOffsetHours() { return Sync().Byte(kAdatHours); }

void SMPTEEngineAV::SetADATChainOffsetHours(uint8_t hours) { Sync().SetByte(kAdatHours, hours); }

bool SMPTEEngineAV::IsGlobalFlagSet(uint8_t code) {
  return (fEngine->fGlobalParameters.Byte(code & 0x80 ? 15 : 14) & (code & 0x7F)) != 0;
}

void SMPTEEngineAV::SetGlobalFlag(uint8_t code, bool on) {
  const size_t position = code & 0x80 ? 15 : 14;
  const uint8_t old = fEngine->fGlobalParameters.Byte(position);
  Write(fEngine->fGlobalParameters, position, static_cast<uint8_t>(on ? old | (code & 0x7F) : old & ~(code & 0x7F)));
}

bool SMPTEEngineAV::IsSyncOptionSet(uint8_t mask) { return (Sync().Byte(kSyncOptions) & mask) != 0; }

void SMPTEEngineAV::SetSyncOption(uint8_t mask, bool on) {
  const uint8_t old = Sync().Byte(kSyncOptions);
  if (Write(Sync(), kSyncOptions, static_cast<uint8_t>(on ? old | mask : old & ~mask)))
    Tell(*this, &Listener::SyncOptionsChanged);
}

void SMPTEEngineAV::GlobalParametersReceived() {
  if (!IsGlobalFlagSet(kEnginePresentFlag)) SetGlobalFlag(kEnginePresentFlag, true);
}

void SMPTEEngineAV::BulkDumpReceived(BulkDump* dump) {
  if (dump->Byte(6) != 0) return;
  for (size_t k = 0; k < 7; ++k) Smpte().SetByte(7 + k, dump->Byte(570 + k));
  const uint8_t format = Smpte().Byte(kSmpteFormat);
  Tell(*this, &Listener::FrameFormatChanged, static_cast<uint8_t>(format & 7));
  Tell(*this, &Listener::FreewheelChanged, static_cast<uint8_t>(format >> 3));
  Tell(*this, &Listener::LTCOutputLevelChanged, GetLTCOutputLevel());
  Tell(*this, &Listener::StartTimeChanged, GetStartTime());
  for (size_t k = 0; k < 3; ++k) Smpte().SetByte(18 + k, dump->Byte(581 + k));
}

void SMPTEEngineAV::SmpteMsgReceived() {
  SMPTEMsg& smpte = Smpte();
  const uint8_t format = smpte.Byte(kSmpteFormat);
  if (smpte.FieldAt(kSmpteFormat)->IsValid()) {
    Tell(*this, &Listener::FrameFormatChanged, static_cast<uint8_t>(format & 7));
    Tell(*this, &Listener::FreewheelChanged, static_cast<uint8_t>(format >> 3));
  }
  Tell(*this, &Listener::LTCOutputLevelChanged, GetLTCOutputLevel());
  bool startChanged = false;
  for (size_t k = 0; k < 4; ++k) startChanged = startChanged || smpte.FieldAt(kSmpteStart + k)->IsValid();
  if (startChanged) Tell(*this, &Listener::TimecodeReceived, GetStartTime());
}

void SMPTEEngineAV::MtcTimeReceived(SYNCCOUNT time) { Tell(*this, &Listener::TimecodeReceived, time); }

void SMPTEEngineAV::SyncMsgReceived() {
  SyncMsg& sync = Sync();
  Tell(*this, &Listener::SyncSourceChanged, sync.Byte(kSyncSource));
  Tell(*this, &Listener::SyncFlagChanged, static_cast<int>(sync.Byte(kSyncRate) >> 3));
  for (uint8_t i = 0; i < kSyncRoutingCount; ++i)
    Tell(*this, &Listener::SyncRoutingChanged, i, sync.Byte(kSyncRouting + i));
  for (uint8_t i = 0; i < kMmcRoutingCount; ++i)
    Tell(*this, &Listener::MMCRoutingChanged, i, sync.Byte(kMmcRouting + i));
  Tell(*this, &Listener::SyncOptionsChanged);
  Tell(*this, &Listener::StillFrameSensitivityChanged, sync.Byte(kStillFrame));
}

void SMPTEEngineAV::SyncStatusReceived() {
  Tell(*this, &Listener::SyncStatusChanged);
  const bool bit = (GetSyncStatusFlags() & kExternalTimecode) != 0;
  if (bit == fStatusBit) return;
  fStatusBit = bit;
  RequestSMPTEMsg request;
  fEngine->SendMsg(request);
}
