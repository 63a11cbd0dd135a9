// The server's two exports, as the sequencer's COM loader calls them.
#include "platform/com/objbase.h"
#include "plugins/workstation/Module.h"

extern "C" HRESULT DllGetClassObject(REFCLSID clsid, REFIID iid, void** object) {
  return RJVideoPlugIn::GetClassObject(clsid, iid, object);
}

extern "C" HRESULT DllCanUnloadNow() { return RJVideoPlugIn::CanUnloadNow(); }
