#include "drivers/interface/testing/InterfaceDriverMachine.h"

#include <string>

#include "drivers/interface/shell/ApiSession.h"
#include "drivers/interface/shell/ShellDriver.h"
#include "platform/wdm/wdm.h"

namespace interface_testing {

InterfaceDriverMachine::InterfaceDriverMachine(ApiMethodHost* methodSwitch)
    : fMachine(std::make_unique<platform::wdm::Machine>()) {
  fMachine->RegisterDriver(kServiceName, InterfaceShellDriverEntry);
  fLoaded = NT_SUCCESS(fMachine->LoadDriver(kServiceName));
  ApiSession::SetMethodHost(methodSwitch ? methodSwitch : &fSwitch);
}

InterfaceDriverMachine::~InterfaceDriverMachine() {
  if (fLoaded) fMachine->UnloadDriver(kServiceName);
  ApiSession::SetMethodHost(nullptr);
  fMachine.reset();
}

PDEVICE_OBJECT InterfaceDriverMachine::ControlDevice() const { return InterfaceControlDevice(); }

bool InterfaceDriverMachine::UnloadClean(std::string* description) {
  platform::wdm::UnloadReport report;
  fMachine->UnloadDriver(kServiceName, &report);
  fLoaded = false;
  if (description) *description = report.Describe();
  return report.Clean();
}

}  // namespace interface_testing
