#include "drivers/interface/models/FWAudioDevice.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "drivers/interface/host/DriverHoster.h"
#include "drivers/interface/host/QuorlaAPIImpl.h"
#include "drivers/interface/host/TalkbackConfig.h"
#include "drivers/interface/models/Driver.h"
#include "drivers/interface/shell/RegistryKey.h"
#include "drivers/interface/shell/SystemInfo.h"
#include "drivers/interface/transports/TimecodeEngine.h"

namespace {

constexpr const char* kSource = FWAudioDevice::kSourceName;
constexpr uint32_t kPrefsCentre = 64;
constexpr uint32_t kRates[6] = {44100, 48000, 88200, 96000, 176400, 192000};

volatile LONG gNextDeviceId = 0;

struct NameRecord {
  uint32_t code;
  const char16_t* text;
};

// The names every device shares, in table order.
constexpr NameRecord kNames[] = {
    {0, u"Internal"},
    {1, u"TOSLINK"},
    {2, u"S/PDIF"},
    {3, u"ADAT 9-Pin"},
    {4, u"ADAT Optical"},
    {5, u"AES/EBU"},
    {6, u"Word Clock In"},
    {7, u"Phones"},
    {8, u"Mix 1 Return"},
    {9, u"Analog"},
    {10, u"TOSLINK"},
    {11, u"ADAT"},
    {12, u"S/PDIF"},
    {13, u"AES/EBU"},
    {14, u"Off"},
    {15, u"ADAT"},
    {16, u"TOSLINK"},
    {17, u"Enabler too old"},
    {18, u"Duzoza Zaveva too old"},
    {19, u"System too old"},
    {20, u"FireWire too old"},
    {21, u"Can't run VM"},
    {22, u"Failed restarting"},
    {23, u"Insufficient resources"},
    {24, u"duplicate driver hoster"},
    {25, u"NEC"},
    {26, u"NEC"},
    {27, u"Sample Rate Conversion"},
    {28, u"Programmable Meters"},
    {29, u"AES/EBU Meters"},
    {30, u"Clip Hold Time"},
    {31, u"Peak Hold Time"},
    {32, u"Word Out"},
    {33, u"None"},
    {34, u"AES In"},
    {35, u"AES Out slave to AES In"},
    {36, u"AES Out x2"},
    {37, u"AES Out / 2"},
    {38, u"Analog Out"},
    {39, u"ADAT In"},
    {40, u"ADAT Out"},
    {41, u"AES/EBU Out"},
    {42, u"AES/EBU In"},
    {43, u"Off"},
    {44, u"2 seconds"},
    {45, u"4 seconds"},
    {46, u"10 seconds"},
    {47, u"1 minute"},
    {48, u"5 minutes"},
    {49, u"8 minutes"},
    {50, u"Infinite"},
    {51, u"Force 44.1 or 48 kHz"},
    {52, u"System Clock"},
    {100, u"Main Out"},
    {101, u"Mic/Instrument"},
    {102, u"SMPTE"},
    {103, u"Line"},
    {104, u"ADAT Comp"},
    {105, u"Video"},
    {106, u"SDI/HDMI"},
    {107, u"SDI"},
    {108, u"ADAT Optical A"},
    {109, u"ADAT Optical B"},
    {110, u"TOSLINK A"},
    {111, u"TOSLINK B"},
    {112, u"Reverb"},
    {113, u"Return"},
    {114, u"Scope"},
    {115, u"UNUSED"},
    {116, u"Mic/Line"},
    {117, u"Guitar"},
    {118, u"Mic/Guitar"},
    {119, u"Mic"},
};
static_assert(sizeof(kNames) / sizeof(kNames[0]) == 73);

void CopyText(char16_t* buffer, uint32_t count, const char16_t* text) {
  if (!buffer || count == 0) return;
  uint32_t n = 0;
  for (; text && text[n] && n + 1 < count; ++n) buffer[n] = text[n];
  buffer[n] = 0;
}

void AppendText(char16_t* buffer, uint32_t count, const char16_t* text) {
  if (!buffer || count == 0) return;
  uint32_t n = 0;
  while (n < count && buffer[n]) ++n;
  if (n >= count) return;
  CopyText(buffer + n, count - n, text);
}

// The registry's value names are built as narrow text and widened.
void Widen(const char* text, char16_t* out, size_t capacity) {
  size_t n = 0;
  for (; text[n] && n + 1 < capacity; ++n) out[n] = static_cast<char16_t>(static_cast<unsigned char>(text[n]));
  out[n] = 0;
}

// Waits on the machine clock (passive level).
void DelayMs(LONG ms) {
  LARGE_INTEGER interval;
  interval.QuadPart = static_cast<LONGLONG>(ms) * -10000;
  KeDelayExecutionThread(KernelMode, FALSE, &interval);
}

// Writes a value unless the key already holds it. A value that is missing
// and equal to `missingValue` (what loading a missing value gives a device)
// is left out too: the registry rewrites its whole file for every value
// set, and a device has over 1,500 of them.
void WriteIfChanged(RegistryKey& key, const char16_t* name, ULONG value, const ULONG* missingValue = nullptr) {
  ULONG stored = 0;
  if (key.GetDword(name, &stored)) {
    if (stored == value) return;
  } else if (missingValue && *missingValue == value) {
    return;
  }
  key.SetDword(name, value);
}

}  // namespace

void FWAudioDevice::WritePref(RegistryKey& key, const char16_t* name, uint32_t value, const uint32_t* missingValue) {
  const ULONG missing = missingValue ? *missingValue : 0;
  WriteIfChanged(key, name, value, missingValue ? &missing : nullptr);
}

namespace {

bool HasTalkbackPrefs(uint32_t code) { return code <= 11 || code == 21; }
bool HasMixerPrefs(uint32_t code) { return code <= 5 || (code >= 7 && code <= 9); }

}  // namespace

// ---- tables and helpers ----

bool FWAudioDevice::LookupName(uint32_t code, char16_t* buffer, uint32_t count) {
  bool found = false;
  for (const NameRecord& record : kNames) {
    if (record.code != code) continue;
    CopyText(buffer, count, record.text);
    found = true;
  }
  return found;
}

void FWAudioDevice::QuadletsToText(const uint8_t* bytes16, char16_t* text17) {
  if (!bytes16 || !text17) return;
  for (uint32_t q = 0; q < 4; ++q) {
    // Bus order to host order: the first byte on the wire is the quadlet's
    // most significant one, which lands last in memory on this host.
    for (uint32_t b = 0; b < 4; ++b) text17[4 * q + b] = bytes16[4 * q + (3 - b)];
  }
  text17[16] = 0;
  for (int n = 15; n >= 0 && text17[n] == u' '; --n) text17[n] = 0;
}

uint32_t FWAudioDevice::CircleDistance(uint32_t a, uint32_t b) {
  int64_t d = static_cast<int64_t>(a) - static_cast<int64_t>(b);
  if (d < 0) d = -d;
  if (d > kTimeCircle / 2) {
    d -= kTimeCircle;
    if (d < 0) d = -d;
  }
  return static_cast<uint32_t>(d);
}

// ---- construction ----

FWAudioDevice::FWAudioDevice(DriverHoster* owner, uint64_t uniqueId)
    : fOwner(owner), fUniqueId(uniqueId), fDeviceId(static_cast<uint32_t>(InterlockedIncrement(&gNextDeviceId))) {}

FWAudioDevice::~FWAudioDevice() {
  // A model still bound must not report to a device that is gone.
  if (fDriver) fDriver->SetAudioDevice(nullptr);
  fDriver = nullptr;
  delete fTalkback;
  fTalkback = nullptr;
  delete fMixer;
  fMixer = nullptr;
}

void FWAudioDevice::CreateMixer() {
  if (!fMixer) fMixer = new (std::nothrow) QuorlaAPIImpl(*this);
}

// ---- binding ----

void FWAudioDevice::TakeMixerSettings(const uint8_t* image) {
  const MixerImage& m = *reinterpret_cast<const MixerImage*>(image);
  for (uint32_t mix = 0; mix < kMixes; ++mix) {
    for (uint32_t input = 0; input < kInputs; ++input) {
      const MixEntry& e = m.mixes[mix].entries[input];
      fBalance[mix][input] = e.balance;
      fWidth[mix][input] = e.width;
      fFlags[mix][input] = e.stereo;
    }
  }
  fPairing = m.pairingWord;
}

void FWAudioDevice::BindDriverModel(Driver* model) { AttachDriver(model); }

void FWAudioDevice::AttachDriver(DriverServices* driver) {
  fStreamsConfigured = 0;
  if (fDriver && !driver && fMixer) {
    MixerImage* image = new (std::nothrow) MixerImage{};
    if (image) {
      // A read that does not reach the hardware leaves the marker.
      image->mixes[0].entries[0].bits = 222;
      fMixer->ReadState(image);
      if (image->mixes[0].entries[0].bits == 222) image->mixes[0].entries[0].bits = 0;
      TakeMixerSettings(reinterpret_cast<const uint8_t*>(image));
      delete image;
    }
  }
  // The model going away must not report to this device any more.
  if (fDriver && fDriver != driver) fDriver->SetAudioDevice(nullptr);
  fDriver = driver;
  if (!driver) return;
  driver->SetAudioDevice(this);
  OnDriverAttached();
  StatusBlock scratch = {};
  driver->WriteNotifyAddress(&scratch);
  delete fTalkback;
  fTalkback = new (std::nothrow) TalkbackConfig(*this);
  if (fTalkback && HasTalkbackPrefs(GetModelCode())) fTalkback->Apply();
  RestoreMixerSettings();
}

void FWAudioDevice::RestoreMixerSettings() {
  for (uint32_t mix = 0; mix < kMixes; ++mix) {
    for (uint32_t input = 0; input < kInputs; ++input) {
      MixEntry& e = fMixerImage.mixes[mix].entries[input];
      e.balance = static_cast<uint8_t>(fBalance[mix][input]);
      e.width = static_cast<uint8_t>(fWidth[mix][input]);
      e.stereo = static_cast<uint8_t>(fFlags[mix][input]);
    }
  }
  fMixerImage.pairingWord = fPairing;
  if (fDriver) fDriver->CopyMixerState(reinterpret_cast<const uint8_t*>(&fMixerImage));
}

void FWAudioDevice::ReloadTalkbackConfigHook() {
  const uint32_t code = GetModelCode();
  if (code >= 12 && code != 21 && fTalkback) fTalkback->Refresh();
}

// ---- channel layout ----

void FWAudioDevice::SetReady(bool ready) {
  const uint8_t value = ready ? 1 : 0;
  if (value == fReady) return;
  fReady = value;
  RefreshChannelLayout();
}

void FWAudioDevice::RefreshChannelLayout() {
  if (fStreamsConfigured) return;
  UpdateInputChannelCount();
  UpdateOutputChannelCount();
  if (fDriver) fDriver->OnLayoutChanged();
}

void FWAudioDevice::UpdateInputChannelCount() {
  const uint32_t count = fReady && fDriver ? (GetOpticalInputMode() == 1 ? 18 : 10) : 0;
  fInputChannels = fInputSlots = count;
}

void FWAudioDevice::UpdateOutputChannelCount() {
  const uint32_t count = fReady && fDriver ? (GetOpticalOutputMode() == 1 ? 18 : 10) : 0;
  fOutputChannels = fOutputSlots = count;
}

void FWAudioDevice::ReconfigureChannels() {
  if (fDriver && fDriver->GetRateMultiplier() != 1) {
    fDriver->SetOpticalInputMode(0);
    fDriver->SetOpticalOutputMode(0);
  }
  StatusBlock scratch = {};
  ApplyClock(&scratch);
  RefreshChannelLayout();
}

// ---- configuration items ----

bool FWAudioDevice::GetConfigItem(uint32_t item, uint32_t* out) {
  if (!fDriver || !out) return false;
  DriverServices& d = *fDriver;
  switch (item) {
    case 1: *out = d.GetItem1(); return true;
    case 3: *out = d.GetOpticalInputMode(); return true;
    case 4: *out = d.GetOpticalOutputMode(); return true;
    case 5: *out = d.GetPhonesAssign(); return true;
    case 6: *out = d.GetRateMultiplier(); return true;
    case 7: *out = d.GetRateState(); return true;
    case 8: *out = d.GetMainsOutsVolumeAssign(); return true;
    case 9: *out = d.GetDeviceFeatureWord(); return true;
    case 10: *out = d.GetItem10(); return true;
    case 11: *out = d.GetReturnAssign(); return true;
    case 12: *out = d.GetItem12(); return true;
    case 13: *out = d.GetMainConfigWord(); return true;
    case 14: *out = d.GetItem14(); return true;
    case 15: *out = d.GetVideoSyncValue(); return true;
    case 16: *out = d.GetWordClockOut(); return true;
    case 17: *out = d.GetItem17(); return true;
    case 18: *out = d.GetItem18(); return true;
    case 19: *out = d.GetDeviceFlag(1); return true;
    case 20: *out = d.GetDeviceFlag(0); return true;
    case 21: *out = d.GetItem21(); return true;
    case 22: *out = d.GetItem22(); return true;
    default: return false;
  }
}

uint32_t FWAudioDevice::ConfigItemOr(uint32_t item, uint32_t fallback) {
  uint32_t value = 0;
  return GetConfigItem(item, &value) ? value : fallback;
}

void FWAudioDevice::SetConfigItem(uint32_t item, uint32_t value) {
  if (!fDriver) return;
  DriverServices& d = *fDriver;
  switch (item) {
    case 0: d.ResetMixer(value); break;
    case 1: d.SetItem1(value); break;
    case 2: d.RecallHardwarePreset(value); break;
    case 3: d.SetOpticalInputMode(value); break;
    case 4: d.SetOpticalOutputMode(value); break;
    case 5: d.SetPhonesAssign(value); break;
    case 6: d.SetRateMultiplier(value); break;
    case 7: d.SetRateState(value); break;
    case 8: d.SetMainsOutsVolumeAssign(value); break;
    case 13: d.SetMainConfigWord(value); break;
    case 14: d.SetItem14(value); break;
    case 16: d.SetWordClockOut(value); break;
    case 17: d.SetItem17(value); break;
    case 18: d.SetItem18(value); break;
    case 21: d.SetItem21(value); break;
    case 22: d.SetItem22(value); break;
    default: break;
  }
}

void FWAudioDevice::SetSampleRateMult(uint32_t mult) {
  SetConfigItem(6, mult);
  ReconfigureChannels();
}

uint32_t FWAudioDevice::RateMultiplier() { return ConfigItemOr(6, 1); }

uint32_t FWAudioDevice::GetOpticalInputMode() { return ConfigItemOr(3, 0); }

uint32_t FWAudioDevice::GetOpticalOutputMode() { return ConfigItemOr(4, 0); }

void FWAudioDevice::SetOpticalInputMode(uint32_t mode) {
  SetConfigItem(3, mode);
  ReconfigureChannels();
}

void FWAudioDevice::SetOpticalOutputMode(uint32_t mode) {
  SetConfigItem(4, mode);
  ReconfigureChannels();
}

uint32_t FWAudioDevice::GetRateState(StatusBlock*) { return ConfigItemOr(7, 0); }

uint32_t FWAudioDevice::GetFeatureWord() { return ConfigItemOr(9, 0); }

uint32_t FWAudioDevice::GetReturnAssign() { return ConfigItemOr(11, 0); }

uint32_t FWAudioDevice::GetPhonesAssign() { return ConfigItemOr(5, 0); }

uint32_t FWAudioDevice::GetMainsOutsVolumeAssign() { return ConfigItemOr(8, 0); }

uint32_t FWAudioDevice::GetMainConfigWord() { return ConfigItemOr(13, 0); }

void FWAudioDevice::SetMainsOutsVolumeAssign(uint32_t value) {
  if (fDriver) fDriver->SetMainsOutsVolumeAssign(value);
}

uint32_t FWAudioDevice::GetDeviceFlag(uint32_t index) { return fDriver ? fDriver->GetDeviceFlag(index != 0) : 0; }

// ---- identity ----

void FWAudioDevice::SetNameSuffix(const char16_t* suffix) { CopyText(fNameSuffix, kSuffixChars, suffix ? suffix : u""); }

void FWAudioDevice::GetDeviceName(char16_t* buffer, uint32_t count) {
  CopyText(buffer, count, DeviceName());
  AppendText(buffer, count, fNameSuffix);
}

void FWAudioDevice::GetInfoString(StatusBlock* status, uint32_t kind, char16_t* buffer, uint32_t count) {
  CopyText(buffer, count, u"");
  switch (kind) {
    case 0:
      GetDeviceName(buffer, count);
      return;
    case 1:
    case 2:
      if (fDriver && buffer && count) fDriver->GetVersionText(status, kind, buffer, count);
      return;
    case 3: {
      char text[16];
      std::snprintf(text, sizeof(text), "%lu", static_cast<unsigned long>(fUniqueId & 0xFFFFFFFFu));
      char16_t wide[16];
      Widen(text, wide, 16);
      CopyText(buffer, count, wide);
      return;
    }
    default:
      DriverHoster::SetDriverError(status, kErrorBadParameter, kSource, __LINE__);
      return;
  }
}

bool FWAudioDevice::IsModelReady() { return fDriver && (fDriver->CanStream() & 0xFF) != 0; }

bool FWAudioDevice::HasVideoSync() { return fDriver && fDriver->GetVideoSyncValue() != 0; }

uint32_t FWAudioDevice::DefaultClockSourceNumber() { return fDriver && fDriver->GetVideoSyncValue() == 0 ? 10 : 0; }

uint32_t FWAudioDevice::ClockMasterValue() { return fReady && fDriver ? fDriver->GetClockMasterValue() : 0; }

uint32_t FWAudioDevice::TransportStatus() { return fDriver && fDriver->IsConnectedOrPoll() ? 1 : 0; }

bool FWAudioDevice::IsTransportReady() {
  if (!fDriver || GetOsGeneration() > 3) return true;
  return fDriver->IsDeviceTransportReady();
}

uint64_t FWAudioDevice::TransportUniqueId() { return fDriver ? fDriver->GetDeviceUniqueId() : 0; }

bool FWAudioDevice::HasTimecode() { return fDriver && fDriver->GetTimecodeEngine(); }

// ---- up from the model and the engines ----

void FWAudioDevice::RequestEngineReset(uint32_t reason) {
  if (fOwner) fOwner->RequestEngineReset(reason);
}

void FWAudioDevice::OnPedal(bool pressed) {
  if (fOwner) fOwner->OnPedal(pressed);
}

void FWAudioDevice::OnMachineControlMessage(const uint8_t* bytes, uint32_t length) {
  if (fOwner) fOwner->OnMachineControlMessage(bytes, length);
}

void FWAudioDevice::OnFrontPanelRate(uint32_t rateIndex, bool ownsClock) {
  if (fOwner) fOwner->SetSampleRateFromDevice(rateIndex, ownsClock);
}

void FWAudioDevice::RequestRemoval() {
  if (fOwner) fOwner->RemoveDevice(this);
}

void FWAudioDevice::OnEngineEvent(uint32_t state, uint32_t time) {
  __atomic_store_n(&fEngineState, state, __ATOMIC_SEQ_CST);
  __atomic_store_n(&fEventTime, time, __ATOMIC_SEQ_CST);
  if ((state == 0 || fClockRoute.ownsClock) && fOwner) fOwner->OnStreamTick(state, time);
}

bool FWAudioDevice::HasMixerListeners() { return fOwner && fOwner->HasMixerNotifyClients(); }

// ---- clock and monitor ----

void FWAudioDevice::SetClockRoute(StatusBlock* status, uint8_t monitorIndex, const ClockRoute& route,
                                  uint32_t rateIndex) {
  const bool changed = route.source != fClockRoute.source || route.ownsClock != fClockRoute.ownsClock;
  fMonitorIndex = monitorIndex ? 1 : 0;
  fClockRoute = route;
  fRateIndex = rateIndex;
  ApplyClock(status);
  if (TimecodeEngine* engine = Timecode()) {
    if (changed) engine->MarkChanged();
    if (rateIndex < 6) engine->SetSampleRate(kRates[rateIndex]);
  }
}

void FWAudioDevice::ApplyClock(StatusBlock* status) {
  if (!fDriver) return;
  // The model may replace the source it was given (the engine's applied
  // source, a fallback while a signal is lost); the device keeps the one
  // the host chose, so the model sees the choice again next time.
  ClockRoute route = fClockRoute;
  fDriver->SetClock(status, route, fRateIndex, fMonitorWord[fMonitorIndex], GetClockFlags());
}

void FWAudioDevice::ApplyClock(StatusBlock* status, bool monitorTakeover, uint32_t source, bool isClockDevice,
                               uint32_t rateIndex) {
  const ClockRoute route = {source, static_cast<uint8_t>(isClockDevice ? 1 : 0)};
  SetClockRoute(status, monitorTakeover ? 1 : 0, route, rateIndex);
}

void FWAudioDevice::RefreshClock() {
  StatusBlock scratch = {};
  ApplyClock(&scratch);
}

bool FWAudioDevice::SetMonitorInput(StatusBlock* status, bool takeover, uint8_t left, uint8_t right, bool on) {
  const uint32_t index = takeover ? 1 : 0;
  fMonitorIndex = static_cast<uint8_t>(index);
  const uint32_t word = EncodeMonitorInput(left, right, on);
  if (word == fMonitorWord[index]) return false;
  fMonitorWord[index] = word;
  ApplyClock(status);
  return true;
}

void FWAudioDevice::GetMonitorInput(bool takeover, uint32_t* left, uint32_t* right, uint32_t* flag) {
  DecodeMonitorInput(fMonitorWord[takeover ? 1 : 0], left, right, flag);
}

void FWAudioDevice::GetDefaultMonitorInput(uint32_t* left, uint32_t* right) {
  if (left) *left = 0;
  if (right) *right = 1;
}

// ---- streaming and the buffer period ----

void FWAudioDevice::StartStreaming(StatusBlock* status, uint32_t bufferMult, uint32_t totalChannels,
                                   uint32_t firstOutput, uint32_t firstInput, EngineSyncBlock* sync) {
  if (!fReady || !fDriver) return;
  __atomic_store_n(&fEngineState, 1u, __ATOMIC_SEQ_CST);
  fTransferring = 1;
  fBlockCount = bufferMult;
  fBlockStride = totalChannels;
  fFirstInputChannel = firstInput;
  PrepareStreaming(sync, bufferMult, totalChannels);
  fStreamLayout = {totalChannels, fInputSlots,    fInputChannels, fInputExtra, firstInput,
                   fOutputSlots,  fOutputChannels, fOutputExtra,  firstOutput};
  fDriver->StartAudio(status, bufferMult, &fStreamLayout, sync, GetOpticalInputMode() == 1,
                      GetOpticalOutputMode() == 1);
  if (status->code != 0) {
    DriverHoster::SetDriverError(status, status->code, kSource, __LINE__);
    return;
  }
  fStreamsConfigured = 1;
  // The device streams: its input stream has one user more.
  fDriver->ChangeInputUsers(true);
}

void FWAudioDevice::ProcessPeriod(uint32_t time, int32_t* currentHalf, int32_t* otherHalf, uint64_t* position,
                                  uint64_t* period) {
  if (fReady && fDriver && fStreamsConfigured) fDriver->RunPeriodStep(time, IsInStep(time) ? 1 : 0, fBlockCount);
  OnBufferSwitchInput(time, currentHalf, otherHalf, position, period);
}

void FWAudioDevice::StartClock(StatusBlock* status) {
  if (fReady && fDriver) fDriver->PrepareAudio(status);
}

void FWAudioDevice::StopStreaming(StatusBlock* status, bool fullStop) {
  const bool wasStreaming = fStreamsConfigured != 0;
  fStreamsConfigured = 0;
  if (!fReady || !fDriver) return;
  if (wasStreaming) fDriver->ChangeInputUsers(false);
  fDriver->StopAudio(status, fullStop);
  if (TimecodeEngine* engine = Timecode()) engine->MarkChanged();
}

void FWAudioDevice::SetBufferService(bool on) {
  if (fDriver) fDriver->SetBuffersMapped(on);
}

bool FWAudioDevice::IsInStep(uint32_t periodTime) const {
  return __atomic_load_n(&fEngineState, __ATOMIC_SEQ_CST) == 0 &&
         CircleDistance(periodTime, __atomic_load_n(&fEventTime, __ATOMIC_SEQ_CST)) < kInStepWindow;
}

void FWAudioDevice::OnBufferSwitchInput(uint32_t periodTime, int32_t* block, int32_t* otherBlock, uint64_t* ctx,
                                        uint64_t* ctx2) {
  if (!fReady || !fDriver) return;
  if (IsInStep(periodTime)) {
    fTransferring = 1;
    fDriver->ProcessInputBuffer(block, otherBlock, ctx, ctx2);
    return;
  }
  if (!fTransferring) return;
  fTransferring = 0;
  // Out of step: the device's own input channels read silence, the other
  // devices' channels are left alone. Channels past the block's stride are
  // not the device's to touch.
  if (fFirstInputChannel >= fBlockStride) return;
  uint32_t channels = fInputChannels;
  if (channels > fBlockStride - fFirstInputChannel) channels = fBlockStride - fFirstInputChannel;
  const size_t wordsPerChannel = kChannelPeriodBytes / sizeof(int32_t);
  for (int32_t* half : {block, otherBlock}) {
    if (!half) continue;
    for (uint32_t period = 0; period < fBlockCount; ++period) {
      int32_t* start = half + (static_cast<size_t>(period) * fBlockStride + fFirstInputChannel) * wordsPerChannel;
      std::memset(start, 0, static_cast<size_t>(channels) * kChannelPeriodBytes);
    }
  }
}

void FWAudioDevice::OnBufferSwitchOutput(uint32_t periodTime, int32_t* block) {
  if (!fReady || !fDriver) return;
  if (IsInStep(periodTime)) fDriver->ProcessOutputBuffer(block, block);
}

// ---- channel numbering of the base ----

uint8_t FWAudioDevice::BaseCodeAt(uint32_t index, uint32_t mode) {
  return static_cast<uint8_t>(index < 8 || mode == 1 ? index : index + 8);
}

uint32_t FWAudioDevice::BaseIndexOf(uint32_t code, uint32_t mode, uint8_t* present) {
  uint32_t index = code;
  uint8_t here = 1;
  if (code >= 8 && mode != 1) {
    if (code < 16) {
      index = 0;
      here = 0;
    } else {
      index = code - 8;
    }
  }
  if (present) *present = here;
  return index;
}

void FWAudioDevice::BaseChannelName(uint32_t code, uint32_t mode, char16_t* buffer, uint32_t count) {
  uint32_t nameCode;
  if (code < 8) nameCode = kNameCodeAnalog;
  else if (code < 16 && mode == 1) nameCode = kNameCodeAdat;
  else nameCode = GetOpticalBankNameCode(mode);
  LookupName(nameCode, buffer, count);
}

uint32_t FWAudioDevice::BaseChannelKind(uint32_t code, uint32_t mode) {
  return code < 8 || (code < 16 && mode == 1) ? 8 : 2;
}

uint8_t FWAudioDevice::InputChannelAt(uint32_t index) { return BaseCodeAt(index, GetOpticalInputMode()); }
uint8_t FWAudioDevice::OutputChannelAt(uint32_t index) { return BaseCodeAt(index, GetOpticalOutputMode()); }
uint32_t FWAudioDevice::InputIndexOf(uint32_t channel, uint8_t* flag) {
  return BaseIndexOf(channel, GetOpticalInputMode(), flag);
}
uint32_t FWAudioDevice::OutputIndexOf(uint32_t channel, uint8_t* flag) {
  return BaseIndexOf(channel, GetOpticalOutputMode(), flag);
}
void FWAudioDevice::InputChannelName(uint32_t channel, char16_t* buffer, uint32_t count) {
  BaseChannelName(channel, GetOpticalInputMode(), buffer, count);
}
void FWAudioDevice::OutputChannelName(uint32_t channel, char16_t* buffer, uint32_t count) {
  BaseChannelName(channel, GetOpticalOutputMode(), buffer, count);
}
uint32_t FWAudioDevice::InputChannelKind(uint32_t channel) { return BaseChannelKind(channel, GetOpticalInputMode()); }
uint32_t FWAudioDevice::OutputChannelKind(uint32_t channel) {
  return BaseChannelKind(channel, GetOpticalOutputMode());
}

bool FWAudioDevice::OpticalModeName(uint32_t mode, char16_t* buffer, uint32_t count) {
  if (mode > 2) return false;
  return LookupName(14 + mode, buffer, count);
}

// ---- forwarders ----

void FWAudioDevice::RecallHardwarePreset(uint32_t value) {
  if (fDriver) fDriver->RecallHardwarePreset(value);
}

uint32_t FWAudioDevice::ReadInfoBlock(uint32_t index, uint8_t* block16) {
  return fDriver ? fDriver->ReadDeviceInfoBlock(index, block16) : 0;
}

void FWAudioDevice::StorePreset(uint32_t index, const char16_t* name, uint32_t count) {
  if (!fDriver) return;
  uint8_t copy[16] = {};
  for (uint32_t n = 0; name && n < count && n < 16 && name[n]; ++n)
    copy[n] = name[n] < 0x80 ? static_cast<uint8_t>(name[n]) : '?';
  fDriver->StoreHardwarePreset(index, copy);
}

void FWAudioDevice::SetPanelMode(bool on) {
  if (fDriver) fDriver->SetPanelOwner(1, on ? 1 : 0, 0);
}

void FWAudioDevice::RefreshPanel() {
  if (fDriver) fDriver->RefreshPanels();
}

void FWAudioDevice::SendPanelEvent(uint32_t code, uint32_t value, uint32_t third, uint32_t fourth) {
  if (fDriver) fDriver->SendPanelEvent(code, value, third, fourth);
}

void FWAudioDevice::EnableMidiPort(bool on) {
  if (fDriver) fDriver->EnableMidiPort(on);
}

uint32_t FWAudioDevice::SendMidiBytes(const uint8_t* bytes, uint32_t count) {
  return fDriver ? fDriver->SendMidiBytes(bytes, count) : 0;
}

uint32_t FWAudioDevice::ReadQuadlet(StatusBlock* status, uint64_t address) {
  return fDriver ? fDriver->ReadDeviceRegister(status, address) : 0;
}

void FWAudioDevice::WriteQuadlet(StatusBlock* status, uint64_t address, uint32_t value) {
  if (fDriver) fDriver->WriteDeviceRegister(status, address, value);
}

uint32_t FWAudioDevice::IsTalkbackSupported(StatusBlock*) { return fDriver ? fDriver->IsTalkbackSupported() : 0; }

void FWAudioDevice::SetTalkback(bool on) {
  if (fDriver) fDriver->SetTalkback(on);
}

void FWAudioDevice::SetListenback(bool on) {
  if (fDriver) fDriver->SetListenback(on);
}

void FWAudioDevice::SetTalkbackLink(bool on) {
  if (fDriver) fDriver->SetTalkbackLink(on);
}

uint32_t FWAudioDevice::GetTalkback(StatusBlock*) { return fDriver ? fDriver->IsTalkbackEngaged() : 0; }
uint32_t FWAudioDevice::GetListenback(StatusBlock*) { return fDriver ? fDriver->IsListenbackEngaged() : 0; }
uint32_t FWAudioDevice::GetTalkbackLink() { return fDriver ? fDriver->IsTalkbackLinkEngaged() : 0; }

bool FWAudioDevice::OutputNumberingOffset(StatusBlock*, uint32_t) { return fDriver && fDriver->FirstMixOutput() != 0; }

void FWAudioDevice::GetMonitorConfig(TalkbackRecord* record) {
  if (fDriver && record) fDriver->GetMonitorConfig(record);
}

void FWAudioDevice::ApplyTalkbackConfig(const TalkbackRecord& record) {
  if (fDriver) fDriver->ApplyTalkbackConfig(&record);
}

void FWAudioDevice::ReadMixerImage(MixerImage* image) {
  if (fDriver && image) fDriver->GetMixerState(reinterpret_cast<uint8_t*>(image));
}

void FWAudioDevice::WriteMixerImage(const MixerImage& image) {
  if (!fDriver) return;
  // The model may mark what it sent in the image it is handed.
  MixerImage* copy = new (std::nothrow) MixerImage(image);
  if (!copy) return;
  fDriver->CommitMixer(reinterpret_cast<uint8_t*>(copy));
  delete copy;
}

void FWAudioDevice::RestoreMixerImage(const MixerImage& image) {
  if (fDriver) fDriver->CopyMixerState(reinterpret_cast<const uint8_t*>(&image));
}

void FWAudioDevice::ResetMixer(StatusBlock*) {
  if (fDriver) fDriver->ResetMixer(0);
}

void FWAudioDevice::ReadMixerMeters(const uint8_t* request8, uint8_t* result144) {
  if (fDriver) fDriver->GetMixerMeters(request8, result144);
}

uint32_t FWAudioDevice::MixerMessageMaxSize() { return fDriver ? fDriver->GetMixerMessageMaxSize() : 0; }

void FWAudioDevice::ReadMixerMessage(MixerMessageRecord* record) {
  if (fDriver) fDriver->ReadMixerMessage(record);
}

void FWAudioDevice::SendMixerMessage(const MixerMessageRecord& record) {
  if (fDriver) fDriver->SendMixerMessage(record);
}

void FWAudioDevice::PeekMixerMessage(const PeekRequest& request, MixerMessageRecord* result) {
  if (fDriver) fDriver->PeekMixerMessage(request, result);
}

void FWAudioDevice::ReadMeterBlock(MeterQueueBlock* block) {
  if (fDriver) fDriver->ReadMeterBlock(block);
}

// ---- timecode ----

TimecodeEngine* FWAudioDevice::Timecode() const { return fDriver ? fDriver->GetTimecodeEngine() : nullptr; }

void FWAudioDevice::SetSMPTEFormat(uint32_t frameRate, uint32_t frameFormat) {
  if (TimecodeEngine* e = Timecode()) e->SetFormat(frameRate, frameFormat);
}

void FWAudioDevice::SetFreewheel(uint32_t addressMsec, uint32_t clockMsec) {
  if (TimecodeEngine* e = Timecode()) {
    e->SetFreewheelAddress(static_cast<int32_t>(addressMsec));
    e->SetFreewheelClock(static_cast<int32_t>(clockMsec));
  }
}

void FWAudioDevice::SetGenerationMode(uint32_t mode) {
  if (TimecodeEngine* e = Timecode()) e->SetGenerationMode(mode);
}

void FWAudioDevice::SetTimecodeOutputLevel(uint32_t level) {
  if (TimecodeEngine* e = Timecode()) e->SetOutputLevel(static_cast<int32_t>(level));
}

void FWAudioDevice::SetTimecodeSyncState(int32_t value) {
  if (TimecodeEngine* e = Timecode()) e->SetSyncState(value);
}

void FWAudioDevice::SetTimecodeChasePosition(int64_t position) {
  if (TimecodeEngine* e = Timecode()) e->SetChasePosition(position);
}

void FWAudioDevice::StartGenerator(uint64_t start) {
  if (TimecodeEngine* e = Timecode()) e->StartGenerator(static_cast<int64_t>(start));
}

void FWAudioDevice::StopGenerator() {
  if (TimecodeEngine* e = Timecode()) e->StopGenerator();
}

uint32_t FWAudioDevice::GetTimecodeGeneratorFrame() {
  TimecodeEngine* e = Timecode();
  return e ? e->GeneratorFrame() : 0;
}

bool FWAudioDevice::IsTimecodeGeneratorActive() {
  TimecodeEngine* e = Timecode();
  return e && e->IsGeneratorActive();
}

int32_t FWAudioDevice::GetTimecodeStateClass() {
  TimecodeEngine* e = Timecode();
  return e ? static_cast<int32_t>(e->StateClass()) : -1;
}

bool FWAudioDevice::GetTimecodeFrameRate(uint32_t* out) {
  TimecodeEngine* e = Timecode();
  if (!e) return false;
  uint32_t rate = 0;
  e->DetectedFrameRate(&rate);
  if (out) *out = rate;
  return true;
}

bool FWAudioDevice::IsReaderLocked() { return GetTimecodeStateClass() == 1; }

uint32_t FWAudioDevice::ReaderTime() {
  TimecodeEngine* e = Timecode();
  if (!e) return 0;
  uint8_t digits[8] = {};
  e->GetTimeDigits(true, digits);
  uint32_t word = 0;
  for (uint8_t d : digits) word = (word << 4) | (d & 0xF);
  return word;
}

uint32_t FWAudioDevice::TransportStateFromReader() {
  TimecodeEngine* e = Timecode();
  if (!e) return 0;
  // While new settings wait for the stream engine the reader's state is not
  // known (it answers class 0): the state stays as it was, so a format change
  // does not read as the code stopping.
  if (e->SettingsPending()) return fReaderTransport;
  const uint32_t stateClass = e->StateClass();
  fReaderTransport = stateClass == 1 || stateClass == 3 ? 1 : 0;
  return fReaderTransport;
}

void FWAudioDevice::PollReader() {
  if (fDriver) fDriver->PeriodHook();
}

bool FWAudioDevice::ReaderFormat(uint32_t* format) {
  TimecodeEngine* e = Timecode();
  if (!e || e->SettingsPending()) return false;
  uint32_t detected = 0;
  // The reader goes on reporting the rate it sees until the engine runs at
  // it: only a rate the engine is not set to counts as detected.
  if (!e->DetectedFrameRate(&detected) || detected == e->FormatNumber()) return false;
  if (format) *format = detected;
  return true;
}

void FWAudioDevice::SetStampPosition(uint64_t position) {
  __atomic_store_n(&fStampPosition, position, __ATOMIC_SEQ_CST);
  UpdateTimecodeStatus();
}

void FWAudioDevice::UpdateTimecodeStatus() {
  TimecodeEngine* e = Timecode();
  if (!e) return;
  uint8_t digits[8] = {};
  e->GetTimeDigits(fDriver->IsClockModeSix(), digits);
  fDriver->SetTimecodeStatus(digits);
}

// ---- preferences ----

void FWAudioDevice::LoadPrefs(StatusBlock*, RegistryKey& key) {
  const uint32_t code = GetModelCode();
  ULONG value = 0;
  if (key.GetDword(u"MonitorConfig", &value)) fMonitorWord[0] = value & 0x103F40u;
  if (fMixer && code <= 11) {
    MixerImage* image = new (std::nothrow) MixerImage{};
    if (image) {
      // A unit pulled meanwhile never gets ready: the wait holds the
      // driver's API lock, and its device's removal waits for that lock.
      for (int attempt = 0; attempt < 10 && !BeingRemoved(); ++attempt) {
        DelayMs(500);
        if (BeingRemoved()) break;
        fMixer->ReadState(image);
        if (image->valid) break;
      }
      delete image;
    }
  }
  if (fTalkback && HasTalkbackPrefs(code)) {
    KeyResult sub = key.OpenSubKey(u"Talkback");
    if (sub.valid && sub.key->Handle()) {
      RegistryKey& t = *sub.key;
      if (t.GetDword(u"TalkbackLink", &value)) fTalkback->SetTalkbackLink(value != 0);
      if (t.GetDword(u"TalkbackInput", &value)) fTalkback->SetTalkbackInput(value);
      if (t.GetDword(u"ListenbackInput", &value)) fTalkback->SetListenbackInput(value);
      if (t.GetDword(u"TalkbackDimLevel", &value)) fTalkback->SetTalkbackDimLevel(value);
      if (t.GetDword(u"ListenbackDimLevel", &value)) fTalkback->SetListenbackDimLevel(value);
      for (uint32_t n = 0; n < 16; ++n) {
        char name[32];
        char16_t wide[32];
        std::snprintf(name, sizeof(name), "%s %02u", "TalkbackOutput", n);
        Widen(name, wide, 32);
        if (t.GetDword(wide, &value)) fTalkback->SetTalkbackOutput(n, value != 0);
        std::snprintf(name, sizeof(name), "%s %02u", "ListenbackOutput", n);
        Widen(name, wide, 32);
        if (t.GetDword(wide, &value)) fTalkback->SetListenbackOutput(n, value != 0);
      }
      fTalkback->Apply();
    }
  }
  if (key.GetDword(u"SlaveClock", &value)) fSlaveClock = value;
  LoadMixerSettings(key);
  LoadModelPrefs(key);
}

void FWAudioDevice::LoadMixerSettings(RegistryKey& key) {
  if (!HasMixerPrefs(GetModelCode())) return;
  KeyResult sub = key.OpenSubKey(u"Stereo");
  if (sub.valid && sub.key->Handle()) {
    RegistryKey& s = *sub.key;
    char name[32];
    char16_t wide[32];
    ULONG value = 0;
    for (uint32_t i = 0; i < kInputs; ++i) {
      for (uint32_t m = 0; m < kMixes; ++m) {
        std::snprintf(name, sizeof(name), "%s %02u %02u", "Balance", i, m);
        Widen(name, wide, 32);
        fBalance[m][i] = s.GetDword(wide, &value) ? static_cast<int32_t>(value) : kPrefsCentre;
        std::snprintf(name, sizeof(name), "%s %02u %02u", "Width", i, m);
        Widen(name, wide, 32);
        fWidth[m][i] = s.GetDword(wide, &value) ? static_cast<int32_t>(value) : kPrefsCentre;
        std::snprintf(name, sizeof(name), "%s %02u %02u", "Flags", i, m);
        Widen(name, wide, 32);
        if (s.GetDword(wide, &value)) fFlags[m][i] = static_cast<int32_t>(value);
      }
    }
  }
  ULONG pairing = 0;
  fPairing = key.GetDword(u"Pairing", &pairing) ? pairing : 0;
  if (!fMixer) return;
  MixerImage* image = new (std::nothrow) MixerImage{};
  if (!image) return;
  bool ready = false;
  // As at the start of the load: a unit being removed never gets ready.
  for (int attempt = 0; attempt < 10 && !ready && !BeingRemoved(); ++attempt) {
    DelayMs(2000);
    if (BeingRemoved()) break;
    fMixer->ReadState(image);
    ready = image->valid != 0;
  }
  delete image;
  if (!ready) return;
  StatusBlock scratch = {};
  for (uint32_t i = 0; i < kInputs; ++i) {
    for (uint32_t m = 0; m < kMixes; ++m) {
      fMixer->SetMixInputBalance(&scratch, m, i, static_cast<uint32_t>(fBalance[m][i]));
      fMixer->SetMixInputWidth(&scratch, m, i, static_cast<uint32_t>(fWidth[m][i]));
      fMixer->SetMixInputStereo(&scratch, m, i, (fFlags[m][i] & 1) != 0);
    }
  }
  for (uint32_t k = 0; k < 16; ++k) fMixer->SetInputPairing(&scratch, 2 * k, ((fPairing >> k) & 1) != 0);
  fMixer->Restore();
}

void FWAudioDevice::SavePrefs(StatusBlock*, RegistryKey& key) {
  const uint32_t code = GetModelCode();
  const ULONG monitorOff = kMonitorOff;
  WriteIfChanged(key, u"MonitorConfig", fMonitorWord[0], &monitorOff);
  if (fTalkback && HasTalkbackPrefs(code)) {
    KeyResult sub = key.OpenSubKey(u"Talkback");
    if (sub.valid && sub.key->Handle()) {
      RegistryKey& t = *sub.key;
      // What a device starts with; a missing value leaves it.
      const ULONG off = 0, noInput = TalkbackRecord::kNoInput, unity = TalkbackConfig::kMaxDimLevel;
      WriteIfChanged(t, u"TalkbackLink", fTalkback->GetTalkbackLink(), &off);
      WriteIfChanged(t, u"TalkbackInput", fTalkback->GetTalkbackInput(), &noInput);
      WriteIfChanged(t, u"ListenbackInput", fTalkback->GetListenbackInput(), &noInput);
      WriteIfChanged(t, u"TalkbackDimLevel", fTalkback->GetTalkbackDimLevel(), &unity);
      WriteIfChanged(t, u"ListenbackDimLevel", fTalkback->GetListenbackDimLevel(), &unity);
      for (uint32_t n = 0; n < 16; ++n) {
        char name[32];
        char16_t wide[32];
        std::snprintf(name, sizeof(name), "%s %02u", "TalkbackOutput", n);
        Widen(name, wide, 32);
        WriteIfChanged(t, wide, fTalkback->GetTalkbackOutput(n), &off);
        std::snprintf(name, sizeof(name), "%s %02u", "ListenbackOutput", n);
        Widen(name, wide, 32);
        WriteIfChanged(t, wide, fTalkback->GetListenbackOutput(n), &off);
      }
    }
  }
  SaveMixerSettings(key);
  SaveModelPrefs(key);
}

void FWAudioDevice::SaveMixerSettings(RegistryKey& key) {
  if (!HasMixerPrefs(GetModelCode())) return;
  if (fMixer) {
    MixerImage* image = new (std::nothrow) MixerImage{};
    if (image) {
      fMixer->ReadState(image);
      TakeMixerSettings(reinterpret_cast<const uint8_t*>(image));
      delete image;
    }
  }
  KeyResult sub = key.OpenSubKey(u"Stereo");
  if (sub.valid && sub.key->Handle()) {
    RegistryKey& s = *sub.key;
    char name[32];
    char16_t wide[32];
    // Loading a missing balance or width gives the centre; a missing flag
    // leaves the device's own, 0 on a device never loaded.
    const ULONG centre = kPrefsCentre, none = 0;
    for (uint32_t i = 0; i < kInputs; ++i) {
      for (uint32_t m = 0; m < kMixes; ++m) {
        std::snprintf(name, sizeof(name), "%s %02u %02u", "Balance", i, m);
        Widen(name, wide, 32);
        WriteIfChanged(s, wide, static_cast<ULONG>(fBalance[m][i]), &centre);
        std::snprintf(name, sizeof(name), "%s %02u %02u", "Width", i, m);
        Widen(name, wide, 32);
        WriteIfChanged(s, wide, static_cast<ULONG>(fWidth[m][i]), &centre);
        std::snprintf(name, sizeof(name), "%s %02u %02u", "Flags", i, m);
        Widen(name, wide, 32);
        WriteIfChanged(s, wide, static_cast<ULONG>(fFlags[m][i]), &none);
      }
    }
  }
  const ULONG follow = kFollowSystemClock, unpaired = 0;
  WriteIfChanged(key, u"SlaveClock", fSlaveClock, &follow);
  WriteIfChanged(key, u"Pairing", fPairing, &unpaired);
}
