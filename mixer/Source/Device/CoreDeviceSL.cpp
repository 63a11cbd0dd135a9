// CoreDeviceSL: construction and teardown, the status word, the parameter
// sends, the reads of the card's mixer, meters and DSP load.
#include "mixer/Source/Device/CoreDeviceSL.h"

#include <cstdio>

#include "clientapi/sl/ZARN_Exception.h"
#include "framework/items/LocalizedString.h"
#include "framework/items/Preference.h"
#include "mixer/Source/Device/DriverCallSupport.h"
#include "mixer/app/BusNames.h"
#include "mixer/model/device/Device.h"
#include "mixer/model/values/Value.h"

using driver_call::Integer;
using driver_call::IsOne;
using driver_call::SetAndAnnounce;
using driver_call::Unsigned;
using driver_call::UpdateIfChanged;

namespace {

// The tick runs at 30 Hz: the links are polled every 15th, each half second.
constexpr uint32_t kTicksPerLinkPoll = 15;

uint32_t PartnerOf(uint32_t channel) { return channel ^ 1u; }

void Silently(Value* value, float v) {
  if (value) value->SetFromHardware(v, 0);
}

// Read at construction every Value is set and announced; read again after a
// driver event only the ones that changed.
void Update(Value* value, float v, bool polled) {
  if (polled)
    UpdateIfChanged(value, v);
  else
    SetAndAnnounce(value, v);
}

float Bool(bool on) { return on ? 1.0f : 0.0f; }

void Diagnostic(const char* step, const zarn::ZARN_Exception& e) {
  std::fprintf(stderr, "CoreDeviceSL: %s failed while closing (code %d) %.80s\n", step, int(e.code), e.text);
}

}  // namespace

CoreDeviceSL::CoreDeviceSL(DeviceControllerClient* owner, Device* device, const DeviceInfo& info)
    : fDeviceInfo(info),
      fInputStrips(this, kChannels),
      fOutputStrips(this, kChannels),
      fHostInputStrips(this, kChannels),
      fHostOutputStrips(this, kChannels),
      fControllerClient(owner),
      fDevice(device) {
  // The English word is the key, and the text where no table translates it.
  UString prefix = Orvanta::GetLocalizedString("Mix");
  if (prefix.IsEmpty()) prefix = UString(u"Mix");
  fBusNames = std::make_unique<BusNames>(fDevice, kMixes, prefix);
  fBridge = std::make_unique<Strandlok::StrandlokBridge>(this);
  fBridge->Register();
  try {
    if (fDevice) {
      fDevice->SetCoreDevice(this);
      fDevice->ForAllValues(Device::kAttachCoreDevice);
    }
    // Every output pair is one stereo strip: a mix.
    for (uint32_t s = 0; s < kMixes; ++s) fOutputStrips.JoinPair(s);
    RefreshMaps();
    for (uint32_t i = 0; i < kChannels; ++i)
      Silently(Find(kInputProperty, i, kInput, kInputIsStereoPair), Bool(fInputStrips.IsStereoStrip(i)));
    if (fDevice)
      SetAndAnnounce(fDevice->GetDeviceValue(kSampleRate), Silent() ? 0.0f : float(fBridge->GetSampleRate()));
    fBusNames->PushToDevice();
    if (!Silent()) {
      RefreshMaps();
      ValidateActiveMix();
      RebuildChannelNames();
      RefreshCategoryNames();
    }
    ReadMixerFromHardware();
    ReadTalkbackFromHardware();
    UpdateAllDisplayedPans();
    UpdateAllDisplayedFaders();
  } catch (...) {
    // No core device exists then: the model keeps no link to it and the
    // driver no client whose callback names a bridge about to go.
    UnlinkDevice();
    fBridge->SetClient(nullptr);
    try {
      fBridge->Unregister();
    } catch (...) {
    }
    throw;
  }
}

CoreDeviceSL::~CoreDeviceSL() {
  fBridge->SetClient(nullptr);
  try {
    Value* left = fDevice ? fDevice->GetDeviceValue(kScopeLHostInID) : nullptr;
    Value* right = fDevice ? fDevice->GetDeviceValue(kScopeRHostInID) : nullptr;
    if (left || right) {
      Orvanta::Preference prefs(fDeviceInfo.fUniqueID);
      if (left) prefs.SetSInt32(UString(u"ScopeLHostInID"), Integer(left->GetValue()));
      if (right) prefs.SetSInt32(UString(u"ScopeRHostInID"), Integer(right->GetValue()));
    }
  } catch (...) {
    std::fprintf(stderr, "CoreDeviceSL: the analysis inputs were not saved\n");
  }
  // A failure here must not end the program from a destructor: the driver
  // keeps its settings or the client goes with the session.
  try {
    fBridge->SaveDriverPrefs();
  } catch (const zarn::ZARN_Exception& e) {
    Diagnostic("SaveDriverPrefs", e);
  }
  if (fBridge->ClientId() != 0) {
    try {
      fBridge->Unregister();
    } catch (const zarn::ZARN_Exception& e) {
      Diagnostic("UnregisterClient", e);
    }
  }
  UnlinkDevice();
}

void CoreDeviceSL::UnlinkDevice() {
  if (fDevice && fDevice->GetCoreDevice() == this) {
    fDevice->SetCoreDevice(nullptr);
    fDevice->ForAllValues(Device::kAttachCoreDevice);
  }
}

// ---------------------------------------------------------------------------
// Status.

uint32_t CoreDeviceSL::GetStatusFlags() {
  if (fStatus.Get() & ~kCoreStatusSilent) Refresh();
  return fStatus.Get();
}

void CoreDeviceSL::OnDriverEvent(uint32_t code) {
  // The card session's notification thread: only the flag; the re-read
  // waits for the UI thread's tick.
  if (code == 4 || code == 5) fStatus.Set(kCoreStatusChanged);
}

void CoreDeviceSL::Refresh() {
  if (Silent()) return;
  RefreshMaps();
  ValidateActiveMix();
  RebuildChannelNames();
  RefreshCategoryNames();
  // Another client may have changed the mixer: the Values follow the card
  // (a pairing the user changed and has not committed yet stays).
  if (!fPairingDirty) ReadPairings(true);
  ReadCells(true);
  ReadTalkback(true);
  UpdateAllDisplayedPans();
  UpdateAllDisplayedFaders();
}

void CoreDeviceSL::RefreshMaps() {
  fInputStrips.Refresh();
  fOutputStrips.Refresh();
  fHostInputStrips.Refresh();
  fHostOutputStrips.Refresh();
}

void CoreDeviceSL::ValidateActiveMix() {
  if (fOutputStrips.StripPosition(fActiveMix) != ChannelStripMap::kNone) return;
  if (fOutputStrips.VisibleStripCount() == 0) {
    fActiveMix = 0;
    if (fDevice) SetAndAnnounce(fDevice->GetDeviceValue(kActiveBus), 0.0f);
    return;
  }
  const uint32_t first = fOutputStrips.VisibleStripAt(0);
  if (first < kMixes) SetActiveMix(first);
}

void CoreDeviceSL::SetActiveMix(uint32_t mix) {
  fActiveMix = mix;
  if (fDevice) SetAndAnnounce(fDevice->GetDeviceValue(kActiveBus), float(mix));
}

// ---------------------------------------------------------------------------
// Over the bridge.

bool CoreDeviceSL::IsChannelEnabled(const ChannelStripMap* map, uint32_t channel) {
  uint8_t active = 0;
  if (map == &fInputStrips || map == &fHostInputStrips) {
    uint8_t enabled = 0;
    GetInputState(channel, active, enabled);
    return map == &fInputStrips ? active != 0 : active != 0 && enabled != 0;
  }
  if (map == &fOutputStrips || map == &fHostOutputStrips) {
    int32_t enabled = 0;
    GetOutputState(channel, active, enabled);
    return map == &fOutputStrips ? active != 0 : active != 0 && enabled == -1;
  }
  return false;
}

void CoreDeviceSL::GetInputState(uint32_t channel, uint8_t& active, uint8_t& enabled) {
  fBridge->GetInputInfo(channel, active, enabled);
}

void CoreDeviceSL::GetOutputState(uint32_t channel, uint8_t& active, int32_t& enabled) {
  fBridge->GetOutputInfo(channel, active, enabled);
}

uint32_t CoreDeviceSL::ChannelNumberInBank(uint32_t channel) {
  uint8_t active = 0, enabled = 0;
  GetInputState(channel, active, enabled);
  return active ? fBridge->GetChannelIndexInBank(channel) : 0;
}

uint32_t CoreDeviceSL::LiveInputCount(uint32_t output) {
  return output >= kChannels ? 0 : fBridge->GetBusLiveInputCount(output);
}

bool CoreDeviceSL::IsCellWithinCapacity(uint32_t input, uint32_t mix) {
  if (input >= kChannels || mix >= kMixes) return false;
  return fBridge->IsMixCellWithinCapacity(2 * mix, input);
}

uint32_t CoreDeviceSL::CountPresentInterfaces() {
  const uint32_t slots = fBridge->GetInterfaceCount();
  uint32_t present = 0;
  for (uint32_t s = 0; s < slots; ++s)
    if (fBridge->IsInterfacePresent(s)) ++present;
  return present;
}

uint32_t CoreDeviceSL::MeterBatchSize() { return fBridge->GetCardType() < 2 ? 24 : 48; }

Value* CoreDeviceSL::Find(uint32_t kind, uint32_t channel, uint32_t section, uint32_t parameter) const {
  if (!fDevice) return nullptr;
  return fDevice->GetValueByID(BuildParamID(kind, channel, section, parameter));
}

Value* CoreDeviceSL::Cell(uint32_t mix, uint32_t input, uint32_t parameter) const {
  return Find(kBusInputProperty, mix, input, parameter);
}

float CoreDeviceSL::CellValue(uint32_t mix, uint32_t input, uint32_t parameter, float missing) const {
  Value* value = Cell(mix, input, parameter);
  return value ? value->GetValue() : missing;
}

bool CoreDeviceSL::IsStereo(uint32_t input) const {
  Value* pair = Find(kInputProperty, input, kInput, kInputIsStereoPair);
  return pair && pair->GetValue() == 1.0f;
}

// ---------------------------------------------------------------------------
// Senders.

void CoreDeviceSL::SendInputSwitch(uint32_t input, bool on) {
  if (!Silent()) fBridge->SetInputSwitch(input, on);
}
void CoreDeviceSL::SendInputTrim(uint32_t input, uint32_t trim) {
  if (!Silent()) fBridge->SetInputTrim(input, trim);
}
void CoreDeviceSL::SendMixInputSolo(uint32_t input, uint32_t mix, bool on) {
  if (!Silent()) fBridge->SetMixInputSolo(2 * mix, input, on);
}
void CoreDeviceSL::SendMixInputMute(uint32_t input, uint32_t mix, bool on) {
  if (!Silent()) fBridge->SetMixInputMute(2 * mix, input, on);
}
void CoreDeviceSL::SendMixInputLevel(uint32_t input, uint32_t mix, uint32_t level) {
  if (!Silent()) fBridge->SetMixInputLevel(2 * mix, input, level);
}
void CoreDeviceSL::SendMixInputPan(uint32_t input, uint32_t mix, uint32_t pan) {
  if (!Silent()) fBridge->SetMixInputPan(2 * mix, input, pan);
}
void CoreDeviceSL::SendMixInputBalance(uint32_t input, uint32_t mix, uint32_t balance) {
  if (Silent()) return;
  fBridge->SetMixInputBalance(2 * mix, input, balance);
  fBridge->SetMixInputBalance(2 * mix, PartnerOf(input), balance);
}
void CoreDeviceSL::SendMixInputWidth(uint32_t input, uint32_t mix, uint32_t width) {
  if (Silent()) return;
  fBridge->SetMixInputWidth(2 * mix, input, width);
  fBridge->SetMixInputWidth(2 * mix, PartnerOf(input), width);
}
void CoreDeviceSL::SendMixInputBalanceWidthPref(uint32_t input, uint32_t mix, bool widthMode) {
  if (Silent()) return;
  fBridge->SetMixInputBalanceWidthPref(2 * mix, input, widthMode);
  fBridge->SetMixInputBalanceWidthPref(2 * mix, PartnerOf(input), widthMode);
}

// ---------------------------------------------------------------------------
// Parameter changes.

void CoreDeviceSL::EndParamBurst() {
  fInBurst = false;
  UpdateAllDisplayedPans();
  UpdateAllDisplayedFaders();
}

void CoreDeviceSL::SetParamText(ParamID id, const UString& text) {
  if (KindOfParamID(id) == kBusProperty && SectionOfParamID(id) == 0 && ParameterOfParamID(id) == kBusName)
    fBusNames->SetName(ChannelOfParamID(id), text);
}

void CoreDeviceSL::GetParamText(ParamID id, UString& text) {
  if (KindOfParamID(id) != kBusProperty || SectionOfParamID(id) != 0) return;
  const uint32_t mix = ChannelOfParamID(id);
  switch (ParameterOfParamID(id)) {
    case kBusName: fBusNames->GetName(mix, text); break;
    case kBusNameDefault: fBusNames->GetDefaultName(mix, text); break;
    case kBusOutputName: MixOutputName(mix, text); break;
    default: break;
  }
}

void CoreDeviceSL::SetParamValue(ParamID id, float value, uint32_t) {
  // A mix is one of the card's 48 output pairs by number. The model's mix
  // count counts the shown pairs only, so with the outputs of a first slot
  // absent the pairs of the next would be out of reach: the bound is the
  // model's number of buses.
  const uint32_t kind = KindOfParamID(id);
  const uint32_t channel = ChannelOfParamID(id);
  const uint32_t section = SectionOfParamID(id);
  const uint32_t parameter = ParameterOfParamID(id);
  switch (kind) {
    case kInputProperty:
      if (section == kInput && fDevice && channel < fDevice->InputChannelCount())
        SetInputParam(channel, parameter, value);
      break;
    case kBusInputProperty:
      if (fDevice && channel < fDevice->BusCount() && section < fDevice->InputChannelCount())
        SetMixInputParam(channel, section, parameter, value);
      break;
    case kBusProperty:
      if (fDevice && channel < fDevice->BusCount() && !Silent()) SetBusParam(channel, parameter, value);
      break;
    case kOutputProperty:
      if (section == kMaster) {
        if (parameter == kTalkbackOutput) fBridge->SetTalkbackOutput(channel / 2, IsOne(value));
        if (parameter == kListenbackOutput) fBridge->SetListenbackOutput(channel / 2, IsOne(value));
      }
      break;
    case kTalkbackProperty: SetTalkbackParam(parameter, value); break;
    case kDeviceProperty: SetDeviceParam(parameter, value); break;
    default: break;
  }
}

void CoreDeviceSL::SetInputParam(uint32_t channel, uint32_t parameter, float value) {
  const uint32_t partner = PartnerOf(channel);
  const bool mirror = IsStereo(channel) && !fInBurst;
  switch (parameter) {
    case kInputOnParam: {
      const bool on = IsOne(value);
      SendInputSwitch(channel, on);
      if (mirror) {
        Silently(Find(kInputProperty, partner, kInput, kInputOnParam), value);
        SendInputSwitch(partner, on);
      }
      break;
    }
    case kInputTrim: {
      const uint32_t trim = Unsigned(value);
      SendInputTrim(channel, trim);
      if (mirror) {
        Silently(Find(kInputProperty, partner, kInput, kInputTrim), value);
        SendInputTrim(partner, trim);
      }
      break;
    }
    case kInputIsStereoPair:
      fPairingDirty = true;
      if (!fInBurst) ApplyStereoPairing(channel, value);
      break;
    default: break;
  }
}

void CoreDeviceSL::SetMixInputParam(uint32_t mix, uint32_t input, uint32_t parameter, float value) {
  const uint32_t partner = PartnerOf(input);
  const bool mirror = IsStereo(input) && !fInBurst;
  switch (parameter) {
    case kInputSolo:
      SendMixInputSolo(input, mix, IsOne(value));
      if (mirror) {
        Silently(Cell(mix, partner, kInputSolo), value);
        SendMixInputSolo(partner, mix, IsOne(value));
      }
      break;
    case kInputMute:
      SendMixInputMute(input, mix, IsOne(value));
      if (mirror) {
        Silently(Cell(mix, partner, kInputMute), value);
        SendMixInputMute(partner, mix, IsOne(value));
      }
      break;
    case kInputPan: SendMixInputPan(input, mix, Unsigned(value)); break;
    case kInputFader: SendMixInputLevel(input, mix, Unsigned(value)); break;
    case kInputBalance: SendMixInputBalance(input, mix, Unsigned(value)); break;
    case kInputWidth: SendMixInputWidth(input, mix, Unsigned(value)); break;
    case kInputBalanceWidthPref:
      SendMixInputBalanceWidthPref(input, mix, IsOne(value));
      if (!fInBurst) {
        ApplyBalanceWidthPref(input, mix, value);
        UpdateDisplayedPan(input, mix);
      }
      break;
    case kChannelDisplayedPan: ApplyDisplayedPan(input, mix, value); break;
    case kChannelDisplayedFader: ApplyDisplayedFader(input, mix, value); break;
    default: break;
  }
}

void CoreDeviceSL::SetBusParam(uint32_t mix, uint32_t parameter, float value) {
  if (parameter == kBusMute) fBridge->SetMixMute(2 * mix, IsOne(value));
  if (parameter == kBusFader) fBridge->SetMixFader(2 * mix, Unsigned(value));
}

void CoreDeviceSL::SetTalkbackParam(uint32_t parameter, float value) {
  auto find = [&](uint32_t p) -> Value* { return fDevice ? fDevice->GetDeviceValue(p) : nullptr; };
  const bool on = IsOne(value);
  switch (parameter) {
    case kTalkbackInput: fBridge->SetTalkbackInput(Unsigned(value)); break;
    case kListenbackInput: fBridge->SetListenbackInput(Unsigned(value)); break;
    case kTalkbackAttLevel: fBridge->SetTalkbackDimLevel(Unsigned(value)); break;
    case kListenbackAttLevel: fBridge->SetListenbackDimLevel(Unsigned(value)); break;
    case kTalkbackEnable: {
      fBridge->SetTalkback(on);
      SetAndAnnounce(find(kTalkbackEnable), Bool(on));
      Value* link = find(kTalkbackLink);
      if (link && link->GetValue() == 1.0f) SetAndAnnounce(find(kListenbackEnable), Bool(on));
      break;
    }
    case kListenbackEnable:
      fBridge->SetListenback(on);
      SetAndAnnounce(find(kListenbackEnable), Bool(on));
      break;
    case kTalkbackLink:
      fBridge->SetTalkbackLink(on);
      SetAndAnnounce(find(kTalkbackLink), Bool(on));
      break;
    default: break;
  }
}

void CoreDeviceSL::SetDeviceParam(uint32_t parameter, float value) {
  if (parameter == kActiveBus) {
    const uint32_t mix = Unsigned(value);
    if (mix < kMixes) SetActiveMix(mix);
  } else if (parameter == kResyncParam) {
    fBridge->ResyncInterfaces();
  }
}

void CoreDeviceSL::CommitEdit(bool) {
  if (Silent()) return;
  bool changed = false;
  if (fPairingDirty) {
    for (uint32_t i = 0; i + 1 < kChannels; i += 2) {
      Value* pair = Find(kInputProperty, i, kInput, kInputIsStereoPair);
      if (!pair) continue;
      const bool wanted = pair->GetValue() == 1.0f;
      if (wanted == fInputStrips.IsStereoStrip(i)) continue;
      const uint32_t strip = fInputStrips.StripOfChannel(i);
      if (strip == ChannelStripMap::kNone) continue;
      if (wanted)
        fInputStrips.JoinPair(strip);
      else
        fInputStrips.SplitPair(strip);
      // The odd channel's mark follows its strip too.
      Silently(Find(kInputProperty, i + 1, kInput, kInputIsStereoPair), Bool(wanted));
      changed = true;
    }
  }
  if (changed) {
    if (fControllerClient) fControllerClient->RefreshFromDevice();
    UpdateAllDisplayedPans();
    UpdateAllDisplayedFaders();
    for (uint32_t i = 0; i < kChannels; ++i) fBridge->SetInputPairing(i, fInputStrips.StripOfChannel(i));
  }
  fBridge->CommitMixer();
  fPairingDirty = false;
}

// ---------------------------------------------------------------------------
// Reads.

void CoreDeviceSL::ReadMixerFromHardware() {
  ReadPairings(false);
  ReadCells(false);
  int32_t left = 0;
  int32_t right = 1;
  try {
    Orvanta::Preference prefs(fDeviceInfo.fUniqueID);
    prefs.GetSInt32(UString(u"ScopeLHostInID"), left);
    prefs.GetSInt32(UString(u"ScopeRHostInID"), right);
  } catch (...) {
    // Without readable preferences the scopes show the first two inputs.
  }
  if (fDevice) {
    SetAndAnnounce(fDevice->GetDeviceValue(kScopeLHostInID), float(left));
    SetAndAnnounce(fDevice->GetDeviceValue(kScopeRHostInID), float(right));
  }
}

void CoreDeviceSL::ReadPairings(bool polled) {
  // Two inputs are one stereo strip exactly when the driver holds one
  // pairing number for both.
  bool pairs[kChannels / 2] = {};
  for (uint32_t i = 0; i < kChannels; i += 2)
    pairs[i / 2] = fBridge->GetInputPairing(i) == fBridge->GetInputPairing(i + 1);
  bool differs = !polled;
  for (uint32_t i = 0; i < kChannels && !differs; i += 2) differs = pairs[i / 2] != fInputStrips.IsStereoStrip(i);
  if (differs) {
    fInputStrips.ResetToMono();
    uint32_t strip = 0;
    for (uint32_t i = 0; i < kChannels; i += 2) {
      if (pairs[i / 2]) {
        fInputStrips.JoinPair(strip);
        strip += 1;
      } else {
        strip += 2;
      }
    }
    fInputStrips.Refresh();
  }
  for (uint32_t i = 0; i < kChannels; i += 2) {
    Update(Find(kInputProperty, i, kInput, kInputIsStereoPair), Bool(pairs[i / 2]), polled);
    // The odd channel's mark follows its strip as well.
    Silently(Find(kInputProperty, i + 1, kInput, kInputIsStereoPair), Bool(pairs[i / 2]));
  }
}

void CoreDeviceSL::ReadCells(bool polled) {
  for (uint32_t j = 0; j < kChannels; ++j) {
    if (Value* on = Find(kInputProperty, j, kInput, kInputOnParam)) Update(on, Bool(fBridge->GetInputSwitch(j)), polled);
    if (Value* trim = Find(kInputProperty, j, kInput, kInputTrim)) Update(trim, float(fBridge->GetInputTrim(j)), polled);
  }
  for (uint32_t k = 0; k < kMixes; ++k) {
    const uint32_t l = 2 * k;
    if (Value* v = Find(kBusProperty, k, kMix, kBusMute)) Update(v, Bool(fBridge->GetMixMute(l)), polled);
    if (Value* v = Find(kBusProperty, k, kMix, kBusFader)) Update(v, float(fBridge->GetMixFader(l)), polled);
    for (uint32_t m = 0; m < kChannels; ++m) {
      if (Value* v = Cell(k, m, kInputSolo)) Update(v, Bool(fBridge->GetMixInputSolo(l, m)), polled);
      if (Value* v = Cell(k, m, kInputMute)) Update(v, Bool(fBridge->GetMixInputMute(l, m)), polled);
      if (Value* v = Cell(k, m, kInputPan)) Update(v, float(fBridge->GetMixInputPan(l, m)), polled);
      if (Value* v = Cell(k, m, kInputFader)) Update(v, float(fBridge->GetMixInputLevel(l, m)), polled);
      if (Value* v = Cell(k, m, kInputBalance)) Update(v, float(fBridge->GetMixInputBalance(l, m)), polled);
      if (Value* v = Cell(k, m, kInputWidth)) Update(v, float(fBridge->GetMixInputWidth(l, m)), polled);
      if (Value* v = Cell(k, m, kInputBalanceWidthPref))
        Update(v, Bool(fBridge->GetMixInputBalanceWidthPref(l, m)), polled);
    }
  }
}

void CoreDeviceSL::ReadTalkbackFromHardware() { ReadTalkback(false); }

void CoreDeviceSL::ReadTalkback(bool polled) {
  if (!fDevice) return;
  auto device = [&](uint32_t p) { return fDevice->GetDeviceValue(p); };
  if (Value* v = device(kTalkbackInput)) Update(v, float(fBridge->GetTalkbackInput()), polled);
  if (Value* v = device(kListenbackInput)) Update(v, float(fBridge->GetListenbackInput()), polled);
  if (Value* v = device(kTalkbackAttLevel)) Update(v, float(fBridge->GetTalkbackDimLevel()), polled);
  if (Value* v = device(kListenbackAttLevel)) Update(v, float(fBridge->GetListenbackDimLevel()), polled);
  if (Value* v = device(kTalkbackEnable)) Update(v, Bool(fBridge->GetTalkback()), polled);
  if (Value* v = device(kListenbackEnable)) Update(v, Bool(fBridge->GetListenback()), polled);
  if (Value* v = device(kTalkbackLink)) Update(v, Bool(fBridge->GetTalkbackLink()), polled);
  for (uint32_t i = 0; i < kChannels; ++i) {
    if (Value* v = fDevice->GetOutputValue(i, kMaster, kTalkbackOutput))
      Update(v, Bool(fBridge->GetTalkbackOutput(i / 2)), polled);
    if (Value* v = fDevice->GetOutputValue(i, kMaster, kListenbackOutput))
      Update(v, Bool(fBridge->GetListenbackOutput(i / 2)), polled);
  }
}

// ---------------------------------------------------------------------------
// The tick.

void CoreDeviceSL::PollMeters() {
  const uint32_t batch = MeterBatchSize();
  Strandlok::MeterRequest request{};
  Strandlok::MeterReply reply{};
  request.outputChannel = 2 * fActiveMix;
  const uint32_t inputs = fDevice ? fDevice->InputChannelCount() : 0;
  for (uint32_t i = 0; i < inputs && request.count < batch; ++i) {
    Value* meter = Cell(fActiveMix, i, kPostFaderLevelMeter);
    if (meter && meter->HasActiveListener()) request.channels[request.count++] = i;
  }
  try {
    if (!Silent()) {
      uint8_t active = 0;
      int32_t enabled = 0;
      GetOutputState(request.outputChannel, active, enabled);
      // An inactive output leaves the reply zeroed: its meters fall to 0.
      if (active) fBridge->GetMixerMeters(request, reply);
    }
  } catch (...) {
    return;
  }
  for (uint32_t p = 0; p < request.count; ++p) {
    const uint32_t input = request.channels[p];
    const uint32_t clip = reply.clipStates[p];
    SetAndAnnounce(Find(kInputProperty, input, kInput, kInputClipIndicator), clip == 1 ? 1.0f : clip == 2 ? 0.5f : 0.0f);
    SetAndAnnounce(Cell(fActiveMix, input, kPostFaderLevelMeter), float(reply.levels[p]));
  }
  SetAndAnnounce(Find(kBusProperty, fActiveMix, kMix, kBusLevelMeterL), float(reply.mixLeft));
  SetAndAnnounce(Find(kBusProperty, fActiveMix, kMix, kBusLevelMeterR), float(reply.mixRight));
  SetAndAnnounce(Find(kOutputProperty, 2 * fActiveMix, kOutput, kOutputLevel), float(reply.outputLeft));
  SetAndAnnounce(Find(kOutputProperty, 2 * fActiveMix + 1, kOutput, kOutputLevel), float(reply.outputRight));
}

bool CoreDeviceSL::ExchangeMessages(uint32_t) {
  // The card tells its clients of breakout boxes that arrived (or went) only
  // when its links are polled (event 4 once the change settled); the console
  // polls them itself every half second, as the card's own console does, so
  // boxes that settle after the sign-in reach it without another client.
  if (++fTicksSinceLinkPoll >= kTicksPerLinkPoll) {
    fTicksSinceLinkPoll = 0;
    fBridge->PollInterfaceConnections();
  }
  uint32_t first = 0, second = 0, capacity = 0;
  fBridge->GetMixerCapacity(first, second, capacity);
  if (fDevice) {
    // A card that reports no capacity has no load to show.
    const float load = capacity == 0 ? 0.0f : float(first + second) / float(capacity);
    SetAndAnnounce(fDevice->GetDeviceValue(kDSPResourcePercent), load);
    SetAndAnnounce(fDevice->GetDeviceValue(kFirstUsageParam), float(first));
    SetAndAnnounce(fDevice->GetDeviceValue(kSecondUsageParam), float(second));
    SetAndAnnounce(fDevice->GetDeviceValue(kCapacityParam), float(capacity));
  }
  uint32_t firstLoad = 0, secondLoad = 0;
  fBridge->GetDSPResourcePercent(firstLoad, secondLoad);
  if (fDevice) {
    SetAndAnnounce(fDevice->GetDeviceValue(kSecondLoadParam), float(secondLoad) / 100.0f);
    SetAndAnnounce(fDevice->GetDeviceValue(kFirstLoadParam), float(firstLoad) / 100.0f);
  }
  const uint32_t inputs = fDevice ? fDevice->InputChannelCount() : 0;
  for (uint32_t i = 0; i < inputs; ++i) {
    if (fInputStrips.StripPosition(fInputStrips.StripOfChannel(i)) == ChannelStripMap::kNone) continue;
    SetAndAnnounce(Cell(fActiveMix, i, kCellFitsParam), Bool(IsCellWithinCapacity(i, fActiveMix)));
  }
  return true;
}
