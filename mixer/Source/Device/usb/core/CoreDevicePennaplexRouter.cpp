// The USB core device's parameter router: one parameter change becomes the
// model operations it feeds, each with every other Value that operation
// needs, appended to the caller's list. It keeps the displayed pans, the
// pairing and the host-input routes in step, and passes rate and clock
// requests to the audio service at once.
#include <algorithm>

#include "mixer/Source/Device/usb/PennaplexAudioUserClient.h"
#include "mixer/Source/Device/usb/core/CoreDevicePennaplex.h"
#include "mixer/app/DeviceControllerClient.h"
#include "mixer/model/device/Device.h"
#include "mixer/model/stream/StreamListener.h"
#include "mixer/model/values/Value.h"

namespace {

constexpr uint32_t kFollowFirst = 256;
constexpr uint32_t kFollowLast = 261;
constexpr uint32_t kServiceSampleRate = 6;
constexpr uint32_t kServiceClockSource = 8;

// Sources of the host inputs that follow the active I/O, by variant k:
// with the output flag for t = 0-1, 2-3, 4-5, without for t = 0-1, 2-3.
struct FollowTable {
  uint32_t fOutput[6][3];
  uint32_t fInput[6][2];
  uint32_t fNone;
};

constexpr FollowTable kFirstModel{{{30, 32, 34}, {31, 33, 35}, {24, 26, 28}, {25, 27, 29}, {30, 32, 34}, {31, 33, 35}},
                                  {{2, 4}, {3, 5}, {6, 8}, {7, 9}, {10, 12}, {11, 13}},
                                  2};
constexpr FollowTable kSecondModel{
    {{28, 30, 32}, {29, 31, 33}, {34, 36, 38}, {35, 37, 39}, {40, 42, 44}, {41, 43, 45}},
    {{8, 10}, {9, 11}, {12, 14}, {13, 15}, {16, 18}, {17, 19}},
    8};

}  // namespace

float CoreDevicePennaplex::Get(uint32_t kind, uint32_t channel, uint32_t section, uint32_t parameter,
                               float fallback) {
  Value* value = nullptr;
  switch (kind) {
    case kInputProperty: value = fDevice->GetInputValue(channel, section, parameter); break;
    case kBusInputProperty: value = fDevice->GetBusInputValue(channel, section, parameter); break;
    case kBusProperty: value = fDevice->GetBusValue(channel, section, parameter); break;
    case kOutputProperty: value = fDevice->GetOutputValue(channel, section, parameter); break;
    case kDeviceProperty: value = fDevice->GetDeviceValue(parameter); break;
    default: value = fDevice->GetValue(kind, channel, section, parameter); break;
  }
  return value ? value->GetValue() : fallback;
}

bool CoreDevicePennaplex::Flag(uint32_t kind, uint32_t channel, uint32_t section, uint32_t parameter) {
  return Get(kind, channel, section, parameter) == 1.0f;
}

void CoreDevicePennaplex::RouteParam(ParamWriteList& list, ParamID id, float value, bool live) {
  if (!fModel || !fDevice) return;
  const uint32_t kind = KindOfParamID(id);
  const uint32_t c = ChannelOfParamID(id);
  const uint32_t s = SectionOfParamID(id);
  const uint32_t p = ParameterOfParamID(id);
  const uint32_t inputs = fDevice->InputChannelCount();
  const uint32_t buses = fDevice->MixCount();
  switch (kind) {
    case kInputProperty:
      if (c < inputs) InputChange(list, c, s, p, live);
      break;
    case kBusInputProperty:
      if (c >= buses || s >= inputs) break;
      if (p == kInputPan || p == kInputBalance || p == kInputWidth || p == kInputBalanceWidthPref)
        UpdateDisplayedPan(s, c);
      else if (p == kChannelDisplayedPan)
        ApplyDisplayedPan(c, s, value);
      UpdateMixSends(list, c);
      break;
    case kBusProperty:
      if (c < buses) UpdateMixSends(list, c);
      break;
    case kOutputProperty:
      if (c < fDevice->OutputChannelCount()) OutputChange(list, c, s, p, value);
      break;
    case kDeviceProperty:
      switch (p) {
        case kActiveIOID: RouteForActiveIO(list, uint32_t(value)); break;
        case kSampleRate: RequestSampleRate(uint32_t(value)); break;
        case 6: RequestClockSource(uint32_t(value)); break;
        case kMonitorLevel: SetOutputGains(list); break;
        case kScopeLHostInID:
        case kScopeRHostInID:
          if (fController) SetScopeSource(p, uint32_t(value));
          break;
        case kSineFreq: fModel->SetSineFrequency(value, list); break;
        case kSineAmp: fModel->SetSineLevel(value, list); break;
        case kWhiteAmp: fModel->SetWhiteNoiseLevel(value, list); break;
        case kPinkAmp: fModel->SetPinkNoiseLevel(value, list); break;
        default: break;
      }
      break;
    case kHostInputProperty:
      if (c <= 3 && s == 0 && p == kHostInputAssign) RouteHostInput(list, c, uint32_t(value));
      break;
    default: break;
  }
}

void CoreDevicePennaplex::InputChange(ParamWriteList& list, uint32_t c, uint32_t s, uint32_t p, bool live) {
  const uint32_t e = c & ~1u;
  const uint32_t o = c | 1u;
  if (s == kInput && p == kInputIsStereoPair) {
    fPairingChanged = true;
    for (uint32_t b = 0; b < fDevice->MixCount(); ++b) UpdateMixSends(list, b);
    if (e < 4 && o < 4) {
      InputEQStep(list, c, kEQ);
      for (uint32_t section = kEQ_HPF; section <= kEQ_LPF; ++section) InputEQStep(list, e, section);
      for (uint32_t section = kEQ_HPF; section <= kEQ_LPF; ++section) InputEQStep(list, o, section);
      InputCompressorStep(list, c);
    }
  }
  if (s == kInput) {
    if (c == 0) {
      const double gain = Get(kInputProperty, 0, kInput, kInputTrim);
      const bool pad = Flag(kInputProperty, 0, kInput, kInputPad);
      const bool phantom = Flag(kInputProperty, 0, kInput, kPhantom);
      const bool invert = Flag(kInputProperty, 0, kInput, kInputPhaseInv);
      if (p == kInputTrim) {
        fModel->SetPreamp(gain, pad, phantom, list);
      } else if (p == kInputPad || p == kPhantom) {
        if (live) SafePreampSwitch(gain, pad, phantom, invert);
        fModel->SetPreamp(gain, pad, phantom, list);
      } else if (p == kInputPhaseInv) {
        fModel->SetPreampPolarity(false, invert, list);
      }
    } else if (c == 1) {
      fModel->SetTrimRegister(Get(kInputProperty, 1, kInput, kInputTrim), list);
      fModel->SetInputPolarity(Flag(kInputProperty, 1, kInput, kInputPhaseInv), list);
    } else if (c == 2 || c == 3) {
      fModel->SetInputMatrix(Get(kInputProperty, e, kInput, kInputTrim), Get(kInputProperty, o, kInput, kInputTrim),
                             Get(kInputProperty, c, kInput, kStereoWidth),
                             Flag(kInputProperty, c, kInput, kInputIsStereoPair),
                             Flag(kInputProperty, c, kInput, kStereoMode),
                             Flag(kInputProperty, c, kInput, kOddIsMidOrLeft),
                             Flag(kInputProperty, e, kInput, kInputPhaseInv),
                             Flag(kInputProperty, o, kInput, kInputPhaseInv), list);
    }
    return;
  }
  if (s >= kEQ && s <= kEQ_LPF)
    InputEQStep(list, c, s);
  else if (s == kDynamics || s == kComp)
    InputCompressorStep(list, c);
}

// Pad and phantom power switch with the preamp muted and the gain change
// unsmoothed, each step sent at once.
void CoreDevicePennaplex::SafePreampSwitch(double gain, bool pad, bool phantom, bool invert) {
  PennaplexServiceClient* client = fAudioClient.get();
  auto step = [&](auto&& append) {
    ParamWriteList now;
    append(now);
    fModel->WriteDSPParams(now, client);
  };
  step([&](ParamWriteList& l) { fModel->SetGainSmoothing(false, l); });
  step([&](ParamWriteList& l) { fModel->SetPreampPolarity(true, invert, l); });
  step([&](ParamWriteList& l) { fModel->SetPreamp(gain, pad, phantom, l); });
  step([&](ParamWriteList& l) { fModel->SetGainSmoothing(true, l); });
  step([&](ParamWriteList& l) { fModel->SetPreampPolarity(false, invert, l); });
}

namespace {

// A low or high shelf of type 4 takes at most 12 dB either way.
double ShelfGain(double gain, uint32_t type) { return type == 4 ? std::clamp(gain, -12.0, 12.0) : gain; }

}  // namespace

void CoreDevicePennaplex::InputEQStep(ParamWriteList& list, uint32_t c, uint32_t s) {
  const bool stereo = Flag(kInputProperty, c, kInput, kInputIsStereoPair);
  const double freq = Get(kInputProperty, c, s, kEQFreq);
  const double gain = Get(kInputProperty, c, s, kEQGain);
  const double q = Get(kInputProperty, c, s, kEQQ);
  const bool enabled = Flag(kInputProperty, c, s, kEQBandEnabled);
  const uint32_t type = uint32_t(Get(kInputProperty, c, s, kEQType));
  const uint32_t e = c & ~1u;
  const uint32_t o = c | 1u;
  switch (s) {
    case kEQ:
      fModel->SetInputEQEnable(e, o, stereo, Get(kInputProperty, e, kEQ, kEQEnable, 1.0f) == 1.0f,
                               Get(kInputProperty, o, kEQ, kEQEnable, 1.0f) == 1.0f, list);
      break;
    case kEQ_HPF:
    case kEQ_LPF: fModel->SetInputPassFilter(c, stereo, s == kEQ_LPF, freq, type + 1, enabled, list); break;
    case kEQ_LF:
    case kEQ_HF:
      fModel->SetInputShelf(c, stereo, s == kEQ_LF, freq, ShelfGain(gain, type), q, type, enabled, list);
      break;
    default: fModel->SetInputBand(c, stereo, s - 2, freq, gain, q, type, enabled, list); break;
  }
}

void CoreDevicePennaplex::InputCompressorStep(ParamWriteList& list, uint32_t c) {
  auto v = [this](uint32_t channel, uint32_t p) { return double(Get(kInputProperty, channel, kComp, p)); };
  auto on = [this](uint32_t channel) { return Flag(kInputProperty, channel, kDynamics, kDynamicsEnable); };
  if (c < 2) {
    fModel->SetInputCompressor(c, v(c, kCompThresh), v(c, kCompKnee), v(c, kCompRatio), v(c, kCompTrim),
                               v(c, kCompAttack), v(c, kCompRelease), on(c), list);
    return;
  }
  const uint32_t e = c & ~1u;
  const uint32_t o = c | 1u;
  fModel->SetInputPairCompressor(c / 2, Flag(kInputProperty, c, kInput, kInputIsStereoPair), v(e, kCompThresh),
                                 v(e, kCompKnee), v(e, kCompRatio), v(e, kCompTrim), v(e, kCompAttack),
                                 v(e, kCompRelease), on(e), v(o, kCompThresh), v(o, kCompKnee), v(o, kCompRatio),
                                 v(o, kCompTrim), v(o, kCompAttack), v(o, kCompRelease), on(o), list);
}

void CoreDevicePennaplex::OutputChange(ParamWriteList& list, uint32_t c, uint32_t s, uint32_t p, float value) {
  if (s == kOutput && p == kOutputFader) {
    double gain = value;
    if (Flag(kOutputProperty, c, kMaster, kMasterFaderEnable)) gain *= Get(kDeviceProperty, 0, 0, kMonitorLevel, 1.0f);
    fModel->SetOutputPairGain(c / 2, gain, list);
  } else if (s == kOutput && p == kOutputBusAssign) {
    if (c < 6) fModel->SetOutputSource(c / 2, uint32_t(value), list);
  } else if (s >= kEQ && s <= kEQ_LPF) {
    OutputEQStep(list, c, s);
  } else if (s == kDynamics || s == kComp) {
    OutputCompressorStep(list, c);
  } else if (s == kMaster && p == kMasterFaderEnable) {
    SetOutputGains(list);
  }
}

void CoreDevicePennaplex::OutputEQStep(ParamWriteList& list, uint32_t c, uint32_t s) {
  const uint32_t pair = c / 2;
  const double freq = Get(kOutputProperty, c, s, kEQFreq);
  const double gain = Get(kOutputProperty, c, s, kEQGain);
  const double q = Get(kOutputProperty, c, s, kEQQ);
  const bool enabled = Flag(kOutputProperty, c, s, kEQBandEnabled);
  const uint32_t type = uint32_t(Get(kOutputProperty, c, s, kEQType));
  switch (s) {
    case kEQ: fModel->SetOutputEQEnable(pair, Get(kOutputProperty, c, kEQ, kEQEnable, 1.0f) == 1.0f, list); break;
    case kEQ_HPF:
    case kEQ_LPF: fModel->SetOutputPassFilter(pair, s == kEQ_LPF, freq, type + 1, enabled, list); break;
    case kEQ_LF:
    case kEQ_HF:
      fModel->SetOutputShelf(pair, s == kEQ_LF, freq, ShelfGain(gain, type), q, type, enabled, list);
      break;
    default: fModel->SetOutputBand(pair, s - 2, freq, gain, q, type, enabled, list); break;
  }
}

void CoreDevicePennaplex::OutputCompressorStep(ParamWriteList& list, uint32_t c) {
  auto v = [this, c](uint32_t p) { return double(Get(kOutputProperty, c, kComp, p)); };
  fModel->SetOutputCompressor(c / 2, v(kCompThresh), v(kCompKnee), v(kCompRatio), v(kCompTrim), v(kCompAttack),
                              v(kCompRelease), Flag(kOutputProperty, c, kDynamics, kDynamicsEnable), list);
}

void CoreDevicePennaplex::SetOutputGains(ParamWriteList& list) {
  const double m = Get(kDeviceProperty, 0, 0, kMonitorLevel, 0.0f);
  for (uint32_t k = 0; k < 4; ++k) {
    const uint32_t n = 2 * k;
    double gain = Get(kOutputProperty, n, kOutput, kOutputFader, 1.0f);
    if (Flag(kOutputProperty, n, kMaster, kMasterFaderEnable)) gain *= m;
    fModel->SetOutputPairGain(k, gain, list);
  }
}

bool CoreDevicePennaplex::AnySoloOnBus(uint32_t bus) {
  for (uint32_t i = 0; i < fDevice->InputChannelCount(); ++i) {
    Value* pair = fDevice->GetInputValue(i, kInput, kInputIsStereoPair);
    const bool counted = (pair && pair->GetValue() != 1.0f) || i % 2 == 0;
    if (counted && Flag(kBusInputProperty, bus, i, kInputSolo)) return true;
  }
  return false;
}

void CoreDevicePennaplex::UpdateMixSends(ParamWriteList& list, uint32_t bus) {
  const bool anySolo = AnySoloOnBus(bus);
  const double busGain = Get(kBusProperty, bus, kMix, kBusFader);
  const bool busMuted = Flag(kBusProperty, bus, kMix, kBusMute);
  for (uint32_t i = 0; i < fDevice->InputChannelCount(); ++i) {
    auto send = [this, bus, i](uint32_t p) { return Get(kBusInputProperty, bus, i, p); };
    auto sendFlag = [this, bus, i](uint32_t p) { return Flag(kBusInputProperty, bus, i, p); };
    if (!Flag(kInputProperty, i, kInput, kInputIsStereoPair)) {
      fModel->SetMonoSend(i, bus, busGain, busMuted, send(kInputFader), send(kInputPan), sendFlag(kInputMute),
                          sendFlag(kInputSolo), anySolo, list);
    } else if (i % 2 == 0) {
      fModel->SetStereoSend(i / 2, bus, busGain, busMuted, send(kInputFader), send(kInputBalance),
                            send(kInputWidth), sendFlag(kInputBalanceWidthPref), sendFlag(kInputMute),
                            sendFlag(kInputSolo), anySolo, list);
    }
  }
}

void CoreDevicePennaplex::UpdateDisplayedPan(uint32_t input, uint32_t bus) {
  Value* shown = fDevice->GetBusInputValue(bus, input, kChannelDisplayedPan);
  if (!shown) return;
  const bool stereo = Flag(kInputProperty, input, kInput, kInputIsStereoPair);
  const bool balanceMode = Flag(kBusInputProperty, bus, input, kInputBalanceWidthPref);
  float v = 0;
  int mode = 0;
  if (!stereo) {
    v = Get(kBusInputProperty, bus, input, kInputPan, 0.0f);
  } else if (balanceMode) {
    v = Get(kBusInputProperty, bus, input, kInputBalance, 0.0f);
    mode = 0x10000;
  } else {
    v = Get(kBusInputProperty, bus, input, kInputWidth, 1.0f);
    mode = 0x20000;
  }
  shown->SetFromHardwareAndNotify(v, mode);
}

void CoreDevicePennaplex::UpdateAllDisplayedPans() {
  for (uint32_t b = 0; b < fDevice->MixCount(); ++b)
    for (uint32_t i = 0; i < fDevice->InputChannelCount(); ++i) UpdateDisplayedPan(i, b);
}

void CoreDevicePennaplex::ApplyDisplayedPan(uint32_t bus, uint32_t input, float value) {
  uint32_t target = kInputPan;
  if (fInputMap.IsStereoStrip(input))
    target = Get(kBusInputProperty, bus, input, kInputBalanceWidthPref) != 0 ? kInputBalance : kInputWidth;
  Value* v = fDevice->GetBusInputValue(bus, input, target);
  if (!v) return;
  v->SetFromHardware(value);
  PennaplexSerializer::RecordChange(BuildParamID(kBusInputProperty, bus, input, target), fAddressMap, fDevice,
                                    fDirtyWords);
}

bool CoreDevicePennaplex::FollowSource(uint32_t k, uint32_t t, bool output, uint32_t* source) {
  const FollowTable& table = fDeviceInfo.fDeviceType == 23 ? kSecondModel : kFirstModel;
  if (k > 5) return false;
  const uint32_t column = t / 2;
  if (output)
    *source = column < 3 ? table.fOutput[k][column] : table.fNone;
  else
    *source = column < 2 ? table.fInput[k][column] : table.fNone;
  return true;
}

void CoreDevicePennaplex::RouteHostInput(ParamWriteList& list, uint32_t hostInput, uint32_t value) {
  uint32_t slot = hostInput;
  if (fDeviceInfo.fDeviceType == 23) {
    // The second model routes only host inputs 0 and 1, in slots 4 and 5.
    if (hostInput > 1) return;
    slot = hostInput + 4;
  } else if (fDeviceInfo.fDeviceType != 17) {
    return;
  }
  uint32_t source = value;
  int t = 0;
  bool output = false;
  if (value >= kFollowFirst && value <= kFollowLast && fDevice->GetActiveIO(&t, &output))
    FollowSource(value - kFollowFirst, uint32_t(t), output, &source);
  fModel->SetRouteSource(slot, source, list);
}

void CoreDevicePennaplex::RouteForActiveIO(ParamWriteList& list, uint32_t activeIO) {
  uint32_t routed = 0;
  uint32_t firstSlot = 0;
  if (fDeviceInfo.fDeviceType == 17) {
    routed = 4;
  } else if (fDeviceInfo.fDeviceType == 23) {
    routed = 2;
    firstSlot = 4;
  }
  const uint32_t t = activeIO & 0xFF;
  const bool output = (activeIO & 0xFF00) == 0xFF00;
  for (uint32_t h = 0; h < routed; ++h) {
    const uint32_t assign = uint32_t(Get(kHostInputProperty, h, 0, kHostInputAssign));
    if (assign < kFollowFirst || assign > kFollowLast) continue;
    uint32_t source = 0;
    if (FollowSource(assign - kFollowFirst, t, output, &source)) fModel->SetRouteSource(firstSlot + h, source, list);
  }
}

void CoreDevicePennaplex::RequestSampleRate(uint32_t rate) {
  if (!fAudioClient) return;
  if (rate == 44100 || rate == 48000 || rate == 88200 || rate == 96000)
    fAudioClient->CallSelector4(kServiceSampleRate, rate);
}

void CoreDevicePennaplex::RequestClockSource(uint32_t source) {
  if (!fAudioClient) return;
  if (source == 1 || source == 2 || source == 4 || source == 8 || source == 14)
    fAudioClient->CallSelector4(kServiceClockSource, source);
}

void CoreDevicePennaplex::SetScopeSource(uint32_t parameter, uint32_t index) {
  StreamListener* listener = fController->GetStreamListener();
  if (!listener) return;
  const auto& channels = listener->ChannelList();
  if (index >= channels.size()) return;
  if (parameter == kScopeLHostInID)
    listener->SetLeftSource(channels[index], false);
  else
    listener->SetRightSource(channels[index], false);
}

void CoreDevicePennaplex::RecomputeRateDependent(ParamWriteList& list) {
  for (uint32_t c = 0; c < 4; ++c) {
    for (uint32_t s = kEQ_HPF; s <= kEQ_LPF; ++s) InputEQStep(list, c, s);
    InputCompressorStep(list, c);
  }
  for (uint32_t n = 0; n < 6; n += 2) {
    for (uint32_t s = kEQ_HPF; s <= kEQ_LPF; ++s) OutputEQStep(list, n, s);
    OutputCompressorStep(list, n);
  }
  fModel->SetSineFrequency(Get(kDeviceProperty, 0, 0, kSineFreq), list);
}
