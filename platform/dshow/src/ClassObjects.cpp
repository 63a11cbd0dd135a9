// The graph's class objects, registered with the process once: an
// in-process CoCreateInstance of CLSID_FilterGraph or
// CLSID_CaptureGraphBuilder2 is answered here, never from the registry.
#include <mutex>

#include "platform/dshow/src/GraphObjects.h"

namespace platform::dshow {
namespace {

using Create = HRESULT (*)(REFIID iid, void** object);

// Lives as long as the process: its counts are not the object's life.
class ClassFactory final : public IClassFactory {
 public:
  explicit ClassFactory(Create create) : fCreate(create) {}
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
    if (!object) return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_IClassFactory) {
      *object = static_cast<IClassFactory*>(this);
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID iid, void** object) override {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    return fCreate(iid, object);
  }
  HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }

 private:
  Create fCreate;
};

}  // namespace

void RegisterClassObjects() {
  static std::once_flag once;
  std::call_once(once, [] {
    static ClassFactory graph(&CreateFilterGraph);
    static ClassFactory builder(&CreateCaptureGraphBuilder);
    DWORD cookie = 0;
    CoRegisterClassObject(CLSID_FilterGraph, &graph, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie);
    CoRegisterClassObject(CLSID_CaptureGraphBuilder2, &builder, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie);
  });
}

}  // namespace platform::dshow

