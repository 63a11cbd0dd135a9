// The devices the plug-in offers, fixed when the list is made: every video
// service that is not in firmware-update mode.
#pragma once

#include <vector>

#include "plugins/workstation/Module.h"
#include "plugins/workstation/RJVideoPlugInInterfaces.h"

namespace RJVideoPlugIn {

class Device;

class DeviceList final : public IDeviceList {
 public:
  // Null when the list or the service factory could not be made.
  static DeviceList* Create();

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;
  HRESULT STDMETHODCALLTYPE GetDevice(int32_t index, IDevice** device) override;

 private:
  DeviceList();
  ~DeviceList();

  RefCount fRefs;
  std::vector<Device*> fDevices;
};

}  // namespace RJVideoPlugIn
