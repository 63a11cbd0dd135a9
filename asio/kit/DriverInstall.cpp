#include "asio/kit/DriverInstall.h"

#include "platform/com/libloaderapi.h"
#include "platform/win32/errors.h"
#include "platform/win32/registry.h"

namespace zarnkit {

bool InstallAsioDriver(const std::string& hostModule, std::u16string_view modulePath, REFCLSID clsid,
                       std::u16string_view name) {
  if (!platform::com::InstallModule(hostModule, modulePath)) return false;
  if (platform::com::RegisterInprocServer(clsid, modulePath) != ERROR_SUCCESS) return false;
  const std::u16string key = u"HKEY_LOCAL_MACHINE\\SOFTWARE\\ASIO\\" + std::u16string(name);
  if (platform::RegistryCreateKey(key) != ERROR_SUCCESS) return false;
  WCHAR text[39];
  StringFromGUID2(clsid, text, 39);
  auto id = platform::RegistryStringData(text);
  auto description = platform::RegistryStringData(std::u16string(name));
  return platform::RegistrySetValue(key, u"CLSID", REG_SZ, id.data(), static_cast<DWORD>(id.size())) ==
             ERROR_SUCCESS &&
         platform::RegistrySetValue(key, u"Description", REG_SZ, description.data(),
                                    static_cast<DWORD>(description.size())) == ERROR_SUCCESS;
}

}  // namespace zarnkit
