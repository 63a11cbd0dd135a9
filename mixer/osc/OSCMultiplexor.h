// A multiplexor of a page: select variables set by the client choose which
// of its outputs (condition maps) is active.
#pragma once

#include <map>
#include <memory>
#include <vector>

#include "framework/core/UString.h"
#include "mixer/osc/OSCBinding.h"

class OSCPage;

class OSCMultiplexor {
 public:
  OSCMultiplexor(OSCPage* page, const UString& name) : fName(name), fPage(page) {}
  // Saves the select values in the client's preference group.
  ~OSCMultiplexor();
  OSCMultiplexor(const OSCMultiplexor&) = delete;
  OSCMultiplexor& operator=(const OSCMultiplexor&) = delete;

  // The first output whose every select variable equals the current value;
  // null when none matches or there are no select variables.
  const OSCConditionMap* ActiveOutput() const;
  void SaveSelectValues() const;

  std::map<UString, float>& SelectValues() { return fSelectValues; }
  const std::map<UString, float>& SelectValues() const { return fSelectValues; }
  const OSCConditionMap* AddOutput(const OSCConditionMap& conditions);
  const UString& GetName() const { return fName; }

 private:
  std::map<UString, float> fSelectValues;
  std::vector<std::unique_ptr<OSCConditionMap>> fOutputs;
  UString fName;
  OSCPage* fPage;
};
