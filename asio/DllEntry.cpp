// The entries of the module "ZARN PCI ASIO Driver". The module registers
// nothing itself: the installation writes its class and the hosts' list
// entry.
#include "asio/ClassFactory.h"
#include "platform/com/libloaderapi.h"

#define ZARN_EXPORT extern "C" __attribute__((visibility("default")))

namespace {
HMODULE gModule = nullptr;
}

ZARN_EXPORT BOOL DllMain(HMODULE module, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) gModule = module;
  return TRUE;
}

ZARN_EXPORT HRESULT DllGetClassObject(REFCLSID clsid, REFIID iid, void** object) {
  return zarnasio::GetDriverClassObject(clsid, iid, object);
}

ZARN_EXPORT HRESULT DllCanUnloadNow() { return zarnasio::CanUnloadDriverModule(); }
