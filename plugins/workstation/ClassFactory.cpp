#include "plugins/workstation/ClassFactory.h"

#include <new>

#include "plugins/workstation/PlugIn.h"

namespace RJVideoPlugIn {

ClassFactory::ClassFactory() { ModuleAddRef(); }
ClassFactory::~ClassFactory() { ModuleRelease(); }

HRESULT ClassFactory::QueryInterface(REFIID iid, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  if (!(iid == kIID_IUnknown) && !(iid == IID_IClassFactory)) return E_NOINTERFACE;
  *object = static_cast<IClassFactory*>(this);
  AddRef();
  return S_OK;
}

ULONG ClassFactory::AddRef() { return fRefs.Add(); }

ULONG ClassFactory::Release() {
  const ULONG left = fRefs.Remove();
  if (left == 0) delete this;
  return left;
}

HRESULT ClassFactory::CreateInstance(IUnknown* outer, REFIID iid, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  if (outer) return CLASS_E_NOAGGREGATION;
  PlugIn* plugIn = new (std::nothrow) PlugIn;
  if (!plugIn) return E_OUTOFMEMORY;
  const HRESULT result = plugIn->QueryInterface(iid, object);
  plugIn->Release();
  return result;
}

HRESULT ClassFactory::LockServer(BOOL lock) {
  if (lock) {
    ModuleAddRef();
    return S_OK;
  }
  return ModuleReleaseLock() ? S_OK : E_FAIL;
}

}  // namespace RJVideoPlugIn
