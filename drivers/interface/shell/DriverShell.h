// The interface driver's Windows shell: driver entry builds the one
// DriverShell (the control device with its software-bus connection, the
// dispatch table, the DriverHoster with the service key, and the selector
// switch of the numbered API); add-device builds a FunctionalDevice on each
// interface a bus reports; unload takes it all down again.
#pragma once

#include "drivers/interface/host/SelectorSwitch.h"
#include "drivers/interface/shell/DriverPool.h"
#include "platform/wdm/wdm.h"

class ControlDevice;

class DriverShell : public PoolObject {
 public:
  DriverShell(PDRIVER_OBJECT driver, PUNICODE_STRING registryPath);
  virtual ~DriverShell();
  DriverShell(const DriverShell&) = delete;
  DriverShell& operator=(const DriverShell&) = delete;

  // False when a part could not be made (the entry then fails).
  bool IsValid() const { return fControl != nullptr && fHostReady; }
  ControlDevice* Control() const { return fControl; }

  // The loaded driver's shell, null outside load and unload.
  static DriverShell* Instance();

 private:
  ControlDevice* fControl = nullptr;
  SelectorSwitch fSwitch;
  bool fHostReady = false;
};

// The driver's entry point (service "ZarnFWA64").
NTSTATUS InterfaceDriverEntry(PDRIVER_OBJECT driver, PUNICODE_STRING registryPath);
