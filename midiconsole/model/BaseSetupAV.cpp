#include "midiconsole/model/BaseSetupAV.h"

#include <cstdio>
#include <cstring>

#include "midiconsole/model/ProviderMessenger.h"

namespace {

constexpr size_t kNameStart = 10;
constexpr size_t kNameLength = 12;
constexpr uint8_t kTriggerCount = 16;
constexpr uint8_t kPresetCount = 16;
constexpr size_t kTriggerStart = 8;

bool IsSetup(uint8_t n) { return n >= 1 && n <= kBaseSetupCount; }
bool IsTrigger(uint8_t n) { return n >= 1 && n <= kTriggerCount; }
size_t TriggerAt(uint8_t n) { return kTriggerStart + (n - 1) * 3u; }

}  // namespace

BaseSetupAV::BaseSetupAV(MIDIMediatorAV* engine) : fEngine(engine) {
  fEngine->AddReference();
  fEngine->AddDependent(this);
}

BaseSetupAV::~BaseSetupAV() {
  fEngine->RemoveDependent(this);
  RemoveProvider(fEngine);
  fEngine->Release();
}

void BaseSetupAV::TellSetup(void (BaseSetupProvider::Listener::*method)(uint8_t), uint8_t n) {
  Message1<BaseSetupProvider::Listener, uint8_t, uint8_t> messenger(method, n);
  NotifyDependents(messenger);
}

void BaseSetupAV::TellTriggersChanged() {
  Message0<BaseSetupProvider::Listener> messenger(&BaseSetupProvider::Listener::PresetTriggersChanged);
  NotifyDependents(messenger);
}

int BaseSetupAV::GetBaseSetupName(uint8_t n, char buffer[13]) {
  if (!IsSetup(n)) {
    buffer[0] = 0;
    return 0;
  }
  std::memcpy(buffer, fEngine->Record(n).fName.Bytes() + kNameStart, kNameLength);
  buffer[kNameLength] = 0;
  return static_cast<int>(kNameLength);
}

void BaseSetupAV::SetBaseSetupName(uint8_t n, const char* text) {
  if (!IsSetup(n) || !text) return;
  BaseSetupOrModifierName& name = fEngine->Record(n).fName;
  bool ended = false;
  for (size_t k = 0; k < kNameLength; ++k) {
    if (!ended && text[k] == 0) ended = true;
    name.SetByte(kNameStart + k, ended ? ' ' : static_cast<uint8_t>(text[k]));
  }
  fEngine->SendMsg(name);
  TellSetup(&BaseSetupProvider::Listener::BaseSetupNameChanged, n);
  ActivateSetup(n);
}

uint8_t BaseSetupAV::GetCurrentBaseSetup() {
  const uint8_t current = fEngine->CurrentSetupNumber();
  RequestCurrentBaseSetup request;
  fEngine->SendMsg(request);
  return current;
}

void BaseSetupAV::ActivateSetup(uint8_t n) {
  // Besides the eight user setups the interface recalls its factory
  // presets, setups 9 to 16; only the user setups have records and names.
  if (n < 1 || n > kPresetCount) return;
  ActivateBaseSetup activate;
  activate.GetField(2).Set(n);
  fEngine->SendMsg(activate);
  fEngine->RunMessageLoop(250);
  fEngine->RefreshData();
}

void BaseSetupAV::SendBaseSetupName(uint8_t n) {
  if (IsSetup(n)) fEngine->SendMsg(fEngine->Record(n).fName);
}

bool BaseSetupAV::GetGlobalModeBit() { return (fEngine->fGlobalParameters.Byte(14) & 0x01) != 0; }

void BaseSetupAV::RequestPresetTriggers() {
  if (fEngine->GetDescription().modelId == kModelChronvaleAV) {
    RequestPatch request;
    fEngine->SendMsg(request);
  } else {
    RequestPresetTrigger request;
    fEngine->SendMsg(request);
  }
}

void BaseSetupAV::SendPresetTriggers() {
  if (fEngine->GetDescription().modelId == kModelChronvaleAV) {
    for (uint8_t i = 1; i <= 8; ++i) {
      PatchMsg patch;
      patch.SetByte(8, i);
      patch.SetByte(21, i);
      for (size_t k = 0; k < 3; ++k) patch.SetByte(28 + k, fEngine->fPresetTrigger.Byte(TriggerAt(i) + k));
      fEngine->SendMsg(patch);
    }
  } else {
    fEngine->SendMsg(fEngine->fPresetTrigger);
  }
  TellTriggersChanged();
}

void BaseSetupAV::GetPresetTrigger(uint8_t n, uint8_t out[3]) {
  for (size_t k = 0; k < 3; ++k) out[k] = IsTrigger(n) ? fEngine->fPresetTrigger.Byte(TriggerAt(n) + k) : 0;
}

void BaseSetupAV::SetPresetTrigger(uint8_t n, const uint8_t bytes[3]) {
  if (!IsTrigger(n)) return;
  for (size_t k = 0; k < 3; ++k) fEngine->fPresetTrigger.SetByte(TriggerAt(n) + k, bytes[k]);
}

void BaseSetupAV::ActiveBaseSetupChanged() {
  TellSetup(&BaseSetupProvider::Listener::CurrentBaseSetupChanged, fEngine->CurrentSetupNumber());
}

void BaseSetupAV::BaseSetupModifierNameReceived(BaseSetupOrModifierName* name) {
  std::printf("UpdateBaseSetupModifierName\n");
  const uint8_t n = name->Byte(8);
  // A name for a setup the interface cannot hold is not stored anywhere.
  if (name->Byte(9) != 0 || !IsSetup(n)) return;
  fEngine->Record(n).fName.UpdateFrom(*name);
  TellSetup(&BaseSetupProvider::Listener::BaseSetupNameChanged, n);
}

void BaseSetupAV::PresetTriggerReceived(PresetTrigger*) { TellTriggersChanged(); }

void BaseSetupAV::PatchReceived() {
  const PatchMsg& patch = fEngine->CurrentRecord().fPatch;
  const uint8_t n = patch.Byte(8);
  // Patch 0 names no trigger: its bytes would land on the message's header.
  if (n >= 1 && n <= 8 && n == patch.Byte(21))
    for (size_t k = 0; k < 3; ++k) fEngine->fPresetTrigger.SetByte(TriggerAt(n) + k, patch.Byte(28 + k));
  TellTriggersChanged();
}
