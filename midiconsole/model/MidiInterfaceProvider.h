// The model interface through which the pages and the list see one
// interface: its model and cable counts, and the notifications of its data.
#pragma once

#include <cstdint>

#include "midiconsole/model/MidiPort.h"
#include "midiconsole/model/Provider.h"
#include "midiconsole/model/SyncCount.h"
#include "midiconsole/model/WithReferenceCount.h"

class CStream;

class MidiInterfaceProvider : public EZProvider, public WithReferenceCount {
 public:
  class Listener : public virtual EZDependent {
   public:
    virtual void ConfigurationSaved(CStream* stream) = 0;
    virtual void DataIsCurrent(unsigned long message) = 0;
    virtual void MemoryRemainingChanged(uint16_t count) = 0;
    virtual void RemoteControlPanicChanged(bool on) = 0;
  };

  virtual InterfaceModelInfo GetModelId() const = 0;
};

// The model's name by id into a caller's buffer of `limit` bytes (ids
// without a name give an empty text).
void GetInterfaceModelName(uint32_t modelId, char* buffer, size_t limit);
