// The kernel drivers of the package, as their INF files describe them
// (kept apart from the user-mode side of the table: the kernel's headers
// and the component object model's do not meet in one source).
#pragma once

#include <vector>

#include "platform/wdm/DriverPackage.h"

namespace zarn_package {

// In the order the machine installs them.
std::vector<platform::wdm::DriverPackage> DriverPackages();

}  // namespace zarn_package
