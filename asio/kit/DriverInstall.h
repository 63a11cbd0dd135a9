// A stream driver module installed on a machine as the package's setup
// installs it: the module copied to its Windows path, its class registered
// as an in-process server, and the driver listed for hosts under
// HKEY_LOCAL_MACHINE "SOFTWARE\ASIO\<name>" with its "CLSID" and
// "Description".
#pragma once

#include <string>
#include <string_view>

#include "platform/com/objbase.h"

namespace zarnkit {

// `hostModule` is the built module's file; false on any failure.
bool InstallAsioDriver(const std::string& hostModule, std::u16string_view modulePath, REFCLSID clsid,
                       std::u16string_view name);

}  // namespace zarnkit
