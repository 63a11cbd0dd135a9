// The stream tests' drivers: the simulated driver and four more entries of
// it, as four interfaces would list theirs (the host keeps one driver
// object per entry). The host reads the list once per process, so every
// test installs the same set before its first listener.
#pragma once

#include <string>

#include "platform/asio/simdriver/SimulatedAsio.h"
#include "platform/win32/errors.h"
#include "platform/win32/registry.h"

namespace stream_test {

inline bool InstallDrivers() {
  if (!platform::asio::InstallSimulatedDriver(ZARN_AUDIO_ASIO_MODULE)) return false;
  for (int i = 2; i <= 5; ++i) {
    const std::u16string name = u"ZARN Audio ASIO " + std::u16string(1, static_cast<char16_t>(u'0' + i));
    const std::u16string key = u"HKEY_LOCAL_MACHINE\\SOFTWARE\\ASIO\\" + name;
    if (platform::RegistryCreateKey(key) != ERROR_SUCCESS) return false;
    auto id = platform::RegistryStringData(u"{5A524E41-5349-4F00-8000-000000000001}");
    auto description = platform::RegistryStringData(name);
    if (platform::RegistrySetValue(key, u"CLSID", REG_SZ, id.data(), static_cast<DWORD>(id.size())) !=
            ERROR_SUCCESS ||
        platform::RegistrySetValue(key, u"Description", REG_SZ, description.data(),
                                   static_cast<DWORD>(description.size())) != ERROR_SUCCESS)
      return false;
  }
  return true;
}

}  // namespace stream_test
