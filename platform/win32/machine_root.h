// The machine root: the one folder that holds a machine's state. ZARN_ROOT
// names it; the default is $XDG_DATA_HOME/zarn (~/.local/share/zarn). In it
// lie the registry hive and drive_c/ (and drive_d/ ...), where Windows paths
// land. Tests point it at a fresh temporary folder.
#pragma once

#include <string>

namespace platform {

// The root folder as a host (Linux) path, created when missing.
const std::string& MachineRoot();
// Points the machine at another root (tests). Drops cached registry state so
// the next access reads the new root's hive.
void SetMachineRoot(const std::string& hostPath);

}  // namespace platform
