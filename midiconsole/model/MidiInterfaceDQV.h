// The model of one synchroniser as the interface list holds it: the
// protocol engine, the interface-wide notifications it passes on, and the
// sub-models of the pages on the engine's property store.
#pragma once

#include "midiconsole/model/MIDIMediatorDQV.h"
#include "midiconsole/model/MidiInterfaceProvider.h"

class DestListDQV;
class SMPTEEngineDQV;
class SourceListDQV;
class TransportDQV;
class VideoDQV;

class MidiInterfaceDQV : public MidiInterfaceProvider, public MIDIMediatorDQV::DataIsCurrentListener {
 public:
  explicit MidiInterfaceDQV(const InterfaceLocation& location);
  ~MidiInterfaceDQV() override;

  void LoadConfiguration(CStream* stream) override { fEngine->LoadConfiguration(*stream); }
  void SaveConfiguration(CStream* stream) override;
  InterfaceModelInfo GetModelId() const override { return fEngine->GetDescription(); }
  void GetModelName(char* buffer, size_t limit) const override;
  void GetCableName(uint8_t, int, char*, size_t) const override {}
  void GetUniqueID(uint8_t[5]) const override {}
  void SetUniqueID(const uint8_t[5]) override {}
  void RefreshData() override { fEngine->RefreshData(); }
  MIDIMediatorDQV* GetMediator() const override { return fEngine; }
  BaseSetupProvider* GetBaseSetupProvider() const override { return nullptr; }
  DestListProvider* GetDestListProvider() const override;
  KnobListProvider* GetKnobListProvider() const override { return nullptr; }
  PedalListProvider* GetPedalListProvider() const override { return nullptr; }
  SMPTEEngineProvider* GetSMPTEEngineProvider() const override;
  SourceListProvider* GetSourceListProvider() const override;
  TransportProvider* GetTransportProvider() const override;
  VideoProvider* GetVideoProvider() const override;
  // F0 00 00 33 20 g 02 20 53 F7; the box's answer repeats the subscriptions.
  void ResetToFactorySettings() override;
  uint16_t GetMemoryRemaining() const override { return 0; }
  void SendPanic(int) override {}

  void DataIsCurrent(INTERFACE_MSGS message) override;

 private:
  MIDIMediatorDQV* fEngine;
  DestListDQV* fDestList;
  SMPTEEngineDQV* fSMPTEEngine;
  SourceListDQV* fSourceList;
  TransportDQV* fTransport;
  VideoDQV* fVideo;
};
