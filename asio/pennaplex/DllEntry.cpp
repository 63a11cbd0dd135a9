// The entries of the module "ZARNPennaplexASIO", over the COM base kit's
// class table. The module registers nothing itself: the installation
// writes its class and the hosts' list entry.
#include "asio/kit/KitModule.h"
#include "asio/pennaplex/PennaplexASIO.h"
#include "platform/com/libloaderapi.h"

#define ZARN_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

const zarnkit::KitClassEntry kClasses[] = {
    {"ZARNPennaplexASIO", &zarnasio::kPennaplexClassID, &zarnasio::PennaplexASIO::Create},
};

}  // namespace

ZARN_EXPORT BOOL DllMain(HMODULE, DWORD, LPVOID) { return TRUE; }

ZARN_EXPORT HRESULT DllGetClassObject(REFCLSID clsid, REFIID iid, void** object) {
  return zarnkit::GetClassObject(kClasses, sizeof kClasses / sizeof kClasses[0], clsid, iid, object);
}

ZARN_EXPORT HRESULT DllCanUnloadNow() { return zarnkit::CanUnloadNow(); }
