#include "asio/kit/KitModule.h"

#include <new>

#include "asio/kit/KitClassFactory.h"

namespace zarnkit {

std::atomic<int32_t>& ModuleObjectCount() {
  static std::atomic<int32_t> count{0};
  return count;
}

HRESULT GetClassObject(const KitClassEntry* table, size_t count, REFCLSID clsid, REFIID iid, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  if (!(iid == IID_IUnknown) && !(iid == IID_IClassFactory)) return E_NOINTERFACE;
  for (size_t i = 0; i < count; ++i) {
    if (!(*table[i].clsid == clsid)) continue;
    auto* factory = new (std::nothrow) KitClassFactory(table[i]);
    if (!factory) return E_OUTOFMEMORY;
    factory->AddRef();
    *object = static_cast<IClassFactory*>(factory);
    return S_OK;
  }
  return CLASS_E_CLASSNOTAVAILABLE;
}

HRESULT CanUnloadNow() { return ModuleObjectCount().load() == 0 ? S_OK : S_FALSE; }

}  // namespace zarnkit
