// The synchroniser's input cables, counted from the port description; it
// routes nothing, so every other operation is empty.
#pragma once

#include "midiconsole/model/MIDIMediatorDQV.h"
#include "midiconsole/model/SourceListProvider.h"

class SourceListDQV : public SourceListProvider, public MIDIMediatorDQV::GSPropertyListener {
 public:
  explicit SourceListDQV(MIDIMediatorDQV* engine) : fEngine(engine) {
    fEngine->AddReference();
    fEngine->AddDependent(this);
  }
  ~SourceListDQV() override {
    fEngine->RemoveDependent(this);
    RemoveProvider(fEngine);
    fEngine->Release();
  }

  uint32_t GetCableCount() override { return fEngine->GetDescription().inputCables; }
  uint8_t GetInputChannelize(uint8_t, uint8_t) override { return 0; }
  void SetInputChannelize(uint8_t, uint8_t, uint8_t) override {}
  uint8_t GetInputChannelMute(uint8_t, uint8_t) override { return 0; }
  void SetInputChannelMute(uint8_t, uint8_t, uint8_t) override {}
  uint8_t GetInputSystemMute(uint8_t) override { return 0; }
  void SetInputSystemMute(uint8_t, uint8_t) override {}
  void SetRoute(uint8_t, uint8_t, bool) override {}
  bool IsRouted(uint8_t, uint8_t) override { return false; }
  void SendRoutings() override {}
  void SendInputMutes() override {}
  void SendInputChannelize() override {}

  void GSPropertyReceived(GSProperty*) override {}

 private:
  MIDIMediatorDQV* fEngine;
};
