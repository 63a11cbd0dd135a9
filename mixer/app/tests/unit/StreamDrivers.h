// The console's three stream drivers, played by the simulated one. The
// process reads the host's driver list once, whichever test opens a stream
// first, so every test that opens one installs all of them.
#pragma once

#include <cstdio>
#include <string>

#include "platform/asio/simdriver/SimulatedAsio.h"
#include "platform/com/libloaderapi.h"

namespace console_on_machine {

inline bool InstallStreamDrivers() {
  return platform::asio::InstallSimulatedDriver(ZARN_AUDIO_ASIO_MODULE) &&
         platform::asio::InstallSimulatedDriver(ZARN_AUDIO_ASIO_MODULE, u"ZARN PCI ASIO") &&
         platform::asio::InstallSimulatedDriver(ZARN_AUDIO_ASIO_MODULE, u"ZARN Pennaplex ASIO");
}

// Names the simulated driver's inputs "<prefix>1", "<prefix>2"...
inline bool NameStreamInputs(const char* prefix) {
  HMODULE module = LoadLibraryW(reinterpret_cast<LPCWSTR>(simasio::kModulePath));
  if (!module) return false;
  auto configure = reinterpret_cast<simasio::ConfigureFunction>(GetProcAddress(module, "ZarnSimAsioConfigure"));
  if (!configure) return false;
  simasio::Config config;
  std::snprintf(config.inputNamePrefix, sizeof config.inputNamePrefix, "%s", prefix);
  configure(&config);
  return true;
}

}  // namespace console_on_machine
