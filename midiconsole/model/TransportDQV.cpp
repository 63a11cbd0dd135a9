#include "midiconsole/model/TransportDQV.h"

#include <cstdio>

#include "midiconsole/model/MIDIMediatorAV.h"
#include "midiconsole/model/ProviderMessenger.h"
#include "midiconsole/model/SMPTEEngineDQV.h"

namespace {

using Listener = TransportProvider::Listener;

constexpr uint8_t kAllCall = 0x7F;
constexpr uint8_t kFieldTimecode = 0x01, kFieldOffset = 0x03, kFieldRegister0 = 0x08, kFieldError = 0x42;
constexpr uint8_t kRegisterCount = 8;
constexpr uint8_t kMachineGroup[] = {0x03, 0x00};

SYNCCOUNT TimeOf(const uint8_t* b, bool masked) {
  SYNCCOUNT t;
  t.hours = masked ? b[0] & 0x1F : b[0];
  t.minutes = masked ? b[1] & 0x3F : b[1];
  t.seconds = masked ? b[2] & 0x3F : b[2];
  t.frames = masked ? b[3] & 0x5F : b[3];
  return t;
}

// 03 00 followed by `extra` bytes and a terminator.
bool IsMachineKey(const std::vector<uint8_t>& key, size_t extra) {
  return key.size() == 2 + extra + 1 && key[0] == kMachineGroup[0] && key[1] == kMachineGroup[1] &&
         (key.back() & gsproperty::kTerminatorBit);
}

}  // namespace

TransportDQV::TransportDQV(MIDIMediatorDQV* engine, SMPTEEngineDQV* smpte) : fEngine(engine), fSmpte(smpte) {
  fEngine->AddReference();
  fEngine->AddDependent(this);
}

TransportDQV::~TransportDQV() {
  fEngine->RemoveDependent(this);
  RemoveProvider(fEngine);
  fEngine->Release();
}

void TransportDQV::Send(uint8_t id, std::initializer_list<uint8_t> command) {
  const midimsg::Bytes bytes = midimsg::MmcCommand(id, command.begin(), command.size());
  fEngine->SendSysEx(bytes.data(), bytes.size());
}

void TransportDQV::SetTransportState(int state) {
  if (state == fState && state != kTransportStopped) return;
  switch (state) {
    case kTransportStopped:
      if (fState == kTransportRecording || fState == kTransportPaused) {
        Command(kPause);
        Command(kRecordExit);
      }
      Command(kStop);
      break;
    case kTransportPlaying:
      if (fState == kTransportRecording) Command(kRecordExit);
      Command(kDeferredPlay);
      break;
    case kTransportRecording:
      if (fState == kTransportStopped || fState == kTransportPaused) Command(kDeferredPlay);
      Command(kRecordStrobe);
      break;
    case kTransportPaused:
      if (fState == kTransportStopped) return;
      if (fState == kTransportRecording) Command(kRecordPause);
      Command(kPause);
      break;
    default:
      return;
  }
  fState = state;
}

void TransportDQV::RequestTimecode() { fEngine->SendMmc({0x42, 0x01, kFieldTimecode}); }

void TransportDQV::LocateTo(SYNCCOUNT time) {
  SetTransportState(kTransportStopped);
  fEngine->SendMmc({0x44, 0x06, 0x01, time.hours, time.minutes, time.seconds, time.frames, 0x00});
  RequestTimecode();
}

void TransportDQV::LocateToZero() { LocateTo(SYNCCOUNT{}); }

void TransportDQV::ReadRegister(uint8_t n) {
  if (n < kRegisterCount) fEngine->SendMmc({0x42, 0x01, static_cast<uint8_t>(kFieldRegister0 + n)});
}

void TransportDQV::StoreRegister(uint8_t n, SYNCCOUNT time) {
  if (n >= kRegisterCount) return;
  fEngine->SendMmc({0x40, 0x06, static_cast<uint8_t>(kFieldRegister0 + n), time.hours, time.minutes, time.seconds,
                    time.frames, 0x00});
  ReadRegister(n);
}

void TransportDQV::LocateToRegister(uint8_t n) {
  if (n >= kRegisterCount) return;
  SetTransportState(kTransportStopped);
  fEngine->SendMmc({0x44, 0x02, 0x00, static_cast<uint8_t>(n + kFieldRegister0)});
  RequestTimecode();
}

void TransportDQV::SendRecordMode() {
  uint8_t value = 0x00;
  if (fRecordMode == kRecordRehearse)
    value = 0x04;
  else if (fRecordMode == kRecordRecord)
    value = fRecordSubMode == 2 ? 0x02 : fRecordSubMode == 3 ? 0x05 : 0x01;
  fEngine->SendMmc({0x40, 0x03, 0x4C, 0x01, value});
}

void TransportDQV::SetRecordMode(RecordMode mode) {
  if (mode == fRecordMode) return;
  if (mode != kRecordRehearse && mode != kRecordRecord) {
    for (uint8_t d = 0; d < fDevices.size(); ++d) {
      fDevices[d].saved = fDevices[d].mask;
      SetMask(d, 0);
    }
  } else if (fRecordMode == kRecordSafe) {
    for (uint8_t d = 0; d < fDevices.size(); ++d) SetMask(d, fDevices[d].saved);
  }
  fRecordMode = mode;
  SendRecordMode();
  Message1<Listener, RecordMode, RecordMode> messenger(&Listener::RecordModeChanged, mode);
  NotifyDependents(messenger);
}

void TransportDQV::SetRecordSubMode(uint8_t value) {
  if (fRecordMode == kRecordRecord) fRecordSubMode = value;
  SendRecordMode();
}

uint8_t TransportDQV::GetDeviceKind(uint8_t device) {
  if (device >= fDevices.size()) return 0;
  const uint8_t c = fDevices[device].key[2];
  for (const auto& [kind, byte] : fKinds)
    if (byte == c) return kind;
  return 0;
}

uint8_t TransportDQV::GetDeviceID(uint8_t device) {
  if (device >= fDevices.size()) return 0xFF;
  return fEngine->ValueByte(fDevices[device].key, 1);
}

SYNCCOUNT TransportDQV::GetDeviceTime(uint8_t device) {
  return device < fDevices.size() ? fDevices[device].time : SYNCCOUNT{};
}

void TransportDQV::SetDeviceOffset(uint8_t device, SYNCCOUNT offset) {
  if (device >= fDevices.size()) return;
  Send(GetDeviceID(device), {0x40, 0x06, 0x03,
                             static_cast<uint8_t>((offset.hours & 0x1F) | TimecodeTypeBits(fSmpte->GetFrameFormat())),
                             static_cast<uint8_t>(offset.minutes & 0x3F), static_cast<uint8_t>(offset.seconds & 0x3F),
                             static_cast<uint8_t>(offset.frames & 0x5F), 0x00});
}

bool TransportDQV::IsDeviceTrackRecordEnabled(uint8_t device, uint8_t mask) {
  return device < fDevices.size() && (fDevices[device].mask & mask) != 0;
}

void TransportDQV::SendTrackRecordReady(uint8_t device) {
  const uint8_t mask = fDevices[device].mask;
  Send(GetDeviceID(device),
       {0x40, 0x04, 0x4F, 0x02, static_cast<uint8_t>((mask & 3) << 5), static_cast<uint8_t>(mask >> 2)});
}

void TransportDQV::SetDeviceTrackRecordEnable(uint8_t device, uint8_t track, bool on) {
  if (device >= fDevices.size() || track > 7) return;
  uint8_t& mask = fDevices[device].mask;
  mask = static_cast<uint8_t>(on ? mask | 1u << track : mask & ~(1u << track));
  SendTrackRecordReady(device);
  Message3<Listener, uint8_t, uint8_t, uint8_t, uint8_t, bool, bool> messenger(&Listener::DeviceTrackRecordChanged,
                                                                               device, track, on);
  NotifyDependents(messenger);
}

void TransportDQV::SetMask(uint8_t device, uint8_t mask) {
  fDevices[device].mask = mask;
  for (uint8_t d = 0; d < fDevices.size(); ++d) SendTrackRecordReady(d);
  for (uint8_t t = 0; t < 8; ++t) {
    Message3<Listener, uint8_t, uint8_t, uint8_t, uint8_t, bool, bool> messenger(
        &Listener::DeviceTrackRecordChanged, device, t, (mask >> t & 1) != 0);
    NotifyDependents(messenger);
  }
}

bool TransportDQV::IsTrackRecordEnabled(uint8_t device, uint8_t mask) {
  if (device >= fDevices.size()) return false;
  const uint8_t options = fEngine->ValueByte(fDevices[device].key, 0);
  if (mask == kWaitOnPlay) return !(options & 0x02);
  if (mask == kOption40) return !(options & 0x08);
  return false;
}

void TransportDQV::SetTrackRecordEnable(uint8_t device, uint8_t mask, bool on) {
  if (device >= fDevices.size()) return;
  GSProperty* property = fEngine->FindProperty(fDevices[device].key);
  if (!property || property->value.empty()) return;
  const uint8_t bit = mask == kWaitOnPlay ? 0x02 : mask == kOption40 ? 0x08 : 0;
  if (!bit) return;
  uint8_t& options = property->value[0];
  options = static_cast<uint8_t>(on ? options & ~bit : options | bit);
  fEngine->SendProperty(*property);
}

void TransportDQV::GSPropertyReceived(GSProperty* property) {
  if (fEngine->FirmwareVersion() != fVersion) {
    fVersion = fEngine->FirmwareVersion();
    Message2<Listener, uint32_t, uint32_t, uint32_t, uint32_t> messenger(&Listener::VersionsChanged, fVersion, 0u);
    NotifyDependents(messenger);
  }
  const std::vector<uint8_t>& key = property->key;
  if (IsMachineKey(key, 0)) {
    const uint8_t generation = property->value.empty() ? 0 : property->value[0];
    if (generation != fGeneration) {
      fDevices.clear();
      Message0<Listener> messenger(&Listener::DevicesChanged);
      NotifyDependents(messenger);
      fEngine->SendReportRequest();
      fGeneration = generation;
    }
    return;
  }
  if (IsMachineKey(key, 1) && key[2] != gsproperty::kSubscriptionByte) {
    const uint8_t reported = property->value.size() > 1 ? property->value[1] : 0;
    const uint8_t kind = reported == 0 ? kKindADAT : reported == 7 ? kKindSony : kKindDA88;
    for (auto& entry : fKinds)
      if (entry.second == key[2]) {
        entry.first = kind;
        return;
      }
    fKinds.emplace_back(kind, key[2]);
    return;
  }
  if (IsMachineKey(key, 2) && key[2] != gsproperty::kSubscriptionByte && key[3] == 0x00) {
    const uint8_t c = key[2];
    bool known = false;
    for (const DeviceRecord& record : fDevices) known = known || record.key[2] == c;
    if (!known) {
      DeviceRecord record;
      record.key = key;
      fDevices.push_back(record);
      const uint8_t d = static_cast<uint8_t>(fDevices.size() - 1);
      Message0<Listener> messenger(&Listener::DevicesChanged);
      NotifyDependents(messenger);
      fEngine->SendToBox({0x01, 0x01, 0x03, 0x00, c, 0x00, gsproperty::kSubscriptionByte, gsproperty::kTerminator,
                          0x01, 0x01});
      SetMask(d, 0);
      Send(GetDeviceID(d), {0x42, 0x01, kFieldOffset});
    }
    SetRecordMode(kRecordRecord);
  }
}

void TransportDQV::UnknownMsgReceived(const uint8_t* bytes, unsigned long length) {
  if (length <= 4 || bytes[0] != 0xF0 || bytes[1] != 0x7F || bytes[3] != 0x07) return;
  const uint8_t sender = bytes[2], field = bytes[4];
  // A field with its time needs F0 7F id 07 field and four bytes.
  const bool timed = length >= 10;
  if (sender == fEngine->MMCDeviceID() || sender == kAllCall) {
    std::printf("MCV ID Msg recieved:");
    MIDIMediatorAV::HexDump(bytes, length);
    if (field == kFieldError) {
      std::printf("MCV Responce Error\n");
    } else if (!timed) {
    } else if (field == kFieldTimecode) {
      Message1<Listener, SYNCCOUNT, SYNCCOUNT> messenger(&Listener::TimecodeChanged, TimeOf(bytes + 5, false));
      NotifyDependents(messenger);
    } else if (field == kFieldOffset) {
      fSmpte->SetTimebaseOffset(TimeOf(bytes + 5, true));
    } else if (field >= kFieldRegister0 && field < kFieldRegister0 + kRegisterCount) {
      Message2<Listener, uint8_t, uint8_t, SYNCCOUNT, SYNCCOUNT> messenger(
          &Listener::RegisterChanged, static_cast<uint8_t>(field - kFieldRegister0), TimeOf(bytes + 5, false));
      NotifyDependents(messenger);
    }
    return;
  }
  for (uint8_t d = 0; d < fDevices.size(); ++d) {
    if (GetDeviceID(d) != sender) continue;
    if (field == kFieldOffset && timed) {
      fDevices[d].time = TimeOf(bytes + 5, true);
      Message2<Listener, uint8_t, uint8_t, SYNCCOUNT, SYNCCOUNT> messenger(&Listener::DeviceTimeChanged, d,
                                                                           fDevices[d].time);
      NotifyDependents(messenger);
    } else if (field == kFieldError) {
      std::printf("ADAT Responce Error\n");
    }
    return;
  }
}
