// The model interface through which the pages and the list see one
// interface: its model and cable counts, and the notifications of its data.
#pragma once

#include <cstdint>

#include "midiconsole/model/MidiPort.h"
#include "midiconsole/model/Provider.h"
#include "midiconsole/model/SyncCount.h"
#include "midiconsole/model/WithReferenceCount.h"

class BaseSetupProvider;
class CStream;
class DestListProvider;
class KnobListProvider;
class MidiPort;
class PedalListProvider;
class SMPTEEngineProvider;
class SourceListProvider;
class TransportProvider;
class VideoProvider;

class MidiInterfaceProvider : public EZProvider, public WithReferenceCount {
 public:
  class Listener : public virtual EZDependent {
   public:
    virtual void ConfigurationSaved(CStream* stream) = 0;
    // The save's walk got no reply: nothing was written and the empty file
    // is gone; the owner frees the stream as after a save.
    virtual void ConfigurationFailed(CStream*) {}
    virtual void DataIsCurrent(unsigned long message) = 0;
    virtual void MemoryRemainingChanged(uint16_t count) = 0;
    virtual void RemoteControlPanicChanged(bool on) = 0;
  };

  // Replays a setup file to the interface (BrennafordError 7 or 8).
  virtual void LoadConfiguration(CStream* stream) = 0;
  // Walks the eight setups and then writes them to the stream, told by
  // ConfigurationSaved (or ConfigurationFailed).
  virtual void SaveConfiguration(CStream* stream) = 0;
  virtual InterfaceModelInfo GetModelId() const = 0;
  virtual void GetModelName(char* buffer, size_t limit) const = 0;
  // "In n" or "Out n" (n = cable + 1) when the buffer holds more than 12
  // bytes; a smaller buffer is left as it is.
  virtual void GetCableName(uint8_t cable, int isInput, char* buffer, size_t size) const = 0;
  virtual void GetUniqueID(uint8_t out[5]) const = 0;
  virtual void SetUniqueID(const uint8_t id[5]) = 0;
  virtual void RefreshData() = 0;
  virtual MidiPort* GetMediator() const = 0;
  virtual BaseSetupProvider* GetBaseSetupProvider() const = 0;
  virtual DestListProvider* GetDestListProvider() const = 0;
  virtual KnobListProvider* GetKnobListProvider() const = 0;
  virtual PedalListProvider* GetPedalListProvider() const = 0;
  virtual SMPTEEngineProvider* GetSMPTEEngineProvider() const = 0;
  virtual SourceListProvider* GetSourceListProvider() const = 0;
  virtual TransportProvider* GetTransportProvider() const = 0;
  // The video reference and overlay: the synchroniser's only (none here).
  virtual VideoProvider* GetVideoProvider() const { return nullptr; }
  virtual void ResetToFactorySettings() = 0;
  virtual uint16_t GetMemoryRemaining() const = 0;
  virtual void SendPanic(int on) = 0;
};

// The model's name by id into a caller's buffer of `limit` bytes (ids
// without a name give an empty text).
void GetInterfaceModelName(uint32_t modelId, char* buffer, size_t limit);
