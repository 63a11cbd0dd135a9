// The model of one multiport interface as the list holds it: the protocol
// engine behind it and the interface-wide notifications it passes on. The
// sub-models of the pages hang on the same engine.
#pragma once

#include "midiconsole/model/MIDIMediatorAV.h"
#include "midiconsole/model/MidiInterfaceProvider.h"

class MidiInterfaceAV : public MidiInterfaceProvider,
                        public MIDIMediatorAV::DataIsCurrentListener,
                        public MIDIMediatorAV::MemoryRemainingListener,
                        public MIDIMediatorAV::PanicListener {
 public:
  explicit MidiInterfaceAV(const InterfaceLocation& location);
  ~MidiInterfaceAV() override;

  InterfaceModelInfo GetModelId() const override;
  MIDIMediatorAV* GetMediator() const { return fMediator; }

  void DataIsCurrent(INTERFACE_MSGS message) override;
  void MemoryRemainingReceived() override;
  void RemoteControlPanicReceived(RemoteControlPanic* panic) override;

 private:
  MIDIMediatorAV* fMediator;
};
