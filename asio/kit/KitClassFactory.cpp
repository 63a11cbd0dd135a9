#include "asio/kit/KitClassFactory.h"

namespace zarnkit {

KitClassFactory::KitClassFactory(const KitClassEntry& entry) : fEntry(entry) { ++ModuleObjectCount(); }

KitClassFactory::~KitClassFactory() { --ModuleObjectCount(); }

HRESULT KitClassFactory::QueryInterface(REFIID iid, void** object) {
  if (!object) return E_POINTER;
  if (iid == IID_IUnknown || iid == IID_IClassFactory) {
    *object = static_cast<IClassFactory*>(this);
    AddRef();
    return S_OK;
  }
  *object = nullptr;
  return E_NOINTERFACE;
}

ULONG KitClassFactory::AddRef() { return ++fRefs; }

ULONG KitClassFactory::Release() {
  const ULONG left = --fRefs;
  if (left == 0) delete this;
  return left;
}

HRESULT KitClassFactory::CreateInstance(IUnknown* outer, REFIID iid, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  // An aggregating owner holds the object by its own unknown.
  if (outer && !(iid == IID_IUnknown)) return CLASS_E_NOAGGREGATION;
  IUnknown* unknown = fEntry.create(outer);
  if (!unknown) return E_OUTOFMEMORY;
  // The reference held over the query: a failed query destroys the object.
  unknown->AddRef();
  const HRESULT result = unknown->QueryInterface(iid, object);
  unknown->Release();
  return result;
}

HRESULT KitClassFactory::LockServer(BOOL lock) {
  if (lock) ++ModuleObjectCount();
  else --ModuleObjectCount();
  return S_OK;
}

}  // namespace zarnkit
