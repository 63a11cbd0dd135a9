// The server's class factory: makes plug-in objects and keeps the server
// loaded while the host locks it.
#pragma once

#include "platform/com/objbase.h"
#include "plugins/workstation/Module.h"

namespace RJVideoPlugIn {

class ClassFactory final : public IClassFactory {
 public:
  ClassFactory();
  ~ClassFactory();

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;
  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID iid, void** object) override;
  HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override;

 private:
  RefCount fRefs;
};

}  // namespace RJVideoPlugIn
