// The console's three stream drivers, played by the simulated one. The
// process reads the host's driver list once, whichever test opens a stream
// first, so every test that opens one installs all of them.
#pragma once

#include <dlfcn.h>
#include <link.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/asio/simdriver/SimulatedAsio.h"
#include "platform/com/libloaderapi.h"

namespace console_on_machine {

inline bool InstallStreamDrivers() {
  return platform::asio::InstallSimulatedDriver(ZARN_AUDIO_ASIO_MODULE) &&
         platform::asio::InstallSimulatedDriver(ZARN_AUDIO_ASIO_MODULE, u"ZARN PCI ASIO") &&
         platform::asio::InstallSimulatedDriver(ZARN_AUDIO_ASIO_MODULE, u"ZARN Pennaplex ASIO");
}

// Names the simulated driver's inputs "<prefix>1", "<prefix>2"... in every
// copy of it the process has loaded: the stream may run on the copy an
// earlier test's machine installed, which the process keeps.
inline bool NameStreamInputs(const char* prefix) {
  if (!LoadLibraryW(reinterpret_cast<LPCWSTR>(simasio::kModulePath))) return false;
  std::vector<std::string> objects;
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* data) {
        if (info->dlpi_name && *info->dlpi_name)
          static_cast<std::vector<std::string>*>(data)->push_back(info->dlpi_name);
        return 0;
      },
      &objects);
  simasio::Config config;
  std::snprintf(config.inputNamePrefix, sizeof config.inputNamePrefix, "%s", prefix);
  int configured = 0;
  for (const std::string& object : objects) {
    void* handle = dlopen(object.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (!handle) continue;
    if (auto configure = reinterpret_cast<simasio::ConfigureFunction>(dlsym(handle, "ZarnSimAsioConfigure"))) {
      configure(&config);
      ++configured;
    }
    dlclose(handle);
  }
  return configured > 0;
}

}  // namespace console_on_machine
