#include "mixer/Source/Device/usb/core/CoreDevicePennaplex.h"

#include <cstdio>
#include <algorithm>
#include <cstring>
#include <iterator>

#include "framework/app/TimeBase.h"
#include "framework/core/UString.h"
#include "framework/items/Preference.h"
#include "mixer/Source/Device/usb/PennaplexAudioUserClient.h"
#include "mixer/Source/Device/usb/PennaplexServiceClient.h"
#include "mixer/app/BusNames.h"
#include "mixer/app/DeviceControllerClient.h"
#include "mixer/model/device/Device.h"
#include "mixer/model/values/Value.h"
#include "mixer/osc/DeviceListManagerClient.h"

namespace {

constexpr uint32_t kServiceSampleRate = 6;
constexpr uint32_t kServiceClockSource = 8;
constexpr uint32_t kServiceDriverVersion = 2;
constexpr uint32_t kServiceDriverBuild = 3;
constexpr uint32_t kDriverBuildParam = 32;
constexpr uint32_t kClockSourceParam = 6;
constexpr uint32_t kPresetHeaderRegister = 8;

float Pattern(uint32_t word) {
  float v;
  std::memcpy(&v, &word, sizeof v);
  return v;
}

void SetAndNotify(Value* value, float v, int mode = 0) {
  if (!value) return;
  value->SetFromHardwareAndNotify(v, mode);
}

const char* const kPresetNames[] = {
    " 0. (L/S) Quorla FX Console parameter data",
    " 1. (  S) Hardware Preset register list",
    " 2. (L/S) Both 1 and 2",
    " 3. (  S) verify quorla blob",
    " 4. (L/S) test write/read to Quorla Parameter data blob",
    " 5. (  S) verify RegAddrMap",
    " 6. (L/S) calculate checksum",
    " 7. (  S) print entire map",
    " 8. (  S) invalidate Quorla parameter data",
    " 9. (  S) set preset size to 0",
    "10. (L  ) compare QRFX parameter data with current data",
};

// The commands a user without the diagnostics preference sees, in menu
// order: 4 (a test pattern over the store), 8 (the store invalidated) and 9
// (the preset emptied) destroy what the interface holds.
constexpr uint32_t kSafeCommands[] = {0, 1, 2, 3, 5, 6, 7, 10};
constexpr uint32_t kCommandCount = 11;

}  // namespace

double CoreDevicePennaplex::Now() { return Orvanta::GetCurrentTime(); }

CoreDevicePennaplex::CoreDevicePennaplex(DeviceControllerClient* controller, Device* device,
                                         const DeviceInfo& info)
    : fDeviceInfo(info),
      fInputMap(this, kChannels),
      fOutputMap(this, kChannels),
      fController(controller),
      fDevice(device),
      fBusNames(std::make_unique<BusNames>(device, kBuses, UString(u"Mix"))),
      fParamImage(kImageWords, 0) {
  fModel = Pennaplex::MakePX(uint32_t(info.fDeviceType));
  fDevice->SetCoreDevice(this);
  fDevice->ForAllValues(Device::kAttachCoreDevice);

  // Inputs 4 and 5 are one stereo strip; the outputs are pairs.
  fInputMap.JoinPair(4);
  for (uint32_t s = 0; s < kChannels / 2; ++s) fOutputMap.JoinPair(s);
  fInputMap.Refresh();
  fOutputMap.Refresh();
  for (uint32_t i = 0; i < kChannels; ++i) {
    Value* pair = fDevice->GetInputValue(i, kInput, kInputIsStereoPair);
    if (!pair) continue;
    const uint32_t strip = fInputMap.StripOfChannel(i);
    const bool stereo = strip < fInputMap.StripCount() && fInputMap.ChannelsOfStrip(strip).size() == 2;
    pair->SetFromHardware(stereo ? 1.0f : 0.0f);
  }
  UpdateAllDisplayedPans();

  try {
    const PennaplexService service(uint32_t(info.fDeviceID & 0xFFFFFFFFu));
    fAudioClient = std::make_unique<PennaplexAudioUserClient>(service, this, &AudioServiceNotice);
    if (fAudioClient->Open()) fDeviceInfo.fConnection = int32_t(fAudioClient->ConnectionID());
  } catch (...) {
    // Without the connection every service call fails and the defaults hold.
  }
  SetSampleRateFromService(true);

  Value* firmware = fDevice->GetDeviceValue(kFirmwareVersion);
  if (firmware && fModel) firmware->SetFromHardware(Pattern(fModel->ReadFirmwareVersion(fAudioClient.get())));
  Value* serial = fDevice->GetDeviceValue(kHardwareSerialNumber);
  if (serial && fModel) serial->SetFromHardware(Pattern(fModel->ReadSerialNumber(fAudioClient.get())));
  if (fAudioClient) {
    uint32_t word = 0;
    if (fAudioClient->CallSelector5(kServiceDriverVersion, &word))
      if (Value* v = fDevice->GetDeviceValue(kDriverVersion)) v->SetFromHardware(Pattern(word));
    if (fAudioClient->CallSelector5(kServiceDriverBuild, &word))
      if (Value* v = fDevice->GetDeviceValue(kDriverBuildParam)) v->SetFromHardware(Pattern(word));
  }

  PennaplexSerializer::BuildAddressMap(fAddressMap, fDevice);
  fBusNames->PushToDevice();

  if (info.fDeviceType == 23) {
    ReadTopPanelPX2(true);
    const PennaplexService service(uint32_t(info.fDeviceID & 0xFFFFFFFFu));
    fMeterExchange.fClient = std::make_unique<PennaplexServiceClient>(service);
    fMeterExchange.fClient->Open();
    fMeterExchange.fModel = fModel.get();
    fMeterHandler = std::make_unique<MeterHandler>(&fMeterExchange);
    fMeterThread = std::make_unique<Orvanta::Thread>(fMeterHandler.get());
  }
}

CoreDevicePennaplex::~CoreDevicePennaplex() {
  if (fPresetState && fModel) fModel->PresetStateHook(fPresetState.get(), fAudioClient.get());
  if (fAudioClient) fAudioClient->Close();
  // The thread is told to stop and joined before its handler goes: a
  // thread that had not yet entered Run would otherwise start it on a freed
  // handler.
  if (fMeterHandler) fMeterHandler->Stop();
  fMeterThread.reset();
  fMeterHandler.reset();
  if (fMeterExchange.fClient) fMeterExchange.fClient->Close();
  fMeterExchange.fClient.reset();
  if (fDevice && fDevice->GetCoreDevice() == this) fDevice->SetCoreDevice(nullptr);
}

// The rate the service reports (48000 when it cannot), and every word that
// depends on it.
void CoreDevicePennaplex::SetSampleRateFromService(bool firstTime) {
  uint32_t rate = 48000;
  if (fStatus.Has(kCoreStatusNoDevice)) {
    rate = firstTime ? 48000 : 0;
  } else if (fAudioClient) {
    uint32_t reported = 0;
    if (fAudioClient->CallSelector5(kServiceSampleRate, &reported)) rate = reported;
  }
  SetAndNotify(fDevice->GetDeviceValue(kSampleRate), float(rate));
  if (firstTime && !fStatus.Has(kCoreStatusNoDevice) && fAudioClient) {
    uint32_t source = 0;
    if (fAudioClient->CallSelector5(kServiceClockSource, &source))
      if (Value* clock = fDevice->GetDeviceValue(kClockSourceParam)) clock->SetFromHardware(float(source));
  }
  if (fModel) {
    fModel->SetSampleRate(double(rate), fLiveWrites);
    if (!firstTime) RecomputeRateDependent(fLiveWrites);
    fModel->SetTimeConstants(700, 300, 1000, fLiveWrites);
  }
  CommitEdit(true);
  SetAndNotify(fDevice->GetDeviceValue(kFirstIDWInactiveEffects), rate > 48000 ? 0.0f : 65535.0f);
}

PennaplexServiceClient* CoreDevicePennaplex::ClientInterface() { return fAudioClient.get(); }

void CoreDevicePennaplex::AudioServiceNotice(void* self, uint32_t a, uint32_t b) {
  static_cast<CoreDevicePennaplex*>(self)->OnAudioServiceNotice(a, b);
}

void CoreDevicePennaplex::OnAudioServiceNotice(uint32_t code, uint32_t) {
  switch (code) {
    case 0:
      fStatus.Set(kCoreStatusNoDevice);
      if (fController)
        if (DeviceListManagerClient* list = fController->DeviceListClient()) list->RequestRescan();
      break;
    case 1: fStatus.Set(kCorePennaplexRateChanged | kCoreStatusChanged); break;
    default: break;
  }
}

void CoreDevicePennaplex::CommitEdit(bool) {
  if (fModel) fModel->WriteDSPParams(fLiveWrites, fAudioClient.get());
  fLiveWrites.Clear();
  fStoreDeadline = Now() + kStoreDelay;
  if (!fPairingChanged) return;
  bool changed = false;
  for (uint32_t i = 0; i < kChannels; i += 2) {
    Value* pair = fDevice->GetInputValue(i, kInput, kInputIsStereoPair);
    const bool wanted = pair && pair->GetValue() == 1.0f;
    if (wanted == fInputMap.IsStereoStrip(i)) continue;
    const uint32_t s = fInputMap.StripOfChannel(i);
    if (wanted)
      fInputMap.JoinPair(s);
    else
      fInputMap.SplitPair(s);
    changed = true;
  }
  if (changed) {
    if (fController) fController->RefreshFromDevice();
    UpdateAllDisplayedPans();
    if (Value* active = fDevice->GetDeviceValue(kActiveIOID)) {
      const uint32_t v = uint32_t(active->GetValue());
      const uint32_t c = v & 0xFF;
      if ((v & 0xFF00) != 0xFF00 && fInputMap.IsStereoStrip(c) && (c & 1)) SetAndNotify(active, float(c - 1));
    }
  }
  fPairingChanged = false;
}

void CoreDevicePennaplex::SetParamText(ParamID id, const UString& text) {
  if (KindOfParamID(id) == kBusProperty && SectionOfParamID(id) == 0 && ParameterOfParamID(id) == kBusName &&
      fBusNames)
    fBusNames->SetName(ChannelOfParamID(id), text);
}

void CoreDevicePennaplex::SetParamValue(ParamID id, float value, uint32_t) {
  RouteParam(fLiveWrites, id, value, true);
  RouteParam(fPresetWrites, id, value, false);
  PennaplexSerializer::RecordChange(id, fAddressMap, fDevice, fDirtyWords);
}

void CoreDevicePennaplex::ApplyParamValue(ParamID id, float value, ParamWriteList& into) {
  RouteParam(fLiveWrites, id, value, true);
  RouteParam(into, id, value, false);
}

bool CoreDevicePennaplex::ExchangeMessages(uint32_t) {
  if (fStoreDeadline != 0 && Now() > fStoreDeadline) {
    ParamWriteList dirty;
    if (PennaplexSerializer::CollectDirtyWords(fDirtyWords, dirty) > 0 && fModel) {
      fModel->WriteQuorlaParamsQuadlets(dirty, fAudioClient.get());
      fDirtyWords.clear();
      WriteStoreChecksum();
    }
    if (fPresetState && fModel) fModel->UpdatePresetState(*fPresetState, fPresetWrites, fAudioClient.get());
    // Without a stored preset nothing will take these words; a later
    // preset starts from the whole state anyway.
    fPresetWrites.Clear();
    fStoreDeadline = 0;
  }
  if (fDeviceInfo.fDeviceType == 23) ReadTopPanelPX2(false);
  return true;
}

void CoreDevicePennaplex::WriteStoreChecksum() {
  if (!fModel) return;
  ParamWriteList pair;
  pair.Add(1, PennaplexSerializer::Checksum(fAddressMap, fDevice));
  fModel->WriteQuorlaParamsQuadlets(pair, fAudioClient.get());
}

uint32_t CoreDevicePennaplex::GetStatusFlags() {
  const uint32_t f = fStatus.Get();
  if ((f & ~uint32_t(0x90)) == 0 || !(f & kCorePennaplexRateChanged)) return f;
  SetSampleRateFromService(false);
  return fStatus.Get();
}

bool CoreDevicePennaplex::IsChannelEnabled(const ChannelStripMap* map, uint32_t channel) {
  if (!fDevice) return false;
  if (map == &fInputMap) return channel < fDevice->InputChannelCount();
  if (map == &fOutputMap) return channel < fDevice->OutputChannelCount();
  return false;
}

void CoreDevicePennaplex::ReadTopPanelPX2(bool all) {
  if (!fAudioClient) return;
  uint32_t changes = 0;
  if (!fAudioClient->ReadQuadlet(kTopPanelChanges, &changes)) return;
  auto read = [this](uint32_t address) {
    uint32_t v = 0;
    if (!fAudioClient->ReadQuadlet(address, &v)) v = 0;
    return v;
  };
  auto row = [&](uint32_t bit) { return all || (changes & bit) != 0; };
  if (row(0x100)) SetAndNotify(fDevice->GetInputValue(0, kInput, kInputTrim), float(read(0xC1C)));
  if (row(0x200)) {
    const uint32_t mic = read(0xC1D);
    const bool pad = (mic & 2) == 0;
    const bool phantom = (mic & 1) != 0;
    SetAndNotify(fDevice->GetInputValue(0, kInput, kInputPad), pad ? 1.0f : 0.0f);
    SetAndNotify(fDevice->GetInputValue(0, kInput, kPhantom), phantom ? 1.0f : 0.0f);
    std::fprintf(stderr, "CoreDevicePennaplex::ReadTopPanelPX2() mic param change: %s%s\n", phantom ? "phantom" : "",
                 pad ? "pad " : "");
  }
  if (row(0x1000)) SetAndNotify(fDevice->GetInputValue(1, kInput, kInputTrim), float(read(0xC20)));
  if (row(0x400))
    SetAndNotify(fDevice->GetOutputValue(0, kOutput, kOutputFader), float(int32_t(read(0xC1E))) / 536870912.0f);
  if (row(0x800))
    SetAndNotify(fDevice->GetOutputValue(4, kOutput, kOutputFader), float(int32_t(read(0xC1F))) / 536870912.0f);
}

// ---------------------------------------------------------------- presets

bool CoreDevicePennaplex::ShowsDiagnostics() {
  Orvanta::Preference preferences(fDeviceInfo.fUniqueID);
  int32_t on = 0;
  return preferences.GetSInt32(UString(kDiagnosticsPreference), on) && on == 1;
}

void CoreDevicePennaplex::GetHardwarePresetNames(std::vector<UString>& names) {
  names.clear();
  if (ShowsDiagnostics()) {
    for (const char* name : kPresetNames) names.push_back(UString(name, UString::kASCII));
    return;
  }
  for (uint32_t command : kSafeCommands) names.push_back(UString(kPresetNames[command], UString::kASCII));
}

bool CoreDevicePennaplex::LoadHardwarePreset(uint32_t index) {
  // The menu position names the command; without the diagnostics the
  // destructive ones are not in the menu.
  uint32_t command = index;
  if (!ShowsDiagnostics()) {
    if (index >= std::size(kSafeCommands)) return false;
    command = kSafeCommands[index];
  }
  if (!fModel || command >= kCommandCount) return false;
  PennaplexServiceClient* client = fAudioClient.get();
  switch (command) {
    case 0:
    case 2: {
      uint32_t header[3] = {};
      fModel->ReadQuorlaParamsQuadlets(0, 3, header, client);
      if (header[0] != kStoreValid) return false;
      std::fill(fParamImage.begin(), fParamImage.end(), 0u);
      fModel->ReadQuorlaParamsQuadlets(0, kStoreImageWords, fParamImage.data(), client);
      ParamWriteList list;
      const int32_t applied =
          PennaplexSerializer::LoadImage(this, fAddressMap, fDevice, fParamImage.data(), kStoreImageWords, list);
      if (applied <= 0) return false;
      CommitEdit(true);
      fPresetState = fModel->CreatePresetState(list, client);
      return true;
    }
    case 4: {
      fModel->ReadQuorlaParamsQuadlets(0, kImageWords, fParamImage.data(), client);
      bool success = true;
      for (uint32_t n = 0; n < kImageWords; ++n) success = success && fParamImage[n] == n;
      std::fprintf(stderr,
                   "CoreDevicePennaplex::LoadPreset() Preset 5. test write/read to Quorla Parameter data blob %s\n",
                   success ? "SUCCESS" : "FAILED");
      return false;
    }
    case 6: {
      std::fill(fParamImage.begin(), fParamImage.end(), 0u);
      fModel->ReadQuorlaParamsQuadlets(0, kStoreImageWords, fParamImage.data(), client);
      const uint32_t computed =
          PennaplexSerializer::ImageChecksum(fAddressMap, fDevice, fParamImage.data(), kStoreImageWords);
      std::fprintf(stderr,
                   "CoreDevicePennaplex::LoadPreset() calculate checksum readCheckSum=%08X calculatedCheckSum=%08X %s\n",
                   fParamImage[1], computed, fParamImage[1] == computed ? "match" : "DO NOT MATCH");
      return false;
    }
    case 10:
      std::fill(fParamImage.begin(), fParamImage.end(), 0u);
      fModel->ReadQuorlaParamsQuadlets(0, kStoreImageWords, fParamImage.data(), client);
      PennaplexSerializer::CompareImage(fAddressMap, fDevice, fParamImage.data(), kStoreImageWords);
      return false;
    default: return false;
  }
}

bool CoreDevicePennaplex::SaveHardwarePreset(uint32_t index, const UString&) {
  uint32_t command = index;
  if (!ShowsDiagnostics()) {
    if (index >= std::size(kSafeCommands)) return false;
    command = kSafeCommands[index];
  }
  if (!fModel) return false;
  PennaplexServiceClient* client = fAudioClient.get();
  if (command == 0 || command == 2) {
    ParamWriteList image;
    PennaplexSerializer::BuildImage(fDevice, image);
    fModel->WriteQuorlaParamsQuadlets(image, client);
    Orvanta::Preference preferences(fDeviceInfo.fUniqueID);
    preferences.SetSInt32(UString(u"DeviceInitialized"), 1);
  }
  if (command == 1 || command == 2) {
    ParamWriteList list;
    for (const auto& [id, entry] : fAddressMap.Entries()) {
      Value* value = fDevice->GetValueByIDChecked(id);
      if (value) RouteParam(list, id, value->GetValue(), false);
    }
    fPresetState = fModel->CreatePresetState(list, client);
  }
  switch (command) {
    case 4: {
      ParamWriteList pattern;
      for (uint32_t n = 0; n < kImageWords; ++n) pattern.Add(n, n);
      fModel->WriteQuorlaParamsQuadlets(pattern, client);
      break;
    }
    case 5: PennaplexSerializer::CheckAddressMap(fAddressMap, fDevice); break;
    case 6: WriteStoreChecksum(); break;
    case 7: PennaplexSerializer::PrintAddressMap(fAddressMap); break;
    case 8: {
      ParamWriteList invalid;
      for (uint32_t n = 0; n < 5; ++n) invalid.Add(n, 0xFFFFFFFFu);
      fModel->WriteQuorlaParamsQuadlets(invalid, client);
      break;
    }
    case 9: {
      ParamWriteList header;
      header.Add(kPresetHeaderRegister, 0);
      fModel->WriteDSPParams(header, client);
      break;
    }
    default: break;
  }
  return false;
}
