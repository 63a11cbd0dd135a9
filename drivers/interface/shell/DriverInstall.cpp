#include "drivers/interface/shell/DriverInstall.h"

#include "drivers/interface/shell/DriverShell.h"
#include "drivers/interface/shell/ShellDriver.h"
#include "platform/wdm/Machine.h"
#include "platform/win32/errors.h"
#include "platform/win32/registry.h"

const char16_t* const kInterfaceDriverHardwareIds[3] = {u"1394\\5A524E", u"USB\\VID_524E", u"PCI\\VEN_524E"};

namespace {

bool SetText(HKEY key, const char16_t* name, const char16_t* text) {
  DWORD bytes = 0;
  while (text[bytes / sizeof(char16_t)]) bytes += sizeof(char16_t);
  bytes += sizeof(char16_t);
  return RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text), bytes) == ERROR_SUCCESS;
}

}  // namespace

bool InstallInterfaceDriver(platform::wdm::Machine& machine) {
  machine.RegisterDriver(kInterfaceDriverServiceName, InterfaceDriverEntry);
  for (const char16_t* id : kInterfaceDriverHardwareIds) machine.SetHardwareIdService(id, kInterfaceDriverServiceName);
  HKEY children = nullptr;
  if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"System\\CurrentControlSet\\Services\\ZarnFWA64\\Children", 0, nullptr, 0,
                      KEY_ALL_ACCESS, nullptr, &children, nullptr) != ERROR_SUCCESS)
    return false;
  const bool ok = SetText(children, u"0", kWaveChildWord) && SetText(children, u"2", kMidiChildWord);
  RegCloseKey(children);
  return ok;
}
