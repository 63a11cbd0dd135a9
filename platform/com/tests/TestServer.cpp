// An in-process server for the loader tests: one class whose objects count
// themselves, so that DllCanUnloadNow can answer, and an export that reads
// the host's registry (the module has no platform layer of its own).
#include <atomic>
#include <string>

#include "platform/com/objbase.h"
#include "platform/com/tests/TestCounter.h"
#include "platform/win32/errors.h"
#include "platform/win32/registry.h"

namespace {

std::atomic<int> gObjects{0};
std::atomic<int> gLocks{0};


class Counter final : public ICounter {
 public:
  Counter() { ++gObjects; }
  ~Counter() { --gObjects; }
  HRESULT QueryInterface(REFIID iid, void** object) override {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (!(iid == IID_IUnknown) && !(iid == kCounterClass)) return E_NOINTERFACE;
    *object = static_cast<ICounter*>(this);
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return ++fRefs; }
  ULONG Release() override {
    ULONG left = --fRefs;
    if (left == 0) delete this;
    return left;
  }
  int Next() override { return ++fCount; }

 private:
  std::atomic<ULONG> fRefs{1};
  int fCount = 0;
};

class Factory final : public IClassFactory {
 public:
  HRESULT QueryInterface(REFIID iid, void** object) override {
    if (!object) return E_POINTER;
    if (!(iid == IID_IUnknown) && !(iid == IID_IClassFactory)) return E_NOINTERFACE;
    *object = static_cast<IClassFactory*>(this);
    return S_OK;
  }
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }
  HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** object) override {
    if (outer) return CLASS_E_NOAGGREGATION;
    auto* counter = new Counter;
    HRESULT hr = counter->QueryInterface(iid, object);
    counter->Release();
    return hr;
  }
  HRESULT LockServer(BOOL lock) override {
    gLocks += lock ? 1 : -1;
    return S_OK;
  }
};

Factory gFactory;

}  // namespace

extern "C" __attribute__((visibility("default"))) HRESULT DllGetClassObject(REFCLSID clsid, REFIID iid,
                                                                            void** object) {
  if (!(clsid == kCounterClass)) return CLASS_E_CLASSNOTAVAILABLE;
  return gFactory.QueryInterface(iid, object);
}

extern "C" __attribute__((visibility("default"))) HRESULT DllCanUnloadNow() {
  return gObjects == 0 && gLocks == 0 ? S_OK : S_FALSE;
}

// Each call of the entry point appends its reason to the host's registry
// value "HKEY_LOCAL_MACHINE\SOFTWARE\ZarnComTest\Entry" (text), so a test
// reads the attach and detach after the module is gone.
extern "C" __attribute__((visibility("default"))) BOOL DllMain(HMODULE, DWORD reason, LPVOID) {
  const char16_t* key = u"HKEY_LOCAL_MACHINE\\SOFTWARE\\ZarnComTest";
  platform::RegistryValue value;
  std::u16string calls;
  if (platform::RegistryQueryValue(key, u"Entry", &value) == ERROR_SUCCESS && value.type == REG_SZ)
    calls = platform::RegistryDataToString(value.data);
  calls += static_cast<char16_t>(u'0' + reason);
  platform::RegistryCreateKey(key);
  auto data = platform::RegistryStringData(calls);
  platform::RegistrySetValue(key, u"Entry", REG_SZ, data.data(), static_cast<DWORD>(data.size()));
  return TRUE;
}

// The size of a value in the host's registry, or -1.
extern "C" __attribute__((visibility("default"))) int TestServerHostValueSize(const char16_t* key) {
  platform::RegistryValue value;
  if (platform::RegistryQueryValue(key, u"", &value) != ERROR_SUCCESS) return -1;
  return static_cast<int>(value.data.size());
}
