// The widgets of a page: objects between one control of a client and one or
// more parameters, and preprocessing widgets that may rewrite a received
// message first. The page owns them; the client device calls them.
#pragma once

#include <map>
#include <vector>

#include "mixer/model/params/ParamID.h"
#include "mixer/osc/OSCBinding.h"
#include "mixer/osc/OSCQueuedMessage.h"

class OSCDevice;

namespace OSC {

class Widget {
 public:
  using BindingMap = std::map<ParamID, std::vector<OSCBinding>>;

  virtual ~Widget() = default;
  virtual const BindingMap& GetBindings() const { return fBindingTemplates; }
  // When the templates hold the parameter the list is replaced by them.
  virtual bool FindBindings(ParamID id, std::vector<OSCBinding>& list) const {
    auto it = fBindingTemplates.find(id);
    if (it == fBindingTemplates.end()) return false;
    list = it->second;
    return true;
  }
  virtual void ParameterChanged(OSCDevice* device, ParamID id) = 0;
  virtual void MessageReceived(OSCDevice* device, ParamID id, const OSCQueuedMessage& message) = 0;
  virtual void Blank(OSCDevice* device) = 0;

 protected:
  BindingMap fBindingTemplates;
};

class PreprocessingWidget {
 public:
  virtual ~PreprocessingWidget() = default;
  // True when `out` replaces the received message.
  virtual bool Preprocess(const OSCQueuedMessage& in, OSCQueuedMessage& out) = 0;
};

}  // namespace OSC
