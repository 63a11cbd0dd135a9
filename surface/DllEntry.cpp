// The module's entry points and its class factory.
#include <cstdio>
#include <new>

#include "platform/win32/errors.h"
#include "surface/PlugIn.h"

namespace {

// {00020400-0000-0000-C000-000000000046}

template <typename T>
class ClassFactory final : public IClassFactory {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
    std::fputs("PlugIn SimpleQueryInterface\n", stdout);
    if (!object) return E_POINTER;
    *object = nullptr;
    if (iid == IID_IClassFactory || iid == IID_IUnknown) {
      *object = static_cast<IClassFactory*>(this);
      AddRef();
      return S_OK;
    }
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++fRefs; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --fRefs;
    if (left == 0) {
      --kModuleObjectCount;
      delete this;
    }
    return left;
  }
  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID iid, void** object) override {
    std::fputs("PlugIn CreateInstance\n", stdout);
    if (!object) return E_POINTER;
    *object = nullptr;
    if (outer && !(iid == IID_IUnknown)) return E_NOINTERFACE;
    T* instance = new (std::nothrow) T;
    if (!instance) return E_OUTOFMEMORY;
    ++kModuleObjectCount;
    instance->AddRef();
    const HRESULT result = instance->QueryInterface(iid, object);
    instance->Release();
    return result;
  }
  HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override {
    kModuleObjectCount += lock ? 1 : -1;
    return S_OK;
  }

 private:
  ULONG fRefs = 0;
};

}  // namespace

extern "C" __attribute__((visibility("default"))) HRESULT DllGetClassObject(REFCLSID clsid, REFIID iid, void** out) {
  std::fputs("PlugIn DllGetClassObject\n", stdout);
  if (!out) return E_POINTER;
  *out = nullptr;
  if (!(iid == IID_IUnknown) && !(iid == IID_IClassFactory)) return E_NOINTERFACE;
  if (!(clsid == QuorlaPlugInApi::CLSID_QuorlaControlSurfaces)) return CLASS_E_CLASSNOTAVAILABLE;
  auto* factory = new (std::nothrow) ClassFactory<PlugIn>;
  if (!factory) return E_OUTOFMEMORY;
  ++kModuleObjectCount;
  factory->AddRef();
  *out = static_cast<IClassFactory*>(factory);
  return S_OK;
}

extern "C" __attribute__((visibility("default"))) HRESULT DllCanUnloadNow() {
  std::fputs("PlugIn DllCanUnloadNow\n", stdout);
  return kModuleObjectCount != 0 ? S_FALSE : S_OK;
}
