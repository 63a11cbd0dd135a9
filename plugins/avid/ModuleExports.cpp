// The module's entry and its six exports, as the host's loader finds them.
#include "platform/com/libloaderapi.h"
#include "plugins/avid/AvidPlugInExports.h"

using acf::ACFRESULT;

extern "C" BOOL DllMain(HMODULE module, DWORD, LPVOID) {
  AvidPlugIn::SetModuleHandle(module);
  return TRUE;
}

extern "C" ACFRESULT ACFRegisterPlugin(acf::IACFUnknown* host, acf::HostPluginDefinition** definition) {
  return AvidPlugIn::RegisterPlugin(host, definition);
}
extern "C" ACFRESULT ACFRegisterComponent(acf::IACFUnknown* host, uint32_t index,
                                          acf::HostComponentDefinition** definition) {
  return AvidPlugIn::RegisterComponent(host, index, definition);
}
extern "C" ACFRESULT ACFGetClassFactory(acf::IACFUnknown* host, const GUID& clsid, const GUID& iid, void** object) {
  return AvidPlugIn::GetClassFactory(host, clsid, iid, object);
}
extern "C" ACFRESULT ACFCanUnloadNow(acf::IACFUnknown* host) { return AvidPlugIn::CanUnloadNow(host); }
extern "C" ACFRESULT ACFStartup(acf::IACFUnknown* host) { return AvidPlugIn::Startup(host); }
extern "C" ACFRESULT ACFShutdown(acf::IACFUnknown* host) { return AvidPlugIn::Shutdown(host); }
