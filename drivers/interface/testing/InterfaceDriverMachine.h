// A booted machine with the interface driver's control device, for tests
// and benchmarks of the control path and of the client libraries on it.
//
// The driver loaded here is the shell alone: service "ZarnFWA64", control
// device "\Device\ZarnFWAControl" with the link "\DosDevices\ZARNFWA", so a
// program opens it as "\\.\ZarnFWA" (case does not matter) and speaks the
// protocol of ControlProtocol.h: ApiAttach (0x222007), ApiDetach
// (0x22200B), ApiCall (0x22200F), GetGateway (0x222013, kernel clients
// only; user requests answer 0), and raw code 4 for kernel clients.
// Operation 0 (the API version check) is answered by the sessions
// themselves; every other operation goes to the installed method switch,
// by default the machine's own RecordingMethodSwitch.
//
// One machine at a time per process: the constructor boots it and installs
// the switch, the destructor unloads the driver, uninstalls the switch and
// shuts the machine down.
#pragma once

#include <memory>
#include <string>

#include "drivers/interface/shell/ShellDriver.h"
#include "drivers/interface/testing/RecordingMethodSwitch.h"
#include "platform/wdm/Machine.h"

namespace interface_testing {

class InterfaceDriverMachine {
 public:
  static constexpr const char16_t* kServiceName = kInterfaceDriverServiceName;
  static constexpr const char16_t* kUserDeviceName = kInterfaceDriverUserDeviceName;

  // `methodSwitch` answers the operations above 0 (not owned; null: the
  // machine's recording switch).
  explicit InterfaceDriverMachine(ApiMethodHost* methodSwitch = nullptr);
  ~InterfaceDriverMachine();
  InterfaceDriverMachine(const InterfaceDriverMachine&) = delete;
  InterfaceDriverMachine& operator=(const InterfaceDriverMachine&) = delete;

  bool Loaded() const { return fLoaded; }
  PDEVICE_OBJECT ControlDevice() const;
  // The machine's own recording switch, installed unless another was given.
  RecordingMethodSwitch& Switch() { return fSwitch; }
  platform::wdm::Machine& Machine() { return *fMachine; }
  // Unloads the driver now; true when it left no pool, device or link.
  bool UnloadClean(std::string* description = nullptr);

 private:
  std::unique_ptr<platform::wdm::Machine> fMachine;
  RecordingMethodSwitch fSwitch;
  bool fLoaded = false;
};

}  // namespace interface_testing
