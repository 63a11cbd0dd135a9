// One OSC client device of the OSC server: it sends a parameter's new value or
// text to its OSC peers. Stand-in for the OSC remote control's class until
// that subsystem lands.
#pragma once

#include "mixer/model/params/ParamID.h"

class OSCDevice {
 public:
  virtual ~OSCDevice() = default;
  virtual void ParameterChanged(ParamID id) = 0;
};
