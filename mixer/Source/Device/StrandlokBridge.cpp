#include "mixer/Source/Device/StrandlokBridge.h"

#include <cstring>
#include <mutex>
#include <set>

#include "clientapi/common/NotificationCallbacks.h"
#include "clientapi/sl/CardOperations.h"
#include "clientapi/sl/ZARN_Exception.h"
#include "mixer/Source/Device/DriverCallSupport.h"

namespace Strandlok {

namespace {

// One checked call: a zeroed StatusBlock, the operation, the check.
template <class Op>
uint32_t Checked(Op&& op) {
  StatusBlock status{};
  const uint32_t result = op(&status);
  zarn::ZARN_Exception::ThrowIfError(status);
  return result;
}

#define SL(op, ...) Checked([&](StatusBlock* s) { return zarn::op(s, __VA_ARGS__); })
#define SL0(op) Checked([&](StatusBlock* s) { return zarn::op(s); })

uint32_t Flag(bool on) { return on ? 1u : 0u; }

template <class Op>
UString TextOf(Op&& op) {
  WCHAR text[StrandlokBridge::kTextCapacity] = {};
  Checked([&](StatusBlock* s) { return op(s, text); });
  return driver_call::BoundedText(text, StrandlokBridge::kTextCapacity);
}

// The bridges alive in the process. A notification names its bridge by
// address; one that arrives after its bridge went (it was queued before the
// client signed out) must not reach freed memory.
std::mutex gLiveLock;
std::set<const StrandlokBridge*>& LiveBridges() {
  static std::set<const StrandlokBridge*> live;
  return live;
}

}  // namespace

StrandlokBridge::StrandlokBridge(Client* client) : fClient(client) {
  std::lock_guard<std::mutex> lock(gLiveLock);
  LiveBridges().insert(this);
}

StrandlokBridge::~StrandlokBridge() {
  std::lock_guard<std::mutex> lock(gLiveLock);
  LiveBridges().erase(this);
}

uint32_t StrandlokBridge::Register() {
  const ClientTarget target{clientapi::CallbackWord(&StrandlokBridge::OnNotification), clientapi::ContextWord(this), 0};
  fClientId = SL(RegisterClient, kEventClient, target);
  return fClientId;
}

void StrandlokBridge::Unregister() { SL(UnregisterClient, fClientId); }

void StrandlokBridge::OnNotification(uint64_t context, uint32_t code, uint32_t, uint32_t) {
  auto* bridge = reinterpret_cast<StrandlokBridge*>(static_cast<uintptr_t>(context));
  // The client only sets a flag, so it is told under the lock that keeps
  // its bridge alive.
  std::lock_guard<std::mutex> lock(gLiveLock);
  if (bridge == nullptr || LiveBridges().count(bridge) == 0) return;
  Client* client = bridge->fClient.load();
  if (client == nullptr) return;
  try {
    client->OnDriverEvent(code);
  } catch (...) {
    // The notification thread must go on draining.
  }
}

bool StrandlokBridge::ProbeCard() { return SL(IsFeatureSupported, kCardPresentFeature) != 0; }

bool StrandlokBridge::IsFeatureSupported(uint32_t feature) { return SL(IsFeatureSupported, feature) != 0; }
void StrandlokBridge::ResyncInterfaces() { SL0(ResyncInterfaces); }
void StrandlokBridge::PollInterfaceConnections() { SL0(PollInterfaceConnections); }
void StrandlokBridge::SaveDriverPrefs() { SL0(SaveDriverPrefs); }
uint32_t StrandlokBridge::GetSampleRate() { return SL0(GetSampleRate); }

UString StrandlokBridge::GetInputChannelName(uint32_t channel) {
  return TextOf([&](StatusBlock* s, WCHAR* t) { return zarn::GetInputChannelName(s, channel, t, kTextCapacity); });
}
UString StrandlokBridge::GetOutputChannelName(uint32_t channel) {
  return TextOf([&](StatusBlock* s, WCHAR* t) { return zarn::GetOutputChannelName(s, channel, t, kTextCapacity); });
}
UString StrandlokBridge::GetInterfaceSlotName(uint32_t slot) {
  return TextOf([&](StatusBlock* s, WCHAR* t) { return zarn::GetInterfaceSlotName(s, slot, t, kTextCapacity); });
}

void StrandlokBridge::GetInputInfo(uint32_t channel, uint8_t& active, uint8_t& enabled) {
  // The driver writes a byte at each address; the words around them stay 0.
  uint32_t a = 0, e = 0;
  uint8_t monitor[8] = {};
  SL(GetInputInfo, channel, &a, &e, monitor, 1u);
  active = uint8_t(a);
  enabled = uint8_t(e);
}

void StrandlokBridge::GetOutputInfo(uint32_t channel, uint8_t& active, int32_t& enabled) {
  uint32_t a = 0, e = 0;
  SL(GetOutputInfo, channel, &a, &e);
  active = uint8_t(a);
  enabled = int32_t(e);
}

bool StrandlokBridge::GetInputSwitch(uint32_t channel) { return SL(GetInputSwitch, channel) != 0; }
void StrandlokBridge::SetInputSwitch(uint32_t channel, bool on) { SL(SetInputSwitch, channel, Flag(on)); }
uint32_t StrandlokBridge::GetInputTrim(uint32_t channel) { return SL(GetInputTrim, channel); }
void StrandlokBridge::SetInputTrim(uint32_t channel, uint32_t trim) { SL(SetInputTrim, channel, trim); }
uint32_t StrandlokBridge::GetChannelIndexInBank(uint32_t channel) { return SL(GetChannelIndexInBank, channel); }
void StrandlokBridge::CommitMixer() { SL0(CommitMixer); }

bool StrandlokBridge::GetMixInputSolo(uint32_t mix, uint32_t input) { return SL(GetMixInputSolo, mix, input) != 0; }
bool StrandlokBridge::GetMixInputMute(uint32_t mix, uint32_t input) { return SL(GetMixInputMute, mix, input) != 0; }
uint32_t StrandlokBridge::GetMixInputLevel(uint32_t mix, uint32_t input) { return SL(GetMixInputLevel, mix, input); }
uint32_t StrandlokBridge::GetMixInputPan(uint32_t mix, uint32_t input) { return SL(GetMixInputPan, mix, input); }
uint32_t StrandlokBridge::GetMixInputBalance(uint32_t mix, uint32_t input) {
  return SL(GetMixInputBalance, mix, input);
}
uint32_t StrandlokBridge::GetMixInputWidth(uint32_t mix, uint32_t input) { return SL(GetMixInputWidth, mix, input); }
bool StrandlokBridge::GetMixInputBalanceWidthPref(uint32_t mix, uint32_t input) {
  return SL(GetMixInputBalanceWidthPref, mix, input) != 0;
}
bool StrandlokBridge::IsMixCellWithinCapacity(uint32_t mix, uint32_t input) {
  return SL(IsMixCellWithinCapacity, mix, input) != 0;
}
bool StrandlokBridge::GetMixMute(uint32_t mix) { return SL(GetMixMute, mix) != 0; }
uint32_t StrandlokBridge::GetMixFader(uint32_t mix) { return SL(GetMixFader, mix); }
uint32_t StrandlokBridge::GetBusLiveInputCount(uint32_t mix) { return SL(GetBusLiveInputCount, mix); }

void StrandlokBridge::SetMixInputSolo(uint32_t mix, uint32_t input, bool on) {
  SL(SetMixInputSolo, mix, input, Flag(on));
}
void StrandlokBridge::SetMixInputMute(uint32_t mix, uint32_t input, bool on) {
  SL(SetMixInputMute, mix, input, Flag(on));
}
void StrandlokBridge::SetMixInputLevel(uint32_t mix, uint32_t input, uint32_t level) {
  SL(SetMixInputLevel, mix, input, level);
}
void StrandlokBridge::SetMixInputPan(uint32_t mix, uint32_t input, uint32_t pan) {
  SL(SetMixInputPan, mix, input, pan);
}
void StrandlokBridge::SetMixInputBalance(uint32_t mix, uint32_t input, uint32_t balance) {
  SL(SetMixInputBalance, mix, input, balance);
}
void StrandlokBridge::SetMixInputWidth(uint32_t mix, uint32_t input, uint32_t width) {
  SL(SetMixInputWidth, mix, input, width);
}
void StrandlokBridge::SetMixInputBalanceWidthPref(uint32_t mix, uint32_t input, bool widthMode) {
  SL(SetMixInputBalanceWidthPref, mix, input, Flag(widthMode));
}
void StrandlokBridge::SetMixMute(uint32_t mix, bool on) { SL(SetMixMute, mix, Flag(on)); }
void StrandlokBridge::SetMixFader(uint32_t mix, uint32_t level) { SL(SetMixFader, mix, level); }

void StrandlokBridge::GetMixerMeters(const MeterRequest& request, MeterReply& reply) {
  MeterRequest copy = request;
  SL(GetMixerMeters, &copy, uint32_t(sizeof copy), &reply, uint32_t(sizeof reply));
}

void StrandlokBridge::GetMixerCapacity(uint32_t& firstUsage, uint32_t& secondUsage, uint32_t& capacity) {
  uint32_t a = 0, b = 0, c = 0;
  SL(GetMixerCapacity, &a, 4u, &b, 4u, &c, 4u);
  firstUsage = a;
  secondUsage = b;
  capacity = c;
}

void StrandlokBridge::GetDSPResourcePercent(uint32_t& firstLoad, uint32_t& secondLoad) {
  uint32_t a = 0, b = 0;
  SL(GetDSPResourcePercent, &a, 4u, &b, 4u);
  firstLoad = a;
  secondLoad = b;
}

uint32_t StrandlokBridge::GetInterfaceCount() { return SL0(GetInterfaceCount); }
bool StrandlokBridge::IsInterfacePresent(uint32_t slot) { return SL(IsInterfacePresent, slot) != 0; }
void StrandlokBridge::SetTalkbackInput(uint32_t input) { SL(SetTalkbackInput, input); }
void StrandlokBridge::SetListenbackInput(uint32_t input) { SL(SetListenbackInput, input); }
void StrandlokBridge::SetTalkbackDimLevel(uint32_t level) { SL(SetTalkbackDimLevel, level); }
void StrandlokBridge::SetListenbackDimLevel(uint32_t level) { SL(SetListenbackDimLevel, level); }
void StrandlokBridge::SetTalkbackOutput(uint32_t pair, bool on) { SL(SetTalkbackOutput, pair, Flag(on)); }
void StrandlokBridge::SetListenbackOutput(uint32_t pair, bool on) { SL(SetListenbackOutput, pair, Flag(on)); }
uint32_t StrandlokBridge::GetTalkbackInput() { return SL0(GetTalkbackInput); }
uint32_t StrandlokBridge::GetListenbackInput() { return SL0(GetListenbackInput); }
uint32_t StrandlokBridge::GetTalkbackDimLevel() { return SL0(GetTalkbackDimLevel); }
uint32_t StrandlokBridge::GetListenbackDimLevel() { return SL0(GetListenbackDimLevel); }
bool StrandlokBridge::GetTalkbackOutput(uint32_t pair) { return SL(GetTalkbackOutput, pair) != 0; }
bool StrandlokBridge::GetListenbackOutput(uint32_t pair) { return SL(GetListenbackOutput, pair) != 0; }
bool StrandlokBridge::GetTalkback() { return SL0(GetTalkback) != 0; }
bool StrandlokBridge::GetListenback() { return SL0(GetListenback) != 0; }
bool StrandlokBridge::GetTalkbackLink() { return SL0(GetTalkbackLink) != 0; }
void StrandlokBridge::SetTalkback(bool on) { SL(SetTalkback, Flag(on)); }
void StrandlokBridge::SetListenback(bool on) { SL(SetListenback, Flag(on)); }
void StrandlokBridge::SetTalkbackLink(bool on) { SL(SetTalkbackLink, Flag(on)); }
void StrandlokBridge::SetInputPairing(uint32_t channel, uint32_t pairing) { SL(SetInputPairing, channel, pairing); }
uint32_t StrandlokBridge::GetInputPairing(uint32_t channel) { return SL(GetInputPairing, channel); }

uint32_t StrandlokBridge::GetCardType() {
  uint32_t type = 0;
  SL(GetCardType, &type);
  return type;
}

}  // namespace Strandlok
