#include "plugins/workstation/DeviceList.h"

#include <new>

#include "plugins/workstation/Device.h"
#include "video/lib/VideoServiceFactory.h"

namespace RJVideoPlugIn {

DeviceList::DeviceList() { ModuleAddRef(); }

DeviceList::~DeviceList() {
  for (Device* device : fDevices) device->Release();
  ModuleRelease();
}

DeviceList* DeviceList::Create() {
  DeviceList* list = new (std::nothrow) DeviceList;
  if (!list) return nullptr;
  try {
    std::unique_ptr<VideoServiceFactory> factory = MakeServiceFactory();
    if (!factory) {
      list->Release();
      return nullptr;
    }
    // The count is read again after each service: the factory's list is
    // what counts, not a number taken before it.
    for (unsigned long i = 0; i < factory->GetNumServices(); ++i) {
      VideoService service = factory->GetNthService(i);
      if (service.InFirmwareUpdateMode()) continue;
      Device* device = new (std::nothrow) Device(service);
      if (!device) continue;
      list->fDevices.push_back(device);
    }
  } catch (...) {
    list->Release();
    return nullptr;
  }
  return list;
}

HRESULT DeviceList::QueryInterface(REFIID iid, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  if (!(iid == kIID_IUnknown) && !(iid == IID_IDeviceList)) return E_NOINTERFACE;
  *object = static_cast<IDeviceList*>(this);
  AddRef();
  return S_OK;
}

ULONG DeviceList::AddRef() { return fRefs.Add(); }

ULONG DeviceList::Release() {
  const ULONG left = fRefs.Remove();
  if (left == 0) delete this;
  return left;
}

HRESULT DeviceList::GetDevice(int32_t index, IDevice** device) {
  if (!device) return E_POINTER;
  *device = nullptr;
  if (index < 0 || static_cast<size_t>(index) >= fDevices.size()) return kErrIndex;
  fDevices[static_cast<size_t>(index)]->AddRef();
  *device = fDevices[static_cast<size_t>(index)];
  return S_OK;
}

}  // namespace RJVideoPlugIn
