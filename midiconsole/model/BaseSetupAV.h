// The base setups of a multiport interface: names kept per setup record,
// activation (which re-reads the interface), and the sixteen preset
// triggers (model 3 keeps them as eight patch messages).
#pragma once

#include "midiconsole/model/BaseSetupProvider.h"
#include "midiconsole/model/MIDIMediatorAV.h"

class BaseSetupAV : public BaseSetupProvider,
                    public MIDIMediatorAV::ActiveBaseSetupListener,
                    public MIDIMediatorAV::BaseSetupModifierNameListener,
                    public MIDIMediatorAV::PresetTriggerListener,
                    public MIDIMediatorAV::PatchListener {
 public:
  explicit BaseSetupAV(MIDIMediatorAV* engine);
  ~BaseSetupAV() override;

  int GetBaseSetupName(uint8_t n, char buffer[13]) override;
  void SetBaseSetupName(uint8_t n, const char* text) override;
  uint8_t GetCurrentBaseSetup() override;
  void ActivateSetup(uint8_t n) override;
  void SendBaseSetupName(uint8_t n) override;
  bool GetGlobalModeBit() override;
  void RequestPresetTriggers() override;
  void SendPresetTriggers() override;
  void GetPresetTrigger(uint8_t n, uint8_t out[3]) override;
  void SetPresetTrigger(uint8_t n, const uint8_t bytes[3]) override;

  void ActiveBaseSetupChanged() override;
  void BaseSetupModifierNameReceived(BaseSetupOrModifierName* name) override;
  void PresetTriggerReceived(PresetTrigger* trigger) override;
  void PatchReceived() override;

 private:
  void TellSetup(void (BaseSetupProvider::Listener::*method)(uint8_t), uint8_t n);
  void TellTriggersChanged();

  MIDIMediatorAV* fEngine;
};
