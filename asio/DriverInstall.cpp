#include "asio/DriverInstall.h"

#include "asio/AsioDriver.h"
#include "platform/com/libloaderapi.h"
#include "platform/com/objbase.h"
#include "platform/win32/errors.h"
#include "platform/win32/registry.h"

namespace zarnasio {

bool InstallDriver(const std::string& hostModule) {
  if (!platform::com::InstallModule(hostModule, kModulePath)) return false;
  if (platform::com::RegisterInprocServer(kDriverClassID, kModulePath) != ERROR_SUCCESS) return false;
  const std::u16string key = u"HKEY_LOCAL_MACHINE\\SOFTWARE\\ASIO\\ZARN PCI ASIO Driver";
  if (platform::RegistryCreateKey(key) != ERROR_SUCCESS) return false;
  WCHAR clsid[39];
  StringFromGUID2(kDriverClassID, clsid, 39);
  auto id = platform::RegistryStringData(clsid);
  auto description = platform::RegistryStringData(u"ZARN PCI ASIO Driver");
  return platform::RegistrySetValue(key, u"CLSID", REG_SZ, id.data(), static_cast<DWORD>(id.size())) ==
             ERROR_SUCCESS &&
         platform::RegistrySetValue(key, u"Description", REG_SZ, description.data(),
                                    static_cast<DWORD>(description.size())) == ERROR_SUCCESS;
}

}  // namespace zarnasio
