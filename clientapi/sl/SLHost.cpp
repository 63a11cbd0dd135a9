#include "clientapi/sl/SLHost.h"

#include <algorithm>
#include <cstring>

#include "clientapi/common/NotificationCallbacks.h"
#include "clientapi/sl/CardApi.h"
#include "clientapi/sl/CardOperations.h"
#include "clientapi/sl/ZARN_Exception.h"
#include "platform/win32/format.h"

namespace zarn {

namespace {

constexpr const char* kSourceFile = "slhost";
constexpr uint32_t kNameUnits = 128;

// The status record of one checked call: the StatusBlock, then the source
// file and line it was made from.
struct StatusRecord : StatusBlock {
  const char* file;
  uint32_t line;
  explicit StatusRecord(uint32_t sourceLine) : StatusBlock{}, file(kSourceFile), line(sourceLine) {}
};

void Narrow(const WCHAR* wide, char* out) {
  if (!out) return;
  sprintf_s(out, kNameUnits, "%S", wide);
}

}  // namespace

MixerChange MakeMixerChange(uint32_t changeClass, uint32_t parameter, uint32_t position, uint32_t strip,
                            uint32_t value) {
  MixerChange change{};
  change.changeClass = changeClass;
  change.parameter = parameter;
  change.position = position;
  change.strip = strip;
  change.value = value;
  return change;
}

template <class Call>
uint32_t SLHost::Checked(uint32_t line, Call call) {
  StatusRecord record(line);
  const uint32_t result = call(static_cast<StatusBlock*>(&record));
  ZARN_Exception::ThrowIfError(record);
  return result;
}

#define ZARN_CHECKED(expression) Checked(__LINE__, [&](StatusBlock* s) { return expression; })

SLHost::SLHost() {
  const ClientTarget events{clientapi::CallbackWord(&SLHost::EventCallback), clientapi::ContextWord(this), 0};
  fClientId = static_cast<int32_t>(ZARN_CHECKED(zarn::RegisterClient(s, 1, events)));
  const ClientTarget ticks{clientapi::CallbackWord(&SLHost::TickCallback), clientapi::ContextWord(this), 0};
  ZARN_CHECKED(zarn::SetClientTickTarget(s, static_cast<uint32_t>(fClientId), ticks));
  fSampleRate = GetSampleRate();
  if (fSampleRate) {
    fSamplesPerMs = fSampleRate / 1000.0;
    fMsPerSample = 1000.0 / fSampleRate;
  }
  for (uint32_t first = 0; first + 1 < kChannels; first += 2)
    fStrips.SetPaired(first, GetInputPairing(first) == GetInputPairing(first + 1));
  RefreshIfSettingsChanged();
}

SLHost::~SLHost() {
  try {
    ZARN_CHECKED(zarn::SetClientTickTarget(s, static_cast<uint32_t>(fClientId), ClientTarget{}));
  } catch (...) {
  }
  if (fClientId != -1) {
    try {
      ZARN_CHECKED(zarn::UnregisterClient(s, static_cast<uint32_t>(fClientId)));
    } catch (...) {
    }
  }
  DestroyApiSession();
  fStrips.Clear();
}

bool SLHost::IsInputUsable(uint32_t input) {
  uint32_t active = 0, enabled = 0;
  uint8_t monitor[7] = {};
  GetInputInfo(input, &active, &enabled, monitor);
  return active && enabled;
}

void SLHost::OnDriverNotification(uint32_t code, uint32_t) {
  std::lock_guard<std::recursive_mutex> lock(fSection);
  if (code == 4 || code == 5) fSettingsChanged = 1;
  else if (code == 8) fEvent8 = 1;
}

void SLHost::EventCallback(uint64_t context, uint32_t code, uint32_t value, uint32_t) {
  auto* host = reinterpret_cast<SLHost*>(static_cast<uintptr_t>(context));
  try {
    std::lock_guard<std::recursive_mutex> lock(host->fSection);
    if (host->fDeliverToDerived) host->OnDriverNotification(code, value);
    else host->SLHost::OnDriverNotification(code, value);
  } catch (...) {
    // Nothing may reach the session's notification thread.
  }
}

void SLHost::DeliverToDerived(bool on) {
  std::lock_guard<std::recursive_mutex> lock(fSection);
  fDeliverToDerived = on;
}

void SLHost::TickCallback(uint64_t context, const void* stamp) {
  auto* host = reinterpret_cast<SLHost*>(static_cast<uintptr_t>(context));
  std::lock_guard<std::recursive_mutex> lock(host->fSection);
  std::memcpy(host->fLastTick, stamp, sizeof(host->fLastTick));
  host->fTickReceived = 1;
}

bool SLHost::TakeDriverEventFlag() {
  std::lock_guard<std::recursive_mutex> lock(fSection);
  const bool set = fEvent8 != 0;
  fEvent8 = 0;
  return set;
}

bool SLHost::TakeTick(void* destination) {
  std::lock_guard<std::recursive_mutex> lock(fSection);
  if (!fTickReceived) return false;
  std::memcpy(destination, fLastTick, sizeof(fLastTick));
  fTickReceived = 0;
  return true;
}

bool SLHost::RefreshIfSettingsChanged() {
  std::lock_guard<std::recursive_mutex> lock(fSection);
  if (!fSettingsChanged) return false;
  // Cleared as the rebuild starts: a change during the rebuild marks it again.
  fSettingsChanged = 0;
  RebuildView();
  return true;
}

void SLHost::RebuildView() {
  fStrips.Rebuild();
  fStripCount = fStrips.GetEnabledInputCount();
  SendPairings();
  CommitMixerChanges();
  fOutputPairs.clear();
  for (uint32_t channel = 0; channel + 1 < kChannels; channel += 2) {
    uint32_t active = 0, enabled = 0;
    GetOutputInfo(channel, &active, &enabled);
    if (active) fOutputPairs.push_back(channel);
  }
  Queue(kClassView, 1, 0, 0, 0);
  ReadBackAndNotify();
}

void SLHost::SendPairings() {
  for (uint32_t input = 0; input < kChannels; ++input) SetInputPairing(input, fStrips.GetInput(input));
}

// Card and driver.
void SLHost::GetCardModelName(char* name) {
  WCHAR wide[kNameUnits] = {};
  ZARN_CHECKED(zarn::GetCardModelName(s, wide, kNameUnits));
  Narrow(wide, name);
}
bool SLHost::IsFeatureSupported(uint32_t feature) { return ZARN_CHECKED(zarn::IsFeatureSupported(s, feature)) != 0; }
bool SLHost::HasInputSwitches() { return IsFeatureSupported(3); }
uint32_t SLHost::GetCardChannelsPerSlot() {
  uint32_t type = 0;
  ZARN_CHECKED(zarn::GetCardType(s, &type));
  return type == 2 ? 48 : 24;
}
void SLHost::ResyncInterfaces() { ZARN_CHECKED(zarn::ResyncInterfaces(s)); }
void SLHost::PollInterfaceConnections() { ZARN_CHECKED(zarn::PollInterfaceConnections(s)); }
void SLHost::SaveDriverPrefs() { ZARN_CHECKED(zarn::SaveDriverPrefs(s)); }

// Settings.
std::vector<uint8_t> SLHost::ReadSettings() {
  const uint32_t size = ZARN_CHECKED(zarn::GetSettingsSize(s));
  std::vector<uint8_t> settings(size);
  uint32_t written = 0;
  ZARN_CHECKED(zarn::ReadSettings(s, settings.data(), size, &written));
  settings.resize(std::min(written, size));
  return settings;
}
uint32_t SLHost::ApplySettings(const std::vector<uint8_t>& settings) {
  return ZARN_CHECKED(zarn::ApplySettings(s, const_cast<uint8_t*>(settings.data()),
                                          static_cast<uint32_t>(settings.size()), 2));
}

// Clock and rate.
uint32_t SLHost::GetSampleRate() { return ZARN_CHECKED(zarn::GetSampleRate(s)); }
uint32_t SLHost::GetClockSource() { return ZARN_CHECKED(zarn::GetClockSource(s)); }
void SLHost::SetClockSource(uint32_t source) { ZARN_CHECKED(zarn::SetClockSource(s, source)); }
bool SLHost::IsClockSourceAvailable(uint32_t source) {
  return ZARN_CHECKED(zarn::IsClockSourceAvailable(s, source)) != 0;
}
uint32_t SLHost::GetExternalClockRate() { return ZARN_CHECKED(zarn::GetExternalClockRate(s)); }

void SLHost::GetLatencies(uint32_t* total, uint32_t* inputPlusOutput) {
  const int64_t m = ZARN_CHECKED(zarn::GetBufferMultiple(s));
  const int64_t size = ZARN_CHECKED(zarn::GetBufferSize(s));
  const int64_t in = ZARN_CHECKED(zarn::GetInputLatency(s));
  const int64_t out = ZARN_CHECKED(zarn::GetOutputLatency(s));
  if (total) *total = static_cast<uint32_t>(out + in + 2 * (16 * m - 16 * m * size));
  if (inputPlusOutput) *inputPlusOutput = static_cast<uint32_t>(in + out);
}

// Timecode.
void SLHost::SetSMPTEOwner(bool on) {
  ZARN_CHECKED(zarn::SetSMPTEOwner(s, static_cast<uint32_t>(fClientId), on ? 1 : 0));
}
bool SLHost::GetSMPTEOwner(char* name) {
  WCHAR wide[kNameUnits] = {};
  const uint32_t owned = ZARN_CHECKED(zarn::GetSMPTEOwner(s, wide, kNameUnits));
  Narrow(wide, name);
  return owned != 0;
}
void SLHost::SetSMPTEFormat(uint32_t rate, uint32_t format) {
  ZARN_CHECKED(zarn::SetSMPTEFormat(s, static_cast<uint32_t>(fClientId), rate, format));
}
uint32_t SLHost::GetSMPTEFrameRate() { return ZARN_CHECKED(zarn::GetSMPTEFrameRate(s)); }
uint32_t SLHost::GetSMPTEFrameFormat() { return ZARN_CHECKED(zarn::GetSMPTEFrameFormat(s)); }
uint32_t SLHost::GetSMPTESourceAtIndex(uint32_t index) { return ZARN_CHECKED(zarn::GetSMPTESourceAtIndex(s, index)); }
void SLHost::GetSMPTESourceName(uint32_t code, char* name) {
  WCHAR wide[kNameUnits] = {};
  ZARN_CHECKED(zarn::GetSMPTESourceName(s, code, wide, kNameUnits));
  Narrow(wide, name);
}
void SLHost::SetSMPTESource(uint32_t code) { ZARN_CHECKED(zarn::SetSMPTESource(s, code)); }
uint32_t SLHost::GetSMPTESource() { return ZARN_CHECKED(zarn::GetSMPTESource(s)); }
uint32_t SLHost::GetSMPTEDestAtIndex(uint32_t index) { return ZARN_CHECKED(zarn::GetSMPTEDestAtIndex(s, index)); }
void SLHost::GetSMPTEDestName(uint32_t code, char* name, uint32_t* flag) {
  WCHAR wide[kNameUnits] = {};
  uint32_t driverFlag = 0;
  ZARN_CHECKED(zarn::GetSMPTEDestName(s, code, &driverFlag, wide, kNameUnits));
  Narrow(wide, name);
  if (flag) *flag = driverFlag;
}
void SLHost::SetSMPTEDestination(uint32_t code) { ZARN_CHECKED(zarn::SetSMPTEDestination(s, code)); }
uint32_t SLHost::GetSMPTEDestination() { return ZARN_CHECKED(zarn::GetSMPTEDestination(s)); }
void SLHost::SetSMPTEFreewheel(uint32_t addressMs, uint32_t clockMs) {
  ZARN_CHECKED(zarn::SetSMPTEFreewheel(s, addressMs, clockMs));
}
uint32_t SLHost::GetSMPTEFreewheelAddress() { return ZARN_CHECKED(zarn::GetSMPTEFreewheelAddress(s)); }
uint32_t SLHost::GetSMPTEFreewheelClock() { return ZARN_CHECKED(zarn::GetSMPTEFreewheelClock(s)); }
void SLHost::Reserved41(uint32_t value) { ZARN_CHECKED(zarn::Reserved41(s, value)); }
uint32_t SLHost::Reserved42() { return ZARN_CHECKED(zarn::Reserved42(s)); }
void SLHost::SetSMPTEGenerationMode(uint32_t mode) { ZARN_CHECKED(zarn::SetSMPTEGenerationMode(s, mode)); }
uint32_t SLHost::GetSMPTEGenerationMode() { return ZARN_CHECKED(zarn::GetSMPTEGenerationMode(s)); }
void SLHost::StartSMPTEGenerator(uint32_t high, uint32_t low) { ZARN_CHECKED(zarn::StartSMPTEGenerator(s, high, low)); }
void SLHost::StopSMPTEGenerator() { ZARN_CHECKED(zarn::StopSMPTEGenerator(s)); }
bool SLHost::IsSMPTEReaderLocked() { return ZARN_CHECKED(zarn::IsSMPTEReaderLocked(s)) != 0; }
uint32_t SLHost::GetSMPTEReaderTime() { return ZARN_CHECKED(zarn::GetSMPTEReaderTime(s)); }
void SLHost::SetSMPTEOutputLevel(uint32_t level) { ZARN_CHECKED(zarn::SetSMPTEOutputLevel(s, level)); }
uint32_t SLHost::GetSMPTEOutputLevel() { return ZARN_CHECKED(zarn::GetSMPTEOutputLevel(s)); }

// Channels.
uint32_t SLHost::GetEnabledInputCount() { return ZARN_CHECKED(zarn::GetEnabledInputCount(s)); }
uint32_t SLHost::GetEnabledInputAt(uint32_t index) { return ZARN_CHECKED(zarn::GetEnabledInputAt(s, index)); }
uint32_t SLHost::GetInputChannelIndex(uint32_t channel, uint32_t* enabledPart) {
  uint32_t flag = 0;
  const uint32_t index = ZARN_CHECKED(zarn::GetInputChannelIndex(s, channel, &flag));
  if (enabledPart) *enabledPart = flag;
  return index;
}
uint32_t SLHost::GetOutputChannelCount() { return ZARN_CHECKED(zarn::GetOutputChannelCount(s)); }
uint32_t SLHost::GetEnabledOutputCount() { return ZARN_CHECKED(zarn::GetEnabledOutputCount(s)); }
uint32_t SLHost::GetEnabledOutputAt(uint32_t index) { return ZARN_CHECKED(zarn::GetEnabledOutputAt(s, index)); }
uint32_t SLHost::GetChannelIndexInBank(uint32_t channel) { return ZARN_CHECKED(zarn::GetChannelIndexInBank(s, channel)); }
uint32_t SLHost::GetInputChannelCount() { return ZARN_CHECKED(zarn::GetInputChannelCount(s)); }
void SLHost::GetInputChannelName(uint32_t channel, char* name) {
  WCHAR wide[kNameUnits] = {};
  ZARN_CHECKED(zarn::GetInputChannelName(s, channel, wide, kNameUnits));
  Narrow(wide, name);
}
void SLHost::GetOutputChannelName(uint32_t channel, char* name) {
  WCHAR wide[kNameUnits] = {};
  ZARN_CHECKED(zarn::GetOutputChannelName(s, channel, wide, kNameUnits));
  Narrow(wide, name);
}
void SLHost::GetInputInfo(uint32_t channel, uint32_t* active, uint32_t* enabled, uint8_t* monitor) {
  ZARN_CHECKED(zarn::GetInputInfo(s, channel, active, enabled, monitor, 1));
}
void SLHost::GetOutputInfo(uint32_t channel, uint32_t* active, uint32_t* enabled) {
  ZARN_CHECKED(zarn::GetOutputInfo(s, channel, active, enabled));
}

// Inputs.
uint32_t SLHost::GetInputTrim(uint32_t channel) {
  if (channel >= kChannels) return 0;
  return ZARN_CHECKED(zarn::GetInputTrim(s, channel));
}
void SLHost::SetInputTrim(uint32_t channel, uint32_t trim, bool partner) {
  if (channel >= kChannels) return;
  ZARN_CHECKED(zarn::SetInputTrim(s, channel, trim));
  if (partner) ZARN_CHECKED(zarn::SetInputTrim(s, channel ^ 1u, trim));
}
uint32_t SLHost::GetInputSwitch(uint32_t channel) {
  if (channel >= kChannels) return 0;
  return ZARN_CHECKED(zarn::GetInputSwitch(s, channel));
}
void SLHost::SetInputSwitch(uint32_t channel, uint32_t value, bool partner) {
  if (channel >= kChannels) return;
  ZARN_CHECKED(zarn::SetInputSwitch(s, channel, value));
  if (partner) ZARN_CHECKED(zarn::SetInputSwitch(s, channel ^ 1u, value));
}
uint32_t SLHost::GetInputTrimRange(uint32_t channel) {
  if (channel >= kChannels) return 0;
  return ZARN_CHECKED(zarn::GetInputTrimRange(s, channel));
}
void SLHost::SetInputTrimRange(uint32_t channel, uint32_t range, bool partner) {
  if (channel >= kChannels) return;
  ZARN_CHECKED(zarn::SetInputTrimRange(s, channel, range));
  if (partner) ZARN_CHECKED(zarn::SetInputTrimRange(s, channel ^ 1u, range));
}
uint32_t SLHost::GetInputPairing(uint32_t channel) {
  if (channel >= kChannels) return 0;
  return ZARN_CHECKED(zarn::GetInputPairing(s, channel));
}
void SLHost::SetInputPairing(uint32_t channel, uint32_t pairing) {
  if (channel >= kChannels) return;
  ZARN_CHECKED(zarn::SetInputPairing(s, channel, pairing));
}

// Mixer cells.
uint32_t SLHost::GetMixInputLevel(uint32_t mix, uint32_t channel) {
  if (mix >= kChannels || channel >= kChannels) return 0;
  return ZARN_CHECKED(zarn::GetMixInputLevel(s, mix, channel));
}
uint32_t SLHost::GetMixInputPan(uint32_t mix, uint32_t channel) {
  if (mix >= kChannels || channel >= kChannels) return 64;
  return ZARN_CHECKED(zarn::GetMixInputPan(s, mix, channel));
}
bool SLHost::GetMixInputSolo(uint32_t mix, uint32_t channel) {
  if (mix >= kChannels || channel >= kChannels) return false;
  return ZARN_CHECKED(zarn::GetMixInputSolo(s, mix, channel)) != 0;
}
bool SLHost::GetMixInputMute(uint32_t mix, uint32_t channel) {
  if (mix >= kChannels || channel >= kChannels) return true;
  return ZARN_CHECKED(zarn::GetMixInputMute(s, mix, channel)) != 0;
}
uint32_t SLHost::GetMixInputBalance(uint32_t mix, uint32_t channel) {
  if (mix >= kChannels || channel >= kChannels) return 64;
  return ZARN_CHECKED(zarn::GetMixInputBalance(s, mix, channel));
}
uint32_t SLHost::GetMixInputWidth(uint32_t mix, uint32_t channel) {
  if (mix >= kChannels || channel >= kChannels) return 64;
  return ZARN_CHECKED(zarn::GetMixInputWidth(s, mix, channel));
}
uint32_t SLHost::GetMixInputBalanceWidthPref(uint32_t mix, uint32_t channel) {
  if (mix >= kChannels || channel >= kChannels) return 0;
  return ZARN_CHECKED(zarn::GetMixInputBalanceWidthPref(s, mix, channel));
}
bool SLHost::IsMixCellWithinCapacity(uint32_t mix, uint32_t channel) {
  if (mix >= kChannels || channel >= kChannels) return false;
  return ZARN_CHECKED(zarn::IsMixCellWithinCapacity(s, mix, channel)) != 0;
}
void SLHost::SetMixInputLevel(uint32_t mix, uint32_t channel, uint32_t level, bool partner) {
  if (mix >= kChannels || channel >= kChannels) return;
  ZARN_CHECKED(zarn::SetMixInputLevel(s, mix, channel, level));
  if (partner) ZARN_CHECKED(zarn::SetMixInputLevel(s, mix, channel ^ 1u, level));
}
void SLHost::SetMixInputPan(uint32_t mix, uint32_t channel, uint32_t pan, bool partner) {
  if (mix >= kChannels || channel >= kChannels) return;
  ZARN_CHECKED(zarn::SetMixInputPan(s, mix, channel, pan));
  if (partner) ZARN_CHECKED(zarn::SetMixInputPan(s, mix, channel ^ 1u, 128 - std::min(pan, 128u)));
}
void SLHost::SetMixInputSolo(uint32_t mix, uint32_t channel, bool on, bool partner) {
  if (mix >= kChannels || channel >= kChannels) return;
  ZARN_CHECKED(zarn::SetMixInputSolo(s, mix, channel, on ? 1 : 0));
  if (partner) ZARN_CHECKED(zarn::SetMixInputSolo(s, mix, channel ^ 1u, on ? 1 : 0));
}
void SLHost::SetMixInputMute(uint32_t mix, uint32_t channel, bool on, bool partner) {
  if (mix >= kChannels || channel >= kChannels) return;
  ZARN_CHECKED(zarn::SetMixInputMute(s, mix, channel, on ? 1 : 0));
  if (partner) ZARN_CHECKED(zarn::SetMixInputMute(s, mix, channel ^ 1u, on ? 1 : 0));
}
void SLHost::SetMixInputBalance(uint32_t mix, uint32_t channel, uint32_t value) {
  if (mix >= kChannels || channel >= kChannels) return;
  ZARN_CHECKED(zarn::SetMixInputBalance(s, mix, channel, value));
}
void SLHost::SetMixInputWidth(uint32_t mix, uint32_t channel, uint32_t value) {
  if (mix >= kChannels || channel >= kChannels) return;
  ZARN_CHECKED(zarn::SetMixInputWidth(s, mix, channel, value));
}
void SLHost::SetMixInputBalanceWidthPref(uint32_t mix, uint32_t channel, uint32_t value) {
  if (mix >= kChannels || channel >= kChannels) return;
  ZARN_CHECKED(zarn::SetMixInputBalanceWidthPref(s, mix, channel, value));
}

// Mixes.
bool SLHost::GetMixMute(uint32_t mix) { return ZARN_CHECKED(zarn::GetMixMute(s, mix)) != 0; }
uint32_t SLHost::GetMixFader(uint32_t mix) { return ZARN_CHECKED(zarn::GetMixFader(s, mix)); }
void SLHost::SetMixMute(uint32_t mix, bool on) { ZARN_CHECKED(zarn::SetMixMute(s, mix, on ? 1 : 0)); }
void SLHost::SetMixFader(uint32_t mix, uint32_t level) { ZARN_CHECKED(zarn::SetMixFader(s, mix, level)); }
void SLHost::CommitMixer() { ZARN_CHECKED(zarn::CommitMixer(s)); }
bool SLHost::IsSoloActive(uint32_t mix) { return ZARN_CHECKED(zarn::IsSoloActive(s, mix)) != 0; }
uint32_t SLHost::GetBusLiveInputCount(uint32_t mix) { return ZARN_CHECKED(zarn::GetBusLiveInputCount(s, mix)); }
void SLHost::GetMixerMeters(void* request, uint32_t requestLength, void* reply, uint32_t replyLength) {
  ZARN_CHECKED(zarn::GetMixerMeters(s, request, requestLength, reply, replyLength));
}
void SLHost::GetMixerCapacity(uint32_t* firstCount, uint32_t* secondCount, uint32_t* capacity) {
  ZARN_CHECKED(zarn::GetMixerCapacity(s, firstCount, sizeof(uint32_t), secondCount, sizeof(uint32_t), capacity,
                                      sizeof(uint32_t)));
}
void SLHost::GetDSPResourcePercent(uint32_t* firstLoad, uint32_t* secondLoad) {
  ZARN_CHECKED(zarn::GetDSPResourcePercent(s, firstLoad, sizeof(uint32_t), secondLoad, sizeof(uint32_t)));
}

// Monitoring.
bool SLHost::GetMonitorTakeover() { return ZARN_CHECKED(zarn::GetMonitorTakeover(s)) != 0; }
bool SLHost::AreClientBuffersUnmapped() { return ZARN_CHECKED(zarn::AreClientBuffersUnmapped(s)) != 0; }
bool SLHost::IsConfigChangeOpen() { return ZARN_CHECKED(zarn::IsConfigChangeOpen(s)) != 0; }
uint32_t SLHost::GetStoredCardValue() { return ZARN_CHECKED(zarn::GetStoredCardValue(s)); }
void SLHost::SetStoredCardValue(uint32_t value) { ZARN_CHECKED(zarn::SetStoredCardValue(s, value)); }
bool SLHost::IsInputMonitoringTaken() {
  if (ZARN_CHECKED(zarn::GetMonitorTakeover(s)) != 0) return true;
  return ZARN_CHECKED(zarn::AreClientBuffersUnmapped(s)) == 0;
}
void SLHost::SetMonitorTakeover(bool on) { ZARN_CHECKED(zarn::SetMonitorTakeover(s, on ? 1 : 0)); }

// Interfaces.
uint32_t SLHost::GetInterfaceCount() { return ZARN_CHECKED(zarn::GetInterfaceCount(s)); }
uint32_t SLHost::CountPresentInterfaces() {
  const uint32_t slots = GetInterfaceCount();
  uint32_t present = 0;
  for (uint32_t slot = 0; slot < slots; ++slot) present += ZARN_CHECKED(zarn::IsInterfacePresent(s, slot)) != 0;
  return present;
}
void SLHost::GetInterfaceId(uint32_t slot, uint8_t id[8]) {
  uint64_t value = 0;
  std::memset(id, 0, 8);
  ZARN_CHECKED(zarn::GetInterfaceId(s, &value, sizeof(value), slot));
  std::memcpy(id, &value, 8);
}
bool SLHost::IsInterfacePresent(uint32_t slot) { return ZARN_CHECKED(zarn::IsInterfacePresent(s, slot)) != 0; }
void SLHost::GetInterfaceSlotName(uint32_t slot, char* name) {
  WCHAR wide[kNameUnits] = {};
  ZARN_CHECKED(zarn::GetInterfaceSlotName(s, slot, wide, kNameUnits));
  Narrow(wide, name);
}
uint32_t SLHost::GetInterfaceModelNumber(uint64_t interfaceId) {
  return ZARN_CHECKED(zarn::GetInterfaceModelNumber(s, interfaceId));
}
bool SLHost::GetInterfaceClockSourceName(uint64_t interfaceId, uint32_t index, char* name) {
  WCHAR wide[kNameUnits] = {};
  const uint32_t exists = ZARN_CHECKED(zarn::GetInterfaceClockSourceName(s, interfaceId, index, wide, kNameUnits));
  if (!exists) {
    if (name) name[0] = '\0';
    return false;
  }
  Narrow(wide, name);
  return true;
}
uint32_t SLHost::GetBankFormat(uint64_t interfaceId, uint32_t bank) {
  return ZARN_CHECKED(zarn::GetBankFormat(s, interfaceId, bank));
}
uint32_t SLHost::GetInterfaceSyncBank(uint64_t interfaceId) {
  return ZARN_CHECKED(zarn::GetInterfaceSyncBank(s, interfaceId));
}
void SLHost::SetInterfaceSyncBank(uint64_t interfaceId, uint32_t bank) {
  ZARN_CHECKED(zarn::SetInterfaceSyncBank(s, interfaceId, bank));
}
void SLHost::ClearInterfaceSyncBank(uint64_t interfaceId) { ZARN_CHECKED(zarn::ClearInterfaceSyncBank(s, interfaceId)); }

// Talkback.
bool SLHost::HasCardMixer() { return ZARN_CHECKED(zarn::HasCardMixer(s)) != 0; }
void SLHost::SetTalkbackInput(uint32_t channel) { ZARN_CHECKED(zarn::SetTalkbackInput(s, channel)); }
void SLHost::SetListenbackInput(uint32_t channel) { ZARN_CHECKED(zarn::SetListenbackInput(s, channel)); }
uint32_t SLHost::GetTalkbackDimLevel() { return ZARN_CHECKED(zarn::GetTalkbackDimLevel(s)); }
uint32_t SLHost::GetListenbackDimLevel() { return ZARN_CHECKED(zarn::GetListenbackDimLevel(s)); }
void SLHost::SetTalkbackDimLevel(uint32_t level) { ZARN_CHECKED(zarn::SetTalkbackDimLevel(s, level)); }
void SLHost::SetListenbackDimLevel(uint32_t level) { ZARN_CHECKED(zarn::SetListenbackDimLevel(s, level)); }
bool SLHost::GetListenbackOutput(uint32_t position) {
  if (position >= fOutputPairs.size()) return false;
  return ZARN_CHECKED(zarn::GetListenbackOutput(s, fOutputPairs[position] / 2)) != 0;
}
void SLHost::SetListenbackOutput(uint32_t position, bool on) {
  if (position >= fOutputPairs.size()) return;
  ZARN_CHECKED(zarn::SetListenbackOutput(s, fOutputPairs[position] / 2, on ? 1 : 0));
  CommitMixerChanges();
}
bool SLHost::GetTalkback() { return ZARN_CHECKED(zarn::GetTalkback(s)) != 0; }
bool SLHost::GetListenback() { return ZARN_CHECKED(zarn::GetListenback(s)) != 0; }
bool SLHost::GetTalkbackLink() { return ZARN_CHECKED(zarn::GetTalkbackLink(s)) != 0; }
void SLHost::SetTalkback(bool on) { ZARN_CHECKED(zarn::SetTalkback(s, on ? 1 : 0)); }
void SLHost::SetListenback(bool on) { ZARN_CHECKED(zarn::SetListenback(s, on ? 1 : 0)); }
void SLHost::SetTalkbackLink(bool on) { ZARN_CHECKED(zarn::SetTalkbackLink(s, on ? 1 : 0)); }
uint32_t SLHost::GetTalkbackInput() { return ZARN_CHECKED(zarn::GetTalkbackInput(s)); }
uint32_t SLHost::GetListenbackInput() { return ZARN_CHECKED(zarn::GetListenbackInput(s)); }
bool SLHost::GetTalkbackOutput(uint32_t position) {
  if (position >= fOutputPairs.size()) return false;
  return ZARN_CHECKED(zarn::GetTalkbackOutput(s, fOutputPairs[position] / 2)) != 0;
}
void SLHost::SetTalkbackOutput(uint32_t position, bool on) {
  if (position >= fOutputPairs.size()) return;
  ZARN_CHECKED(zarn::SetTalkbackOutput(s, fOutputPairs[position] / 2, on ? 1 : 0));
  CommitMixerChanges();
}

}  // namespace zarn
