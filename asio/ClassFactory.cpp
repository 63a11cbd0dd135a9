#include "asio/ClassFactory.h"

#include <new>

#include "asio/AsioDriver.h"

namespace zarnasio {

template <class T>
ClassFactory<T>::ClassFactory() {
  ++ModuleObjectCount();
}

template <class T>
ClassFactory<T>::~ClassFactory() {
  --ModuleObjectCount();
}

template <class T>
HRESULT ClassFactory<T>::QueryInterface(REFIID iid, void** object) {
  if (!object) return E_POINTER;
  if (iid == IID_IUnknown || iid == IID_IClassFactory) {
    *object = static_cast<IClassFactory*>(this);
    AddRef();
    return S_OK;
  }
  *object = nullptr;
  return E_NOINTERFACE;
}

template <class T>
ULONG ClassFactory<T>::AddRef() {
  return ++fRefs;
}

template <class T>
ULONG ClassFactory<T>::Release() {
  const ULONG left = --fRefs;
  if (left == 0) delete this;
  return left;
}

template <class T>
HRESULT ClassFactory<T>::CreateInstance(IUnknown* outer, REFIID iid, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  // No aggregation: an outer unknown may only ask for the plain unknown,
  // and is not used.
  if (outer && !(iid == IID_IUnknown)) return E_NOINTERFACE;
  T* driver = new (std::nothrow) T;
  if (!driver) return E_OUTOFMEMORY;
  driver->AddRef();
  const HRESULT result = driver->QueryInterface(iid, object);
  driver->Release();
  return result;
}

template <class T>
HRESULT ClassFactory<T>::LockServer(BOOL lock) {
  if (lock) ++ModuleObjectCount();
  else --ModuleObjectCount();
  return S_OK;
}

template class ClassFactory<AsioDriver>;

HRESULT GetDriverClassObject(REFCLSID clsid, REFIID iid, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  if (!(iid == IID_IUnknown) && !(iid == IID_IClassFactory)) return E_NOINTERFACE;
  if (!(clsid == kDriverClassID)) return CLASS_E_CLASSNOTAVAILABLE;
  auto* factory = new (std::nothrow) ClassFactory<AsioDriver>;
  if (!factory) return E_OUTOFMEMORY;
  factory->AddRef();
  *object = static_cast<IClassFactory*>(factory);
  return S_OK;
}

HRESULT CanUnloadDriverModule() { return ModuleObjectCount().load() == 0 ? S_OK : S_FALSE; }

}  // namespace zarnasio
