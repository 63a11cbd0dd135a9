#include "plugins/workstation/PlugIn.h"

#include <new>

#include "plugins/workstation/DeviceList.h"

namespace RJVideoPlugIn {

PlugIn::PlugIn() { ModuleAddRef(); }
PlugIn::~PlugIn() { ModuleRelease(); }

HRESULT PlugIn::QueryInterface(REFIID iid, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  if (!(iid == kIID_IUnknown) && !(iid == IID_IPlugIn)) return E_NOINTERFACE;
  *object = static_cast<IPlugIn*>(this);
  AddRef();
  return S_OK;
}

ULONG PlugIn::AddRef() { return fRefs.Add(); }

ULONG PlugIn::Release() {
  const ULONG left = fRefs.Remove();
  if (left == 0) delete this;
  return left;
}

HRESULT PlugIn::CreateDeviceList(IDeviceList** list) {
  if (!list) return E_POINTER;
  *list = nullptr;
  DeviceList* made = DeviceList::Create();
  if (!made) return kErrCannotMake;
  *list = made;
  return S_OK;
}

}  // namespace RJVideoPlugIn
