// What the pages see of an interface's base setups: their names, the
// current one, and the preset triggers.
#pragma once

#include <cstdint>

#include "midiconsole/model/Provider.h"
#include "midiconsole/model/WithReferenceCount.h"

class BaseSetupProvider : public EZProvider, public WithReferenceCount {
 public:
  class Listener : public virtual EZDependent {
   public:
    virtual void CurrentBaseSetupChanged(uint8_t setup) = 0;
    virtual void BaseSetupNameChanged(uint8_t setup) = 0;
    virtual void PresetTriggersChanged() = 0;
  };

  // The 12 name characters of setup n and a NUL; answers 12 (0 and an
  // empty text for n outside 1 to 8).
  virtual int GetBaseSetupName(uint8_t n, char buffer[13]) = 0;
  virtual void SetBaseSetupName(uint8_t n, const char* text) = 0;
  virtual uint8_t GetCurrentBaseSetup() = 0;
  virtual void ActivateSetup(uint8_t n) = 0;
  virtual void SendBaseSetupName(uint8_t n) = 0;
  virtual bool GetGlobalModeBit() = 0;
  virtual void RequestPresetTriggers() = 0;
  virtual void SendPresetTriggers() = 0;
  virtual void GetPresetTrigger(uint8_t n, uint8_t out[3]) = 0;
  virtual void SetPresetTrigger(uint8_t n, const uint8_t bytes[3]) = 0;
};
