#include "mixer/Source/Device/CoreDeviceWinFWFX.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "clientapi/fw/InterfaceOperations.h"
#include "framework/items/LocalizedString.h"
#include "framework/items/Preference.h"
#include "mixer/Source/Device/AnalysisSampleBlock.h"
#include "mixer/Source/Device/BufferedQuorlaParamTransceiver.h"
#include "mixer/Source/Device/ChannelEnabledMap.h"
#include "mixer/Source/Device/ClientApiServices.h"
#include "mixer/Source/Device/CoreDeviceHelpers.h"
#include "mixer/Source/Device/MixerMessageRecord.h"
#include "mixer/Source/Device/PhonesAssignEntry.h"
#include "mixer/Source/Device/QuorlaParamMsgParser.h"
#include "mixer/model/device/Device.h"
#include "mixer/app/BusNames.h"
#include "mixer/model/values/Value.h"
#include "mixer/model/wire/ParamHandler.h"
#include "mixer/model/wire/ParamIDTavrikmk3Converter.h"

namespace {

constexpr uint32_t kNone = ChannelStripMap::kNone;

// Parameter numbers this transport handles itself.
constexpr uint8_t kDevActiveBus = 1;
constexpr uint8_t kDevActiveIOID = 2;
constexpr uint8_t kDevPeakHoldTime = 3;
constexpr uint8_t kDevSampleRate = 5;
constexpr uint8_t kDevHashChannel = 9;
constexpr uint8_t kDevHashAddress = 10;
constexpr uint8_t kInIsStereoPair = 7;
constexpr uint8_t kInLongName = 8;
constexpr uint8_t kInUpperLimited = 22;
constexpr uint8_t kMixInPan = 3;
constexpr uint8_t kMixInBalance = 5;
constexpr uint8_t kMixInWidth = 6;
constexpr uint8_t kMixInBalanceWidthPref = 7;
constexpr uint8_t kMixInDisplayedPan = 8;
constexpr uint8_t kBusAssignParam = 1;
constexpr uint8_t kBusNameParam = 8;
constexpr uint8_t kBusOutputNameParam = 10;
constexpr uint8_t kOutLongName = 1;
constexpr uint8_t kTalkbackEnableParam = 26;
constexpr uint8_t kListenbackEnableParam = 27;
constexpr uint8_t kTalkbackLinkParam = 28;

constexpr uint32_t kMixes = 8;
constexpr uint32_t kChannels = 32;

UString Ascii(const char* text) {
  UString out;
  for (; *text; ++text) out += char16_t(uint8_t(*text));
  return out;
}

UString Decimal(uint32_t n) { return Ascii(std::to_string(n).c_str()); }

// A float Value truncated to a code; negative or NaN values give 0.
uint32_t Truncated(float v) {
  if (!(v > 0.0f)) return 0;
  if (v >= 4294967295.0f) return 0xFFFFFFFFu;
  return uint32_t(v);
}

float FloatOfBits(uint32_t bits) {
  float v;
  std::memcpy(&v, &bits, 4);
  return v;
}
uint32_t BitsOfFloat(float v) {
  uint32_t bits;
  std::memcpy(&bits, &v, 4);
  return bits;
}

void SetAndAnnounce(Value* value, float v, int flags = 0) {
  if (!value) return;
  value->SetFromHardwareAndNotify(v, flags);
}

}  // namespace

CoreDeviceWinFWFX::CoreDeviceWinFWFX(DeviceControllerClient* client, Device* device,
                                     const DeviceInfo& info)
    : fInfo(info), fClient(client), fDevice(device), fInputMap(this, kChannels),
      fOutputMap(this, kChannels) {
  fBusNames = std::make_unique<BusNames>(fDevice);
  if (fDevice) {
    fDevice->SetCoreDevice(this);
    fDevice->ForAllValues(Device::kAttachCoreDevice);
  }
  fEnabledMap = ChannelEnabledMap::ForDeviceType(fInfo.fDeviceType);
  for (uint32_t s = 0; s < kChannels / 2; ++s) fOutputMap.JoinPair(s);

  int32_t activeBus = -1;
  int32_t autoAssign = 0;
  try {
    Orvanta::Preference prefs(fInfo.fUniqueID);
    prefs.GetSInt32(UString(u"ActiveBus"), activeBus);
    prefs.GetSInt32(UString(u"AutoAssignPhones"), autoAssign);
  } catch (...) {
    // Without readable preferences the device starts on mix 0.
  }
  if (activeBus >= 0 && activeBus < int32_t(kMixes)) {
    fActiveMix = uint32_t(activeBus);
    if (fDevice) SetAndAnnounce(fDevice->GetDeviceValue(kDevActiveBus), float(fActiveMix));
  }

  fConverter = std::make_unique<ParamIDTavrikmk3Converter>(fDevice);
  fHandler = std::make_unique<ParamHandler>(this, fConverter.get());
  fTransceiver = std::make_unique<BufferedQuorlaParamTransceiver>(
      std::make_unique<QuorlaParamMsgParser>(fHandler.get()));
  UpdateMeterLayout();
  fMeters = std::make_unique<LevelMeterSubsystemFX>(this, fDevice, &fMeterLayout);

  // A driver error here leaves the device as read so far; the next settings
  // event re-reads it.
  try {
    Reconfigure();
  } catch (const CnslException&) {
  }
  fFollowActiveMix = autoAssign == 1;
  try {
    ApplyFirmwareFeatures();
  } catch (const CnslException&) {
  }
}

CoreDeviceWinFWFX::~CoreDeviceWinFWFX() {
  try {
    Orvanta::Preference prefs(fInfo.fUniqueID);
    prefs.SetSInt32(UString(u"ActiveBus"), int32_t(fActiveMix));
    prefs.SetSInt32(UString(u"AutoAssignPhones"), fFollowActiveMix ? 1 : 0);
  } catch (...) {
    // A preference that cannot be written is lost; the device still goes.
  }
  // The Values must not keep a link to a core device that is gone.
  if (fDevice && fDevice->GetCoreDevice() == this) {
    fDevice->SetCoreDevice(nullptr);
    fDevice->ForAllValues(Device::kAttachCoreDevice);
  }
  fTransceiver.reset();
  fHandler.reset();
  fConverter.reset();
  fEnabledMap.reset();
}

// ---------------------------------------------------------------------------
// Device state.

UString CoreDeviceWinFWFX::ReadFirmwareText() {
  WCHAR text[255] = {};
  CnslException error(__FILE__, __LINE__);
  zarnfw::GetDeviceInfoString(error.Status(), fInfo.fDeviceID, 1, text, 255);
  ThrowIfApiError(error);
  text[254] = 0;
  return UString(reinterpret_cast<const char16_t*>(text));
}

void CoreDeviceWinFWFX::ApplyFirmwareFeatures() {
  if (Silent()) return;
  const int32_t type = fInfo.fDeviceType;
  if (type != 12 && type != 13 && type != 16) return;
  const UString text = ReadFirmwareText();
  auto has = [&](const char* part) { return text.Find(Ascii(part)) >= 0; };
  if (type == 12 && (has("1.04") || has("1.06"))) fFeatures |= kFeatureEnabledIOCodes;
  if (type == 13 && has("1.01")) fFeatures |= kFeatureShiftedOutputCodes;
  if (type == 16 && fDevice) {
    static const char* const kKnown[] = {"1.01", "1.02", "1.03", "1.04", "1.05", "1.06"};
    bool known = false;
    for (const char* k : kKnown) known = known || has(k);
    if (!known) {
      for (uint32_t ch = 0; ch < InputChannelCount(); ++ch)
        if (Value* v = fDevice->GetInputValue(ch, 0, kInUpperLimited)) v->SetMaximum(30.0f);
    }
  }
}

int32_t CoreDeviceWinFWFX::RateIndex() const { return SampleRateToIndex(fSampleRate); }

void CoreDeviceWinFWFX::Reconfigure() {
  if (Silent() || !fDevice) return;
  CnslException error(__FILE__, __LINE__);
  const uint32_t word = zarnfw::GetMainConfigWord(error.Status(), fInfo.fDeviceID);
  ThrowIfApiError(error);
  CnslException rateError(__FILE__, __LINE__);
  const uint32_t rate = zarnfw::GetSampleRate(rateError.Status());
  ThrowIfApiError(rateError);
  fSampleRate = rate;
  const int32_t rateIndex = RateIndex();
  SetAndAnnounce(fDevice->GetDeviceValue(kDevSampleRate), float(rate));
  if (rateIndex > 3 && fActiveMix >= 4) SetActiveMix(0);

  auto mode = [&](int present, int format) {
    return (word >> present & 1) ? ((word >> format & 1) ? 1 : 2) : 0;
  };
  fOptical[0] = mode(0, 16);
  fOptical[1] = mode(1, 20);
  fOptical[2] = mode(8, 18);
  fOptical[3] = mode(9, 22);
  if (fEnabledMap)
    fEnabledMap->Update(rateIndex, fOptical[0], fOptical[1], fOptical[2], fOptical[3]);
  fInputMap.Refresh();
  fOutputMap.Refresh();
  // The meters follow the new layout and rate; a frame being collected is
  // dropped.
  UpdateMeterLayout();
  if (fMeters) fMeters->SetRateClass(int(SampleRateMultiplier(rateIndex)));

  UString name;
  for (uint32_t ch = 0; ch < kChannels; ++ch) {
    if (!InputChannelName(ch, name, 0)) continue;
    if (Value* v = fDevice->GetInputValue(ch, 0, kInLongName)) {
      v->SetStringSilently(name);
      v->NotifyControlSurfacesOfText(name);
      v->NotifyTextListeners(name, nullptr);
    }
  }
  for (uint32_t ch = 0; ch < kChannels; ++ch) {
    if (!OutputChannelName(ch, name, 0)) continue;
    if (Value* v = fDevice->GetOutputValue(ch, 0, kOutLongName)) {
      v->SetStringSilently(name);
      v->NotifyControlSurfacesOfText(name);
      v->NotifyTextListeners(name, nullptr);
    }
  }
}

void CoreDeviceWinFWFX::SetActiveMix(uint32_t mix) {
  if (mix >= kMixes) return;
  fActiveMix = mix;
  if (fDevice) SetAndAnnounce(fDevice->GetDeviceValue(kDevActiveBus), float(mix));
  if (fFollowActiveMix) SetPhonesAssign(kPhonesFollowActiveMix);
}

uint32_t CoreDeviceWinFWFX::GetStatusFlags() {
  if (fStatus.Get() & ~kCoreStickyFireWire) Reconfigure();
  return fStatus.Get();
}

bool CoreDeviceWinFWFX::MarksBatches() const {
  switch (fInfo.fDeviceType) {
    case 13: case 14: case 15: case 16: case 18: case 20: case 22: case 24: return true;
    default: return false;
  }
}

void CoreDeviceWinFWFX::BeginParamBurst(bool loadsConfiguration) {
  if (Silent() || !MarksBatches()) return;
  if (loadsConfiguration)
    fTransceiver->BeginBurstB();
  else
    fTransceiver->BeginBurst();
}

void CoreDeviceWinFWFX::EndParamBurst() {
  if (Silent() || !MarksBatches()) return;
  fTransceiver->EndBurst();
}

void CoreDeviceWinFWFX::CommitEdit(bool) {
  if (Silent()) return;
  if (fPending & kPendingPairing) ResolveStereoPairing();
  fPending = 0;
}

void CoreDeviceWinFWFX::UpdateDeviceState(uint32_t) {}

void CoreDeviceWinFWFX::PollMeters() {
  if (Silent() || !fMeters) return;
  fMeters->Poll();
}

void CoreDeviceWinFWFX::UpdateMeterLayout() {
  MeterLayout layout;
  if (fEnabledMap) {
    const MeterStreamLayout& stream = fEnabledMap->Layout();
    // The stream's extra words are the clip indicators at the head of each
    // block; the extra count of the current rate is the number of mix
    // channels metered; the trailing bytes are the filler after each frame.
    layout.fClipCount = stream.fExtraWords;
    layout.fMaxInputs = stream.fMaxInputs;
    layout.fMaxOutputs = stream.fMaxOutputs;
    layout.fMaxMixChannels = stream.fMaxExtra;
    layout.fInputs = stream.fPresentInputs;
    layout.fOutputs = stream.fPresentOutputs;
    layout.fMixChannels = stream.fExtraCount;
    layout.fSkipCount = stream.fTrailingBytes > 0 ? uint32_t(stream.fTrailingBytes) : 0;
    auto position = [](uint8_t p) {
      return p == ChannelEnabledMap::kAbsent || p > 127 ? MeterLayout::kNotMetered : int8_t(p);
    };
    for (uint32_t i = 0; i < 32; ++i) {
      layout.fInputPairMap[i] = position(stream.fInputPairOrder[i]);
      layout.fOutputPairMap[i] = position(stream.fOutputPairOrder[i]);
    }
    layout.fInputChannelCount = fEnabledMap->InputChannelCount();
    for (uint32_t pair = 0; pair < 16; ++pair)
      layout.fInputPairTable[pair] = pair < layout.fInputChannelCount / 2
                                         ? position(fEnabledMap->InputPairPosition(pair))
                                         : MeterLayout::kNotMetered;
    // The clip indicators belong to the first inputs that have one.
    if (fDevice) {
      for (uint32_t c = 0; c < layout.fInputChannelCount; ++c) {
        if (fDevice->GetInputValue(c, 0, kInputClipIndicator)) {
          layout.fFirstClipInput = c;
          break;
        }
      }
    }
  }
  fMeterLayout = layout;
}

void CoreDeviceWinFWFX::ReadMeterBytes(const LevelMeterSubsystemFX::ReadRequest& request,
                                       LevelMeterSubsystemFX::ReadReply& reply) {
  reply.fCount = 0;
  MeterStreamRequest streamRequest{std::min(request.fWanted, LevelMeterSubsystemFX::kMaxRead),
                                   request.fDrop};
  MeterStreamRecord record{};
  ReadMeterStream(&streamRequest, &record);
  // A count beyond what was asked for or what the record holds is the
  // driver's fault; only the bytes asked for are taken.
  const uint32_t count = std::min(record.fCount, streamRequest.fWanted);
  std::memcpy(reply.fBytes, record.fBytes, count);
  reply.fCount = count;
}

// ---------------------------------------------------------------------------
// Message exchange.

uint32_t CoreDeviceWinFWFX::ReceiveMessages() {
  MixerMessageRecord record{};
  CnslException error(__FILE__, __LINE__);
  zarnfw::ReadMixerMessage(error.Status(), fInfo.fDeviceID, &record);
  ThrowIfApiError(error);
  if (record.fLength != 0) {
    // A length beyond the record's room is cut to it; the transceiver then
    // rejects the damaged packet and drops the link.
    const uint32_t length = std::min(record.fLength, MixerMessageRecord::kCapacity);
    fTransceiver->ReceivePacket(record.fBytes, length);
  }
  return record.fLength;
}

void CoreDeviceWinFWFX::SendPendingMessages() {
  if (fInfo.fDeviceType == 15) {
    const bool due = fSendToggle;
    fSendToggle = !fSendToggle;
    if (!due) return;
  }
  MixerMessageRecord record{};
  fTransceiver->BuildPacket(record.fBytes, &record.fLength);
  CnslException error(__FILE__, __LINE__);
  zarnfw::SendMixerMessage(error.Status(), fInfo.fDeviceID, &record);
  ThrowIfApiError(error);
}

bool CoreDeviceWinFWFX::ExchangeMessages(uint32_t) {
  if (Silent()) return false;
  try {
    while (ReceiveMessages() != 0) {
    }
    SendPendingMessages();
  } catch (const CnslException&) {
    return false;
  }
  if (fPending & kPendingPairing) ResolveStereoPairing();
  fPending = 0;
  return true;
}

// ---------------------------------------------------------------------------
// Outgoing parameters.

Value* CoreDeviceWinFWFX::Find(uint32_t kind, uint32_t channel, uint32_t section,
                               uint32_t parameter) const {
  if (!fDevice) return nullptr;
  return fDevice->GetValueByID(BuildParamID(kind, channel, section, parameter));
}

bool CoreDeviceWinFWFX::SendParamToHardware(float value, ParamID id) {
  if (!fConverter || !fTransceiver) return false;
  const uint32_t address = ParamIDToWireAddress(id);
  if (address == kNoWireAddress) return false;
  const int32_t width = fConverter->FindWireParam(address).fWidth;
  if (width == 1) {
    fTransceiver->WriteByte(address, uint8_t(int64_t(value)));
    return true;
  }
  if (width == 4) {
    fTransceiver->WriteFloat(address, value);
    return true;
  }
  return false;
}

void CoreDeviceWinFWFX::SetParamValue(ParamID id, float value, uint32_t) {
  const uint32_t kind = KindOfParamID(id);
  const uint32_t channel = ChannelOfParamID(id);
  const uint32_t section = SectionOfParamID(id);
  const uint32_t parameter = ParameterOfParamID(id);
  switch (kind) {
    case kInputProperty:
      if (channel < InputChannelCount() && section == 0 && parameter == kInIsStereoPair)
        MarkPending(kPendingPairing);
      break;
    case kBusInputProperty:
      if (channel >= kMixes || section >= InputChannelCount()) break;
      if (parameter == kMixInPan || parameter == kMixInBalance || parameter == kMixInWidth ||
          parameter == kMixInBalanceWidthPref) {
        UpdateDisplayedPan(section, channel);
      } else if (parameter == kMixInDisplayedPan) {
        WriteDisplayedPan(value, section, channel);
        return;
      }
      break;
    case kBusProperty:
      if (channel < kMixes && section == 0 && parameter == kBusAssignParam)
        ReleaseOutput(channel, Truncated(value));
      break;
    case kTalkbackProperty:
      if (parameter == kTalkbackEnableParam) {
        SendParamToHardware(value, id);
        Value* link = Find(kind, channel, section, kTalkbackLinkParam);
        if (link && link->GetValue() == 1.0f) {
          const ParamID listen = WithParameter(id, kListenbackEnableParam);
          if (Value* v = fDevice->GetValueByID(listen)) {
            SetAndAnnounce(v, value);
            SendParamToHardware(value, listen);
          }
        }
        return;
      }
      break;
    case kDeviceProperty:
      if (parameter == kDevActiveBus) {
        SetActiveMix(Truncated(value));
        return;
      }
      if (parameter == kDevActiveIOID) {
        SendActiveIO(Truncated(value));
        return;
      }
      if (parameter == kDevPeakHoldTime) {
        try {
          CnslException error(__FILE__, __LINE__);
          zarnfw::ResetMixer(error.Status(), fInfo.fDeviceID);
          ThrowIfApiError(error);
        } catch (const CnslException&) {
          fStatus.Set(kCoreStatusNoDevice);
        }
        return;
      }
      break;
    default:
      break;
  }
  SendParamToHardware(value, id);
}

void CoreDeviceWinFWFX::WriteDisplayedPan(float value, uint32_t input, uint32_t mix) {
  uint32_t target = kMixInPan;
  if (IsStereoInput(input)) {
    Value* pref = Find(kBusInputProperty, mix, input, kMixInBalanceWidthPref);
    target = (pref && pref->GetValue() != 0.0f) ? kMixInBalance : kMixInWidth;
  }
  const ParamID id = BuildParamID(kBusInputProperty, mix, input, target);
  SendParamToHardware(value, id);
  if (Value* v = fDevice ? fDevice->GetValueByID(id) : nullptr) v->SetFromHardware(value, 0);
}

void CoreDeviceWinFWFX::UpdateDisplayedPan(uint32_t input, uint32_t mix) {
  Value* displayed = Find(kBusInputProperty, mix, input, kMixInDisplayedPan);
  if (!displayed) return;
  auto read = [&](Value* v, float fallback) { return v ? v->GetValue() : fallback; };
  Value* stereo = Find(kInputProperty, input, 0, kInIsStereoPair);
  const bool isStereo = stereo && stereo->GetValue() == 1.0f;
  if (!isStereo) {
    SetAndAnnounce(displayed, read(Find(kBusInputProperty, mix, input, kMixInPan), 0.0f), 0);
    return;
  }
  Value* pref = Find(kBusInputProperty, mix, input, kMixInBalanceWidthPref);
  if (pref && pref->GetValue() == 1.0f)
    SetAndAnnounce(displayed, read(Find(kBusInputProperty, mix, input, kMixInBalance), 0.0f),
                   0x10000);
  else
    SetAndAnnounce(displayed, read(Find(kBusInputProperty, mix, input, kMixInWidth), 1.0f),
                   0x20000);
}

void CoreDeviceWinFWFX::ReleaseOutput(uint32_t mix, uint32_t code) {
  if (Silent() || code == 255) return;
  for (uint32_t b = 0; b < kMixes; ++b) {
    if (b == mix) continue;
    Value* assign = Find(kBusProperty, b, 0, kBusAssignParam);
    if (assign && Truncated(assign->GetValue()) == code) SetAndAnnounce(assign, 255.0f);
  }
  if (fFollowActiveMix) SetPhonesAssign(kPhonesFollowActiveMix);
}

uint32_t CoreDeviceWinFWFX::IOCode(uint32_t n, bool output) {
  const bool first = fFeatures & kFeatureEnabledIOCodes;
  const bool second = fFeatures & kFeatureShiftedOutputCodes;
  if (!first && !second) return n;
  if (!output) {
    if (n < InputChannelCount()) return fInputMap.EnabledChannelPosition(n);
    return n;
  }
  if (second && !first) {
    if (n <= 11) return n + 2;
    if (n == 12 || n == 13) return 0;
  }
  if (Silent() || n >= OutputChannelCount()) return n;
  return fOutputMap.EnabledChannelPosition(n);
}

void CoreDeviceWinFWFX::SendActiveIO(uint32_t v) {
  if (Silent()) return;
  const bool output = (v & 0xFF00) == 0xFF00;
  const uint32_t code = IOCode(v & 0xFF, output) / 2;
  const uint32_t word = (code & 0xFF) | (output ? 3u : 1u) << 24;
  SendParamToHardware(FloatOfBits(word), BuildParamID(kDeviceProperty, 0, 0, kDevActiveIOID));
}

void CoreDeviceWinFWFX::ActiveIOChanged(float value) { CheckActiveIO(BitsOfFloat(value)); }

void CoreDeviceWinFWFX::CheckActiveIO(uint32_t w) {
  Value* active = fDevice ? fDevice->GetDeviceValue(kDevActiveIOID) : nullptr;
  if (!active) return;
  const uint32_t v = Truncated(active->GetValue());
  const bool output = (v & 0xFFFF) >= 0xFF00;
  const uint32_t code = IOCode(v & 0xFF, output) / 2;
  if (code == (w & 0xFF) && ((w >> 24) == 3) == output) return;
  SendActiveIO(v);
}

void CoreDeviceWinFWFX::HashReceived(uint8_t x, uint32_t address) {
  if (!fDevice) return;
  float channel = 65535.0f;
  const uint32_t inputs = fInputMap.EnabledChannelCount();
  if (x < inputs) {
    channel = float(fInputMap.EnabledChannelAt(x));
  } else if (uint32_t(x - inputs) < fOutputMap.VisibleStripCount()) {
    const uint32_t first = fOutputMap.FirstChannelOfStrip(x - inputs);
    channel = float((first & 0xFF) + 0xFF00);
  }
  SetAndAnnounce(fDevice->GetDeviceValue(kDevHashChannel), channel);
  SetAndAnnounce(fDevice->GetDeviceValue(kDevHashAddress), FloatOfBits(address));
}

void CoreDeviceWinFWFX::ResolveStereoPairing() {
  bool changed = false;
  for (uint32_t k = 0; k < kChannels / 2; ++k) {
    const bool current = IsStereoInput(2 * k);
    Value* left = Find(kInputProperty, 2 * k, 0, kInIsStereoPair);
    Value* right = Find(kInputProperty, 2 * k + 1, 0, kInIsStereoPair);
    const bool leftStereo = left && right && left->GetValue() == 1.0f;
    const bool rightStereo = left && right && right->GetValue() == 1.0f;
    if (leftStereo == current && rightStereo == current) continue;
    const uint32_t strip = fInputMap.StripOfChannel(2 * k);
    if (strip == kNone) continue;
    if (current)
      fInputMap.SplitPair(strip);
    else
      fInputMap.JoinPair(strip);
    changed = true;
  }
  if (!changed) return;
  for (uint32_t ch = 0; ch < kChannels; ++ch) {
    Value* v = Find(kInputProperty, ch, 0, kInIsStereoPair);
    if (!v) continue;
    const float now = IsStereoInput(ch) ? 1.0f : 0.0f;
    if (v->GetValue() != now) v->SetFromHardware(now, 0);
  }
  if (fClient) fClient->RefreshFromDevice();
  for (uint32_t m = 0; m < kMixes; ++m)
    for (uint32_t i = 0; i < InputChannelCount(); ++i) UpdateDisplayedPan(i, m);
  Value* active = fDevice ? fDevice->GetDeviceValue(kDevActiveIOID) : nullptr;
  if (active) {
    const uint32_t v = Truncated(active->GetValue());
    if (v < 0xFF00 && (v & 1) && IsStereoInput(v & 0xFF)) SetAndAnnounce(active, float(v & ~1u));
  }
}

// ---------------------------------------------------------------------------
// Texts and computed values.

ChannelDescriptor CoreDeviceWinFWFX::Describe(uint32_t channel, bool output) const {
  return DescribeChannel(fInfo.fDeviceType, RateIndex(), fOptical[0], fOptical[1], fOptical[2],
                         fOptical[3], channel, output);
}

bool CoreDeviceWinFWFX::InputChannelName(uint32_t channel, UString& text, int style) {
  const ChannelDescriptor d = Describe(channel, false);
  if (d == kInvalidChannel) {
    text = UString();
    return false;
  }
  const UString kindName = style == 4   ? ConnectorKindName4(d.kind)
                           : style == 5 ? ConnectorKindName3(d.kind)
                                        : ConnectorKindName(d.kind);
  text = kindName + UString(u" ") + Decimal(d.number);
  return true;
}

bool CoreDeviceWinFWFX::OutputChannelName(uint32_t channel, UString& text, int style) {
  const ChannelDescriptor d = Describe(channel, true);
  if (d == kInvalidChannel) {
    text = UString();
    return false;
  }
  const UString kindName = style == 4   ? ConnectorKindName4(d.kind)
                           : style == 5 ? ConnectorKindName3(d.kind)
                                        : ConnectorKindName(d.kind);
  text = kindName + UString(u" ") + Decimal(d.number);
  return true;
}

void CoreDeviceWinFWFX::SetParamText(ParamID id, const UString& text) {
  if (KindOfParamID(id) != kBusProperty || ParameterOfParamID(id) != kBusNameParam) return;
  const uint32_t bus = ChannelOfParamID(id);
  fBusNames->SetName(bus, text);
}

void CoreDeviceWinFWFX::GetParamText(ParamID id, UString& text) {
  const uint32_t channel = ChannelOfParamID(id);
  const uint32_t parameter = ParameterOfParamID(id);
  switch (KindOfParamID(id)) {
    case kInputProperty:
      switch (parameter) {
        case 8: InputChannelName(channel, text, 0); return;
        case 9: InputChannelName(channel, text, 1); return;
        case 10: InputChannelName(channel, text, 4); return;
        case 11: InputChannelName(channel, text, 5); return;
        case 12: text = ConnectorKindName(Describe(channel, false).kind); return;
        default: break;
      }
      break;
    case kBusProperty:
      if (parameter == kBusNameParam) {
        fBusNames->GetName(channel, text);
        return;
      }
      if (parameter == 9) {
        fBusNames->GetDefaultName(channel, text);
        return;
      }
      if (parameter == kBusOutputNameParam) {
        BusOutputName(channel, text);
        return;
      }
      break;
    case kOutputProperty:
      switch (parameter) {
        case 1: OutputChannelName(channel, text, 0); return;
        case 2: OutputChannelName(channel, text, 1); return;
        case 3: OutputChannelName(channel, text, 4); return;
        case 4: OutputChannelName(channel, text, 5); return;
        case 5: {
          PhonesAssignEntry entry;
          if (OutputPairEntry(channel, entry)) text = entry.fName;
          return;
        }
        case 6: text = ConnectorKindName(Describe(channel, true).kind); return;
        default: break;
      }
      break;
    default:
      break;
  }
  text = UString();
}

void CoreDeviceWinFWFX::GetParamValue(ParamID id, float& value) {
  const uint32_t kind = KindOfParamID(id);
  const uint32_t channel = ChannelOfParamID(id);
  if (SectionOfParamID(id) != 0) return;
  const uint32_t parameter = ParameterOfParamID(id);
  if (kind == kInputProperty && parameter == 13) value = float(Describe(channel, false).number);
  if (kind == kOutputProperty && parameter == 7) value = float(Describe(channel, true).number);
  if (kind == kOutputProperty && parameter == 8) value = float(fOutputMap.StripOfChannel(channel));
}

void CoreDeviceWinFWFX::BusOutputName(uint32_t bus, UString& text) {
  if (bus < kMixes) {
    Value* assign = Find(kBusProperty, bus, 0, kBusAssignParam);
    if (assign) {
      const uint32_t code = Truncated(assign->GetValue());
      PhonesAssignEntry entry;
      if (code < kChannels && OutputPairEntry(code, entry)) {
        text = entry.fName;
        return;
      }
    }
  }
  const UString disabled = Orvanta::GetLocalizedString("Disabled");
  if (fInfo.fDeviceType != 22)
    text = disabled;
  else if (bus == 7)
    text = Orvanta::GetLocalizedString("Return");
  else
    text = UString(u"[ ") + disabled + UString(u" ]");
}

// ---------------------------------------------------------------------------
// Phones.

uint32_t CoreDeviceWinFWFX::HasPhonesAssign() {
  if (Silent()) return 0;
  try {
    CnslException error(__FILE__, __LINE__);
    const uint32_t has = zarnfw::DeviceHasCapability(error.Status(), fInfo.fDeviceID, 2);
    ThrowIfApiError(error);
    return has;
  } catch (const CnslException&) {
    fStatus.Set(kCoreStatusNoDevice);
    return 0;
  }
}

uint32_t CoreDeviceWinFWFX::CurrentPhonesAssign() {
  if (Silent()) return 1;
  if (fFollowActiveMix) return 255;
  if (HasPhonesAssign() == 0) return 0;
  CnslException error(__FILE__, __LINE__);
  const uint32_t code = zarnfw::GetPhonesAssign(error.Status(), fInfo.fDeviceID);
  ThrowIfApiError(error);
  return code;
}

void CoreDeviceWinFWFX::SetPhonesAssign(int32_t code) {
  if (Silent()) return;
  uint32_t send = uint32_t(code);
  if (code == kPhonesFollowActiveMix) {
    fFollowActiveMix = true;
    if (Value* assign = Find(kBusProperty, fActiveMix, 0, kBusAssignParam))
      send = Truncated(assign->GetValue());
  } else {
    fFollowActiveMix = false;
  }
  if (HasPhonesAssign() != 0) {
    CnslException error(__FILE__, __LINE__);
    zarnfw::SetPhonesAssign(error.Status(), fInfo.fDeviceID, send);
    ThrowIfApiError(error);
  }
}

bool CoreDeviceWinFWFX::GetPhonesAssignName(uint32_t index, PhonesAssignEntry& entry) {
  if (Silent()) return false;
  if (index == 0) {
    entry.fName = Orvanta::GetLocalizedString("Follow Active Mix");
    entry.fValue = kPhonesFollowActiveMix;
    entry.fSelected = fFollowActiveMix;
    return true;
  }
  if (index - 1 >= fOutputMap.VisibleStripCount()) return false;
  const uint32_t channel = fOutputMap.FirstChannelOfStrip(index - 1);
  if (channel == kNone) return false;
  return OutputPairEntry(channel, entry);
}

bool CoreDeviceWinFWFX::OutputPairEntry(uint32_t c, PhonesAssignEntry& entry) {
  if (c >= kChannels) {
    entry.fName = UString();
    return false;
  }
  if (c >= fOutputMap.ChannelCount()) return false;
  const uint32_t strip = fOutputMap.StripOfChannel(c);
  if (strip == kNone) return false;
  entry.fValue = int32_t(strip);
  entry.fSelected = CurrentPhonesAssign() == strip;
  const ChannelDescriptor first = Describe(c, true);
  const ChannelDescriptor second = Describe(c + 1, true);
  if (first == kInvalidChannel || second == kInvalidChannel) {
    entry.fName = UString();
    return false;
  }
  entry.fName = ConnectorKindName(first.kind) + UString(u" ") + Decimal(first.number) +
                UString(u"-") + Decimal(second.number);
  return true;
}

// ---------------------------------------------------------------------------
// Presets, analysis, channel presence, meters.

bool CoreDeviceWinFWFX::LoadHardwarePreset(uint32_t index) {
  if (Silent()) return false;
  CnslException error(__FILE__, __LINE__);
  zarnfw::RecallHardwarePreset(error.Status(), fInfo.fDeviceID, index);
  ThrowIfApiError(error);
  return true;
}

bool CoreDeviceWinFWFX::SaveHardwarePreset(uint32_t index, const UString& name) {
  if (Silent()) return false;
  // One-byte text: characters outside the single-byte range become spaces;
  // the slot holds at most 16 of them.
  WCHAR buffer[32] = {};
  const size_t count = std::min<size_t>(name.Length(), 16);
  for (size_t i = 0; i < count; ++i) {
    const char16_t c = name.CStr()[i];
    const bool oneByte = c < 0x80 || (c >= 0xA0 && c <= 0xFF);
    buffer[i] = oneByte ? c : u' ';
  }
  CnslException error(__FILE__, __LINE__);
  zarnfw::GetDeviceOptionText(error.Status(), fInfo.fDeviceID, index, buffer, 32);
  ThrowIfApiError(error);
  return true;
}

void CoreDeviceWinFWFX::GetHardwarePresetNames(std::vector<UString>& names) {
  if (Silent()) return;
  for (uint32_t i = 0; i < 16; ++i) {
    WCHAR buffer[33] = {};
    CnslException error(__FILE__, __LINE__);
    zarnfw::ReadDeviceInfoBlock(error.Status(), fInfo.fDeviceID, i, buffer, 32);
    ThrowIfApiError(error);
    buffer[32] = 0;
    names.push_back(UString(reinterpret_cast<const char16_t*>(buffer)));
  }
}

void CoreDeviceWinFWFX::ReadAnalysisSamples(AnalysisSampleBlock* block) {
  if (!block) return;
  block->fCount = 0;
  if (Silent()) return;
  CnslException error(__FILE__, __LINE__);
  zarnfw::ReadMeterBlock(error.Status(), fInfo.fDeviceID, block);
  ThrowIfApiError(error);
}

bool CoreDeviceWinFWFX::IsChannelEnabled(const ChannelStripMap* map, uint32_t channel) {
  if (Silent() || channel >= kChannels || !fEnabledMap) return false;
  if (map == &fInputMap) return fEnabledMap->IsInputPresent(channel);
  if (map == &fOutputMap) return fEnabledMap->IsOutputPresent(channel);
  return false;
}

uint32_t CoreDeviceWinFWFX::InputChannelCount() {
  if (Silent() || !fEnabledMap) return 0;
  return fEnabledMap->InputChannelCount();
}

uint32_t CoreDeviceWinFWFX::OutputChannelCount() const {
  return fEnabledMap ? fEnabledMap->OutputChannelCount() : 0;
}

bool CoreDeviceWinFWFX::IsStereoInput(uint32_t channel) { return fInputMap.IsStereoStrip(channel); }

void CoreDeviceWinFWFX::ReadMeterStream(MeterStreamRequest* request, MeterStreamRecord* record) {
  if (Silent() || !record) return;
  record->fCount = 0;
  CnslException error(__FILE__, __LINE__);
  zarnfw::PeekMixerMessage(error.Status(), fInfo.fDeviceID, request,
                           reinterpret_cast<uint32_t*>(record));
  ThrowIfApiError(error);
}
