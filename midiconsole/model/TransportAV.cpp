#include "midiconsole/model/TransportAV.h"

#include <cstdio>

#include "midiconsole/model/ProviderMessenger.h"
#include "midiconsole/model/SMPTEEngineAV.h"

namespace {

using Listener = TransportProvider::Listener;

constexpr uint8_t kAllCall = 0x7F;
constexpr uint8_t kFieldTimecode = 0x01, kFieldOffset = 0x03, kFieldRegister0 = 0x08, kFieldError = 0x42;
constexpr uint8_t kRegisterCount = 8;

// The version bytes {0, major, minor, build} from the lowest byte up, as
// the pages read them (the major number in bits 8 to 15), the same word the
// synchroniser's model reports.
uint32_t VersionOf(const uint8_t* v) {
  return static_cast<uint32_t>(v[0]) | static_cast<uint32_t>(v[1]) << 8 | static_cast<uint32_t>(v[2]) << 16 |
         static_cast<uint32_t>(v[3]) << 24;
}

SYNCCOUNT TimeOf(const uint8_t* b, bool masked) {
  SYNCCOUNT t;
  t.hours = masked ? b[0] & 0x1F : b[0];
  t.minutes = masked ? b[1] & 0x3F : b[1];
  t.seconds = masked ? b[2] & 0x3F : b[2];
  t.frames = masked ? b[3] & 0x5F : b[3];
  return t;
}

}  // namespace

TransportAV::TransportAV(MIDIMediatorAV* engine, SMPTEEngineAV* smpte)
    : fEngine(engine), fSmpte(smpte), fNoMmc(engine->GetDescription().modelId != kModelChronvaleAV) {
  fEngine->AddReference();
  fEngine->AddDependent(this);
}

TransportAV::~TransportAV() {
  fEngine->RemoveDependent(this);
  RemoveProvider(fEngine);
  fEngine->Release();
}

uint8_t TransportAV::InterfaceID() const { return fEngine->fGlobalParameters.Byte(9); }
uint8_t TransportAV::FirstADATID() const { return fEngine->fGlobalParameters.Byte(10); }

void TransportAV::Send(uint8_t id, std::initializer_list<uint8_t> command) {
  midimsg::Bytes bytes{0xF0, 0x7F, id, 0x06};
  bytes.insert(bytes.end(), command.begin(), command.end());
  bytes.push_back(0xF7);
  fEngine->SendSysEx(bytes.data(), bytes.size());
}

void TransportAV::SetTransportState(int state) {
  if (state == fState && state != kTransportStopped) return;
  if (fNoMmc) {
    if (state != kTransportStopped && state != kTransportPlaying) return;
    fSmpte->SetGeneratorRunning(state == kTransportPlaying);
    fState = state;
    return;
  }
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

void TransportAV::RequestTimecode() { ReadField(InterfaceID(), kFieldTimecode); }

void TransportAV::LocateTo(SYNCCOUNT time) {
  SetTransportState(kTransportStopped);
  Send(InterfaceID(), {0x44, 0x06, 0x01, time.hours, time.minutes, time.seconds, time.frames, 0x00});
  RequestTimecode();
}

void TransportAV::LocateToZero() { LocateTo(SYNCCOUNT{}); }

uint8_t TransportAV::GetDeviceID(uint8_t device) {
  return device < fDevices.size() ? static_cast<uint8_t>(FirstADATID() + device) : 0xFF;
}

SYNCCOUNT TransportAV::GetDeviceTime(uint8_t device) {
  return device < fDevices.size() ? fDevices[device].time : SYNCCOUNT{};
}

void TransportAV::OffsetWrite(uint8_t id, SYNCCOUNT offset) {
  Send(id, {0x40, 0x06, 0x03, static_cast<uint8_t>((offset.hours & 0x1F) | TimecodeTypeBits(fSmpte->GetFrameFormat())),
            static_cast<uint8_t>(offset.minutes & 0x3F), static_cast<uint8_t>(offset.seconds & 0x3F),
            static_cast<uint8_t>(offset.frames & 0x5F), 0x00});
}

void TransportAV::SetDeviceOffset(uint8_t device, SYNCCOUNT offset) {
  if (device < fDevices.size()) OffsetWrite(GetDeviceID(device), offset);
}

bool TransportAV::IsDeviceTrackRecordEnabled(uint8_t device, uint8_t mask) {
  return device < fDevices.size() && (fDevices[device].mask & mask) != 0;
}

void TransportAV::SendTrackRecordReady(uint8_t device) {
  const uint8_t mask = fDevices[device].mask;
  Send(GetDeviceID(device), {0x40, 0x04, 0x4F, 0x02, static_cast<uint8_t>((mask & 3) << 5),
                             static_cast<uint8_t>(mask >> 2)});
}

void TransportAV::SetDeviceTrackRecordEnable(uint8_t device, uint8_t track, bool on) {
  if (device >= fDevices.size() || track > 7) return;
  uint8_t& mask = fDevices[device].mask;
  mask = static_cast<uint8_t>(on ? mask | 1u << track : mask & ~(1u << track));
  SendTrackRecordReady(device);
}

void TransportAV::SetMask(uint8_t device, uint8_t mask) {
  fDevices[device].mask = mask;
  for (uint8_t d = 0; d < fDevices.size(); ++d) SendTrackRecordReady(d);
  for (uint8_t t = 0; t < 8; ++t) {
    Message3<Listener, uint8_t, uint8_t, uint8_t, uint8_t, bool, bool> messenger(
        &Listener::DeviceTrackRecordChanged, device, t, (mask >> t & 1) != 0);
    NotifyDependents(messenger);
  }
}

void TransportAV::SetRecordMode(RecordMode mode) {
  if (mode == fRecordMode || mode > kRecordRecord) return;
  if (mode == kRecordSafe) {
    for (uint8_t d = 0; d < fDevices.size(); ++d) {
      fDevices[d].saved = fDevices[d].mask;
      SetMask(d, 0);
    }
    SendRecordMode(0x00);
  } else if (fRecordMode == kRecordSafe) {
    for (uint8_t d = 0; d < fDevices.size(); ++d) SetMask(d, fDevices[d].saved);
    if (mode == kRecordRehearse) {
      SendRecordMode(0x00);
      SendRecordMode(0x04);
    } else {
      SendRecordMode(0x01);
    }
  }
  fRecordMode = mode;
  Message1<Listener, RecordMode, RecordMode> messenger(&Listener::RecordModeChanged, mode);
  NotifyDependents(messenger);
}

void TransportAV::ReadRegister(uint8_t n) {
  if (n < kRegisterCount) ReadField(InterfaceID(), static_cast<uint8_t>(kFieldRegister0 + n));
}

void TransportAV::StoreRegister(uint8_t n, SYNCCOUNT time) {
  if (n >= kRegisterCount) return;
  Send(InterfaceID(), {0x40, 0x06, static_cast<uint8_t>(kFieldRegister0 + n), time.hours, time.minutes, time.seconds,
                       time.frames, 0x00});
  ReadRegister(n);
}

void TransportAV::LocateToRegister(uint8_t n) {
  if (n >= kRegisterCount) return;
  SetTransportState(kTransportStopped);
  Send(InterfaceID(), {0x44, 0x02, 0x00, static_cast<uint8_t>(n + kFieldRegister0)});
  RequestTimecode();
}

bool TransportAV::IsTrackRecordEnabled(uint8_t, uint8_t mask) {
  return (fEngine->fGlobalParameters.Byte(14) & mask) != 0;
}

void TransportAV::SetTrackRecordEnable(uint8_t, uint8_t mask, bool on) {
  GlobalParameters& global = fEngine->fGlobalParameters;
  const uint8_t old = global.Byte(14);
  const uint8_t value = static_cast<uint8_t>((on ? old | mask : old & ~mask) & 0x7F);
  if (value == old) return;
  global.SetByte(14, value);
  fEngine->SendMsg(global);
  Message0<Listener> messenger(&Listener::TrackRecordEnableChanged);
  NotifyDependents(messenger);
}

void TransportAV::GlobalParametersReceived() {
  const uint32_t version = VersionOf(fEngine->DeviceVersion());
  const uint32_t network = VersionOf(fEngine->NetworkedVersion());
  if (version != fVersion || network != fNetworkVersion) {
    fVersion = version;
    fNetworkVersion = network;
    Message2<Listener, uint32_t, uint32_t, uint32_t, uint32_t> messenger(&Listener::VersionsChanged, version, network);
    NotifyDependents(messenger);
  }
  if (!fNoMmc) {
    const GlobalParameters& global = fEngine->fGlobalParameters;
    const uint8_t first = global.Byte(10), count = global.Byte(11);
    bool settled = true;
    if (first == fFirstADAT && fDevices.size() == count) {
      fDamping = false;
    } else if (first == fFirstADAT && !fDamping && !fDevices.empty()) {
      // A changed count must be reported twice before the list changes.
      std::printf("Damping...\n");
      fDamping = true;
      settled = false;
    } else {
      fDamping = false;
      fFirstADAT = first;
      fDevices.assign(count, DeviceRecord{});
      Message0<Listener> messenger(&Listener::DevicesChanged);
      NotifyDependents(messenger);
      for (uint8_t d = 0; d < count; ++d) ReadField(GetDeviceID(d), kFieldOffset);
      SetRecordMode(kRecordRecord);
    }
    if (settled) {
      RequestTimecode();
      if (!fEngine->CurrentRecord().fLoaded)
        for (uint8_t n = 0; n < kRegisterCount; ++n) ReadRegister(n);
    }
  }
  const GlobalParameters& global = fEngine->fGlobalParameters;
  if (global.Byte(14) || global.Byte(15) || global.Byte(16)) {
    Message0<Listener> messenger(&Listener::TrackRecordEnableChanged);
    NotifyDependents(messenger);
  }
}

void TransportAV::UnknownMsgReceived(const uint8_t* bytes, unsigned long length) {
  if (length <= 3 || bytes[0] != 0xF0 || bytes[1] != 0x7F) return;
  const uint8_t sender = bytes[2];
  // A response field with its time needs F0 7F id 07 field and 4 bytes.
  const bool timed = length >= 10;
  if (bytes[3] == 0x07 && length > 4) {
    const uint8_t field = bytes[4];
    if (sender == InterfaceID() || sender == kAllCall) {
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
    const uint8_t d = static_cast<uint8_t>(sender - FirstADATID());
    if (sender >= FirstADATID() && d < fDevices.size()) {
      if (field == kFieldError) {
        std::printf("ADAT Responce Error\n");
      } else if (field == kFieldOffset && timed) {
        fDevices[d].time = TimeOf(bytes + 5, true);
        Message2<Listener, uint8_t, uint8_t, SYNCCOUNT, SYNCCOUNT> messenger(&Listener::DeviceTimeChanged, d,
                                                                             fDevices[d].time);
        NotifyDependents(messenger);
      }
      return;
    }
  }
  std::printf("Unknown MMC Msg recieved:");
  MIDIMediatorAV::HexDump(bytes, length);
}
