#include "asio/DriverInstall.h"

#include "asio/AsioDriver.h"
#include "asio/kit/DriverInstall.h"

namespace zarnasio {

bool InstallDriver(const std::string& hostModule) {
  return zarnkit::InstallAsioDriver(hostModule, kModulePath, kDriverClassID, kListName);
}

}  // namespace zarnasio
