// The driver's own class factory: each factory and each server lock counts
// in the module's object count, so the module stays loaded while any is
// alive.
#pragma once

#include <atomic>

#include "platform/com/objbase.h"

namespace zarnasio {

template <class T>
class ClassFactory final : public IClassFactory {
 public:
  ClassFactory();
  ClassFactory(const ClassFactory&) = delete;
  ClassFactory& operator=(const ClassFactory&) = delete;

  HRESULT QueryInterface(REFIID iid, void** object) override;
  ULONG AddRef() override;
  ULONG Release() override;
  HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** object) override;
  HRESULT LockServer(BOOL lock) override;

 private:
  ~ClassFactory();
  std::atomic<ULONG> fRefs{0};
};

class AsioDriver;
extern template class ClassFactory<AsioDriver>;

// The module's entry: a factory with one reference for the driver's class.
HRESULT GetDriverClassObject(REFCLSID clsid, REFIID iid, void** object);
// S_OK only while no driver object, factory or lock is alive.
HRESULT CanUnloadDriverModule();

}  // namespace zarnasio
