// The plug-in object the host creates: it lists the video devices.
#pragma once

#include "plugins/workstation/Module.h"
#include "plugins/workstation/RJVideoPlugInInterfaces.h"

namespace RJVideoPlugIn {

class PlugIn final : public IPlugIn {
 public:
  PlugIn();
  ~PlugIn();

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;
  HRESULT STDMETHODCALLTYPE CreateDeviceList(IDeviceList** list) override;

 private:
  RefCount fRefs;
};

}  // namespace RJVideoPlugIn
