// What a driver's INF file puts on a machine: its service, the hardware
// IDs it serves and the values its service key holds. A program that links
// a driver installs it with its entry; the machine program installs the
// driver file from the package's folder, and the machine loads it by the
// service key's ImagePath.
#pragma once

#include <string>
#include <vector>

#include "platform/wdm/wdm.h"

namespace platform::wdm {

class Machine;

struct DriverPackage {
  struct Value {
    std::u16string subkey;  // under the service key; empty for the key itself
    std::u16string name;
    std::u16string text;  // REG_SZ
  };
  std::u16string service;
  std::u16string image;  // the driver file's name, "ZarnFWA64.sys"
  std::vector<std::u16string> hardwareIds;
  std::vector<Value> values;
};

// Registers the entry of a driver linked into this program, maps its
// hardware IDs and writes its values. False when the registry refused one.
bool InstallLinkedDriver(Machine& machine, const DriverPackage& package, PDRIVER_INITIALIZE entry);

// Copies the driver file from the host folder to C:\Windows\System32\drivers
// of the machine, writes the service key (Type 1, Start 3, ErrorControl 1,
// ImagePath "\SystemRoot\System32\drivers\<image>") and the values, and maps
// the hardware IDs. False with the reason when the file or a value could not
// be written; nothing is registered then.
bool InstallDriverFile(Machine& machine, const DriverPackage& package, const std::string& hostFolder,
                       std::string* error = nullptr);

}  // namespace platform::wdm
