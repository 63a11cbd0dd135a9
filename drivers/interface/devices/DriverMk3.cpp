#include "drivers/interface/devices/DriverMk3.h"

#include "drivers/interface/host/DriverHoster.h"
#include "drivers/interface/models/AudioDeviceHooks.h"
#include "drivers/interface/transports/IOManager.h"

DriverMk3::DriverMk3(uint32_t productId, DeviceContext& context, ModelFactory* factory,
                     const ModelDescriptor* descriptor, uint32_t busKind, const Traits& traits)
    : Driverfx(productId, context, factory, descriptor, busKind), fTraits(traits) {
  fRateMask = 0x700;
  fRateShift = 8;
  fPresetCount = 16;
}

DriverMk3::~DriverMk3() { ReleaseModelRequests(); }

void DriverMk3::ReleaseModelRequests() {
  for (AsyncRequest** request : {&fAssignReadRequest, &fMainConfigWriteRequest, &fItem14ReadRequest}) {
    if (*request) (*request)->Release();
    *request = nullptr;
  }
  Driverfx::ReleaseModelRequests();
}

NTSTATUS DriverMk3::InitializeHardware() {
  StatusBlock scratch = {};
  NTSTATUS status = DriverDSP::InitializeHardware();
  if (!NT_SUCCESS(status)) {
    DriverHoster::SetDriverError(&scratch, static_cast<uint32_t>(status), fTraits.source, fTraits.initLine);
    return status;
  }
  if (fMeters) fMeters->SetOutputCount(32);
  if (fTraits.thirdOpticalMode) {
    fThirdOpticalMode = 1;
    fItem14 = 0;
  }
  auto fail = [&](long line) {
    DriverHoster::SetDriverError(&scratch, static_cast<uint32_t>(STATUS_INSUFFICIENT_RESOURCES), fTraits.source,
                                 line);
    return static_cast<NTSTATUS>(STATUS_INSUFFICIENT_RESOURCES);
  };
  if (!fAssignReadRequest) fAssignReadRequest = fProvider->CreateReadRequest(kAssignmentAddress, &KeepRequest, this);
  if (!fAssignReadRequest) return fail(fTraits.assignLine);
  if (fTraits.item14Request) {
    if (!fItem14ReadRequest) fItem14ReadRequest = fProvider->CreateReadRequest(kItem14Address, &KeepRequest, this);
    if (!fItem14ReadRequest) return fail(fTraits.item14Line);
  }
  if (fTraits.mainConfigRequest) {
    if (!fMainConfigWriteRequest)
      fMainConfigWriteRequest = fProvider->CreateWriteRequest(kMainConfigAddress, &KeepRequest, this);
    if (!fMainConfigWriteRequest) return fail(fTraits.mainConfigLine);
  }
  if (fMeters) fMeters->SetMeterSource(0);
  return Driverfx::InitializeHardware();
}

uint32_t DriverMk3::ComputeClockConfig(StatusBlock* status, const ClockRoute& route, uint32_t rateIndex, uint32_t,
                                       uint32_t clockFlags) {
  if (fProvider && fProvider->GetEngine() && ((fCurrentRateIndex > 1) != (rateIndex > 1))) {
    // A running stream cannot switch between the single rates and the
    // higher ones.
    DriverHoster::SetDriverError(status, kErrorRefused, fTraits.source, fTraits.clockLine);
    return 0;
  }
  fCurrentRateIndex = rateIndex;
  fClockFlags = clockFlags;
  const uint32_t code = ClockCode(route.source);
  fLinkStateValue = code;
  return ((rateIndex << 8) & 0x700) | (fTraits.wordClockInClock ? fWordClockOut : 0) | code | clockFlags |
         0x1000000u;
}

void DriverMk3::ApplyTalkbackListenback(bool talkback, bool listenback) {
  const bool changed = (fTalkback != 0) != talkback || (fListenback != 0) != listenback;
  fTalkback = talkback ? 1 : 0;
  fListenback = listenback ? 1 : 0;
  if (changed) WriteAssignment();
}

void DriverMk3::WriteAssignment() {
  const uint32_t value = (fItem22 & fTraits.item22Mask) | (fItem21 & 0xF0) | (fPhonesAssign & 0xF) |
                         (fTalkback ? 0x800000u : 0) | (fListenback ? 0x400000u : 0);
  WriteRegister(kAssignmentAddress, value);
  if (fAudioDevice) fAudioDevice->OnHardwareEvent(value & 0xF);
}

void DriverMk3::SetPhonesAssign(uint32_t value) {
  if (value == fPhonesAssign) return;
  fPhonesAssign = value;
  WriteAssignment();
}

void DriverMk3::SetItem21(uint32_t value) {
  if (value == fItem21) return;
  fItem21 = value;
  WriteAssignment();
}

void DriverMk3::SetItem22(uint32_t value) {
  if (value == fItem22) return;
  fItem22 = value;
  WriteAssignment();
}

void DriverMk3::SetRateState(uint32_t value) {
  if (fTraits.fixedRateState || value == fRateState) return;
  fRateState = value;
  WriteAssignment();
}

void DriverMk3::SetMainConfigWord(uint32_t word) {
  if (!fTraits.mainConfig || word == fMainConfigWord) return;
  fMainConfigWord = word;
  WriteRegister(kMainConfigAddress, word | fTraits.mainConfigExtra);
  if (fAudioDevice) fAudioDevice->OnChannelLayoutChanged(word);
}

bool DriverMk3::ReadAssignment() {
  uint32_t v = 0;
  if (!ReadQuadlet(kAssignmentAddress, &v)) return false;
  fPhonesAssign = v & 0xF;
  fItem21 = v & 0xF0;
  fItem22 = v & fTraits.item22Mask;
  return true;
}

bool DriverMk3::ReadMainConfig() {
  uint32_t word = 0;
  if (!ReadQuadlet(kMainConfigAddress, &word)) return false;
  fMainConfigWord = word;
  fRateState = fTraits.fixedRateState ? fTraits.rateState : (word & 0xAA0000u);
  if (fAudioDevice) fAudioDevice->OnChannelLayoutChanged(fMainConfigWord);
  return true;
}

bool DriverMk3::ReadWordClockOut(bool keep) {
  uint32_t value = 0;
  if (!ReadQuadlet(fDescriptor->configRegister, &value)) return false;
  if (keep) fWordClockOut = value & kWordClockOutBit;
  return true;
}

void DriverMk3::AddOpticalBlock(PanelMap& map, uint32_t g, uint32_t firstA, uint32_t firstB, bool withB) const {
  auto bank = [&](BankMode mode, uint32_t first) {
    if (mode == kBankADAT) map.AddRun(first, g);
    if (mode == kBankTOSLINK) map.AddRun(first, 2);
  };
  bank(InputBankA(fMainConfigWord), firstA);
  if (withB) bank(InputBankB(fMainConfigWord), firstB);
}

bool DriverMk3::MapPanelStrip(int32_t position, uint32_t* strip, uint32_t) {
  return StripMap().Lookup(position, strip);
}

bool DriverMk3::MapPanelChannel(int32_t index, uint32_t* pair) {
  bool known = true;
  const PanelMap map = ChannelMap(&known);
  if (!known) return UnknownMultiplierKeepsPair();
  return map.Lookup(index, pair);
}

bool DriverMk3::CheckConnection() {
  fConnected = 0;
  if (!fAudioDevice) return false;
  if (fTraits.latencyFollowsFirmware) {
    const uint32_t fw = GetFirmwareVersion();
    fTransmitLatency = ((fw >> 24) == 1 && ((fw >> 16) & 0xFF) <= 5) ? 2 : 4;
  }
  if (!ReadAssignment()) return false;
  if (fTraits.mainConfig && !ReadMainConfig()) return false;
  fAudioDevice->OnHardwareEvent(fPhonesAssign);
  if (!ReadModelState()) return false;
  if (!ReadWordClockOut(!fTraits.discardsWordClockOut)) return false;
  WriteRegister(kStreamModeAddress, kStreamConnected);
  fConnected = 1;
  return true;
}

uint32_t DriverMk3::ReadItem1() {
  uint32_t value = 0;
  return ReadQuadlet(kItem1Address, &value) ? value : 0;
}

uint32_t DriverMk3::OpticalClockCode(uint32_t source, bool aesEbu) {
  switch (source) {
    case 0:
      return 0;
    case 1:
      return 24;
    case 2:
      return 25;
    case 4:
      return 1;
    case 7:
      return 16;
    case 8:
      return aesEbu ? 8 : 2;
    default:
      return 2;
  }
}

DriverMk3::PanelMap DriverMk3::ChannelMapFromTables(const ChannelTables& tables, bool* known) const {
  PanelMap map;
  const BankMode a = OutputBankA(fMainConfigWord);
  auto add = [&](const List& adat, const List& toslink, const List& off) {
    const List& list = a == kBankADAT ? adat : a == kBankTOSLINK ? toslink : off;
    map.AddList(list.values, list.count);
  };
  switch (GetRateMultiplier()) {
    case 1:
      add(tables.adat1, tables.toslink1, tables.off1);
      break;
    case 2:
      add(tables.adat2, tables.toslink2, tables.off2);
      break;
    case 4:
      map.AddList(tables.quad.values, tables.quad.count);
      break;
    default:
      *known = false;
      break;
  }
  return map;
}
