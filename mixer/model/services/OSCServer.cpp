#include "mixer/model/services/OSCServer.h"

#include <algorithm>

#include "mixer/model/services/OSCDevice.h"

void OSCServer::AddDevice(OSCDevice* device) {
  if (device && std::find(fDevices.begin(), fDevices.end(), device) == fDevices.end())
    fDevices.push_back(device);
}

void OSCServer::RemoveDevice(OSCDevice* device) {
  fDevices.erase(std::remove(fDevices.begin(), fDevices.end(), device), fDevices.end());
}

int OSCServer::ParameterChanged(ParamID id, const void* skip) {
  for (size_t i = 0; i < fDevices.size(); ++i) {
    OSCDevice* device = fDevices[i];
    if (static_cast<const void*>(device) != skip) device->ParameterChanged(id);
  }
  return int(fDevices.size());
}
