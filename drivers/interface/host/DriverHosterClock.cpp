// The host's clock source, sample rate and buffer size: the source list that
// clients enumerate and select, how the selected source becomes the
// effective one, how clock and rate reach every device, and the latency
// figures reported to clients.
#include <cstring>

#include "drivers/interface/host/DriverHoster.h"
#include "drivers/interface/host/DriverHosterLocks.h"
#include "drivers/interface/shell/ParamBlockReader.h"

namespace {

constexpr const char* kFile = "DriverHoster";
constexpr uint32_t kMaxSources = 256 * 4;
constexpr uint32_t kDisplayTextChars = 128;
constexpr LONG kRestartWaitMs = 100;
constexpr LONG kStreamingPauseMs = 300;

const uint32_t kFullBufferTable[] = {4, 6, 8, 12, 16, 32, 64};
const uint32_t kRestrictedBufferTable[] = {8, 12, 16, 32, 64};
const uint32_t kLargeBufferTable[] = {32, 64};

uint32_t MultiplierOfRate(uint32_t rate) { return rate <= 48000 ? 1 : rate <= 96000 ? 2 : 4; }

uint32_t PositionOfClockCode(uint32_t code) { return ((code >> 8) & 0xFF) - 1; }

// Safety offsets of the latency figures by the first device's model code
// and its driver model's multiplier.
void SafetyOffsets(uint32_t model, uint32_t m, uint32_t* input, uint32_t* output) {
  const auto byMult = [m](uint32_t one, uint32_t two, uint32_t four) { return m == 4 ? four : m == 2 ? two : one; };
  switch (model) {
    case 1: case 10: case 11: *input = 4; *output = 4; return;
    case 2: case 3: *input = 6; *output = 6; return;
    case 4: *input = 9; *output = 8; return;
    case 7: *input = 18; *output = 11; return;
    case 8: *input = m == 1 ? 5 : 7; *output = m == 1 ? 8 : 7; return;
    case 9: *input = 23; *output = 22; return;
    case 12: *input = byMult(19, 22, 25); *output = byMult(16, 20, 24); return;
    case 13: case 14: case 15: case 16: case 20: *input = byMult(19, 22, 25); *output = byMult(18, 22, 26); return;
    case 18: case 22: case 24: *input = m == 1 ? 15 : 18; *output = *input; return;
    case 6: case 21: *input = m == 1 ? 22 : 25; *output = *input; return;
    default: *input = 2; *output = 1; return;
  }
}

uint32_t WideLength(const char16_t* text) {
  uint32_t n = 0;
  while (text[n]) ++n;
  return n;
}

}  // namespace

// ---- the source list ----

uint32_t DriverHoster::BuildSourceList(uint32_t* codes, uint32_t max) {
  bool someLacksVideoSync = false;
  for (uint32_t i = 0; i < fDevices.Size(); ++i) {
    AudioDevice* device = fDevices.At(i);
    someLacksVideoSync = someLacksVideoSync || (device->IsConnected() && !device->HasVideoSync());
  }
  uint32_t n = 0;
  for (uint32_t i = 0; i < fDevices.Size() && i < 255; ++i) {
    AudioDevice* device = fDevices.At(i);
    if (someLacksVideoSync && device->HasVideoSync()) continue;
    if (!device->SupportsRateMult(fSampleRateMult)) continue;
    const uint32_t count = device->ClockSourceCount();
    for (uint32_t k = 0; k < count; ++k, ++n)
      if (n < max) codes[n] = ((i + 1) << 8) | device->ClockSourceAt(k);
  }
  return n;
}

bool DriverHoster::IsValidClockSource(uint32_t code) {
  ApiHold api(this);
  uint32_t codes[kMaxSources];
  const uint32_t n = BuildSourceList(codes, kMaxSources);
  if (n == 0) return code == kDefaultClockSource;
  for (uint32_t i = 0; i < n && i < kMaxSources; ++i)
    if (codes[i] == code) return true;
  return false;
}

AudioDevice* DriverHoster::DeviceOfClockCode(uint32_t code) { return fDevices.At(PositionOfClockCode(code)); }

bool DriverHoster::CheckClockSource() {
  if (IsValidClockSource(fSelectedClockSource)) return true;
  RequestEngineReset(992);
  return false;
}

void DriverHoster::SelectClockSource(StatusBlock* status) {
  ApiHold api(this);
  uint32_t firstReady = kDefaultClockSource;
  for (uint32_t i = 0; i < fDevices.Size(); ++i) {
    AudioDevice* device = fDevices.At(i);
    if (device->IsConnected() && device->HasDriverModel()) {
      firstReady = (i + 1) << 8;
      break;
    }
  }
  if (!IsValidClockSource(fSelectedClockSource)) {
    if (fDevices.Empty() || CountConnected() == 0) return;
    bool someLacksVideoSync = false;
    for (uint32_t i = 0; i < fDevices.Size(); ++i)
      someLacksVideoSync = someLacksVideoSync || (fDevices.At(i)->IsConnected() && !fDevices.At(i)->HasVideoSync());
    AudioDevice* eligible = nullptr;
    for (uint32_t i = 0; i < fDevices.Size() && !eligible; ++i)
      if (!someLacksVideoSync || !fDevices.At(i)->HasVideoSync()) eligible = fDevices.At(i);
    if (eligible) fSelectedClockSource = (fSelectedClockSource & 0xFF00) | (eligible->DefaultClockSourceNumber() & 0xFF);
    if (!IsValidClockSource(fSelectedClockSource)) fSelectedClockSource = firstReady;
  }
  AudioDevice* selected = DeviceOfClockCode(fSelectedClockSource);
  fEffectiveClockSource =
      selected && selected->IsConnected() && selected->HasDriverModel() ? fSelectedClockSource : firstReady;
  ApplyClock(status);
}

uint32_t DriverHoster::RateIndex() const {
  const uint32_t base = fNominalRateIs48k ? 1 : 0;
  return fSampleRateMult == 1 ? base : base + fSampleRateMult;
}

void DriverHoster::ApplyClock(StatusBlock* status) {
  ApiHold api(this);
  const bool changed = fEffectiveClockSource != fPreviousClockSource;
  fPreviousClockSource = fEffectiveClockSource;
  bool restart = false;
  for (uint32_t i = 0; i < fDevices.Size(); ++i) {
    AudioDevice* device = fDevices.At(i);
    if (device->HasDriverModel() && device->ClockChangeNeedsRestart()) restart = true;
  }
  // The nested pass of a restart programs the devices: it never restarts
  // again, so the restart cannot recurse without end.
  if (restart && !fClockRestartActive) {
    if (fAudioRunning && changed) {
      fClockRestartActive = true;
      StopAudio(status, 15, false);
      if (status->code == 0) {
        DelayMs(kRestartWaitMs);
        ApplyClock(status);
      }
      if (status->code == 0) StartAudio(status);
      fClockRestartActive = false;
      return;
    }
    if (changed || fSampleRateMult != fAppliedRateMult) {
      fClockRestartActive = true;
      SetStreamingEnabled(status, false);
      if (status->code == 0) {
        DelayMs(kStreamingPauseMs);
        ApplyClock(status);
      }
      if (status->code == 0) {
        DelayMs(kStreamingPauseMs);
        SetStreamingEnabled(status, true);
      }
      fClockRestartActive = false;
      return;
    }
  }
  fAppliedRateMult = fSampleRateMult;
  AudioDevice* clock = DeviceOfClockCode(fEffectiveClockSource);
  const uint32_t effectiveSource = IsValidClockSource(fEffectiveClockSource) ? (fEffectiveClockSource & 0xFF) : 0;
  const uint32_t rateIndex = RateIndex();
  for (uint32_t i = 0; i < fDevices.Size(); ++i) {
    AudioDevice* device = fDevices.At(i);
    const bool isClock = device == clock;
    const uint32_t source = isClock ? effectiveSource : device->GetClockChoice();
    device->ApplyClock(status, fMonitorTakeover, source, isClock, rateIndex);
    if (status->code != 0) {
      SetDriverError(status, status->code, kFile, __LINE__);
      return;
    }
    const uint32_t model = device->GetModelCode();
    if (!clock || model == 0 || model == 1 || model == 6 || model == 8 || model == 9 || model == 21) continue;
    char16_t text[kDisplayTextChars + 1] = {};
    if (isClock || fDevices.Size() < 2)
      device->ClockSourceName(fEffectiveClockSource & 0xFF, text, kDisplayTextChars + 1);
    else if (device->GetClockChoice() == AudioDevice::kFollowSystemClock)
      clock->GetDeviceName(text, kDisplayTextChars + 1);
    else
      device->ClockSourceName(device->GetClockChoice(), text, kDisplayTextChars + 1);
    text[kDisplayTextChars] = 0;
    device->SetClockDisplayText(text);
  }
}

// ---- the rate ----

bool DriverHoster::IsSupportedSampleRate(uint32_t rate) {
  ApiHold api(this);
  bool two = false, four = false;
  for (uint32_t i = 0; i < fDevices.Size(); ++i) {
    two = two || fDevices.At(i)->SupportsRateMult(2);
    four = four || fDevices.At(i)->SupportsRateMult(4);
  }
  switch (rate) {
    case 44100: case 48000: return true;
    case 88200: case 96000: return two;
    case 176400: case 192000: return two && four;
    default: return false;
  }
}

uint32_t DriverHoster::GetSampleRateAtIndex(StatusBlock*, uint32_t index) {
  ApiHold api(this);
  static const uint32_t kRates[] = {44100, 48000, 88200, 96000, 176400, 192000};
  if (index >= 6) return 0;
  if (index >= 2) {
    const uint32_t mult = index >= 4 ? 4 : 2;
    bool supported = false;
    for (uint32_t i = 0; i < fDevices.Size() && !supported; ++i) supported = fDevices.At(i)->SupportsRateMult(mult);
    if (!supported) return 0;
  }
  return kRates[index];
}

uint32_t DriverHoster::GetSampleRate(StatusBlock*) {
  return (fNominalRateIs48k ? 48000 : 44100) * fSampleRateMult;
}

uint32_t DriverHoster::SampleRateChangeNeedsRestart(StatusBlock* status, uint32_t rate) {
  ApiHold api(this);
  if (rate == GetSampleRate(status)) return 0;
  if (MultiplierOfRate(rate) != fSampleRateMult) return 1;
  for (uint32_t i = 0; i < fDevices.Size(); ++i)
    if (fDevices.At(i)->RateChangeNeedsRestart()) return 1;
  return 0;
}

uint32_t DriverHoster::DeviceSupportsSampleRate(StatusBlock* status, uint64_t id, uint32_t rate) {
  ApiHold api(this);
  AudioDevice* device = FindDevice(id);
  if (!device) {
    SetDriverError(status, kErrorUnknownDevice, kFile, __LINE__);
    return 0;
  }
  return IsSupportedSampleRate(rate) && device->SupportsRateMult(MultiplierOfRate(rate)) ? 1 : 0;
}

void DriverHoster::SetRateMultiplier(StatusBlock* status, uint32_t mult) {
  ApiHold api(this);
  if (fMappedClients > 0) {
    SetDriverError(status, kErrorWrongOrder, kFile, __LINE__);
    return;
  }
  if (mult == fSampleRateMult) return;
  // The buffer keeps its length in time.
  fBufferMult = mult * (fBufferMult / fSampleRateMult);
  fSampleRateMult = mult;
  for (uint32_t i = 0; i < fDevices.Size(); ++i) fDevices.At(i)->SetSampleRateMult(mult);
  GiveChildMask(ChildMaskFromTotals());
}

void DriverHoster::SetSampleRate(StatusBlock* status, uint32_t rate) {
  ApiHold api(this);
  if (rate == GetSampleRate(status)) return;
  if (!IsSupportedSampleRate(rate)) {
    SetDriverError(status, kErrorBadSampleRate, kFile, __LINE__);
    return;
  }
  const uint32_t mult = MultiplierOfRate(rate);
  const bool is48k = rate / mult == 48000;
  if (SampleRateChangeNeedsRestart(status, rate) == 0) {
    fNominalRateIs48k = is48k;
    ApplyClock(status);
    if (status->code == 0) PostEvent(kEventSettingsChanged, 0, 0);
    return;
  }
  if (fMappedClients > 0) {
    SetDriverError(status, kErrorWrongOrder, kFile, __LINE__);
    return;
  }
  const uint32_t opened = BeginConfigChange(status);
  if (status->code != 0) return;
  const auto step = [&]() { return status->code == 0; };
  if (fAudioRunning) StopAudio(status, 4, false);
  if (step()) {
    fNominalRateIs48k = is48k;
    SetRateMultiplier(status, mult);
  }
  if (step()) {
    for (uint32_t i = 0; i < fDevices.Size(); ++i) UpdateDeviceOnline(fDevices.At(i));
    RecountChannels();
    SelectClockSource(status);
  }
  if (step()) {
    DelayMs(kRestartWaitMs);
    if (fRunningClients > 0) StartAudio(status);
  }
  if (opened) EndConfigChange(status);
  if (step()) PostEvent(kEventSettingsChanged, 0, 0);
}

uint32_t DriverHoster::SetSampleRateFromDevice(uint32_t rateIndex, bool apply) {
  StatusBlock status{};
  const uint32_t rate = GetSampleRateAtIndex(&status, rateIndex);
  if (!apply) return rate;
  ApiHold api(this);
  const uint32_t opened = BeginConfigChange(&status);
  status.code = 0;
  SetSampleRate(&status, rate);
  if (opened) EndConfigChange(&status);
  return rate;
}

// ---- clock source queries ----

uint32_t DriverHoster::GetClockMasterValue(StatusBlock*) {
  ApiHold api(this);
  AudioDevice* clock = DeviceOfClockCode(fEffectiveClockSource);
  return clock && clock->IsConnected() && clock->HasDriverModel() ? clock->ClockMasterValue() : 0;
}

uint32_t DriverHoster::GetClockSourceAtIndex(StatusBlock*, uint32_t index) {
  ApiHold api(this);
  uint32_t codes[kMaxSources];
  const uint32_t n = BuildSourceList(codes, kMaxSources);
  if (index < n && index < kMaxSources) return codes[index];
  return index == 0 ? kDefaultClockSource : 0;
}

void DriverHoster::GetClockSourceName(StatusBlock*, uint32_t code, uint64_t buffer, uint32_t capacity,
                                      KPROCESSOR_MODE mode) {
  ApiHold api(this);
  if (!buffer || capacity == 0) return;
  ParamBlockReader::CheckCallerBuffer(buffer, static_cast<uint64_t>(capacity) * sizeof(char16_t), true, mode);
  auto* text = reinterpret_cast<char16_t*>(static_cast<uintptr_t>(buffer));
  text[0] = 0;
  AudioDevice* device = DeviceOfClockCode(code);
  if (!device || !device->SupportsRateMult(fSampleRateMult)) return;
  device->ClockSourceName(code & 0xFF, text, capacity);
  text[capacity - 1] = 0;
  AppendDeviceName(device, text, capacity, !device->IsConnected() || !device->HasDriverModel());
}

uint32_t DriverHoster::IsClockSourceAlwaysAvailable(StatusBlock*, uint32_t code) {
  ApiHold api(this);
  AudioDevice* device = DeviceOfClockCode(code);
  if (!device || !device->IsConnected() || !device->HasDriverModel()) return 1;
  const uint32_t source = code & 0xFF;
  return source == 0 || source == 6 || source == 10 ? 1 : 0;
}

uint32_t DriverHoster::IsClockSourceTimecode(StatusBlock*, uint32_t code) {
  DeviceListHold lock(this);
  AudioDevice* device = fDevices.At(PositionOfClockCode(code));
  const uint32_t source = code & 0xFF;
  return device && device->IsConnected() && device->HasDriverModel() && (source == 5 || source == 6) ? 1 : 0;
}

uint32_t DriverHoster::GetClockSource(StatusBlock*) { return fSelectedClockSource; }

void DriverHoster::SetClockSource(StatusBlock* status, uint32_t code) {
  ApiHold api(this);
  if (!IsValidClockSource(code)) {
    SetDriverError(status, kErrorBadParameter, kFile, __LINE__);
    return;
  }
  if (code == fSelectedClockSource) return;
  fSelectedClockSource = code;
  SelectClockSource(status);
  if (status->code != 0) return;
  PostEvent(kEventSettingsChanged, 0, 0);
  RequestEngineReset(661);
}

void DriverHoster::GetClockSourceDeviceId(StatusBlock* status, uint32_t code, uint64_t buffer, uint32_t capacity,
                                          KPROCESSOR_MODE mode) {
  ApiHold api(this);
  if (!buffer) return;
  if (capacity < sizeof(uint64_t)) {
    SetDriverError(status, kErrorBadParameter, kFile, __LINE__);
    return;
  }
  ParamBlockReader::CheckCallerBuffer(buffer, sizeof(uint64_t), true, mode);
  // The caller's buffer may sit at any byte address: stored bytewise.
  void* out = reinterpret_cast<void*>(static_cast<uintptr_t>(buffer));
  const uint64_t none = 0;
  std::memcpy(out, &none, sizeof none);
  AudioDevice* device = DeviceOfClockCode(code);
  if (!device || !device->IsConnected() || !device->HasDriverModel()) {
    SetDriverError(status, kErrorBadParameter, kFile, __LINE__);
    return;
  }
  const uint64_t id = device->GetDeviceId();
  std::memcpy(out, &id, sizeof id);
}

uint32_t DriverHoster::GetDeviceClockSource(StatusBlock* status, uint64_t id) {
  ApiHold api(this);
  AudioDevice* device = FindDevice(id);
  if (!device) {
    SetDriverError(status, kErrorBadParameter, kFile, __LINE__);
    return 0;
  }
  const uint32_t choice = device->GetClockChoice();
  if (choice == AudioDevice::kFollowSystemClock) return fSelectedClockSource;
  return ((fDevices.IndexOf(device) + 1) << 8) | (choice & 0xFF);
}

void DriverHoster::SetDeviceClockSource(StatusBlock* status, uint64_t id, uint32_t code) {
  ApiHold api(this);
  AudioDevice* device = FindDevice(id);
  if (!device) {
    SetDriverError(status, kErrorBadParameter, kFile, __LINE__);
    return;
  }
  device->SetClockChoice(DeviceOfClockCode(code) == device ? (code & 0xFF) : AudioDevice::kFollowSystemClock);
  ApplyClock(status);
}

// ---- buffer size and latency ----

uint32_t DriverHoster::BufferTable(const uint32_t** table) {
  bool restricted = false, large = false;
  for (uint32_t i = 0; i < fDevices.Size(); ++i) {
    AudioDevice* device = fDevices.At(i);
    if (!device->IsConnected()) continue;
    const uint32_t model = device->GetModelCode();
    if (model == 2 && device->UsesRestrictedBufferSizes()) restricted = true;
    if (model == 10 || model == 11) large = true;
  }
  if (restricted) {
    *table = kRestrictedBufferTable;
    return sizeof(kRestrictedBufferTable) / sizeof(uint32_t);
  }
  if (large) {
    *table = kLargeBufferTable;
    return sizeof(kLargeBufferTable) / sizeof(uint32_t);
  }
  *table = kFullBufferTable;
  return sizeof(kFullBufferTable) / sizeof(uint32_t);
}

bool DriverHoster::IsAllowedBufferSize(uint32_t size, uint32_t mult) {
  ApiHold api(this);
  const uint32_t* table;
  const uint32_t n = BufferTable(&table);
  for (uint32_t i = 0; i < n; ++i)
    if (table[i] * mult == size) return true;
  return false;
}

uint32_t DriverHoster::GetBufferSizeAtIndex(StatusBlock*, uint32_t index) {
  ApiHold api(this);
  const uint32_t* table;
  const uint32_t n = BufferTable(&table);
  return index < n ? table[index] * fSampleRateMult : 0;
}

void DriverHoster::SetBufferSize(StatusBlock* status, uint32_t size) {
  ApiHold api(this);
  if (fMappedClients > 0) {
    SetDriverError(status, kErrorWrongOrder, kFile, __LINE__);
    return;
  }
  if (!IsAllowedBufferSize(size, fSampleRateMult)) {
    SetDriverError(status, kErrorBadParameter, kFile, __LINE__);
    return;
  }
  if (size == fBufferMult) return;
  fBufferMult = size;
  if (fRunningClients > 0 && CountStreamable() > 0) {
    StopAudio(status, 5, false);
    fBufferMult = size;
    if (status->code == 0) StartAudio(status);
    if (status->code != 0) return;
  }
  PostEvent(kEventSettingsChanged, 0, 0);
}

// Under the API mutex as its setter: a client may ask while another sets it.
uint32_t DriverHoster::GetBufferSize(StatusBlock*) {
  ApiHold api(this);
  return fBufferMult;
}

uint32_t DriverHoster::GetInputLatency(StatusBlock*) {
  ApiHold api(this);
  uint32_t input = 2, output = 1;
  if (AudioDevice* first = fDevices.At(0)) SafetyOffsets(first->GetModelCode(), first->RateMultiplier(), &input, &output);
  return input + 38 * fSampleRateMult + 16 * fBufferMult;
}

uint32_t DriverHoster::GetOutputLatency(StatusBlock*) {
  ApiHold api(this);
  uint32_t input = 2, output = 1;
  if (AudioDevice* first = fDevices.At(0)) SafetyOffsets(first->GetModelCode(), first->RateMultiplier(), &input, &output);
  return output + 32 * fBufferMult;
}

// ---- device names in texts ----

void DriverHoster::AppendDeviceName(AudioDevice* device, char16_t* buffer, uint32_t capacity, bool bracketed) {
  if (!buffer || capacity == 0 || !device || DeviceCount() < 2) return;
  char16_t name[AudioDevice::kMaxNameChars + 1] = {};
  device->GetDeviceName(name, AudioDevice::kMaxNameChars + 1);
  name[AudioDevice::kMaxNameChars] = 0;
  // Built apart and copied back: the names are text, never a format.
  constexpr uint32_t kMax = 1024;
  char16_t joined[kMax];
  uint32_t n = 0;
  const auto put = [&](const char16_t* text, uint32_t length) {
    for (uint32_t i = 0; i < length && n + 1 < kMax; ++i) joined[n++] = text[i];
  };
  buffer[capacity - 1] = 0;
  if (bracketed) put(u"[", 1);
  put(name, WideLength(name));
  put(u": ", 2);
  put(buffer, WideLength(buffer));
  if (bracketed) put(u"]", 1);
  joined[n] = 0;
  CopyWideString(buffer, capacity, joined);
}
