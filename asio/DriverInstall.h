// The installation of the driver module on a machine, as the package's
// setup does it: the module copied to its place, its class registered and
// the driver listed for hosts under HKEY_LOCAL_MACHINE "SOFTWARE\ASIO".
#pragma once

#include <string>

namespace zarnasio {

inline constexpr char16_t kModulePath[] = u"C:\\Program Files\\ZARN\\ASIO\\ZARN PCI ASIO Driver.dll";
// The name hosts list and open the driver by: the key under "SOFTWARE\ASIO"
// and its Description. It is the name the mixer console opens the card's
// analysis stream by; the driver itself answers getDriverName with
// "ZARN PCI ASIO Driver", the deliverable's name.
inline constexpr char16_t kListName[] = u"ZARN PCI ASIO";

// `hostModule` is the built module's file; false on any failure.
bool InstallDriver(const std::string& hostModule);

}  // namespace zarnasio
