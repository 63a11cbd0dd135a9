#include "platform/asio/simdriver/SimulatedAsio.h"

#include "platform/com/libloaderapi.h"
#include "platform/com/objbase.h"
#include "platform/win32/errors.h"
#include "platform/win32/registry.h"

namespace platform::asio {

bool InstallSimulatedDriver(const std::string& hostModule, const char16_t* name) {
  if (!platform::com::InstallModule(hostModule, simasio::kModulePath)) return false;
  if (platform::com::RegisterInprocServer(simasio::kClassID, simasio::kModulePath) != ERROR_SUCCESS) return false;
  const std::u16string key = std::u16string(u"HKEY_LOCAL_MACHINE\\SOFTWARE\\ASIO\\") + name;
  if (platform::RegistryCreateKey(key) != ERROR_SUCCESS) return false;
  WCHAR clsid[39];
  StringFromGUID2(simasio::kClassID, clsid, 39);
  auto id = platform::RegistryStringData(reinterpret_cast<const char16_t*>(clsid));
  auto description = platform::RegistryStringData(name);
  return platform::RegistrySetValue(key, u"CLSID", REG_SZ, id.data(), static_cast<DWORD>(id.size())) ==
             ERROR_SUCCESS &&
         platform::RegistrySetValue(key, u"Description", REG_SZ, description.data(),
                                    static_cast<DWORD>(description.size())) == ERROR_SUCCESS;
}

}  // namespace platform::asio
