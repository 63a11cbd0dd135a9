// The OSC server as the parameter model calls it: every Value change is
// announced here and passed to each OSC client device except the one that
// caused it. Stand-in for the OSC remote control's server until that
// subsystem lands; it holds only the client list.
#pragma once

#include <vector>

#include "mixer/model/params/ParamID.h"

class OSCDevice;

class OSCServer {
 public:
  void AddDevice(OSCDevice* device);
  void RemoveDevice(OSCDevice* device);

  // Tells every client device but `skip` (compared by identity; null skips
  // none); answers the number of client devices.
  int ParameterChanged(ParamID id, const void* skip);

 private:
  std::vector<OSCDevice*> fDevices;
};
