#include "drivers/interface/shell/DriverInstall.h"

#include "drivers/interface/shell/DriverShell.h"

bool InstallInterfaceDriver(platform::wdm::Machine& machine) {
  return platform::wdm::InstallLinkedDriver(machine, InterfaceDriverPackage(), InterfaceDriverEntry);
}
