// The model of one multiport interface as the list holds it: the protocol
// engine behind it, the interface-wide notifications it passes on, and the
// sub-models of the pages, which hang on the same engine.
#pragma once

#include "midiconsole/model/MIDIMediatorAV.h"
#include "midiconsole/model/MidiInterfaceProvider.h"

class BaseSetupAV;
class DestListAV;
class KnobListAV;
class PedalListAV;
class SMPTEEngineAV;
class SourceListAV;
class TransportAV;

class MidiInterfaceAV : public MidiInterfaceProvider,
                        public MIDIMediatorAV::DataIsCurrentListener,
                        public MIDIMediatorAV::MemoryRemainingListener,
                        public MIDIMediatorAV::PanicListener {
 public:
  explicit MidiInterfaceAV(const InterfaceLocation& location);
  ~MidiInterfaceAV() override;

  void LoadConfiguration(CStream* stream) override { fMediator->LoadConfiguration(*stream); }
  void SaveConfiguration(CStream* stream) override;
  InterfaceModelInfo GetModelId() const override;
  void GetModelName(char* buffer, size_t limit) const override;
  void GetCableName(uint8_t cable, int isInput, char* buffer, size_t size) const override;
  void GetUniqueID(uint8_t out[5]) const override { fMediator->GetUniqueID(out); }
  void SetUniqueID(const uint8_t id[5]) override { fMediator->SetUniqueID(id); }
  void RefreshData() override { fMediator->RefreshData(); }
  MIDIMediatorAV* GetMediator() const override { return fMediator; }
  BaseSetupProvider* GetBaseSetupProvider() const override;
  DestListProvider* GetDestListProvider() const override;
  KnobListProvider* GetKnobListProvider() const override;
  PedalListProvider* GetPedalListProvider() const override;
  SMPTEEngineProvider* GetSMPTEEngineProvider() const override;
  SourceListProvider* GetSourceListProvider() const override;
  TransportProvider* GetTransportProvider() const override;
  void ResetToFactorySettings() override { fMediator->FullReset(); }
  uint16_t GetMemoryRemaining() const override;
  void SendPanic(int on) override;

  void DataIsCurrent(INTERFACE_MSGS message) override;
  void MemoryRemainingReceived() override;
  void RemoteControlPanicReceived(RemoteControlPanic* panic) override;

 private:
  MIDIMediatorAV* fMediator;
  CStream* fSaveStream = nullptr;
  BaseSetupAV* fBaseSetups;
  DestListAV* fDestList;
  KnobListAV* fKnobList;
  PedalListAV* fPedalList;
  SMPTEEngineAV* fSMPTEEngine;
  SourceListAV* fSourceList;
  TransportAV* fTransport;
};
